// What a new host spends putting the match back into its freshly loaded world: RestoreWorld of a
// snapshot of N actors, half placed in the map and half spawned during the match, every spawned
// one owned by a placed one and every fourth attached to it. The scaling pass restores 1,000 and
// 10,000 actors in the same iterations and reports the per-actor time at 10,000 over that at
// 1,000 (goal: at most 1.5).
#include "HostMigrationBenchmarkActor.h"
#include "HostMigrationBenchmarkMatch.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "Engine/EngineLoop.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "Misc/ProcessContext.h"
#include <memory>

namespace
{
	using namespace HostMigrationBenchmark;

	/** Reaches the restore step the take-over runs, for timing it alone. */
	struct FRestoreStep : UHostMigrationSubsystem
	{
		static void Run(UHostMigrationSubsystem& Subsystem, UWorld* World) { (Subsystem.*(&FRestoreStep::RestoreWorld))(World); }
	};

	/** A process whose map places half of N benchmark actors; the host's match spawned the other half. */
	class FRestoreWorld
	{
	public:
		explicit FRestoreWorld(int32 NumActors)
			: Process(std::make_unique<FProcessContext>(*FString::Printf(TEXT("RestoreBenchmark%d"), NumActors)))
			, MapPath(FString::Printf(TEXT("/Game/Maps/RestoreBenchmark%d"), NumActors))
		{
			FScopedProcessContext Scope(*Process);
			FMapDefinition Map;
			for (int32 Index = 0; Index < NumActors / 2; ++Index)
			{
				FPlacedActorDefinition& Placed = Map.Actors.AddDefaulted_GetRef();
				Placed.Name = FName(*FString::Printf(TEXT("Crate_%d"), Index));
				Placed.Class = ABenchmarkMigratableActor::StaticClass();
				Placed.Transform = FTransform(FVector((double)Index, 0.0, 0.0));
			}
			FMapRegistry::Get().Register(MapPath, MoveTemp(Map));
			UGameEngine* Engine = FEngineLoop::Init(false);
			GameInstance = Engine ? Engine->GameInstance : nullptr;
			Load();
			// The match as the old host had it: own state on every actor, the spawned half linked.
			UWorld* Host = World();
			TArray<ABenchmarkMigratableActor*> PlacedActors;
			for (AActor* Actor : Host->PersistentLevel->Actors)
			{
				if (ABenchmarkMigratableActor* Crate = Cast<ABenchmarkMigratableActor>(Actor))
				{
					PlacedActors.Add(Crate);
				}
			}
			for (int32 Index = 0; Index < NumActors - PlacedActors.Num(); ++Index)
			{
				ABenchmarkMigratableActor* Spawned = Host->SpawnActor<ABenchmarkMigratableActor>(FVector((double)Index, 100.0, 0.0), FRotator::ZeroRotator);
				AActor* Parent = PlacedActors[Index % PlacedActors.Num()];
				Spawned->SetOwner(Parent);
				if (Index % 4 == 0)
				{
					Spawned->AttachToActor(Parent, FAttachmentTransformRules::KeepWorldTransform);
				}
			}
			for (AActor* Actor : Host->PersistentLevel->Actors)
			{
				if (ABenchmarkMigratableActor* Crate = Cast<ABenchmarkMigratableActor>(Actor))
				{
					Crate->Payload.SetNumZeroed(64);
					Crate->Payload[0] = (uint8)(Actor->GetUniqueID() & 0xFF);
				}
			}
			Subsystem()->BuildSnapshot(Host, Snapshot);
		}

		~FRestoreWorld()
		{
			{
				FScopedProcessContext Scope(*Process);
				FEngineLoop::Exit();
			}
			FMapRegistry::Get().Unregister(MapPath);
		}

		/** Loads the map afresh and hands the subsystem the match to restore (not timed). */
		void Prepare()
		{
			FScopedProcessContext Scope(*Process);
			Load();
			Subsystem()->GetMatchState().RestoreSnapshot = Snapshot;
			Subsystem()->SetState(EHostMigrationState::BecomingHost);
		}

		/** The timed part. */
		void Restore()
		{
			FScopedProcessContext Scope(*Process);
			FRestoreStep::Run(*Subsystem(), World());
		}

		int32 NumRecords() const { return Snapshot.Actors.Num(); }

	private:
		void Load()
		{
			FString Error;
			if (GameInstance != nullptr)
			{
				GEngine->LoadMap(*GameInstance->GetWorldContext(), FURL(*MapPath), nullptr, Error);
			}
		}
		UWorld* World() const { return GameInstance ? GameInstance->GetWorld() : nullptr; }
		UHostMigrationSubsystem* Subsystem() const { return GameInstance ? GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr; }

		std::unique_ptr<FProcessContext> Process;
		FString MapPath;
		UGameInstance* GameInstance = nullptr;
		FHostMigrationSnapshot Snapshot;
	};

	void BM_RestoreWorld(benchmark::State& State)
	{
		FRestoreWorld Match((int32)State.range(0));
		for (auto _ : State)
		{
			State.PauseTiming();
			Match.Prepare();
			State.ResumeTiming();
			Match.Restore();
		}
		State.SetItemsProcessed(State.iterations() * Match.NumRecords());
		State.counters["actors"] = (double)Match.NumRecords();
	}

	/** Both sizes in the same iterations: the per-actor time at 10,000 over that at 1,000. */
	void BM_RestoreWorldScaling(benchmark::State& State)
	{
		FRestoreWorld Small(1000);
		FRestoreWorld Large(10000);
		double SmallSeconds = 0.0;
		double LargeSeconds = 0.0;
		for (auto _ : State)
		{
			Small.Prepare();
			const double SmallStart = Now();
			Small.Restore();
			SmallSeconds += Now() - SmallStart;
			Large.Prepare();
			const double LargeStart = Now();
			Large.Restore();
			LargeSeconds += Now() - LargeStart;
		}
		const double Restores = (double)State.iterations();
		const double SmallPerActor = SmallSeconds / Restores / (double)Small.NumRecords();
		const double LargePerActor = LargeSeconds / Restores / (double)Large.NumRecords();
		State.counters["PerActorRatio"] = SmallPerActor > 0.0 ? LargePerActor / SmallPerActor : 0.0;
		State.counters["us_per_actor_1000"] = SmallPerActor * 1e6;
		State.counters["us_per_actor_10000"] = LargePerActor * 1e6;
	}
}

BENCHMARK(BM_RestoreWorld)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreWorldScaling)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
