/*
 * Connects host migration to an EOS lobby: it tracks the lobby the local player is in, publishes
 * this machine's state as member attributes and reads those of the other members. SDK
 * notifications and a one second tick both work on the same lobby state, which names the lobby in
 * use or one that was left and may be joined again. When this machine owns the lobby, the tick
 * hands it to the host its migration subsystem follows. Lobby reads and writes need a logged in
 * user and a current lobby, and otherwise do nothing or return empty or unknown.
 */
#include "HostMigrationAdapter_EOS.h"

#include "EOSPlatformHandleProvider.h"
#include "EOSSDKManager.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "Features/IModularFeatures.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationLog.h"
#include "HostMigrationMemberKeys.h"
#include "HostMigrationSubsystem.h"
#include "Interfaces/OnlineSessionInterface.h"
#include "OnlineSessionSettings.h"
#include "OnlineSubsystem.h"
#include "Windows/WindowsHWrapper.h"

namespace Keys = HostMigrationMemberKeys;

namespace
{
	const TCHAR* const EOSLibrary = TEXT("EOSSDK-Win64-Shipping.dll");
	/** The platform handed over by SetPlatformHandle. */
	EOS_HPlatform GExplicitPlatform = nullptr;

	// Only asks whether the library is already in the process; GetModuleHandleW neither loads it
	// nor adds a reference. Code that may run without EOS asks this before its first SDK call.
	bool IsEOSLoaded() { return GetModuleHandleW(EOSLibrary) != nullptr; }

	// Gives an empty text for a null or invalid id and for a failed conversion, so callers test
	// for "no user" with IsEmpty alone.
	FString IdToText(EOS_ProductUserId Id)
	{
		if (Id == nullptr || EOS_ProductUserId_IsValid(Id) != EOS_TRUE) { return FString(); }
		char Buffer[EOS_PRODUCTUSERID_MAX_LENGTH + 1] = {};
		// Goes in as the size of the buffer and comes back as the length written, so it has to be
		// set before the call.
		int32_t Length = sizeof(Buffer);
		return EOS_ProductUserId_ToString(Id, Buffer, &Length) == EOS_Success ? FString(UTF8_TO_TCHAR(Buffer)) : FString();
	}

	// The SDK's name for the result, or its number when there is no name, so a log line is never
	// left without a cause.
	FString ResultText(EOS_EResult Result)
	{
		const char* Text = EOS_EResult_ToString(Result);
		return Text != nullptr ? FString(UTF8_TO_TCHAR(Text)) : FString::Printf(TEXT("%d"), int32(Result));
	}

	/** A member's product user id text of a net id: the part after its last "|". */
	FString NetIdToProductUserId(const FUniqueNetIdRepl& NetId)
	{
		return NetId.IsValid() ? Keys::IdTail(NetId.ToString()) : FString();
	}

	/** Every occurrence of From replaced by To, letters of From matched without case. */
	FString ReplaceIgnoringCase(const FString& Text, const FString& From, const FString& To)
	{
		// With an empty From, Start would not move on after a match and the loop could not end.
		if (From.IsEmpty()) { return Text; }
		FString Out;
		int32 Start = 0;
		for (;;)
		{
			const int32 Found = Text.Find(From, ESearchCase::IgnoreCase, ESearchDir::FromStart, Start);
			if (Found == INDEX_NONE) { break; }
			// With Text "EOS:AB:x", From "ab" and To "cd", the match at 4 adds "EOS:cd" and sets
			// Start to 6; the rest, ":x", is added after the loop. The search goes on in Text
			// behind the match, so a To that contains From is not replaced again.
			Out += Text.Mid(Start, Found - Start) + To;
			Start = Found + From.Len();
		}
		return Out + Text.Mid(Start);
	}

	/** Where the id and the socket part of an "EOS:<id>:<socket>" address lie; false when either is missing or empty. */
	bool LocateAddressParts(const FString& Address, int32& OutIdStart, int32& OutColon, int32& OutSocketEnd)
	{
		// For "[EOS:ab:Sock:0]" the prefix is at 1, so the id starts at 5, its colon is at 7 and
		// the socket name ends at 12. The callers cut the address at these positions and keep what
		// lies around them.
		const int32 Prefix = Address.Find(TEXT("EOS:"), ESearchCase::IgnoreCase);
		if (Prefix == INDEX_NONE) { return false; }
		OutIdStart = Prefix + 4;
		OutColon = Address.Find(TEXT(":"), ESearchCase::CaseSensitive, ESearchDir::FromStart, OutIdStart);
		if (OutColon == INDEX_NONE) { return false; }
		OutSocketEnd = OutColon + 1;
		// Stops at the colon before a channel number or at the closing bracket, so neither becomes
		// part of the socket name.
		while (OutSocketEnd < Address.Len() && Address[OutSocketEnd] != ':' && Address[OutSocketEnd] != ']') { ++OutSocketEnd; }
		// "EOS:ab:" is refused here: the end is then still right behind the colon.
		return OutSocketEnd > OutColon + 1;
	}
}

/** The three lobby notifications, bound to the adapter weakly; removed with this object. */
class FHostMigrationEOSNotifications
{
public:
	// The SDK gets the address of WeakAdapter as client data, not the adapter itself. This object
	// must therefore stay where it is until its destructor has removed the callbacks, while the
	// adapter may go earlier: Resolve then gives null.
	FHostMigrationEOSNotifications(UHostMigrationAdapter_EOS* Adapter, EOS_HLobby InLobby) : WeakAdapter(Adapter), Lobby(InLobby)
	{
		EOS_Lobby_AddNotifyLobbyUpdateReceivedOptions UpdateOptions = { EOS_LOBBY_ADDNOTIFYLOBBYUPDATERECEIVED_API_LATEST };
		UpdateId = EOS_Lobby_AddNotifyLobbyUpdateReceived(Lobby, &UpdateOptions, &WeakAdapter, [](const EOS_Lobby_LobbyUpdateReceivedCallbackInfo* Info)
			{
				if (UHostMigrationAdapter_EOS* Target = Resolve(Info->ClientData)) { Target->OnLobbyNotified(Text(Info->LobbyId)); }
			});
		EOS_Lobby_AddNotifyLobbyMemberUpdateReceivedOptions MemberOptions = { EOS_LOBBY_ADDNOTIFYLOBBYMEMBERUPDATERECEIVED_API_LATEST };
		MemberId = EOS_Lobby_AddNotifyLobbyMemberUpdateReceived(Lobby, &MemberOptions, &WeakAdapter, [](const EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo* Info)
			{
				// Handled like a lobby update, since the adapter only needs to know that something
				// about this lobby was heard.
				if (UHostMigrationAdapter_EOS* Target = Resolve(Info->ClientData)) { Target->OnLobbyNotified(Text(Info->LobbyId)); }
			});
		EOS_Lobby_AddNotifyLobbyMemberStatusReceivedOptions StatusOptions = { EOS_LOBBY_ADDNOTIFYLOBBYMEMBERSTATUSRECEIVED_API_LATEST };
		StatusId = EOS_Lobby_AddNotifyLobbyMemberStatusReceived(Lobby, &StatusOptions, &WeakAdapter, [](const EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo* Info)
			{
				// Also passes who changed and how, because the local player's own departure is
				// treated differently from other news.
				if (UHostMigrationAdapter_EOS* Target = Resolve(Info->ClientData)) { Target->OnMemberStatus(Text(Info->LobbyId), IdToText(Info->TargetUserId), Info->CurrentStatus); }
			});
	}

