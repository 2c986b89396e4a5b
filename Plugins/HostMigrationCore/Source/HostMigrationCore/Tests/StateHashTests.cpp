// State hashes: host and client must compute them bit for bit alike, over the non-persistent form of
// each record, independent of record order.
#include "HostMigrationRecordFactory.h"
#include "HostMigrationSerializer.h"

#include "Serialization/MemoryWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <cstring>
#include <type_traits>

namespace
{
	using namespace HostMigrationTest;

	/** zlib's own CRC-32 of bytes, as a peer built on another zlib would compute it. */
	uint32 ZlibCrc(const TArray<uint8>& Bytes)
	{
		// Starts from a CRC of 0, so an empty array gives 0, the CRC-32 of no bytes.
		return (uint32)crc32(0L, Bytes.GetData(), (uInt)Bytes.Num());
	}

	template<typename T>
	TArray<uint8> NonPersistentBytes(const T& Record)
	{
		TArray<uint8> Bytes;
		// The flag matters because a record's net id is written differently to a non-persistent
		// archive than to the payload, so the same record gives other bytes and another CRC.
		FMemoryWriter Writer(Bytes, /*bIsPersistent*/ false);
		// The archive operator serves loading and saving alike and so takes a non-const reference.
		// A writer reads the record without changing it, which is what makes the cast acceptable
		// here.
		Writer << const_cast<T&>(Record);
		return Bytes;
	}

