// FOnlineSessionTandemora: the engine session interface over the core's one current lobby. It
// keeps at most one named session: creating one creates a lobby, advertised settings are lobby
// attributes, destroying it leaves the lobby, and a lobby the player is in shows as a session.
// Search, join, connect strings, invites and the player registry work on the same object.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/OnlineSessionInterface.h"
#include "TandemoraTypes.h"
#include "Templates/UniquePtr.h"
#include "UniqueNetIdTandemora.h"

class FOnlineSubsystemTandemora;
class UTandemoraSubsystem;

class FOnlineSessionTandemora : public IOnlineSession, public TSharedFromThis<FOnlineSessionTandemora, ESPMode::ThreadSafe>
{
public:
	explicit FOnlineSessionTandemora(FOnlineSubsystemTandemora* InSubsystem);
	/** The service object is going away: from now on every lookup of the core answers none. */
	void DetachSubsystem() { Subsystem = nullptr; }

protected:
	virtual FNamedOnlineSession* AddNamedSession(FName SessionName, const FOnlineSessionSettings& SessionSettings) override;
	virtual FNamedOnlineSession* AddNamedSession(FName SessionName, const FOnlineSession& Session) override;

public:
	virtual ~FOnlineSessionTandemora() override;
	virtual FUniqueNetIdPtr CreateSessionIdFromString(const FString& SessionIdStr) override;
	virtual FNamedOnlineSession* GetNamedSession(FName SessionName) override;
	virtual void RemoveNamedSession(FName SessionName) override;
	virtual bool HasPresenceSession() override;
	virtual EOnlineSessionState::Type GetSessionState(FName SessionName) const override;
	virtual bool CreateSession(const FUniqueNetId& HostingPlayerId, FName SessionName, const FOnlineSessionSettings& NewSessionSettings) override;
	virtual bool CreateSession(int32 HostingPlayerNum, FName SessionName, const FOnlineSessionSettings& NewSessionSettings) override;
	virtual bool StartSession(FName SessionName) override;
	virtual bool UpdateSession(FName SessionName, FOnlineSessionSettings& UpdatedSessionSettings, bool bShouldRefreshOnlineData = true) override;
	virtual bool EndSession(FName SessionName) override;
	virtual bool DestroySession(FName SessionName, const FOnDestroySessionCompleteDelegate& CompletionDelegate = FOnDestroySessionCompleteDelegate()) override;
	virtual bool IsPlayerInSession(FName SessionName, const FUniqueNetId& UniqueId) override;
	virtual bool StartMatchmaking(const TArray<FUniqueNetIdRef>& LocalPlayers, FName SessionName, const FOnlineSessionSettings& NewSessionSettings, TSharedRef<FOnlineSessionSearch>& SearchSettings) override;
	using IOnlineSession::StartMatchmaking;
	virtual bool CancelMatchmaking(const FUniqueNetId& SearchingPlayerId, FName SessionName) override;
	virtual bool CancelMatchmaking(int32 SearchingPlayerNum, FName SessionName) override;
	virtual bool FindSessions(const FUniqueNetId& SearchingPlayerId, const TSharedRef<FOnlineSessionSearch>& SearchSettings) override;
	virtual bool FindSessions(int32 SearchingPlayerNum, const TSharedRef<FOnlineSessionSearch>& SearchSettings) override;
	virtual bool FindSessionById(const FUniqueNetId& SearchingUserId, const FUniqueNetId& SessionId, const FUniqueNetId& FriendId, const FOnSingleSessionResultCompleteDelegate& CompletionDelegate) override;
	using IOnlineSession::FindSessionById;
	virtual bool CancelFindSessions() override;
	virtual bool PingSearchResults(const FOnlineSessionSearchResult& SearchResult) override;
	virtual bool JoinSession(const FUniqueNetId& PlayerId, FName SessionName, const FOnlineSessionSearchResult& DesiredSession) override;
	virtual bool JoinSession(int32 PlayerNum, FName SessionName, const FOnlineSessionSearchResult& DesiredSession) override;
	virtual bool FindFriendSession(int32 LocalUserNum, const FUniqueNetId& Friend) override;
	virtual bool FindFriendSession(const FUniqueNetId& LocalUserId, const FUniqueNetId& Friend) override;
	virtual bool FindFriendSession(const FUniqueNetId& LocalUserId, const TArray<FUniqueNetIdRef>& FriendList) override;
	virtual bool SendSessionInviteToFriend(int32 LocalUserNum, FName SessionName, const FUniqueNetId& Friend) override;
	virtual bool SendSessionInviteToFriend(const FUniqueNetId& LocalUserId, FName SessionName, const FUniqueNetId& Friend) override;
	virtual bool SendSessionInviteToFriends(int32 LocalUserNum, FName SessionName, const TArray<FUniqueNetIdRef>& Friends) override;
	virtual bool SendSessionInviteToFriends(const FUniqueNetId& LocalUserId, FName SessionName, const TArray<FUniqueNetIdRef>& Friends) override;
	virtual bool GetResolvedConnectString(const FOnlineSessionSearchResult& SearchResult, FName PortType, FString& ConnectInfo) override;
	virtual bool GetResolvedConnectString(FName SessionName, FString& ConnectInfo, FName PortType = NAME_GamePort) override;
	virtual FOnlineSessionSettings* GetSessionSettings(FName SessionName) override;
	virtual bool RegisterPlayer(FName SessionName, const FUniqueNetId& PlayerId, bool bWasInvited) override;
	virtual bool RegisterPlayers(FName SessionName, const TArray<FUniqueNetIdRef>& Players, bool bWasInvited = false) override;
	virtual bool UnregisterPlayer(FName SessionName, const FUniqueNetId& PlayerId) override;
	virtual bool UnregisterPlayers(FName SessionName, const TArray<FUniqueNetIdRef>& Players) override;
	virtual void RegisterLocalPlayer(const FUniqueNetId& PlayerId, FName SessionName, const FOnRegisterLocalPlayerCompleteDelegate& Delegate) override;
	virtual void UnregisterLocalPlayer(const FUniqueNetId& PlayerId, FName SessionName, const FOnUnregisterLocalPlayerCompleteDelegate& Delegate) override;
	virtual int32 GetNumSessions() override;
	virtual void DumpSessionState() override;

