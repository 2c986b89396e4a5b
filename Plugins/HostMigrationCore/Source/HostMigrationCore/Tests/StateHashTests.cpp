// State hashes: host and client must compute them bit for bit alike, over the non-persistent form of
// each record, independent of record order.
#include "HostMigrationRecordFactory.h"
#include "HostMigrationSerializer.h"

#include "Serialization/MemoryWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace
{
	using namespace HostMigrationTest;

	/** zlib's own CRC-32 of bytes, as a peer built on another zlib would compute it. */
	uint32 ZlibCrc(const TArray<uint8>& Bytes)
	{
		return (uint32)crc32(0L, Bytes.GetData(), (uInt)Bytes.Num());
	}

	template<typename T>
	TArray<uint8> NonPersistentBytes(const T& Record)
	{
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes, /*bIsPersistent*/ false);
		Writer << const_cast<T&>(Record);
		return Bytes;
	}

	template<typename T>
	void Reverse(TArray<T>& Array)
	{
		for (int32 Low = 0, High = Array.Num() - 1; Low < High; ++Low, --High)
		{
			Array.Swap(Low, High);
		}
	}

	FHostMigrationStateHashes HashesOf(const FHostMigrationSnapshot& Snapshot)
	{
		FHostMigrationStateHashes Hashes;
		HostMigration::HashSnapshot(Snapshot, Hashes);
		return Hashes;
	}
}

TEST(HostMigrationStateHash, CombineFollowsTheNineSteps)
{
	// Computed apart from this code from the nine steps; the textbook lookup2 mix (which also
	// subtracts B in the first step) gives 0x0A94D6D4 for (0, 0), so it would fail here.
	struct FCase
	{
		uint32 A;
		uint32 C;
		uint32 Expected;
	};
	const FCase Cases[] = {
		{ 0x00000000u, 0x00000000u, 0xBD49D10Du },
		{ 0x00000001u, 0x00000000u, 0x2027E3EAu },
		{ 0x00000000u, 0x00000001u, 0x6DDFB8C9u },
		{ 0xFFFFFFFFu, 0xFFFFFFFFu, 0xBE40531Au },
		{ 0x12345678u, 0x9ABCDEF0u, 0x9FD57622u },
		{ 0xDEADBEEFu, 0x00000001u, 0x384B8A35u },
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(HostMigration::Combine(Case.A, Case.C), Case.Expected) << std::hex << Case.A << ", " << Case.C;
	}
}

TEST(HostMigrationStateHash, RecordHashIsZlibCrcOfTheNonPersistentForm)
{
	FRandomStream Random(3);
	FMigratedActorRecord Actor = MakeActor(Random, MakeId(1), 40);
	Actor.ControllingPlayerId = MakeNetId(TEXT("Alice"));
	FMigratedPlayerRecord Player = MakePlayer(Random, 1, 20);
	Player.SavedActors.Add(Actor);

	EXPECT_EQ(HostMigration::HashSerialized(Actor), ZlibCrc(NonPersistentBytes(Actor)));
	EXPECT_EQ(HostMigration::HashSerialized(Player), ZlibCrc(NonPersistentBytes(Player)));
	// The net id's network form differs from the payload's, so hashing the payload bytes is wrong.
	EXPECT_NE(HostMigration::HashSerialized(Player), ZlibCrc(Encode(Player)));

	// Records of every text width and net id, alone and as a player's saved actors.
	FMigratedActorRecord Wide = MakeActor(Random, MakeId(2), 0);
	Wide.AttachComponent = TEXT("Hand\u00E9");
	Wide.OwningPlayerId = MakeNetId(TEXT("Bob"));
	FMigratedActorRecord Bare;
	const FMigratedActorRecord* Actors[] = { &Actor, &Wide, &Bare };
	for (const FMigratedActorRecord* Each : Actors)
	{
		EXPECT_EQ(HostMigration::HashSerialized(*Each), ZlibCrc(NonPersistentBytes(*Each))) << *Each->ClassPath;
	}
	FMigratedPlayerRecord Carrying = Player;
	Carrying.SavedActors.Add(Wide);
	Carrying.SavedActors.Add(Bare);
	EXPECT_EQ(HostMigration::HashSerialized(Carrying), ZlibCrc(NonPersistentBytes(Carrying)));

	// A kept player is hashed as its record with no time left.
	FMigratedPlayerRecord Kept = Carrying;
	Kept.SecondsLeft = 30.0f;
	FMigratedPlayerRecord Settled = Carrying;
	Settled.SecondsLeft = 0.0f;
	EXPECT_EQ(HostMigration::HashInactive({ Kept }), ZlibCrc(NonPersistentBytes(Settled)));
	EXPECT_EQ(HostMigration::HashInactive({ Kept, Player }), ZlibCrc(NonPersistentBytes(Settled)) ^ ZlibCrc(NonPersistentBytes(Player)));
}

