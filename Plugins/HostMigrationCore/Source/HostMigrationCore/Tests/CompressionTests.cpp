// Payload compression: a bare zlib stream with the uncompressed size beside it, bounded on the way in.
#include "AllocationWatch.h"
#include "HostMigrationRecordFactory.h"
#include "HostMigrationSerializer.h"
#include "HostMigrationZlibStream.h"

#include "Serialization/MemoryWriter.h"

#include <gtest/gtest.h>

namespace
{
	using namespace HostMigrationTest;
}

TEST(HostMigrationCompression, PayloadIsABareZlibStreamOfTheEncodedRecord)
{
	FRandomStream Random(31);
	const FHostMigrationSnapshot Snapshot = MakeSnapshot(Random, 25, 32, 3, 1);
	TArray<uint8> Compressed;
	int32 UncompressedSize = 0;
	ASSERT_TRUE(HostMigration::CompressSnapshot(Snapshot, Compressed, UncompressedSize));

	const TArray<uint8> Encoded = Encode(Snapshot);
	EXPECT_EQ(UncompressedSize, Encoded.Num());

	// Any zlib inflates it to exactly the encoded record.
	TArray<uint8> Inflated;
	Inflated.SetNumUninitialized(UncompressedSize);
	uLongf InflatedSize = (uLongf)UncompressedSize;
	ASSERT_EQ(uncompress(Inflated.GetData(), &InflatedSize, Compressed.GetData(), (uLong)Compressed.Num()), Z_OK);
	EXPECT_EQ((int32)InflatedSize, UncompressedSize);
	EXPECT_EQ(Inflated, Encoded);

	FHostMigrationSnapshot Read;
	ASSERT_TRUE(HostMigration::DecompressSnapshot(Compressed, UncompressedSize, Read));
	EXPECT_EQ(Encode(Read), Encoded);
}

TEST(HostMigrationCompression, DeltaRoundTrips)
{
	FRandomStream Random(32);
	const FHostMigrationSnapshot Base = MakeSnapshot(Random, 25, 32, 3, 1);
	FHostMigrationSnapshot Newer = Base;
	ChangeActors(Random, Newer, 5);
	FHostMigrationStateHashes BaseHashes, NewHashes;
	HostMigration::HashSnapshot(Base, BaseHashes);
	HostMigration::HashSnapshot(Newer, NewHashes);
	FHostMigrationDelta Delta;
	HostMigration::BuildDelta(Newer, NewHashes, BaseHashes, Delta);

	TArray<uint8> Compressed;
	int32 UncompressedSize = 0;
	ASSERT_TRUE(HostMigration::CompressDelta(Delta, Compressed, UncompressedSize));
	FHostMigrationDelta Read;
	ASSERT_TRUE(HostMigration::DecompressDelta(Compressed, UncompressedSize, Read));
	EXPECT_EQ(Encode(Read), Encode(Delta));

	FHostMigrationSnapshot NotASnapshot;
	EXPECT_FALSE(HostMigration::DecompressSnapshot(Compressed, UncompressedSize, NotASnapshot)) << "only the magic tells them apart";
}

TEST(HostMigrationCompression, AnnouncedSizeIsBoundedAndExact)
{
	FHostMigrationSnapshot Source;
	Source.MapPath = TEXT("/Game/Maps/Arena");
	const TArray<uint8> Encoded = Encode(Source);
	const TArray<uint8> Stream = ZlibCompress(Encoded);

	// A valid snapshot followed by padding up to exactly the 64 MiB limit still decodes: the limit
	// itself is accepted, and bytes after the record are not checked.
	TArray<uint8> AtLimit = Encoded;
	AtLimit.SetNumZeroed(HostMigration::MaxUncompressedSize);
	const TArray<uint8> AtLimitStream = ZlibCompress(AtLimit);

	struct FCase
	{
		const char* Name;
		const TArray<uint8>* Stream;
		int32 Size;
		bool bDecodes;
	};
	const FCase Cases[] = {
		{ "exact size", &Stream, Encoded.Num(), true },
		{ "size 0", &Stream, 0, false },
		{ "negative size", &Stream, -1, false },
		{ "announced one byte more than the stream holds", &Stream, Encoded.Num() + 1, false },
		{ "announced one byte less than the stream holds", &Stream, Encoded.Num() - 1, false },
		{ "one byte above 64 MiB", &AtLimitStream, HostMigration::MaxUncompressedSize + 1, false },
		{ "exactly 64 MiB", &AtLimitStream, HostMigration::MaxUncompressedSize, true },
	};
	for (const FCase& Case : Cases)
	{
		FHostMigrationSnapshot Read;
		Read.MatchState = TEXT("Untouched");
		EXPECT_EQ(HostMigration::DecompressSnapshot(*Case.Stream, Case.Size, Read), Case.bDecodes) << Case.Name;
		EXPECT_EQ(Read.MatchState, Case.bDecodes ? FString() : FString(TEXT("Untouched"))) << Case.Name;
	}
}

