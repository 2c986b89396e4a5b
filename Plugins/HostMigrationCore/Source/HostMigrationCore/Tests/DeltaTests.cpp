// Deltas: the host builds them from two hash indexes, the client applies them onto its snapshot and
// must end with exactly the host's records and index, or refuse and keep what it had.
#include "HostMigrationRecordFactory.h"
#include "HostMigrationSerializer.h"

#include <gtest/gtest.h>
#include <functional>

namespace
{
	using namespace HostMigrationTest;

	// Indexes the snapshot from scratch. Comparing this with an index that ApplyDelta has updated
	// in steps shows whether the two still agree.
	FHostMigrationStateHashes HashesOf(const FHostMigrationSnapshot& Snapshot)
	{
		FHostMigrationStateHashes Hashes;
		HostMigration::HashSnapshot(Snapshot, Hashes);
		return Hashes;
	}

	FHostMigrationDelta DeltaBetween(const FHostMigrationSnapshot& Base, const FHostMigrationSnapshot& Newer)
	{
		FHostMigrationDelta Delta;
		// The base goes in only as hashes: the records to send all come from the newer snapshot,
		// and the base index is enough to tell which of them changed and which are gone. Mind the
		// order, newer hashes before base hashes.
		HostMigration::BuildDelta(Newer, HashesOf(Newer), HashesOf(Base), Delta);
		return Delta;
	}

	/** The delta as the client gets it: through its bytes. */
	FHostMigrationDelta OverTheWire(const FHostMigrationDelta& Delta)
	{
		const TArray<uint8> Bytes = Encode(Delta);
		FHostMigrationDelta Read;
		EXPECT_TRUE(HostMigration::DecodeDelta(Bytes.GetData(), Bytes.Num(), Read));
		return Read;
	}

	// Looks at the record lists and the two change flags only. Epoch, map, URL options, world time
	// and state hash travel in every delta and do not count as content here.
	bool IsEmptyButHeader(const FHostMigrationDelta& Delta)
	{
		return Delta.ChangedActors.IsEmpty() && Delta.RemovedActorIds.IsEmpty() && Delta.ChangedPlayers.IsEmpty()
			&& Delta.RemovedPlayers.IsEmpty() && !Delta.bGlobalsChanged && !Delta.bInactiveChanged;
	}

	/** Same records by key, same global parts, inactive list and header fields. */
	void ExpectSameMatch(const FHostMigrationSnapshot& Actual, const FHostMigrationSnapshot& Expected, const FString& Context)
	{
		// Records are matched by key because a delta does not carry their order: the client may
		// hold the same match in another sequence than the host.
		EXPECT_TRUE(SameEntries(ActorsByKey(Actual), ActorsByKey(Expected))) << *Context;
		EXPECT_TRUE(SameEntries(PlayersByKey(Actual.Players), PlayersByKey(Expected.Players))) << *Context;
		// The counts catch a record held twice under one key, which a comparison by key alone
		// could miss.
		EXPECT_EQ(Actual.Actors.Num(), Expected.Actors.Num()) << *Context;
		EXPECT_EQ(Actual.Players.Num(), Expected.Players.Num()) << *Context;
		FHostMigrationSnapshot A = Actual;
		FHostMigrationSnapshot E = Expected;
		// With the keyed records emptied out of both copies, the encoded bytes compare everything
		// that is left in one step and the order of the records cannot disturb them.
		A.Actors.Reset();
		A.Players.Reset();
		E.Actors.Reset();
		E.Players.Reset();
		// A kept player's countdown is no change, so the client keeps the time it last received.
		for (FHostMigrationSnapshot* Side : { &A, &E })
		{
			for (FMigratedPlayerRecord& Inactive : Side->InactivePlayers)
			{
				Inactive.SecondsLeft = 0.0f;
			}
		}
		EXPECT_EQ(Encode(A), Encode(E)) << "header, globals and inactive list: " << *Context;
	}