	~FHostMigrationEOSNotifications()
	{
		// If the library has already left the process, the removal functions are gone with it and
		// calling them would crash.
		if (!IsEOSLoaded()) { return; }
		EOS_Lobby_RemoveNotifyLobbyUpdateReceived(Lobby, UpdateId);
		EOS_Lobby_RemoveNotifyLobbyMemberUpdateReceived(Lobby, MemberId);
		EOS_Lobby_RemoveNotifyLobbyMemberStatusReceived(Lobby, StatusId);
	}

	bool IsRegistered() const { return UpdateId != EOS_INVALID_NOTIFICATIONID && MemberId != EOS_INVALID_NOTIFICATIONID && StatusId != EOS_INVALID_NOTIFICATIONID; }

private:
	// ClientData points to the weak pointer inside this object; the result is null once the
	// adapter has been destroyed, and the callbacks then do nothing.
	static UHostMigrationAdapter_EOS* Resolve(void* ClientData) { return ClientData ? static_cast<TWeakObjectPtr<UHostMigrationAdapter_EOS>*>(ClientData)->Get() : nullptr; }
	static FString Text(const char* Value) { return Value != nullptr ? FString(UTF8_TO_TCHAR(Value)) : FString(); }

	TWeakObjectPtr<UHostMigrationAdapter_EOS> WeakAdapter;
	EOS_HLobby Lobby = nullptr;
	// The three ids are what the destructor hands back to the SDK to end the notifications.
	EOS_NotificationId UpdateId = EOS_INVALID_NOTIFICATIONID;
	EOS_NotificationId MemberId = EOS_INVALID_NOTIFICATIONID;
	EOS_NotificationId StatusId = EOS_INVALID_NOTIFICATIONID;
};

// ---------------------------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------------------------

void UHostMigrationAdapter_EOS::Initialize(UHostMigrationSubsystem* InSubsystem)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_EOS::Initialize"));
	Super::Initialize(InSubsystem);
	TWeakObjectPtr<UHostMigrationAdapter_EOS> WeakThis(this);
	// True means "try again", as a ticker expects it. The retry ticker is added only when the
	// first attempt found no EOS platform or lobby interface.
	if (TryStartListening())
	{
		ListenRetryTickerHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationEOSListen"), 1.0f, [WeakThis](float)
			{
				UHostMigrationAdapter_EOS* Adapter = WeakThis.Get();
				// A false result removes the ticker, both after success and when the adapter no
				// longer exists.
				return Adapter != nullptr && Adapter->TryStartListening();
			});
	}
	// Runs once a second for as long as the adapter lives, as HandOverLobbyOwnership always
	// returns true.
	OwnershipTickerHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationEOSLobby"), 1.0f, [WeakThis](float DeltaSeconds)
		{
			UHostMigrationAdapter_EOS* Adapter = WeakThis.Get();
			return Adapter != nullptr && Adapter->HandOverLobbyOwnership(DeltaSeconds);
		});
}

void UHostMigrationAdapter_EOS::Deinitialize()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_EOS::Deinitialize"));
	// Both tickers have to go: the retry one would otherwise register new notifications after the
	// reset below.
	FTSTicker::RemoveTicker(ListenRetryTickerHandle);
	FTSTicker::RemoveTicker(OwnershipTickerHandle);
	ListenRetryTickerHandle.Reset();
	OwnershipTickerHandle.Reset();
	// The adapter holds the only reference made here, so this runs the destructor that removes the
	// SDK callbacks.
	LobbyNotifications.Reset();
	Super::Deinitialize();
}

// Returns what a ticker expects: true to be called again, false when it is done. Calling it again
// after success is harmless because the existing registration is kept.
bool UHostMigrationAdapter_EOS::TryStartListening()
{
	if (LobbyNotifications.IsValid()) { return false; }
	EOS_HPlatform Platform = IsEOSLoaded() ? GetEOSPlatform() : nullptr;
	EOS_HLobby Lobby = Platform != nullptr ? EOS_Platform_GetLobbyInterface(Platform) : nullptr;
	// EOS may simply not be up yet, so this is not logged as a failure; the next tick asks again.
	if (Lobby == nullptr) { return true; }
	LobbyNotifications = MakeShared<FHostMigrationEOSNotifications>(this, Lobby);
	UE_LOG(LogHostMigration, Log, TEXT("EOS adapter: listening for lobby updates"));
	// Returning false removes the ticker, so its handle would refer to nothing.
	ListenRetryTickerHandle.Reset();
	return false;
}

void UHostMigrationAdapter_EOS::SetPlatformHandle(EOS_HPlatform Handle)
{
	// Kept in a variable of this file and not in the adapter, so it outlasts the adapter. Passing
	// null brings back the search in GetEOSPlatform.
	GExplicitPlatform = Handle;
}

// Looks in a fixed order: the handle set explicitly, then registered providers, then the first
// active platform of the engine's SDK manager. Nothing is cached, so a platform that appears or
// goes away later is noticed at the next call.
EOS_HPlatform UHostMigrationAdapter_EOS::GetEOSPlatform() const
{
	if (GExplicitPlatform != nullptr) { return GExplicitPlatform; }
	IModularFeatures& Features = IModularFeatures::Get();
	for (IEOSPlatformHandleProvider* Provider : Features.GetModularFeatureImplementations<IEOSPlatformHandleProvider>(IEOSPlatformHandleProvider::GetModularFeatureName()))
	{
		// A provider that has no handle yet is passed over, and the search goes on.
		if (EOS_HPlatform Handle = Provider != nullptr ? Provider->GetPlatformHandle() : nullptr) { return Handle; }
	}
	if (Features.IsModularFeatureAvailable(IEOSSDKManager::GetModularFeatureName()))
	{
		IEOSSDKManager& Manager = Features.GetModularFeature<IEOSSDKManager>(IEOSSDKManager::GetModularFeatureName());
		for (const IEOSPlatformHandlePtr& Platform : Manager.GetActivePlatforms())
		{
			if (Platform.IsValid() && Platform->GetHandle() != nullptr) { return Platform->GetHandle(); }
		}
	}
	return nullptr;
}

// A non-null result also proves that the platform and its lobby interface exist. The methods below
// rely on this when they call EOS_Platform_GetLobbyInterface(GetEOSPlatform()) without a check of
// their own.
EOS_ProductUserId UHostMigrationAdapter_EOS::GetLocalUser() const
{
	EOS_HPlatform Platform = IsEOSLoaded() ? GetEOSPlatform() : nullptr;
	if (Platform == nullptr || EOS_Platform_GetLobbyInterface(Platform) == nullptr) { return nullptr; }
	EOS_HConnect Connect = EOS_Platform_GetConnectInterface(Platform);
	if (Connect == nullptr || EOS_Connect_GetLoggedInUsersCount(Connect) < 1) { return nullptr; }
	// With several users logged in, the first one stands for this machine.
	EOS_ProductUserId User = EOS_Connect_GetLoggedInUserByIndex(Connect, 0);
	return EOS_ProductUserId_IsValid(User) == EOS_TRUE ? User : nullptr;
}

FString UHostMigrationAdapter_EOS::GetLocalUserText() const
{
	// Empty when nobody is logged in, because IdToText accepts null.
	return IdToText(GetLocalUser());
}

