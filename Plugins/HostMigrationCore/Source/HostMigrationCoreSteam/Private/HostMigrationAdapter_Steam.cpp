/*
 * Ties host migration to a Steam lobby: it follows which lobby the player is in, exchanges host
 * announcements and heartbeats as member data, and moves lobby ownership to the migration's host.
 * Lobby-enter notifications pass from the listener to the game thread and into OnLobbyEntered,
 * which settles SteamLobbyId. A one-second ticker then checks membership and either tries to
 * rejoin or looks after ownership. Both paths share SteamLobbyId, bRejoinPending,
 * KickedFromLobbyId and LeftLobbyTime. Steam interfaces are fetched anew for each use, since the
 * library can appear after the adapter starts or vanish before it ends.
 */
#include "HostMigrationAdapter_Steam.h"

#include "Async/Async.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationLog.h"
#include "HostMigrationMemberKeys.h"
#include "HostMigrationSubsystem.h"
#include "Windows/WindowsHWrapper.h"
#include "steam/steam_api.h"

#include <cstring>

namespace Keys = HostMigrationMemberKeys;

namespace
{
	const TCHAR* const SteamLibrary = TEXT("steam_api64.dll");
	/** The lobby data the Steam backend keeps of the players the owner removed. */
	const char* const KickedKey = "tdc_kicked";
	/** Steam keeps at most this many bytes of a lobby or member value; the backend reads no further. */
	constexpr int32 MaxLobbyDataBytes = 8192;
	/** At most this many refused announcements are remembered for their one log line each. */

	bool IsSteamApiLoaded()
	{
		UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::IsSteamApiLoaded"));
		// GetModuleHandleW finds the library only if it is already in the process; it neither
		// loads it nor adds a reference. The accessors below ask this first, so that without the
		// library they give null instead of calling into it.
		return GetModuleHandleW(SteamLibrary) != nullptr;
	}

	// Null means that the library is absent or that Steam is not initialized. Callers test the
	// pointer at each use and do not keep it.
	ISteamUser* User() { return IsSteamApiLoaded() ? SteamUser() : nullptr; }
	ISteamMatchmaking* Matchmaking() { return IsSteamApiLoaded() ? SteamMatchmaking() : nullptr; }
	ISteamFriends* Friends() { return IsSteamApiLoaded() ? SteamFriends() : nullptr; }

	/** Unsigned decimal; anything else (or past 64 bits) is 0. */
	uint64 ParseSteamId(const FString& Text)
	{
		// The largest 64-bit value, 18446744073709551615, has 20 digits, so longer text is refused
		// before the loop.
		if (Text.IsEmpty() || Text.Len() > 20) { return 0; }
		uint64 Value = 0;
		for (TCHAR C : Text)
		{
			if (C < '0' || C > '9') { return 0; }
			const uint64 Digit = uint64(C - '0');
			// Tests for overflow before multiplying. With Value at 1844674407370955161, digit 5
			// still fits because (max - 5) / 10 equals Value; for digit 6 the limit is one lower,
			// so the result is 0.
			if (Value > (~uint64(0) - Digit) / 10) { return 0; }
			Value = Value * 10 + Digit;
		}
		return Value;
	}

	uint64 ToSteamId(const FUniqueNetIdRepl& PlayerId)
	{
		UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::ToSteamId"));
		// An id of another online service whose text is not plain decimal also becomes 0, which
		// IsLobbyMember treats as nobody.
		return PlayerId.IsValid() ? ParseSteamId(PlayerId.ToString()) : 0;
	}

	FString IdText(uint64 Id) { return FString::Printf(TEXT("%llu"), (unsigned long long)Id); }
	FString SteamAddress(const FString& Id) { return FString::Printf(TEXT("steam.%s"), *Id); }
	uint64 LocalSteamId() { ISteamUser* SteamUserApi = User(); return SteamUserApi ? SteamUserApi->GetSteamID().ConvertToUint64() : 0; }
}

/** Steam's lobby-enter notification, bound to the adapter weakly; it only copies the payload. */
class FHostMigrationSteamListener
{
public:
	explicit FHostMigrationSteamListener(UHostMigrationAdapter_Steam* InAdapter)
		: Adapter(InAdapter), Callback(this, &FHostMigrationSteamListener::OnLobbyEnter)
	{
	}

	/** Detached from the adapter and from Steam: its notification is never unregistered through an unloaded library. */
	void Detach()
	{
		Adapter.Reset();
		bDetached = true;
	}

