// The cross-platform online core: one per game instance. It owns the platform backend and the
// service backend, keeps the local player's login, lobby, match, social and voice state, routes
// every operation to the backend that serves it and raises the events Blueprints listen to.
#pragma once

#include "CoreMinimal.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "Containers/Ticker.h"
#include "Delegates/IDelegateInstance.h"
#include "Engine/EngineBaseTypes.h"
#include "Online/CoreOnline.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/WeakObjectPtr.h"
#include "TandemoraTypes.h"
#include "TandemoraBackend.h"
#include "TandemoraSubsystem.generated.h"

class AGameModeBase;
class APlayerController;
class IOnlineVoice;
class UClass;
class UWorld;
struct FUniqueNetIdRepl;

// =============================================================================================
// Module functions: the game net driver switch and net id conversion
// =============================================================================================

/**
 * Points the engine's GameNetDriver definition at NetDriverClass, with the IP driver as fall-back
 * (adding the definition when there is none). The definition from before the first switch is
 * kept, once per process, for RestoreGameNetDriver. False without an engine or a class.
 */
TANDEMORACORE_API bool UseNetDriverClass(UClass* NetDriverClass);

/** Puts back the GameNetDriver definition saved by the first UseNetDriverClass; nothing when none was switched. */
TANDEMORACORE_API void RestoreGameNetDriver();

/**
 * The identity an engine net id denotes: "STEAM" ids are Steam players, "<Platform>:<id>" texts
 * name a platform account, anything else is a ProductUserId (the part after a "|" when present).
 */
TANDEMORACORE_API FTandemoraUserId UserIdFromNetId(FName TypeName, const FString& IdText);

/**
 * The rule by which the core finds a player among lobby members and recent players: equal
 * ProductUserIds when both carry one, else A's PlatformUserId on the same platform as B's, where
 * that platform is one the enumeration names. An Unknown platform matches nobody, itself included:
 * it is what a record holds when no service vouched for the platform id beside it.
 */
TANDEMORACORE_API bool MatchesUser(const FTandemoraUserId& A, const FTandemoraUserId& B);

// =============================================================================================
// UTandemoraSubsystem
// =============================================================================================

