// The backend object: lifecycle, capabilities, the shared errors and the result mapping, the text
// forms of EOS ids, and the registration and dispatch of the 13 EOS notifications.
#include "TandemoraBackend_EOS.h"

#include "TandemoraEOSCallback.h"
#include "TandemoraEOSPrivate.h"
#include "TandemoraSettings.h"
#include "TandemoraSubsystem.h"
#include "Windows/WindowsHWrapper.h"

using namespace TandemoraEOS;

namespace
{
	// Reported even without a platform or a login; GetCapabilities adds the rest as the state
	// allows.
	constexpr uint8 BaseCapabilities = (uint8)ETandemoraCapabilities::Login | (uint8)ETandemoraCapabilities::Lobbies | (uint8)ETandemoraCapabilities::Invites;
	// Granted as one block, and only when both a product user and an Epic account are signed in,
	// because friends, presence and the overlay belong to the Epic account and not to the product
	// user.
	constexpr uint8 EpicCapabilities = (uint8)ETandemoraCapabilities::Friends | (uint8)ETandemoraCapabilities::Presence | (uint8)ETandemoraCapabilities::Overlay;

	/** The backend a notification is for; null when it is gone. */
	UTandemoraBackend_EOS* ResolveBackend(void* ClientData)
	{
		// All registrations share one heap object that holds a weak reference to the backend. The
		// cast must name the same type that RegisterEOSNotifications passed as client data. Get
		// gives null once the backend is gone, so each function below has to check the result
		// before using it.
		FTandemoraEOSNotifyClientData* Weak = static_cast<FTandemoraEOSNotifyClientData*>(ClientData);
		return Weak ? Weak->Get() : nullptr;
	}

	// --- Notification functions: resolve the backend, check the recipient, convert, dispatch ---

	void EOS_CALL OnLobbyUpdateNotify(const EOS_Lobby_LobbyUpdateReceivedCallbackInfo* Info)
	{
		UTandemoraBackend_EOS* Backend = ResolveBackend(Info->ClientData);
		if (Backend && Backend->IsNotificationForLocalUser(Info->LocalUserId))
		{
			Backend->OnLobbyUpdateReceived(FromUtf8(Info->LobbyId));
		}
	}

	// A changed member takes the same path as a changed lobby: only the lobby id is passed on, so
	// the handler isn't told which member changed.
	void EOS_CALL OnMemberUpdateNotify(const EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo* Info)
	{
		UTandemoraBackend_EOS* Backend = ResolveBackend(Info->ClientData);
		if (Backend && Backend->IsNotificationForLocalUser(Info->LocalUserId))
		{
			Backend->OnLobbyUpdateReceived(FromUtf8(Info->LobbyId));
		}
	}

	void EOS_CALL OnMemberStatusNotify(const EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo* Info)
	{
		UTandemoraBackend_EOS* Backend = ResolveBackend(Info->ClientData);
		if (Backend && Backend->IsNotificationForLocalUser(Info->LocalUserId))
		{
			// LocalUserId is the recipient of the notification and TargetUserId the member whose
			// status changed; the two are easily swapped.
			Backend->OnLobbyMemberStatusReceived(FromUtf8(Info->LobbyId), UTandemoraBackend_EOS::ProductUserIdToString(Info->TargetUserId), Info->CurrentStatus);
		}
	}

	void EOS_CALL OnInviteReceivedNotify(const EOS_Lobby_LobbyInviteReceivedCallbackInfo* Info)
	{
		UTandemoraBackend_EOS* Backend = ResolveBackend(Info->ClientData);
		if (Backend && Backend->IsNotificationForLocalUser(Info->LocalUserId))
		{
			// For a received invite TargetUserId is the sender, while LocalUserId is the invited
			// user checked above.
			Backend->OnLobbyInviteReceived(FromUtf8(Info->InviteId), UTandemoraBackend_EOS::ProductUserIdToString(Info->TargetUserId), false);
		}
	}

	void EOS_CALL OnInviteAcceptedNotify(const EOS_Lobby_LobbyInviteAcceptedCallbackInfo* Info)
	{
		UTandemoraBackend_EOS* Backend = ResolveBackend(Info->ClientData);
		if (Backend && Backend->IsNotificationForLocalUser(Info->LocalUserId))
		{
			Backend->OnLobbyInviteAccepted(FromUtf8(Info->LobbyId));
		}
	}