	~FHostMigrationSteamListener()
	{
		// This body runs before the Callback member is destroyed. The base class unregisters in
		// its destructor only while its registered flag is set, so clearing the flag keeps that
		// destructor from calling Steam.
		if (bDetached) { Callback.ForgetRegistration(); }
	}

private:
	/** A callback that forgets its registration instead of unregistering when the library is gone. */
	class FEnterCallback : public CCallback<FHostMigrationSteamListener, LobbyEnter_t>
	{
	public:
		using CCallback::CCallback;
		// The flags are protected in Steam's callback base, which is why a subclass is needed to
		// clear the bit.
		void ForgetRegistration() { m_nCallbackFlags &= ~k_ECallbackFlagsRegistered; }
	};

	void OnLobbyEnter(LobbyEnter_t* Payload)
	{
		UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Steam::OnLobbyEnter"));
		const uint64 LobbyId = Payload->m_ulSteamIDLobby;
		const uint32 Response = Payload->m_EChatRoomEnterResponse;
		// The task may run after the adapter has been destroyed, so it carries a weak pointer and
		// plain copies of the values; the payload itself is not valid beyond this call.
		TWeakObjectPtr<UHostMigrationAdapter_Steam> WeakAdapter = Adapter;
		AsyncTask(ENamedThreads::GameThread, [WeakAdapter, LobbyId, Response]
			{
				if (UHostMigrationAdapter_Steam* Target = WeakAdapter.Get())
				{
					Target->HandleLobbyEnter(LobbyId, Response);
				}
			});
	}

	TWeakObjectPtr<UHostMigrationAdapter_Steam> Adapter;
	bool bDetached = false;
	// Declared last because constructing it registers with Steam: Adapter and bDetached must
	// already be set when a notification can arrive.
	FEnterCallback Callback;
};

// ---------------------------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------------------------

void UHostMigrationAdapter_Steam::Initialize(UHostMigrationSubsystem* InSubsystem)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Steam::Initialize"));
	Super::Initialize(InSubsystem);
	TWeakObjectPtr<UHostMigrationAdapter_Steam> WeakThis(this);
	// True means that Steam is not available yet. The ticker then repeats the attempt each second
	// until the function returns false, which also ends the ticker.
	if (TryStartListening())
	{
		ListenRetryTickerHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationSteamListen"), 1.0f, [WeakThis](float)
			{
				UHostMigrationAdapter_Steam* Adapter = WeakThis.Get();
				return Adapter != nullptr && Adapter->TryStartListening();
			});
	}
	OwnershipTickerHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationSteamLobby"), 1.0f, [WeakThis](float DeltaSeconds)
		{
			UHostMigrationAdapter_Steam* Adapter = WeakThis.Get();
			// TickLobbyOwnership returns true on each path, so this ticker runs until Deinitialize
			// removes it or the adapter is gone.
			return Adapter != nullptr && Adapter->TickLobbyOwnership(DeltaSeconds);
		});
}

void UHostMigrationAdapter_Steam::Deinitialize()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Steam::Deinitialize"));
	// The tickers go first, so a retry cannot create a new listener after this one has been
	// released.
	FTSTicker::RemoveTicker(ListenRetryTickerHandle);
	FTSTicker::RemoveTicker(OwnershipTickerHandle);
	ListenRetryTickerHandle.Reset();
	OwnershipTickerHandle.Reset();
	if (Listener.IsValid())
	{
		if (!IsSteamApiLoaded())
		{
			// Left alive: its registration must not be removed through a library that is gone.
			static TArray<TSharedPtr<FHostMigrationSteamListener>> DetachedListeners;
			// Detaching before the listener enters the static list means that its destructor,
			// whenever it runs, skips the unregistering. With the library still loaded this branch
			// is not taken, and releasing the listener unregisters it normally.
			Listener->Detach();
			DetachedListeners.Add(Listener);
		}
		Listener.Reset();
	}
	Super::Deinitialize();
}

bool UHostMigrationAdapter_Steam::TryStartListening()
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::TryStartListening"));
	// The return value answers whether to try again: false when a listener exists, true while a
	// Steam interface is missing.
	if (Listener.IsValid()) { return false; }
	if (User() == nullptr || Matchmaking() == nullptr) { return true; }
	Listener = MakeShared<FHostMigrationSteamListener>(this);
	UE_LOG(LogHostMigration, Log, TEXT("Steam adapter: listening for lobby joins"));
	// The retry ticker ends by itself through the false below, so its handle is dropped here. When
	// Initialize makes the call directly, the handle is not set yet.
	ListenRetryTickerHandle.Reset();
	return false;
}

