// The Steam platform backend of the cross-platform online core: Steam lobbies, friends, presence,
// invites, the overlay, achievements and the Web API ticket for the service login, all through the
// Steamworks client library that the engine's Steam online subsystem loads, starts and pumps.
//
// Steam runs its callbacks and call results on the thread that pumps it; everything of this
// object is read and written on the game thread only, to which every payload is copied first.
#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "Misc/Optional.h"
#include "Templates/SharedPointer.h"
#include "TandemoraBackend.h"
#include "TandemoraBackend_Steam.generated.h"

class FTandemoraSteamCallbacks;
class UTexture2D;
struct LobbyCreated_t;
struct LobbyEnter_t;
struct LobbyMatchList_t;

/** What the service said of one lobby member's Steam account. */
struct FTandemoraSteamMemberLink
{
	/** The ProductUserId linked to the account; empty when none is, or while the question is open. */
	FString ProductUserId;
	/** When it was asked (engine clock). */
	double AskedAt = 0.0;
	/** The service named the ProductUserId, and the accounts linked to it, or none; or it failed. */
	bool bAnswered = false;
};

/** A lobby chat line held until the service has answered for its sender. */
struct FTandemoraSteamHeldChat
{
	uint64 LobbyId = 0;
	uint64 SenderId = 0;
	FString Text;
};

UCLASS()
class TANDEMORACORESTEAM_API UTandemoraBackend_Steam : public UTandemoraBackend
{
	GENERATED_BODY()

public:
	UTandemoraBackend_Steam();

	// -----------------------------------------------------------------------------------------
	// The backend contract
	// -----------------------------------------------------------------------------------------