TEST(HostMigrationCompression, AnnouncedSizeDeflateCannotProduceIsRefusedBeforeAllocating)
{
	// A tiny stream may announce no more than deflate can make of it (about 1032 bytes a byte).
	const TArray<uint8> Tiny = ZlibCompress(TArray<uint8>({ 1, 2, 3 }));
	ASSERT_LE(Tiny.Num(), 16);
	TArray<uint8> TenBytes = Tiny;
	TenBytes.SetNumZeroed(10);
	struct FCase
	{
		const char* Name;
		const TArray<uint8>* Stream;
		int32 Size;
	};
	const FCase Cases[] = {
		{ "10 bytes announcing 64 MiB", &TenBytes, HostMigration::MaxUncompressedSize },
		{ "10 bytes announcing one byte more than deflate can make of them", &TenBytes, 10 * 1032 + 1 },
	};
	for (const FCase& Case : Cases)
	{
		std::size_t Largest = 0;
		{
			FHostMigrationSnapshot Read;
			FLargestAllocationWatch Watch;
			EXPECT_FALSE(HostMigration::DecompressSnapshot(*Case.Stream, Case.Size, Read)) << Case.Name;
			FHostMigrationDelta Delta;
			EXPECT_FALSE(HostMigration::DecompressDelta(*Case.Stream, Case.Size, Delta)) << Case.Name;
			Largest = Watch.GetLargest();
		}
		EXPECT_LT(Largest, std::size_t(64 * 1024)) << Case.Name;
	}
	// The bound is deflate's own: the densest stream there is still inflates.
	TArray<uint8> Zeros;
	Zeros.SetNumZeroed(4 * 1024 * 1024);
	const TArray<uint8> Dense = ZlibCompress(Zeros);
	EXPECT_TRUE(HostMigration::IsInflatableSize(Dense.Num(), Zeros.Num()));
	EXPECT_FALSE(HostMigration::IsInflatableSize(Dense.Num(), (int32)((int64)Dense.Num() * HostMigration::MaxDeflateExpansion + 1)));
}

TEST(HostMigrationCompression, BrokenStreamsFail)
{
	FHostMigrationSnapshot Source;
	Source.MapPath = TEXT("/Game/Maps/Arena");
	const TArray<uint8> Encoded = Encode(Source);
	const TArray<uint8> Stream = ZlibCompress(Encoded);

	TArray<uint8> Truncated = Stream;
	Truncated.SetNum(Stream.Num() / 2);
	TArray<uint8> Flipped = Stream;
	Flipped[Flipped.Num() / 2] ^= 0xFF;
	const TArray<uint8> Empty;
	const TArray<uint8> NotZlib = Encoded;

	const TArray<uint8>* BrokenStreams[] = { &Truncated, &Flipped, &Empty, &NotZlib };
	for (const TArray<uint8>* Broken : BrokenStreams)
	{
		FHostMigrationSnapshot Read;
		EXPECT_FALSE(HostMigration::DecompressSnapshot(*Broken, Encoded.Num(), Read));
	}
}