	/**
	 * The state hash a delta predicts when every entry is taken as it comes, with no check for
	 * entries named twice: the hash a careless host or a hostile peer would put into such a delta.
	 */
	uint32 PredictWithoutChecks(const FHostMigrationSnapshot& Snapshot, const FHostMigrationStateHashes& Hashes, const FHostMigrationDelta& Delta)
	{
		// XOR undoes itself, so the new total comes from the old one without visiting unchanged
		// records: with terms a, b and c, changing b gives a^b^c ^ b ^ b2 = a^c^b2.
		uint32 Actors = Hashes.ActorsXor;
		for (const FMigratedActorRecord& Record : Delta.ChangedActors)
		{
			// An actor the index does not know is new, so there is no old term to take out and
			// only its new one goes in.
			if (const uint32* Old = Hashes.ActorHashes.Find(Record.Id))
			{
				Actors ^= HostMigration::ActorTerm(*Old, Record.Id);
			}
			Actors ^= HostMigration::ActorTerm(HostMigration::HashSerialized(Record), Record.Id);
		}
		// An id listed twice takes its term out and puts it back, so the predicted hash is that of
		// a match that still has the actor.
		for (const FGuid& Id : Delta.RemovedActorIds)
		{
			if (const uint32* Old = Hashes.ActorHashes.Find(Id))
			{
				Actors ^= HostMigration::ActorTerm(*Old, Id);
			}
		}
		// An old record's term is keyed by its own key's text, which the index keeps with its net id.
		auto OldTerm = [&Hashes](const FUniqueNetIdRepl& NetId) {
			const FString Key = HostMigrationPlayerKey(NetId);
			const uint32* Old = Hashes.PlayerHashes.Find(Key);
			// Zero leaves an XOR as it is, which suits a player the index does not hold. The net
			// id is read without a check, so each key in PlayerHashes must have its entry in
			// PlayerIds.
			return Old ? HostMigration::PlayerTerm(*Old, HostMigrationPlayerKey(*Hashes.PlayerIds.Find(Key))) : 0u;
		};
		uint32 Players = Hashes.PlayersXor;
		for (const FMigratedPlayerRecord& Record : Delta.ChangedPlayers)
		{
			Players ^= OldTerm(Record.NetId);
			Players ^= HostMigration::PlayerTerm(HostMigration::HashSerialized(Record), HostMigrationPlayerKey(Record.NetId));
		}
		for (const FUniqueNetIdRepl& NetId : Delta.RemovedPlayers)
		{
			Players ^= OldTerm(NetId);
		}
		// Epoch and map come from the delta, the other global parts from the snapshot, and the
		// inactive hash below is taken over as it is. The result therefore holds only for deltas
		// that leave the global parts and the inactive list unchanged.
		const uint32 Globals = HostMigration::HashGlobalParts(Delta.Epoch, Delta.MapPath, Snapshot.DestroyedActorIds, Snapshot.GameModeState,
			Snapshot.GameStateState, Snapshot.MatchState);
		return HostMigration::Combine(HostMigration::Combine(Actors, Players), HostMigration::Combine(Globals, Hashes.InactiveHash));
	}

	// Fills in the header of a delta that stays within the same match. The state hash is left to
	// the caller, because it depends on the entries added afterwards.
	FHostMigrationDelta HeaderOf(const FHostMigrationSnapshot& Snapshot)
	{
		FHostMigrationDelta Delta;
		Delta.Epoch = Snapshot.Epoch;
		Delta.MapPath = Snapshot.MapPath;
		Delta.HostURLOptions = Snapshot.HostURLOptions;
		Delta.WorldTime = Snapshot.WorldTime;
		return Delta;
	}
}

TEST(HostMigrationDelta, IdenticalSnapshotsGiveAnEmptyDeltaThatChangesNothing)
{
	FRandomStream Random(21);
	const FHostMigrationSnapshot Base = MakeSnapshot(Random, 10, 16, 3, 1);
	const FHostMigrationDelta Delta = DeltaBetween(Base, Base);
	EXPECT_TRUE(IsEmptyButHeader(Delta));
	// Even a delta without entries carries the hash of the whole state, so the client can still
	// tell whether it stands on the right base.
	EXPECT_EQ(Delta.StateHash, HashesOf(Base).StateHash);

	FHostMigrationSnapshot Client = Base;
	FHostMigrationStateHashes ClientHashes = HashesOf(Base);
	// The snapshot and its index are handed in together and must stay in step, so both are checked
	// afterwards.
	EXPECT_TRUE(HostMigration::ApplyDelta(Client, ClientHashes, Delta));
	EXPECT_EQ(Encode(Client), Encode(Base));
	EXPECT_TRUE(ClientHashes == HashesOf(Base));
}