	virtual void Initialize(UTandemoraSubsystem* InOwner) override;
	virtual void Deinitialize() override;
	virtual ETandemoraPlatform GetPlatform() const override;
	virtual uint8 GetCapabilities() const override;
	virtual bool IsAvailable() const override;
	virtual FTandemoraUserId GetLocalUser() const override;
	virtual FString GetLocalDisplayName() const override;
	virtual void RequestExternalToken(FTandemoraExternalTokenCallback Completion) override;
	virtual bool OwnsLobbyId(const FString& LobbyId) const override;
	virtual void CreateLobby(const FTandemoraLobbySettings& Settings, const FTandemoraLobbyMember& InLocalMember, FTandemoraLobbyCallback Completion) override;
	virtual void FindLobbies(const FTandemoraLobbySearch& Search, FTandemoraLobbyListCallback Completion) override;
	virtual void JoinLobby(const FString& LobbyId, const FTandemoraLobbyMember& InLocalMember, FTandemoraLobbyCallback Completion) override;
	virtual void LeaveLobby(const FString& LobbyId, FTandemoraErrorCallback Completion) override;
	virtual void SetLobbyAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion) override;
	virtual void SetMemberAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion) override;
	virtual void QueryLobby(const FString& LobbyId, FTandemoraLobbyCallback Completion) override;
	virtual void KickMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion) override;
	virtual void UpdateLobbySettings(const FString& LobbyId, int32 MaxMembers, ETandemoraLobbyVisibility Visibility, FTandemoraErrorCallback Completion) override;
	virtual void SendChatMessage(const FString& LobbyId, const FString& Message, FTandemoraErrorCallback Completion) override;
	virtual void SendInvite(const FString& LobbyId, const FTandemoraUserId& Target, FTandemoraErrorCallback Completion) override;
	virtual bool EnableP2PNetDriver() override;
	virtual void PublishMatch(const FString& LobbyId, FTandemoraErrorCallback Completion) override;
	virtual void ClearMatch(const FString& LobbyId, FTandemoraErrorCallback Completion) override;
	virtual FString GetMatchAddress(const FTandemoraUserId& Host) const override;
	virtual void PromoteMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion) override;
	virtual bool ShowInviteOverlay(const FString& LobbyId, bool bTandemoraLobby) override;
	virtual void SetJoinableLobby(const FString& LobbyId, bool bTandemoraLobby) override;
	virtual bool SendGameInvite(const FString& LobbyId, bool bTandemoraLobby, const FTandemoraUserId& Target) override;
	virtual void QueryFriends(FTandemoraFriendsCallback Completion) override;
	virtual void QueryFriendRequests(FTandemoraFriendsCallback Completion) override;
	virtual void PerformSocialAction(const FTandemoraUserId& User, ETandemoraSocialAction Action, FTandemoraErrorCallback Completion) override;
	virtual bool IsUserBlocked(const FTandemoraUserId& User) const override;
	virtual TArray<FTandemoraUserId> GetBlockedUsers() const override;
	virtual void QueryAvatar(const FTandemoraUserId& User, FTandemoraAvatarCallback Completion) override;
	virtual void NotePlayedWith(const FTandemoraUserId& User) override;
	virtual void SetPresence(const FString& Status, FTandemoraErrorCallback Completion) override;
	virtual void UnlockAchievement(const FString& AchievementId, FTandemoraErrorCallback Completion) override;

	// -----------------------------------------------------------------------------------------
	// Availability, callbacks and the hand-over to the game thread
	// -----------------------------------------------------------------------------------------

	/** Registers the Steam callbacks once Steam is up; true means "try again later". */
	bool TryRegisterSteamCallbacks();
	/** Runs Task on the game thread: at once when already there, else on a later game-thread tick. */
	static void RunOnGameThread(TUniqueFunction<void()> Task);
	/** The failure of every operation that finds Steam unavailable. */
	static FTandemoraError SteamNotRunningError();
	/** The Steam library is loaded; the clean-up paths need no more than this and the interface. */
	static bool IsSteamLibraryLoaded();
	/** Whether the callbacks are registered (the holder exists). */
	bool HasSteamCallbacks() const { return CallbackHolder.IsValid(); }

	// Game-thread handlers of the Steam callbacks, in the holder's registration order.
	void OnGetTicketForWebApiResponse(uint32 TicketHandle, int32 Result, int32 TicketLength, const uint8* TicketBytes);
	void OnRichPresenceJoinRequested(uint64 FriendId, const char* ConnectString, int32 ConnectCapacity);
	void OnGameLobbyJoinRequested(uint64 LobbyId, uint64 FriendId);
	void OnLobbyDataUpdate(uint64 LobbyId, uint64 MemberId, bool bSuccess);
	void OnLobbyChatUpdate(uint64 LobbyId, uint64 ChangedId, uint32 StateFlags);
	void OnLobbyInvite(uint64 InviterId, uint64 LobbyId, uint64 GameId);
	void OnLobbyKicked(uint64 LobbyId);
	void OnPersonaStateChange(uint64 SteamId, int32 ChangeFlags);
	void OnLobbyChatMsg(uint64 LobbyId, int32 ChatEntryIndex);
	void OnAvatarImageLoaded(uint64 SteamId);
	void OnFriendRichPresenceUpdate(uint64 SteamId);

	// -----------------------------------------------------------------------------------------
	// Lobby data format
	// -----------------------------------------------------------------------------------------

	/** The type list of an attribute map: "key=letter" entries joined with ";". */
	static FString EncodeAttributeTypes(const TMap<FString, ETandemoraAttributeType>& Types);
	/** Reads a type list; entries are split at their last "=", malformed ones are skipped. */
	static TMap<FString, ETandemoraAttributeType> ParseAttributeTypes(const FString& Text);
	/** A value of lobby or member data read as the listed type. */
	static FTandemoraAttribute ParseAttributeValue(const FString& Text, ETandemoraAttributeType Type);
	/** How many lobbies a search asks Steam for: max(M, min(4M, 200)), never negative, without overflow. */
	static int32 LobbyListRequestCount(int32 MaxResults);
	/** Ticket bytes as the token carries them: upper-case hexadecimal, two digits a byte. */
	static FString EncodeTicket(const TArray<uint8>& TicketBytes);
	/** A "tdc_match" value is taken only as "steam.<decimal id>:<port>", so no other text reaches travel. */
	static bool IsSteamMatchAddress(const FString& Address);

	/** Reads a lobby; with members only for the lobby the local user is in. Its owner is the one Steam names, to members only. */
	FTandemoraLobby ReadSteamLobby(uint64 LobbyId, bool bWithMembers) const;
	/** Reads one member: its Steam id from Steam, its ProductUserId from the service's answer, the rest from its member data. */
	FTandemoraLobbyMember ReadSteamLobbyMember(uint64 LobbyId, uint64 MemberId) const;
	/** The local user is listed in the lobby's "tdc_kicked". */
	bool IsLocalUserKicked(uint64 LobbyId) const;
	/** Reads the chat entry and reports it; the fuzz target drives it directly. */
	void ReadChatEntry(uint64 LobbyId, int32 ChatEntryIndex);
	/** Parses a connect string ("+tandemora_lobby <id>" or "+connect_lobby <id>") and reports the join request. */
	void HandleSteamConnectString(const FString& Text);

	// -----------------------------------------------------------------------------------------
	// State a test looks at
	// -----------------------------------------------------------------------------------------

	uint64 GetCurrentSteamLobby() const { return CurrentSteamLobby; }
	const FTandemoraLobby& GetCachedLobby() const { return CachedLobby; }
	bool IsRegistrationRetryRunning() const { return RegisterRetryHandle.IsValid(); }
	bool IsJoinTimeTickRunning() const { return JoinTimeTickHandle.IsValid(); }
	int32 NumCachedAvatars() const { return m_Avatars.Num(); }

	/** How long a create, join or search waits for Steam's answer before its caller fails. */
	static constexpr float LobbyCallTimeoutSeconds = 30.0f;
	/** How long a Web API ticket request may take before its callers fail. */
	static constexpr float WebApiTicketTimeoutSeconds = 30.0f;
	/** How long an avatar query waits for Steam. */
	static constexpr float AvatarGiveUpSeconds = 10.0f;
	/** How long a member who entered waits for its member data before it is announced. */
	static constexpr double MemberJoinWaitSeconds = 5.0;
	/** How long after an answer that named no ProductUserId (or a failed lookup) the member's account is asked about again. */
	static constexpr double ProductUserIdRetrySeconds = 30.0;

