// The service backend over Epic Online Services: platform, login, lobbies with chat, invites and
// RTC voice, friends and presence, moderation, and match traffic over the engine's EOS sockets.
#pragma once

#include "CoreMinimal.h"
#include "TandemoraBackend.h"
#include "TandemoraEOSState.h"
#include "TandemoraBackend_EOS.generated.h"

struct FEOSLoginContext;
struct FEOSFriendsCountdown;
struct FEOSIdLookup;

// =============================================================================================
// UTandemoraBackend_EOS
// =============================================================================================

/**
 * Reached only through the backend interface. Holds one shared reference to its FTandemoraEOSState;
 * every pending SDK completion holds another, and a weak reference to this object where it reports
 * back, so answers that arrive after Deinitialize still complete their callers.
 */
UCLASS()
class UTandemoraBackend_EOS : public UTandemoraBackend
{
	GENERATED_BODY()

public:
	// --- Frame ------------------------------------------------------------------------------

	virtual void Initialize(UTandemoraSubsystem* InOwner) override;
	virtual void Deinitialize() override;
	virtual ETandemoraPlatform GetPlatform() const override;
	virtual uint8 GetCapabilities() const override;
	virtual bool IsAvailable() const override;

	// --- Login ------------------------------------------------------------------------------

	virtual FString GetLocalDisplayName() const override;
	virtual void Login(const FTandemoraExternalToken& Token, FTandemoraLoginCallback Completion) override;
	virtual void Logout() override;

	// --- Lobbies ----------------------------------------------------------------------------

