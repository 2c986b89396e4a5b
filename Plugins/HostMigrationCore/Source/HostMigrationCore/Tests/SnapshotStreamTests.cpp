// The snapshot stream between a host and its clients in the simulation: full snapshots, then
// deltas, one chunk per client per frame, and the cases that send a full snapshot again.
#include "Engine/ActorChannel.h"
#include "Engine/Engine.h"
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

// ---------------------------------------------------------------------------------------------
// The sender keeps within the client's limits
// ---------------------------------------------------------------------------------------------

namespace
{
	struct FSenderCase
	{
		const char* Name;
		const TCHAR* Settings;
		int32 NumCrates;
		int32 CrateBytes;
		bool bRandomBytes;
		/** Every client ends holding the snapshot; else it is reported over the limit and not counted. */
		bool bDelivered;
	};

	class SnapshotSenderLimits : public ::testing::TestWithParam<FSenderCase>
	{
	};
}

TEST_P(SnapshotSenderLimits, EveryClientEndsHoldingTheSnapshotOrItIsReportedOverTheLimit)
{
	const FSenderCase& Case = GetParam();
	FHostMigrationCluster Cluster(2, Case.Settings);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	Cluster.SpawnCrates(Case.NumCrates, Case.CrateBytes, Case.bRandomBytes);
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	if (Case.bDelivered)
	{
		EXPECT_TRUE(Cluster.RunUntilSynced(30.0)) << Cluster.Describe();
		EXPECT_EQ(Host->GetSnapshotStats().FullsSent, 2);
		EXPECT_FALSE(Host->GetSnapshotStats().bOverSizeLimit);
		EXPECT_FALSE(Cluster.Client(0).LogContains(TEXT("over the limits")));
	}
	else
	{
		Cluster.Sim().RunFor(7.0);
		EXPECT_TRUE(Host->GetSnapshotStats().bOverSizeLimit);
		EXPECT_EQ(Host->GetSnapshotStats().FullsSent, 0);
		EXPECT_EQ(Host->GetSnapshotStats().BytesPerSecond, 0.0f);
		EXPECT_EQ(Cluster.State(Cluster.Client(0)).AppliedSequence, -1);
		EXPECT_EQ(Cluster.Host().GetLogLines(TEXT("LogHostMigration")).FilterByPredicate([](const FString& Line) { return Line.Contains(TEXT("over MaxSnapshotBytes")); }).Num(), 1);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, SnapshotSenderLimits,
	::testing::Values(FSenderCase{ "ChunkSize0", TEXT("ChunkSize=0"), 2, 16, true, true }, FSenderCase{ "ChunkSize1", TEXT("ChunkSize=1"), 2, 16, true, true },
		// 1-byte chunks would be more than the client's 128 chunks: the sender raises the chunk size.
		FSenderCase{ "ChunkSize1RaisedToFit", TEXT("ChunkSize=1\nMaxSnapshotBytes=65536"), 12, 256, true, true },
		FSenderCase{ "ChunkSize16384", TEXT("ChunkSize=16384"), 80, 1024, true, true }, FSenderCase{ "ChunkSize60000", TEXT("ChunkSize=60000"), 80, 1024, true, true },
		// Over the client's 60000 bytes a chunk: sent in chunks of 60000.
		FSenderCase{ "ChunkSize70000", TEXT("ChunkSize=70000"), 80, 1024, true, true },
		// Compresses 100:1 to past the client's 64 x MaxSnapshotBytes uncompressed.
		FSenderCase{ "HundredToOne", TEXT("MaxSnapshotBytes=16384"), 20, 65536, false, false }),
	[](const ::testing::TestParamInfo<FSenderCase>& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------------------------
// Stream cases
// ---------------------------------------------------------------------------------------------

namespace
{
	int32 CountLines(FSimProcess& Process, const TCHAR* Text)
	{
		return Process.CountLogLines(Text, TEXT("LogHostMigration"));
	}

	UHostMigrationClientComponent* HostComponentOf(FHostMigrationCluster& Cluster, FSimProcess& Client)
	{
		APlayerController* Controller = Cluster.HostControllerOf(Client);
		return Controller ? Controller->FindComponentByClass<UHostMigrationClientComponent>() : nullptr;
	}

	/** Runs the host's passes until the sequence moves on from what it is now. */
	bool RunToNextSequence(FHostMigrationCluster& Cluster, double TimeoutSeconds = 5.0)
	{
		UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
		const int32 Sequence = Host->GetCurrentSequence();
		return Cluster.Sim().RunUntil([&] { return Host->GetCurrentSequence() != Sequence; }, TimeoutSeconds);
	}

	struct FStreamCase
	{
		const char* Name;
		const TCHAR* Settings;
		TFunction<void(FHostMigrationCluster&)> Run;
	};

	class SnapshotStreamCases : public ::testing::TestWithParam<FStreamCase>
	{
	};

	void DropEveryThirdDelta(FHostMigrationCluster& Cluster)
	{
		for (FSimProcess* Client : Cluster.Clients())
		{
			Cluster.On(*Client, [] { IConsoleManager::Get().FindConsoleVariable(TEXT("HostMigration.Debug.DropEveryNthDelta"))->Set(TEXT("3"), ECVF_SetByConsole); });
		}
		Cluster.SpawnCrates(20, 256);
		ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
		for (int32 Pass = 0; Pass < 4; ++Pass)
		{
			Cluster.ChangeCrates(1 + Pass);
			ASSERT_TRUE(RunToNextSequence(Cluster)) << Cluster.Describe();
		}
		EXPECT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
		FSimProcess& Client = Cluster.Client(0);
		EXPECT_EQ(CountLines(Client, TEXT("Debug: dropping delta")), 1);
		EXPECT_EQ(CountLines(Client, TEXT("Snapshot resync requested: delta does not follow the snapshot we have")), 1);
		const FHostMigrationSnapshotStats Stats = Cluster.Subsystem(Cluster.Host())->GetSnapshotStats();
		EXPECT_EQ(Stats.ResyncRequests, 2);
		// The first full snapshot and the resync's, for each client.
		EXPECT_EQ(Stats.FullsSent, 4);
	}

	void BackPressure(FHostMigrationCluster& Cluster)
	{
		UHostMigrationClientComponent* Component = HostComponentOf(Cluster, Cluster.Client(0));
		ASSERT_NE(Component, nullptr);
		Cluster.On(Cluster.Host(), [&]
			{
				APlayerController* Controller = Cast<APlayerController>(Component->GetOwner());
				UActorChannel* Channel = Controller->GetNetConnection()->FindActorChannelRef(Controller);
				ASSERT_NE(Channel, nullptr);
				const TSharedRef<const TArray<uint8>> Payload = MakeShared<const TArray<uint8>>(TArray<uint8>{ 1, 2, 3 });
				Channel->NumOutRec = 64;
				Component->QueueSnapshot(50, -1, Payload, 3, 16384);
				EXPECT_TRUE(Component->PumpOutgoing());
				EXPECT_TRUE(Component->HasOutgoingPayload());
				Channel->NumOutRec = 63;
				EXPECT_FALSE(Component->PumpOutgoing());
				EXPECT_FALSE(Component->HasOutgoingPayload());
			});
	}

	void LateJoiner(FHostMigrationCluster& Cluster)
	{
		Cluster.SpawnCrates(20, 256);
		ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
		UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
		const FHostMigrationSnapshotStats Before = Host->GetSnapshotStats();
		Cluster.On(Cluster.Client(1), [] { GEngine->SetClientTravel(FHostMigrationCluster::WorldOf(), FHostMigrationCluster::MapPath, TRAVEL_Absolute); });
		ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.HostControllerOf(Cluster.Client(1)) == nullptr; }, 10.0));
		Cluster.Join(Cluster.Client(1));
		ASSERT_TRUE(Cluster.RunUntilJoined()) << Cluster.Describe();
		EXPECT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
		const FHostMigrationSnapshotStats After = Host->GetSnapshotStats();
		// A full snapshot for the one who came back only; the one who stayed keeps taking deltas.
		EXPECT_EQ(After.FullsSent - Before.FullsSent, 1);
	}

	void StillLoading(FHostMigrationCluster& Cluster)
	{
		Cluster.On(Cluster.Host(), [&] { Cluster.HostControllerOf(Cluster.Client(0))->bClientLoadedCurrentWorld = false; });
		Cluster.SpawnCrates(20, 256);
		Cluster.Sim().RunFor(4.0);
		UHostMigrationSubsystem* Loading = Cluster.Subsystem(Cluster.Client(0));
		EXPECT_EQ(Loading->GetMigrationInfo().MapPath, FHostMigrationCluster::MapPath);
		EXPECT_EQ(Loading->GetMigrationInfo().Successors.Num(), 2);
		EXPECT_EQ(Loading->GetAppliedSequence(), -1);
		EXPECT_TRUE(Cluster.IsSynced(Cluster.Client(1)));
		Cluster.On(Cluster.Host(), [&] { Cluster.HostControllerOf(Cluster.Client(0))->bClientLoadedCurrentWorld = true; });
		EXPECT_TRUE(Cluster.RunUntilSynced(5.0)) << Cluster.Describe();
	}

	void MapChange(FHostMigrationCluster& Cluster)
	{
		Cluster.SpawnCrates(20, 256);
		ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
		UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
		const int32 OldSequence = Host->GetCurrentSequence();
		Cluster.On(Cluster.Host(), [] { FHostMigrationCluster::WorldOf()->ServerTravel(FString(FHostMigrationCluster::MapPath) + TEXT("?listen"), true); });
		ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Host->GetCurrentSequence() == -1; }, 5.0)) << Cluster.Describe();
		EXPECT_EQ(Host->GetSnapshotStats().FullsSent, 0);
		// The clients lose the host as it leaves the old map; they join it again on the new one.
		Cluster.Sim().RunFor(2.0);
		ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
		EXPECT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
		// Numbers are never used twice, and the new map's state is all the clients hold.
		EXPECT_GT(Host->GetCurrentSequence(), OldSequence);
		EXPECT_EQ(Host->GetSnapshotStats().FullsSent, 2);
		EXPECT_EQ(Cluster.State(Cluster.Client(0)).ReceivedSnapshot.Actors.Num(), 3);
	}

	void TwoChangesInFlight(FHostMigrationCluster& Cluster)
	{
		// 60 chunks of 1 KiB, one a frame, while the host captures ten times a second.
		Cluster.SpawnCrates(60, 1024);
		UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
		ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Host->GetSnapshotStats().FullsSent == 2; }, 5.0));
		Cluster.ChangeCrates(1);
		ASSERT_TRUE(RunToNextSequence(Cluster)) << Cluster.Describe();
		Cluster.ChangeCrates(3);
		ASSERT_TRUE(RunToNextSequence(Cluster)) << Cluster.Describe();
		EXPECT_TRUE(HostComponentOf(Cluster, Cluster.Client(0))->HasOutgoingPayload());
		EXPECT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
		// No delta follows what the clients had: a second full snapshot each.
		EXPECT_EQ(Host->GetSnapshotStats().DeltasSent, 0);
		EXPECT_EQ(Host->GetSnapshotStats().FullsSent, 4);
	}

	void DeltasOff(FHostMigrationCluster& Cluster)
	{
		Cluster.SpawnCrates(20, 256);
		ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
		for (int32 Pass = 0; Pass < 2; ++Pass)
		{
			Cluster.ChangeCrates(1);
			ASSERT_TRUE(RunToNextSequence(Cluster)) << Cluster.Describe();
			ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
		}
		const FHostMigrationSnapshotStats Stats = Cluster.Subsystem(Cluster.Host())->GetSnapshotStats();
		EXPECT_EQ(Stats.FullsSent, 6);
		EXPECT_EQ(Stats.DeltasSent, 0);
		EXPECT_EQ(Stats.LastDeltaBytes, 0);
		EXPECT_EQ(Stats.LastChangedRecords, 0);
	}

	void ExactlyMaxSnapshotBytes(FHostMigrationCluster& Cluster)
	{
		Cluster.SpawnCrates(10, 256);
		// A paused world's time stands still, so every capture compresses to the same size.
		Cluster.On(Cluster.Host(), [] { FHostMigrationCluster::WorldOf()->SetPaused(true); });
		Cluster.Sim().RunFor(3.0);
		ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
		UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
		const int32 Size = Host->GetSnapshotStats().FullBytes;
		// A resync request makes the next pass send the unchanged snapshot in full.
		auto Resend = [&](int32 Max)
		{
			Cluster.On(Cluster.Host(), [Max] { GetMutableDefault<UHostMigrationSettings>()->MaxSnapshotBytes = Max; });
			HostComponentOf(Cluster, Cluster.Client(0))->bFullSnapshotRequested = true;
			const int32 Fulls = Host->GetSnapshotStats().FullsSent;
			Cluster.Sim().RunFor(3.0);
			return Host->GetSnapshotStats().FullsSent - Fulls;
		};
		EXPECT_EQ(Resend(Size), 1);
		EXPECT_EQ(Resend(Size - 1), 0);
		EXPECT_TRUE(Host->GetSnapshotStats().bOverSizeLimit);
		EXPECT_EQ(Resend(Size - 1), 0);
		EXPECT_EQ(CountLines(Cluster.Host(), TEXT("over MaxSnapshotBytes")), 1);
		EXPECT_EQ(Resend(Size), 1);
		EXPECT_EQ(CountLines(Cluster.Host(), TEXT("under MaxSnapshotBytes")), 1);
		EXPECT_TRUE(Cluster.RunUntilSynced(5.0)) << Cluster.Describe();
	}
}

