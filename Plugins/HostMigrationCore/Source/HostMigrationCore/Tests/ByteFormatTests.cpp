// The snapshot and delta byte format, checked against bytes assembled by hand: peers of other builds
// read these payloads, so every field's position and encoding is fixed.
#include "HostMigrationRecordFactory.h"
#include "HostMigrationSerializer.h"
#include "HostMigrationTypes.h"

#include "Serialization/MemoryReader.h"

#include <gtest/gtest.h>
#include <cstring>

namespace
{
	using namespace HostMigrationTest;

	/** Builds expected bytes with its own little-endian encoders, independent of the archive. */
	struct FBytes
	{
		TArray<uint8> Data;

		// Emits the lowest byte first, whatever the machine's own byte order: 0x00000106 becomes
		// 06 01 00 00. The other encoders for numbers are built on this one.
		FBytes& U32(uint32 V)
		{
			for (int32 Shift = 0; Shift < 32; Shift += 8)
			{
				Data.Add((uint8)(V >> Shift));
			}
			return *this;
		}
		FBytes& I32(int32 V) { return U32((uint32)V); }
		// Copies the bit pattern instead of converting the value: 42.5f is 0x422A0000, so the
		// bytes are 00 00 2A 42.
		FBytes& F32(float V) { uint32 W; std::memcpy(&W, &V, 4); return U32(W); }
		FBytes& F64(double V)
		{
			uint64 W;
			std::memcpy(&W, &V, 8);
			// The low word goes first, which makes the eight bytes little-endian as a whole. 12.5
			// is 0x4029000000000000 and ends in 29 40.
			U32((uint32)W);
			return U32((uint32)(W >> 32));
		}
		FBytes& Guid(const FGuid& G) { return U32(G.A).U32(G.B).U32(G.C).U32(G.D); }
		/** Plain 8-bit text (every character below 0x80). */
		FBytes& Text(const char* S)
		{
			const int32 Len = (int32)std::strlen(S);
			if (Len == 0)
			{
				return I32(0);
			}
			// The length counts the terminating zero, so "Cafe" is written as 5. Empty text is the
			// exception: a bare zero length with no terminator after it.
			I32(Len + 1);
			for (int32 Index = 0; Index < Len; ++Index)
			{
				Data.Add((uint8)S[Index]);
			}
			Data.Add(0);
			return *this;
		}
		FBytes& Raw(std::initializer_list<uint8> Bytes)
		{
			for (uint8 B : Bytes)
			{
				Data.Add(B);
			}
			return *this;
		}
		FBytes& ByteArray(const TArray<uint8>& Bytes)
		{
			I32(Bytes.Num());
			Data.Append(Bytes);
			return *this;
		}
		// Ten doubles: the rotation as X, Y, Z, W with W at 1, then a zero translation, then a
		// scale of 1 on each axis. They are doubles, not floats, so a transform takes 80 bytes.
		FBytes& IdentityTransform() { return F64(0).F64(0).F64(0).F64(1).F64(0).F64(0).F64(0).F64(1).F64(1).F64(1); }
		/** A net id in the persistent form: size, type name, text. */
		FBytes& NetId(const FUniqueNetIdRepl& Id)
		{
			// An invalid id is the zero size alone; no type name or text follows, and a reader
			// must not look for them.
			if (!Id.IsValid())
			{
				return I32(0);
			}
			// The size comes from the id itself and is not worked out from the bytes that follow,
			// since the type name and the text each carry their own length.
			return I32(Id.GetUniqueNetId()->GetSize()).Text("NULL").Text(TCHAR_TO_UTF8(*Id.ToString()));
		}
		/** An actor record with only Id and ClassPath set, everything else at its defaults. */
		FBytes& PlainActor(const FGuid& Id, const char* ClassPath)
		{
			// Must keep the order spelled out in ActorRecordFieldsInOrder. The U32(0) is the
			// runtime-spawn flag and the I32(0) an empty State.
			Guid(Id).Text(ClassPath).IdentityTransform().U32(0).NetId(FUniqueNetIdRepl()).I32(0);
			return Guid(FGuid()).NetId(FUniqueNetIdRepl()).Guid(FGuid()).Guid(FGuid()).Text("").Text("").Guid(FGuid()).Text("");
		}
	};

