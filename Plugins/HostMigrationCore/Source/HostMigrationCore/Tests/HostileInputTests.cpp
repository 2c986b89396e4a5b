// Snapshot and delta bytes come from another machine. Whatever they hold, a decode ends with the
// error set, allocates nothing big and leaves the caller's record as it was.
#include "AllocationWatch.h"
#include "HostMigrationRecordFactory.h"
#include "HostMigrationSerializer.h"
#include "HostMigrationZlibStream.h"
#include "Logging/LogCapture.h"

#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <functional>

namespace
{
	using namespace HostMigrationTest;

	// Inputs below are at most a few hundred bytes; anything this large came from a count or length.
	constexpr std::size_t BigAllocation = 64 * 1024;

	// Builds wire bytes by hand, so a case can state a count or length that the bytes after it do
	// not back up. Each call appends to Data and returns the same object, so a chain of calls
	// reads in wire order. Nothing checks that the result is well formed.
	struct FWire
	{
		TArray<uint8> Data;

		FWire& I32(int32 V)
		{
			// Lowest byte first, whatever the byte order of the machine. The unsigned cast makes a
			// negative value shift as its bit pattern: -1000 is 0xFFFFFC18 and is written as 18 FC
			// FF FF.
			for (int32 Shift = 0; Shift < 32; Shift += 8)
			{
				Data.Add((uint8)((uint32)V >> Shift));
			}
			return *this;
		}
		FWire& Zeros(int32 Num)
		{
			for (int32 Index = 0; Index < Num; ++Index)
			{
				Data.Add(0);
			}
			return *this;
		}
		// Writes a text as its length followed by one byte per character. The length counts the
		// terminator, so "NULL" is written as 5, four letters and a zero byte, and an empty text
		// as 1 and a zero byte.
		FWire& Text(const char* S)
		{
			I32((int32)std::strlen(S) + 1);
			for (const char* C = S; *C; ++C)
			{
				Data.Add((uint8)*C);
			}
			Data.Add(0);
			return *this;
		}
		/** Snapshot magic, version 6, epoch 1. */
		FWire& SnapshotHeader() { return I32(0x484D5331).I32(6).I32(1); }
		/** Snapshot up to and including WorldTime. */
		FWire& SnapshotFields() { return SnapshotHeader().Text("/Game/Maps/Arena").I32(0).Zeros(8); }
		/** Delta up to and including WorldTime. */
		FWire& DeltaFields() { return I32(0x484D4432).I32(1).Text("/Game/Maps/Arena").I32(0).Zeros(8); }
		/** An actor record's bytes up to its State field. */
		FWire& ActorUpToState() { return Zeros(16).Text("/Script/Engine.Actor").Zeros(80).I32(0).I32(0); }
	};

	// One malformed input: Name labels a failed check, and bDelta chooses which of the two
	// decoders gets Bytes.
	struct FHostileCase
	{
		const char* Name;
		bool bDelta;
		TArray<uint8> Bytes;
	};