// The caller owns the returned handle and must release it, which FDetails does. Null covers a
// missing user, an empty id and a refusal by the SDK.
EOS_HLobbyDetails UHostMigrationAdapter_EOS::CopyDetails(const FString& LobbyId) const
{
	EOS_ProductUserId User = GetLocalUser();
	if (User == nullptr || LobbyId.IsEmpty()) { return nullptr; }
	EOS_Lobby_CopyLobbyDetailsHandleOptions Options = {};
	Options.ApiVersion = EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST;
	// Kept in a named variable because Options.LobbyId points into its buffer; a temporary would
	// be gone before the SDK reads it.
	const FTCHARToUTF8 Id(*LobbyId);
	Options.LobbyId = Id.Get();
	Options.LocalUserId = User;
	EOS_HLobbyDetails Details = nullptr;
	return EOS_Lobby_CopyLobbyDetailsHandle(EOS_Platform_GetLobbyInterface(GetEOSPlatform()), &Options, &Details) == EOS_Success ? Details : nullptr;
}

// Lists the members in the SDK's order. An id that cannot be converted stays in the list as an
// empty text, so the number of entries is still the number of members, and callers have to skip
// empty ones.
TArray<FString> UHostMigrationAdapter_EOS::MemberIds(EOS_HLobbyDetails Details)
{
	TArray<FString> Ids;
	EOS_LobbyDetails_GetMemberCountOptions CountOptions = { EOS_LOBBYDETAILS_GETMEMBERCOUNT_API_LATEST };
	// The SDK's own maximum bounds the loop, whatever count is reported.
	const uint32 Count = FMath::Min<uint32>(EOS_LobbyDetails_GetMemberCount(Details, &CountOptions), EOS_LOBBY_MAX_LOBBY_MEMBERS);
	for (uint32 Index = 0; Index < Count; ++Index)
	{
		EOS_LobbyDetails_GetMemberByIndexOptions Options = { EOS_LOBBYDETAILS_GETMEMBERBYINDEX_API_LATEST, Index };
		Ids.Add(IdToText(EOS_LobbyDetails_GetMemberByIndex(Details, &Options)));
	}
	return Ids;
}

namespace
{
	/** A copy of lobby details released when it goes out of scope. */
	struct FDetails
	{
		explicit FDetails(EOS_HLobbyDetails InHandle) : Handle(InHandle) {}
		~FDetails() { if (Handle != nullptr) { EOS_LobbyDetails_Release(Handle); } }
		// Two copies would release the same handle twice.
		FDetails(const FDetails&) = delete;
		FDetails& operator=(const FDetails&) = delete;
		explicit operator bool() const { return Handle != nullptr; }
		EOS_HLobbyDetails Handle;
	};

	bool ContainsId(const TArray<FString>& Ids, const FString& Id)
	{
		// An empty id never matches. Otherwise a missing local user would be "found" through an
		// empty entry of MemberIds.
		return !Id.IsEmpty() && Ids.ContainsByPredicate([&Id](const FString& Each) { return Each.Equals(Id, ESearchCase::IgnoreCase); });
	}
}

FString UHostMigrationAdapter_EOS::GetSessionLobbyId() const
{
	IOnlineSubsystem* Online = IOnlineSubsystem::Get();
	IOnlineSessionPtr Sessions = Online != nullptr ? Online->GetSessionInterface() : nullptr;
	// The engine's usual name for the game session. Each missing link, from the online subsystem
	// to the session info, leads to an empty id, which OnLobbyNotified ignores.
	FNamedOnlineSession* Session = Sessions.IsValid() ? Sessions->GetNamedSession(FName(TEXT("GameSession"))) : nullptr;
	return Session != nullptr && Session->SessionInfo.IsValid() ? Session->SessionInfo->GetSessionId().ToString() : FString();
}

void UHostMigrationAdapter_EOS::RefreshAnnouncement() const
{
	// Called whenever a lobby is taken into use, so that the subsystem can announce itself there
	// as well.
	if (UHostMigrationSubsystem* Owner = GetMigrationSubsystem()) { Owner->RefreshHostAnnouncement(); }
}

void UHostMigrationAdapter_EOS::SetLobbyId(const FString& LobbyId)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_EOS::SetLobbyId"));
	CurrentLobbyId = LobbyId;
	// An empty id hands the choice back to detection. With the flag set, the tick does not check
	// the membership, so it does not drop a lobby the game has chosen.
	bLobbySetByGame = !LobbyId.IsEmpty();
	UE_LOG(LogHostMigration, Log, TEXT("EOS adapter: using lobby %s (set by the game)"), *Keys::ForLog(LobbyId));
	RefreshAnnouncement();
}

// ---------------------------------------------------------------------------------------------
// Notifications
// ---------------------------------------------------------------------------------------------

void UHostMigrationAdapter_EOS::OnLobbyNotified(const FString& LobbyId)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_EOS::OnLobbyNotified"));
	// Stops for a lobby already in use and for one whose rejoin was called off. The latter matters
	// while a late join is being undone: news from that lobby must not make it the current one.
	if (LobbyId.IsEmpty() || LobbyId == CurrentLobbyId || LobbyId == RejoinCalledOffLobbyId || GetLocalUser() == nullptr) { return; }
	// The current lobby stays while the local user is still in it: a player in two lobbies must
	// not flip between them on every update (nor start a hand-over each time).
	if (!CurrentLobbyId.IsEmpty())
	{
		FDetails Current(CopyDetails(CurrentLobbyId));
		if (Current && ContainsId(MemberIds(Current.Handle), GetLocalUserText())) { return; }
	}
	{
		FDetails Notified(CopyDetails(LobbyId));
		// News alone is no proof of membership; a lobby is taken into use only if it lists the
		// local user.
		if (!Notified || !ContainsId(MemberIds(Notified.Handle), GetLocalUserText())) { return; }
	}
	// Falls back to the lobby that was left, so moving to another lobby is noticed even when the
	// departure was handled first. Entering the same lobby again is no change of match.
	const FString Previous = !CurrentLobbyId.IsEmpty() ? CurrentLobbyId : LeftLobbyId;
	if (!Previous.IsEmpty() && Previous != LobbyId)
	{
		UE_LOG(LogHostMigration, Log, TEXT("EOS adapter: entered lobby %s, leaving the match of lobby %s"), *EscapeForLog(LobbyId), *EscapeForLog(Previous));
		// Told before the fields below change, so CurrentLobbyId still names the previous lobby
		// during this call.
		if (UHostMigrationSubsystem* Owner = GetMigrationSubsystem()) { Owner->NotifyLobbyChanged(); }
	}
	CurrentLobbyId = LobbyId;
	bLobbySetByGame = false;
	bLobbyIsSessionLobby = false;
	// Ends the attempts to join the previous lobby again. If such a join is still under way,
	// OnLobbyRejoined finds CurrentLobbyId set and ignores its result.
	LeftLobbyId.Empty();
	bRejoinPending = false;
	UE_LOG(LogHostMigration, Log, TEXT("EOS adapter: using lobby %s (detected)"), *EscapeForLog(LobbyId));
	RefreshAnnouncement();
}

void UHostMigrationAdapter_EOS::OnMemberStatus(const FString& LobbyId, const FString& TargetUserId, EOS_ELobbyMemberStatus Status)
{
	// Ids are compared without case. An empty target is ruled out first, as it would equal the
	// empty text of a missing local user.
	const bool bLocal = !TargetUserId.IsEmpty() && TargetUserId.Equals(GetLocalUserText(), ESearchCase::IgnoreCase);
	// These four statuses end the membership. After LEFT or DISCONNECTED the lobby may be joined
	// again; after KICKED or CLOSED it may not.
	if (bLocal && (Status == EOS_LMS_LEFT || Status == EOS_LMS_DISCONNECTED || Status == EOS_LMS_KICKED || Status == EOS_LMS_CLOSED))
	{
		// Removed by the owner, or the lobby is closed: a rejoin would undo that.
		NoteLobbyLeft(LobbyId, Status == EOS_LMS_LEFT || Status == EOS_LMS_DISCONNECTED);
		return;
	}
	// Other statuses, and those of other members, only show that the lobby is alive; they can lead
	// to its detection like an update does.
	OnLobbyNotified(LobbyId);
}

