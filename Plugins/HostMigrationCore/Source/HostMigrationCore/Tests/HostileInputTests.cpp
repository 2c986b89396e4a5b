// Snapshot and delta bytes come from another machine. Whatever they hold, a decode ends with the
// error set, allocates nothing big and leaves the caller's record as it was.
#include "AllocationWatch.h"
#include "HostMigrationRecordFactory.h"
#include "HostMigrationSerializer.h"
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

	struct FWire
	{
		TArray<uint8> Data;

		FWire& I32(int32 V)
		{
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

	struct FHostileCase
	{
		const char* Name;
		bool bDelta;
		TArray<uint8> Bytes;
	};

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
		Snapshot("UTF-16 text longer than the input", [](FWire& W) { W.SnapshotHeader().I32(-1000).Zeros(64); });
		Snapshot("text without its terminator", [](FWire& W) { W.SnapshotHeader().I32(4).Zeros(0).Data.Append({ 'a', 'b', 'c', 'd' }); W.Zeros(64); });
		Snapshot("actor count INT32_MAX", [](FWire& W) { W.SnapshotFields().I32(INT32_MAX).Zeros(256); });
		Snapshot("actor count negative", [](FWire& W) { W.SnapshotFields().I32(-1).Zeros(256); });
		Snapshot("actor count one more than the input holds", [](FWire& W) { W.SnapshotFields().I32(3).Zeros(2 * 192 + 100); });
		Snapshot("destroyed id count larger than the input holds", [](FWire& W) { W.SnapshotFields().I32(0).I32(5).Zeros(4 * 16); });
		Snapshot("destroyed id count INT32_MIN", [](FWire& W) { W.SnapshotFields().I32(0).I32(INT32_MIN).Zeros(64); });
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
		Delta("ends before the state hash", [](FWire& W) { W.DeltaFields().I32(0).I32(0).I32(0).I32(0).I32(0).I32(0); });
		Delta("wrong magic", [](FWire& W) { W.I32(0x484D4433).Zeros(64); });
		return Cases;
	}

	FHostMigrationSnapshot PrefilledSnapshot()
	{
		FRandomStream Random(7);
		return MakeSnapshot(Random, 3, 8, 2, 1);
	}

	FHostMigrationDelta PrefilledDelta()
	{
		FHostMigrationDelta Delta;
		Delta.MapPath = TEXT("/Game/Maps/Before");
		Delta.RemovedActorIds = { FGuid(1, 2, 3, 4) };
		Delta.StateHash = 77;
		return Delta;
	}
}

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

TEST(HostMigrationHostileInput, EveryTruncationOfAValidPayloadFails)
{
	FRandomStream Random(11);
	const FHostMigrationSnapshot Source = MakeSnapshot(Random, 3, 16, 2, 1);
	const TArray<uint8> SnapshotBytes = Encode(Source);

	FHostMigrationStateHashes Empty;
	FHostMigrationStateHashes Hashes;
	HostMigration::HashSnapshot(Source, Hashes);
	FHostMigrationDelta Delta;
	HostMigration::BuildDelta(Source, Hashes, Empty, Delta);
	ASSERT_TRUE(Delta.bGlobalsChanged && Delta.bInactiveChanged);
	const TArray<uint8> DeltaBytes = Encode(Delta);

	const TArray<uint8> Before = Encode(PrefilledSnapshot());
	for (int32 Length = 0; Length < SnapshotBytes.Num(); ++Length)
	{
		FHostMigrationSnapshot Snapshot = PrefilledSnapshot();
		EXPECT_FALSE(HostMigration::DecodeSnapshot(SnapshotBytes.GetData(), Length, Snapshot)) << "snapshot cut at " << Length;
		EXPECT_EQ(Encode(Snapshot), Before) << "snapshot cut at " << Length;
	}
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

TEST(HostMigrationHostileInput, PlayersWhoseIdsReadBackAlikeRefuseTheSnapshotWithAReason)
{
	// Ids of a type this process never registered read back empty: two of them would share a key.
	FHostMigrationSnapshot Source;
	Source.MapPath = TEXT("/Game/Maps/Arena");
	for (const TCHAR* Text : { TEXT("Alice"), TEXT("Bob") })
	{
		FMigratedPlayerRecord& Player = Source.Players.AddDefaulted_GetRef();
		Player.NetId = FUniqueNetIdRepl(FUniqueNetIdString::Create(Text, FName(TEXT("NeverRegistered"))));
	}
	const TArray<uint8> Bytes = Encode(Source);
	FScopedLogCapture Capture(TEXT("LogHostMigration"));
	FHostMigrationSnapshot Read = PrefilledSnapshot();
	const TArray<uint8> Before = Encode(Read);
	EXPECT_FALSE(HostMigration::DecodeSnapshot(Bytes.GetData(), Bytes.Num(), Read));
	EXPECT_EQ(Encode(Read), Before);
	EXPECT_TRUE(Capture.Contains(TEXT("Refusing a snapshot in which two players share the key \"\": their net ids are of a type this game has not registered")));
	// One such player alone keys cleanly.
	Source.Players.SetNum(1);
	const TArray<uint8> One = Encode(Source);
	EXPECT_TRUE(HostMigration::DecodeSnapshot(One.GetData(), One.Num(), Read));
	EXPECT_EQ(Read.Players.Num(), 1);
}