	// Each case is well formed up to the field it is named after, so the decoder has to get that
	// far before it can refuse. The words after the common fields follow the section order:
	// actors, destroyed ids, players, kept players, two states and the match state for a snapshot;
	// actors, removed ids, players, removed players, the globals flag, the inactive flag and the
	// state hash for a delta. A change of the format must be repeated here, or a case may fail for
	// another reason than its name says.
	TArray<FHostileCase> HostileCases()
	{
		TArray<FHostileCase> Cases;
		auto Snapshot = [&Cases](const char* Name, const std::function<void(FWire&)>& Build) {
			FWire Wire;
			Build(Wire);
			Cases.Add({ Name, false, Wire.Data });
		};
		auto Delta = [&Cases](const char* Name, const std::function<void(FWire&)>& Build) {
			FWire Wire;
			Build(Wire);
			Cases.Add({ Name, true, Wire.Data });
		};

		Snapshot("text length INT32_MIN", [](FWire& W) { W.SnapshotHeader().I32(INT32_MIN).Zeros(64); });
		Snapshot("text length INT32_MAX", [](FWire& W) { W.SnapshotHeader().I32(INT32_MAX).Zeros(64); });
		Snapshot("text longer than the input", [](FWire& W) { W.SnapshotHeader().I32(1000).Zeros(64); });
		// A negative length counts two-byte units: -1000 asks for 2000 bytes where 64 follow.
		Snapshot("UTF-16 text longer than the input", [](FWire& W) { W.SnapshotHeader().I32(-1000).Zeros(64); });
		// The length of 4 fits the input, but its fourth byte is 'd' and not zero, so only the
		// terminator is wrong.
		Snapshot("text without its terminator", [](FWire& W) { W.SnapshotHeader().I32(4).Zeros(0).Data.Append({ 'a', 'b', 'c', 'd' }); W.Zeros(64); });
		Snapshot("actor count INT32_MAX", [](FWire& W) { W.SnapshotFields().I32(INT32_MAX).Zeros(256); });
		Snapshot("actor count negative", [](FWire& W) { W.SnapshotFields().I32(-1).Zeros(256); });
		// An actor record of zeros, with each text and state empty, takes 192 bytes. The 484 bytes
		// here hold two such records and 100 bytes of a third, so a count of 3 is just too high.
		// If the record grows or shrinks, 192 must change with it.
		Snapshot("actor count one more than the input holds", [](FWire& W) { W.SnapshotFields().I32(3).Zeros(2 * 192 + 100); });
		// Five ids of 16 bytes need 80 bytes and 64 follow, so the count is over by exactly one.
		Snapshot("destroyed id count larger than the input holds", [](FWire& W) { W.SnapshotFields().I32(0).I32(5).Zeros(4 * 16); });
		Snapshot("destroyed id count INT32_MIN", [](FWire& W) { W.SnapshotFields().I32(0).I32(INT32_MIN).Zeros(64); });
		// The length claims 1 GiB with 200 bytes left. A buffer sized from it before that
		// comparison would show up in the allocation check.
		Snapshot("actor state length larger than the input", [](FWire& W) { W.SnapshotFields().I32(1).ActorUpToState().I32(1 << 30).Zeros(200); });
		Snapshot("bool word above 1", [](FWire& W) { W.SnapshotFields().I32(1).Zeros(16).Text("/Script/Engine.Actor").Zeros(80).I32(2).Zeros(200); });
		Snapshot("net id text length INT32_MIN", [](FWire& W) {
			W.SnapshotFields().I32(1).Zeros(16).Text("/Script/Engine.Actor").Zeros(80).I32(0).I32(8).Text("NULL").I32(INT32_MIN).Zeros(200);
		});
		Snapshot("player count larger than the input holds", [](FWire& W) { W.SnapshotFields().I32(0).I32(0).I32(1 << 24).Zeros(200); });
		Snapshot("saved actor count larger than the input holds", [](FWire& W) {
			W.SnapshotFields().I32(0).I32(0).I32(1).I32(0).I32(0).Zeros(16).Zeros(4).I32(1 << 20).Zeros(300);
		});
		Snapshot("game mode state length negative", [](FWire& W) { W.SnapshotFields().I32(0).I32(0).I32(0).I32(0).I32(-5).Zeros(64); });
		Delta("removed player count larger than the input holds", [](FWire& W) { W.DeltaFields().I32(0).I32(0).I32(0).I32(1 << 28).Zeros(64); });
		Delta("removed id count INT32_MAX", [](FWire& W) { W.DeltaFields().I32(0).I32(INT32_MAX).Zeros(64); });
		Delta("globals flag above 1", [](FWire& W) { W.DeltaFields().I32(0).I32(0).I32(0).I32(0).I32(3).I32(0).I32(0); });
		Delta("inactive count larger than the input holds", [](FWire& W) { W.DeltaFields().I32(0).I32(0).I32(0).I32(0).I32(0).I32(1).I32(1000).Zeros(64); });
		// Six zero words give four empty lists and two cleared flags, so the input is complete
		// except for the hash.
		Delta("ends before the state hash", [](FWire& W) { W.DeltaFields().I32(0).I32(0).I32(0).I32(0).I32(0).I32(0); });
		// Differs from the magic in DeltaFields by one in the lowest byte, 0x33 for 0x32.
		Delta("wrong magic", [](FWire& W) { W.I32(0x484D4433).Zeros(64); });
		return Cases;
	}

