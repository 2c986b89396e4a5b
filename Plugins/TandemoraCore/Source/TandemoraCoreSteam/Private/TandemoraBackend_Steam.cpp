/*
 * Ties the backend to the running Steam client: it tests whether Steam can be used, creates the
 * callback holder once it can, and undoes everything at shutdown. Most Steam calls here first pass
 * the test for a loaded library, and lobby operations go through one shared refusal check.
 * CurrentSteamLobby is the state that the rest hangs on, with 0 meaning no lobby; the cached
 * lobby, member tables and held chat are cleared together with it. Joins wait in PendingJoins
 * until their time is up, then are announced to the owning subsystem at most once per member.
 */
#include "TandemoraBackend_Steam.h"

#include "Async/Async.h"
#include "HAL/PlatformTime.h"
#include "TandemoraSteamCallbacks.h"
#include "TandemoraSteamText.h"
#include "TandemoraSubsystem.h"
#include "Windows/WindowsHWrapper.h"
#include "steam/steam_api.h"

using namespace TandemoraSteam;

UTandemoraBackend_Steam::UTandemoraBackend_Steam()
{
}

// ---------------------------------------------------------------------------------------------
// Availability
// ---------------------------------------------------------------------------------------------

bool UTandemoraBackend_Steam::IsSteamLibraryLoaded()
{
	// Looks the library up without loading it, so asking has no side effect on a machine without
	// Steam.
	return GetModuleHandleW(TEXT("steam_api64.dll")) != nullptr;
}

bool UTandemoraBackend_Steam::IsAvailable() const
{
	if (!IsSteamLibraryLoaded())
	{
		return false;
	}
	// SteamUser() is null until the Steam API is initialised, and a client in offline mode is not
	// logged on; both count as unavailable.
	ISteamUser* User = SteamUser();
	return User != nullptr && User->BLoggedOn();
}

bool UTandemoraBackend_Steam::HasMatchmaking() const
{
	return IsAvailable() && SteamMatchmaking() != nullptr;
}

// Does not ask for BLoggedOn as IsAvailable does, so the id can still be read while the connection
// to Steam is down. 0 means no user.
uint64 UTandemoraBackend_Steam::GetLocalSteamId() const
{
	ISteamUser* User = IsSteamLibraryLoaded() ? SteamUser() : nullptr;
	return User ? User->GetSteamID().ConvertToUint64() : 0;
}

bool UTandemoraBackend_Steam::IsLocalOwner(uint64 LobbyId) const
{
	ISteamMatchmaking* Matchmaking = SteamMatchmaking();
	return Matchmaking != nullptr && LobbyId != 0 && Matchmaking->GetLobbyOwner(CSteamID(LobbyId)).ConvertToUint64() == GetLocalSteamId();
}

bool UTandemoraBackend_Steam::IsCurrentLobby(const FString& LobbyId) const
{
	// The test against 0 comes first because text that is no Steam id parses to 0, which would
	// otherwise match the state of being in no lobby.
	return CurrentSteamLobby != 0 && ParseSteamId(LobbyId) == CurrentSteamLobby;
}

// Only forgets the lobby; leaving it on Steam needs the id and must come before. Emptying
// MemberLinks also makes late ProductUserId answers find no entry and be dropped.
void UTandemoraBackend_Steam::ClearCurrentLobby()
{
	CurrentSteamLobby = 0;
	CachedLobby = FTandemoraLobby();
	PendingJoins.Reset();
	KnownMembers.Reset();
	MemberLinks.Reset();
	HeldChat.Reset();
}

// An unset result means the operation may go on. A null NotOwnerMessage skips the owner test, for
// operations open to every member; otherwise a non-owner gets NotOwnerResult with that message.
TOptional<FTandemoraError> UTandemoraBackend_Steam::RefuseLobbyOperation(const FString& LobbyId, ETandemoraResult NotOwnerResult, const TCHAR* NotOwnerMessage) const
{
	if (!HasMatchmaking())
	{
		return SteamNotRunningError();
	}
	if (!IsCurrentLobby(LobbyId))
	{
		return FTandemoraError(ETandemoraResult::NotFound, TEXT("Not in this lobby"));
	}
	if (NotOwnerMessage != nullptr && !IsLocalOwner(CurrentSteamLobby))
	{
		return FTandemoraError(NotOwnerResult, NotOwnerMessage);
	}
	return TOptional<FTandemoraError>();
}