void UHostMigrationAdapter_EOS::NoteLobbyLeft(const FString& LobbyId, bool bMayRejoin)
{
	if (LobbyId.IsEmpty()) { return; }
	if (LobbyId != CurrentLobbyId)
	{
		// The membership tick saw the player gone before the removal was heard: the removal still
		// holds, so the lobby it would have joined again is dropped.
		if (!bMayRejoin && LobbyId == LeftLobbyId)
		{
			UE_LOG(LogHostMigration, Log, TEXT("EOS adapter: removed from lobby %s or the lobby closed; not joining it again"), *EscapeForLog(LobbyId));
			// A join already sent cannot be taken back. The id is remembered instead, and
			// OnLobbyRejoined leaves the lobby again if the join succeeds.
			if (bRejoinPending) { RejoinCalledOffLobbyId = LobbyId; }
			// With no lobby left to return to, TryRejoinLobby stops.
			LeftLobbyId.Empty();
		}
		return;
	}
	UE_LOG(LogHostMigration, Log, TEXT("EOS adapter: left lobby %s"), *EscapeForLog(LobbyId));
	// An empty LeftLobbyId is what keeps TryRejoinLobby from acting after a removal.
	LeftLobbyId = bMayRejoin ? CurrentLobbyId : FString();
	if (!bMayRejoin)
	{
		UE_LOG(LogHostMigration, Log, TEXT("EOS adapter: removed from lobby %s or the lobby closed; not joining it again"), *EscapeForLog(LobbyId));
	}
	// Start of the five second delay that TryRejoinLobby observes outside a migration.
	LeftLobbyTime = FPlatformTime::Seconds();
	// Saved before the flags are reset below: one is restored by OnLobbyRejoined, the other
	// decides whether a rejoin still depends on the session.
	bLeftLobbySetByGame = bLobbySetByGame;
	bLeftLobbyWasSessionLobby = bLobbyIsSessionLobby;
	bLobbyIsSessionLobby = false;
	bRejoinPending = false;
	// Has to come after the uses of LobbyId: the tick passes CurrentLobbyId itself by reference,
	// so LobbyId may be empty from here on.
	CurrentLobbyId.Empty();
	bLobbySetByGame = false;
}

// ---------------------------------------------------------------------------------------------
// The 1 s tick: membership, ownership, rejoin
// ---------------------------------------------------------------------------------------------

bool UHostMigrationAdapter_EOS::HandOverLobbyOwnership(float)
{
	const FString Local = GetLocalUserText();
	// First settles whether the player is still in the lobby, since the steps below need a valid
	// one. A lobby set by the game is left out, and without a local user membership cannot be
	// judged.
	if (!CurrentLobbyId.IsEmpty() && !bLobbySetByGame && !Local.IsEmpty())
	{
		// Stays set when the session goes away later, so NoteLobbyLeft can still tell that this
		// was the session's lobby.
		if (GetSessionLobbyId() == CurrentLobbyId) { bLobbyIsSessionLobby = true; }
		FDetails Details(CopyDetails(CurrentLobbyId));
		// The tick sees only that the player is missing, not why, so it allows a rejoin. If a
		// removal is heard afterwards, NoteLobbyLeft withdraws that.
		if (!Details || !ContainsId(MemberIds(Details.Handle), Local)) { NoteLobbyLeft(CurrentLobbyId, true); }
	}
	if (CurrentLobbyId.IsEmpty())
	{
		// The session's lobby is tried first, and the lobby that was left only if that gives
		// nothing.
		OnLobbyNotified(GetSessionLobbyId());
		if (CurrentLobbyId.IsEmpty()) { TryRejoinLobby(); }
	}
	if (CurrentLobbyId.IsEmpty() || Local.IsEmpty()) { return true; }

	// Copied anew, as the steps above may have changed the current lobby.
	FDetails Details(CopyDetails(CurrentLobbyId));
	if (!Details) { return true; }
	EOS_LobbyDetails_GetLobbyOwnerOptions OwnerOptions = { EOS_LOBBYDETAILS_GETLOBBYOWNER_API_LATEST };
	// Only the owner can promote another member, so on the other machines the tick ends here.
	if (!IdToText(EOS_LobbyDetails_GetLobbyOwner(Details.Handle, &OwnerOptions)).Equals(Local, ESearchCase::IgnoreCase)) { return true; }

	// Only the host this machine's own migration follows is promoted; an announcement alone moves nothing.
	const UHostMigrationSubsystem* Owner = GetMigrationSubsystem();
	const FString Target = Owner != nullptr ? Keys::IdTail(Owner->GetLobbyHostKey()) : FString();
	// Nothing to hand over when no host is followed, or when this machine is the host and already
	// owns the lobby.
	if (Target.IsEmpty() || Target.Equals(Local, ESearchCase::IgnoreCase)) { return true; }
	// Only a current member is promoted, whoever this machine follows.
	if (!ContainsId(MemberIds(Details.Handle), Target)) { return true; }
	const double Now = FPlatformTime::Seconds();
	// Ownership may take a few ticks to change, and until then this point is reached every second;
	// at most one request goes out in five seconds.
	if (LastPromoteTime > 0.0 && Now - LastPromoteTime < 5.0) { return true; }
	LastPromoteTime = Now;
	EOS_Lobby_PromoteMemberOptions Options = {};
	Options.ApiVersion = EOS_LOBBY_PROMOTEMEMBER_API_LATEST;
	// Both texts need to live until the call below, because Options and the id conversion read
	// from their buffers.
	const FTCHARToUTF8 LobbyUtf8(*CurrentLobbyId);
	const FTCHARToUTF8 TargetUtf8(*Target);
	Options.LobbyId = LobbyUtf8.Get();
	Options.LocalUserId = GetLocalUser();
	Options.TargetUserId = EOS_ProductUserId_FromString(TargetUtf8.Get());
	EOS_Lobby_PromoteMember(EOS_Platform_GetLobbyInterface(GetEOSPlatform()), &Options, nullptr, [](const EOS_Lobby_PromoteMemberCallbackInfo* Info)
		{
			// The SDK may call back with a result that is not final yet; only a final failure is
			// logged. Nothing is retried here, as the tick asks again while this machine is still
			// the owner.
			if (Info->ResultCode != EOS_Success && EOS_EResult_IsOperationComplete(Info->ResultCode) == EOS_TRUE)
			{
				UE_LOG(LogHostMigration, Warning, TEXT("EOS adapter: promoting the host to lobby owner failed (%s)"), *ResultText(Info->ResultCode));
			}
		});
	UE_LOG(LogHostMigration, Log, TEXT("EOS adapter: handing lobby ownership to the host %s"), *EscapeForLog(Target));
	return true;
}