	template<typename T>
	void Reverse(TArray<T>& Array)
	{
		// An empty array gives High = -1 and the loop does not run. With an odd count the middle
		// element stays where it is.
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
	// The second and third rows swap the arguments and expect different values, so Combine is not
	// symmetric and its callers must keep the order of what they pass.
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

TEST(HostMigrationStateHash, EachRecordsHashIsMixedWithItsKeyBeforeTheXor)
{
	// Computed apart from this code: the 64-bit MurmurHash3 finaliser of (key << 32 | hash), its
	// two halves XORed.
	struct FCase
	{
		uint32 Hash;
		uint32 Key;
		uint32 Expected;
	};
	// Zero hash with zero key stays zero through every shift and multiply of the finaliser, so
	// such a record would add nothing to the XOR. The last row mixes the 64-bit value
	// 0x00000001DEADBEEF.
	const FCase Cases[] = {
		{ 0x00000000u, 0x00000000u, 0x00000000u },
		{ 0x00000001u, 0x00000000u, 0x809477D0u },
		{ 0x00000000u, 0x00000001u, 0xB0658A0Fu },
		{ 0xFFFFFFFFu, 0xFFFFFFFFu, 0x2F372D2Au },
		{ 0x12345678u, 0x9ABCDEF0u, 0x158CBC7Du },
		{ 0xDEADBEEFu, 0x00000001u, 0x5E2A3156u },
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(HostMigration::MixRecordHash(Case.Hash, Case.Key), Case.Expected) << std::hex << Case.Hash << ", " << Case.Key;
	}
	// An actor's key is its id's words, each but the first times an odd constant, XORed; a
	// player's is the CRC-32 of its key's text.
	EXPECT_EQ(HostMigration::ActorTerm(0x12345678u, FGuid(1, 2, 3, 4)), HostMigration::MixRecordHash(0x12345678u, 0xA76714F2u));
	// Five one-byte characters with no count and no terminator. PlayerTerm must therefore hash the
	// bare text of the key it is given, with its case as it stands.
	const TArray<uint8> Alice = { 'A', 'l', 'i', 'c', 'e' };
	EXPECT_EQ(HostMigration::PlayerTerm(0x12345678u, TEXT("Alice")), HostMigration::MixRecordHash(0x12345678u, ZlibCrc(Alice)));
}

TEST(HostMigrationStateHash, RecordHashIsZlibCrcOfTheNonPersistentForm)
{
	FRandomStream Random(3);
	FMigratedActorRecord Actor = MakeActor(Random, MakeId(1), 40);
	Actor.ControllingPlayerId = MakeNetId(TEXT("Alice"));
	FMigratedPlayerRecord Player = MakePlayer(Random, 1, 20);
	// The saved actor carries a net id of its own, so the non-persistent form must also reach ids
	// nested inside a player.
	Player.SavedActors.Add(Actor);

	EXPECT_EQ(HostMigration::HashSerialized(Actor), ZlibCrc(NonPersistentBytes(Actor)));
	EXPECT_EQ(HostMigration::HashSerialized(Player), ZlibCrc(NonPersistentBytes(Player)));
	// The net id's network form differs from the payload's, so hashing the payload bytes is wrong.
	EXPECT_NE(HostMigration::HashSerialized(Player), ZlibCrc(Encode(Player)));

	// Records of every text width and net id, alone and as a player's saved actors.
	FMigratedActorRecord Wide = MakeActor(Random, MakeId(2), 0);
	// One character outside ASCII makes Unreal save the whole string as two-byte characters with a
	// negative count: five letters and the terminator become a count of -6 and 12 bytes. A hash
	// that assumed narrow text would differ here.
	Wide.AttachComponent = TEXT("Hand\u00E9");
	Wide.OwningPlayerId = MakeNetId(TEXT("Bob"));
	// Left at its defaults, so unset ids and strings are hashed as well.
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
	// Differs from Settled in this field alone. HashInactive has to hash Kept as though the field
	// were 0, or the expected term built from Settled's bytes would not match.
	Kept.SecondsLeft = 30.0f;
	FMigratedPlayerRecord Settled = Carrying;
	Settled.SecondsLeft = 0.0f;
	const FString KeptKey = HostMigrationPlayerKey(Kept.NetId);
	// A single record's result is its bare term, so the XOR starts from 0 and nothing else, such
	// as a count, is mixed in.
	EXPECT_EQ(HostMigration::HashInactive({ Kept }), HostMigration::PlayerTerm(ZlibCrc(NonPersistentBytes(Settled)), KeptKey));
	// Kept is a copy of Player's record, so both terms use the same key and differ through their
	// record hashes alone. Player is expected with its bytes unchanged, which holds as long as its
	// SecondsLeft is already zero.
	EXPECT_EQ(HostMigration::HashInactive({ Kept, Player }), HostMigration::PlayerTerm(ZlibCrc(NonPersistentBytes(Settled)), KeptKey)
		^ HostMigration::PlayerTerm(ZlibCrc(NonPersistentBytes(Player)), HostMigrationPlayerKey(Player.NetId)));
}

TEST(HostMigrationStateHash, GlobalPartsHashKnownBytes)
{
	const TArray<FGuid> Destroyed = { FGuid(1, 2, 3, 4) };
	const TArray<uint8> GameMode = { 9, 8 };
	// An empty array still contributes its four-byte zero count. Without it, bytes could move
	// between the game mode's and the game state's arrays and leave the hash unchanged.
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
	// The parts are hashed as one run of 53 bytes: 4 for the epoch, 12 for the map, 20 for the
	// ids, 6 and 4 for the two states, 7 for the match state. String counts include the
	// terminator, so the seven characters of "/Game/M" are counted as 8. Reordering the parts or
	// changing an encoding changes the hash.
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
		// The index keeps the plain record hash, while the total takes the term mixed with the id.
		// The two must not be confused when a total is updated from the index.
		ActorsXor ^= HostMigration::ActorTerm(Hash, Record.Id);
		ASSERT_NE(Hashes.ActorHashes.Find(Record.Id), nullptr);
		EXPECT_EQ(*Hashes.ActorHashes.Find(Record.Id), Hash);
	}
	uint32 PlayersXor = 0;
	for (const FMigratedPlayerRecord& Record : Snapshot.Players)
	{
		const uint32 Hash = HostMigration::HashSerialized(Record);
		PlayersXor ^= HostMigration::PlayerTerm(Hash, HostMigrationPlayerKey(Record.NetId));
		// Looking up the lowered key must find the entry even if the record's own key has
		// capitals.
		const FString LowerKey = HostMigrationPlayerKey(Record.NetId).ToLower();
		ASSERT_NE(Hashes.PlayerHashes.Find(LowerKey), nullptr) << "player keys ignore case";
		EXPECT_EQ(*Hashes.PlayerHashes.Find(LowerKey), Hash);
		ASSERT_NE(Hashes.PlayerIds.Find(LowerKey), nullptr);
		EXPECT_TRUE(*Hashes.PlayerIds.Find(LowerKey) == Record.NetId);
	}
	// Together with the lookups above, equal counts show that the index has no surplus entries and
	// that no two records shared a key.
	EXPECT_EQ(Hashes.ActorHashes.Num(), Snapshot.Actors.Num());
	EXPECT_EQ(Hashes.PlayerHashes.Num(), Snapshot.Players.Num());
	EXPECT_EQ(Hashes.ActorsXor, ActorsXor);
	EXPECT_EQ(Hashes.PlayersXor, PlayersXor);
	EXPECT_EQ(Hashes.GlobalsHash, HostMigration::HashGlobalParts(Snapshot.Epoch, Snapshot.MapPath, Snapshot.DestroyedActorIds,
		Snapshot.GameModeState, Snapshot.GameStateState, Snapshot.MatchState));
	EXPECT_EQ(Hashes.InactiveHash, HostMigration::HashInactive(Snapshot.InactivePlayers));
	// Actors pair with players and globals with inactive players before the two results are
	// combined. Since Combine depends on argument order, this nesting is part of what two peers
	// must agree on.
	EXPECT_EQ(Hashes.StateHash, HostMigration::Combine(HostMigration::Combine(ActorsXor, PlayersXor),
		HostMigration::Combine(Hashes.GlobalsHash, Hashes.InactiveHash)));

	FHostMigrationStateHashes Empty;
	HostMigration::HashSnapshot(FHostMigrationSnapshot(), Empty);
	// An XOR over no records is 0, with no seed added for an empty list.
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
	// Done after the reversal, so the new order is not simply the old one backwards.
	// DestroyedActorIds is left alone because its order does count.
	Permuted.Actors.Swap(0, 7);
	// Passes only if comparing two sets of hashes ignores the order in which their records were
	// indexed.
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
		// The lambdas below capture nothing, which lets them convert to a plain function pointer.
		void (*Change)(FHostMigrationSnapshot&);
		bool bStateHashChanges;
	};
	// The first four rows must leave the state hash alone and the rest must change it. Negative
	// zero compares equal to zero but has its sign bit set, so the countdown has to be written as
	// positive zero before hashing. SecondsLeft is left out for kept players but counts for active
	// ones. Destroyed ids are hashed as one run of bytes, so swapping two of them shows.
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
		// A fresh copy for each case keeps one edit from hiding or causing the result of the next.
		FHostMigrationSnapshot Changed = Base;
		Case.Change(Changed);
		EXPECT_EQ(HashesOf(Changed).StateHash != BaseHashes.StateHash, Case.bStateHashChanges) << Case.Name;
	}
}