	virtual void CreateLobby(const FTandemoraLobbySettings& Settings, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion) override;
	virtual void FindLobbies(const FTandemoraLobbySearch& Search, FTandemoraLobbyListCallback Completion) override;
	virtual void JoinLobby(const FString& LobbyId, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion) override;
	virtual void LeaveLobby(const FString& LobbyId, FTandemoraErrorCallback Completion) override;
	virtual void LeaveLobbyBlocking(const FString& LobbyId) override;
	virtual void SetLobbyAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion) override;
	virtual void SetMemberAttributes(const FString& LobbyId, const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion) override;
	virtual void QueryLobby(const FString& LobbyId, FTandemoraLobbyCallback Completion) override;
	virtual void KickMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion) override;
	virtual void UpdateLobbySettings(const FString& LobbyId, int32 MaxMembers, ETandemoraLobbyVisibility Visibility, FTandemoraErrorCallback Completion) override;
	virtual void PromoteMember(const FString& LobbyId, const FTandemoraUserId& Member, FTandemoraErrorCallback Completion) override;

	// --- Chat and invites -------------------------------------------------------------------

	virtual void SendChatMessage(const FString& LobbyId, const FString& Message, FTandemoraErrorCallback Completion) override;
	virtual void SendInvite(const FString& LobbyId, const FTandemoraUserId& Target, FTandemoraErrorCallback Completion) override;
	virtual void RejectInvite(const FString& LobbyId) override;
	virtual bool ShowInviteOverlay(const FString& LobbyId, bool bTandemoraLobby) override;

	// --- Matches ----------------------------------------------------------------------------

	virtual bool EnableP2PNetDriver() override;
	virtual void PublishMatch(const FString& LobbyId, FTandemoraErrorCallback Completion) override;
	virtual void ClearMatch(const FString& LobbyId, FTandemoraErrorCallback Completion) override;
	virtual FString GetMatchAddress(const FTandemoraUserId& Host) const override;
	/** The product user id of an EOS peer-to-peer address ("EOS:<puid>:<socket>:<channel>"). */
	virtual FTandemoraUserId GetPeerUser(const FString& RemoteAddress) const override;

	// --- Social -----------------------------------------------------------------------------

	virtual void QueryFriends(FTandemoraFriendsCallback Completion) override;
	virtual void QueryFriendRequests(FTandemoraFriendsCallback Completion) override;
	virtual void PerformSocialAction(const FTandemoraUserId& User, ETandemoraSocialAction Action, FTandemoraErrorCallback Completion) override;
	virtual bool IsUserBlocked(const FTandemoraUserId& User) const override;
	virtual TArray<FTandemoraUserId> GetBlockedUsers() const override;
	virtual TArray<FTandemoraUserId> GetLinkedAccounts(const FString& ProductUserId) const override;
	virtual void LookUpLinkedAccounts(const TArray<FString>& ProductUserIds, FTandemoraErrorCallback Completion) override;
	virtual void SetPresence(const FString& Status, FTandemoraErrorCallback Completion) override;

	// --- Ids and moderation -----------------------------------------------------------------

	virtual void ResolveProductUserIds(const TArray<FTandemoraUserId>& Users, FTandemoraUserIdsCallback Completion) override;
	virtual void ReportPlayer(const FTandemoraUserId& User, ETandemoraReportCategory Category, const FString& Message, FTandemoraErrorCallback Completion) override;
	virtual void QuerySanctions(const FTandemoraUserId& User, FTandemoraSanctionsCallback Completion) override;
	virtual void UnlockAchievement(const FString& AchievementId, FTandemoraErrorCallback Completion) override;

	// --- Voice ------------------------------------------------------------------------------

	virtual bool IsVoiceConnected(const FString& LobbyId) const override;
	virtual void SetVoiceInputMuted(const FString& LobbyId, bool bMuted, FTandemoraErrorCallback Completion) override;
	virtual void SetVoiceMemberMuted(const FString& LobbyId, const FTandemoraUserId& Member, bool bMuted, FTandemoraErrorCallback Completion) override;
	virtual void SetVoiceMemberVolume(const FString& LobbyId, const FTandemoraUserId& Member, float Volume, FTandemoraErrorCallback Completion) override;
	virtual void SetVoiceOutputVolume(const FString& LobbyId, float Volume, FTandemoraErrorCallback Completion) override;
	virtual void QueryAudioDevices(FTandemoraAudioDevicesCallback Completion) override;
	virtual void SetAudioDevice(bool bInput, const FString& DeviceId, FTandemoraErrorCallback Completion) override;

	// --- Shared helpers ---------------------------------------------------------------------

	/** {NotLoggedIn, "Not logged in to EOS"}. */
	static FTandemoraError NotLoggedInToEOSError();
	/** {NotSupported, "Friends and presence on EOS need a login with an Epic account"}. */
	static FTandemoraError NeedsEpicAccountError();
	/** {NotFound, "Not connected to the voice chat of lobby <id>"}. */
	static FTandemoraError NotInVoiceError(const FString& LobbyId);
	/** Success for EOS_Success, else the mapped result with "<operation>: <SDK text>". */
	static FTandemoraError EOSResultError(EOS_EResult Result, const FString& Operation);
	/** The id's text (32 characters), or empty for a null id. */
	static FString ProductUserIdToString(EOS_ProductUserId Id);
	static FString EpicAccountIdToString(EOS_EpicAccountId Id);

	/** What a pending step holds of the backend: steps that need it skip that work when it is gone. */
	using FWeakBackend = TWeakObjectPtr<UTandemoraBackend_EOS>;
	/** The backend, when it still exists and still holds the state the step started on; else null. */
	static UTandemoraBackend_EOS* ResolveBackend(const FWeakBackend& WeakBackend, const FTandemoraEOSStatePtr& InState);

	/** The shared state; empty before Initialize and after Deinitialize. */
	const FTandemoraEOSStatePtr& GetEOSState() const { return State; }

	// --- Notification handlers (the registrations' client data leads here) -----------------

	/**
	 * On a platform shared by several backends each acts only on what names its own user as the
	 * recipient; a notification that names no one is for none of them.
	 */
	bool IsNotificationForLocalUser(EOS_ProductUserId Recipient) const;
	bool IsNotificationForLocalEpicAccount(EOS_EpicAccountId Recipient) const;

	void OnLobbyUpdateReceived(const FString& LobbyId);
	void OnLobbyMemberStatusReceived(const FString& LobbyId, const FString& TargetUserId, EOS_ELobbyMemberStatus CurrentStatus);
	void OnLobbyInviteReceived(const FString& InviteId, const FString& SenderUserId, bool bCheckLobby);
	void OnLobbyInviteAccepted(const FString& LobbyId);
	void OnJoinLobbyAccepted(EOS_UI_EventId UiEventId);
	void OnConnectLoginStatusChanged(const FString& LocalUserId, bool bLoggedIn);
	void OnConnectAuthExpiration(const FString& LocalUserId);
	void OnFriendsUpdate(const FString& EpicAccountId, bool bQueryPresence);
	void OnEpicFriendRemoved(const FString& EpicAccountId);
	void OnEpicFriendRequest(const FString& EpicAccountId);
	void OnPresenceChanged(const FString& EpicAccountId);
	void OnRTCRoomConnectionChanged(const FString& LobbyId, bool bConnected);
	void OnParticipantUpdated(const FString& RoomName, const FString& ParticipantId, bool bSpeaking, bool bAudioEnabled);
	void OnAudioDevicesChanged();
	/** Follows the participants of every connected room whose name was missing at its connection. */
	void RefreshVoiceRooms() const;

	// --- Login steps (shared with the login's source file) ---------------------------------

	/** The first Epic account logged in on the platform, else null. */
	EOS_EpicAccountId FindLoggedInEpicAccount() const;
	/** The display name the SDK holds for the account, as seen from the local Epic account. */
	static FString CopyUserDisplayName(const FTandemoraEOSState& InState, EOS_EpicAccountId AccountId);
	/** Queries the account's user info on behalf of the countdown, which it lowers when done. */
	static void QueryUserInfo(const TSharedRef<FEOSFriendsCountdown>& Countdown, EOS_EpicAccountId AccountId);

	/** Rejects every handled invite of that lobby on the service (the records stay). */
	void RejectLobbyInvites(const FString& LobbyId);
	/** Looks for invites that waited in EOS while the player was away. */
	void QueryPendingInvites();
	/** Whether new lobbies are tied to the Epic presence. */
	bool IsLobbyPresenceEnabled() const;