// Called by the tick only while no lobby is in use. It starts at most one join at a time, and only
// during a migration or a networked match.
void UHostMigrationAdapter_EOS::TryRejoinLobby()
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_EOS::TryRejoinLobby"));
	UHostMigrationSubsystem* Owner = GetMigrationSubsystem();
	if (Owner == nullptr)
	{
		LeftLobbyId.Empty();
		bRejoinPending = false;
		return;
	}
	const bool bMigrating = Owner->IsMigrating();
	// Outside a match the lobby is forgotten and not just skipped, so a later match does not bring
	// the player back to it.
	if (!bMigrating && !Owner->IsInNetworkedMatch())
	{
		LeftLobbyId.Empty();
		bRejoinPending = false;
		return;
	}
	if (LeftLobbyId.IsEmpty() || bRejoinPending) { return; }
	const double Now = FPlatformTime::Seconds();
	// A migration needs the lobby to find the new host, so it retries after 3 seconds instead of
	// 10.
	if (LastRejoinTime > 0.0 && Now - LastRejoinTime < (bMigrating ? 3.0 : 10.0)) { return; }
	// With a lobby left at 100 s during a running match, the first join goes out at 105 s at the
	// earliest and the next at 115 s. During a migration this delay does not apply.
	if (!bMigrating && Now - LeftLobbyTime < 5.0) { return; }
	// If the game's session no longer names the lobby, the game has ended or changed that session,
	// and the lobby is not joined against its will.
	if (bLeftLobbyWasSessionLobby && GetSessionLobbyId() != LeftLobbyId) { return; }
	EOS_ProductUserId User = GetLocalUser();
	if (User == nullptr) { return; }
	LastRejoinTime = Now;
	// Blocks further attempts until the callback, or a change of lobby, clears it.
	bRejoinPending = true;
	UE_LOG(LogHostMigration, Log, TEXT("EOS adapter: not in lobby %s %s; joining it again"), *EscapeForLog(LeftLobbyId), bMigrating ? TEXT("during a migration") : TEXT("during the match"));
	EOS_Lobby_JoinLobbyByIdOptions Options = {};
	Options.ApiVersion = EOS_LOBBY_JOINLOBBYBYID_API_LATEST;
	const FTCHARToUTF8 LobbyUtf8(*LeftLobbyId);
	Options.LobbyId = LobbyUtf8.Get();
	Options.LocalUserId = User;
	Options.bPresenceEnabled = EOS_FALSE;
	Options.LocalRTCOptions = nullptr;
	// The adapter can be destroyed before the answer arrives, so the SDK gets a weak pointer on
	// the heap. The callback owns it and deletes it.
	EOS_Lobby_JoinLobbyById(EOS_Platform_GetLobbyInterface(GetEOSPlatform()), &Options, new TWeakObjectPtr<UHostMigrationAdapter_EOS>(this),
		[](const EOS_Lobby_JoinLobbyByIdCallbackInfo* Info)
		{
			// Returns without deleting: the SDK calls again with the same client data once the
			// result is final.
			if (EOS_EResult_IsOperationComplete(Info->ResultCode) != EOS_TRUE) { return; }
			TWeakObjectPtr<UHostMigrationAdapter_EOS>* Weak = static_cast<TWeakObjectPtr<UHostMigrationAdapter_EOS>*>(Info->ClientData);
			const FString LobbyId = Info->LobbyId != nullptr ? FString(UTF8_TO_TCHAR(Info->LobbyId)) : FString();
			if (Info->ResultCode != EOS_Success)
			{
				UE_LOG(LogHostMigration, Warning, TEXT("EOS adapter: could not join lobby %s again (%s). The lobby needs Allow Join By Id, and it is gone when every member left"),
					*EscapeForLog(LobbyId), *ResultText(Info->ResultCode));
			}
			// Failures are reported to the adapter too, because the pending flag has to be cleared
			// either way.
			if (UHostMigrationAdapter_EOS* Adapter = Weak->Get()) { Adapter->OnLobbyRejoined(Info->ResultCode, LobbyId); }
			delete Weak;
		});
}

void UHostMigrationAdapter_EOS::OnLobbyRejoined(EOS_EResult Result, const FString& LobbyId)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_EOS::OnLobbyRejoined"));
	bRejoinPending = false;
	// The player was removed, or the lobby closed, while this join was on its way. It must not
	// count as a return, so a success is undone and a failure needs only the mark cleared.
	if (!RejoinCalledOffLobbyId.IsEmpty() && LobbyId.Equals(RejoinCalledOffLobbyId, ESearchCase::IgnoreCase))
	{
		if (Result == EOS_Success) { LeaveCalledOffLobby(); }
		else { RejoinCalledOffLobbyId.Empty(); }
		return;
	}
	// A failure keeps LeftLobbyId, so the tick tries again later. If another lobby has come into
	// use meanwhile, that one wins.
	if (Result != EOS_Success || LobbyId.IsEmpty() || !CurrentLobbyId.IsEmpty()) { return; }
	CurrentLobbyId = LobbyId;
	// The lobby gets back the mark it had before it was left; without it, one chosen by the game
	// would from now on be treated as detected.
	bLobbySetByGame = bLeftLobbySetByGame;
	LeftLobbyId.Empty();
	UE_LOG(LogHostMigration, Log, TEXT("EOS adapter: joined lobby %s again"), *EscapeForLog(LobbyId));
	RefreshAnnouncement();
}

// RejoinCalledOffLobbyId stays set until the SDK has answered, so that OnLobbyNotified goes on
// ignoring the lobby while the player is still listed in it.
void UHostMigrationAdapter_EOS::LeaveCalledOffLobby()
{
	EOS_ProductUserId User = GetLocalUser();
	// Without a logged in user there is no one to take out of the lobby, so only the mark is
	// cleared.
	if (User == nullptr)
	{
		RejoinCalledOffLobbyId.Empty();
		return;
	}
	UE_LOG(LogHostMigration, Log, TEXT("EOS adapter: joined lobby %s again after its owner removed this player; leaving it"), *EscapeForLog(RejoinCalledOffLobbyId));
	EOS_Lobby_LeaveLobbyOptions Options = {};
	Options.ApiVersion = EOS_LOBBY_LEAVELOBBY_API_LATEST;
	const FTCHARToUTF8 LobbyUtf8(*RejoinCalledOffLobbyId);
	Options.LobbyId = LobbyUtf8.Get();
	Options.LocalUserId = User;
	EOS_Lobby_LeaveLobby(EOS_Platform_GetLobbyInterface(GetEOSPlatform()), &Options, new TWeakObjectPtr<UHostMigrationAdapter_EOS>(this),
		[](const EOS_Lobby_LeaveLobbyCallbackInfo* Info)
		{
			// Not final yet; the weak pointer is still needed for the next call and must not be
			// deleted.
			if (EOS_EResult_IsOperationComplete(Info->ResultCode) != EOS_TRUE) { return; }
			TWeakObjectPtr<UHostMigrationAdapter_EOS>* Weak = static_cast<TWeakObjectPtr<UHostMigrationAdapter_EOS>*>(Info->ClientData);
			if (Info->ResultCode != EOS_Success)
			{
				UE_LOG(LogHostMigration, Warning, TEXT("EOS adapter: leaving a lobby this player was removed from failed (%s)"), *ResultText(Info->ResultCode));
			}
			// Cleared after a failure as well, so a later join of the same lobby is not blocked
			// for good.
			if (UHostMigrationAdapter_EOS* Adapter = Weak->Get()) { Adapter->RejoinCalledOffLobbyId.Empty(); }
			delete Weak;
		});
}

// ---------------------------------------------------------------------------------------------
// Member attributes
// ---------------------------------------------------------------------------------------------

