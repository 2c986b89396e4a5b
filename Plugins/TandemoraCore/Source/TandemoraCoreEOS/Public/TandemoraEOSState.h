// The EOS backend's shared state: one record held by the backend and by every pending EOS
// completion that still works on it, so it outlives the backend until the last answer has run.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"
#include "TandemoraTypes.h"
#include "eos_sdk.h"

class IEOSPlatformHandle;
class FSocketSubsystemEOS;
class FTandemoraEOSSocketUtils;
class FTandemoraEOSBorrowedPlatform;
class UTandemoraBackend_EOS;

/** A lobby's connected RTC room. */
struct FTandemoraEOSVoiceRoom
{
	/** The lobby's RTC room name, as the lobby service gave it when the room connected. */
	FString RoomName;
	/** The room's participant-update registration; 0 = none. */
	EOS_NotificationId ParticipantNotifyId = 0;
};

/** What the service says is linked to a lobby member's product user id. */
struct FTandemoraEOSMemberAccount
{
	/** The Steam and Epic accounts the service links to it (Platform and PlatformUserId), Steam first. */
	TArray<FTandemoraUserId> LinkedAccounts;
	/** The service has answered; until then the member has no platform account. */
	bool bChecked = false;
};

/** A chat line from a member whose linked accounts the service has not told yet: a block on them decides it. */
struct FTandemoraEOSHeldChat
{
	FString LobbyId;
	FString SenderProductUserId;
	FString Text;
};

/** The heap-held client data of every notification registration. */
using FTandemoraEOSNotifyClientData = TWeakObjectPtr<UTandemoraBackend_EOS>;

/** Receives the lobby modification handle of one lobby write. Returns the first failure, or Success. */
using FEOSLobbyModifier = TFunction<FTandemoraError(EOS_HLobbyModification)>;
/** The lobby found by id, or nothing. */
using FEOSLobbyFoundCallback = TFunction<void(const TOptional<FTandemoraLobby>&)>;

/**
 * Plain record owned through a shared reference (TSharedRef made with MakeShared). All maps
 * compare their keys without letter case (FString keys do). A new state has every field null, empty, false or 0.
 */
struct FTandemoraEOSState : public TSharedFromThis<FTandemoraEOSState>
{
	FTandemoraEOSState() = default;
	FTandemoraEOSState(const FTandemoraEOSState&) = delete;
	FTandemoraEOSState& operator=(const FTandemoraEOSState&) = delete;
	/** Removes registrations left behind (a backend gone without Deinitialize) before freeing their client data. */
	~FTandemoraEOSState();

	/** The platform in use; null until acquired. */
	EOS_HPlatform PlatformHandle = nullptr;
	/** The object the platform came from when the SDK manager supplied or created it; keeps it alive. */
	TSharedPtr<IEOSPlatformHandle> PlatformObject;
	/** The logged-in local user; null when logged out. */
	EOS_ProductUserId LocalProductUserId = nullptr;
	/** The local user's Epic account; null when the login used none. */
	EOS_EpicAccountId LocalEpicAccountId = nullptr;
	/** This backend logged the Epic account in, so Logout logs it out. */
	bool bEpicLoginOwned = false;
	/** Local display name. */
	FString CachedDisplayName;
	/** Last rich-presence text set; sent again after a presence-tied lobby is created or joined. */
	FString LastPresenceText;
	/** Member product user id to lobby id, for members that joined without a display name yet. */
	TMap<FString, FString> PendingMemberJoins;
	/** EOS invite id to lobby id of every invite already handled. */
	TMap<FString, FString> InviteLobbies;
	/** The lobby whose member chat values LastChatValues holds. */
	FString ChatLobbyId;
	/** Member product user id to the last chat member-attribute value seen. */
	TMap<FString, FString> LastChatValues;
	/** Sequence number of the local user's chat messages. */
	int64 ChatSequence = 0;
	/** Lobby id to its connected RTC room. */
	TMap<FString, FTandemoraEOSVoiceRoom> VoiceRooms;
	/** Member (or inviter) product user id to the accounts the service links to it; an entry not checked is a query in flight. */
	TMap<FString, FTandemoraEOSMemberAccount> MemberAccounts;
	/** Chat lines held until the service has answered for their senders, oldest first, bounded. */
	TArray<FTandemoraEOSHeldChat> HeldChat;
	/** The local voice input is muted. */
	bool bVoiceInputMuted = false;
	/** The socket subsystem this backend started for peer-to-peer traffic. */
	FSocketSubsystemEOS* P2PSocketSubsystem = nullptr;
	/** The utility object handed to that socket subsystem. */
	TSharedPtr<FTandemoraEOSSocketUtils> P2PSocketUtils;
	/** Presents a platform the SDK manager did not create as a platform-handle object. */
	TSharedPtr<FTandemoraEOSBorrowedPlatform> BorrowedPlatform;
	/** Client data of every notification registration; not null exactly while they are registered. */
	FTandemoraEOSNotifyClientData* NotifyClientData = nullptr;
	/** The 13 registrations, in registration order; 0 = none. */
	EOS_NotificationId LobbyUpdateNotifyId = 0;
	EOS_NotificationId MemberStatusNotifyId = 0;
	EOS_NotificationId MemberUpdateNotifyId = 0;
	EOS_NotificationId InviteReceivedNotifyId = 0;
	EOS_NotificationId InviteAcceptedNotifyId = 0;
	EOS_NotificationId InviteRejectedNotifyId = 0;
	EOS_NotificationId LoginStatusNotifyId = 0;
	EOS_NotificationId AuthExpirationNotifyId = 0;
	EOS_NotificationId JoinLobbyAcceptedNotifyId = 0;
	EOS_NotificationId FriendsUpdateNotifyId = 0;
	EOS_NotificationId PresenceChangedNotifyId = 0;
	EOS_NotificationId RTCRoomNotifyId = 0;
	EOS_NotificationId AudioDevicesNotifyId = 0;