	// From the relay.
	void HandleLobbyUpdated(const FTandemoraLobby& Lobby);
	void HandleLobbyLeft(const FString& LobbyId);
	void HandleLobbyMemberChanged(const FString& LobbyId, const FTandemoraLobbyMember& Member, bool bJoined);
	void HandleInviteReceived(const FString& LobbyId, const FTandemoraUserId& From);
	void HandleJoinRequested(const FString& LobbyId, bool bTandemoraLobby);

	// The conversions between sessions and lobbies.
	/** The local player's id while it counts as signed in, else none. */
	FUniqueNetIdTandemoraPtr GetLocalUniqueNetId() const;
	/** Fills a session record (a named session or a search result's) from a lobby. */
	void LobbyToSession(FOnlineSession& Session, const FTandemoraLobby& Lobby) const;
	/** The search's build filter: the lobby names a build (its "BUILDUNIQUEID") other than BuildId. */
	static bool IsLobbyOfOtherBuild(const FTandemoraLobby& Lobby, int64 BuildId);
	static bool VariantToLobbyAttribute(const FVariantData& Value, FTandemoraAttribute& OutAttribute);
	static FTandemoraAttributeMap SessionSettingsToLobbyAttributes(const FOnlineSessionSettings& Settings);
	/** The lobby member limit for the settings' connection counts: their sum, 1 to 64. */
	static int32 GetLobbyMemberLimit(const FOnlineSessionSettings& Settings);
	static ETandemoraLobbyVisibility GetLobbyVisibility(const FOnlineSessionSettings& Settings);
	/** The search keys that never become lobby filters (letters without case). */
	static bool IsReservedSearchKey(FName Key);
	static EOnJoinSessionCompleteResult::Type JoinResultFromError(ETandemoraResult Result);

	bool IsLeavingLobby() const { return bLeavingLobby; }

private:
	UTandemoraSubsystem* ResolveCore() const;
	FNamedOnlineSession* FindSession(FName SessionName) const;
	/** The lobby id of the session's info; none when there is no info or another service made it. */
	const FString* GetSessionLobbyId(const FOnlineSession& Session) const;
	/** Deletes the named session; a create or join still waiting for its lobby then keeps none. */
	void DeleteNamedSession();
	/** Numbers a create or join of the new named session and notes it as waiting for the core. */
	int32 BeginLobbyCall();
	/** The call's answer arrived: whether its session was destroyed or removed meanwhile. */
	bool EndLobbyCall(int32 Serial);
	bool IsAbandonedCallInFlight() const;
	void RefreshSessionFromLobby(const FTandemoraLobby& Lobby);
	void SyncJoinInProgress();
	/** Start and end: the state any named session of that name moves to, answered through Report. */
	bool MoveSessionTo(FName SessionName, EOnlineSessionState::Type State, TFunctionRef<void(FName, bool)> Report);
	void HandleCreateLobbyComplete(FName SessionName, int32 Serial, const FTandemoraError& Error, const FTandemoraLobby& Lobby);
	/** A destroyed session's create or join made the core enter LobbyId after all: leave it. */
	void LeaveAbandonedLobby(FName SessionName, const FString& LobbyId, const TCHAR* How);
	/** Leaves the core's lobby for the session; Then runs after the leave while this interface still exists. */
	void LeaveSessionLobby(UTandemoraSubsystem& Core, FName SessionName, TFunction<void(FOnlineSessionTandemora&)> Then);
	void FinishSessionSearch(bool bWasSuccessful);
	FOnlineSessionSearchResult MakeLobbyIdResult(const FString& LobbyId) const;
	bool JoinSessionAs(int32 PlayerNum, FName SessionName, const FOnlineSessionSearchResult& DesiredSession);

	FOnlineSubsystemTandemora* Subsystem;
	TUniquePtr<FNamedOnlineSession> NamedSession;
	TSharedPtr<FOnlineSessionSearch> CurrentSearch;
	bool bLeavingLobby = false;

	/** Creates and joins are numbered; the named session remembers the call that made it (0: none). */
	int32 LastLobbyCallSerial = 0;
	int32 NamedSessionCallSerial = 0;
	/**
	 * The calls waiting for the core's answer, however many overlap, each with whether its session
	 * was destroyed or removed meanwhile: such a call's lobby is left once entered, never adopted.
	 */
	TMap<int32, bool> LobbyCallsInFlight;
};