TEST(HostMigrationCompression, OneWalkPassGivesTheSeparateStepsResults)
{
	FRandomStream Random(33);
	FHostMigrationSnapshot WithNetIds = MakeSnapshot(Random, 40, 24, 3, 2);
	// Net ids are where the hashed form and the payload differ; non-ASCII text changes widths.
	for (int32 Index = 0; Index < WithNetIds.Actors.Num(); Index += 3)
	{
		WithNetIds.Actors[Index].ControllingPlayerId = MakeNetId(FString::Printf(TEXT("Pilot%d"), Index));
	}
	for (int32 Index = 1; Index < WithNetIds.Actors.Num(); Index += 4)
	{
		WithNetIds.Actors[Index].OwningPlayerId = MakeNetId(FString::Printf(TEXT("Owner%d"), Index));
		WithNetIds.Actors[Index].AttachComponent = TEXT("Hand\u00E9");
	}
	FHostMigrationSnapshot Mutated = WithNetIds;
	for (int32 Step = 0; Step < 30; ++Step)
	{
		MutateOnce(Random, Mutated);
	}
	const FHostMigrationSnapshot Cases[] = { FHostMigrationSnapshot(), MakeSnapshot(Random, 10, 0, 0, 0), WithNetIds, Mutated };
	for (const FHostMigrationSnapshot& Snapshot : Cases)
	{
		TArray<uint8> Compressed;
		int32 UncompressedSize = 0;
		FHostMigrationStateHashes Hashes;
		ASSERT_TRUE(HostMigration::CompressSnapshot(Snapshot, Compressed, UncompressedSize));
		HostMigration::HashSnapshot(Snapshot, Hashes);

		TArray<uint8> OneWalkCompressed;
		int32 OneWalkSize = 0;
		FHostMigrationStateHashes OneWalkHashes;
		ASSERT_TRUE(HostMigration::CompressAndHashSnapshot(Snapshot, OneWalkCompressed, OneWalkSize, OneWalkHashes));
		EXPECT_EQ(OneWalkSize, UncompressedSize);
		EXPECT_EQ(OneWalkCompressed, Compressed);
		EXPECT_TRUE(OneWalkHashes == Hashes) << Snapshot.Actors.Num() << " actors";
		EXPECT_EQ(OneWalkHashes.StateHash, Hashes.StateHash);
	}
}

TEST(HostMigrationCompression, ALaterSnapshotTakenIntoTheHeldOneReplacesItWhole)
{
	FRandomStream Random(34);
	const FHostMigrationSnapshot Large = MakeSnapshot(Random, 60, 48, 4, 2);
	const FHostMigrationSnapshot Small = MakeSnapshot(Random, 7, 0, 1, 0);
	FHostMigrationSnapshot Linked = MakeSnapshot(Random, 20, 16, 2, 1);
	for (int32 Index = 0; Index < Linked.Actors.Num(); Index += 2)
	{
		Linked.Actors[Index].OwningPlayerId = MakeNetId(FString::Printf(TEXT("Owner%d"), Index));
		Linked.Actors[Index].AttachSocket = TEXT("Grip");
		Linked.Actors[Index].ControllerClassPath = TEXT("/Script/Arena.ArenaBot");
	}
	struct FCase
	{
		const TCHAR* Name;
		const FHostMigrationSnapshot* Held;
		const FHostMigrationSnapshot* Later;
	};
	const FHostMigrationSnapshot Empty;
	const FCase Cases[] = {
		{ TEXT("fewer records"), &Large, &Small },
		{ TEXT("more records"), &Small, &Large },
		{ TEXT("optional fields cleared"), &Linked, &Small },
		{ TEXT("optional fields set"), &Small, &Linked },
		{ TEXT("an empty match"), &Large, &Empty },
	};
	for (const FCase& Case : Cases)
	{
		FHostMigrationSnapshot Held = *Case.Held;
		TArray<uint8> Compressed;
		int32 UncompressedSize = 0;
		ASSERT_TRUE(HostMigration::CompressSnapshot(*Case.Later, Compressed, UncompressedSize));
		ASSERT_TRUE(HostMigration::DecompressSnapshot(Compressed, UncompressedSize, Held)) << Case.Name;
		EXPECT_EQ(Encode(Held), Encode(*Case.Later)) << Case.Name;
	}
}

TEST(HostMigrationCompression, ASnapshotThatDoesNotDecodeLeavesTheHeldOneAsItWas)
{
	FRandomStream Random(35);
	const FHostMigrationSnapshot Original = MakeSnapshot(Random, 12, 24, 2, 1);
	const FHostMigrationSnapshot Later = MakeSnapshot(Random, 30, 8, 3, 1);
	const TArray<uint8> Encoded = Encode(Later);

	// The actor records read whole, and what follows them does not.
	TArray<uint8> CutAtTheEnd = Encoded;
	CutAtTheEnd.SetNum(Encoded.Num() - 3);
	// Two players under one key.
	FHostMigrationSnapshot SharedKey = Later;
	SharedKey.Players[1].NetId = SharedKey.Players[0].NetId;
	// A record in the middle of the actors names more state than the payload holds.
	TArray<uint8> CutInTheActors = Encoded;
	CutInTheActors.SetNum(Encoded.Num() / 2);
	// Two actor records, far apart, under one id.
	FHostMigrationSnapshot SharedId = Later;
	SharedId.Actors[27].Id = SharedId.Actors[2].Id;

	const TArray<uint8> Payloads[] = { CutAtTheEnd, Encode(SharedKey), CutInTheActors, Encode(SharedId) };
	for (const TArray<uint8>& Payload : Payloads)
	{
		FHostMigrationSnapshot Held = Original;
		EXPECT_FALSE(HostMigration::DecompressSnapshot(ZlibCompress(Payload), Payload.Num(), Held));
		EXPECT_EQ(Encode(Held), Encode(Original)) << Payload.Num() << " bytes";
	}
}