	void EOS_CALL OnInviteRejectedNotify(const EOS_Lobby_LobbyInviteRejectedCallbackInfo*)
	{
	}

	// There is no recipient check here, unlike in the lobby functions. The id goes along as text,
	// so the handler is told which user the change concerns. Any status other than EOS_LS_LoggedIn
	// is passed as false.
	void EOS_CALL OnLoginStatusNotify(const EOS_Connect_LoginStatusChangedCallbackInfo* Info)
	{
		if (UTandemoraBackend_EOS* Backend = ResolveBackend(Info->ClientData))
		{
			Backend->OnConnectLoginStatusChanged(UTandemoraBackend_EOS::ProductUserIdToString(Info->LocalUserId), Info->CurrentStatus == EOS_LS_LoggedIn);
		}
	}

	// Also passed on without a recipient check, with the user's id as text for the handler.
	void EOS_CALL OnAuthExpirationNotify(const EOS_Connect_AuthExpirationCallbackInfo* Info)
	{
		if (UTandemoraBackend_EOS* Backend = ResolveBackend(Info->ClientData))
		{
			Backend->OnConnectAuthExpiration(UTandemoraBackend_EOS::ProductUserIdToString(Info->LocalUserId));
		}
	}

	void EOS_CALL OnJoinLobbyAcceptedNotify(const EOS_Lobby_JoinLobbyAcceptedCallbackInfo* Info)
	{
		UTandemoraBackend_EOS* Backend = ResolveBackend(Info->ClientData);
		if (Backend && Backend->IsNotificationForLocalUser(Info->LocalUserId))
		{
			// The notification carries a UI event id and no lobby id, so finding the lobby is left
			// to the handler.
			Backend->OnJoinLobbyAccepted(Info->UiEventId);
		}
	}

	// Turns a pair of old and new status into at most one event. Epic friends are keyed by Epic
	// account, so the recipient is checked against the local Epic account and not the product
	// user.
	void EOS_CALL OnFriendsUpdateNotify(const EOS_Friends_OnFriendsUpdateInfo* Info)
	{
		UTandemoraBackend_EOS* Backend = ResolveBackend(Info->ClientData);
		if (!Backend || !Backend->IsNotificationForLocalEpicAccount(Info->LocalUserId))
		{
			return;
		}
		const FString Target = UTandemoraBackend_EOS::EpicAccountIdToString(Info->TargetUserId);
		// The order of the tests matters. InviteSent to Friends gives OnFriendsUpdate; Friends to
		// NotFriends fails the first test and gives OnEpicFriendRemoved; NotFriends to
		// InviteReceived gives OnEpicFriendRequest. A change such as NotFriends to InviteSent
		// matches none and is dropped.
		if (Info->CurrentStatus == EOS_FS_Friends)
		{
			Backend->OnFriendsUpdate(Target, true);
		}
		else if (Info->PreviousStatus == EOS_FS_Friends)
		{
			Backend->OnEpicFriendRemoved(Target);
		}
		else if (Info->CurrentStatus == EOS_FS_InviteReceived)
		{
			Backend->OnEpicFriendRequest(Target);
		}
	}

	void EOS_CALL OnPresenceChangedNotify(const EOS_Presence_PresenceChangedCallbackInfo* Info)
	{
		UTandemoraBackend_EOS* Backend = ResolveBackend(Info->ClientData);
		if (Backend && Backend->IsNotificationForLocalEpicAccount(Info->LocalUserId))
		{
			// PresenceUserId is the account whose presence changed; LocalUserId is only the
			// recipient.
			Backend->OnPresenceChanged(UTandemoraBackend_EOS::EpicAccountIdToString(Info->PresenceUserId));
		}
	}

	void EOS_CALL OnRTCRoomNotify(const EOS_Lobby_RTCRoomConnectionChangedCallbackInfo* Info)
	{
		UTandemoraBackend_EOS* Backend = ResolveBackend(Info->ClientData);
		if (Backend && Backend->IsNotificationForLocalUser(Info->LocalUserId))
		{
			Backend->OnRTCRoomConnectionChanged(FromUtf8(Info->LobbyId), Info->bIsConnected == EOS_TRUE);
		}
	}

