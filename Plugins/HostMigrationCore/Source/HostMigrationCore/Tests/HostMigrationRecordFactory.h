// Seeded makers of host-migration records, shared by the tests, the benchmarks and the fuzz corpus
// tool: snapshots of a chosen size, and random mutations of them as a host would see between two
// captures. Everything comes from one FRandomStream, so a seed names a run.
#pragma once

#include "CoreMinimal.h"
#include "HostMigrationSerializer.h"
#include "HostMigrationTypes.h"
#include "Math/RandomStream.h"
#include "Net/OnlineEngineInterface.h"
#include "Online/CoreOnline.h"
#include "Serialization/MemoryWriter.h"

namespace HostMigrationTest
{
	/** The online service type of every net id the tests make. */
	inline FName NetIdType() { return FName(TEXT("NULL")); }

	/**
	 * A text id of that type. Reading an id back goes through the online engine interface of the
	 * running process, so the type is registered there first, as an online service would.
	 */
	inline void RegisterNetIdType()
	{
		UOnlineEngineInterface* Online = UOnlineEngineInterface::Get();
		if (Online != nullptr && !Online->IsUniqueNetIdTypeRegistered(NetIdType()))
		{
			Online->RegisterUniqueNetIdType(NetIdType());
		}
	}

	inline FUniqueNetIdRepl MakeNetId(const FString& Text)
	{
		RegisterNetIdType();
		return FUniqueNetIdRepl(FUniqueNetIdString::Create(Text, NetIdType()));
	}

	inline FGuid MakeId(uint32 Serial) { return FGuid(0x4D494752u, Serial, 0x0u, 0x1u); }

	inline FGuid RandomId(FRandomStream& Random)
	{
		FGuid Id(Random.GetUnsignedInt(), Random.GetUnsignedInt(), Random.GetUnsignedInt(), Random.GetUnsignedInt());
		if (!Id.IsValid())
		{
			Id.D = 1;
		}
		return Id;
	}

	inline TArray<uint8> RandomBytes(FRandomStream& Random, int32 Num)
	{
		TArray<uint8> Bytes;
		Bytes.SetNumUninitialized(Num);
		for (int32 Index = 0; Index < Num; ++Index)
		{
			Bytes[Index] = (uint8)(Random.GetUnsignedInt() >> 24);
		}
		return Bytes;
	}

	inline FTransform RandomTransform(FRandomStream& Random)
	{
		const FRotator Rotation(Random.GetFraction() * 360.0, Random.GetFraction() * 360.0, 0.0);
		const FVector Location(Random.GetFraction() * 8000.0 - 4000.0, Random.GetFraction() * 8000.0 - 4000.0, Random.GetFraction() * 500.0);
		return FTransform(Rotation, Location);
	}

	/** An actor record as capture fills one for a spawned or placed actor with StateBytes of own state. */
	inline FMigratedActorRecord MakeActor(FRandomStream& Random, const FGuid& Id, int32 StateBytes)
	{
		FMigratedActorRecord Record;
		Record.Id = Id;
		Record.ClassPath = (Random.RandHelper(2) == 0) ? TEXT("/Script/TandemoraExample.ExamplePickup") : TEXT("/Script/TandemoraExample.ExampleCrate");
		Record.Transform = RandomTransform(Random);
		Record.bSpawnedAtRuntime = Random.RandHelper(2) == 0;
		Record.State = RandomBytes(Random, StateBytes);
		if (Random.RandHelper(4) == 0)
		{
			Record.OwnerId = RandomId(Random);
		}
		if (Random.RandHelper(8) == 0)
		{
			Record.AttachParentId = RandomId(Random);
			Record.AttachComponent = TEXT("Mesh");
			Record.AttachSocket = TEXT("hand_r");
		}
		return Record;
	}