namespace
{
	/** Records of each list of equal length, so that one edit changes each one's CRC by the same bits. */
	FHostMigrationSnapshot SnapshotOfEqualLengthRecords()
	{
		FRandomStream Random(17);
		FHostMigrationSnapshot Snapshot = MakeSnapshot(Random, 4, 8, 2, 2);
		// How a flipped bit changes a CRC depends on how many bytes follow it, not on what the
		// other bytes are. Giving the records the same class path and attachment strings makes
		// their lengths match, so a flip at the same place changes their CRCs by the same amount.
		auto Even = [](FMigratedActorRecord& Record)
		{
			Record.ClassPath = TEXT("/Script/Arena.ArenaDoor");
			Record.AttachParentId = FGuid();
			Record.AttachComponent.Reset();
			Record.AttachSocket.Reset();
		};
		for (FMigratedActorRecord& Record : Snapshot.Actors)
		{
			Even(Record);
		}
		for (FMigratedPlayerRecord& Record : Snapshot.InactivePlayers)
		{
			// A saved actor lies within its player's bytes, so its length shifts the player's too.
			// The list must hold at least one saved actor per kept player.
			Even(Record.SavedActors[0]);
		}
		return Snapshot;
	}

	/** What records were joined by before their hashes were mixed with their keys: the plain XOR. */
	template<typename T>
	uint32 PlainXor(const TArray<T>& Records)
	{
		uint32 Xor = 0;
		for (const T& Record : Records)
		{
			T Settled = Record;
			// The branch has to be discarded at compile time, because T need not have a
			// SecondsLeft member when it is another record type.
			if constexpr (std::is_same_v<T, FMigratedPlayerRecord>)
			{
				// Follows HashInactive, which leaves the countdown out. It also applies to active
				// players, where it does no harm because the base and the changed list are treated
				// alike.
				Settled.SecondsLeft = 0.0f;
			}
			Xor ^= HostMigration::HashSerialized(Settled);
		}
		return Xor;
	}
}