TEST(HostMigrationStateHash, GlobalPartsHashKnownBytes)
{
	const TArray<FGuid> Destroyed = { FGuid(1, 2, 3, 4) };
	const TArray<uint8> GameMode = { 9, 8 };
	const TArray<uint8> GameState;
	// Epoch 5, "/Game/M", one id, two bytes, no bytes, "Go", each in its archive encoding.
	const TArray<uint8> Expected = {
		5, 0, 0, 0,
		8, 0, 0, 0, '/', 'G', 'a', 'm', 'e', '/', 'M', 0,
		1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0,
		2, 0, 0, 0, 9, 8,
		0, 0, 0, 0,
		3, 0, 0, 0, 'G', 'o', 0,
	};
	EXPECT_EQ(HostMigration::HashGlobalParts(5, TEXT("/Game/M"), Destroyed, GameMode, GameState, TEXT("Go")), ZlibCrc(Expected));
}

TEST(HostMigrationStateHash, SnapshotIndexHoldsEveryRecordAndItsTotals)
{
	FRandomStream Random(5);
	const FHostMigrationSnapshot Snapshot = MakeSnapshot(Random, 12, 16, 3, 2);
	const FHostMigrationStateHashes Hashes = HashesOf(Snapshot);

	uint32 ActorsXor = 0;
	for (const FMigratedActorRecord& Record : Snapshot.Actors)
	{
		const uint32 Hash = HostMigration::HashSerialized(Record);
		ActorsXor ^= Hash;
		ASSERT_NE(Hashes.ActorHashes.Find(Record.Id), nullptr);
		EXPECT_EQ(*Hashes.ActorHashes.Find(Record.Id), Hash);
	}
	uint32 PlayersXor = 0;
	for (const FMigratedPlayerRecord& Record : Snapshot.Players)
	{
		const uint32 Hash = HostMigration::HashSerialized(Record);
		PlayersXor ^= Hash;
		const FString LowerKey = HostMigrationPlayerKey(Record.NetId).ToLower();
		ASSERT_NE(Hashes.PlayerHashes.Find(LowerKey), nullptr) << "player keys ignore case";
		EXPECT_EQ(*Hashes.PlayerHashes.Find(LowerKey), Hash);
		ASSERT_NE(Hashes.PlayerIds.Find(LowerKey), nullptr);
		EXPECT_TRUE(*Hashes.PlayerIds.Find(LowerKey) == Record.NetId);
	}
	EXPECT_EQ(Hashes.ActorHashes.Num(), Snapshot.Actors.Num());
	EXPECT_EQ(Hashes.PlayerHashes.Num(), Snapshot.Players.Num());
	EXPECT_EQ(Hashes.ActorsXor, ActorsXor);
	EXPECT_EQ(Hashes.PlayersXor, PlayersXor);
	EXPECT_EQ(Hashes.GlobalsHash, HostMigration::HashGlobalParts(Snapshot.Epoch, Snapshot.MapPath, Snapshot.DestroyedActorIds,
		Snapshot.GameModeState, Snapshot.GameStateState, Snapshot.MatchState));
	EXPECT_EQ(Hashes.InactiveHash, HostMigration::HashInactive(Snapshot.InactivePlayers));
	EXPECT_EQ(Hashes.StateHash, HostMigration::Combine(HostMigration::Combine(ActorsXor, PlayersXor),
		HostMigration::Combine(Hashes.GlobalsHash, Hashes.InactiveHash)));

	FHostMigrationStateHashes Empty;
	HostMigration::HashSnapshot(FHostMigrationSnapshot(), Empty);
	EXPECT_EQ(Empty.InactiveHash, 0u);
	EXPECT_EQ(Empty.ActorsXor, 0u);
}