// ---------------------------------------------------------------------------------------------
// Lobby
// ---------------------------------------------------------------------------------------------

bool UHostMigrationAdapter_Steam::IsSteamReady() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::IsSteamReady"));
	ISteamMatchmaking* Lobbies = Matchmaking();
	// Being ready takes more than a working Steam API: this player must also be in the lobby's
	// member list. It therefore turns false when the player leaves, is removed or loses the lobby,
	// and the publishing methods then write nothing.
	if (SteamLobbyId == 0 || User() == nullptr || Lobbies == nullptr) { return false; }
	const uint64 Local = LocalSteamId();
	const CSteamID Lobby(SteamLobbyId);
	const int32 Count = Lobbies->GetNumLobbyMembers(Lobby);
	for (int32 Index = 0; Index < Count; ++Index)
	{
		if (Lobbies->GetLobbyMemberByIndex(Lobby, Index).ConvertToUint64() == Local) { return true; }
	}
	return false;
}

bool UHostMigrationAdapter_Steam::IsListedAsKicked() const
{
	ISteamMatchmaking* Lobbies = Matchmaking();
	if (Lobbies == nullptr || SteamLobbyId == 0) { return false; }
	return IsNamedInKickedList(Lobbies->GetLobbyData(CSteamID(SteamLobbyId), KickedKey), LocalSteamId());
}

FString UHostMigrationAdapter_Steam::ReadLobbyText(const char* Text)
{
	if (Text == nullptr) { return FString(); }
	const void* Zero = std::memchr(Text, 0, (size_t)MaxLobbyDataBytes);
	return FString(Zero ? (int32)((const char*)Zero - Text) : MaxLobbyDataBytes, UTF8_TO_TCHAR(Text));
}

bool UHostMigrationAdapter_Steam::IsNamedInKickedList(const char* Listed, uint64 Player)
{
	TArray<FString> Pieces;
	// Empty pieces are dropped, and whole pieces are compared below: the list "11,,12" names 11
	// and 12 but not 1.
	ReadLobbyText(Listed).ParseIntoArray(Pieces, TEXT(","), true);
	const FString Id = IdText(Player);
	for (const FString& Piece : Pieces)
	{
		if (Piece.Equals(Id, ESearchCase::IgnoreCase)) { return true; }
	}
	return false;
}

void UHostMigrationAdapter_Steam::NoteKickFromLobbyData()
{
	// Called while the player is in the lobby, so the removal is already noted when membership
	// ends and TryRejoinLobby has to decide. If the list no longer names the player, the mark is
	// cleared, but only when it belongs to this lobby.
	if (IsListedAsKicked())
	{
		KickedFromLobbyId = SteamLobbyId;
	}
	else if (KickedFromLobbyId == SteamLobbyId)
	{
		KickedFromLobbyId = 0;
	}
}

void UHostMigrationAdapter_Steam::SetLobbyId(uint64 Id)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Steam::SetLobbyId"));
	SteamLobbyId = Id;
	// An id of 0 drops the lobby and returns to detection, so the next lobby entered is taken up.
	// Any other id takes precedence over detected lobbies while the player is in it.
	bLobbySetByGame = Id != 0;
	UE_LOG(LogHostMigration, Log, TEXT("Steam adapter: using lobby %llu (set by the game)"), (unsigned long long)Id);
	RefreshAnnouncement();
}

void UHostMigrationAdapter_Steam::RefreshAnnouncement() const
{
	if (UHostMigrationSubsystem* Owner = GetMigrationSubsystem()) { Owner->RefreshHostAnnouncement(); }
}

void UHostMigrationAdapter_Steam::HandleLobbyEnter(uint64 LobbyId, uint32 Response)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Steam::HandleLobbyEnter"));
	if (Response == k_EChatRoomEnterResponseSuccess)
	{
		OnLobbyEntered(LobbyId);
	}
	else if (bRejoinPending && LobbyId == SteamLobbyId)
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Steam adapter: could not join lobby %llu again (response %u)"), (unsigned long long)LobbyId, Response);
	}
}