FTandemoraError UTandemoraBackend_Steam::SteamNotRunningError()
{
	return FTandemoraError(ETandemoraResult::NotLoggedIn, TEXT("Steam is not running"));
}

ETandemoraPlatform UTandemoraBackend_Steam::GetPlatform() const
{
	return ETandemoraPlatform::Steam;
}

uint8 UTandemoraBackend_Steam::GetCapabilities() const
{
	return (uint8)ETandemoraCapabilities::Login | (uint8)ETandemoraCapabilities::Lobbies | (uint8)ETandemoraCapabilities::Friends
		| (uint8)ETandemoraCapabilities::Presence | (uint8)ETandemoraCapabilities::Invites | (uint8)ETandemoraCapabilities::Achievements
		| (uint8)ETandemoraCapabilities::Overlay;
}

FTandemoraUserId UTandemoraBackend_Steam::GetLocalUser() const
{
	FTandemoraUserId User;
	if (IsAvailable())
	{
		User.Platform = ETandemoraPlatform::Steam;
		User.PlatformUserId = SteamIdToString(GetLocalSteamId());
	}
	return User;
}

FString UTandemoraBackend_Steam::GetLocalDisplayName() const
{
	ISteamFriends* Friends = IsAvailable() ? SteamFriends() : nullptr;
	return Friends ? FromSteamText(Friends->GetPersonaName(), MaxNameBytes) : FString();
}

// The digits are checked before parsing, so "12a" is refused at its third character. IsLobby then
// refuses well-formed ids of another kind, such as a player's.
bool UTandemoraBackend_Steam::OwnsLobbyId(const FString& LobbyId) const
{
	if (LobbyId.IsEmpty())
	{
		return false;
	}
	for (int32 Index = 0; Index < LobbyId.Len(); ++Index)
	{
		if (LobbyId[Index] < '0' || LobbyId[Index] > '9')
		{
			return false;
		}
	}
	return CSteamID(ParseSteamId(LobbyId)).IsLobby();
}

// ---------------------------------------------------------------------------------------------
// Life cycle and callbacks
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_Steam::Initialize(UTandemoraSubsystem* InOwner)
{
	Super::Initialize(InOwner);
	bTornDown = false;
	// True means "not registered yet, try again", the same meaning a ticker's return value has, so
	// the ticker below can pass it straight on and ends after the first success.
	if (TryRegisterSteamCallbacks())
	{
		TWeakObjectPtr<UTandemoraBackend_Steam> WeakThis(this);
		RegisterRetryHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("TandemoraSteamRegister"), 1.0f, [WeakThis](float)
		{
			UTandemoraBackend_Steam* Backend = WeakThis.Get();
			return Backend != nullptr && Backend->TryRegisterSteamCallbacks();
		});
	}
}

bool UTandemoraBackend_Steam::TryRegisterSteamCallbacks()
{
	if (CallbackHolder.IsValid())
	{
		return false;
	}
	if (!IsAvailable())
	{
		return true;
	}
	CallbackHolder = MakeShared<FTandemoraSteamCallbacks, ESPMode::ThreadSafe>(this);
	return false;
}

// On the game thread the task has finished when this returns; from any other thread it is only
// queued, so what it captures must outlive the call.
void UTandemoraBackend_Steam::RunOnGameThread(TUniqueFunction<void()> Task)
{
	if (IsInGameThread())
	{
		Task();
		return;
	}
	AsyncTask(ENamedThreads::GameThread, std::move(Task));
}

void UTandemoraBackend_Steam::Deinitialize()
{
	bTornDown = true;
	FTSTicker::RemoveTicker(RegisterRetryHandle);
	RegisterRetryHandle.Reset();
	FTSTicker::RemoveTicker(JoinTimeTickHandle);
	JoinTimeTickHandle.Reset();

	// Leaves while the id is still known, as ClearCurrentLobby sets it to 0.
	if (CurrentSteamLobby != 0 && IsSteamLibraryLoaded())
	{
		if (ISteamMatchmaking* Matchmaking = SteamMatchmaking())
		{
			Matchmaking->LeaveLobby(CSteamID(CurrentSteamLobby));
		}
	}
	ClearCurrentLobby();

	FailPendingCompletions();
	m_Avatars.Reset();
	CancelWebApiTicket();

	// Must precede the Reset below, after which the backend has no holder left to hand over.
	if (CallbackHolder.IsValid() && !IsSteamLibraryLoaded())
	{
		FTandemoraSteamCallbacks::KeepForever(CallbackHolder);
	}
	CallbackHolder.Reset();
}