TEST(HostMigrationDelta, HeaderOnlyChangesTravelInTheHeader)
{
	FRandomStream Random(22);
	const FHostMigrationSnapshot Base = MakeSnapshot(Random, 5, 8, 2, 1);
	FHostMigrationSnapshot Newer = Base;
	// World time and URL options are not among the hashed parts, so no hash reveals that they
	// changed. The client has to take them from the header of each delta it applies.
	Newer.WorldTime += 3.0;
	Newer.HostURLOptions = TEXT("?Game=Siege");
	for (FMigratedPlayerRecord& Inactive : Newer.InactivePlayers)
	{
		Inactive.SecondsLeft -= 3.0f;
	}

	const FHostMigrationDelta Delta = OverTheWire(DeltaBetween(Base, Newer));
	EXPECT_TRUE(IsEmptyButHeader(Delta)) << "a kept player's countdown is no change to the inactive list";

	FHostMigrationSnapshot Client = Base;
	FHostMigrationStateHashes ClientHashes = HashesOf(Base);
	ASSERT_TRUE(HostMigration::ApplyDelta(Client, ClientHashes, Delta));
	EXPECT_EQ(Client.WorldTime, Newer.WorldTime);
	EXPECT_EQ(Client.HostURLOptions, Newer.HostURLOptions);
}

TEST(HostMigrationDelta, EpochOrMapChangeCarriesAllGlobalParts)
{
	FRandomStream Random(23);
	const FHostMigrationSnapshot Base = MakeSnapshot(Random, 3, 8, 1, 0);
	// The first round raises only the epoch, the second changes only the map. Either one must mark
	// the global parts as changed.
	for (int32 Variant = 0; Variant < 2; ++Variant)
	{
		FHostMigrationSnapshot Newer = Base;
		if (Variant == 0)
		{
			Newer.Epoch += 1;
		}
		else
		{
			Newer.MapPath = TEXT("/Game/Maps/Harbour");
		}
		const FHostMigrationDelta Delta = OverTheWire(DeltaBetween(Base, Newer));
		EXPECT_TRUE(Delta.bGlobalsChanged) << Variant;
		// These parts equal the base's, yet they are sent: one flag stands for the whole group, so
		// it travels complete or not at all.
		EXPECT_EQ(Delta.DestroyedActorIds, Base.DestroyedActorIds) << Variant;
		EXPECT_EQ(Delta.GameModeState, Base.GameModeState) << Variant;
		EXPECT_EQ(Delta.GameStateState, Base.GameStateState) << Variant;
		EXPECT_EQ(Delta.MatchState, Base.MatchState) << Variant;
		EXPECT_TRUE(Delta.ChangedActors.IsEmpty()) << Variant;
	}
}

TEST(HostMigrationDelta, MovedRecordIsNotSentAgainAndKeepsItsPlace)
{
	FRandomStream Random(24);
	const FHostMigrationSnapshot Base = MakeSnapshot(Random, 6, 8, 3, 0);
	FHostMigrationSnapshot Newer = Base;
	// Swapping changes positions but no record, and the delta goes by id and player key. Only
	// actor 3, which stays at its index, gets different content.
	Newer.Actors.Swap(0, 5);
	Newer.Players.Swap(0, 2);
	Newer.Actors[3].State.Add(7);

	const FHostMigrationDelta Delta = OverTheWire(DeltaBetween(Base, Newer));
	ASSERT_EQ(Delta.ChangedActors.Num(), 1);
	EXPECT_EQ(Delta.ChangedActors[0].Id, Newer.Actors[3].Id);
	EXPECT_TRUE(Delta.ChangedPlayers.IsEmpty());

	FHostMigrationSnapshot Client = Base;
	FHostMigrationStateHashes ClientHashes = HashesOf(Base);
	ASSERT_TRUE(HostMigration::ApplyDelta(Client, ClientHashes, Delta));
	EXPECT_EQ(Client.Actors[3].Id, Base.Actors[3].Id) << "overwritten in place";
	EXPECT_EQ(Client.Actors[3].State, Newer.Actors[3].State);
	// The host now has this actor at index 5, but the client keeps its own order: a move alone is
	// never sent.
	EXPECT_EQ(Client.Actors[0].Id, Base.Actors[0].Id);
}