UCLASS()
class TANDEMORACORE_API UTandemoraSubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	UTandemoraSubsystem();
	virtual ~UTandemoraSubsystem() override;

	virtual void Initialize(FSubsystemCollectionBase& Collection) override;
	virtual void Deinitialize() override;

	// -----------------------------------------------------------------------------------------
	// Events
	// -----------------------------------------------------------------------------------------

	/** The login status changed. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Login")
	FTandemoraOnLoginStatusChanged OnLoginStatusChanged;

	/** The current lobby changed (or was entered). */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Lobby")
	FTandemoraOnLobbyUpdated OnLobbyUpdated;

	/** A member entered the current lobby. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Lobby")
	FTandemoraOnLobbyMember OnLobbyMemberJoined;

	/** A member left the current lobby. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Lobby")
	FTandemoraOnLobbyMember OnLobbyMemberLeft;

	/** The player left the current lobby (also after a kick). */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Lobby")
	FTandemoraOnLobbyLeft OnLobbyLeft;

	/** The player was kicked from the current lobby. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Lobby")
	FTandemoraOnLobbyLeft OnKickedFromLobby;

	/** A chat message in the current lobby, the player's own ones included. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Lobby")
	FTandemoraOnLobbyChatMessage OnLobbyChatMessage;

	/** A lobby invite arrived. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Invites")
	FTandemoraOnInviteReceived OnInviteReceived;

	/** The player asked to join a lobby from the platform, the service or the command line. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Invites")
	FTandemoraOnJoinRequested OnJoinRequested;

	/** A join request could not be carried out. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Invites")
	FTandemoraOnJoinRequestFailed OnJoinRequestFailed;

	/** The lobby owner published the match address. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Match")
	FTandemoraOnMatchStarting OnMatchStarting;

	/** The lobby's match ended. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Match")
	FTandemoraOnMatchEnded OnMatchEnded;

	/** A friend changed. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Social")
	FTandemoraOnFriendUpdated OnFriendUpdated;

	/** A friend went away. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Social")
	FTandemoraOnFriendRemoved OnFriendRemoved;

	/** A friend request arrived. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Social")
	FTandemoraOnFriendUpdated OnFriendRequestReceived;

	/** The local player's sanctions were read. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Moderation")
	FTandemoraOnSanctionsUpdated OnSanctionsUpdated;

	/** Voice chat (lobby or match) connected or disconnected. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Voice")
	FTandemoraOnVoiceConnectionChanged OnVoiceConnectionChanged;

	/** A voice member started or stopped talking, or was muted. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Voice")
	FTandemoraOnVoiceMemberUpdated OnVoiceMemberUpdated;

	/** The audio devices changed. */
	UPROPERTY(BlueprintAssignable, Category = "Tandemora|Voice")
	FTandemoraOnAudioDevicesChanged OnAudioDevicesChanged;

	// -----------------------------------------------------------------------------------------
	// Blueprint queries and simple calls
	// -----------------------------------------------------------------------------------------

	/** The local player's identity. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Login")
	FTandemoraUserId GetLocalUser() const;

	/** The local player's display name. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Login")
	FString GetLocalDisplayName() const;

	/** The login state. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Login")
	ETandemoraLoginStatus GetLoginStatus() const;

	/** Logged in to the cross-platform service (LoggedIn with a ProductUserId). */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Login")
	bool IsTandemoraActive() const;

	/** The player is in a lobby. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Lobby")
	bool IsInLobby() const;

	/** A copy of the current lobby; an empty LobbyId when in none. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Lobby")
	FTandemoraLobby GetCurrentLobby() const;

	/** The platform backend, possibly none. */
	UFUNCTION(BlueprintPure, Category = "Tandemora")
	UTandemoraBackend* GetPlatformBackend() const;

	/** The cross-platform service backend, possibly none. */
	UFUNCTION(BlueprintPure, Category = "Tandemora")
	UTandemoraBackend* GetServiceBackend() const;

	/** The user's matchmaking switch: false keeps the player among players of the own platform. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Lobby")
	bool IsTandemoraMatchmakingEnabled() const;

	/** Sets the matchmaking switch and saves it in the game user settings. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Lobby")
	void SetTandemoraMatchmakingEnabled(bool bEnabled);

	/** The lobby has room and the player may join it now. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Lobby")
	bool CanJoinLobby(const FTandemoraLobby& Lobby) const;

	/** Blocked users of both backends, platform first. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Social")
	TArray<FTandemoraUserId> GetBlockedUsers() const;

	/**
	 * The local player blocked the user: its record, or any account the service links to its product
	 * user id, is blocked on the backend that serves it. Chat and invites are judged by the same answer.
	 */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Social")
	bool IsUserBlocked(const FTandemoraUserId& User) const;

	/** Players met in lobbies, newest first. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Social")
	TArray<FTandemoraRecentPlayer> GetRecentPlayers() const;

	/** The local player's active sanctions. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Moderation")
	TArray<FTandemoraSanction> GetLocalSanctions() const;

	/** Invites received and not yet used or rejected. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Invites")
	TArray<FTandemoraInvite> GetPendingInvites() const;

	/** Drops the invites for a lobby and declines them on its backend; true when one was held. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Invites")
	bool RejectInvite(const FString& LobbyId);

	/** Opens the platform's or service's invite dialog for the current lobby. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Invites")
	bool ShowInviteOverlay();

	/** Voice chat (lobby or match) is connected. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Voice")
	bool IsVoiceConnected() const;

	/** The local microphone is muted. */
	UFUNCTION(BlueprintPure, Category = "Tandemora|Voice")
	bool IsVoiceInputMuted() const;

	/** Travels to the current lobby's match; false when there is none to join. */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Match")
	bool JoinMatch();

	/** Logs out of the service (during a login, once the login ends). */
	UFUNCTION(BlueprintCallable, Category = "Tandemora|Login")
	void Logout();

	// -----------------------------------------------------------------------------------------
	// Login
	// -----------------------------------------------------------------------------------------

	/** Logs the local player in by the first path that applies; callers during a login wait for it. */
	void Login(FTandemoraLoginCallback Completion);
	/** Service backend entry point: renew the service login without changing the login state. */
	void RefreshServiceLogin();
	/** Service backend entry point: the service login is gone. */
	void HandleLoginLost(const FString& Reason);

	// -----------------------------------------------------------------------------------------
	// Lobbies: create, search, join, quick match
	// -----------------------------------------------------------------------------------------

	void CreateLobby(const FTandemoraLobbySettings& Settings, FTandemoraLobbyCallback Completion);
	void FindLobbies(const FTandemoraLobbySearch& Search, FTandemoraLobbyListCallback Completion);
	void JoinLobby(const FString& LobbyId, FTandemoraLobbyCallback Completion);
	/** Joins the fullest joinable lobby found (at most 5 tries), else creates one with CreateSettings. */
	void QuickMatch(const FTandemoraLobbySearch& Search, const FTandemoraLobbySettings& CreateSettings, FTandemoraLobbyCallback Completion);
	/** Success when the player may be in that lobby (match state, platform rules). */
	FTandemoraError CheckJoinLobby(const FTandemoraLobby& Lobby) const;
	/** Success when no active sanction bars lobbies. */
	FTandemoraError CheckLobbySanctions() const;

	// -----------------------------------------------------------------------------------------
	// The current lobby
	// -----------------------------------------------------------------------------------------

	void LeaveLobby(FTandemoraErrorCallback Completion);
	void KickMember(const FTandemoraUserId& Member, FTandemoraErrorCallback Completion);
	void PromoteMember(const FTandemoraUserId& Member, FTandemoraErrorCallback Completion);
	void UpdateLobbySettings(int32 MaxMembers, ETandemoraLobbyVisibility Visibility, FTandemoraErrorCallback Completion);
	void SetJoinInProgress(bool bAllowed, FTandemoraErrorCallback Completion);
	void SetLobbyAttributes(const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion);
	void SetMemberAttributes(const FTandemoraAttributeMap& Attributes, FTandemoraErrorCallback Completion);
	/** The current lobby at once, another lobby from its backend; nothing is stored. */
	void QueryLobby(const FString& LobbyId, FTandemoraLobbyCallback Completion);
	void SendChatMessage(const FString& Message, FTandemoraErrorCallback Completion);

	// Backend entry points for lobby events.
	void HandleLobbyUpdated(const FTandemoraLobby& Lobby);
	void HandleLobbyLeft(const FString& LobbyId);
	void HandleKicked(const FString& LobbyId);
	void HandleMemberJoined(const FString& LobbyId, const FTandemoraLobbyMember& Member);
	void HandleMemberLeft(const FString& LobbyId, const FTandemoraLobbyMember& Member);
	void HandleOwnerChangeRejected(const FString& LobbyId);
	void HandleChatMessage(const FString& LobbyId, const FTandemoraUserId& Sender, const FString& Message);
	/** The same for a backend that names its sender as a member: the member is the fall-back sender. */
	void HandleChatMessage(const FString& LobbyId, const FTandemoraLobbyMember& Sender, const FString& Message);

	// -----------------------------------------------------------------------------------------
	// Matches
	// -----------------------------------------------------------------------------------------

	/** Owner only: opens Map (empty: the current map) as a listen server and publishes its address once loaded. */
	void StartMatch(const FString& Map, FTandemoraErrorCallback Completion);
	/** Owner only: removes the match address and travels to ReturnMap when it is given. */
	void EndMatch(const FString& ReturnMap, FTandemoraErrorCallback Completion);
	/** Publishes the address of a listen server that already runs (the host-migration adapter's hand-over). */
	void PublishMatch(FTandemoraErrorCallback Completion);
	/** Travels to Address in the current lobby's match; false when that is not possible. */
	bool JoinMatchAt(const FString& Address);
	/** The address at which that user's listen server is reached through the current lobby's backend. */
	FString GetLobbyMatchAddress(const FTandemoraUserId& UserId) const;
	/** The lobby's match address points at this player. */
	bool IsLocalMatchHost() const;
	/** For a caller that travels itself: switches the net driver and gives the match address. */
	bool PrepareMatchConnection(FString& OutAddress);
	/** Switches the net driver for the current lobby; its next listen-server map publishes the match. */
	bool EnableLobbyP2PNetDriver();

	/**
	 * The lobby whose match the automatic join must leave alone: the online-subsystem bridge
	 * joins it itself. Cleared by PrepareMatchConnection and when the lobby is left.
	 */
	FString SuppressAutoJoinLobbyId;

	// -----------------------------------------------------------------------------------------
	// Invites and join requests
	// -----------------------------------------------------------------------------------------

	void SendInvite(const FTandemoraUserId& Target, FTandemoraErrorCallback Completion);
	/** Leaves the current lobby when needed and joins LobbyId; failures raise OnJoinRequestFailed. */
	void AcceptJoinRequest(const FString& LobbyId, bool bTandemoraLobby);
	// Backend entry points.
	void HandleInviteReceived(const FString& LobbyId, const FTandemoraUserId& From);
	void HandleJoinRequested(const FString& LobbyId, bool bTandemoraLobby);

	// -----------------------------------------------------------------------------------------
	// Social, presence, achievements, moderation
	// -----------------------------------------------------------------------------------------

	void QueryFriends(FTandemoraFriendsCallback Completion);
	void QueryFriendRequests(FTandemoraFriendsCallback Completion);
	void PerformSocialAction(const FTandemoraUserId& User, ETandemoraSocialAction Action, FTandemoraErrorCallback Completion);
	void QueryAvatar(const FTandemoraUserId& User, FTandemoraAvatarCallback Completion);
	void SetPresence(const FString& Status, FTandemoraErrorCallback Completion);
	void UnlockAchievement(const FString& AchievementId, FTandemoraErrorCallback Completion);
	/** An empty User, or the local player, reads (and keeps) the local player's sanctions. */
	void QuerySanctions(const FTandemoraUserId& User, FTandemoraSanctionsCallback Completion);
	void ReportPlayer(const FTandemoraUserId& User, ETandemoraReportCategory Category, const FString& Message, FTandemoraErrorCallback Completion);
	// Backend entry points; Source is the reporting backend.
	void HandleFriendUpdated(UTandemoraBackend* Source, const FTandemoraFriend& Friend);
	void HandleFriendRemoved(UTandemoraBackend* Source, const FTandemoraUserId& Friend);
	void HandleFriendRequestReceived(UTandemoraBackend* Source, const FTandemoraFriend& Friend);

	// -----------------------------------------------------------------------------------------
	// Voice and audio devices
	// -----------------------------------------------------------------------------------------

	void SetVoiceInputMuted(bool bMuted, FTandemoraErrorCallback Completion);
	void SetVoiceMemberMuted(const FTandemoraUserId& Member, bool bMuted, FTandemoraErrorCallback Completion);
	void SetVoiceMemberVolume(const FTandemoraUserId& Member, float Volume, FTandemoraErrorCallback Completion);
	void SetVoiceOutputVolume(float Volume, FTandemoraErrorCallback Completion);
	void QueryAudioDevices(FTandemoraAudioDevicesCallback Completion);
	/** bInput selects the microphone, else the output device. */
	void SetAudioDevice(bool bInput, const FString& DeviceId, FTandemoraErrorCallback Completion);
	// Backend entry points.
	void HandleVoiceConnectionChanged(const FString& LobbyId, bool bConnected);
	void HandleVoiceMemberUpdated(const FString& LobbyId, const FString& ProductUserId, bool bSpeaking, bool bMuted);
	void HandleAudioDevicesChanged();

	// -----------------------------------------------------------------------------------------
	// Routing
	// -----------------------------------------------------------------------------------------

	/** The backend that hosts new lobbies and searches, by the LobbyService setting. */
	UTandemoraBackend* GetLobbyBackend() const;
	/** The platform backend for its own lobby ids, else the lobby backend. */
	UTandemoraBackend* GetBackendForLobbyId(const FString& LobbyId) const;
	/** The backend of the user's platform (DevAuth counting as Epic); none without a PlatformUserId. */
	UTandemoraBackend* GetBackendForUser(const FTandemoraUserId& UserId) const;
	/** The platform backend when it is available and hosts lobbies. */
	UTandemoraBackend* GetPlatformLobbyBackend() const;
	/** The backend that offers every one of the ETandemoraCapabilities bits. */
	UTandemoraBackend* GetBackendWithCapabilities(uint8 Capabilities) const;
	/** The backend of the current lobby: the service backend for a service lobby, else the platform backend. */
	UTandemoraBackend* GetCurrentLobbyBackend() const;
	/** The current lobby's voice backend, or none with the reason in OutError. */
	UTandemoraBackend* GetVoiceBackend(FTandemoraError& OutError) const;
	/** The current lobby has a voice backend. */
	bool HasVoiceBackend() const;
	/** The users, index by index, with the ProductUserIds the service knows. */
	void ResolveUsers(const TArray<FTandemoraUserId>& Users, FTandemoraUserIdsCallback Completion);
	/** Asks the service which platform accounts are linked to each product user id, so that a block on any of them holds. */
	void LookUpLinkedAccounts(const TArray<FString>& ProductUserIds, FTandemoraErrorCallback Completion);

	// -----------------------------------------------------------------------------------------
	// Engine hooks
	// -----------------------------------------------------------------------------------------

	void HandlePostLoadMap(UWorld* World);
	void HandleTravelFailure(UWorld* World, ETravelFailure::Type FailureType, const FString& ErrorText);
	/** Lets into a cross-platform lobby's match only the lobby's members, and turns the engine's refusal of a net id from another service into an admission for them. */
	void HandlePreLogin(AGameModeBase* GameMode, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage);
	/** The 0.1 s core tick: match voice chat. */
	bool TickMatchVoice(float DeltaTime);