void UTandemoraBackend_Steam::FailPendingCompletions()
{
	// Every waiting caller is told once, as the core's rule asks; the maps are emptied before any
	// completion runs, so one that calls back into the backend finds nothing half-done.
	TMap<uint64, TArray<FTandemoraLobbyCallback>> LobbyQueries = std::move(PendingLobbyQueries);
	PendingLobbyQueries.Reset();
	TMap<uint64, TArray<FTandemoraAvatarCallback>> AvatarQueries = std::move(PendingAvatarQueries);
	PendingAvatarQueries.Reset();
	for (TPair<uint64, FTSTicker::FDelegateHandle>& GiveUp : AvatarGiveUpHandles)
	{
		FTSTicker::RemoveTicker(GiveUp.Value);
	}
	AvatarGiveUpHandles.Reset();
	TArray<FTandemoraExternalTokenCallback> TokenRequests = std::move(PendingTokenRequests);
	PendingTokenRequests.Reset();
	// A ticket still being issued is a credential nobody will take: it is given up as well.
	if (PendingWebApiTicket != 0 && IsSteamLibraryLoaded())
	{
		if (ISteamUser* User = SteamUser())
		{
			User->CancelAuthTicket(PendingWebApiTicket);
		}
	}
	// Zeroed before the completions run, so none of them sees a request still pending.
	PendingWebApiTicket = 0;
	FTSTicker::RemoveTicker(WebApiTicketTimeoutHandle);
	WebApiTicketTimeoutHandle.Reset();

	for (TPair<uint64, TArray<FTandemoraLobbyCallback>>& Entry : LobbyQueries)
	{
		for (FTandemoraLobbyCallback& Completion : Entry.Value)
		{
			InvokeLobbyCallback(Completion, SteamNotRunningError(), FTandemoraLobby());
		}
	}
	for (TPair<uint64, TArray<FTandemoraAvatarCallback>>& Entry : AvatarQueries)
	{
		for (FTandemoraAvatarCallback& Completion : Entry.Value)
		{
			if (Completion)
			{
				Completion(SteamNotRunningError(), nullptr);
			}
		}
	}
	for (FTandemoraExternalTokenCallback& Completion : TokenRequests)
	{
		if (Completion)
		{
			Completion(SteamNotRunningError(), FTandemoraExternalToken());
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Member join-time table
// ---------------------------------------------------------------------------------------------

bool UTandemoraBackend_Steam::TickMemberJoinTimes()
{
	const double Now = FPlatformTime::Seconds();
	// Due members are gathered first because NoteMemberJoined removes from PendingJoins, which
	// must not change while it is being iterated. An entry stamped 100.0 has waited 3 seconds when
	// Now is 103.0.
	TArray<uint64> Due;
	for (const TPair<uint64, double>& Entry : PendingJoins)
	{
		if (Now - Entry.Value >= MemberJoinWaitSeconds)
		{
			Due.Add(Entry.Key);
		}
	}
	for (uint64 MemberId : Due)
	{
		NoteMemberJoined(MemberId);
	}
	// Counted after the removals, so the ticker stops in the same tick that handles the last
	// waiting member.
	if (PendingJoins.Num() == 0)
	{
		JoinTimeTickHandle.Reset();
		return false;
	}
	return true;
}

void UTandemoraBackend_Steam::NoteMemberJoined(uint64 MemberId)
{
	// Removed even when the join is then ignored, or the entry would stay due and keep the ticker
	// running.
	PendingJoins.Remove(MemberId);
	if (KnownMembers.Contains(MemberId) || CurrentSteamLobby == 0 || !IsAvailable())
	{
		return;
	}
	// Marked as known before the refresh, so a nested call for the same member returns early and
	// the join is not announced twice.
	KnownMembers.Add(MemberId);
	RefreshCurrentLobby();
	UTandemoraSubsystem* Core = GetOwner();
	// The lobby is tested again because it may have been cleared during the refresh, and a join
	// must not be raised for lobby 0.
	if (Core != nullptr && CurrentSteamLobby != 0)
	{
		Core->HandleMemberJoined(CachedLobby.LobbyId, ReadSteamLobbyMember(CurrentSteamLobby, MemberId));
	}
}