TEST(HostMigrationStateHash, TwoRecordsChangedByTheSameBitsChangeTheStateHash)
{
	const FHostMigrationSnapshot Base = SnapshotOfEqualLengthRecords();
	const uint32 BaseHash = HashesOf(Base).StateHash;
	struct FCase
	{
		const char* Name;
		void (*Change)(FHostMigrationSnapshot&);
	};
	// Each pair changes one bit at the same place: their CRCs change alike, so a plain XOR of
	// them would not change at all.
	const FCase Cases[] = {
		{ "one door opens while another closes", [](FHostMigrationSnapshot& S) { S.Actors[1].State[0] ^= 1; S.Actors[3].State[0] ^= 1; } },
		{ "two players each score a point", [](FHostMigrationSnapshot& S) { S.Players[0].State[4] ^= 1; S.Players[1].State[4] ^= 1; } },
		{ "two kept players lose the same item", [](FHostMigrationSnapshot& S) { S.InactivePlayers[0].State[2] ^= 0x80; S.InactivePlayers[1].State[2] ^= 0x80; } },
		{ "two actors move alike", [](FHostMigrationSnapshot& S) {
			 // The lowest bit of X is flipped in both actors, so 1.0 would become 1 + 2^-52.
			 // Adding the same distance instead would flip different bits in two different
			 // coordinates, and their CRCs would no longer change alike.
			 for (const int32 Index : { 0, 2 })
			 {
				 FTransform& Transform = S.Actors[Index].Transform;
				 uint64 Bits = 0;
				 const double X = Transform.GetTranslation().X;
				 // Copying the bytes reads the double's bits without breaking the aliasing rules
				 // that a pointer cast would.
				 std::memcpy(&Bits, &X, sizeof(Bits));
				 Bits ^= 1;
				 double Moved = 0.0;
				 std::memcpy(&Moved, &Bits, sizeof(Moved));
				 Transform.SetTranslation(FVector(Moved, Transform.GetTranslation().Y, Transform.GetTranslation().Z));
			 }
		 } },
	};
	for (const FCase& Case : Cases)
	{
		FHostMigrationSnapshot Changed = Base;
		Case.Change(Changed);
		// These checks prove the premise for all three lists. If two CRCs H1 and H2 both change by
		// D, then (H1 ^ D) ^ (H2 ^ D) = H1 ^ H2, so the plain XOR misses the edit. Were that not
		// so, the final check would show nothing about mixing in the keys.
		ASSERT_EQ(PlainXor(Changed.Actors), PlainXor(Base.Actors)) << Case.Name;
		ASSERT_EQ(PlainXor(Changed.Players), PlainXor(Base.Players)) << Case.Name;
		ASSERT_EQ(PlainXor(Changed.InactivePlayers), PlainXor(Base.InactivePlayers)) << Case.Name;
		// Shows that the edit did reach the encoded snapshot, so an equal state hash would mean a
		// missed change and not an edit without effect.
		ASSERT_NE(Encode(Changed), Encode(Base)) << Case.Name;
		EXPECT_NE(HashesOf(Changed).StateHash, BaseHash) << Case.Name;
	}
}

namespace
{
	/** One step of a script run on an actor hash index and on a map side by side. */
	struct FIndexStep
	{
		enum class EOp : uint8
		{
			Add,
			Remove,
			Reset,
			Reserve,
		};
		EOp Op;
		FGuid Id;
		// For a Reserve step this holds the number of entries to reserve. Reset uses neither this
		// nor the id.
		uint32 Hash = 0;
	};