	// The record a decode is given to overwrite. The fixed seed makes every call return the same
	// content, so a test can compare against a second call instead of keeping a copy. It holds
	// values because a failed decode that cleared the record would go unnoticed on an empty one.
	FHostMigrationSnapshot PrefilledSnapshot()
	{
		FRandomStream Random(7);
		return MakeSnapshot(Random, 3, 8, 2, 1);
	}

	// The same for deltas, with a few fields set by hand to values that differ from the defaults.
	FHostMigrationDelta PrefilledDelta()
	{
		FHostMigrationDelta Delta;
		Delta.MapPath = TEXT("/Game/Maps/Before");
		Delta.RemovedActorIds = { FGuid(1, 2, 3, 4) };
		Delta.StateHash = 77;
		return Delta;
	}
}

// Checks three things for each case: the decode returns false, the record it was given still
// encodes to the same bytes, and no single allocation during the decode reached BigAllocation.
TEST(HostMigrationHostileInput, EachCaseFailsCleanly)
{
	for (const FHostileCase& Case : HostileCases())
	{
		std::size_t Largest = 0;
		if (Case.bDelta)
		{
			FHostMigrationDelta Delta = PrefilledDelta();
			const TArray<uint8> Before = Encode(Delta);
			{
				// The watch covers the decode alone. The encodings before and after it stay
				// outside the braces, since their own buffers would otherwise count towards the
				// largest allocation.
				FLargestAllocationWatch Watch;
				EXPECT_FALSE(HostMigration::DecodeDelta(Case.Bytes.GetData(), Case.Bytes.Num(), Delta)) << Case.Name;
				Largest = Watch.GetLargest();
			}
			EXPECT_EQ(Encode(Delta), Before) << Case.Name;
		}
		else
		{
			FHostMigrationSnapshot Snapshot = PrefilledSnapshot();
			const TArray<uint8> Before = Encode(Snapshot);
			{
				FLargestAllocationWatch Watch;
				EXPECT_FALSE(HostMigration::DecodeSnapshot(Case.Bytes.GetData(), Case.Bytes.Num(), Snapshot)) << Case.Name;
				Largest = Watch.GetLargest();
			}
			EXPECT_EQ(Encode(Snapshot), Before) << Case.Name;
		}
		EXPECT_LT(Largest, BigAllocation) << Case.Name;
	}
}

// Cuts a valid snapshot and a valid delta at every length from 0 to one byte short of the whole. A
// field that is read without a check for the end of the input would let some cut succeed.
TEST(HostMigrationHostileInput, EveryTruncationOfAValidPayloadFails)
{
	FRandomStream Random(11);
	const FHostMigrationSnapshot Source = MakeSnapshot(Random, 3, 16, 2, 1);
	const TArray<uint8> SnapshotBytes = Encode(Source);

	FHostMigrationStateHashes Empty;
	FHostMigrationStateHashes Hashes;
	HostMigration::HashSnapshot(Source, Hashes);
	FHostMigrationDelta Delta;
	// Built against empty hashes, so that the delta carries the content of the whole snapshot and
	// not just a few changes.
	HostMigration::BuildDelta(Source, Hashes, Empty, Delta);
	// Both optional sections must be present, otherwise no cut would fall inside them and the loop
	// below would prove less than it seems to.
	ASSERT_TRUE(Delta.bGlobalsChanged && Delta.bInactiveChanged);
	const TArray<uint8> DeltaBytes = Encode(Delta);

	const TArray<uint8> Before = Encode(PrefilledSnapshot());
	for (int32 Length = 0; Length < SnapshotBytes.Num(); ++Length)
	{
		// A fresh record for each length, so that damage done by one cut is reported for that cut
		// and not for the ones after it.
		FHostMigrationSnapshot Snapshot = PrefilledSnapshot();
		EXPECT_FALSE(HostMigration::DecodeSnapshot(SnapshotBytes.GetData(), Length, Snapshot)) << "snapshot cut at " << Length;
		EXPECT_EQ(Encode(Snapshot), Before) << "snapshot cut at " << Length;
	}
	// The uncut bytes must decode, which shows that the failures above came from the cut and not
	// from the payload.
	FHostMigrationSnapshot Whole;
	EXPECT_TRUE(HostMigration::DecodeSnapshot(SnapshotBytes.GetData(), SnapshotBytes.Num(), Whole));

	const TArray<uint8> DeltaBefore = Encode(PrefilledDelta());
	for (int32 Length = 0; Length < DeltaBytes.Num(); ++Length)
	{
		FHostMigrationDelta Read = PrefilledDelta();
		EXPECT_FALSE(HostMigration::DecodeDelta(DeltaBytes.GetData(), Length, Read)) << "delta cut at " << Length;
		EXPECT_EQ(Encode(Read), DeltaBefore) << "delta cut at " << Length;
	}
	FHostMigrationDelta WholeDelta;
	EXPECT_TRUE(HostMigration::DecodeDelta(DeltaBytes.GetData(), DeltaBytes.Num(), WholeDelta));
}