TEST(HostMigrationDelta, OntoADifferentSnapshotIsRefusedAndChangesNothing)
{
	FRandomStream Random(25);
	FHostMigrationSnapshot Base = MakeSnapshot(Random, 6, 8, 2, 1);
	// Actor records of one length, so that one edit changes any two of their CRCs alike.
	for (FMigratedActorRecord& Record : Base.Actors)
	{
		Record.ClassPath = TEXT("/Script/Arena.ArenaDoor");
		Record.AttachParentId = FGuid();
		Record.AttachComponent.Reset();
		Record.AttachSocket.Reset();
	}
	FHostMigrationSnapshot Newer = Base;
	// The delta touches actor 0 only, while the cases below alter actors 2, 4 and 5 or the
	// players. Its entry fits each of those clients, so it is the state hash that must reveal the
	// wrong base.
	Newer.Actors[0].State.Add(1);
	const FHostMigrationDelta Delta = DeltaBetween(Base, Newer);

	// How the client's snapshot differs from the base, in records the delta leaves alone.
	struct FCase
	{
		const char* Name;
		void (*Differ)(FHostMigrationSnapshot&);
	};
	// In the door case the same bit flips at the same place in two records of equal length, which
	// shifts both CRCs by the same value. In a plain XOR the two shifts would cancel out; mixing
	// each hash with its record's id keeps them apart.
	const FCase Cases[] = {
		{ "one record moved", [](FHostMigrationSnapshot& S) { S.Actors[4].Transform.AddToTranslation(FVector(0.0, 0.0, 10.0)); } },
		{ "one door open and another closed", [](FHostMigrationSnapshot& S) { S.Actors[2].State[0] ^= 1; S.Actors[5].State[0] ^= 1; } },
		{ "two players a point up each", [](FHostMigrationSnapshot& S) { S.Players[0].State[3] ^= 1; S.Players[1].State[3] ^= 1; } },
	};
	for (const FCase& Case : Cases)
	{
		FHostMigrationSnapshot Client = Base;
		Case.Differ(Client);
		FHostMigrationStateHashes ClientHashes = HashesOf(Client);
		// ApplyDelta works on the caller's objects, so the state to compare with has to be saved
		// before the call.
		const TArray<uint8> Before = Encode(Client);
		const FHostMigrationStateHashes HashesBefore = ClientHashes;

		EXPECT_FALSE(HostMigration::ApplyDelta(Client, ClientHashes, Delta)) << Case.Name;
		EXPECT_EQ(Encode(Client), Before) << Case.Name;
		EXPECT_TRUE(ClientHashes == HashesBefore) << Case.Name;
	}

	// Hashes that do not index the snapshot they are handed with are refused too.
	FHostMigrationSnapshot Other = Base;
	Other.Actors.RemoveAt(0);
	FHostMigrationStateHashes BaseHashes = HashesOf(Base);
	// This delta's state hash equals the one in BaseHashes, so the hashes alone would agree. Only
	// comparing the index with the actual records shows that the first actor is missing.
	const FHostMigrationDelta Empty = DeltaBetween(Base, Base);
	EXPECT_FALSE(HostMigration::ApplyDelta(Other, BaseHashes, Empty));
}