void UHostMigrationAdapter_EOS::ModifyMemberAttributes(const TArray<FHostMigrationKeyWrite>& Writes)
{
	EOS_ProductUserId User = GetLocalUser();
	// Without a lobby or a user the writes are dropped without a log line and not kept for later;
	// RefreshAnnouncement lets the subsystem publish again once a lobby is in use.
	if (CurrentLobbyId.IsEmpty() || User == nullptr) { return; }
	EOS_HLobby Lobby = EOS_Platform_GetLobbyInterface(GetEOSPlatform());
	EOS_Lobby_UpdateLobbyModificationOptions Options = {};
	Options.ApiVersion = EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST;
	const FTCHARToUTF8 LobbyUtf8(*CurrentLobbyId);
	Options.LocalUserId = User;
	Options.LobbyId = LobbyUtf8.Get();
	EOS_HLobbyModification Modification = nullptr;
	// Collects all writes in one modification, so that they reach the other members with a single
	// update.
	const EOS_EResult Result = EOS_Lobby_UpdateLobbyModification(Lobby, &Options, &Modification);
	if (Result != EOS_Success || Modification == nullptr)
	{
		UE_LOG(LogHostMigration, Warning, TEXT("EOS adapter: cannot modify lobby %s (%s)"), *EscapeForLog(CurrentLobbyId), *ResultText(Result));
		return;
	}
	for (const FHostMigrationKeyWrite& Write : Writes)
	{
		const FTCHARToUTF8 Key(*Write.Key);
		// A removal needs only the key; it skips the part that builds a value.
		if (Write.Kind == FHostMigrationKeyWrite::EKind::Remove)
		{
			EOS_LobbyModification_RemoveMemberAttributeOptions Remove = { EOS_LOBBYMODIFICATION_REMOVEMEMBERATTRIBUTE_API_LATEST, Key.Get() };
			EOS_LobbyModification_RemoveMemberAttribute(Modification, &Remove);
			continue;
		}
		// Data points into the buffers of Key and Value. Both live until the end of this pass,
		// beyond the call that adds the attribute.
		const FTCHARToUTF8 Value(*Write.Text);
		EOS_Lobby_AttributeData Data = {};
		Data.ApiVersion = EOS_LOBBY_ATTRIBUTEDATA_API_LATEST;
		Data.Key = Key.Get();
		Data.Value.AsUtf8 = Value.Get();
		// Numbers are written as text too, whereas ReadMember accepts text as well as integers.
		Data.ValueType = EOS_AT_STRING;
		// Public, so that the other members can read it.
		EOS_LobbyModification_AddMemberAttributeOptions Add = { EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST, &Data, EOS_LAT_PUBLIC };
		EOS_LobbyModification_AddMemberAttribute(Modification, &Add);
	}
	EOS_Lobby_UpdateLobbyOptions Update = { EOS_LOBBY_UPDATELOBBY_API_LATEST, Modification };
	// Returns before the update has reached the lobby; a final failure is only logged, so callers
	// do not learn of it.
	EOS_Lobby_UpdateLobby(Lobby, &Update, nullptr, [](const EOS_Lobby_UpdateLobbyCallbackInfo* Info)
		{
			if (Info->ResultCode != EOS_Success && EOS_EResult_IsOperationComplete(Info->ResultCode) == EOS_TRUE)
			{
				UE_LOG(LogHostMigration, Warning, TEXT("EOS adapter: updating the lobby failed (%s)"), *ResultText(Info->ResultCode));
			}
		});
	// The adapter owns the modification and releases it on this path, whether or not the update
	// later succeeds.
	EOS_LobbyModification_Release(Modification);
}

FHostMigrationMemberValues UHostMigrationAdapter_EOS::ReadMember(EOS_HLobbyDetails Details, const FString& MemberId)
{
	FHostMigrationMemberValues Values;
	// Always the first entry; GetAnnouncedHosts relies on that when it reads WriterIds[0].
	Values.WriterIds.Add(MemberId);
	const FTCHARToUTF8 MemberUtf8(*MemberId);
	EOS_ProductUserId Member = EOS_ProductUserId_FromString(MemberUtf8.Get());
	// Returns an empty text for an attribute that is missing or is neither text nor an integer, so
	// unset values look the same to the key functions.
	const auto Read = [&](const TCHAR* Key)
	{
		const FTCHARToUTF8 KeyUtf8(Key);
		EOS_LobbyDetails_CopyMemberAttributeByKeyOptions Options = { EOS_LOBBYDETAILS_COPYMEMBERATTRIBUTEBYKEY_API_LATEST, Member, KeyUtf8.Get() };
		EOS_Lobby_Attribute* Attribute = nullptr;
		FString Text;
		if (EOS_LobbyDetails_CopyMemberAttributeByKey(Details, &Options, &Attribute) == EOS_Success && Attribute != nullptr)
		{
			if (Attribute->Data != nullptr && Attribute->Data->ValueType == EOS_AT_STRING && Attribute->Data->Value.AsUtf8 != nullptr)
			{
				Text = UTF8_TO_TCHAR(Attribute->Data->Value.AsUtf8);
			}
			else if (Attribute->Data != nullptr && Attribute->Data->ValueType == EOS_AT_INT64)
			{
				// An integer attribute 7 becomes the text "7", the same form a text attribute
				// would have.
				Text = FString::Printf(TEXT("%lld"), (long long)Attribute->Data->Value.AsInt64);
			}
			// The SDK allocated the copy, so it is released here; Text already holds its own
			// characters.
			EOS_Lobby_Attribute_Release(Attribute);
		}
		return Text;
	};
	Values.Addr = Read(Keys::Addr);
	Values.Epoch = Read(Keys::Epoch);
	Values.Players = Read(Keys::Players);
	Values.Loading = Read(Keys::Loading);
	Values.Beat = Read(Keys::Beat);
	Values.Id = Read(Keys::Id);
	Values.Host = Read(Keys::Host);
	Values.HostEpoch = Read(Keys::HostEpoch);
	return Values;
}

FString UHostMigrationAdapter_EOS::GetMemberData(const FUniqueNetIdRepl& PlayerId, const TCHAR* Key) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_EOS::GetMemberData"));
	// An empty result can mean no lobby, no such member or no such value; callers cannot tell
	// these apart.
	if (!PlayerId.IsValid() || GetLocalUser() == nullptr || CurrentLobbyId.IsEmpty()) { return FString(); }
	FDetails Details(CopyDetails(CurrentLobbyId));
	if (!Details) { return FString(); }
	const FString Target = NetIdToProductUserId(PlayerId);
	for (const FString& Member : MemberIds(Details.Handle))
	{
		// Skips members whose id could not be converted. Without that, an empty Target would match
		// them.
		if (!Member.IsEmpty() && Member.Equals(Target, ESearchCase::IgnoreCase))
		{
			const FHostMigrationMemberValues Values = ReadMember(Details.Handle, Member);
			const FString Name(Key);
			// Chooses among six of the eight attributes that ReadMember fills; any other key gives
			// an empty text. The host a member plays on is read through ReadMembers instead.
			return Name == Keys::Beat ? Values.Beat : Name == Keys::Loading ? Values.Loading : Name == Keys::Addr ? Values.Addr : Name == Keys::Epoch ? Values.Epoch
				: Name == Keys::Players ? Values.Players : Name == Keys::Id ? Values.Id : FString();
		}
	}
	return FString();
}

// ---------------------------------------------------------------------------------------------
// Addresses
// ---------------------------------------------------------------------------------------------

FString UHostMigrationAdapter_EOS::BracketAddress(const FString& Address)
{
	// The address contains colons of its own, and the brackets keep a URL from taking the last
	// part for a port. "EOS:ab:Sock" becomes "[EOS:ab:Sock]"; a bracketed or empty address is
	// returned as it is, so calling this twice does no harm.
	return Address.IsEmpty() || Address.StartsWith(TEXT("["), ESearchCase::CaseSensitive) ? Address : FString::Printf(TEXT("[%s]"), *Address);
}

bool UHostMigrationAdapter_EOS::IsMembersAddress(const FString& Address, const FString& ProductUserId)
{
	return Keys::IsOwnAddress(EHostMigrationKeyChannel::EOS, Address, ProductUserId);
}