	/** Everything a user of the index can see, checked against the map after every step. */
	void ExpectSameAsMap(const FHostMigrationActorHashes& Index, const TMap<FGuid, uint32>& Map, const TArray<FGuid>& Ids, const char* Name, int32 Step)
	{
		// A failed ASSERT returns from this helper alone, so the caller has to ask for fatal
		// failures itself.
		ASSERT_EQ(Index.Num(), Map.Num()) << Name << ", step " << Step;
		EXPECT_EQ(Index.IsEmpty(), Map.IsEmpty()) << Name << ", step " << Step;
		// Order is compared as well as content: the index must iterate in the map's slot order,
		// both through range-for and through its explicit iterator.
		TArray<TPair<FGuid, uint32>> IndexOrder;
		for (const FHostMigrationActorHashes::FEntry& Entry : Index)
		{
			IndexOrder.Add({ Entry.Key, Entry.Value });
		}
		TArray<TPair<FGuid, uint32>> IteratorOrder;
		for (FHostMigrationActorHashes::TConstIterator It = Index.CreateConstIterator(); It; ++It)
		{
			IteratorOrder.Add({ It.Key(), It.Value() });
		}
		TArray<TPair<FGuid, uint32>> MapOrder;
		for (const auto& Pair : Map)
		{
			MapOrder.Add({ Pair.Key, Pair.Value });
		}
		// These must stop the helper on a mismatch, because the loop below indexes all three
		// arrays by the map's count.
		ASSERT_EQ(IndexOrder.Num(), MapOrder.Num()) << Name << ", step " << Step;
		ASSERT_EQ(IteratorOrder.Num(), MapOrder.Num()) << Name << ", step " << Step;
		for (int32 At = 0; At < MapOrder.Num(); ++At)
		{
			EXPECT_TRUE(IndexOrder[At].Key == MapOrder[At].Key) << Name << ", step " << Step << ", slot " << At;
			EXPECT_EQ(IndexOrder[At].Value, MapOrder[At].Value) << Name << ", step " << Step << ", slot " << At;
			EXPECT_TRUE(IteratorOrder[At].Key == MapOrder[At].Key) << Name << ", step " << Step << ", slot " << At;
		}
		for (const FGuid& Id : Ids)
		{
			const uint32* InMap = Map.Find(Id);
			const uint32* InIndex = Index.Find(Id);
			// Has to be fatal: once both sides agree on whether the id is there, InIndex can be
			// dereferenced whenever InMap is set.
			ASSERT_EQ(InIndex != nullptr, InMap != nullptr) << Name << ", step " << Step << ", id " << *Id.ToString();
			EXPECT_EQ(Index.Contains(Id), InMap != nullptr) << Name << ", step " << Step;
			if (InMap)
			{
				EXPECT_EQ(*InIndex, *InMap) << Name << ", step " << Step << ", id " << *Id.ToString();
			}
		}
	}

	void RunIndexScript(const char* Name, const TArray<FIndexStep>& Steps)
	{
		FHostMigrationActorHashes Index;
		TMap<FGuid, uint32> Map;
		// The distinct ids in order of first use. Reset and Reserve steps bring in the all-zero
		// id, so a script that opens with Reserve has that as Ids[0], whether or not it was ever
		// added.
		TArray<FGuid> Ids;
		TSet<FGuid> Seen;
		for (const FIndexStep& Step : Steps)
		{
			bool bAlreadySeen = false;
			Seen.Add(Step.Id, &bAlreadySeen);
			if (!bAlreadySeen)
			{
				Ids.Add(Step.Id);
			}
		}
		// An id never added is looked up too.
		Ids.Add(FGuid(0xABCDEF01u, 2, 3, 4));
		for (int32 At = 0; At < Steps.Num(); ++At)
		{
			const FIndexStep& Step = Steps[At];
			switch (Step.Op)
			{
			case FIndexStep::EOp::Add:
				EXPECT_EQ(Index.Add(Step.Id, Step.Hash), Step.Hash) << Name << ", step " << At;
				Map.Add(Step.Id, Step.Hash);
				break;
			case FIndexStep::EOp::Remove:
				// Both return how many entries were removed, so an absent id must give 0 and a
				// present one 1.
				EXPECT_EQ(Index.Remove(Step.Id), Map.Remove(Step.Id)) << Name << ", step " << At;
				break;
			case FIndexStep::EOp::Reset:
				Index.Reset();
				Map.Reset();
				break;
			case FIndexStep::EOp::Reserve:
				Index.Reserve((int32)Step.Hash);
				// The map is given the same reservation, since reserving can affect which slots
				// later additions take and so the order that is compared.
				Map.Reserve((int32)Step.Hash);
				break;
			}
			ExpectSameAsMap(Index, Map, Ids, Name, At);
			// Stops the script at the first fatal mismatch, since later steps would mostly repeat
			// it. The check covers the whole running test, so a fatal failure in an earlier script
			// also ends this one after its first step.
			if (::testing::Test::HasFatalFailure())
			{
				return;
			}
		}
		// The script's additions alone, appended in turn into an index used and reset before, are
		// what adding them leaves; and that index goes on taking changes like the map.
		{
			FHostMigrationActorHashes Appended;
			for (uint32 Serial = 0; Serial < 50; ++Serial)
			{
				Appended.Add(MakeId(0x9000u + Serial), Serial);
			}
			// Leaves a freed slot behind, so that Reset has both entries and a free slot to forget
			// before the appending starts.
			Appended.Remove(MakeId(0x9003u));
			Appended.Reset();
			TMap<FGuid, uint32> Added;
			for (const FIndexStep& Step : Steps)
			{
				if (Step.Op == FIndexStep::EOp::Add)
				{
					// An id may be appended more than once, as in the script that adds id 2 with
					// 20 and later with 21. The outcome must be the map's: the first slot with the
					// last hash.
					Appended.Append(Step.Id, Step.Hash);
					Added.Add(Step.Id, Step.Hash);
				}
			}
			// Ends the run of appends. No lookup, removal or iteration is made between the first
			// Append and this call.
			Appended.FinishAppend();
			// Steps -1 and -2 in a failure message stand for the check right after appending and
			// the one after further changes.
			ExpectSameAsMap(Appended, Added, Ids, Name, -1);
			// Gives 0 on both sides when the first step's id was never added. If it was, its slot
			// is now free and the next new id has to take it just as in the map.
			EXPECT_EQ(Appended.Remove(Ids[0]), Added.Remove(Ids[0])) << Name;
			Appended.Add(FGuid(1, 1, 1, 1), 5u);
			Added.Add(FGuid(1, 1, 1, 1), 5u);
			Appended.Add(Ids[0], 6u);
			Added.Add(Ids[0], 6u);
			ExpectSameAsMap(Appended, Added, Ids, Name, -2);
			Appended.Reset();
			// Finishing with nothing appended must leave a usable empty index.
			Appended.FinishAppend();
			EXPECT_EQ(Appended.Num(), 0) << Name;
			EXPECT_EQ(Appended.Find(Ids[0]), nullptr) << Name;
		}

		// A copy is the same index; a moved-from one is empty and takes entries again.
		const FHostMigrationActorHashes Copy = Index;
		ExpectSameAsMap(Copy, Map, Ids, Name, Steps.Num());
		FHostMigrationActorHashes Moved = MoveTemp(Index);
		ExpectSameAsMap(Moved, Map, Ids, Name, Steps.Num());
		EXPECT_EQ(Index.Num(), 0) << Name;
		EXPECT_EQ(Index.Find(Ids[0]), nullptr) << Name;
		EXPECT_EQ(Index.Remove(Ids[0]), 0) << Name;
		// The lookups before this must cope with an index whose contents were moved away, and this
		// addition must build it up again from nothing.
		Index.Add(Ids[0], 7u);
		ASSERT_NE(Index.Find(Ids[0]), nullptr) << Name;
		EXPECT_EQ(*Index.Find(Ids[0]), 7u) << Name;
		EXPECT_EQ(Index.Num(), 1) << Name;
	}
}

