// The host world the capture benchmarks measure: a host process with a loaded map that places N
// benchmark actors of a given number of bytes of own state each.
#pragma once

#include "HostMigrationBenchmarkActor.h"
#include "HostMigrationSubsystem.h"
#include "Engine/EngineLoop.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "Misc/ProcessContext.h"

#include <memory>

namespace HostMigrationBenchmark
{
	// Registers a map definition built in memory, starts an engine inside its own process context
	// and loads that map, which gives the benchmarks a populated world to capture. World() and
	// Subsystem() go through the game instance found at start-up and return null without one. The
	// destructor stops the engine before withdrawing the map.
	class FCaptureWorld
	{
	public:
		FCaptureWorld(int32 NumActors, int32 StateBytes)
			: Process(std::make_unique<FProcessContext>(TEXT("BenchmarkHost")))
			, Scope(*Process)
		{
			FMapDefinition Map;
			for (int32 Index = 0; Index < NumActors; ++Index)
			{
				FPlacedActorDefinition& Placed = Map.Actors.AddDefaulted_GetRef();
				Placed.Name = FName(*FString::Printf(TEXT("Crate_%d"), Index));
				Placed.Class = ABenchmarkMigratableActor::StaticClass();
				Placed.Transform = FTransform(FVector((double)Index, 0.0, 0.0));
				// Captured by value, since the callback outlives this loop pass: its definition
				// moves into the registry below.
				Placed.Configure = [StateBytes, Index](AActor& Actor)
				{
					TArray<uint8>& Payload = static_cast<ABenchmarkMigratableActor&>(Actor).Payload;
					Payload.SetNumUninitialized(StateBytes);
					for (int32 Byte = 0; Byte < StateBytes; ++Byte)
					{
						// Depends only on actor index and byte position, so runs repeat: actor 9,
						// byte 3 gives 279 + 21 = 300, stored as 44.
						Payload[Byte] = (uint8)((Index * 31 + Byte * 7) & 0xFF);
					}
				};
			}
			FMapRegistry::Get().Register(MapPath, MoveTemp(Map));
			UGameEngine* Engine = FEngineLoop::Init(false);
			GameInstance = Engine ? Engine->GameInstance : nullptr;
			FString Error;
			if (GameInstance != nullptr)
			{
				Engine->LoadMap(*GameInstance->GetWorldContext(), FURL(MapPath), nullptr, Error);
			}
		}

		~FCaptureWorld()
		{
			// Members are destroyed after this body, so Scope still holds during the shutdown.
			FEngineLoop::Exit();
			FMapRegistry::Get().Unregister(MapPath);
		}

		FCaptureWorld(const FCaptureWorld&) = delete;
		FCaptureWorld& operator=(const FCaptureWorld&) = delete;

		UWorld* World() const { return GameInstance ? GameInstance->GetWorld() : nullptr; }
		UHostMigrationSubsystem* Subsystem() const { return GameInstance ? GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr; }

	private:
		const TCHAR* MapPath = TEXT("/Game/Maps/CaptureBenchmark");
		std::unique_ptr<FProcessContext> Process;
		// Must stay declared after Process: it is built from *Process and destroyed before it.
		FScopedProcessContext Scope;
		UGameInstance* GameInstance = nullptr;
	};
}
