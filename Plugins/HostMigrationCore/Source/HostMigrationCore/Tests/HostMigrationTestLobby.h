// The lobby the processes of one simulation meet in, for tests of the core before the lobby
// adapters exist: per member (by id text) only that member's own values (its host announcement,
// the epoch it is loading for, its heartbeat) and its presence. A read delay holds back what a
// member wrote from the others for that many seconds, as a lobby service's propagation does.
#pragma once

#include "CoreMinimal.h"
#include "HAL/PlatformTime.h"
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

	/** Writes Key's own values (only that member's adapter calls this). */
	void Write(const FString& Key, TFunctionRef<void(FMember&)> Change)
	{
		FEntry& Entry = Members.FindOrAdd(Key);
		Entry.Previous = Entry.Current;
		Change(Entry.Current);
		Entry.WriteTime = FPlatformTime::Seconds();
	}

	/** What Reader sees of Key's values (its own at once, the others' after ReadDelay). */
	const FMember* Read(const FString& Key, const FString& Reader) const
	{
		const FEntry* Entry = Members.Find(Key);
		if (Entry == nullptr)
		{
			return nullptr;
		}
		const bool bFresh = Key.Equals(Reader, ESearchCase::IgnoreCase) || FPlatformTime::Seconds() - Entry->WriteTime >= ReadDelay;
		return bFresh ? &Entry->Current : &Entry->Previous;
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
	};
	TMap<FString, FEntry> Members;
	static inline FHostMigrationTestLobby* Active = nullptr;
};