TEST(HostMigrationStateHash, ActorHashIndexBehavesAsAMapInEveryScript)
{
	using EOp = FIndexStep::EOp;
	auto Add = [](const FGuid& Id, uint32 Hash) { return FIndexStep{ EOp::Add, Id, Hash }; };
	auto Remove = [](const FGuid& Id) { return FIndexStep{ EOp::Remove, Id, 0 }; };
	const FIndexStep Reset{ EOp::Reset, FGuid(), 0 };
	auto Reserve = [](int32 Count) { return FIndexStep{ EOp::Reserve, FGuid(), (uint32)Count }; };
	FRandomStream Random(41);

	struct FScript
	{
		const char* Name;
		TArray<FIndexStep> Steps;
	};
	TArray<FScript> Scripts;
	{
		// The reference points into Scripts and would dangle once another script made the array
		// grow, so its use is confined to this block.
		FScript& Script = Scripts.Add_GetRef({ "ids added in order", {} });
		for (uint32 Serial = 0; Serial < 100; ++Serial)
		{
			Script.Steps.Add(Add(MakeId(Serial), Serial * 7u));
		}
	}
	// Ends in the order 1, 2, 3, 4 with hashes 11, 21, 30 and 40. Adding a present id neither
	// moves it nor uses a slot.
	Scripts.Add({ "an id added again keeps its slot and takes the new hash",
		{ Add(MakeId(1), 10), Add(MakeId(2), 20), Add(MakeId(3), 30), Add(MakeId(2), 21), Add(MakeId(1), 11), Add(MakeId(4), 40) } });
	// Ids 0 to 4 fill slots 0 to 4. Removing 1 and then 3 sends id 10 to slot 3 and 11 to slot 1,
	// while 12 opens slot 5. Removing 0, 4 and 12 then sends 4 to slot 5, 13 to slot 4 and 14 to
	// slot 0, and 15 opens slot 6. Iteration gives 14, 11, 2, 10, 13, 4, 15.
	Scripts.Add({ "freed slots are reused, most recently freed first",
		{ Add(MakeId(0), 0), Add(MakeId(1), 1), Add(MakeId(2), 2), Add(MakeId(3), 3), Add(MakeId(4), 4), Remove(MakeId(1)),
			Remove(MakeId(3)), Add(MakeId(10), 10), Add(MakeId(11), 11), Add(MakeId(12), 12), Remove(MakeId(0)), Remove(MakeId(4)),
			Remove(MakeId(12)), Add(MakeId(4), 44), Add(MakeId(13), 13), Add(MakeId(14), 14), Add(MakeId(15), 15) } });
	Scripts.Add({ "ids that are not there, removed from an empty index and from one in use",
		{ Remove(MakeId(5)), Add(MakeId(5), 5), Remove(MakeId(6)), Remove(MakeId(5)), Remove(MakeId(5)), Add(MakeId(6), 6) } });
	// Id 1 is removed last, so its slot 0 is reused first, by id 2. Iteration gives 2, 1, 3, the
	// first two in the reverse of their first order.
	Scripts.Add({ "everything removed, then added again",
		{ Add(MakeId(1), 1), Add(MakeId(2), 2), Remove(MakeId(2)), Remove(MakeId(1)), Add(MakeId(2), 3), Add(MakeId(1), 4), Add(MakeId(3), 5) } });
	// The first Reset comes while a slot is free, and the two Resets in a row cover resetting an
	// index that is already empty.
	Scripts.Add({ "reset, then used again", { Add(MakeId(1), 1), Add(MakeId(2), 2), Remove(MakeId(1)), Reset, Add(MakeId(2), 9), Add(MakeId(3), 3),
		Remove(MakeId(2)), Add(MakeId(1), 8), Reset, Reset, Add(MakeId(7), 7) } });
	{
		// Ids that differ in a single word, in each word in turn, and ids that differ only in high bits.
		FScript& Script = Scripts.Add_GetRef({ "ids that differ in one word", {} });
		for (uint32 Serial = 1; Serial <= 40; ++Serial)
		{
			Script.Steps.Add(Add(FGuid(Serial, 0, 0, 0), Serial));
			Script.Steps.Add(Add(FGuid(0, Serial, 0, 0), Serial + 100));
			Script.Steps.Add(Add(FGuid(0, 0, Serial, 0), Serial + 200));
			Script.Steps.Add(Add(FGuid(0, 0, 0, Serial), Serial + 300));
			// Shifting by 24 leaves the low bits of both words zero, so a lookup that used those
			// bits alone would put all of these ids in one place.
			Script.Steps.Add(Add(FGuid(Serial << 24, 0, 0, Serial << 24), Serial + 400));
		}
		// The all-zero id is an ordinary key, so the index cannot use it to mark an empty place.
		Script.Steps.Add(Add(FGuid(), 999));
		for (uint32 Serial = 1; Serial <= 40; Serial += 3)
		{
			Script.Steps.Add(Remove(FGuid(0, 0, Serial, 0)));
			// This id is still present, so its hash is replaced in place while the removal just
			// before has left another slot free.
			Script.Steps.Add(Add(FGuid(0, Serial, 0, 0), Serial + 500));
		}
	}
	{
		// Past several growths of the lookup, with removals and additions between them.
		FScript& Script = Scripts.Add_GetRef({ "growing past many lookup sizes with removals between", {} });
		// Tracks which ids are present, so that removals and repeated additions pick ids that
		// exist.
		TArray<FGuid> Live;
		for (int32 Step = 0; Step < 3000; ++Step)
		{
			// The count is tested first, so nothing is picked from an empty list. About 8 in 32
			// steps remove, 3 in 32 update and 21 in 32 add, leaving some 1200 ids after 3000
			// steps.
			if (Live.Num() > 0 && Random.RandHelper(4) == 0)
			{
				const int32 Pick = Random.RandHelper(Live.Num());
				Script.Steps.Add(Remove(Live[Pick]));
				// The order of Live does not matter, so the last id can fill the gap instead of
				// shifting the rest.
				Live.RemoveAtSwap(Pick);
			}
			else if (Live.Num() > 0 && Random.RandHelper(8) == 0)
			{
				Script.Steps.Add(Add(Live[Random.RandHelper(Live.Num())], (uint32)Step));
			}
			else
			{
				Live.Add(RandomId(Random));
				Script.Steps.Add(Add(Live.Last(), (uint32)Step));
			}
		}
	}
	{
		FScript& Script = Scripts.Add_GetRef({ "reserved ahead, then filled past it", { Reserve(16) } });
		for (uint32 Serial = 0; Serial < 40; ++Serial)
		{
			Script.Steps.Add(Add(MakeId(Serial), Serial));
		}
		Script.Steps.Add(Reset);
		Script.Steps.Add(Reserve(4));
		Script.Steps.Add(Add(MakeId(3), 3));
		// Reserving with an entry in place must keep that entry findable and in order.
		Script.Steps.Add(Reserve(100));
		Script.Steps.Add(Add(MakeId(2), 2));
		Script.Steps.Add(Remove(MakeId(3)));
		// Reserves while the slot of id 3 is free. Id 5 must then come where the map puts it in
		// iteration order.
		Script.Steps.Add(Reserve(1000));
		Script.Steps.Add(Add(MakeId(5), 5));
	}
	for (const FScript& Script : Scripts)
	{
		RunIndexScript(Script.Name, Script.Steps);
	}
}