TEST_P(SnapshotStreamCases, Run)
{
	const FStreamCase& Case = GetParam();
	FHostMigrationCluster Cluster(2, Case.Settings);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	Case.Run(Cluster);
}

INSTANTIATE_TEST_SUITE_P(Cases, SnapshotStreamCases,
	::testing::Values(FStreamCase{ "DropEveryThirdDelta", TEXT(""), &DropEveryThirdDelta }, FStreamCase{ "BackPressureAt63And64", TEXT(""), &BackPressure },
		FStreamCase{ "LateJoiner", TEXT(""), &LateJoiner }, FStreamCase{ "ClientStillLoadingGetsTheInfoOnly", TEXT(""), &StillLoading },
		FStreamCase{ "MapChange", TEXT(""), &MapChange },
		FStreamCase{ "TwoChangesWhileAPayloadIsInFlight", TEXT("SnapshotInterval=0.1\nChunkSize=1024"), &TwoChangesInFlight },
		FStreamCase{ "DeltasOff", TEXT("bUseDeltaSnapshots=False"), &DeltasOff }, FStreamCase{ "ExactlyMaxSnapshotBytes", TEXT(""), &ExactlyMaxSnapshotBytes }),
	[](const ::testing::TestParamInfo<FStreamCase>& Info) { return std::string(Info.param.Name); });