// Pins down that a decoder stops at the end of its record: three stray bytes after a valid
// snapshot do not make it fail. A caller that needs an exact length has to compare it itself.
TEST(HostMigrationHostileInput, BytesAfterTheRecordAreNotChecked)
{
	FHostMigrationSnapshot Source;
	Source.MapPath = TEXT("/Game/Maps/Arena");
	TArray<uint8> Bytes = Encode(Source);
	Bytes.Append({ 0xFF, 0xFF, 0xFF });
	FHostMigrationSnapshot Read;
	EXPECT_TRUE(HostMigration::DecodeSnapshot(Bytes.GetData(), Bytes.Num(), Read));
	EXPECT_EQ(Read.MapPath, Source.MapPath);
}

TEST(HostMigrationHostileInput, RecordsSharingAKeyRefuseTheSnapshotWithAReason)
{
	// Ids of a type this process never registered read back empty: two of them would share a key.
	FHostMigrationSnapshot AlikePlayers;
	AlikePlayers.MapPath = TEXT("/Game/Maps/Arena");
	for (const TCHAR* Text : { TEXT("Alice"), TEXT("Bob") })
	{
		FMigratedPlayerRecord& Player = AlikePlayers.Players.AddDefaulted_GetRef();
		Player.NetId = FUniqueNetIdRepl(FUniqueNetIdString::Create(Text, FName(TEXT("NeverRegistered"))));
	}
	// No capture lists one actor twice; a faulty or hostile host can.
	FRandomStream Random(43);
	FHostMigrationSnapshot SharedActorId = MakeSnapshot(Random, 5, 8, 1, 0);
	// The fifth record takes the id of the second, so the two that clash are not neighbours and a
	// check of adjacent records would miss them.
	SharedActorId.Actors[4].Id = SharedActorId.Actors[1].Id;
	// Source must be refused with the log line in Reason. MakeDistinct then removes the clash and
	// nothing else, so the second decode shows that the shared key was the cause.
	struct FCase
	{
		const char* Name;
		FHostMigrationSnapshot Source;
		FString Reason;
		/** Leaves each key once: the snapshot then reads. */
		void (*MakeDistinct)(FHostMigrationSnapshot&);
	};
	const FCase Cases[] = {
		{ "players whose ids read back alike", AlikePlayers,
			TEXT("Refusing a snapshot in which two players share the key \"\": their net ids are of a type this game has not registered"),
			[](FHostMigrationSnapshot& S) { S.Players.SetNum(1); } },
		{ "actor records sharing an id", SharedActorId,
			FString::Printf(TEXT("Refusing a snapshot in which two actor records share the id %s"), *SharedActorId.Actors[1].Id.ToString()),
			[](FHostMigrationSnapshot& S) { S.Actors[4].Id = MakeId(99); } },
	};
	const TArray<uint8> Before = Encode(PrefilledSnapshot());
	for (const FCase& Case : Cases)
	{
		const TArray<uint8> Bytes = Encode(Case.Source);
		// Captures the log from here on, because the refusal has to name its reason and not just
		// return false.
		FScopedLogCapture Capture(TEXT("LogHostMigration"));
		FHostMigrationSnapshot Read = PrefilledSnapshot();
		EXPECT_FALSE(HostMigration::DecodeSnapshot(Bytes.GetData(), Bytes.Num(), Read)) << Case.Name;
		EXPECT_EQ(Encode(Read), Before) << Case.Name;
		EXPECT_TRUE(Capture.Contains(Case.Reason)) << Case.Name;
		// A client's held snapshot refuses it alike.
		FHostMigrationSnapshot Held = PrefilledSnapshot();
		EXPECT_FALSE(HostMigration::DecompressSnapshot(ZlibCompress(Bytes), Bytes.Num(), Held)) << Case.Name;
		EXPECT_EQ(Encode(Held), Before) << Case.Name;

		FHostMigrationSnapshot Distinct = Case.Source;
		Case.MakeDistinct(Distinct);
		const TArray<uint8> DistinctBytes = Encode(Distinct);
		// Decodes into the record that was refused above. The counts checked next would be too
		// high if a decode added to the old content instead of replacing it.
		EXPECT_TRUE(HostMigration::DecodeSnapshot(DistinctBytes.GetData(), DistinctBytes.Num(), Read)) << Case.Name;
		EXPECT_EQ(Read.Players.Num(), Distinct.Players.Num()) << Case.Name;
		EXPECT_EQ(Read.Actors.Num(), Distinct.Actors.Num()) << Case.Name;
	}
}