void UHostMigrationAdapter_Steam::OnLobbyEntered(uint64 LobbyId)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Steam::OnLobbyEntered"));
	if (LobbyId != SteamLobbyId)
	{
		// The game's choice holds only while the player is really in that lobby; after that, a
		// newly entered one replaces it.
		if (bLobbySetByGame && IsSteamReady())
		{
			UE_LOG(LogHostMigration, Log, TEXT("Steam adapter: entered lobby %llu, keeping the explicitly set %llu"), (unsigned long long)LobbyId, (unsigned long long)SteamLobbyId);
			return;
		}
		if (SteamLobbyId != 0)
		{
			UE_LOG(LogHostMigration, Log, TEXT("Steam adapter: entered lobby %llu, leaving the match of lobby %llu"), (unsigned long long)LobbyId, (unsigned long long)SteamLobbyId);
			// Sent while SteamLobbyId still names the old lobby, so anything the subsystem asks of
			// the adapter during the call concerns the match being left. The first lobby, coming
			// from 0, sends no such notice.
			if (UHostMigrationSubsystem* Owner = GetMigrationSubsystem()) { Owner->NotifyLobbyChanged(); }
		}
		SteamLobbyId = LobbyId;
		bLobbySetByGame = false;
		bRejoinPending = false;
		// Zero stands for "not away" and lets TickLobbyOwnership stamp a new time at the next
		// absence.
		LeftLobbyTime = 0.0;
		NoteKickFromLobbyData();
		UE_LOG(LogHostMigration, Log, TEXT("Steam adapter: using lobby %llu (detected)"), (unsigned long long)LobbyId);
		RefreshAnnouncement();
		return;
	}
	// Entering the lobby already in use matters only as the end of a rejoin; otherwise there is
	// nothing to update.
	if (bRejoinPending)
	{
		bRejoinPending = false;
		// A rejoin must not undo a removal by the owner: the lobby's kicked list still names us.
		if (IsListedAsKicked())
		{
			// Marked before leaving, so that the next tick finds the player outside a lobby it was
			// removed from and forgets it instead of joining once more.
			KickedFromLobbyId = SteamLobbyId;
			UE_LOG(LogHostMigration, Warning, TEXT("Steam adapter: lobby %llu lists this player as removed by its owner; leaving it again"), (unsigned long long)SteamLobbyId);
			if (ISteamMatchmaking* Lobbies = Matchmaking()) { Lobbies->LeaveLobby(CSteamID(SteamLobbyId)); }
			return;
		}
		UE_LOG(LogHostMigration, Log, TEXT("Steam adapter: joined lobby %llu again"), (unsigned long long)LobbyId);
		RefreshAnnouncement();
	}
}

bool UHostMigrationAdapter_Steam::TickLobbyOwnership(float)
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::TickLobbyOwnership"));
	if (!IsSteamReady())
	{
		// Only the first tick of an absence stores the time; later ticks keep it, so the wait in
		// TryRejoinLobby counts from when the absence was first seen.
		if (LeftLobbyTime == 0.0) { LeftLobbyTime = FPlatformTime::Seconds(); }
		TryRejoinLobby();
		return true;
	}
	LeftLobbyTime = 0.0;
	NoteKickFromLobbyData();
	// The member list can show the rejoin before the enter notification is handled. Finishing it
	// here applies the same check of the kicked list, and the later notification finds
	// bRejoinPending false and does nothing.
	if (bRejoinPending) { OnLobbyEntered(SteamLobbyId); }

	ISteamMatchmaking* Lobbies = Matchmaking();
	const uint64 Local = LocalSteamId();
	// Steam lets only the lobby's owner change its data or pass it on, so other members stop here.
	if (Lobbies == nullptr || Lobbies->GetLobbyOwner(CSteamID(SteamLobbyId)).ConvertToUint64() != Local) { return true; }

	// Only the host this machine's own migration follows gets the lobby; an announcement alone moves nothing.
	const UHostMigrationSubsystem* Owner = GetMigrationSubsystem();
	const uint64 Target = Owner != nullptr ? ParseSteamId(Owner->GetLobbyHostKey()) : 0;
	if (Target == 0) { return true; }
	if (Target != Local)
	{
		// The new owner must be a member of the lobby. If the host has not entered yet or the call
		// fails, the next tick tries again; once it succeeds, the owner test above ends this
		// machine's part.
		if (IsLobbyMember(Target) && Lobbies->SetLobbyOwner(CSteamID(SteamLobbyId), CSteamID(Target)))
		{
			UE_LOG(LogHostMigration, Log, TEXT("Steam adapter: handed lobby ownership to the host %s"), *IdText(Target));
		}
		return true;
	}
	const FString Own = IdText(Local);
	// This key decides for the other two. PointLobbyDataAtHost returns false when the value is
	// absent or already ends in this id, so after one successful round the later ticks write
	// nothing.
	if (PointLobbyDataAtHost(TEXT("P2PADDR"), Own))
	{
		PointLobbyDataAtHost(TEXT("OWNINGID"), Own);
		if (ISteamFriends* FriendsApi = Friends())
		{
			const char* Name = FriendsApi->GetPersonaName();
			PointLobbyDataAtHost(TEXT("OWNINGNAME"), FString(UTF8_TO_TCHAR(Name != nullptr ? Name : "")));
		}
		UE_LOG(LogHostMigration, Log, TEXT("Steam adapter: the lobby's session address now points at this host"));
	}
	return true;
}

