// A client putting payloads back together from chunks: the limits from MaxSnapshotBytes, the
// assembly of one payload at a time, and the resync asked for when a payload cannot be used.
// The chunks are handed to the client's subsystem as its component's handler does.
#include "GameFramework/PlayerController.h"
#include "HAL/IConsoleManager.h"
#include "HostMigrationClientComponent.h"
#include "HostMigrationCluster.h"
#include "HostMigrationRecordFactory.h"
#include "HostMigrationSerializer.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "Logging/LogCapture.h"
#include "Math/RandomStream.h"

#include <gtest/gtest.h>

using namespace HostMigrationTest;

namespace
{
	/** One client joined to a host; the test feeds the client's subsystem chunks of its own making. */
	class SnapshotReception : public ::testing::Test
	{
	protected:
		// The host never sends on its own here: only the test's chunks reach the client's assembly.
		SnapshotReception()
			: Cluster(1, TEXT("SnapshotInterval=1000"))
		{
			// A constructor cannot use the fatal ASSERT macros, so the result is kept and each
			// test asserts it first.
			bJoined = Cluster.JoinAll();
		}

		FSimProcess& Client() { return Cluster.Client(0); }
		UHostMigrationSubsystem* Subsystem() { return Cluster.Subsystem(Client()); }
		// This is the live state and not a copy: tests also write AppliedSequence through it to
		// set their starting point.
		FHostMigrationSubsystemState& State() { return Cluster.State(Client()); }

		void SetMaxSnapshotBytes(int32 Max)
		{
			// Set inside the client's process, since it is the receiver's limits that these tests
			// move.
			Cluster.On(Client(), [Max] { GetMutableDefault<UHostMigrationSettings>()->MaxSnapshotBytes = Max; });
		}

		/** One chunk, as the component's handler passes it on. */
		void Chunk(int32 Sequence, int32 BaseSequence, int32 Index, int32 NumChunks, int32 UncompressedSize, const TArray<uint8>& Data)
		{
			Cluster.On(Client(), [&]
				{
					UHostMigrationSubsystem* Found = FHostMigrationCluster::SubsystemOf();
					APlayerController* Controller = FHostMigrationCluster::WorldOf()->GetFirstPlayerController();
					UHostMigrationClientComponent* Component = Controller ? Controller->FindComponentByClass<UHostMigrationClientComponent>() : nullptr;
					Found->ReceiveSnapshotChunk(Component, Sequence, BaseSequence, Index, NumChunks, UncompressedSize, Data);
				});
		}

		/** A whole payload in chunks of ChunkSize, in the order given (all in index order by default). */
		void Payload(int32 Sequence, int32 BaseSequence, const TArray<uint8>& Bytes, int32 UncompressedSize, int32 ChunkSize, TArray<int32> Order = {})
		{
			// Rounds up so that a short last chunk counts: 10 bytes in chunks of 4 give (10 + 3) /
			// 4 = 3. An empty payload gives 0 chunks and sends nothing.
			const int32 NumChunks = (Bytes.Num() + ChunkSize - 1) / ChunkSize;
			if (Order.IsEmpty())
			{
				for (int32 Index = 0; Index < NumChunks; ++Index)
				{
					Order.Add(Index);
				}
			}
			// Order may repeat or leave out indices, but each must be below NumChunks, as Slice
			// needs an offset inside the bytes.
			for (int32 Index : Order)
			{
				Chunk(Sequence, BaseSequence, Index, NumChunks, UncompressedSize, Slice(Bytes, Index * ChunkSize, ChunkSize));
			}
		}

		static TArray<uint8> Slice(const TArray<uint8>& Bytes, int32 Offset, int32 Count)
		{
			TArray<uint8> Part;
			// The last part is cut to what is left: offset 8 and count 4 in 10 bytes give 2 bytes.
			Part.Append(Bytes.GetData() + Offset, FMath::Min(Count, Bytes.Num() - Offset));
			return Part;
		}