namespace
{
	/**
	 * A client reads a full snapshot through its own byte reader; the archive's read of the same
	 * bytes (DecodeSnapshot) is the reference. Both must agree on whether the bytes are a snapshot
	 * and on every value read, say the same, and a refused payload leaves the held snapshot as it was.
	 */
	void ExpectTheClientReadsAsTheArchive(const TArray<uint8>& Bytes, const std::string& Name)
	{
		FHostMigrationSnapshot ByArchive = PrefilledSnapshot();
		bool bByArchive = false;
		TArray<FString> ArchiveLines;
		{
			FScopedLogCapture Capture(TEXT("LogHostMigration"));
			bByArchive = HostMigration::DecodeSnapshot(Bytes.GetData(), Bytes.Num(), ByArchive);
			// The lines are copied out while the capture is still alive, and each decode has a
			// capture of its own so that their messages do not mix.
			ArchiveLines = Capture.Lines();
		}
		const TArray<uint8> Compressed = ZlibCompress(Bytes);
		FHostMigrationSnapshot Held = PrefilledSnapshot();
		bool bByClient = false;
		TArray<FString> ClientLines;
		{
			FScopedLogCapture Capture(TEXT("LogHostMigration"));
			// Takes the size of the uncompressed bytes as well as the stream, so the payload
			// itself is intact and a refusal comes from the snapshot inside it.
			bByClient = HostMigration::DecompressSnapshot(Compressed, Bytes.Num(), Held);
			ClientLines = Capture.Lines();
		}
		// An assert leaves only this helper, so the caller carries on with its next input. Going
		// on here would make no sense: the checks below assume that both reads ended alike.
		ASSERT_EQ(bByClient, bByArchive) << Name;
		EXPECT_EQ(ClientLines, ArchiveLines) << Name;
		if (!bByArchive)
		{
			EXPECT_EQ(Encode(Held), Encode(PrefilledSnapshot())) << Name;
			return;
		}
		EXPECT_EQ(Encode(Held), Encode(ByArchive)) << Name;
		// Deltas are built from such hashes, so the two reads have to agree on them as well as on
		// their encoding.
		FHostMigrationStateHashes HeldHashes;
		FHostMigrationStateHashes ArchiveHashes;
		HostMigration::HashSnapshot(Held, HeldHashes);
		HostMigration::HashSnapshot(ByArchive, ArchiveHashes);
		EXPECT_TRUE(HeldHashes == ArchiveHashes) << Name;
	}

	/** A whole snapshot of one actor whose class path, controlling net id and flag are the bytes given. */
	TArray<uint8> OneActorSnapshot(const TArray<uint8>& ClassPath, const TArray<uint8>& ControllingId, int32 FlagWord)
	{
		// The two byte arrays go in as they are, with their own length words, so a caller can
		// break either field while the rest stays well formed. The fields are packed without
		// padding: a reader that takes one byte too many or too few in a given field misreads what
		// follows.
		FWire W;
		W.SnapshotFields().I32(1).Zeros(16);
		W.Data.Append(ClassPath);
		W.Zeros(80).I32(FlagWord);
		W.Data.Append(ControllingId);
		// Starts with the actor's state, a length of 3 and three bytes; the text "Mesh" is its
		// attach component.
		W.I32(3).Zeros(3).Zeros(16).I32(0).Zeros(32).Text("Mesh").Text("").Zeros(16).Text("/Script/Arena.ArenaBot");
		// No destroyed ids, players or kept players, two empty states, the match state.
		W.I32(0).I32(0).I32(0).I32(0).I32(0).Text("InProgress");
		return W.Data;
	}