TEST(SnapshotStream, AResyncAskedForWhileAFullSnapshotIsInFlightIsAnsweredWithAWholeFreshOne)
{
	// Small chunks and a quick host tick: the next pass comes while the first full snapshot is out.
	FHostMigrationCluster Cluster(1, TEXT("ChunkSize=256\nSnapshotInterval=0.2"));
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	Cluster.SpawnCrates(40, 512);
	FSimProcess& Client = Cluster.Client(0);
	FHostMigrationSubsystemState& Received = Cluster.State(Client);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Received.AppliedSequence == -1 && Received.AssemblyChunkCount >= 3; }, 10.0)) << Cluster.Describe();
	const int32 Chunks = Received.AssemblyChunks.Num();
	ASSERT_GT(Chunks, 40);
	// The client asks for a full snapshot (as after a payload it could not use) part-way through this one.
	Cluster.On(Client, [] { FHostMigrationCluster::WorldOf()->GetFirstPlayerController()->FindComponentByClass<UHostMigrationClientComponent>()->ServerRequestFullSnapshot(); });
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Subsystem(Cluster.Host())->GetSnapshotStats().ResyncRequests == 1 && Cluster.IsSynced(Client); }, 20.0))
		<< Cluster.Describe();
	EXPECT_FALSE(Client.LogContains(TEXT("could not decode full snapshot")));
	EXPECT_FALSE(Client.LogContains(TEXT("Snapshot resync requested")));
}