private:
	// Availability
	bool HasMatchmaking() const;
	uint64 GetLocalSteamId() const;
	bool IsLocalOwner(uint64 LobbyId) const;
	/** The id converts to the current lobby (not 0). */
	bool IsCurrentLobby(const FString& LobbyId) const;
	void ClearCurrentLobby();
	/**
	 * Why an operation on the current lobby is refused: Steam not running, another lobby ("Not in
	 * this lobby"), or, when NotOwnerMessage is given, a local user who does not own it. Unset
	 * when the operation may go on.
	 */
	TOptional<FTandemoraError> RefuseLobbyOperation(const FString& LobbyId, ETandemoraResult NotOwnerResult = ETandemoraResult::NotOwner, const TCHAR* NotOwnerMessage = nullptr) const;

	// Member join-time table
	bool TickMemberJoinTimes();
	void NoteMemberJoined(uint64 MemberId);

	// Lobby data
	FString GetSteamLobbyData(uint64 LobbyId, const char* Key) const;
	FString GetSteamLobbyMemberData(uint64 LobbyId, uint64 MemberId, const char* Key) const;
	/** Writes the attributes and merges the type list; returns the first key Steam refused, empty when all were taken. */
	FString WriteSteamLobbyAttributes(uint64 LobbyId, const FTandemoraAttributeMap& Attributes);
	FString WriteSteamMemberAttributes(uint64 LobbyId, const FTandemoraAttributeMap& Attributes);
	FString WriteAttributes(uint64 LobbyId, const FTandemoraAttributeMap& Attributes, bool bMemberData);
	void WriteOwnerKeys();

	// Members' ProductUserIds, as the service links them to their Steam accounts
	/** The local user's own ProductUserId, or the one the service linked to the member's Steam account; empty until it answered. */
	FString LinkedProductUserId(uint64 MemberId) const;
	/** Asks the service about the current lobby's members whose Steam accounts it has not answered for (again, after a while, when it named none). */
	void AskMemberProductUserIds();
	void OnMemberProductUserIdsAnswered(uint64 LobbyId, const TArray<uint64>& Asked, const FTandemoraError& Error, const TArray<FTandemoraUserId>& Answers);
	/** The service answered (or failed to) for the accounts linked to the named members' ProductUserIds. */
	void OnMemberAccountsAnswered(uint64 LobbyId, const TArray<uint64>& Named, const TArray<FString>& ProductUserIds, const FTandemoraError& Error);
	/** After a member's question was answered: refreshes the lobby when a member got a ProductUserId, and raises the chat held for answered members. */
	void FinishMemberAnswers(uint64 LobbyId, bool bNamedAny);
	/** Raises the held chat lines of the current lobby whose senders the service has answered for, in order. */
	void ReleaseHeldChat();

	// Lobby operations
	/**
	 * The backend a created or entered lobby is for; null when it is gone, torn down, or Steam or
	 * its matchmaking went away, and then the lobby is left at once and the operation fails.
	 */
	static UTandemoraBackend_Steam* BackendOfEnteredLobby(const TWeakObjectPtr<UTandemoraBackend_Steam>& WeakBackend, uint64 LobbyId, const FTandemoraLobbyCallback& Completion);
	/** Leaves a lobby Steam entered for a caller that no longer waits, unless it is the backend's current lobby. */
	static void LeaveUntrackedLobby(const TWeakObjectPtr<UTandemoraBackend_Steam>& WeakBackend, uint64 LobbyId);
	void EnterSteamLobby(uint64 LobbyId, const FTandemoraLobbyMember& InLocalMember);
	static FTandemoraError JoinResponseToError(uint32 Response);
	static bool LobbyFailsFilter(const FTandemoraLobby& Lobby, const FTandemoraSearchFilter& Filter);
	void OnLobbyCreated(const LobbyCreated_t* Payload, bool bIOFailure, const FTandemoraLobbySettings& Settings, const FTandemoraLobbyMember& InLocalMember, const FTandemoraLobbyCallback& Completion);
	static void OnLobbyMatchList(const UTandemoraBackend_Steam* Backend, const LobbyMatchList_t* Payload, bool bIOFailure, const FTandemoraLobbySearch& Search, const FTandemoraLobbyListCallback& Completion);
	void OnLobbyEnter(const LobbyEnter_t* Payload, bool bIOFailure, const FTandemoraLobbyMember& InLocalMember, const FTandemoraLobbyCallback& Completion);
	/** Completes every query waiting for the lobby, in the order they came. */
	void CompleteLobbyQueries(uint64 LobbyId, bool bSuccess);

	// Lobby events, kicks
	void RefreshCurrentLobby();
	void LeaveKickedLobby();
	bool WriteKickedList(uint64 LobbyId, const TArray<FString>& Ids);
	TArray<FString> ReadKickedList(uint64 LobbyId) const;

	// Web API ticket
	void CompleteExternalTokenRequest(uint32 Handle, bool bSuccess, const TArray<uint8>& TicketBytes);
	void CancelWebApiTicket();

	// Friends and avatars
	FTandemoraFriend MakeSteamFriend(uint64 SteamId) const;
	void CompleteAvatarQuery(uint64 SteamId, bool bFinal);
	UTexture2D* MakeAvatarTexture(int32 Image) const;

	// Presence
	static FString MakeConnectString(const FString& LobbyId, bool bTandemoraLobby);
	/** Shows a Steam invite once the service named its sender's accounts (at once when not logged in to it). */
	void LookUpInviteSender(const FString& LobbyText, const FTandemoraUserId& From, int32 Attempt);
	/** Asks about the sender again a little later, or gives the invite up after the last attempt. */
	void RetryInviteSenderLookUp(const FString& LobbyText, const FTandemoraUserId& From, int32 Attempt, const FTandemoraError& Error);
	/** A Steam invite whose sender the service did not answer for is not shown, with a reason. */
	static void DropUnansweredInvite(const FString& LobbyId, const FTandemoraError& Error);

	/** Completes everything still waiting, as Steam is going away. */
	void FailPendingCompletions();

	// ---- Fields ---------------------------------------------------------------------------

	/** Avatar textures by Steam id; reflected, so the textures stay referenced. */
	UPROPERTY(Transient)
	TMap<uint64, UTexture2D*> m_Avatars;

	TMap<uint64, TArray<FTandemoraAvatarCallback>> PendingAvatarQueries;
	TMap<uint64, TArray<FTandemoraLobbyCallback>> PendingLobbyQueries;
	TSet<uint64> RichPresenceRequested;
	TSharedPtr<FTandemoraSteamCallbacks, ESPMode::ThreadSafe> CallbackHolder;
	FTSTicker::FDelegateHandle RegisterRetryHandle;
	uint32 PendingWebApiTicket = 0;
	uint32 IssuedWebApiTicket = 0;
	TArray<FTandemoraExternalTokenCallback> PendingTokenRequests;
	uint64 CurrentSteamLobby = 0;
	FTandemoraLobbyMember LocalMember;
	FTandemoraLobby CachedLobby;
	TMap<uint64, double> PendingJoins;
	TSet<uint64> KnownMembers;
	FTSTicker::FDelegateHandle JoinTimeTickHandle;

	/** Members of the current lobby by Steam id, with what the service said of them; emptied with the lobby. */
	TMap<uint64, FTandemoraSteamMemberLink> MemberLinks;
	/** A lookup is being started: an answer that comes at once is read by the caller's own read of the lobby. */
	bool bAskingMemberLinks = false;
	/** Chat of the current lobby from members the service has not answered for yet, while logged in to it. */
	TArray<FTandemoraSteamHeldChat> HeldChat;

	/** Deinitialize ran: an answer that arrives now is for a backend that keeps nothing. */
	bool bTornDown = false;
	/** The time-out of the ticket request in flight. */
	FTSTicker::FDelegateHandle WebApiTicketTimeoutHandle;
	/** The give-up of each avatar round in flight, removed when the round ends first. */
	TMap<uint64, FTSTicker::FDelegateHandle> AvatarGiveUpHandles;
};
