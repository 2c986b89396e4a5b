// FOnlineSessionNull: the NULL service's sessions, kept in this process. Every operation answers
// through its delegate before it returns. A created session is hosted by the given id, starts
// "Pending" and carries a new session id and this machine's address; its connect string is
// "<host>:7777". There is no search, matchmaking, friend session or invite.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/OnlineSessionInterface.h"
#include <initializer_list>

class FOnlineSubsystemNull;

// A session is known by its name, and a name can be in use only once. Its state goes from Pending
// to InProgress with StartSession and to Ended with EndSession; an ended session can be started
// again. Because answers arrive inside the call, a handler runs before the caller sees the return
// value.
class ONLINESUBSYSTEMNULL_API FOnlineSessionNull : public IOnlineSession
{
public:
	/** The port a NULL session's connect string names. */
	static constexpr int32 GamePort = 7777;

	explicit FOnlineSessionNull(FOnlineSubsystemNull* InSubsystem);
	virtual ~FOnlineSessionNull() override;

protected:
	virtual FNamedOnlineSession* AddNamedSession(FName SessionName, const FOnlineSessionSettings& SessionSettings) override;
	virtual FNamedOnlineSession* AddNamedSession(FName SessionName, const FOnlineSession& Session) override;

public:
	virtual FUniqueNetIdPtr CreateSessionIdFromString(const FString& SessionIdStr) override;
	// The result points at the stored session, not at a copy. It must not be used after that
	// session is removed or destroyed, so copy what is needed first.
	virtual FNamedOnlineSession* GetNamedSession(FName SessionName) override;
	virtual void RemoveNamedSession(FName SessionName) override;
	virtual bool HasPresenceSession() override;
	virtual EOnlineSessionState::Type GetSessionState(FName SessionName) const override;
	// Refused, with false sent to the create delegates, while a session of that name exists. To
	// replace a session, destroy it first.
	virtual bool CreateSession(const FUniqueNetId& HostingPlayerId, FName SessionName, const FOnlineSessionSettings& NewSessionSettings) override;
	// A number with no one signed in, such as 1, is refused with false and leaves the name free
	// for a later call.
	virtual bool CreateSession(int32 HostingPlayerNum, FName SessionName, const FOnlineSessionSettings& NewSessionSettings) override;
	// Accepts a Pending or an Ended session. A missing session or one already InProgress is
	// refused.
	virtual bool StartSession(FName SessionName) override;
	virtual bool UpdateSession(FName SessionName, FOnlineSessionSettings& UpdatedSessionSettings, bool bShouldRefreshOnlineData = true) override;
	// A Pending session is refused, because it has not been started yet.
	virtual bool EndSession(FName SessionName) override;
	// Answers twice when it succeeds: once through the delegate list and once through
	// CompletionDelegate. For an unknown name it returns false and the list is told false.
	virtual bool DestroySession(FName SessionName, const FOnDestroySessionCompleteDelegate& CompletionDelegate = FOnDestroySessionCompleteDelegate()) override;
	virtual bool IsPlayerInSession(FName SessionName, const FUniqueNetId& UniqueId) override;
	virtual bool StartMatchmaking(const TArray<FUniqueNetIdRef>& LocalPlayers, FName SessionName, const FOnlineSessionSettings& NewSessionSettings, TSharedRef<FOnlineSessionSearch>& SearchSettings) override;
	virtual bool CancelMatchmaking(const FUniqueNetId& SearchingPlayerId, FName SessionName) override;
	virtual bool CancelMatchmaking(int32 SearchingPlayerNum, FName SessionName) override;
	virtual bool FindSessions(const FUniqueNetId& SearchingPlayerId, const TSharedRef<FOnlineSessionSearch>& SearchSettings) override;
	// Sets the search object's state to Failed, tells the find delegates false and returns false,
	// so a caller waiting on any of the three sees the end of the search.
	virtual bool FindSessions(int32 SearchingPlayerNum, const TSharedRef<FOnlineSessionSearch>& SearchSettings) override;
	virtual bool FindSessionById(const FUniqueNetId& SearchingUserId, const FUniqueNetId& SessionId, const FUniqueNetId& FriendId, const FOnSingleSessionResultCompleteDelegate& CompletionDelegate) override;
	virtual bool CancelFindSessions() override;
	virtual bool PingSearchResults(const FOnlineSessionSearchResult& SearchResult) override;
	virtual bool JoinSession(const FUniqueNetId& PlayerId, FName SessionName, const FOnlineSessionSearchResult& DesiredSession) override;
	// The joined session starts Pending with bHosting false and keeps the owner given in the
	// search result. Joining a name that is already held returns false and reports
	// AlreadyInSession.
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
	// Reports through the same list as RegisterPlayers, with an array of one player. Registering a
	// player again succeeds but does not add a second entry.
	virtual bool RegisterPlayer(FName SessionName, const FUniqueNetId& PlayerId, bool bWasInvited) override;
	virtual bool RegisterPlayers(FName SessionName, const TArray<FUniqueNetIdRef>& Players, bool bWasInvited = false) override;
	virtual bool UnregisterPlayer(FName SessionName, const FUniqueNetId& PlayerId) override;
	virtual bool UnregisterPlayers(FName SessionName, const TArray<FUniqueNetIdRef>& Players) override;
	virtual void RegisterLocalPlayer(const FUniqueNetId& PlayerId, FName SessionName, const FOnRegisterLocalPlayerCompleteDelegate& Delegate) override;
	virtual void UnregisterLocalPlayer(const FUniqueNetId& PlayerId, FName SessionName, const FOnUnregisterLocalPlayerCompleteDelegate& Delegate) override;
	virtual int32 GetNumSessions() override;
	virtual void DumpSessionState() override;

private:
	int32 FindSessionIndex(FName SessionName) const;
	/** Start and end: a session in one of the From states moves to To; any other is refused with a Warning. */
	bool MoveSessionTo(FName SessionName, std::initializer_list<EOnlineSessionState::Type> From, EOnlineSessionState::Type To, const TCHAR* Verb, TFunctionRef<void(FName, bool)> Report);
	FUniqueNetIdPtr GetLocalUserId(int32 LocalUserNum) const;
	int32 GetLocalUserNum(const FUniqueNetId& UserId) const;
	bool JoinSessionAs(int32 PlayerNum, const FUniqueNetIdPtr& PlayerId, FName SessionName, const FOnlineSessionSearchResult& DesiredSession);

	// A plain pointer, since the subsystem holds this object by shared pointer and a shared
	// pointer back would keep both alive. It does not extend the subsystem's life.
	FOnlineSubsystemNull* Subsystem;
	// Held by pointer, so a session object stays at its address when the array grows.
	TArray<TSharedPtr<FNamedOnlineSession>> Sessions;
};
