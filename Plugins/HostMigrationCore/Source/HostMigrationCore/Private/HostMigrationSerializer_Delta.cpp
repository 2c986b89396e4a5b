// Deltas: building one from a new snapshot's hash index and its base's, and applying one to a
// snapshot and its hash index after checking the state it would produce.
#include "HostMigrationSerializer.h"

#include "HostMigrationSerializerInternal.h"
#include "HostMigrationTrace.h"
#include "Containers/Set.h"

using namespace HostMigration::Private;

namespace
{
	/** Index of every record by id; false when an id occurs twice. */
	bool IndexActors(const TArray<FMigratedActorRecord>& Actors, TMap<FGuid, int32>& OutIndex)
	{
		OutIndex.Reset();
		OutIndex.Reserve(Actors.Num());
		for (int32 Index = 0; Index < Actors.Num(); ++Index)
		{
			OutIndex.Add(Actors[Index].Id, Index);
		}
		return OutIndex.Num() == Actors.Num();
	}

	void BuildDeltaOf(const FHostMigrationSnapshot& NewSnapshot, const FHostMigrationStateHashes& NewHashes, const FHostMigrationStateHashes& BaseHashes,
		FHostMigrationDelta& OutDelta)
	{
		// A host builds a delta every interval into the one it keeps: the changed records are assigned
		// into the records already there, reusing their strings and state buffers. Copying them into
		// fresh memory instead returns megabytes to the system and faults them in again at every
		// interval, which is most of the time a large match with much state changing costs.
		TArray<FMigratedActorRecord> KeptRecords = MoveTemp(OutDelta.ChangedActors);
		OutDelta = FHostMigrationDelta();
		OutDelta.ChangedActors = MoveTemp(KeptRecords);
		OutDelta.Epoch = NewSnapshot.Epoch;
		OutDelta.MapPath = NewSnapshot.MapPath;
		OutDelta.HostURLOptions = NewSnapshot.HostURLOptions;
		OutDelta.WorldTime = NewSnapshot.WorldTime;
		OutDelta.StateHash = NewHashes.StateHash;

		// Both indexes hold their ids in the order the snapshots list them, and a capture lists actors in
		// the same order every interval. Walking the three side by side finds nearly every hash without a
		// lookup, so the pass touches memory in order and its time per record stays flat as matches grow;
		// an id out of step is looked up as before.
		FHostMigrationActorHashes::TConstIterator NewIt = NewHashes.ActorHashes.CreateConstIterator();
		FHostMigrationActorHashes::TConstIterator BaseIt = BaseHashes.ActorHashes.CreateConstIterator();
		int32 BaseFound = 0;
		// The changed records are found first, then taken into exactly as many slots.
		TArray<int32> Changed;
		for (int32 Index = 0; Index < NewSnapshot.Actors.Num(); ++Index)
		{
			const FMigratedActorRecord& Record = NewSnapshot.Actors[Index];
			const uint32* NewHash = NewHashes.ActorHashes.FindInStep(NewIt, Record.Id);
			// Base entries of removed actors are stepped over; they are listed below.
			while (BaseIt && BaseIt.Key() != Record.Id && !NewHashes.ActorHashes.Contains(BaseIt.Key()))
			{
				++BaseIt;
			}
			const uint32* BaseHash = BaseHashes.ActorHashes.FindInStep(BaseIt, Record.Id);
			BaseFound += BaseHash != nullptr ? 1 : 0;
			if (BaseHash && NewHash && *BaseHash == *NewHash)
			{
				continue;
			}
			Changed.Add(Index);
		}
		OutDelta.ChangedActors.SetNum(Changed.Num());
		for (int32 Slot = 0; Slot < Changed.Num(); ++Slot)
		{
			OutDelta.ChangedActors[Slot] = NewSnapshot.Actors[Changed[Slot]];
		}
		// With one record per id, finding every base id among the new records means none was removed.
		const bool bUniqueIds = NewHashes.ActorHashes.Num() == NewSnapshot.Actors.Num();
		if (!bUniqueIds || BaseFound != BaseHashes.ActorHashes.Num())
		{
			for (const auto& Pair : BaseHashes.ActorHashes)
			{
				if (!NewHashes.ActorHashes.Contains(Pair.Key))
				{
					OutDelta.RemovedActorIds.Add(Pair.Key);
				}
			}
		}

		for (const FMigratedPlayerRecord& Record : NewSnapshot.Players)
		{
			const FString Key = HostMigrationPlayerKey(Record.NetId);
			const uint32* BaseHash = BaseHashes.PlayerHashes.Find(Key);
			const uint32* NewHash = NewHashes.PlayerHashes.Find(Key);
			if (BaseHash && NewHash && *BaseHash == *NewHash)
			{
				continue;
			}
			OutDelta.ChangedPlayers.Add(Record);
		}
		for (const auto& Pair : BaseHashes.PlayerIds)
		{
			if (!NewHashes.PlayerHashes.Contains(Pair.Key))
			{
				OutDelta.RemovedPlayers.Add(Pair.Value);
			}
		}

		if (BaseHashes.GlobalsHash != NewHashes.GlobalsHash)
		{
			OutDelta.bGlobalsChanged = true;
			OutDelta.DestroyedActorIds = NewSnapshot.DestroyedActorIds;
			OutDelta.GameModeState = NewSnapshot.GameModeState;
			OutDelta.GameStateState = NewSnapshot.GameStateState;
			OutDelta.MatchState = NewSnapshot.MatchState;
		}
		if (BaseHashes.InactiveHash != NewHashes.InactiveHash)
		{
			OutDelta.bInactiveChanged = true;
			OutDelta.InactivePlayers = NewSnapshot.InactivePlayers;
		}
	}
}