	// Returns the record even when the read failed, so callers have to look at bOutError. They set
	// it to true beforehand, which means a pass needs the reader to have reported success.
	template<typename T>
	T Decode(const TArray<uint8>& Bytes, bool& bOutError)
	{
		FMemoryReader Reader(Bytes, /*bIsPersistent*/ true);
		T Record;
		Reader << Record;
		bOutError = Reader.IsError();
		return Record;
	}
}

TEST(HostMigrationByteFormat, EmptySnapshotIsHeaderFieldsAndZeroCounts)
{
	FHostMigrationSnapshot Snapshot;
	Snapshot.Epoch = 3;
	Snapshot.MapPath = TEXT("/Game/Maps/Arena");
	Snapshot.WorldTime = 12.5;

	const TArray<uint8> Bytes = Encode(Snapshot);

	FBytes Expected;
	// Four magic bytes, then the version as a whole word, here 6. The fields start at byte 8.
	Expected.Raw({ 0x31, 0x53, 0x4D, 0x48, 0x06, 0x00, 0x00, 0x00 }).I32(3).Text("/Game/Maps/Arena").I32(0).F64(12.5);
	// Seven zero words stand for lists and texts left empty; the last one is MatchState.
	Expected.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);
	EXPECT_EQ(Bytes, Expected.Data);

	bool bError = true;
	const FHostMigrationSnapshot Read = Decode<FHostMigrationSnapshot>(Bytes, bError);
	EXPECT_FALSE(bError);
	// Encoding the decoded record again compares the written fields in one step, without an
	// equality operator for the snapshot.
	EXPECT_EQ(Encode(Read), Bytes);
}

TEST(HostMigrationByteFormat, ActorRecordFieldsInOrder)
{
	FMigratedActorRecord Record;
	// The guids in this record use different numbers in different words, 5 in the first for the
	// owner and 6 in the second for the instigator, so two swapped fields would change the bytes.
	Record.Id = FGuid(1, 2, 3, 4);
	Record.ClassPath = TEXT("/Script/TandemoraExample.ExampleCrate");
	// The quaternion is deliberately not of unit length (0.5 and 0.5 give about 0.71), and the
	// expected bytes hold it unchanged, so a writer that normalised it would fail.
	Record.Transform = FTransform(FQuat(0.0, 0.0, 0.5, 0.5), FVector(10.0, 20.0, 30.0), FVector(2.0, 2.0, 2.0));
	Record.bSpawnedAtRuntime = true;
	Record.ControllingPlayerId = MakeNetId(TEXT("Alice"));
	Record.State = { 0xAA, 0xBB };
	Record.OwnerId = FGuid(5, 0, 0, 0);
	Record.OwningPlayerId = MakeNetId(TEXT("Bob"));
	Record.InstigatorId = FGuid(0, 6, 0, 0);
	Record.AttachParentId = FGuid(0, 0, 7, 0);
	Record.AttachComponent = TEXT("Mesh");
	Record.AttachSocket = TEXT("hand_r");
	Record.ControllerId = FGuid(0, 0, 0, 8);
	Record.ControllerClassPath = TEXT("/Script/Engine.AIController");

	FBytes Expected;
	Expected.Guid(Record.Id).Text("/Script/TandemoraExample.ExampleCrate");
	Expected.F64(0).F64(0).F64(0.5).F64(0.5).F64(10).F64(20).F64(30).F64(2).F64(2).F64(2);
	// The runtime-spawn flag takes a full 32-bit word, not one byte.
	Expected.U32(1).NetId(Record.ControllingPlayerId).ByteArray(Record.State).Guid(Record.OwnerId).NetId(Record.OwningPlayerId);
	Expected.Guid(Record.InstigatorId).Guid(Record.AttachParentId).Text("Mesh").Text("hand_r").Guid(Record.ControllerId);
	Expected.Text("/Script/Engine.AIController");
	EXPECT_EQ(Encode(Record), Expected.Data);
}