	// --- Login ------------------------------------------------------------------------------

	/** A platform handle and a valid local product user id. */
	bool IsLoggedIn() const;
	/** IsLoggedIn and a valid local Epic account. */
	bool HasEpicAccount() const;
	/** Sets the local product user id, also in the peer-to-peer socket utility. */
	void SetLocalProductUserId(EOS_ProductUserId UserId);

	// --- Notifications ----------------------------------------------------------------------

	/** Registers the 13 notifications once, with the backend's weak reference as client data. */
	void RegisterEOSNotifications(UTandemoraBackend_EOS* Backend);
	/** Removes them (no SDK call once the SDK library is gone); NotifyClientData ends null. */
	void UnregisterEOSNotifications();
	/** Drops the lobby's voice room and its participant registration. */
	void RemoveParticipantNotification(const FString& LobbyId);
	/** The platform's RTC audio interface, or null. */
	EOS_HRTCAudio GetRTCAudioInterface() const;
	/** The platform's RTC interface, or null. */
	EOS_HRTC GetRTCInterface() const;

	// --- Platform and peer-to-peer ----------------------------------------------------------

	/** The platform is still there to be called: held here, or still offered by whoever lent it. */
	bool IsPlatformInUse() const;
	/** The state has a platform afterwards; finds, borrows or creates it on first use. */
	bool AcquireEOSPlatform();
	/** A platform-handle object for the socket subsystem, empty when there is no platform. */
	TSharedPtr<IEOSPlatformHandle> UseBorrowedPlatformForP2P();
	/** Starts the EOS socket subsystem over the platform (once per state). */
	void StartEOSP2P(const FString& InstanceName);
	/** Stops it: shut down on the next tick, deleted one second later. */
	void StopEOSP2P();

	// --- Lobbies ----------------------------------------------------------------------------

	/** One lobby modification: Modifier fills it; Completion is called exactly once. */
	void UpdateEOSLobby(const FString& LobbyId, FEOSLobbyModifier Modifier, FTandemoraErrorCallback Completion);
	/** Forgets the members of the lobby whose joins are still pending: the local player is out of it. */
	void RemovePendingMemberJoins(const FString& LobbyId);
	/** UpdateEOSLobby with the two maps' attributes. */
	void WriteEOSLobbyAttributes(const FString& LobbyId, const FTandemoraAttributeMap& LobbyAttributes,
		const FTandemoraAttributeMap& MemberAttributes, FTandemoraErrorCallback Completion);
	/** Reads the lobby the local user holds details of, members' platforms as MemberAccounts says; false leaves Lobby untouched. */
	bool CopyLobbyDetails(const FString& LobbyId, FTandemoraLobby& Lobby, TMap<FString, FString>* ChatMap = nullptr) const;
	/** Sets each other member's platform account to one the service links to its product user id (none until it answers). */
	void ApplyMemberAccounts(FTandemoraLobby& Lobby) const;
	/**
	 * The user as the service binds it: the product user id with the linked account its claimed
	 * platform names, else its first linked account; only the id until the service has answered.
	 */
	FTandemoraUserId BoundAccount(const FString& ProductUserId, ETandemoraPlatform Claimed) const;
	/** Searches the lobby by id on the service; Completion is called exactly once. */
	void FindEOSLobbyById(const FString& LobbyId, FEOSLobbyFoundCallback Completion);

	// --- Voice ------------------------------------------------------------------------------

	/** The lobby's RTC room name, or empty. */
	FString GetRTCRoomName(const FString& LobbyId) const;
};

using FTandemoraEOSStateRef = TSharedRef<FTandemoraEOSState>;
using FTandemoraEOSStatePtr = TSharedPtr<FTandemoraEOSState>;