TEST(HostMigrationDelta, ADeltaWhoseHashJoinsThePlainRecordHashesIsRefused)
{
	// What a host of the build before the records' hashes were mixed with their keys sends: the
	// same records, its state hash the plain XOR of their CRCs. The client keeps its snapshot and
	// asks for a full one.
	FRandomStream Random(27);
	const FHostMigrationSnapshot Base = MakeSnapshot(Random, 6, 8, 2, 1);
	FHostMigrationSnapshot Newer = Base;
	Newer.Actors[1].State.Add(1);
	Newer.Players[0].State.Add(2);
	FHostMigrationDelta Delta = DeltaBetween(Base, Newer);
	uint32 Actors = 0;
	for (const FMigratedActorRecord& Record : Newer.Actors)
	{
		Actors ^= HostMigration::HashSerialized(Record);
	}
	uint32 Players = 0;
	for (const FMigratedPlayerRecord& Record : Newer.Players)
	{
		Players ^= HostMigration::HashSerialized(Record);
	}
	uint32 Inactive = 0;
	// Taken by value, so that clearing the countdown does not reach the snapshot. The countdown
	// has to be cleared because it is no part of the inactive hash.
	for (FMigratedPlayerRecord Record : Newer.InactivePlayers)
	{
		Record.SecondsLeft = 0.0f;
		Inactive ^= HostMigration::HashSerialized(Record);
	}
	const uint32 Globals = HostMigration::HashGlobalParts(Newer.Epoch, Newer.MapPath, Newer.DestroyedActorIds, Newer.GameModeState,
		Newer.GameStateState, Newer.MatchState);
	// The nesting matters, actors with players and globals with inactive, as in
	// PredictWithoutChecks. Only the way the record hashes are joined should set this value apart
	// from the expected one.
	Delta.StateHash = HostMigration::Combine(HostMigration::Combine(Actors, Players), HostMigration::Combine(Globals, Inactive));

	FHostMigrationSnapshot Client = Base;
	FHostMigrationStateHashes ClientHashes = HashesOf(Client);
	const FHostMigrationStateHashes HashesBefore = ClientHashes;
	EXPECT_FALSE(HostMigration::ApplyDelta(Client, ClientHashes, Delta));
	EXPECT_EQ(Encode(Client), Encode(Base));
	EXPECT_TRUE(ClientHashes == HashesBefore);
	// The same delta with this build's hash goes on.
	Delta.StateHash = HashesOf(Newer).StateHash;
	// The same client and index are used again, so this also shows that the refusal left them fit
	// for the next delta.
	EXPECT_TRUE(HostMigration::ApplyDelta(Client, ClientHashes, Delta));
	// Whole snapshots can be compared byte for byte here: nothing was added, removed or moved, and
	// changed records are overwritten where they stand.
	EXPECT_EQ(Encode(Client), Encode(Newer));
}

TEST(HostMigrationDelta, PlayerKeyIgnoresCaseWhenMergingAndRemoving)
{
	FHostMigrationSnapshot Base;
	Base.MapPath = TEXT("/Game/Maps/Arena");
	Base.Players.AddDefaulted();
	// This reference points into the array and may dangle once the array grows, so Alice is filled
	// in completely before Bob is added.
	FMigratedPlayerRecord& Alice = Base.Players.Last();
	Alice.NetId = MakeNetId(TEXT("alice"));
	Alice.State = { 1 };
	Base.Players.AddDefaulted();
	FMigratedPlayerRecord& Bob = Base.Players.Last();
	Bob.NetId = MakeNetId(TEXT("bob"));

	FHostMigrationSnapshot Newer;
	Newer.MapPath = Base.MapPath;
	Newer.Players.AddDefaulted();
	FMigratedPlayerRecord& NewAlice = Newer.Players.Last();
	NewAlice.NetId = MakeNetId(TEXT("ALICE"));
	NewAlice.State = { 2 };

	FHostMigrationDelta Delta = DeltaBetween(Base, Newer);
	// A new spelling of alice counts as a change to the same player, not as one player leaving and
	// another joining. The only removal is Bob, who is absent from the newer snapshot.
	ASSERT_EQ(Delta.ChangedPlayers.Num(), 1);
	ASSERT_EQ(Delta.RemovedPlayers.Num(), 1);
	// A peer may spell the removed id in another case; it still names the same player.
	Delta.RemovedPlayers[0] = MakeNetId(TEXT("BOB"));

	FHostMigrationSnapshot Client = Base;
	FHostMigrationStateHashes ClientHashes = HashesOf(Base);
	ASSERT_TRUE(HostMigration::ApplyDelta(Client, ClientHashes, Delta));
	ASSERT_EQ(Client.Players.Num(), 1) << "overwritten in place, not appended beside the old record";
	EXPECT_EQ(Client.Players[0].State, TArray<uint8>({ 2 }));
	EXPECT_TRUE(ClientHashes == HashesOf(Client));
	// The index must take over the new spelling too, since a player's term is mixed with the text
	// of the key: an entry left under the old spelling would give another hash than the host's.
	EXPECT_TRUE(ClientHashes == HashesOf(Newer));
}