TEST(HostMigrationByteFormat, PlayerRecordFieldsInOrder)
{
	FMigratedPlayerRecord Record;
	Record.NetId = MakeNetId(TEXT("Carol"));
	Record.State = { 1, 2, 3 };
	Record.PawnId = FGuid(9, 9, 9, 9);
	Record.SecondsLeft = 42.5f;
	FMigratedActorRecord Saved;
	Saved.Id = FGuid(7, 0, 0, 0);
	Saved.ClassPath = TEXT("/Script/TandemoraExample.ExamplePawn");
	Record.SavedActors.Add(Saved);

	FBytes Expected;
	// SecondsLeft is a four-byte float, unlike the doubles in transforms. The final 1 is the count
	// of saved actors, and each is written as a complete actor record.
	Expected.NetId(Record.NetId).ByteArray(Record.State).Guid(Record.PawnId).F32(42.5f).I32(1);
	Expected.PlainActor(Saved.Id, "/Script/TandemoraExample.ExamplePawn");
	EXPECT_EQ(Encode(Record), Expected.Data);
}

TEST(HostMigrationByteFormat, PlayerWithoutNetIdWritesSizeZeroAndReadsBackEmpty)
{
	FMigratedPlayerRecord Record;
	Record.State = { 5 };

	FBytes Expected;
	// The missing id costs four bytes and the fields after it keep their order: 4 for the id, 5
	// for the state, 16 for the pawn, 4 for the time and 4 for the empty list, 33 in all.
	Expected.I32(0).ByteArray(Record.State).Guid(FGuid()).F32(0.0f).I32(0);
	const TArray<uint8> Bytes = Encode(Record);
	EXPECT_EQ(Bytes, Expected.Data);

	bool bError = true;
	const FMigratedPlayerRecord Read = Decode<FMigratedPlayerRecord>(Bytes, bError);
	EXPECT_FALSE(bError);
	EXPECT_FALSE(Read.NetId.IsValid());
}

TEST(HostMigrationByteFormat, TextTakesEightBitOrUtf16Form)
{
	struct FCase
	{
		const char* Name;
		FString Text;
		TArray<uint8> Expected;
	};
	// A negative length marks UTF-16 and counts units, terminator included. "Café" has four units
	// plus the terminator, so -5, stored as FB FF FF FF, although its UTF-8 literal is five bytes
	// long. The last case is U+1F3AE, split into D83C and DFAE; with the terminator that is -3.
	const FCase Cases[] = {
		{ "empty is one zero word", FString(), { 0, 0, 0, 0 } },
		{ "plain letters, positive length with terminator", FString(TEXT("Cafe")), { 5, 0, 0, 0, 'C', 'a', 'f', 'e', 0 } },
		{ "a character at 0x80 or above, negative length in UTF-16 units", FString(TEXT("Caf\xC3\xA9")),
			{ 0xFB, 0xFF, 0xFF, 0xFF, 'C', 0, 'a', 0, 'f', 0, 0xE9, 0, 0, 0 } },
		{ "outside the basic plane, a surrogate pair", FString(TEXT("\xF0\x9F\x8E\xAE")),
			{ 0xFD, 0xFF, 0xFF, 0xFF, 0x3C, 0xD8, 0xAE, 0xDF, 0, 0 } },
	};
	for (const FCase& Case : Cases)
	{
		FHostMigrationSnapshot Snapshot;
		Snapshot.MatchState = Case.Text;
		const TArray<uint8> Bytes = Encode(Snapshot);
		// MatchState is the last field.
		ASSERT_GE(Bytes.Num(), Case.Expected.Num()) << Case.Name;
		// Cuts off just as many bytes as the case expects, so the test does not depend on the size
		// of the fields before the text.
		const TArray<uint8> Tail(Bytes.GetData() + Bytes.Num() - Case.Expected.Num(), Case.Expected.Num());
		EXPECT_EQ(Tail, Case.Expected) << Case.Name;

		bool bError = true;
		const FHostMigrationSnapshot Read = Decode<FHostMigrationSnapshot>(Bytes, bError);
		EXPECT_FALSE(bError) << Case.Name;
		// FString's == ignores case, so the comparison asks for case sensitivity explicitly.
		EXPECT_TRUE(Read.MatchState.Equals(Case.Text, ESearchCase::CaseSensitive)) << Case.Name;
	}
}