		/** A snapshot made in the client's process (its ids resolve there), compressed. */
		FHostMigrationSnapshot MakeMatch(int32 Seed, int32 NumActors, int32 StateBytes)
		{
			return Cluster.On(Client(), [&] {
				// The seed fixes the content, so the same arguments make the same match and seeds
				// 1 and 2 make two payloads to tell apart.
				FRandomStream Random(Seed);
				return MakeSnapshot(Random, NumActors, StateBytes);
			});
		}

		static TArray<uint8> Compress(const FHostMigrationSnapshot& Snapshot, int32& OutSize)
		{
			TArray<uint8> Bytes;
			// A function that returns a value cannot use ASSERT, so a failure is only recorded
			// here. OutSize is the size before compression, which each chunk has to carry.
			EXPECT_TRUE(HostMigration::CompressSnapshot(Snapshot, Bytes, OutSize));
			return Bytes;
		}

		int32 ResyncRequests()
		{
			// The request needs simulated time to reach the host before its counter is read. The
			// counter is a running total, so callers compare it with an earlier reading.
			Cluster.Sim().RunFor(0.5);
			return Cluster.Subsystem(Cluster.Host())->GetSnapshotStats().ResyncRequests;
		}

		bool ClientLogContains(const TCHAR* Text) { return Client().LogContains(Text); }

		FHostMigrationCluster Cluster;
		bool bJoined = false;
	};

	struct FLimitCase
	{
		const char* Name;
		int32 MaxSnapshotBytes;
		int32 DataBytes;
		// The count a chunk claims, not the number sent: the test sends only the chunk with index
		// 0.
		int32 NumChunks;
		int32 UncompressedSize;
		bool bAccepted;
	};

	// The base fixture is a plain Test, so the parameter interface is added beside it rather than
	// through TestWithParam.
	class SnapshotReceptionLimits : public SnapshotReception, public ::testing::WithParamInterface<FLimitCase>
	{
	};
}

TEST_P(SnapshotReceptionLimits, AChunkIsAssembledOnlyWithinTheLimitsFromMaxSnapshotBytes)
{
	ASSERT_TRUE(bJoined) << Cluster.Describe();
	const FLimitCase& Case = GetParam();
	SetMaxSnapshotBytes(Case.MaxSnapshotBytes);
	// Counted before and after because the log keeps earlier lines; the difference belongs to this
	// one chunk.
	const int32 Warnings = Client().GetLogLines(TEXT("LogHostMigration")).FilterByPredicate([](const FString& Line) { return Line.Contains(TEXT("over the limits")); }).Num();
	TArray<uint8> Data;
	// The content can be all zeros because the limits are judged before anything is decoded.
	Data.SetNumZeroed(Case.DataBytes);
	Chunk(9000, -1, 0, Case.NumChunks, Case.UncompressedSize, Data);
	const int32 WarningsAfter = Client().GetLogLines(TEXT("LogHostMigration")).FilterByPredicate([](const FString& Line) { return Line.Contains(TEXT("over the limits")); }).Num();
	if (Case.bAccepted)
	{
		EXPECT_EQ(State().AssemblySequence, 9000);
		// A payload of one chunk would be complete at once and leave nothing in assembly, hence
		// the 0.
		EXPECT_EQ(State().AssemblyChunkCount, Case.NumChunks == 1 ? 0 : 1);
		EXPECT_EQ(WarningsAfter, Warnings);
	}
	else
	{
		EXPECT_NE(State().AssemblySequence, 9000);
		EXPECT_EQ(WarningsAfter, Warnings + 1);
	}
}