FString UHostMigrationAdapter_Steam::RewriteLobbyValue(const FString& Current, const FString& Value)
{
	// An empty result means "leave it alone". For the value 222, "steam.111" becomes "steam.222"
	// and "111" becomes "222", keeping the form the game used; a key the game never set stays
	// unset.
	if (Current.IsEmpty() || Current.EndsWith(Value, ESearchCase::IgnoreCase)) { return FString(); }
	return Current.StartsWith(TEXT("steam."), ESearchCase::IgnoreCase) ? SteamAddress(Value) : Value;
}

bool UHostMigrationAdapter_Steam::PointLobbyDataAtHost(const TCHAR* Key, const FString& Value)
{
	ISteamMatchmaking* Lobbies = Matchmaking();
	if (Lobbies == nullptr) { return false; }
	const FString NewValue = RewriteLobbyValue(ReadLobbyText(Lobbies->GetLobbyData(CSteamID(SteamLobbyId), TCHAR_TO_UTF8(Key))), Value);
	if (NewValue.IsEmpty()) { return false; }
	Lobbies->SetLobbyData(CSteamID(SteamLobbyId), TCHAR_TO_UTF8(Key), TCHAR_TO_UTF8(*NewValue));
	// True says that a new value was handed to Steam, not that the other members have it yet.
	return true;
}

void UHostMigrationAdapter_Steam::TryRejoinLobby()
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::TryRejoinLobby"));
	UHostMigrationSubsystem* Owner = GetMigrationSubsystem();
	ISteamUser* SteamUserApi = User();
	ISteamMatchmaking* Lobbies = Matchmaking();
	if (SteamLobbyId == 0 || Owner == nullptr || SteamUserApi == nullptr || Lobbies == nullptr || !SteamUserApi->BLoggedOn())
	{
		// Clearing the flag while Steam is offline lets the first attempt after reconnecting go
		// out without waiting for the repeat interval.
		bRejoinPending = false;
		return;
	}
	// Tested ahead of the match state, so that even a running migration does not bring a removed
	// player back.
	if (SteamLobbyId == KickedFromLobbyId)
	{
		// The owner removed this player; only a new invite brings it back, never the adapter.
		UE_LOG(LogHostMigration, Log, TEXT("Steam adapter: removed from lobby %llu by its owner; not joining it again"), (unsigned long long)SteamLobbyId);
		SteamLobbyId = 0;
		bLobbySetByGame = false;
		bRejoinPending = false;
		LeftLobbyTime = 0.0;
		return;
	}
	const bool bMigrating = Owner->IsMigrating();
	if (!bMigrating && !Owner->IsInNetworkedMatch())
	{
		// Outside a match an absence is taken as final for a detected lobby. An id set by the game
		// is kept, so that it can still be joined once a match or migration begins.
		if (!bLobbySetByGame)
		{
			UE_LOG(LogHostMigration, Log, TEXT("Steam adapter: left lobby %llu outside a match; forgetting it"), (unsigned long long)SteamLobbyId);
			SteamLobbyId = 0;
		}
		bRejoinPending = false;
		// Restarts the wait: the next tick stamps a new time, so the hours spent outside a match
		// do not count as absence during one.
		LeftLobbyTime = 0.0;
		return;
	}
	const double Now = FPlatformTime::Seconds();
	// An absence first seen at 100.0 s during a normal match is left alone until 105.0 s, which
	// gives the player time to come back by other means. A migration skips this wait.
	if (!bMigrating && Now - LeftLobbyTime < 5.0) { return; }
	// Limits repeats of an unanswered or refused join: one every 3 seconds during a migration and
	// every 10 otherwise. The first attempt passes, as no rejoin is pending yet.
	if (bRejoinPending && Now - LastRejoinTime < (bMigrating ? 3.0 : 10.0)) { return; }
	LastRejoinTime = Now;
	bRejoinPending = true;
	UE_LOG(LogHostMigration, Log, TEXT("Steam adapter: not in lobby %llu %s; joining it again"), (unsigned long long)SteamLobbyId,
		bMigrating ? TEXT("during a migration") : TEXT("during the match"));
	// The join is asynchronous. Its outcome arrives through HandleLobbyEnter, or is noticed by the
	// ticker when the player shows up in the member list.
	Lobbies->JoinLobby(CSteamID(SteamLobbyId));
}