TEST(HostMigrationByteFormat, DeltaHasNoVersionWordAndCarriesGlobalsOnlyWhenChanged)
{
	FHostMigrationDelta Delta;
	Delta.Epoch = 2;
	Delta.MapPath = TEXT("/Game/Maps/Arena");
	Delta.WorldTime = 1.0;
	Delta.RemovedActorIds = { FGuid(1, 1, 1, 1) };
	Delta.RemovedPlayers = { MakeNetId(TEXT("Dave")) };
	// Carried only under their flags, so these must not reach the bytes.
	Delta.DestroyedActorIds = { FGuid(2, 2, 2, 2) };
	Delta.GameModeState = { 1, 2 };
	Delta.MatchState = TEXT("InProgress");
	Delta.InactivePlayers.AddDefaulted();
	Delta.StateHash = 0xDEADBEEFu;

	FBytes Expected;
	// The epoch follows the four magic bytes directly; a snapshot has its version word in between.
	Expected.Raw({ 0x32, 0x44, 0x4D, 0x48 }).I32(2).Text("/Game/Maps/Arena").I32(0).F64(1.0);
	Expected.I32(0).I32(1).Guid(FGuid(1, 1, 1, 1)).I32(0).I32(1).NetId(Delta.RemovedPlayers[0]);
	// Two clear flags with nothing behind them, then the state hash, which is written whatever the
	// flags say.
	Expected.U32(0).U32(0).U32(0xDEADBEEFu);
	EXPECT_EQ(Encode(Delta), Expected.Data);

	Delta.bGlobalsChanged = true;
	Delta.bInactiveChanged = true;
	FBytes WithParts;
	WithParts.Raw({ 0x32, 0x44, 0x4D, 0x48 }).I32(2).Text("/Game/Maps/Arena").I32(0).F64(1.0);
	WithParts.I32(0).I32(1).Guid(FGuid(1, 1, 1, 1)).I32(0).I32(1).NetId(Delta.RemovedPlayers[0]);
	// Behind its flag come the destroyed ids, the game mode state, one part left empty and the
	// match state. Each flag stands directly before its own part, so a reader knows whether to
	// expect it.
	WithParts.U32(1).I32(1).Guid(FGuid(2, 2, 2, 2)).ByteArray({ 1, 2 }).I32(0).Text("InProgress");
	// One inactive player at its defaults: no net id, empty state, no pawn, zero seconds and no
	// saved actors.
	WithParts.U32(1).I32(1).I32(0).I32(0).Guid(FGuid()).F32(0.0f).I32(0);
	WithParts.U32(0xDEADBEEFu);
	EXPECT_EQ(Encode(Delta), WithParts.Data);
}

TEST(HostMigrationByteFormat, ReadingADeltaWithoutGlobalsEmptiesThem)
{
	FHostMigrationDelta Written;
	Written.MapPath = TEXT("/Game/Maps/Arena");
	const TArray<uint8> Bytes = Encode(Written);

	FHostMigrationDelta Read;
	// Filled with stale values first and then read into in place. Decode would not do here: it
	// starts from a fresh record, so the lists would be empty even if reading cleared nothing.
	Read.DestroyedActorIds = { FGuid(1, 0, 0, 0) };
	Read.MatchState = TEXT("Stale");
	Read.InactivePlayers.AddDefaulted();
	FMemoryReader Reader(Bytes, true);
	Reader << Read;
	EXPECT_FALSE(Reader.IsError());
	EXPECT_TRUE(Read.DestroyedActorIds.IsEmpty());
	EXPECT_TRUE(Read.MatchState.IsEmpty());
	EXPECT_TRUE(Read.InactivePlayers.IsEmpty());
}