	inline FMigratedPlayerRecord MakePlayer(FRandomStream& Random, int32 Serial, int32 StateBytes)
	{
		FMigratedPlayerRecord Record;
		Record.NetId = MakeNetId(FString::Printf(TEXT("Player%08X"), (uint32)Serial));
		Record.State = RandomBytes(Random, StateBytes);
		Record.PawnId = RandomId(Random);
		return Record;
	}

	/** A match of NumActors actors with StateBytes of own state each, NumPlayers players and NumInactive kept players. */
	inline FHostMigrationSnapshot MakeSnapshot(FRandomStream& Random, int32 NumActors, int32 StateBytes, int32 NumPlayers = 4, int32 NumInactive = 1)
	{
		FHostMigrationSnapshot Snapshot;
		Snapshot.Epoch = 1 + Random.RandHelper(3);
		Snapshot.MapPath = TEXT("/Game/Maps/Arena");
		Snapshot.HostURLOptions = TEXT("?Game=CaptureTheFlag?MaxPlayers=8");
		Snapshot.WorldTime = 100.0 + Random.GetFraction() * 100.0;
		Snapshot.Actors.Reserve(NumActors);
		for (int32 Index = 0; Index < NumActors; ++Index)
		{
			Snapshot.Actors.Add(MakeActor(Random, MakeId((uint32)Index + 1), StateBytes));
		}
		Snapshot.DestroyedActorIds = { MakeId(0x100000u), MakeId(0x100001u) };
		for (int32 Index = 0; Index < NumPlayers; ++Index)
		{
			Snapshot.Players.Add(MakePlayer(Random, Index, 48));
		}
		for (int32 Index = 0; Index < NumInactive; ++Index)
		{
			FMigratedPlayerRecord Inactive = MakePlayer(Random, 1000 + Index, 32);
			Inactive.SecondsLeft = 120.0f;
			Inactive.SavedActors.Add(MakeActor(Random, RandomId(Random), 16));
			Snapshot.InactivePlayers.Add(Inactive);
		}
		Snapshot.GameModeState = RandomBytes(Random, 24);
		Snapshot.GameStateState = RandomBytes(Random, 40);
		Snapshot.MatchState = TEXT("InProgress");
		return Snapshot;
	}

	/** Changes Count actor records in place (own state and position), as actors moving between captures. */
	inline void ChangeActors(FRandomStream& Random, FHostMigrationSnapshot& Snapshot, int32 Count)
	{
		const int32 Num = Snapshot.Actors.Num();
		for (int32 Index = 0; Index < Count && Num > 0; ++Index)
		{
			// Spread evenly so that Count distinct records change.
			FMigratedActorRecord& Record = Snapshot.Actors[(int32)(((int64)Index * Num) / Count)];
			Record.Transform.AddToTranslation(FVector(1.0 + Random.GetFraction(), 0.0, 0.0));
			if (Record.State.Num() > 0)
			{
				Record.State[Random.RandHelper(Record.State.Num())] ^= 0x5A;
			}
		}
	}