	// Writes Count as given, without comparing it to Units, so the two can disagree on purpose. A
	// count of -3 with six bytes is a proper wide text of three units. With no units it is a bare
	// length word, which also serves as a net id size with nothing behind it.
	TArray<uint8> RawText(int32 Count, std::initializer_list<uint8> Units)
	{
		FWire W;
		W.I32(Count);
		W.Data.Append(Units);
		return W.Data;
	}

	// A net id as its size word, type and text. Size is independent of the texts, so a case can
	// claim 1 << 20 for the five letters of "Alice".
	TArray<uint8> PersistentNetId(int32 Size, const char* Type, const char* Text)
	{
		FWire W;
		W.I32(Size).Text(Type).Text(Text);
		return W.Data;
	}
}

// A size of zero or less stands alone, with no type or text after it. A reader that still took
// those two texts would eat into the actor's state and shift every later field, which is why the
// attach component and the match state are checked too.
TEST(HostMigrationHostileInput, ANetIdOfSizeZeroOrLessIsNoIdAndTheSnapshotReads)
{
	RegisterNetIdType();
	const TArray<uint8> PlainPath = RawText(5, { 'A', 'c', 't', 'r', 0 });
	for (const int32 Size : { 0, -1, INT32_MIN })
	{
		const TArray<uint8> Bytes = OneActorSnapshot(PlainPath, RawText(Size, {}), 1);
		FHostMigrationSnapshot Read = PrefilledSnapshot();
		ASSERT_TRUE(HostMigration::DecodeSnapshot(Bytes.GetData(), Bytes.Num(), Read)) << Size;
		// Guards the index below: with no actor read, Actors[0] would be out of range.
		ASSERT_EQ(Read.Actors.Num(), 1) << Size;
		EXPECT_FALSE(Read.Actors[0].ControllingPlayerId.IsValid()) << Size;
		// The fields after it are the record's own.
		EXPECT_EQ(Read.Actors[0].AttachComponent, TEXT("Mesh")) << Size;
		EXPECT_EQ(Read.MatchState, TEXT("InProgress")) << Size;
		FHostMigrationSnapshot Held = PrefilledSnapshot();
		ASSERT_TRUE(HostMigration::DecompressSnapshot(ZlibCompress(Bytes), Bytes.Num(), Held)) << Size;
		EXPECT_EQ(Encode(Held), Encode(Read)) << Size;
	}
}