TEST(HostMigrationStateHash, RecordHashIsTheSameAtEverySizeAroundHowItIsTaken)
{
	// A record is hashed in one run when it is small and piece by piece in place when it is large;
	// both must give the CRC of its non-persistent form at every size across the line between
	// them, with and without net ids in either place.
	FRandomStream Random(43);
	struct FIds
	{
		const char* Name;
		bool bControlling;
		bool bOwning;
	};
	const FIds IdCases[] = { { "no net ids", false, false }, { "a controlling player", true, false }, { "an owning player", false, true },
		{ "both", true, true } };
	for (const FIds& Ids : IdCases)
	{
		FMigratedActorRecord Base = MakeActor(Random, MakeId(1), 0);
		Base.AttachComponent = TEXT("Mesh");
		if (Ids.bControlling)
		{
			Base.ControllingPlayerId = MakeNetId(TEXT("Pilot"));
		}
		if (Ids.bOwning)
		{
			Base.OwningPlayerId = MakeNetId(TEXT("Owner"));
		}
		// The size of the form before any state bytes are added. Each wanted size is reached by
		// filling State with the difference: with a base of 200, a form of 960 needs 760 bytes.
		// Sizes below the base, such as 0 and 1, get an empty state.
		const int32 BaseSize = NonPersistentBytes(Base).Num();
		FHostMigrationSnapshot Snapshot;
		TArray<int32> Sizes = { 0, 1, 64, 512, 900, 2000, 4096, 70000 };
		// Goes up one byte at a time, so an off-by-one where the hashing changes method within
		// this range would show. With the eight sizes above, that makes 149 records for each
		// choice of net ids.
		for (int32 Size = 960; Size <= 1100; ++Size)
		{
			Sizes.Add(Size);
		}
		for (const int32 FormSize : Sizes)
		{
			FMigratedActorRecord Record = Base;
			// Numbered from 1 by position, so the ids are distinct and no record replaces another
			// in the index.
			Record.Id = MakeId((uint32)Snapshot.Actors.Num() + 1);
			Record.State = RandomBytes(Random, FormSize > BaseSize ? FormSize - BaseSize : 0);
			Snapshot.Actors.Add(Record);
		}
		TArray<uint8> Compressed;
		int32 UncompressedSize = 0;
		FHostMigrationStateHashes Hashes;
		// Fills the index by a second route, hashing the records along with compressing the
		// snapshot. Its hashes must equal those HashSerialized gives for the same records.
		ASSERT_TRUE(HostMigration::CompressAndHashSnapshot(Snapshot, Compressed, UncompressedSize, Hashes)) << Ids.Name;
		for (const FMigratedActorRecord& Record : Snapshot.Actors)
		{
			// Measured again for the message, because a record smaller than the base size is
			// longer than the size asked for.
			const int32 FormSize = NonPersistentBytes(Record).Num();
			const uint32 Expected = ZlibCrc(NonPersistentBytes(Record));
			EXPECT_EQ(HostMigration::HashSerialized(Record), Expected) << Ids.Name << ", " << FormSize << " bytes";
			ASSERT_NE(Hashes.ActorHashes.Find(Record.Id), nullptr) << Ids.Name;
			EXPECT_EQ(*Hashes.ActorHashes.Find(Record.Id), Expected) << Ids.Name << ", " << FormSize << " bytes";
		}
	}
}