TEST(HostMigrationCompression, APayloadThatCompressesWorseThanTheLastOneStillCompresses)
{
	FRandomStream Random(36);
	// Alike records compress to a small part of their size, and random own state hardly at all:
	// the room made for the first payload's ratio is far too small for the second.
	FHostMigrationSnapshot Alike = MakeSnapshot(Random, 200, 0, 1, 0);
	for (FMigratedActorRecord& Record : Alike.Actors)
	{
		Record.Transform = FTransform::Identity;
	}
	const FHostMigrationSnapshot Noisy = MakeSnapshot(Random, 50, 4000, 1, 0);
	const FHostMigrationSnapshot* InOrder[] = { &Alike, &Noisy, &Alike, &Noisy };
	for (const FHostMigrationSnapshot* Snapshot : InOrder)
	{
		TArray<uint8> Compressed;
		int32 UncompressedSize = 0;
		FHostMigrationStateHashes Hashes;
		ASSERT_TRUE(HostMigration::CompressAndHashSnapshot(*Snapshot, Compressed, UncompressedSize, Hashes));
		FHostMigrationSnapshot Read;
		ASSERT_TRUE(HostMigration::DecompressSnapshot(Compressed, UncompressedSize, Read));
		EXPECT_EQ(Encode(Read), Encode(*Snapshot));
	}
}

TEST(HostMigrationCompression, TheOneWalkPassWritesEveryTextAsTheArchiveDoes)
{
	FRandomStream Random(37);
	// Texts are checked eight units at a time: lengths around a word, one unit past 127 at the
	// start, inside a word and in the units after the last word, and texts long enough to leave
	// the short form of the archive's text writer.
	FString Long;
	for (int32 Piece = 0; Piece < 20; ++Piece)
	{
		Long += TEXT("/Arena.Crate");
	}
	const FString Texts[] = {
		TEXT("A"), TEXT("Socket7"), TEXT("Socket08"), TEXT("Socket009"), TEXT("/Script/Arena.Crate16"),
		FString(TEXT("\u00E9")) + TEXT("Hand"), TEXT("Han\u00E9dle"), TEXT("Handles0\u00E9"),
		Long, Long + TEXT("\u00E9"),
	};
	for (const FString& Text : Texts)
	{
		FHostMigrationSnapshot Snapshot = MakeSnapshot(Random, 3, 8, 1, 0);
		for (FMigratedActorRecord& Record : Snapshot.Actors)
		{
			Record.ClassPath = Text;
			Record.AttachComponent = Text;
			Record.AttachSocket = Text;
			Record.ControllerClassPath = Text;
		}
		TArray<uint8> Compressed;
		int32 UncompressedSize = 0;
		FHostMigrationStateHashes Hashes;
		ASSERT_TRUE(HostMigration::CompressAndHashSnapshot(Snapshot, Compressed, UncompressedSize, Hashes));
		const TArray<uint8> Encoded = Encode(Snapshot);
		TArray<uint8> Inflated;
		Inflated.SetNumUninitialized(UncompressedSize);
		uLongf InflatedSize = (uLongf)UncompressedSize;
		ASSERT_EQ(uncompress(Inflated.GetData(), &InflatedSize, Compressed.GetData(), (uLong)Compressed.Num()), Z_OK);
		EXPECT_EQ(Inflated, Encoded) << *Text;
	}
}