// ---------------------------------------------------------------------------------------------
// Member data
// ---------------------------------------------------------------------------------------------

FHostMigrationMemberValues UHostMigrationAdapter_Steam::ReadMember(uint64 Member) const
{
	FHostMigrationMemberValues Values;
	// Added before the interface is tested, so that each entry has a writer id even when nothing
	// else could be read; GetAnnouncedHosts relies on WriterIds[0].
	Values.WriterIds.Add(IdText(Member));
	ISteamMatchmaking* Lobbies = Matchmaking();
	if (Lobbies == nullptr) { return Values; }
	auto Read = [&](const TCHAR* Key)
	{
		return ReadLobbyText(Lobbies->GetLobbyMemberData(CSteamID(SteamLobbyId), CSteamID(Member), TCHAR_TO_UTF8(Key)));
	};
	Values.Addr = Read(Keys::Addr);
	Values.Epoch = Read(Keys::Epoch);
	Values.Players = Read(Keys::Players);
	Values.Loading = Read(Keys::Loading);
	Values.Beat = Read(Keys::Beat);
	Values.Host = Read(Keys::Host);
	Values.HostEpoch = Read(Keys::HostEpoch);
	return Values;
}

void UHostMigrationAdapter_Steam::WriteLocalValues(const TArray<FHostMigrationKeyWrite>& Writes) const
{
	ISteamMatchmaking* Lobbies = Matchmaking();
	if (Lobbies == nullptr) { return; }
	for (const FHostMigrationKeyWrite& Write : Writes)
	{
		// Steam stores member data for the local user only, so no member id is passed. The method
		// does not check membership itself; its callers test IsSteamReady first.
		Lobbies->SetLobbyMemberData(CSteamID(SteamLobbyId), TCHAR_TO_UTF8(*Write.Key), TCHAR_TO_UTF8(*Write.Text));
	}
}

FString UHostMigrationAdapter_Steam::GetMemberData(const FUniqueNetIdRepl& PlayerId, const TCHAR* Key) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::GetMemberData"));
	ISteamMatchmaking* Lobbies = Matchmaking();
	// Outside the lobby the answer is empty text, the same as for a key that the member has not
	// set.
	if (!PlayerId.IsValid() || !IsSteamReady() || Lobbies == nullptr) { return FString(); }
	return ReadLobbyText(Lobbies->GetLobbyMemberData(CSteamID(SteamLobbyId), CSteamID(ToSteamId(PlayerId)), TCHAR_TO_UTF8(Key)));
}

EHostMigrationPresence UHostMigrationAdapter_Steam::GetMemberPresence(const FUniqueNetIdRepl& PlayerId) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::GetMemberPresence"));
	// Without a member list to look at, absence proves nothing, hence Unknown. Gone is reported
	// only after this player was found in the lobby itself.
	if (!PlayerId.IsValid() || !IsSteamReady()) { return EHostMigrationPresence::Unknown; }
	return IsLobbyMember(ToSteamId(PlayerId)) ? EHostMigrationPresence::Present : EHostMigrationPresence::Gone;
}

bool UHostMigrationAdapter_Steam::IsLobbyMember(uint64 Player) const
{
	ISteamMatchmaking* Lobbies = Matchmaking();
	// Zero is what ParseSteamId returns for unusable text, so it must not match a list entry that
	// could not be read.
	if (Player == 0 || Lobbies == nullptr) { return false; }
	const CSteamID Lobby(SteamLobbyId);
	const int32 Count = Lobbies->GetNumLobbyMembers(Lobby);
	for (int32 Index = 0; Index < Count; ++Index)
	{
		if (Lobbies->GetLobbyMemberByIndex(Lobby, Index).ConvertToUint64() == Player) { return true; }
	}
	return false;
}