TEST(HostMigrationHostileInput, TheClientsReadOfAFullSnapshotIsTheArchivesRead)
{
	// Makes the "NULL" type of the cases below known to this process, while "NeverRegistered"
	// stays unknown, so both outcomes of the type lookup are compared.
	RegisterNetIdType();
	const TArray<uint8> PlainPath = RawText(5, { 'A', 'c', 't', 'r', 0 });
	const TArray<uint8> NoId = RawText(0, {});
	struct FCase
	{
		const char* Name;
		TArray<uint8> ClassPath;
		TArray<uint8> ControllingId;
		int32 FlagWord;
	};
	// No case says whether its bytes are valid. Some are and some are not, and the test only asks
	// that both readers reach the same answer. The odd ones are small on purpose: the lone
	// surrogate is the single unit 0xD800, stored as 00 D8, followed by a zero unit.
	const FCase Cases[] = {
		{ "plain text, no id", PlainPath, NoId, 1 },
		{ "empty text", RawText(0, {}), NoId, 0 },
		{ "text of only its terminator", RawText(1, { 0 }), NoId, 0 },
		{ "text with a zero inside", RawText(4, { 'a', 0, 'b', 0 }), NoId, 0 },
		{ "Latin-1 text", RawText(4, { 'C', 'a', 0xE9, 0 }), NoId, 0 },
		{ "text without its terminator", RawText(3, { 'a', 'b', 'c' }), NoId, 0 },
		{ "text longer than the input", RawText(1 << 20, { 'a', 0 }), NoId, 0 },
		{ "text length INT32_MIN", RawText(INT32_MIN, {}), NoId, 0 },
		{ "wide text", RawText(-3, { 'h', 0, 'i', 0, 0, 0 }), NoId, 0 },
		{ "wide text beyond ASCII", RawText(-2, { 0xE9, 0, 0, 0 }), NoId, 0 },
		{ "wide text with a lone surrogate", RawText(-2, { 0x00, 0xD8, 0, 0 }), NoId, 0 },
		{ "wide text without its terminator", RawText(-2, { 'a', 0, 'b', 0 }), NoId, 0 },
		{ "flag word 2", PlainPath, NoId, 2 },
		{ "flag word above every bool", PlainPath, NoId, -1 },
		{ "registered net id", PlainPath, PersistentNetId(5, "NULL", "Alice"), 0 },
		{ "net id of a type never registered", PlainPath, PersistentNetId(5, "NeverRegistered", "Alice"), 0 },
		{ "net id with an empty text", PlainPath, PersistentNetId(1, "NULL", ""), 0 },
		{ "net id size negative", PlainPath, RawText(-1, {}), 0 },
		{ "net id size over its bound", PlainPath, PersistentNetId(1 << 20, "NULL", "Alice"), 0 },
		{ "net id type longer than a type", PlainPath, PersistentNetId(5, "NULLNULLNULLNULLNULLNULLNULLNULLNULLNULLNULLNULLNULLNULLNULLNULLNULL", "Alice"), 0 },
	};
	for (const FCase& Case : Cases)
	{
		const TArray<uint8> Bytes = OneActorSnapshot(Case.ClassPath, Case.ControllingId, Case.FlagWord);
		ExpectTheClientReadsAsTheArchive(Bytes, Case.Name);
		// Cut anywhere, it must fail alike too.
		for (int32 Length = 1; Length < Bytes.Num(); Length += 7)
		{
			TArray<uint8> Cut = Bytes;
			Cut.SetNum(Length);
			ExpectTheClientReadsAsTheArchive(Cut, std::string(Case.Name) + ", cut at " + std::to_string(Length));
		}
	}

	// A match with kept players and their saved actors, players' and owners' net ids, wide and long
	// texts, every byte in turn bent: counts, sizes, flags and terminators go wrong everywhere.
	FRandomStream Random(41);
	FHostMigrationSnapshot Match = MakeSnapshot(Random, 3, 16, 2, 2);
	Match.Actors[0].ClassPath = TEXT("/Script/Arena.Caf\u00e9Table");
	Match.Actors[1].OwningPlayerId = Match.Players[0].NetId;
	Match.Actors[1].ControllingPlayerId = MakeNetId(TEXT("Bot7"));
	Match.Actors[2].ControllerClassPath = FString::ChrN(90, 'x');
	Match.InactivePlayers[1].SavedActors.Add(Match.Actors[1]);
	Match.MatchState = TEXT("");
	const TArray<uint8> MatchBytes = Encode(Match);
	// The untouched bytes come first, so a difference that is there without any bending is
	// reported under its own name.
	ExpectTheClientReadsAsTheArchive(MatchBytes, "the match");
	for (int32 Index = 0; Index < MatchBytes.Num(); ++Index)
	{
		// Flipping bits with a nonzero mask changes the byte whatever it held. 0x01 moves a count
		// by one, such as 3 to 2; 0x80 in the highest byte of a length turns it negative; 0xFF
		// inverts the byte, so a zero terminator becomes 255.
		for (const uint8 Bend : { (uint8)0x01, (uint8)0x80, (uint8)0xFF })
		{
			TArray<uint8> Bent = MatchBytes;
			Bent[Index] ^= Bend;
			ExpectTheClientReadsAsTheArchive(Bent, "the match, byte " + std::to_string(Index) + " ^ " + std::to_string(Bend));
		}
	}
	for (const FHostileCase& Case : HostileCases())
	{
		// Delta cases are left out because both readers compared here take full snapshots.
		if (!Case.bDelta)
		{
			ExpectTheClientReadsAsTheArchive(Case.Bytes, Case.Name);
		}
	}
}