	// Audio devices belong to the machine and not to a user, so there is no recipient to check.
	void EOS_CALL OnAudioDevicesNotify(const EOS_RTCAudio_AudioDevicesChangedCallbackInfo* Info)
	{
		if (UTandemoraBackend_EOS* Backend = ResolveBackend(Info->ClientData))
		{
			Backend->OnAudioDevicesChanged();
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------------------------

bool TandemoraEOS::IsEOSLibraryLoaded()
{
	// GetModuleHandleW neither loads the library nor adds a reference to it, so asking has no side
	// effect. UnregisterEOSNotifications relies on this to avoid calling into a library that has
	// already been unloaded.
	return GetModuleHandleW(EOSLibraryName) != nullptr;
}

// Applies two limits in turn: MaxUnits counts UTF-16 units, MaxBytes counts UTF-8 bytes. A text
// can pass the first and still fail the second, since one UTF-16 unit may need up to three bytes.
FString TandemoraEOS::TruncateText(const FString& Text, int32 MaxUnits, int32 MaxBytes)
{
	FString Result = FStringConv::TruncateUtf16(Text, MaxUnits);
	// Drop whole characters from the end until the UTF-8 form fits (text is UTF-8 in memory).
	while (Result.Len() > MaxBytes)
	{
		int32 Cut = Result.Len() - 1;
		// Bytes of the form 10xxxxxx continue a character, so step back to its first byte and cut
		// there. With "aé" (61 C3 A9) and MaxBytes 2, Cut starts at 2 on A9, moves to 1 on C3, and
		// Left(1) keeps "a" instead of half a character.
		while (Cut > 0 && (((uint8)Result[Cut]) & 0xC0) == 0x80)
		{
			--Cut;
		}
		Result = Result.Left(Cut);
	}
	return Result;
}

FString TandemoraEOS::ResultText(EOS_EResult Result)
{
	return FromUtf8(EOS_EResult_ToString(Result));
}

FTandemoraError UTandemoraBackend_EOS::NotLoggedInToEOSError()
{
	return FTandemoraError(ETandemoraResult::NotLoggedIn, TEXT("Not logged in to EOS"));
}

FTandemoraError UTandemoraBackend_EOS::NeedsEpicAccountError()
{
	return FTandemoraError(ETandemoraResult::NotSupported, TEXT("Friends and presence on EOS need a login with an Epic account"));
}

FTandemoraError UTandemoraBackend_EOS::NotInVoiceError(const FString& LobbyId)
{
	return FTandemoraError(ETandemoraResult::NotFound, FString::Printf(TEXT("Not connected to the voice chat of lobby %s"), *LobbyId));
}

FTandemoraError UTandemoraBackend_EOS::EOSResultError(EOS_EResult Result, const FString& Operation)
{
	// Success maps to a default FTandemoraError, which callers read as "no error". A caller that
	// failed for a reason of its own must therefore pass some other code, as FindLobbies does for
	// a missing search handle.
	if (Result == EOS_EResult::EOS_Success)
	{
		return FTandemoraError();
	}
	// Codes without a case below stay Failed. The message still carries the SDK's name for the
	// code, so nothing is lost for the log: a timeout in CreateLobby gives Failed with
	// "CreateLobby: EOS_TimedOut".
	ETandemoraResult Mapped = ETandemoraResult::Failed;
	switch (Result)
	{
	// An unknown user and a rejected token both come down to the same thing for the caller: a new
	// login is needed.
	case EOS_EResult::EOS_InvalidUser:
	case EOS_EResult::EOS_InvalidAuth:
		Mapped = ETandemoraResult::NotLoggedIn;
		break;
	case EOS_EResult::EOS_InvalidParameters:
		Mapped = ETandemoraResult::InvalidParameters;
		break;
	case EOS_EResult::EOS_Canceled:
		Mapped = ETandemoraResult::Canceled;
		break;
	case EOS_EResult::EOS_NotFound:
		Mapped = ETandemoraResult::NotFound;
		break;
	case EOS_EResult::EOS_Lobby_NotOwner:
		Mapped = ETandemoraResult::NotOwner;
		break;
	case EOS_EResult::EOS_Lobby_TooManyPlayers:
		Mapped = ETandemoraResult::LobbyFull;
		break;
	default:
		break;
	}
	return FTandemoraError(Mapped, FString::Printf(TEXT("%s: %s"), *Operation, *ResultText(Result)));
}

// Gives an empty string for a null id and also when the SDK can't convert it, so callers can't
// tell the two apart.
FString UTandemoraBackend_EOS::ProductUserIdToString(EOS_ProductUserId Id)
{
	if (!Id)
	{
		return FString();
	}
	// One more than the maximum length, for the terminating zero. Length goes in as the size of
	// the buffer, terminator included, and comes back as the size used.
	char Buffer[EOS_PRODUCTUSERID_MAX_LENGTH + 1] = {};
	int32_t Length = sizeof(Buffer);
	return EOS_ProductUserId_ToString(Id, Buffer, &Length) == EOS_EResult::EOS_Success ? FromUtf8(Buffer) : FString();
}

// The Epic account counterpart of ProductUserIdToString, with the same empty result for a null or
// unconvertible id.
FString UTandemoraBackend_EOS::EpicAccountIdToString(EOS_EpicAccountId Id)
{
	if (!Id)
	{
		return FString();
	}
	char Buffer[EOS_EPICACCOUNTID_MAX_LENGTH + 1] = {};
	int32_t Length = sizeof(Buffer);
	return EOS_EpicAccountId_ToString(Id, Buffer, &Length) == EOS_EResult::EOS_Success ? FromUtf8(Buffer) : FString();
}

// The platform can be shared with another backend or plug-in, so notifications for other local
// users may arrive here too. Ids are compared by their text form and not by handle. Before login
// LocalProductUserId is null and its text empty, so a recipient with a readable id doesn't match.
bool UTandemoraBackend_EOS::IsNotificationForLocalUser(EOS_ProductUserId Recipient) const
{
	return State && Recipient && SameText(ProductUserIdToString(Recipient), ProductUserIdToString(State->LocalProductUserId));
}

bool UTandemoraBackend_EOS::IsNotificationForLocalEpicAccount(EOS_EpicAccountId Recipient) const
{
	return State && Recipient && SameText(EpicAccountIdToString(Recipient), EpicAccountIdToString(State->LocalEpicAccountId));
}

// Used by completion callbacks, which may run long after the call that started them. The backend
// counts only if it is alive and still holds the state the call began with. After Deinitialize its
// State is null; after a new Initialize it is a different object. In both cases an old callback
// gets null and must not touch the backend.
UTandemoraBackend_EOS* UTandemoraBackend_EOS::ResolveBackend(const FWeakBackend& WeakBackend, const FTandemoraEOSStatePtr& InState)
{
	UTandemoraBackend_EOS* Backend = WeakBackend.Get();
	return Backend && Backend->State && Backend->State == InState ? Backend : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::Initialize(UTandemoraSubsystem* InOwner)
{
	Super::Initialize(InOwner);
	// A fresh state for each Initialize. Callbacks from an earlier one still hold the old object,
	// and ResolveBackend tells the two apart by pointer.
	State = MakeShared<FTandemoraEOSState>();
	// Sets the starting value only; MakeLocalRTCOptions later reads the current value whenever a
	// lobby is created or joined.
	State->bVoiceInputMuted = GetTandemoraSettings()->bVoiceInputStartsMuted;
}

// May be called repeatedly: without a state there is nothing to take down.
void UTandemoraBackend_EOS::Deinitialize()
{
	if (!State)
	{
		return;
	}
	// Must come first: removing the registrations needs PlatformHandle, which is cleared below.
	// With a null handle the function would free the client data without telling the SDK.
	State->UnregisterEOSNotifications();
	State->LocalProductUserId = nullptr;
	State->StopEOSP2P();
	State->BorrowedPlatform.Reset();
	State->PlatformObject.Reset();
	// Pending callbacks can keep this state alive after the backend lets go of it. With the handle
	// and the user cleared, they find IsLoggedIn false and no RTC interface instead of a stale
	// platform.
	State->PlatformHandle = nullptr;
	// Drops the backend's reference only; the state itself is destroyed when the last pending
	// callback releases its own.
	State.Reset();
}

ETandemoraPlatform UTandemoraBackend_EOS::GetPlatform() const
{
	return ETandemoraPlatform::Epic;
}

// Worked out anew on each call, so the answer changes with login and platform. With a product user
// but no Epic account it is the base set plus Achievements; signing in an Epic account adds
// Friends, Presence and Overlay.
uint8 UTandemoraBackend_EOS::GetCapabilities() const
{
	uint8 Capabilities = BaseCapabilities;
	if (!State || !State->PlatformHandle)
	{
		return Capabilities;
	}
	if (IsValidId(State->LocalProductUserId))
	{
		Capabilities |= (uint8)ETandemoraCapabilities::Achievements;
		// Nested on purpose: an Epic account without a valid product user adds nothing, which
		// matches HasEpicAccount.
		if (IsValidId(State->LocalEpicAccountId))
		{
			Capabilities |= EpicCapabilities;
		}
	}
	// Voice depends on the platform having been created with RTC and not on a login.
	if (State->GetRTCInterface())
	{
		Capabilities |= (uint8)ETandemoraCapabilities::Voice;
	}
	return Capabilities;
}

bool UTandemoraBackend_EOS::IsAvailable() const
{
	// The answer comes from AcquireEOSPlatform and not from PlatformHandle, so this is more than a
	// look at a stored flag.
	return State && State->AcquireEOSPlatform();
}

// ---------------------------------------------------------------------------------------------
// State: login and interfaces
// ---------------------------------------------------------------------------------------------

FTandemoraEOSState::~FTandemoraEOSState()
{
	// Still registered: the backend went without Deinitialize. A platform still in use (shared with
	// another backend or plug-in) keeps ticking, so its registrations go before their client data
	// does; a platform no longer in use took them with it and is not called again.
	if (NotifyClientData && !IsPlatformInUse())
	{
		// With the handle cleared, UnregisterEOSNotifications skips its SDK calls and only frees
		// the client data.
		PlatformHandle = nullptr;
	}
	UnregisterEOSNotifications();
}

bool FTandemoraEOSState::IsLoggedIn() const
{
	// The handle is tested first, so no id is examined once the platform is gone.
	return PlatformHandle && IsValidId(LocalProductUserId);
}

bool FTandemoraEOSState::HasEpicAccount() const
{
	return IsLoggedIn() && IsValidId(LocalEpicAccountId);
}

// Null without a platform, and also when the platform was created without RTC. Callers take null
// to mean "no voice".
EOS_HRTC FTandemoraEOSState::GetRTCInterface() const
{
	return PlatformHandle ? EOS_Platform_GetRTCInterface(PlatformHandle) : nullptr;
}

EOS_HRTCAudio FTandemoraEOSState::GetRTCAudioInterface() const
{
	EOS_HRTC RTC = GetRTCInterface();
	return RTC ? EOS_RTC_GetAudioInterface(RTC) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// State: notifications
// ---------------------------------------------------------------------------------------------

void FTandemoraEOSState::RegisterEOSNotifications(UTandemoraBackend_EOS* Backend)
{
	// NotifyClientData doubles as the "registered" flag, so a second call can't register
	// everything twice. Without a platform nothing is set, and a later call can still succeed.
	if (NotifyClientData || !PlatformHandle)
	{
		return;
	}
	// The SDK keeps this raw pointer for each registration. It is owned here and may be deleted
	// only after the registrations are removed, which UnregisterEOSNotifications takes care of.
	NotifyClientData = new FTandemoraEOSNotifyClientData(Backend);
	void* ClientData = NotifyClientData;
	EOS_HLobby Lobby = EOS_Platform_GetLobbyInterface(PlatformHandle);
	EOS_HConnect Connect = EOS_Platform_GetConnectInterface(PlatformHandle);
	EOS_HFriends Friends = EOS_Platform_GetFriendsInterface(PlatformHandle);
	EOS_HPresence Presence = EOS_Platform_GetPresenceInterface(PlatformHandle);

	// The same pattern repeats below: zero the options, set the ApiVersion the struct is written
	// for, register, and keep the returned id. The id is the only way to remove the registration,
	// so a new notification needs an id field and a matching line in UnregisterEOSNotifications.
	EOS_Lobby_AddNotifyLobbyUpdateReceivedOptions LobbyUpdate = {};
	LobbyUpdate.ApiVersion = 1;
	LobbyUpdateNotifyId = EOS_Lobby_AddNotifyLobbyUpdateReceived(Lobby, &LobbyUpdate, ClientData, &OnLobbyUpdateNotify);
	EOS_Lobby_AddNotifyLobbyMemberStatusReceivedOptions MemberStatus = {};
	MemberStatus.ApiVersion = 1;
	MemberStatusNotifyId = EOS_Lobby_AddNotifyLobbyMemberStatusReceived(Lobby, &MemberStatus, ClientData, &OnMemberStatusNotify);
	EOS_Lobby_AddNotifyLobbyMemberUpdateReceivedOptions MemberUpdate = {};
	MemberUpdate.ApiVersion = 1;
	MemberUpdateNotifyId = EOS_Lobby_AddNotifyLobbyMemberUpdateReceived(Lobby, &MemberUpdate, ClientData, &OnMemberUpdateNotify);
	EOS_Lobby_AddNotifyLobbyInviteReceivedOptions InviteReceived = {};
	InviteReceived.ApiVersion = 1;
	InviteReceivedNotifyId = EOS_Lobby_AddNotifyLobbyInviteReceived(Lobby, &InviteReceived, ClientData, &OnInviteReceivedNotify);
	EOS_Lobby_AddNotifyLobbyInviteAcceptedOptions InviteAccepted = {};
	InviteAccepted.ApiVersion = 1;
	InviteAcceptedNotifyId = EOS_Lobby_AddNotifyLobbyInviteAccepted(Lobby, &InviteAccepted, ClientData, &OnInviteAcceptedNotify);
	EOS_Lobby_AddNotifyLobbyInviteRejectedOptions InviteRejected = {};
	InviteRejected.ApiVersion = 1;
	InviteRejectedNotifyId = EOS_Lobby_AddNotifyLobbyInviteRejected(Lobby, &InviteRejected, ClientData, &OnInviteRejectedNotify);
	EOS_Connect_AddNotifyLoginStatusChangedOptions LoginStatus = {};
	LoginStatus.ApiVersion = 1;
	LoginStatusNotifyId = EOS_Connect_AddNotifyLoginStatusChanged(Connect, &LoginStatus, ClientData, &OnLoginStatusNotify);
	EOS_Connect_AddNotifyAuthExpirationOptions AuthExpiration = {};
	AuthExpiration.ApiVersion = 1;
	AuthExpirationNotifyId = EOS_Connect_AddNotifyAuthExpiration(Connect, &AuthExpiration, ClientData, &OnAuthExpirationNotify);
	EOS_Lobby_AddNotifyJoinLobbyAcceptedOptions JoinAccepted = {};
	JoinAccepted.ApiVersion = 1;
	JoinLobbyAcceptedNotifyId = EOS_Lobby_AddNotifyJoinLobbyAccepted(Lobby, &JoinAccepted, ClientData, &OnJoinLobbyAcceptedNotify);
	EOS_Friends_AddNotifyFriendsUpdateOptions FriendsUpdate = {};
	FriendsUpdate.ApiVersion = 1;
	FriendsUpdateNotifyId = EOS_Friends_AddNotifyFriendsUpdate(Friends, &FriendsUpdate, ClientData, &OnFriendsUpdateNotify);
	EOS_Presence_AddNotifyOnPresenceChangedOptions PresenceChanged = {};
	PresenceChanged.ApiVersion = 1;
	PresenceChangedNotifyId = EOS_Presence_AddNotifyOnPresenceChanged(Presence, &PresenceChanged, ClientData, &OnPresenceChangedNotify);
	// No lobby and no local user: every lobby's room.
	EOS_Lobby_AddNotifyRTCRoomConnectionChangedOptions RTCRoom = {};
	RTCRoom.ApiVersion = 2;
	RTCRoomNotifyId = EOS_Lobby_AddNotifyRTCRoomConnectionChanged(Lobby, &RTCRoom, ClientData, &OnRTCRoomNotify);
	// Without RTC there is no audio interface; the id then stays 0 and the removal is skipped
	// later.
	if (EOS_HRTCAudio Audio = GetRTCAudioInterface())
	{
		EOS_RTCAudio_AddNotifyAudioDevicesChangedOptions Devices = {};
		Devices.ApiVersion = 1;
		AudioDevicesNotifyId = EOS_RTCAudio_AddNotifyAudioDevicesChanged(Audio, &Devices, ClientData, &OnAudioDevicesNotify);
	}
}

// Runs from Deinitialize and again from the destructor. The null client data left by the first run
// turns the second into a no-op.
void FTandemoraEOSState::UnregisterEOSNotifications()
{
	if (!NotifyClientData)
	{
		return;
	}
	// Both are needed for a call into the SDK: a live platform handle and a library that is still
	// loaded. If either is missing, the ids and the client data are still cleared below.
	if (PlatformHandle && IsEOSLibraryLoaded())
	{
		EOS_HLobby Lobby = EOS_Platform_GetLobbyInterface(PlatformHandle);
		EOS_HConnect Connect = EOS_Platform_GetConnectInterface(PlatformHandle);
		EOS_HFriends Friends = EOS_Platform_GetFriendsInterface(PlatformHandle);
		EOS_HPresence Presence = EOS_Platform_GetPresenceInterface(PlatformHandle);
		EOS_Lobby_RemoveNotifyLobbyUpdateReceived(Lobby, LobbyUpdateNotifyId);
		EOS_Lobby_RemoveNotifyLobbyMemberStatusReceived(Lobby, MemberStatusNotifyId);
		EOS_Lobby_RemoveNotifyLobbyMemberUpdateReceived(Lobby, MemberUpdateNotifyId);
		EOS_Lobby_RemoveNotifyLobbyInviteReceived(Lobby, InviteReceivedNotifyId);
		EOS_Lobby_RemoveNotifyLobbyInviteAccepted(Lobby, InviteAcceptedNotifyId);
		EOS_Lobby_RemoveNotifyLobbyInviteRejected(Lobby, InviteRejectedNotifyId);
		EOS_Connect_RemoveNotifyLoginStatusChanged(Connect, LoginStatusNotifyId);
		EOS_Connect_RemoveNotifyAuthExpiration(Connect, AuthExpirationNotifyId);
		EOS_Lobby_RemoveNotifyJoinLobbyAccepted(Lobby, JoinLobbyAcceptedNotifyId);
		EOS_Friends_RemoveNotifyFriendsUpdate(Friends, FriendsUpdateNotifyId);
		EOS_Presence_RemoveNotifyOnPresenceChanged(Presence, PresenceChangedNotifyId);
		EOS_Lobby_RemoveNotifyRTCRoomConnectionChanged(Lobby, RTCRoomNotifyId);
		EOS_HRTCAudio Audio = GetRTCAudioInterface();
		// Checked on its own because this registration is optional: there may have been no audio
		// interface when the others were made.
		if (Audio && AudioDevicesNotifyId != 0)
		{
			EOS_RTCAudio_RemoveNotifyAudioDevicesChanged(Audio, AudioDevicesNotifyId);
			AudioDevicesNotifyId = 0;
		}
		// Work on a copy of the keys: RemoveParticipantNotification deletes from VoiceRooms, which
		// would upset a loop over the map itself.
		TArray<FString> RoomLobbies;
		VoiceRooms.GetKeys(RoomLobbies);
		for (const FString& LobbyId : RoomLobbies)
		{
			RemoveParticipantNotification(LobbyId);
		}
	}
	LobbyUpdateNotifyId = MemberStatusNotifyId = MemberUpdateNotifyId = InviteReceivedNotifyId = InviteAcceptedNotifyId = 0;
	InviteRejectedNotifyId = LoginStatusNotifyId = AuthExpirationNotifyId = JoinLobbyAcceptedNotifyId = 0;
	FriendsUpdateNotifyId = PresenceChangedNotifyId = RTCRoomNotifyId = AudioDevicesNotifyId = 0;
	// Only after the removals above, since until then the SDK could still call a function with
	// this pointer.
	delete NotifyClientData;
	NotifyClientData = nullptr;
}

// Forgets the voice room as well as its notification: the entry leaves VoiceRooms even if no
// notification was registered or the audio interface is gone. An unknown lobby is ignored, so
// repeated calls do no harm.
void FTandemoraEOSState::RemoveParticipantNotification(const FString& LobbyId)
{
	FTandemoraEOSVoiceRoom Room;
	if (!VoiceRooms.RemoveAndCopyValue(LobbyId, Room))
	{
		return;
	}
	if (Room.ParticipantNotifyId != 0)
	{
		if (EOS_HRTCAudio Audio = GetRTCAudioInterface())
		{
			EOS_RTCAudio_RemoveNotifyParticipantUpdated(Audio, Room.ParticipantNotifyId);
		}
	}
}