TEST(HostMigrationCompression, TheOneWalkPassWritesEveryRecordShapeAsTheArchiveDoes)
{
	// Most records go into the writer in one piece; one with a net id or a text that is not 8-bit
	// goes field by field. Both must write what the archive operators write, hash what the
	// non-persistent form hashes to, and give the same bytes when a record does not fit in the
	// room the last payload left (the writer grows in the middle of it).
	FRandomStream Random(38);
	struct FShape
	{
		const char* Name;
		void (*Shape)(FMigratedActorRecord&);
	};
	const FShape Shapes[] = {
		{ "as captured", [](FMigratedActorRecord&) {} },
		{ "every text empty", [](FMigratedActorRecord& R) { R.ClassPath.Reset(); R.AttachComponent.Reset(); R.AttachSocket.Reset(); R.ControllerClassPath.Reset(); } },
		{ "every text set", [](FMigratedActorRecord& R) { R.AttachComponent = TEXT("Mesh"); R.AttachSocket = TEXT("hand_r"); R.ControllerClassPath = TEXT("/Script/Arena.Bot"); } },
		{ "a wide class path", [](FMigratedActorRecord& R) { R.ClassPath = TEXT("/Script/Ar\u00E9na.Crate"); } },
		{ "a wide controller class path", [](FMigratedActorRecord& R) { R.ControllerClassPath = TEXT("/Script/Bot\u00E9"); } },
		{ "a controlling player", [](FMigratedActorRecord& R) { R.ControllingPlayerId = MakeNetId(TEXT("Pilot")); } },
		{ "an owning player", [](FMigratedActorRecord& R) { R.OwningPlayerId = MakeNetId(TEXT("Owner")); } },
		{ "no own state", [](FMigratedActorRecord& R) { R.State.Reset(); } },
		{ "one byte of own state", [](FMigratedActorRecord& R) { R.State = { 0x5A }; } },
		{ "much own state", [](FMigratedActorRecord& R) { R.State.SetNum(5000); R.State[4999] = 7; } },
		{ "every id set, spawned", [](FMigratedActorRecord& R) { R.OwnerId = FGuid(1, 2, 3, 4); R.InstigatorId = FGuid(5, 6, 7, 8);
			R.AttachParentId = FGuid(9, 10, 11, 12); R.ControllerId = FGuid(13, 14, 15, 16); R.bSpawnedAtRuntime = true; } },
	};
	// Small, then ever larger snapshots: each outgrows the room the one before it left.
	const int32 Counts[] = { 1, 3, 40, 200 };
	for (const int32 Count : Counts)
	{
		for (const FShape& Shape : Shapes)
		{
			FHostMigrationSnapshot Snapshot = MakeSnapshot(Random, Count, 24, 2, 1);
			for (FMigratedActorRecord& Record : Snapshot.Actors)
			{
				Shape.Shape(Record);
			}
			// The same shape between records of the common kind, too.
			Snapshot.Actors.Add(MakeActor(Random, MakeId(0x7000u + (uint32)Count), 8));
			TArray<uint8> Compressed;
			int32 UncompressedSize = 0;
			FHostMigrationStateHashes Hashes;
			ASSERT_TRUE(HostMigration::CompressAndHashSnapshot(Snapshot, Compressed, UncompressedSize, Hashes)) << Shape.Name;
			const TArray<uint8> Encoded = Encode(Snapshot);
			TArray<uint8> Inflated;
			Inflated.SetNumUninitialized(UncompressedSize);
			uLongf InflatedSize = (uLongf)UncompressedSize;
			ASSERT_EQ(uncompress(Inflated.GetData(), &InflatedSize, Compressed.GetData(), (uLong)Compressed.Num()), Z_OK) << Shape.Name;
			EXPECT_EQ(Inflated, Encoded) << Shape.Name << ", " << Count << " actors";
			for (const FMigratedActorRecord& Record : Snapshot.Actors)
			{
				TArray<uint8> Form;
				FMemoryWriter Writer(Form, /*bIsPersistent*/ false);
				Writer << const_cast<FMigratedActorRecord&>(Record);
				const uint32 Expected = (uint32)crc32(0L, Form.GetData(), (uInt)Form.Num());
				ASSERT_NE(Hashes.ActorHashes.Find(Record.Id), nullptr) << Shape.Name;
				EXPECT_EQ(*Hashes.ActorHashes.Find(Record.Id), Expected) << Shape.Name << ", " << Count << " actors";
				EXPECT_EQ(HostMigration::HashSerialized(Record), Expected) << Shape.Name;
			}
			FHostMigrationStateHashes Separate;
			HostMigration::HashSnapshot(Snapshot, Separate);
			EXPECT_TRUE(Separate == Hashes) << Shape.Name << ", " << Count << " actors";
		}
	}
}