TEST(HostMigrationStateHash, RecordOrderChangesNoHash)
{
	FRandomStream Random(9);
	const FHostMigrationSnapshot Snapshot = MakeSnapshot(Random, 30, 8, 5, 4);
	const FHostMigrationStateHashes Hashes = HashesOf(Snapshot);

	FHostMigrationSnapshot Permuted = Snapshot;
	Reverse(Permuted.Actors);
	Reverse(Permuted.Players);
	Reverse(Permuted.InactivePlayers);
	Permuted.Actors.Swap(0, 7);
	EXPECT_TRUE(HashesOf(Permuted) == Hashes);
}

TEST(HostMigrationStateHash, WhatEachHashCovers)
{
	FRandomStream Random(13);
	const FHostMigrationSnapshot Base = MakeSnapshot(Random, 4, 8, 2, 2);
	const FHostMigrationStateHashes BaseHashes = HashesOf(Base);

	struct FCase
	{
		const char* Name;
		void (*Change)(FHostMigrationSnapshot&);
		bool bStateHashChanges;
	};
	const FCase Cases[] = {
		{ "a kept player's countdown", [](FHostMigrationSnapshot& S) { S.InactivePlayers[0].SecondsLeft -= 3.0f; }, false },
		{ "a kept player's countdown reaching negative zero", [](FHostMigrationSnapshot& S) { S.InactivePlayers[0].SecondsLeft = -0.0f; }, false },
		{ "world time", [](FHostMigrationSnapshot& S) { S.WorldTime += 1.0; }, false },
		{ "host URL options", [](FHostMigrationSnapshot& S) { S.HostURLOptions = TEXT("?Game=Other"); }, false },
		{ "a kept player's state", [](FHostMigrationSnapshot& S) { S.InactivePlayers[0].State.Add(1); }, true },
		{ "the order of destroyed ids", [](FHostMigrationSnapshot& S) { S.DestroyedActorIds.Swap(0, 1); }, true },
		{ "epoch", [](FHostMigrationSnapshot& S) { S.Epoch += 1; }, true },
		{ "map path", [](FHostMigrationSnapshot& S) { S.MapPath = TEXT("/Game/Maps/Other"); }, true },
		{ "match state", [](FHostMigrationSnapshot& S) { S.MatchState = TEXT("WaitingPostMatch"); }, true },
		{ "an actor's transform", [](FHostMigrationSnapshot& S) { S.Actors[2].Transform.AddToTranslation(FVector(0.5, 0.0, 0.0)); }, true },
		{ "an actor's attach socket", [](FHostMigrationSnapshot& S) { S.Actors[1].AttachSocket = TEXT("spine"); }, true },
		{ "a player's pawn", [](FHostMigrationSnapshot& S) { S.Players[1].PawnId = FGuid(1, 1, 1, 1); }, true },
		{ "an active player's seconds left", [](FHostMigrationSnapshot& S) { S.Players[0].SecondsLeft = 1.0f; }, true },
	};
	for (const FCase& Case : Cases)
	{
		FHostMigrationSnapshot Changed = Base;
		Case.Change(Changed);
		EXPECT_EQ(HashesOf(Changed).StateHash != BaseHashes.StateHash, Case.bStateHashChanges) << Case.Name;
	}
}