FString UHostMigrationAdapter_EOS::ReplaceAddressProductUserId(const FString& Address, const FString& Id)
{
	int32 IdStart = 0, Colon = 0, SocketEnd = 0;
	if (!LocateAddressParts(Address, IdStart, Colon, SocketEnd)) { return FString(); }
	// "[EOS:ab:Sock:0]" with the id "cd" is cut at 5 and 7 and becomes "[EOS:cd:Sock:0]";
	// brackets, socket and channel are kept. An address without a socket name gives an empty text.
	return Address.Left(IdStart) + Id + Address.Mid(Colon);
}

FString UHostMigrationAdapter_EOS::ReplaceAddressSocketName(const FString& Address, const FString& Name)
{
	int32 IdStart = 0, Colon = 0, SocketEnd = 0;
	if (!LocateAddressParts(Address, IdStart, Colon, SocketEnd)) { return FString(); }
	// "[EOS:ab:Sock:0]" with the name "Game" is cut at 8 and 12 and becomes "[EOS:ab:Game:0]".
	return Address.Left(Colon + 1) + Name + Address.Mid(SocketEnd);
}

FString UHostMigrationAdapter_EOS::GetLocalHostAddress() const
{
	const FString Local = GetLocalUserText();
	if (Local.IsEmpty()) { return FString(); }
	UWorld* World = GetWorld();
	UNetDriver* Driver = World != nullptr ? World->GetNetDriver() : nullptr;
	// The address the net driver reports is the best source, as it names the socket actually in
	// use.
	const FString Listen = Driver != nullptr ? Driver->LowLevelGetNetworkNumber() : FString();
	// Already contains the local id, so only the brackets may be missing.
	if (!Listen.IsEmpty() && Listen.Contains(Local, ESearchCase::IgnoreCase)) { return BracketAddress(Listen); }
	// The driver left the id out: the text after the five characters of "EOS::" is the socket
	// part, so "EOS::Sock:0" becomes "[EOS:<id>:Sock:0]".
	if (Listen.StartsWith(TEXT("EOS::"), ESearchCase::IgnoreCase)) { return BracketAddress(FString::Printf(TEXT("EOS:%s:%s"), *Local, *Listen.Mid(5))); }
	// Without a usable driver address only the id is known, so the socket name is missing. The
	// address replacement functions return an empty text for this form.
	return BracketAddress(FString::Printf(TEXT("EOS:%s"), *Local));
}

FString UHostMigrationAdapter_EOS::GetConnectAddress(const FHostMigrationCandidate& Candidate) const
{
	const FString Target = NetIdToProductUserId(Candidate.NetId);
	const FString Local = GetLocalUserText();
	const FString Own = GetLocalHostAddress();
	// Uses this machine's own address as a pattern and exchanges the id, on the assumption that
	// the candidate listens on the same socket name and channel.
	if (!Local.IsEmpty() && Own.Contains(Local, ESearchCase::IgnoreCase)) { return ReplaceIgnoringCase(Own, Local, Target); }
	// Reached when no local user is known, as there is then no own address to follow.
	return BracketAddress(FString::Printf(TEXT("EOS:%s"), *Target));
}

// Fills the list in the order in which the addresses should be tried: first those with the socket
// names known here, then the same ones with the socket "GameSession".
void UHostMigrationAdapter_EOS::GetDirectConnectAddresses(const FHostMigrationCandidate& Candidate, TArray<FString>& OutAddresses) const
{
	const FString Target = NetIdToProductUserId(Candidate.NetId);
	TArray<FString> Bases;
	// The address of the host being followed, with the candidate's id in it, comes first because
	// its socket name was in use in this match.
	if (UHostMigrationSubsystem* Owner = GetMigrationSubsystem()) { Bases.Add(ReplaceAddressProductUserId(Owner->GetHostAddress(), Target)); }
	// The id is already the candidate's. The replacement is there to drop an address without a
	// socket name, which comes back empty.
	Bases.Add(ReplaceAddressProductUserId(GetConnectAddress(Candidate), Target));
	const auto AddUnique = [&OutAddresses](const FString& Address)
	{
		// With "[EOS:aa:Sock:0]" as the host's address and the same socket here, both bases become
		// "[EOS:cc:Sock:0]" for candidate "cc". One is kept, followed by "[EOS:cc:GameSession:0]".
		if (!Address.IsEmpty() && !OutAddresses.ContainsByPredicate([&Address](const FString& Each) { return Each.Equals(Address, ESearchCase::IgnoreCase); }))
		{
			OutAddresses.Add(Address);
		}
	};
	for (const FString& Base : Bases) { AddUnique(Base); }
	for (const FString& Base : Bases) { AddUnique(ReplaceAddressSocketName(Base, TEXT("GameSession"))); }
	// No base had a socket name, so the address with the id alone is better than an empty list.
	if (OutAddresses.IsEmpty()) { OutAddresses.Add(GetConnectAddress(Candidate)); }
}

// ---------------------------------------------------------------------------------------------
// Contract operations
// ---------------------------------------------------------------------------------------------

EHostMigrationPresence UHostMigrationAdapter_EOS::GetMemberPresence(const FUniqueNetIdRepl& PlayerId) const
{
	// Gone is reported only when the member list could be read. Anything that prevents reading it
	// gives Unknown, so a local failure is not taken for a player's departure.
	if (!PlayerId.IsValid() || GetLocalUser() == nullptr || CurrentLobbyId.IsEmpty()) { return EHostMigrationPresence::Unknown; }
	FDetails Details(CopyDetails(CurrentLobbyId));
	if (!Details) { return EHostMigrationPresence::Unknown; }
	return ContainsId(MemberIds(Details.Handle), NetIdToProductUserId(PlayerId)) ? EHostMigrationPresence::Present : EHostMigrationPresence::Gone;
}

void UHostMigrationAdapter_EOS::PublishHostReady(int32 Epoch, int32 NumPlayers)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_EOS::PublishHostReady"));
	// Checked here to log a warning, since ModifyMemberAttributes would drop the announcement
	// silently.
	if (CurrentLobbyId.IsEmpty())
	{
		UE_LOG(LogHostMigration, Warning, TEXT("EOS adapter: no lobby set, cannot announce host"));
		return;
	}
	const FString Address = GetLocalHostAddress();
	const UHostMigrationSubsystem* Owner = GetMigrationSubsystem();
	const FUniqueNetIdRepl NetId = Owner != nullptr ? Owner->GetLocalPlayerId() : FUniqueNetIdRepl();
	// The net id is sent along only if the subsystem has a valid one; otherwise its text is empty.
	ModifyMemberAttributes(Keys::PublishHostReady(EHostMigrationKeyChannel::EOS, Address, Epoch, NumPlayers, NetId.IsValid() ? NetId.ToString() : FString()));
	UE_LOG(LogHostMigration, Log, TEXT("EOS adapter: announced %s for epoch %d (%d players)"), *Address, Epoch, NumPlayers);
}

void UHostMigrationAdapter_EOS::ClearHostReady()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_EOS::ClearHostReady"));
	ModifyMemberAttributes(Keys::ClearHostReady(EHostMigrationKeyChannel::EOS));
}

void UHostMigrationAdapter_EOS::PublishHostLoading(int32 Epoch)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_EOS::PublishHostLoading"));
	ModifyMemberAttributes(Keys::PublishHostLoading(EHostMigrationKeyChannel::EOS, Epoch));
}

bool UHostMigrationAdapter_EOS::IsCandidateLoading(const FHostMigrationCandidate& Candidate, int32 Epoch) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_EOS::IsCandidateLoading"));
	// Only the loading value is filled in. The shared key code decides whether it applies to
	// Epoch.
	FHostMigrationMemberValues Values;
	Values.Loading = GetMemberData(Candidate.NetId, Keys::Loading);
	return Keys::IsLoading(EHostMigrationKeyChannel::EOS, Values, Epoch);
}