// The cases sit on both sides of each limit. The chunk count may reach MaxSnapshotBytes / 512:
// 524288 gives 1024 and 2097152 gives 4096. The uncompressed size may reach 64 x MaxSnapshotBytes,
// 33554432 for 524288, but never more than 64 MiB: for 2097152 the product would be 128 MiB, so
// 67108864 passes and one byte more does not. With a maximum of 0 even a single byte is refused.
INSTANTIATE_TEST_SUITE_P(Cases, SnapshotReceptionLimits,
	::testing::Values(FLimitCase{ "Chunk60000", 524288, 60000, 2, 1000, true }, FLimitCase{ "Chunk60001", 524288, 60001, 2, 1000, false },
		FLimitCase{ "Chunks1024", 524288, 10, 1024, 1000, true }, FLimitCase{ "Chunks1025", 524288, 10, 1025, 1000, false },
		FLimitCase{ "Uncompressed32MiB", 524288, 10, 2, 33554432, true }, FLimitCase{ "UncompressedOverBy1", 524288, 10, 2, 33554433, false },
		FLimitCase{ "UncompressedZero", 524288, 10, 2, 0, false }, FLimitCase{ "UncompressedNegative", 524288, 10, 2, -5, false },
		FLimitCase{ "CapStays64MiB", 2097152, 10, 2, 67108864, true }, FLimitCase{ "OverTheCap", 2097152, 10, 2, 67108865, false },
		FLimitCase{ "ChunksAtTwoMiB", 2097152, 10, 4096, 1000, true }, FLimitCase{ "MaxZero", 0, 1, 1, 1, false }),
	[](const ::testing::TestParamInfo<FLimitCase>& Info) { return std::string(Info.param.Name); });

TEST_F(SnapshotReception, ChunksOutOfOrderAndRepeatedMakeOneSnapshot)
{
	ASSERT_TRUE(bJoined) << Cluster.Describe();
	const FHostMigrationSnapshot Match = MakeMatch(1, 40, 200);
	int32 Size = 0;
	const TArray<uint8> Bytes = Compress(Match, Size);
	// A quarter plus one byte gives four chunks: 1001 bytes make a chunk size of 251, and (1001 +
	// 250) / 251 = 4.
	const int32 ChunkSize = Bytes.Num() / 4 + 1;
	// After 3, 0, 0, 2 four chunks have arrived but index 1 is still missing, so counting arrivals
	// instead of distinct indices would complete the payload too early.
	Payload(500, -1, Bytes, Size, ChunkSize, { 3, 0, 0, 2, 3, 1 });
	EXPECT_EQ(State().AppliedSequence, 500);
	FHostMigrationStateHashes Expected;
	HostMigration::HashSnapshot(Match, Expected);
	EXPECT_EQ(State().ReceivedHashes, Expected);
	EXPECT_EQ(State().ReceivedSnapshot.Actors.Num(), 40);
}

TEST_F(SnapshotReception, TwoPayloadsNeverMix)
{
	ASSERT_TRUE(bJoined) << Cluster.Describe();
	const FHostMigrationSnapshot First = MakeMatch(1, 40, 200);
	const FHostMigrationSnapshot Second = MakeMatch(2, 40, 200);
	int32 FirstSize = 0;
	int32 SecondSize = 0;
	const TArray<uint8> FirstBytes = Compress(First, FirstSize);
	const TArray<uint8> SecondBytes = Compress(Second, SecondSize);
	// Sized from the larger payload; the asserts below make sure the smaller one also takes two
	// chunks, so the chunk count cannot be what tells the payloads apart.
	const int32 ChunkSize = FMath::Max(FirstBytes.Num(), SecondBytes.Num()) / 2 + 1;
	ASSERT_EQ((FirstBytes.Num() + ChunkSize - 1) / ChunkSize, 2);
	ASSERT_EQ((SecondBytes.Num() + ChunkSize - 1) / ChunkSize, 2);
	FHostMigrationStateHashes SecondHashes;
	HostMigration::HashSnapshot(Second, SecondHashes);

	struct FChange
	{
		const char* Name;
		int32 Sequence;
		int32 BaseSequence;
		int32 UncompressedDelta;
	};
	// The same sequence and chunk count, yet another payload: its first chunk must not complete the first's.
	for (const FChange& Change : { FChange{ "Sequence", 601, -1, 0 }, FChange{ "BaseSequence", 600, 7, 0 }, FChange{ "UncompressedSize", 600, -1, 1 } })
	{
		SCOPED_TRACE(Change.Name);
		// Cleared on every pass so that the check below would notice any payload that was
		// completed and applied.
		State().AppliedSequence = -1;
		Chunk(600, -1, 0, 2, FirstSize, Slice(FirstBytes, 0, ChunkSize));
		// Index 1 is just the slot the first payload still lacks. Mixed together the two would
		// fill both slots, so each change of a single field has to keep them apart.
		Chunk(Change.Sequence, Change.BaseSequence, 1, 2, SecondSize + Change.UncompressedDelta, Slice(SecondBytes, ChunkSize, ChunkSize));
		EXPECT_EQ(State().AssemblyChunkCount, 1);
		EXPECT_EQ(State().AppliedSequence, -1);
	}
	// The second payload whole after a half of the first: the second is what the client holds.
	Chunk(600, -1, 0, 2, FirstSize, Slice(FirstBytes, 0, ChunkSize));
	// Half of payload 600 is still in assembly here and must neither block 602 nor end up in it.
	Payload(602, -1, SecondBytes, SecondSize, ChunkSize);
	EXPECT_EQ(State().AppliedSequence, 602);
	EXPECT_EQ(State().ReceivedHashes, SecondHashes);
}

