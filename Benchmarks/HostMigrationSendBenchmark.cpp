// What a host spends sending over one snapshot interval: one send pass plus every frame's pump of
// chunks into the clients' connections until every payload is out, with 7 clients in the
// simulation and 1,000 benchmark actors of 64 B own state. In the same run it times one whole host
// pass (capture, hash, encode, compress) of that world; vs_pass is the interval's send work over
// it (goal: at most 1.2), for a full snapshot to every client and for a 1 % delta to every client.
#include "HostMigrationBenchmarkActor.h"
#include "HostMigrationClientComponent.h"
#include "HostMigrationCluster.h"
#include "HostMigrationSerializer.h"
#include "HostMigrationSubsystem.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "Misc/CoreDelegates.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace
{
	using FClock = std::chrono::steady_clock;

	double SecondsSince(FClock::time_point Start)
	{
		return std::chrono::duration<double>(FClock::now() - Start).count();
	}

	/** The host and its 7 clients, every client holding the host's state; kept across benchmarks. */
	struct FSendMatch
	{
		std::unique_ptr<FHostMigrationCluster> Cluster;
		UHostMigrationSubsystem* Host = nullptr;
		TArray<ABenchmarkMigratableActor*> Actors;
		/** Every client applied the last payload, after the last DrainFrames. */
		bool bClientsSynced = false;
		/** Time of the host's begin-frame handlers in the frame just run (the pump). */
		double FramePumpSeconds = 0.0;
		FClock::time_point FrameStart;

		FSendMatch()
		{
			// The host's own tick never fires here: the benchmark runs its passes itself.
			Cluster = std::make_unique<FHostMigrationCluster>(7, TEXT("SnapshotInterval=100000"), /*bTestLobby*/ false);
			Cluster->JoinAll();
			Host = Cluster->Subsystem(Cluster->Host());
			Cluster->On(Cluster->Host(), [this]
				{
					UWorld* World = FHostMigrationCluster::WorldOf();
					for (int32 Index = 0; Index < 1000; ++Index)
					{
						ABenchmarkMigratableActor* Actor = World->SpawnActor<ABenchmarkMigratableActor>(FVector((double)Index, 0.0, 0.0), FRotator::ZeroRotator);
						Actor->Payload.SetNumUninitialized(64);
						for (int32 Byte = 0; Byte < 64; ++Byte)
						{
							Actor->Payload[Byte] = (uint8)((Index * 31 + Byte * 7) & 0xFF);
						}
						Actors.Add(Actor);
					}
					// Time the host's begin-frame handlers: a timer around the list they are in.
					FSimpleMulticastDelegate& BeginFrame = FCoreDelegates::OnBeginFrame.Get();
					const FSimpleMulticastDelegate Handlers = BeginFrame;
					BeginFrame.Clear();
					BeginFrame.AddLambda([this] { FrameStart = FClock::now(); });
					BeginFrame.AddLambda([Handlers] { Handlers.Broadcast(); });
					BeginFrame.AddLambda([this] { FramePumpSeconds = SecondsSince(FrameStart); });
				});
			Pass();
			DrainFrames(nullptr);
		}

		/** One send pass of the host; its time. */
		double Pass()
		{
			return Cluster->On(Cluster->Host(), [this]
				{
					const FClock::time_point Start = FClock::now();
					Host->SendToClients(FHostMigrationCluster::WorldOf(), false);
					return SecondsSince(Start);
				});
		}

		bool AnyOutgoing()
		{
			for (FSimProcess* Client : Cluster->Clients())
			{
				APlayerController* Controller = Cluster->HostControllerOf(*Client);
				UHostMigrationClientComponent* Component = Controller ? Controller->FindComponentByClass<UHostMigrationClientComponent>() : nullptr;
				if (Component != nullptr && Component->HasOutgoingPayload())
				{
					return true;
				}
			}
			return false;
		}

		/** Runs frames until every payload is out; adds up the host's pump time and its largest frame. */
		double DrainFrames(double* OutLargestFrame)
		{
			double Total = 0.0;
			int32 Frames = 0;
			while (AnyOutgoing() && Frames++ < 100000)
			{
				FramePumpSeconds = 0.0;
				Cluster->Sim().RunFor(1.0 / 60.0);
				Total += FramePumpSeconds;
				if (OutLargestFrame != nullptr)
				{
					*OutLargestFrame = FMath::Max(*OutLargestFrame, FramePumpSeconds);
				}
			}
			// The last chunks reach the clients, which apply them, so that the next interval starts where a host's would.
			bClientsSynced = Cluster->RunUntilSynced(0.5);
			return Total;
		}

		/**
		 * One whole host pass of the world: capture, then hash, encode and compress in one walk,
		 * into a snapshot and a hash index kept from one pass to the next as the subsystem's send
		 * pass keeps them (each payload a new array, as the subsystem hands each one on).
		 */
		double HostPass()
		{
			return Cluster->On(Cluster->Host(), [this]
				{
					const FClock::time_point Start = FClock::now();
					Host->BuildSnapshot(FHostMigrationCluster::WorldOf(), PassSnapshot);
					TArray<uint8> Compressed;
					int32 Size = 0;
					HostMigration::CompressAndHashSnapshot(PassSnapshot, Compressed, Size, PassHashes);
					benchmark::DoNotOptimize(Compressed.GetData());
					return SecondsSince(Start);
				});
		}

		FHostMigrationSnapshot PassSnapshot;
		FHostMigrationStateHashes PassHashes;
	};

	FSendMatch& Match()
	{
		static FSendMatch* Shared = new FSendMatch();
		return *Shared;
	}

	void BM_SendInterval(benchmark::State& State)
	{
		const bool bDelta = State.range(0) != 0;
		FSendMatch& M = Match();
		double SendSeconds = 0.0;
		double PassSeconds = 0.0;
		double LargestFrame = 0.0;
		int64 Bytes = 0;
		int32 Round = 0;
		for (auto _ : State)
		{
			if (bDelta)
			{
				// 1 % of the actors change.
				for (int32 Index = 0; Index < 10; ++Index)
				{
					M.Actors[(Index * 97 + Round * 13) % M.Actors.Num()]->Payload[Round % 64] ^= (uint8)(1 + Index);
				}
			}
			else
			{
				for (FSimProcess* Client : M.Cluster->Clients())
				{
					M.Cluster->HostControllerOf(*Client)->FindComponentByClass<UHostMigrationClientComponent>()->bFullSnapshotRequested = true;
				}
			}
			++Round;
			const FHostMigrationSnapshotStats Before = M.Host->GetSnapshotStats();
			const double Interval = M.Pass() + M.DrainFrames(&LargestFrame);
			const FHostMigrationSnapshotStats After = M.Host->GetSnapshotStats();
			Bytes = bDelta ? After.LastDeltaBytes : After.FullBytes;
			if ((bDelta ? After.DeltasSent - Before.DeltasSent : After.FullsSent - Before.FullsSent) != 7 || !M.bClientsSynced)
			{
				State.SkipWithError("not every client got the payload");
				break;
			}
			State.SetIterationTime(Interval);
			SendSeconds += Interval;
			PassSeconds += M.HostPass();
		}
		State.counters["vs_pass"] = PassSeconds > 0.0 ? SendSeconds / PassSeconds : 0.0;
		State.counters["pass_ms"] = State.iterations() > 0 ? PassSeconds * 1000.0 / (double)State.iterations() : 0.0;
		State.counters["largest_frame_ms"] = LargestFrame * 1000.0;
		State.counters["bytes_per_client"] = (double)Bytes;
	}
}

// The time Google Benchmark counts towards --benchmark_min_time is the manual time, the host's work
// alone; each iteration also runs the simulation's other processes and the yardstick pass, so a run
// takes several times its min_time.
BENCHMARK(BM_SendInterval)->ArgName("delta")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