FString UHostMigrationAdapter_Steam::GetConnectAddress(const FHostMigrationCandidate& Candidate) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::GetConnectAddress"));
	// The address follows from the candidate's id alone, so it can be built before that host has
	// announced anything. It has the same form as GetLocalHostAddress: "steam." and the decimal
	// id.
	return SteamAddress(Candidate.NetId.ToString());
}

FString UHostMigrationAdapter_Steam::GetLocalHostAddress() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::GetLocalHostAddress"));
	return User() != nullptr ? SteamAddress(IdText(LocalSteamId())) : FString();
}

void UHostMigrationAdapter_Steam::PublishHostReady(int32 Epoch, int32 NumPlayers)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Steam::PublishHostReady"));
	if (!IsSteamReady())
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Steam adapter: no lobby set, cannot announce host"));
		return;
	}
	const FString Address = GetLocalHostAddress();
	// Keys decides which keys and texts make up the announcement; this adapter only carries them
	// into the lobby's member data.
	WriteLocalValues(Keys::PublishHostReady(EHostMigrationKeyChannel::Steam, Address, Epoch, NumPlayers, FString()));
	UE_LOG(LogHostMigration, Log, TEXT("Steam adapter: announced %s for epoch %d (%d players)"), *Address, Epoch, NumPlayers);
}

void UHostMigrationAdapter_Steam::ClearHostReady()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Steam::ClearHostReady"));
	if (IsSteamReady()) { WriteLocalValues(Keys::ClearHostReady(EHostMigrationKeyChannel::Steam)); }
}

void UHostMigrationAdapter_Steam::PublishHostLoading(int32 Epoch)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Steam::PublishHostLoading"));
	if (IsSteamReady()) { WriteLocalValues(Keys::PublishHostLoading(EHostMigrationKeyChannel::Steam, Epoch)); }
}

bool UHostMigrationAdapter_Steam::IsCandidateLoading(const FHostMigrationCandidate& Candidate, int32 Epoch) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::IsCandidateLoading"));
	FHostMigrationMemberValues Values;
	// Fetches the one value needed instead of the seven that ReadMember collects. An unreadable
	// member leaves it empty.
	Values.Loading = GetMemberData(Candidate.NetId, Keys::Loading);
	return Keys::IsLoading(EHostMigrationKeyChannel::Steam, Values, Epoch);
}

void UHostMigrationAdapter_Steam::PublishHeartbeat(int32 Beat)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Steam::PublishHeartbeat"));
	if (IsSteamReady()) { WriteLocalValues(Keys::PublishHeartbeat(EHostMigrationKeyChannel::Steam, Beat)); }
}

bool UHostMigrationAdapter_Steam::GetHeartbeat(const FUniqueNetIdRepl& PlayerId, int32& OutBeat) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::GetHeartbeat"));
	FHostMigrationMemberValues Values;
	Values.Beat = GetMemberData(PlayerId, Keys::Beat);
	return Keys::ReadHeartbeat(Values, OutBeat);
}

bool UHostMigrationAdapter_Steam::ReadMembers(TArray<FHostMigrationMemberValues>& OutMembers) const
{
	// False means that the lobby could not be seen, which callers pass on as different from a
	// lobby where nobody has announced anything. Members are appended, so the callers hand in an
	// empty array.
	if (!IsSteamReady()) { return false; }
	ISteamMatchmaking* Lobbies = Matchmaking();
	const CSteamID Lobby(SteamLobbyId);
	const int32 Count = Lobbies->GetNumLobbyMembers(Lobby);
	for (int32 Index = 0; Index < Count; ++Index)
	{
		OutMembers.Add(ReadMember(Lobbies->GetLobbyMemberByIndex(Lobby, Index).ConvertToUint64()));
	}
	return true;
}

bool UHostMigrationAdapter_Steam::GetAnnouncedHosts(TArray<FHostMigrationAnnouncement>& OutHosts) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::GetAnnouncedHosts"));
	TArray<FHostMigrationMemberValues> Members;
	// With false, OutHosts is left untouched; with true and no additions, the lobby was read and
	// held no usable announcement.
	if (!ReadMembers(Members)) { return false; }
	for (const FHostMigrationMemberValues& Member : Members)
	{
		// The member's own address is computed from the Steam id the lobby lists it under.
		Announcements.Append(EHostMigrationKeyChannel::Steam, Member, Member.WriterIds[0], OutHosts);
	}
	return true;
}