TEST_F(SnapshotReception, APayloadThatCannotBeUsedAsksOnceForAFullSnapshotAndLeavesTheCopyAsItWas)
{
	ASSERT_TRUE(bJoined) << Cluster.Describe();
	const FHostMigrationSnapshot Match = MakeMatch(3, 20, 64);
	int32 Size = 0;
	const TArray<uint8> Bytes = Compress(Match, Size);
	Payload(700, -1, Bytes, Size, 4096);
	// The rest needs a client that holds 700, as the deltas below are built on that snapshot.
	ASSERT_EQ(State().AppliedSequence, 700);
	// A copy, so it still shows the state of 700 after the bad payloads have been received.
	const FHostMigrationStateHashes Held = State().ReceivedHashes;

	// A delta whose predicted hash is not the one it carries.
	FHostMigrationSnapshot Changed = Match;
	FRandomStream Random(4);
	ChangeActors(Random, Changed, 3);
	FHostMigrationStateHashes ChangedHashes;
	HostMigration::HashSnapshot(Changed, ChangedHashes);
	FHostMigrationDelta Delta;
	HostMigration::BuildDelta(Changed, ChangedHashes, Held, Delta);
	// One flipped bit leaves the delta decodable but makes its hash disagree with the result, so
	// the failure comes only after applying.
	Delta.StateHash ^= 1;
	TArray<uint8> DeltaBytes;
	int32 DeltaSize = 0;
	ASSERT_TRUE(HostMigration::CompressDelta(Delta, DeltaBytes, DeltaSize));
	TArray<uint8> Garbage = Bytes;
	// Inverting a byte in the middle spoils the compressed data while its length and stated size
	// stay right, so the payload passes the limits and fails in decoding.
	Garbage[Garbage.Num() / 2] ^= 0xFF;

	struct FBad
	{
		const char* Name;
		int32 BaseSequence;
		const TArray<uint8>* Bytes;
		int32 Size;
		const TCHAR* Reason;
	};
	// Read once as the baseline; the pre-increment in the loop then demands exactly one more
	// request for each bad payload.
	int32 Expected = ResyncRequests();
	for (const FBad& Bad : { FBad{ "WrongBase", 699, &DeltaBytes, DeltaSize, TEXT("delta does not follow the snapshot we have") },
			 FBad{ "HashMismatch", 700, &DeltaBytes, DeltaSize, TEXT("state hash mismatch after applying delta") },
			 FBad{ "GarbledFull", -1, &Garbage, Size, TEXT("could not decode full snapshot") },
			 FBad{ "GarbledDelta", 700, &Garbage, Size, TEXT("could not decode delta") } })
	{
		SCOPED_TRACE(Bad.Name);
		// Each bad payload leaves -1 behind. Without putting 700 back, the later deltas would be
		// refused for their base and never reach the failure they are meant to show.
		State().AppliedSequence = 700;
		Payload(701, Bad.BaseSequence, *Bad.Bytes, Bad.Size, 4096);
		// The held copy stays as it was, but -1 means that no delta may build on it any more.
		EXPECT_EQ(State().AppliedSequence, -1);
		EXPECT_EQ(State().ReceivedHashes, Held);
		EXPECT_TRUE(ClientLogContains(*FString::Printf(TEXT("Snapshot resync requested: %s"), Bad.Reason)));
		EXPECT_EQ(ResyncRequests(), ++Expected);
	}
	// Without a full snapshot since, even a good delta is not applied.
	FHostMigrationDelta Good;
	// The same change as before with its hash intact, built on the state the client still holds;
	// the only thing against it is the -1 left by the last bad payload.
	HostMigration::BuildDelta(Changed, ChangedHashes, Held, Good);
	ASSERT_TRUE(HostMigration::CompressDelta(Good, DeltaBytes, DeltaSize));
	Payload(702, 700, DeltaBytes, DeltaSize, 4096);
	EXPECT_EQ(State().AppliedSequence, -1);
	EXPECT_EQ(State().ReceivedHashes, Held);
}