protected:
	// Backends.
	UTandemoraBackend* CreateBackend(const TSoftClassPtr<UTandemoraBackend>& BackendClass);
	bool IsBackendAvailable(const UTandemoraBackend* Backend) const;
	static bool HasCapabilities(const UTandemoraBackend* Backend, uint8 Capabilities);

	// Login.
	void SetLoginStatus(ETandemoraLoginStatus Status);
	void FinishLogin(const FTandemoraError& Error, const FTandemoraUserId& UserId);
	/** Ends a login answered after Deinitialize: its callers hear Canceled, nothing is kept, and a service login it made is ended. */
	void AbandonLateLogin(UTandemoraBackend* LoggedInService);
	FTandemoraExternalToken MakeDeviceIdToken() const;
	void LoginWithToken(const FTandemoraExternalToken& Token, bool bAllowDeviceIdFallback);
	bool GetDevAuthToken(FTandemoraExternalToken& OutToken) const;
	void ReadCommandLineJoinRequest();
	/** Reads the current platform lobby again and takes it as its update. */
	void RereadPlatformLobby();

	// Lobbies.
	FTandemoraLobbyMember MakeLocalMember() const;
	void TryNextQuickMatchLobby(TSharedRef<struct FTandemoraQuickMatchState> State);
	FTandemoraErrorCallback WrapOwnerOperationCompletion(const FString& LobbyId, FTandemoraErrorCallback Completion);
	void StopActingAsOwner(const FString& LobbyId);
	void UpdateRecentPlayers();
	bool IsLocalOwner() const;
	bool IsLocalPlayerId(const FTandemoraUserId& Id) const;

	// Matches.
	void HandleLobbyMatchUpdate();
	void TravelTo(UWorld* World, const FString& URL);

	// Invites.
	bool IsReadyForJoinRequest(bool bTandemoraLobby) const;
	void JoinFromRequest(const FString& LobbyId);

	// Voice.
	TSharedPtr<IOnlineVoice, ESPMode::ThreadSafe> GetMatchVoiceInterface() const;
	void ApplyMatchVoiceInputState(IOnlineVoice& Voice);
	void HandleMatchVoiceTalking(FUniqueNetIdRef TalkerId, bool bIsTalking);
	FUniqueNetIdRepl FindMatchPlayerNetId(const FTandemoraUserId& Member) const;
	FTandemoraUserId ResolveKnownUser(const FTandemoraUserId& Id) const;
	APlayerController* GetFirstLocalPlayerController() const;

	void ReleaseMatchVoiceInterface();

	// Engine hooks kept with the code that uses them.
	void AddPreLoginHook();
	void RemovePreLoginHook();

	// Time.
	static bool IsSanctionActive(const FTandemoraSanction& Sanction, const FDateTime& Now);