	/** One random change of the kinds a host sees between captures. */
	inline void MutateOnce(FRandomStream& Random, FHostMigrationSnapshot& Snapshot)
	{
		switch (Random.RandHelper(14))
		{
		case 0: // an actor moves
			if (Snapshot.Actors.Num() > 0)
			{
				Snapshot.Actors[Random.RandHelper(Snapshot.Actors.Num())].Transform = RandomTransform(Random);
			}
			break;
		case 1: // an actor's own state changes
			if (Snapshot.Actors.Num() > 0)
			{
				Snapshot.Actors[Random.RandHelper(Snapshot.Actors.Num())].State = RandomBytes(Random, Random.RandHelper(64));
			}
			break;
		case 2: // an actor is spawned
			Snapshot.Actors.Add(MakeActor(Random, RandomId(Random), Random.RandHelper(64)));
			break;
		case 3: // an actor is destroyed
			if (Snapshot.Actors.Num() > 0)
			{
				Snapshot.Actors.RemoveAt(Random.RandHelper(Snapshot.Actors.Num()));
			}
			break;
		case 4: // capture order changes
			for (int32 Index = Snapshot.Actors.Num() - 1; Index > 0; --Index)
			{
				Snapshot.Actors.Swap(Index, Random.RandHelper(Index + 1));
			}
			break;
		case 5: // a player's state changes
			if (Snapshot.Players.Num() > 0)
			{
				Snapshot.Players[Random.RandHelper(Snapshot.Players.Num())].State = RandomBytes(Random, 1 + Random.RandHelper(40));
			}
			break;
		case 6: // a player joins
			Snapshot.Players.Add(MakePlayer(Random, 5000 + Random.RandHelper(100000), 20));
			break;
		case 7: // a player leaves and is kept
			if (Snapshot.Players.Num() > 0)
			{
				const int32 Index = Random.RandHelper(Snapshot.Players.Num());
				FMigratedPlayerRecord Left = Snapshot.Players[Index];
				Left.SecondsLeft = 300.0f;
				Snapshot.Players.RemoveAt(Index);
				Snapshot.InactivePlayers.Add(Left);
			}
			break;
		case 8: // a kept player's time runs down
			for (FMigratedPlayerRecord& Inactive : Snapshot.InactivePlayers)
			{
				Inactive.SecondsLeft = Inactive.SecondsLeft > 3.0f ? Inactive.SecondsLeft - 3.0f : 0.0f;
			}
			break;
		case 9: // a kept player expires
			if (Snapshot.InactivePlayers.Num() > 0)
			{
				Snapshot.InactivePlayers.RemoveAt(Random.RandHelper(Snapshot.InactivePlayers.Num()));
			}
			break;
		case 10: // a placed actor is destroyed for good
			Snapshot.DestroyedActorIds.Add(RandomId(Random));
			break;
		case 11: // game mode or game state changes
			if (Random.RandHelper(2) == 0)
			{
				Snapshot.GameModeState = RandomBytes(Random, Random.RandHelper(32));
			}
			else
			{
				Snapshot.GameStateState = RandomBytes(Random, Random.RandHelper(32));
			}
			break;
		case 12: // match state or header fields change
			Snapshot.MatchState = Random.RandHelper(2) == 0 ? TEXT("WaitingPostMatch") : TEXT("InProgress");
			Snapshot.WorldTime += 3.0;
			break;
		default: // the migration epoch moves on
			Snapshot.Epoch += 1;
			break;
		}
	}

	/** A record's persistent bytes. */
	template<typename T>
	TArray<uint8> Encode(const T& Record)
	{
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes, /*bIsPersistent*/ true);
		Writer << const_cast<T&>(Record);
		return Bytes;
	}

	/** The actor records by id and the player records by key, each as its bytes. */
	inline TMap<FGuid, TArray<uint8>> ActorsByKey(const FHostMigrationSnapshot& Snapshot)
	{
		TMap<FGuid, TArray<uint8>> Out;
		for (const FMigratedActorRecord& Record : Snapshot.Actors)
		{
			Out.Add(Record.Id, Encode(Record));
		}
		return Out;
	}

	inline TMap<FString, TArray<uint8>> PlayersByKey(const TArray<FMigratedPlayerRecord>& Players)
	{
		TMap<FString, TArray<uint8>> Out;
		for (const FMigratedPlayerRecord& Record : Players)
		{
			Out.Add(HostMigrationPlayerKey(Record.NetId), Encode(Record));
		}
		return Out;
	}

	template<typename K>
	bool SameEntries(const TMap<K, TArray<uint8>>& A, const TMap<K, TArray<uint8>>& B)
	{
		if (A.Num() != B.Num())
		{
			return false;
		}
		for (const auto& Pair : A)
		{
			const TArray<uint8>* Other = B.Find(Pair.Key);
			if (!Other || !(*Other == Pair.Value))
			{
				return false;
			}
		}
		return true;
	}
}