TEST(HostMigrationDelta, RefusesEntriesNamedTwice)
{
	FRandomStream Random(26);
	const FHostMigrationSnapshot Base = MakeSnapshot(Random, 4, 8, 3, 0);
	const FHostMigrationStateHashes BaseHashes = HashesOf(Base);

	// Copies a base actor and appends one byte, so that two calls with different extras give two
	// different changes to the same id.
	auto ChangedActor = [&Base](int32 Index, uint8 Extra) {
		FMigratedActorRecord Record = Base.Actors[Index];
		Record.State.Add(Extra);
		return Record;
	};
	auto ChangedPlayer = [&Base](int32 Index, const FString& Spelling) {
		FMigratedPlayerRecord Record = Base.Players[Index];
		Record.NetId = MakeNetId(Spelling);
		Record.State.Add(9);
		return Record;
	};
	const FString Player0 = HostMigrationPlayerKey(Base.Players[0].NetId);
	const FGuid NewId = MakeId(0xABCDEF);

	struct FCase
	{
		const char* Name;
		// The fillers capture local helpers and the base snapshot, which a plain function pointer
		// cannot hold.
		std::function<void(FHostMigrationDelta&)> Fill;
	};
	const FCase Cases[] = {
		{ "an actor changed twice", [&](FHostMigrationDelta& D) { D.ChangedActors = { ChangedActor(1, 1), ChangedActor(1, 2) }; } },
		{ "a new actor added twice", [&](FHostMigrationDelta& D) {
			FMigratedActorRecord Record = ChangedActor(0, 3);
			Record.Id = NewId;
			// The id has no old term and the two equal new terms cancel out, so the predicted hash
			// is exactly that of the unchanged base.
			D.ChangedActors = { Record, Record };
		} },
		{ "an actor removed twice", [&](FHostMigrationDelta& D) { D.RemovedActorIds = { Base.Actors[2].Id, Base.Actors[2].Id }; } },
		{ "an actor changed and removed", [&](FHostMigrationDelta& D) {
			D.ChangedActors = { ChangedActor(3, 4) };
			// The change swaps the old term for the new one and the removal then puts the old one
			// back, so the prediction counts both for a single actor.
			D.RemovedActorIds = { Base.Actors[3].Id };
		} },
		{ "a player changed twice, spelled differently", [&](FHostMigrationDelta& D) {
			// Both entries fold to one player key, so comparing the ids by their exact text would
			// take them for two players.
			D.ChangedPlayers = { ChangedPlayer(0, Player0.ToUpper()), ChangedPlayer(0, Player0.ToLower()) };
		} },
		{ "a player removed twice", [&](FHostMigrationDelta& D) { D.RemovedPlayers = { Base.Players[1].NetId, Base.Players[1].NetId }; } },
		{ "a player changed and removed", [&](FHostMigrationDelta& D) {
			D.ChangedPlayers = { ChangedPlayer(2, HostMigrationPlayerKey(Base.Players[2].NetId)) };
			D.RemovedPlayers = { MakeNetId(HostMigrationPlayerKey(Base.Players[2].NetId).ToUpper()) };
		} },
	};
	for (const FCase& Case : Cases)
	{
		FHostMigrationDelta Delta = HeaderOf(Base);
		// The entries must be in place before the hash is predicted, because the prediction walks
		// through them.
		Case.Fill(Delta);
		// The hash such a delta would carry if its sender took each entry as it came, so that only
		// the check for entries named twice can stop it.
		Delta.StateHash = PredictWithoutChecks(Base, BaseHashes, Delta);

		FHostMigrationSnapshot Client = Base;
		FHostMigrationStateHashes ClientHashes = BaseHashes;
		EXPECT_FALSE(HostMigration::ApplyDelta(Client, ClientHashes, Delta)) << Case.Name;
		EXPECT_EQ(Encode(Client), Encode(Base)) << Case.Name;
		EXPECT_TRUE(ClientHashes == BaseHashes) << Case.Name;
	}
}

