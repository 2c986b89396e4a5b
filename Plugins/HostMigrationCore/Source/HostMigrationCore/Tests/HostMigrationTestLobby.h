// The lobby the processes of one simulation meet in, for tests of the core before the lobby
// adapters exist: per member (by id text) only that member's own values (its host announcement,
// the epoch it is loading for, its heartbeat) and its presence. A read delay holds back what a
// member wrote from the others for that many seconds, as a lobby service's propagation does.
// As a lobby service does, it keeps a crashed member Present until its session times out (its
// values, a loading flag among them, frozen as last written) and drops one that quit at once; and
// it can be cut off from one process (offline: its writes are lost and it reads nothing) or
// hidden from one (it reads nothing, its writes still land).
#pragma once

#include "CoreMinimal.h"
#include "HAL/PlatformTime.h"
#include "Misc/Optional.h"
#include "HostMigrationSessionAdapter.h"

class FHostMigrationTestLobby
{
public:
	struct FMember
	{
		EHostMigrationPresence Presence = EHostMigrationPresence::Present;
		/** Empty: not announcing itself as host. */
		FString Address;
		int32 Epoch = 0;
		int32 NumPlayers = 0;
		/** -1: not loading. */
		int32 LoadingEpoch = -1;
		int32 Heartbeat = -1;
		/** The host the member says it plays on (empty: none), and its epoch. */
		FString PlaysOn;
		int32 PlaysOnEpoch = 0;
	};

	/** The lobby of the running test, or null. */
	static FHostMigrationTestLobby* Get() { return Active; }

	FHostMigrationTestLobby() { Active = this; }
	~FHostMigrationTestLobby()
	{
		if (Active == this)
		{
			Active = nullptr;
		}
	}
	FHostMigrationTestLobby(const FHostMigrationTestLobby&) = delete;
	FHostMigrationTestLobby& operator=(const FHostMigrationTestLobby&) = delete;

	/** Seconds before what a member writes is seen by the others. */
	double ReadDelay = 0.0;

	/** Seconds a crashed member stays Present before the service drops it. */
	double CrashedPresentSeconds = 120.0;

	/** Key's process vanished: Present for CrashedPresentSeconds more, then Gone. */
	void MemberCrashed(const FString& Key)
	{
		FEntry& Entry = Members.FindOrAdd(Key);
		if (Entry.CrashTime < 0.0)
		{
			Entry.CrashTime = FPlatformTime::Seconds();
		}
	}

	/** Key's process left cleanly: Gone at once. */
	void MemberQuit(const FString& Key)
	{
		Set(Key, [](FMember& Member) { Member.Presence = EHostMigrationPresence::Gone; });
	}

	/** Cuts the board off from Key's process (its online service is unreachable), or restores it. */
	void SetOffline(const FString& Key, bool bOffline) { SetFlag(Offline, Key, bOffline); }
	bool IsOffline(const FString& Key) const { return HasFlag(Offline, Key); }

	/** Hides the board from Key's process (it is not in the lobby's view), or shows it again. */
	void SetHidden(const FString& Key, bool bHidden) { SetFlag(Hidden, Key, bHidden); }
	bool IsHidden(const FString& Key) const { return HasFlag(Hidden, Key); }

	/** Writes Key's own values (only that member's adapter calls this); lost while Key is offline. */
	void Write(const FString& Key, TFunctionRef<void(FMember&)> Change)
	{
		if (IsOffline(Key))
		{
			return;
		}
		FEntry& Entry = Members.FindOrAdd(Key);
		Entry.Previous = Entry.Current;
		Change(Entry.Current);
		Entry.WriteTime = FPlatformTime::Seconds();
	}

	/** What Reader sees of Key's values (its own at once, the others' after ReadDelay); unset when Reader cannot read the board. */
	TOptional<FMember> Read(const FString& Key, const FString& Reader) const
	{
		const FEntry* Entry = Members.Find(Key);
		if (Entry == nullptr || IsOffline(Reader) || IsHidden(Reader))
		{
			return {};
		}
		const double Now = FPlatformTime::Seconds();
		const bool bFresh = Key.Equals(Reader, ESearchCase::IgnoreCase) || Now - Entry->WriteTime >= ReadDelay;
		FMember Seen = bFresh ? Entry->Current : Entry->Previous;
		if (Entry->CrashTime >= 0.0 && Now - Entry->CrashTime >= CrashedPresentSeconds)
		{
			Seen.Presence = EHostMigrationPresence::Gone;
		}
		return Seen;
	}

	TArray<FString> GetKeys() const
	{
		TArray<FString> Keys;
		for (const TPair<FString, FEntry>& Pair : Members)
		{
			Keys.Add(Pair.Key);
		}
		return Keys;
	}

	/** The test's own change of a member, seen by everyone at once (presence, stale values). */
	void Set(const FString& Key, TFunctionRef<void(FMember&)> Change)
	{
		FEntry& Entry = Members.FindOrAdd(Key);
		Change(Entry.Current);
		Entry.Previous = Entry.Current;
	}

private:
	struct FEntry
	{
		FMember Current;
		FMember Previous;
		double WriteTime = 0.0;
		/** -1: not crashed. */
		double CrashTime = -1.0;
	};

	static void SetFlag(TSet<FString>& Keys, const FString& Key, bool bSet)
	{
		if (bSet)
		{
			Keys.Add(Key.ToLower());
		}
		else
		{
			Keys.Remove(Key.ToLower());
		}
	}
	static bool HasFlag(const TSet<FString>& Keys, const FString& Key) { return Keys.Contains(Key.ToLower()); }

	TMap<FString, FEntry> Members;
	TSet<FString> Offline;
	TSet<FString> Hidden;
	static inline FHostMigrationTestLobby* Active = nullptr;
};