private:
	/** The refusals shared by create, join and quick match, in their order; Success when none applies. */
	FTandemoraError CheckLobbyEntry(const UTandemoraBackend* Backend, bool bBusy) const;
	/** Keeps the platform backend alive for as long as the subsystem lives. */
	UPROPERTY()
	UTandemoraBackend* m_PlatformBackend = nullptr;

	/** Keeps the service backend alive for as long as the subsystem lives. */
	UPROPERTY()
	UTandemoraBackend* m_ServiceBackend = nullptr;

	ETandemoraLoginStatus LoginStatus = ETandemoraLoginStatus::LoggedOut;
	FTandemoraUserId LocalUser;
	FString LocalDisplayName;
	FTandemoraLobby CurrentLobby;
	TArray<FTandemoraLoginCallback> QueuedLoginCompletions;
	FTandemoraErrorCallback PendingStartMatchCompletion;
	FString MatchLobbyId;
	FString P2PLobbyId;
	FString PendingAutoJoinAddress;
	FString JoinedMatchAddress;
	FString PendingJoinLobbyId;
	FString RejectedOwnerLobbyId;
	TArray<FTandemoraInvite> PendingInvites;
	TArray<FTandemoraRecentPlayer> RecentPlayers;
	TArray<FTandemoraSanction> LocalSanctions;
	bool bTandemoraMatchmaking = true;
	bool bQuickMatchRunning = false;
	bool bJoiningLobby = false;
	bool bLobbyBusy = false;
	/** The create or join under way runs on the service backend: a lost service login ends it. */
	bool bLobbyOperationOnService = false;
	bool bLogoutDuringLobbyOperation = false;
	/** The quick match under way runs on the service backend: a lost service login ends it. */
	bool bQuickMatchOnService = false;
	/** The login ended while a quick match ran: its next step ends it instead of going on. */
	bool bLogoutDuringQuickMatch = false;
	bool bLogoutRequestedDuringLogin = false;
	bool bPendingJoinIsTandemora = true;
	bool bExchangeCodeUsed = false;
	bool bVoiceInputMuted = false;
	/** Deinitialize has run: a create or join answered later enters nothing and is left again. */
	bool bShutDown = false;

	// Match voice chat.
	TWeakPtr<IOnlineVoice, ESPMode::ThreadSafe> MatchVoiceInterface;
	TWeakObjectPtr<APlayerController> MatchVoiceController;
	FDelegateHandle MatchVoiceTalkingHandle;
	double MatchVoiceHandshakeTime = 0.0;
	bool bMatchVoiceActive = false;
	bool bMatchVoiceStarted = false;

	FTSTicker::FDelegateHandle CoreTickerHandle;
	FDelegateHandle PostLoadMapHandle;
	FDelegateHandle TravelFailureHandle;
	FDelegateHandle PreLoginHandle;
};