void UHostMigrationAdapter_EOS::PublishHeartbeat(int32 Beat)
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_EOS::PublishHeartbeat"));
	ModifyMemberAttributes(Keys::PublishHeartbeat(EHostMigrationKeyChannel::EOS, Beat));
}

bool UHostMigrationAdapter_EOS::GetHeartbeat(const FUniqueNetIdRepl& PlayerId, int32& OutBeat) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_EOS::GetHeartbeat"));
	FHostMigrationMemberValues Values;
	Values.Beat = GetMemberData(PlayerId, Keys::Beat);
	// A member without a beat arrives here as an empty text; reading a number from it is left to
	// the shared key code.
	return Keys::ReadHeartbeat(Values, OutBeat);
}

// False means that the lobby could not be read, in which case OutMembers is untouched. True with
// nothing added means it was read and held no usable member.
bool UHostMigrationAdapter_EOS::ReadMembers(TArray<FHostMigrationMemberValues>& OutMembers) const
{
	if (GetLocalUser() == nullptr || CurrentLobbyId.IsEmpty()) { return false; }
	FDetails Details(CopyDetails(CurrentLobbyId));
	if (!Details) { return false; }
	for (const FString& Member : MemberIds(Details.Handle))
	{
		if (!Member.IsEmpty()) { OutMembers.Add(ReadMember(Details.Handle, Member)); }
	}
	return true;
}

bool UHostMigrationAdapter_EOS::GetAnnouncedHosts(TArray<FHostMigrationAnnouncement>& OutHosts) const
{
	TArray<FHostMigrationMemberValues> Members;
	// Passes the difference between "not readable" and "nobody announced" on to the caller.
	if (!ReadMembers(Members)) { return false; }
	for (const FHostMigrationMemberValues& Member : Members)
	{
		// The member's own address is computed from the product user id the lobby lists it under.
		Announcements.Append(EHostMigrationKeyChannel::EOS, Member, Member.WriterIds[0], OutHosts);
	}
	return true;
}

void UHostMigrationAdapter_EOS::PublishPlayingOn(const FString& HostKey, int32 Epoch)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_EOS::PublishPlayingOn"));
	ModifyMemberAttributes(Keys::PublishPlayingOn(EHostMigrationKeyChannel::EOS, HostKey, Epoch));
}

bool UHostMigrationAdapter_EOS::GetMemberPlacements(TArray<FHostMigrationPlacement>& OutPlacements) const
{
	TArray<FHostMigrationMemberValues> Members;
	// False leaves OutPlacements as it was.
	if (!ReadMembers(Members)) { return false; }
	Keys::AppendPlacements(Members, OutPlacements);
	return true;
}

bool UHostMigrationAdapter_EOS::CanSeeLobby() const
{
	const FString Local = GetLocalUserText();
	if (Local.IsEmpty() || CurrentLobbyId.IsEmpty()) { return false; }
	FDetails Details(CopyDetails(CurrentLobbyId));
	// Being able to copy the details is not enough: the local user must also be in the member
	// list.
	return Details && ContainsId(MemberIds(Details.Handle), Local);
}

bool UHostMigrationAdapter_EOS::IsOnline() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_EOS::IsOnline"));
	EOS_HPlatform Platform = IsEOSLoaded() ? GetEOSPlatform() : nullptr;
	// Without EOS there is no connection to judge, so the answer is online and not offline.
	if (Platform == nullptr || EOS_Platform_GetLobbyInterface(Platform) == nullptr) { return true; }
	EOS_ProductUserId User = GetLocalUser();
	// Before the first login a missing user is normal and counts as online; once a login has been
	// seen, it means that the connection was lost.
	if (User == nullptr) { return !bWasLoggedIn; }
	bWasLoggedIn = true;
	// A user can still be listed while the login is no longer valid, so the status is asked for as
	// well.
	return EOS_Connect_GetLoginStatus(EOS_Platform_GetConnectInterface(Platform), User) == EOS_LS_LoggedIn;
}

void UHostMigrationAdapter_EOS::GetDebugInfo(TArray<FString>& OutLines) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_EOS::GetDebugInfo"));
	// Each missing piece ends the list early, since the lines after it depend on it.
	if (CurrentLobbyId.IsEmpty())
	{
		OutLines.Add(LeftLobbyId.IsEmpty() ? FString(TEXT("no lobby")) : FString::Printf(TEXT("left lobby %s"), *LeftLobbyId));
		return;
	}
	OutLines.Add(FString::Printf(TEXT("lobby %s%s"), *CurrentLobbyId, bLobbySetByGame ? TEXT(" (set by the game)") : TEXT("")));
	const FString Local = GetLocalUserText();
	if (Local.IsEmpty())
	{
		OutLines.Add(TEXT("no EOS platform"));
		return;
	}
	FDetails Details(CopyDetails(CurrentLobbyId));
	if (!Details)
	{
		OutLines.Add(TEXT("in lobby: no"));
		return;
	}
	// Read once, so the membership line and the count come from the same list.
	const TArray<FString> Members = MemberIds(Details.Handle);
	OutLines.Add(FString::Printf(TEXT("in lobby: %s"), ContainsId(Members, Local) ? TEXT("yes") : TEXT("no")));
	OutLines.Add(FString::Printf(TEXT("%d members"), Members.Num()));
	EOS_LobbyDetails_GetLobbyOwnerOptions OwnerOptions = { EOS_LOBBYDETAILS_GETLOBBYOWNER_API_LATEST };
	const bool bOwner = IdToText(EOS_LobbyDetails_GetLobbyOwner(Details.Handle, &OwnerOptions)).Equals(Local, ESearchCase::IgnoreCase);
	OutLines.Add(FString::Printf(TEXT("owner: %s"), bOwner ? TEXT("this machine") : TEXT("other")));
}

// ---------------------------------------------------------------------------------------------
// Blueprint functions
// ---------------------------------------------------------------------------------------------

UHostMigrationAdapter_EOS* UHostMigrationAdapter_EOS::FindActive(const UObject* WorldContextObject)
{
	UWorld* World = GEngine != nullptr ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::ReturnNull) : nullptr;
	UGameInstance* GameInstance = World != nullptr ? World->GetGameInstance() : nullptr;
	UHostMigrationSubsystem* Owner = GameInstance != nullptr ? GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
	// Null when a link from the world to the subsystem is missing, and also when the subsystem
	// runs a different adapter.
	return Owner != nullptr ? Cast<UHostMigrationAdapter_EOS>(Owner->GetAdapter()) : nullptr;
}

FString UHostMigrationAdapter_EOS::GetEOSLobby(const UObject* WorldContextObject)
{
	const UHostMigrationAdapter_EOS* Active = FindActive(WorldContextObject);
	// Empty both when this adapter is not active and when it has no lobby.
	return Active != nullptr ? Active->CurrentLobbyId : FString();
}

void UHostMigrationAdapter_EOS::SetEOSLobby(const UObject* WorldContextObject, const FString& LobbyId)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_EOS::SetEOSLobby"));
	UHostMigrationAdapter_EOS* Active = FindActive(WorldContextObject);
	// The id is not stored for an adapter that starts later, so the warning tells the caller that
	// the setting had no effect.
	if (Active == nullptr)
	{
		UE_LOG(LogHostMigration, Warning, TEXT("SetEOSLobby: EOS adapter is not active (check Project Settings > Plugins > Host Migration)"));
		return;
	}
	Active->SetLobbyId(LobbyId);
}