TEST(HostMigrationByteFormat, RoundTripsAreByteIdentical)
{
	// Fixed seeds make a failure repeatable, and the messages name the seed.
	for (int32 Seed : { 1, 2, 3, 17, 1234 })
	{
		FRandomStream Random(Seed);
		FHostMigrationSnapshot Snapshot = MakeSnapshot(Random, 20, 32, 3, 2);
		Snapshot.Actors[0].ControllingPlayerId = Snapshot.Players[0].NetId;
		// The two non-ASCII letters force the UTF-16 form in the middle of a record, so a wrong
		// length would shift the fields after it.
		Snapshot.Actors[1].ClassPath = TEXT("/Game/Blueprints/BP_Gr\xC3\xBC" "ne.BP_Gr\xC3\xBC" "ne_C");

		const TArray<uint8> SnapshotBytes = Encode(Snapshot);
		bool bError = true;
		const FHostMigrationSnapshot ReadSnapshot = Decode<FHostMigrationSnapshot>(SnapshotBytes, bError);
		EXPECT_FALSE(bError) << "seed " << Seed;
		EXPECT_EQ(Encode(ReadSnapshot), SnapshotBytes) << "seed " << Seed;
		EXPECT_EQ(Encode(Snapshot), SnapshotBytes) << "the writer keeps no state across records, seed " << Seed;

		FHostMigrationStateHashes Base;
		// The base hashes come from the decoded snapshot, the state a receiver would hold, while
		// the changes below are made to a copy of the original. BuildDelta needs only the hashes
		// of the base, not its records.
		HostMigration::HashSnapshot(ReadSnapshot, Base);
		FHostMigrationSnapshot Newer = Snapshot;
		for (int32 Step = 0; Step < 6; ++Step)
		{
			MutateOnce(Random, Newer);
		}
		FHostMigrationStateHashes NewHashes;
		HostMigration::HashSnapshot(Newer, NewHashes);
		FHostMigrationDelta Delta;
		// Both hash sets must be complete before this call, and NewHashes must belong to Newer
		// after its last mutation.
		HostMigration::BuildDelta(Newer, NewHashes, Base, Delta);

		const TArray<uint8> DeltaBytes = Encode(Delta);
		const FHostMigrationDelta ReadDelta = Decode<FHostMigrationDelta>(DeltaBytes, bError);
		EXPECT_FALSE(bError) << "seed " << Seed;
		EXPECT_EQ(Encode(ReadDelta), DeltaBytes) << "seed " << Seed;
	}
}

TEST(HostMigrationByteFormat, MagicAndVersionTellRecordsApart)
{
	FHostMigrationSnapshot Snapshot;
	Snapshot.MapPath = TEXT("/Game/Maps/Arena");
	FHostMigrationDelta Delta;
	Delta.MapPath = TEXT("/Game/Maps/Arena");
	const TArray<uint8> SnapshotBytes = Encode(Snapshot);
	const TArray<uint8> DeltaBytes = Encode(Delta);

	FHostMigrationSnapshot NotASnapshot;
	// Each decoder is handed the other record's valid bytes, so the refusal comes from the kind of
	// record and not from damaged data.
	EXPECT_FALSE(HostMigration::DecodeSnapshot(DeltaBytes.GetData(), DeltaBytes.Num(), NotASnapshot));
	FHostMigrationDelta NotADelta;
	EXPECT_FALSE(HostMigration::DecodeDelta(SnapshotBytes.GetData(), SnapshotBytes.Num(), NotADelta));

	for (int32 Version : { 5, 7 })
	{
		TArray<uint8> Other = SnapshotBytes;
		// Byte 4 is the low byte of the version word, right after the magic. The current value is
		// 6, so 5 and 7 show that both the older and the newer neighbour are refused.
		Other[4] = (uint8)Version;
		FMemoryReader Reader(Other, true);
		FHostMigrationSnapshot Read;
		Reader << Read;
		EXPECT_TRUE(Reader.IsError()) << "version " << Version;
		// Eight is the four magic bytes plus the four of the version: reading must stop before it
		// interprets fields laid out by another version.
		EXPECT_EQ(Reader.Tell(), 8) << "no field after the header is read, version " << Version;
	}
}

TEST(HostMigrationByteFormat, FindPlayerMatchesTheNetIdTextIgnoringCase)
{
	FHostMigrationSnapshot Snapshot;
	Snapshot.Players.AddDefaulted();
	FMigratedPlayerRecord& Alice = Snapshot.Players.Last();
	Alice.NetId = MakeNetId(TEXT("AliceId"));
	Alice.State = { 1 };
	Snapshot.InactivePlayers.AddDefaulted();
	FMigratedPlayerRecord& Inactive = Snapshot.InactivePlayers.Last();
	Inactive.NetId = MakeNetId(TEXT("BobId"));

	const FMigratedPlayerRecord* Found = Snapshot.FindPlayer(MakeNetId(TEXT("aliceid")));
	ASSERT_NE(Found, nullptr);
	// The state identifies the record found, since only Alice's was set to a single 1.
	EXPECT_EQ(Found->State, TArray<uint8>({ 1 }));
	EXPECT_EQ(Snapshot.FindPlayer(MakeNetId(TEXT("BobId"))), nullptr) << "only the active list is searched";
	// An invalid id must match nobody.
	EXPECT_EQ(Snapshot.FindPlayer(FUniqueNetIdRepl()), nullptr);
}