void HostMigration::BuildDelta(const FHostMigrationSnapshot& NewSnapshot, const FHostMigrationStateHashes& NewHashes,
	const FHostMigrationStateHashes& BaseHashes, FHostMigrationDelta& OutDelta)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::BuildDelta"));
	BuildDeltaOf(NewSnapshot, NewHashes, BaseHashes, OutDelta);
}

bool HostMigration::ApplyDelta(FHostMigrationSnapshot& Snapshot, FHostMigrationStateHashes& Hashes, const FHostMigrationDelta& Delta)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::ApplyDelta"));

	// The hashes must index this snapshot one entry per record; otherwise the XOR totals and the
	// maps would drift apart as records are replaced and removed.
	if (Hashes.ActorHashes.Num() != Snapshot.Actors.Num() || Hashes.PlayerHashes.Num() != Snapshot.Players.Num()
		|| Hashes.PlayerIds.Num() != Snapshot.Players.Num())
	{
		return false;
	}

	// Each actor id and each player key may be named once, as changed or as removed: a second
	// mention would XOR a hash out or in twice and leave the index out of step with the records.
	TSet<FGuid> NamedActors;
	NamedActors.Reserve(Delta.ChangedActors.Num() + Delta.RemovedActorIds.Num());
	for (const FMigratedActorRecord& Record : Delta.ChangedActors)
	{
		bool bAlreadyNamed = false;
		NamedActors.Add(Record.Id, &bAlreadyNamed);
		if (bAlreadyNamed)
		{
			return false;
		}
	}
	for (const FGuid& Id : Delta.RemovedActorIds)
	{
		bool bAlreadyNamed = false;
		NamedActors.Add(Id, &bAlreadyNamed);
		if (bAlreadyNamed)
		{
			return false;
		}
	}
	TSet<FString> NamedPlayers;
	NamedPlayers.Reserve(Delta.ChangedPlayers.Num() + Delta.RemovedPlayers.Num());
	TArray<FString> ChangedKeys;
	ChangedKeys.Reserve(Delta.ChangedPlayers.Num());
	for (const FMigratedPlayerRecord& Record : Delta.ChangedPlayers)
	{
		bool bAlreadyNamed = false;
		ChangedKeys.Add(HostMigrationPlayerKey(Record.NetId));
		NamedPlayers.Add(ChangedKeys.Last(), &bAlreadyNamed);
		if (bAlreadyNamed)
		{
			return false;
		}
	}
	TSet<FString> RemovedKeys;
	RemovedKeys.Reserve(Delta.RemovedPlayers.Num());
	for (const FUniqueNetIdRepl& NetId : Delta.RemovedPlayers)
	{
		const FString Key = HostMigrationPlayerKey(NetId);
		bool bAlreadyNamed = false;
		NamedPlayers.Add(Key, &bAlreadyNamed);
		if (bAlreadyNamed)
		{
			return false;
		}
		RemovedKeys.Add(Key);
	}

	// Predict the state the delta would produce, changing nothing yet.
	TArray<uint8> Scratch;
	TArray<uint32> ChangedActorHashes;
	ChangedActorHashes.Reserve(Delta.ChangedActors.Num());
	uint32 ActorsXor = Hashes.ActorsXor;
	for (const FMigratedActorRecord& Record : Delta.ChangedActors)
	{
		const uint32 Hash = HashRecord(Record, Scratch);
		ChangedActorHashes.Add(Hash);
		if (const uint32* OldHash = Hashes.ActorHashes.Find(Record.Id))
		{
			ActorsXor ^= ActorTerm(*OldHash, Record.Id);
		}
		ActorsXor ^= ActorTerm(Hash, Record.Id);
	}
	for (const FGuid& Id : Delta.RemovedActorIds)
	{
		if (const uint32* OldHash = Hashes.ActorHashes.Find(Id))
		{
			ActorsXor ^= ActorTerm(*OldHash, Id);
		}
	}

	TArray<uint32> ChangedPlayerHashes;
	ChangedPlayerHashes.Reserve(Delta.ChangedPlayers.Num());
	// A record's term is keyed by its key's text as the record held it, which the index keeps
	// with its net id (keys match whatever their letters' case).
	auto OldPlayerTerm = [&Hashes](const FString& Key, uint32& OutTerm)
	{
		const uint32* OldHash = Hashes.PlayerHashes.Find(Key);
		if (OldHash == nullptr)
		{
			return false;
		}
		const FUniqueNetIdRepl* OldId = Hashes.PlayerIds.Find(Key);
		OutTerm = PlayerTerm(*OldHash, OldId != nullptr ? HostMigrationPlayerKey(*OldId) : Key);
		return true;
	};
	uint32 PlayersXor = Hashes.PlayersXor;
	for (int32 Index = 0; Index < Delta.ChangedPlayers.Num(); ++Index)
	{
		const uint32 Hash = HashRecord(Delta.ChangedPlayers[Index], Scratch);
		ChangedPlayerHashes.Add(Hash);
		uint32 OldTerm = 0;
		if (OldPlayerTerm(ChangedKeys[Index], OldTerm))
		{
			PlayersXor ^= OldTerm;
		}
		PlayersXor ^= PlayerTerm(Hash, ChangedKeys[Index]);
	}
	for (const FString& Key : RemovedKeys)
	{
		uint32 OldTerm = 0;
		if (OldPlayerTerm(Key, OldTerm))
		{
			PlayersXor ^= OldTerm;
		}
	}

	const uint32 GlobalsHash = Delta.bGlobalsChanged
		? HashGlobalParts(Delta.Epoch, Delta.MapPath, Delta.DestroyedActorIds, Delta.GameModeState, Delta.GameStateState, Delta.MatchState)
		: HashGlobalParts(Delta.Epoch, Delta.MapPath, Snapshot.DestroyedActorIds, Snapshot.GameModeState, Snapshot.GameStateState, Snapshot.MatchState);
	const uint32 InactiveHash = Delta.bInactiveChanged ? HashInactiveWith(Delta.InactivePlayers, Scratch) : Hashes.InactiveHash;
	const uint32 StateHash = CombineTotals(ActorsXor, PlayersXor, GlobalsHash, InactiveHash);
	if (StateHash != Delta.StateHash)
	{
		return false;
	}

	// Positions of the records that will be overwritten in place. With one index entry per record
	// (checked above) every id and key in the snapshot is unique.
	TMap<FGuid, int32> ActorPositions;
	if (!IndexActors(Snapshot.Actors, ActorPositions))
	{
		return false;
	}
	TMap<FString, int32> PlayerPositions;
	PlayerPositions.Reserve(Snapshot.Players.Num());
	for (int32 Index = 0; Index < Snapshot.Players.Num(); ++Index)
	{
		PlayerPositions.Add(HostMigrationPlayerKey(Snapshot.Players[Index].NetId), Index);
	}
	if (PlayerPositions.Num() != Snapshot.Players.Num())
	{
		return false;
	}

	// Apply: the index first, then the records.
	for (int32 Index = 0; Index < Delta.ChangedActors.Num(); ++Index)
	{
		Hashes.ActorHashes.Add(Delta.ChangedActors[Index].Id, ChangedActorHashes[Index]);
	}
	for (const FGuid& Id : Delta.RemovedActorIds)
	{
		Hashes.ActorHashes.Remove(Id);
	}
	for (int32 Index = 0; Index < Delta.ChangedPlayers.Num(); ++Index)
	{
		Hashes.PlayerHashes.Add(ChangedKeys[Index], ChangedPlayerHashes[Index]);
		Hashes.PlayerIds.Add(ChangedKeys[Index], Delta.ChangedPlayers[Index].NetId);
	}
	for (const FString& Key : RemovedKeys)
	{
		Hashes.PlayerHashes.Remove(Key);
		Hashes.PlayerIds.Remove(Key);
	}
	Hashes.ActorsXor = ActorsXor;
	Hashes.PlayersXor = PlayersXor;
	Hashes.GlobalsHash = GlobalsHash;
	Hashes.InactiveHash = InactiveHash;
	Hashes.StateHash = StateHash;

	Snapshot.Epoch = Delta.Epoch;
	Snapshot.MapPath = Delta.MapPath;
	Snapshot.HostURLOptions = Delta.HostURLOptions;
	Snapshot.WorldTime = Delta.WorldTime;

	for (const FMigratedActorRecord& Record : Delta.ChangedActors)
	{
		if (const int32* Position = ActorPositions.Find(Record.Id))
		{
			Snapshot.Actors[*Position] = Record;
		}
		else
		{
			Snapshot.Actors.Add(Record);
		}
	}
	if (Delta.RemovedActorIds.Num() > 0)
	{
		TSet<FGuid> Removed;
		Removed.Reserve(Delta.RemovedActorIds.Num());
		for (const FGuid& Id : Delta.RemovedActorIds)
		{
			Removed.Add(Id);
		}
		Snapshot.Actors.RemoveAll([&Removed](const FMigratedActorRecord& Record) { return Removed.Contains(Record.Id); });
	}

	for (int32 Index = 0; Index < Delta.ChangedPlayers.Num(); ++Index)
	{
		if (const int32* Position = PlayerPositions.Find(ChangedKeys[Index]))
		{
			Snapshot.Players[*Position] = Delta.ChangedPlayers[Index];
		}
		else
		{
			Snapshot.Players.Add(Delta.ChangedPlayers[Index]);
		}
	}
	if (RemovedKeys.Num() > 0)
	{
		Snapshot.Players.RemoveAll(
			[&RemovedKeys](const FMigratedPlayerRecord& Record) { return RemovedKeys.Contains(HostMigrationPlayerKey(Record.NetId)); });
	}

	if (Delta.bGlobalsChanged)
	{
		Snapshot.DestroyedActorIds = Delta.DestroyedActorIds;
		Snapshot.GameModeState = Delta.GameModeState;
		Snapshot.GameStateState = Delta.GameStateState;
		Snapshot.MatchState = Delta.MatchState;
	}
	if (Delta.bInactiveChanged)
	{
		Snapshot.InactivePlayers = Delta.InactivePlayers;
	}
	return true;
}