void UHostMigrationAdapter_Steam::PublishPlayingOn(const FString& HostKey, int32 Epoch)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Steam::PublishPlayingOn"));
	if (IsSteamReady()) { WriteLocalValues(Keys::PublishPlayingOn(EHostMigrationKeyChannel::Steam, HostKey, Epoch)); }
}

bool UHostMigrationAdapter_Steam::GetMemberPlacements(TArray<FHostMigrationPlacement>& OutPlacements) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::GetMemberPlacements"));
	TArray<FHostMigrationMemberValues> Members;
	if (!ReadMembers(Members)) { return false; }
	Keys::AppendPlacements(Members, OutPlacements);
	return true;
}

bool UHostMigrationAdapter_Steam::CanSeeLobby() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::CanSeeLobby"));
	return IsSteamReady();
}

bool UHostMigrationAdapter_Steam::IsOnline() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::IsOnline"));
	ISteamUser* SteamUserApi = User();
	// A missing Steam interface counts as online, so that only a Steam client reporting itself
	// logged off is taken as a lost connection.
	return SteamUserApi == nullptr || SteamUserApi->BLoggedOn();
}

void UHostMigrationAdapter_Steam::GetDebugInfo(TArray<FString>& OutLines) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::GetDebugInfo"));
	if (SteamLobbyId == 0)
	{
		OutLines.Add(TEXT("no lobby"));
		return;
	}
	OutLines.Add(FString::Printf(TEXT("lobby %llu%s"), (unsigned long long)SteamLobbyId, bLobbySetByGame ? TEXT(" (set by the game)") : TEXT("")));
	const bool bInLobby = IsSteamReady();
	OutLines.Add(FString::Printf(TEXT("in lobby: %s"), bInLobby ? TEXT("yes") : TEXT("no")));
	if (bInLobby)
	{
		// Used without a null test because IsSteamReady returned true just above, which requires
		// this interface.
		ISteamMatchmaking* Lobbies = Matchmaking();
		OutLines.Add(FString::Printf(TEXT("%d members"), Lobbies->GetNumLobbyMembers(CSteamID(SteamLobbyId))));
		const bool bOwner = Lobbies->GetLobbyOwner(CSteamID(SteamLobbyId)).ConvertToUint64() == LocalSteamId();
		OutLines.Add(FString::Printf(TEXT("owner: %s"), bOwner ? TEXT("this machine") : TEXT("other")));
	}
}

// ---------------------------------------------------------------------------------------------
// Blueprint functions
// ---------------------------------------------------------------------------------------------

UHostMigrationAdapter_Steam* UHostMigrationAdapter_Steam::FindActive(const UObject* WorldContextObject)
{
	// Each step passes null on, so a call without an engine, world or game instance ends in null,
	// as does a project that uses another adapter.
	UWorld* World = GEngine != nullptr ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::ReturnNull) : nullptr;
	UGameInstance* GameInstance = World != nullptr ? World->GetGameInstance() : nullptr;
	UHostMigrationSubsystem* Owner = GameInstance != nullptr ? GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
	return Owner != nullptr ? Cast<UHostMigrationAdapter_Steam>(Owner->GetAdapter()) : nullptr;
}

FString UHostMigrationAdapter_Steam::GetSteamLobby(const UObject* WorldContextObject)
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationAdapter_Steam::GetSteamLobby"));
	const UHostMigrationAdapter_Steam* Active = FindActive(WorldContextObject);
	// Given as text because Blueprint has no unsigned 64-bit type. No lobby gives an empty string
	// and not "0".
	return Active != nullptr && Active->SteamLobbyId != 0 ? IdText(Active->SteamLobbyId) : FString();
}

void UHostMigrationAdapter_Steam::SetSteamLobby(const UObject* WorldContextObject, const FString& LobbyId)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationAdapter_Steam::SetSteamLobby"));
	UHostMigrationAdapter_Steam* Active = FindActive(WorldContextObject);
	if (Active == nullptr)
	{
		UE_LOG(LogHostMigration, Warning, TEXT("SetSteamLobby: Steam adapter is not active (check Project Settings > Plugins > Host Migration)"));
		return;
	}
	// Text that is not a decimal id, such as "abc", parses to 0, so it clears the lobby in the
	// same way as an explicit "0".
	Active->SetLobbyId(ParseSteamId(LobbyId));
}