TEST_F(SnapshotReception, APayloadOverTwiceMaxSnapshotBytesIsDroppedOnTheCrossingChunk)
{
	ASSERT_TRUE(bJoined) << Cluster.Describe();
	SetMaxSnapshotBytes(100000);
	// 2 x Max + 1 bytes in four chunks of 50000 and one of 1.
	TArray<uint8> Data;
	Data.SetNumZeroed(50000);
	for (int32 Index = 0; Index < 4; ++Index)
	{
		// Five chunks are announced, so four do not complete the payload: 4 x 50000 = 200000 is
		// exactly twice the maximum and still allowed.
		Chunk(800, -1, Index, 5, 1000, Data);
	}
	EXPECT_EQ(State().AssemblyChunkCount, 4);
	// This single byte brings the total to 200001, and the whole assembly is dropped, not just
	// this chunk.
	Chunk(800, -1, 4, 5, 1000, { 1 });
	EXPECT_EQ(State().AssemblySequence, -1);
	EXPECT_EQ(State().AssemblyChunkCount, 0);
	EXPECT_TRUE(ClientLogContains(TEXT("Ignoring snapshot 800 from the host: more than 200000 compressed bytes")));
}

TEST_F(SnapshotReception, OutsideRunningOrWithoutDataAChunkIsIgnoredSilently)
{
	ASSERT_TRUE(bJoined) << Cluster.Describe();
	const int32 Lines = Client().GetLogLines(TEXT("LogHostMigration")).Num();
	// Four malformed chunks follow: an index equal to the count, a negative index, a count of 0,
	// and no data. Index 2 of 2 is out of range because the indices run from 0 to 1.
	Chunk(900, -1, 2, 2, 10, { 1 });
	Chunk(900, -1, -1, 2, 10, { 1 });
	Chunk(900, -1, 0, 0, 10, { 1 });
	Chunk(900, -1, 0, 2, 10, {});
	Cluster.On(Client(), [] { FHostMigrationCluster::SubsystemOf()->SetState(EHostMigrationState::Electing); });
	// This chunk is well formed, so only the Electing state can be the reason it is ignored.
	Chunk(900, -1, 0, 2, 10, { 1 });
	EXPECT_NE(State().AssemblySequence, 900);
	// The only lines are the state change and the status overlay it puts up.
	EXPECT_EQ(Client().GetLogLines(TEXT("LogHostMigration")).Num(), Lines + 2);
	EXPECT_TRUE(Client().LogContains(TEXT("Overlay shown: The host left. Finding a new host")));
}