TEST(HostMigrationDelta, RandomMutationsReproduceTheNewSnapshotAndItsIndex)
{
	for (int32 Seed = 1; Seed <= 200; ++Seed)
	{
		FRandomStream Random(Seed);
		const FString Context = FString::Printf(TEXT("seed %d"), Seed);
		// RandHelper(n) yields 0 to n-1, so empty lists occur among the seeds as well: for
		// instance 0 to 29 actors and 0 to 4 players.
		const FHostMigrationSnapshot Base = MakeSnapshot(Random, Random.RandHelper(30), Random.RandHelper(48), Random.RandHelper(5), Random.RandHelper(3));
		FHostMigrationSnapshot Newer = Base;
		// One to eight mutations, so the snapshots are mutated at least once for each seed.
		const int32 Steps = 1 + Random.RandHelper(8);
		for (int32 Step = 0; Step < Steps; ++Step)
		{
			MutateOnce(Random, Newer);
		}

		const FHostMigrationStateHashes NewHashes = HashesOf(Newer);
		const FHostMigrationDelta Delta = OverTheWire(DeltaBetween(Base, Newer));
		FHostMigrationSnapshot Client = Base;
		FHostMigrationStateHashes ClientHashes = HashesOf(Base);
		ASSERT_TRUE(HostMigration::ApplyDelta(Client, ClientHashes, Delta)) << *Context;
		ExpectSameMatch(Client, Newer, Context);
		// Two separate checks: the client's index must equal the host's, and it must also match
		// what the client's own records hash to. An index merely copied along could pass the first
		// and fail the second.
		EXPECT_TRUE(ClientHashes == NewHashes) << *Context;
		EXPECT_TRUE(ClientHashes == HashesOf(Client)) << *Context;
	}
}

TEST(HostMigrationDelta, AClientFollowsAChainOfDeltas)
{
	FRandomStream Random(77);
	FHostMigrationSnapshot Host = MakeSnapshot(Random, 40, 24, 4, 2);
	// The host keeps only the index of the state it last sent; the snapshot itself is mutated in
	// place and its earlier records are gone.
	FHostMigrationStateHashes HostBase = HashesOf(Host);
	FHostMigrationSnapshot Client = Host;
	FHostMigrationStateHashes ClientHashes = HostBase;

	for (int32 Capture = 0; Capture < 50; ++Capture)
	{
		MutateOnce(Random, Host);
		MutateOnce(Random, Host);
		const FHostMigrationStateHashes HostNew = HashesOf(Host);
		FHostMigrationDelta Delta;
		HostMigration::BuildDelta(Host, HostNew, HostBase, Delta);
		// The next delta must start from where this one ended, because the client stands there
		// once it has applied it.
		HostBase = HostNew;

		ASSERT_TRUE(HostMigration::ApplyDelta(Client, ClientHashes, OverTheWire(Delta))) << "capture " << Capture;
		// Comparing the indexes at each step names the first capture that goes wrong; the full
		// comparison of the records follows once, after the loop.
		EXPECT_TRUE(ClientHashes == HostNew) << "capture " << Capture;
	}
	ExpectSameMatch(Client, Host, TEXT("after the chain"));
}

TEST(HostMigrationDelta, ADeltaBuiltIntoTheLastOneIsTheDeltaBuiltFresh)
{
	// A host keeps one delta and builds each interval's into it: records, players and global parts
	// that changed last time and not this time must not stay in it.
	FRandomStream Random(31);
	FHostMigrationSnapshot Host = MakeSnapshot(Random, 30, 24, 4, 2);
	FHostMigrationStateHashes Base = HashesOf(Host);
	FHostMigrationDelta Kept;
	for (int32 Capture = 0; Capture < 80; ++Capture)
	{
		// Zero to three mutations. An interval with none matters most, as the kept delta must then
		// drop all entries and flags of the previous one.
		const int32 Steps = Random.RandHelper(4);
		for (int32 Step = 0; Step < Steps; ++Step)
		{
			MutateOnce(Random, Host);
		}
		const FHostMigrationStateHashes Newer = HashesOf(Host);
		HostMigration::BuildDelta(Host, Newer, Base, Kept);
		FHostMigrationDelta Fresh;
		HostMigration::BuildDelta(Host, Newer, Base, Fresh);
		// Equal bytes mean that the entries, their order and the flags all agree, so nothing of
		// what Kept held before the call has survived.
		EXPECT_EQ(Encode(Kept), Encode(Fresh)) << "capture " << Capture;
		// Moves the base on even when nothing changed, so the next delta covers one interval and
		// not all changes since the start.
		Base = Newer;
	}
}