private:
	// --- Login chain ------------------------------------------------------------------------

	static void StartAuthLogin(const TSharedRef<FEOSLoginContext>& Context, EOS_ELoginCredentialType Type, const FString& Id,
		const FString& Token, TFunction<void(EOS_EResult, EOS_EpicAccountId)> Next);
	static void StartLabelledAuthLogin(const TSharedRef<FEOSLoginContext>& Context, EOS_ELoginCredentialType Type, const FString& Id,
		const FString& Token, const FString& Label);
	static void ContinueWithEpicAccount(const TSharedRef<FEOSLoginContext>& Context, EOS_EpicAccountId AccountId, FTandemoraLoginCallback Next);
	static void ConnectWithEpicIdToken(const TSharedRef<FEOSLoginContext>& Context, EOS_EpicAccountId AccountId, EOS_EResult QueryResult, FTandemoraLoginCallback Next);
	static void StartEpicLogin(const TSharedRef<FEOSLoginContext>& Context);
	static void OnSavedLoginComplete(const TSharedRef<FEOSLoginContext>& Context, bool bPortalAllowed, EOS_EResult Result, EOS_EpicAccountId AccountId);
	static void StartAccountPortalLogin(const TSharedRef<FEOSLoginContext>& Context);
	static void OnExchangeCodeLoginComplete(const TSharedRef<FEOSLoginContext>& Context, EOS_EResult Result, EOS_EpicAccountId AccountId);
	static bool OnExchangeCodeWait(const TSharedRef<FEOSLoginContext>& Context, double Deadline);
	static void AdoptEpicAccount(FTandemoraEOSState& InState, EOS_EpicAccountId AccountId);
	static void StartSteamLogin(const TSharedRef<FEOSLoginContext>& Context);
	static void ConnectWithSteamOnly(const TSharedRef<FEOSLoginContext>& Context);
	static void OnSteamTicketAuthComplete(const TSharedRef<FEOSLoginContext>& Context, const EOS_Auth_LoginCallbackInfo& Info);
	static void OnEpicSteamLinkComplete(const TSharedRef<FEOSLoginContext>& Context, const EOS_Auth_LinkAccountCallbackInfo& Info);
	static void OnAuthLoginComplete(const TSharedRef<FEOSLoginContext>& Context, EOS_EpicAccountId AccountId);
	static void OnLinkedEpicConnectComplete(const TSharedRef<FEOSLoginContext>& Context, const FTandemoraError& Error, const FTandemoraUserId& UserId);
	static void QuerySteamAccountMapping(const TSharedRef<FEOSLoginContext>& Context, const FString& SteamId, const FString& Ticket);
	static void OnSteamMappingQueried(const FTandemoraEOSStateRef& InState, const FString& PlayerId, const FString& SteamId, const FString& Ticket, EOS_EResult Result);
	static void OnSteamConnectForLink(const FTandemoraEOSStateRef& InState, const FString& PlayerId, const EOS_Connect_LoginCallbackInfo& Info);
	static void OnSteamLinkedToPlayer(const FTandemoraEOSStateRef& InState, const FString& PlayerId, EOS_EResult Result);
	static void StartDeviceIdLogin(const TSharedRef<FEOSLoginContext>& Context);
	static void OnCreateDeviceIdComplete(const TSharedRef<FEOSLoginContext>& Context, EOS_EResult Result);
	static void StartConnectLogin(const TSharedRef<FEOSLoginContext>& Context, EOS_EExternalCredentialType Type, const FString& Token, FTandemoraLoginCallback Next);
	static void OnConnectLoginComplete(const TSharedRef<FEOSLoginContext>& Context, const EOS_Connect_LoginCallbackInfo& Info, FTandemoraLoginCallback Next);
	static void FinishConnectLogin(const TSharedRef<FEOSLoginContext>& Context, EOS_EResult Result, EOS_ProductUserId UserId, FTandemoraLoginCallback Next);
	/** The instance name peer-to-peer sockets carry: the play-in-editor context's handle, else none. */
	FString GetP2PInstanceName() const;

	// --- Lobby steps ------------------------------------------------------------------------

	void ResendPresenceText();
	/**
	 * The lobby interface and user a create or join was started with. Its answer arrives in that
	 * platform's tick, so they still serve to leave the lobby again when the answer finds the
	 * backend deinitialised or gone.
	 */
	struct FEOSLobbyCaller
	{
		EOS_HLobby Lobbies = nullptr;
		EOS_ProductUserId LocalUserId = nullptr;
	};
	/** Leaves a lobby entered for a backend that is no longer there: nobody would track the membership. */
	static void LeaveLobbyOfGoneBackend(const FEOSLobbyCaller& Caller, const FString& LobbyId);
	static void OnCreateLobbyComplete(const FWeakBackend& WeakBackend, const FTandemoraEOSStateRef& InState, const FEOSLobbyCaller& Caller, EOS_EResult Result, const FString& LobbyId, bool bPresence,
		const FTandemoraAttributeMap& LobbyAttributes, const FTandemoraAttributeMap& MemberAttributes, FTandemoraLobbyCallback Completion);
	static void OnCreatedLobbyAttributesSet(const FWeakBackend& WeakBackend, const FTandemoraEOSStateRef& InState, const FEOSLobbyCaller& Caller, const FString& LobbyId, const FTandemoraError& Error,
		FTandemoraLobbyCallback Completion);
	static void OnFindLobbiesComplete(const FTandemoraEOSStateRef& InState, EOS_EResult Result, EOS_HLobbySearch Search, FTandemoraLobbyListCallback Completion);
	void JoinEOSLobby(const FString& LobbyId, const FTandemoraLobbyMember& LocalMember, FTandemoraLobbyCallback Completion, bool bRejoin);
	static void OnJoinLobbyByIdComplete(const FWeakBackend& WeakBackend, const FTandemoraEOSStateRef& InState, const FEOSLobbyCaller& Caller, EOS_EResult Result, const FString& LobbyId, bool bPresence,
		bool bRejoin, const FTandemoraLobbyMember& LocalMember, const FTandemoraAttributeMap& MemberAttributes, FTandemoraLobbyCallback Completion);
	static void OnJoinedMemberAttributesSet(const FWeakBackend& WeakBackend, const FTandemoraEOSStateRef& InState, const FEOSLobbyCaller& Caller, const FString& LobbyId, bool bRejoin,
		const FTandemoraLobbyMember& LocalMember, const FTandemoraError& Error, FTandemoraLobbyCallback Completion);
	static void OnRejoinLeaveComplete(const FWeakBackend& WeakBackend, const FString& LobbyId, const FTandemoraLobbyMember& LocalMember, const FTandemoraError& Error, FTandemoraLobbyCallback Completion);
	/** Kick and promotion share their checks and their call shape. */
	void RunMemberOperation(const FString& LobbyId, const FTandemoraUserId& Member, bool bKick, FTandemoraErrorCallback Completion);

	// --- Lobby events, chat and invites -----------------------------------------------------

	void RaisePendingMemberJoin(const FString& LobbyId, const FString& ProductUserId);
	void OnStaleInviteChecked(const FTandemoraEOSStateRef& InState, const FString& InviteId, const TOptional<FTandemoraLobby>& Lobby);
	void RaiseEOSInvite(const FTandemoraLobby& Lobby, const FString& SenderUserId);
	void RejectEOSInvite(const FString& InviteId);

	// --- Friends ----------------------------------------------------------------------------

	void QueryEpicFriends(bool bRequests, FTandemoraFriendsCallback Completion);
	void OnQueryFriendsComplete(const FTandemoraEOSStateRef& InState, EOS_EResult Result, bool bRequests, FTandemoraFriendsCallback Completion);
	void FinishEpicFriendsQuery(const TSharedRef<FEOSFriendsCountdown>& Countdown, FTandemoraFriendsCallback Completion);
	/** A countdown whose final step reports the friend (or the request) once its queries are back. */
	TSharedRef<FEOSFriendsCountdown> MakeFriendRefreshCountdown(EOS_EpicAccountId Account, bool bRequest);
	void FinishFriendRefresh(const TSharedRef<FEOSFriendsCountdown>& Countdown, EOS_EpicAccountId AccountId, bool bRequest);

	// --- Ids ----------------------------------------------------------------------------------

	/** Asks the service which accounts are linked to each other member's product user id, for members not asked about yet. */
	void CheckMemberAccounts(const FString& LobbyId, const FTandemoraLobby& Lobby);
	/**
	 * Asks the service about the product user ids it has not answered for; Done runs once the answer
	 * is in, with the query's result. False, and Done is not called, when there is nothing to ask (or
	 * no login). Ids past one query's bound wait for a later call.
	 */
	static bool QueryLinkedAccounts(const FTandemoraEOSStateRef& InState, const TArray<FString>& ProductUserIds, TFunction<void(const FTandemoraError&)> Done);
	static void OnMemberAccountsChecked(const FWeakBackend& WeakBackend, const FTandemoraEOSStateRef& InState, const FString& LobbyId, const FTandemoraError& Error);
	/** A chat line raised now when the service has answered for its sender, else held until it does. */
	void HoldOrRaiseChat(const FString& LobbyId, const FString& SenderProductUserId, const FString& Text);
	/** Raises the held chat lines whose senders the service has answered for, in order, while their lobby is the current one. */
	void ReleaseHeldChat();
	static void QueryExternalMappings(const TSharedRef<FEOSIdLookup>& Lookup, int32 BatchIndex);
	static void OnResolveMappingsComplete(const TSharedRef<FEOSIdLookup>& Lookup, int32 BatchIndex, EOS_EResult Result);

	// --- Voice --------------------------------------------------------------------------------

	/** Member mute, member volume and output volume share their room lookup and failure. */
	bool FindVoiceRoom(const FString& LobbyId, FString& OutRoomName) const;
	/** Member mute and volume: the room and the member's product user id, else completes with the failure. */
	bool FindVoiceParticipant(const FString& LobbyId, const FTandemoraUserId& Member, FString& OutRoomName, EOS_ProductUserId& OutParticipant,
		FTandemoraErrorCallback& Completion) const;
	/** Reads a connected room's name when it is still missing, and then follows its participants. */
	void RefreshVoiceRoom(const FString& LobbyId) const;

	/** Empty until Initialize and after Deinitialize. */
	FTandemoraEOSStatePtr State;
};
