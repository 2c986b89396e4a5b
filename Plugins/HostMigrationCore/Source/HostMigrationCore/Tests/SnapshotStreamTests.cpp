// The snapshot stream between a host and its clients in the simulation: full snapshots, then
// deltas, one chunk per client per frame, and the cases that send a full snapshot again.
#include "Engine/ActorChannel.h"
#include "Engine/NetConnection.h"
#include "GameFramework/PlayerController.h"
#include "HAL/IConsoleManager.h"
#include "HostMigrationClientComponent.h"
#include "HostMigrationCluster.h"
#include "HostMigrationClusterTypes.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"

#include <gtest/gtest.h>

namespace
{
	/** Counts, per client, the chunks that arrived in each frame (the most seen in one frame). */
	struct FChunkWatch
	{
		explicit FChunkWatch(FHostMigrationCluster& InCluster)
			: Cluster(InCluster)
		{
			Cluster.Sim().AddFrameHook(ESimFramePhase::World, FName(TEXT("ChunkWatch")), [this](FSimProcess& Process, float)
				{
					if (&Process == &Cluster.Host())
					{
						return;
					}
					const FHostMigrationSubsystemState& State = FHostMigrationCluster::SubsystemOf()->GetMatchState();
					const FString Name = Process.GetName();
					FSeen& Seen = ByClient.FindOrAdd(Name);
					// Received chunks: those in the assembly, plus a whole payload when one completed.
					const int32 Now = State.AssemblyChunkCount;
					int32 Arrived = Now - Seen.AssemblyCount;
					if (State.AppliedSequence != Seen.Applied || Arrived < 0)
					{
						Arrived = FMath::Max(Arrived, 0) + (State.AppliedSequence != Seen.Applied ? 1 : 0);
					}
					Seen.AssemblyCount = Now;
					Seen.Applied = State.AppliedSequence;
					MostInOneFrame = FMath::Max(MostInOneFrame, Arrived);
				});
		}

		struct FSeen
		{
			int32 AssemblyCount = 0;
			int32 Applied = -1;
		};
		FHostMigrationCluster& Cluster;
		TMap<FString, FSeen> ByClient;
		int32 MostInOneFrame = 0;
	};

	int32 Sends(FHostMigrationCluster& Cluster)
	{
		const FHostMigrationSnapshotStats Stats = Cluster.Subsystem(Cluster.Host())->GetSnapshotStats();
		return Stats.FullsSent + Stats.DeltasSent;
	}

	class SnapshotStreamToClients : public ::testing::TestWithParam<int32>
	{
	};
}

TEST_P(SnapshotStreamToClients, EveryClientGetsAFullSnapshotThenDeltasAndHoldsTheHostsState)
{
	const int32 NumClients = GetParam();
	FHostMigrationCluster Cluster(NumClients);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	FChunkWatch Watch(Cluster);
	// 60 crates of 1 KiB of random bytes: a full snapshot of several 16 KiB chunks.
	Cluster.SpawnCrates(60, 1024);
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	FHostMigrationSnapshotStats Stats = Host->GetSnapshotStats();
	EXPECT_GT(Stats.FullBytes, 2 * 16384);
	// The crates, and every player with their pawn.
	EXPECT_EQ(Stats.TotalRecords, 60 + 2 * (1 + NumClients));
	EXPECT_TRUE(Cluster.Host().LogContains(TEXT("Snapshot stats: ")));

	// Each later pass changes the world: every client gets a delta and again holds the host's state.
	for (int32 Pass = 0; Pass < 3; ++Pass)
	{
		const int32 Sequence = Host->GetCurrentSequence();
		const int32 DeltasBefore = Host->GetSnapshotStats().DeltasSent;
		const int32 FullsBefore = Host->GetSnapshotStats().FullsSent;
		Cluster.ChangeCrates(2);
		ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Host->GetCurrentSequence() != Sequence; }, 5.0)) << Cluster.Describe();
		ASSERT_TRUE(Cluster.RunUntilSynced(5.0)) << Cluster.Describe();
		Stats = Host->GetSnapshotStats();
		EXPECT_EQ(Stats.DeltasSent - DeltasBefore, NumClients) << "pass " << Pass;
		EXPECT_EQ(Stats.FullsSent, FullsBefore) << "pass " << Pass;
		EXPECT_EQ(Stats.LastChangedRecords, 2);
	}
	EXPECT_LE(Watch.MostInOneFrame, 1);

	// A pass without a change sends nothing and keeps the sequence.
	const int32 Sequence = Host->GetCurrentSequence();
	const int32 Sent = Sends(Cluster);
	Cluster.Sim().RunFor(3.5);
	EXPECT_EQ(Host->GetCurrentSequence(), Sequence);
	EXPECT_EQ(Sends(Cluster), Sent);
	EXPECT_EQ(Host->GetSnapshotStats().ResyncRequests, 0);
}

INSTANTIATE_TEST_SUITE_P(Clients, SnapshotStreamToClients, ::testing::Values(2, 4, 7));
