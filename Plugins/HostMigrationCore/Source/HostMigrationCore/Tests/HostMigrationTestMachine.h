// One simulated game process with a started engine, its game instance (and so its host-migration
// subsystem) and a loaded test map. Two of them stand for two machines of one match.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineLoop.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "HostMigrationRecordFactory.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationTestTypes.h"
#include "Misc/ProcessContext.h"
#include <memory>

namespace HostMigrationTest
{
	inline const TCHAR* const TestMapPath = TEXT("/Game/Maps/MigrationTest");

	/** The test map: two placed migratable actors, Crate_1 and Crate_2. */
	struct FScopedMigrationTestMap
	{
		FScopedMigrationTestMap()
		{
			FMapDefinition Map;
			for (const TCHAR* Name : { TEXT("Crate_1"), TEXT("Crate_2") })
			{
				FPlacedActorDefinition& Placed = Map.Actors.AddDefaulted_GetRef();
				Placed.Name = FName(Name);
				Placed.Class = ATestMigratableActor::StaticClass();
			}
			FMapRegistry::Get().Register(TestMapPath, MoveTemp(Map));
		}
		~FScopedMigrationTestMap() { FMapRegistry::Get().Unregister(TestMapPath); }
	};

	class FTestMachine
	{
	public:
		explicit FTestMachine(const TCHAR* Name, const FString& MapURL = TestMapPath)
			: Process(std::make_unique<FProcessContext>(Name))
		{
			FScopedProcessContext Scope(*Process);
			Engine = FEngineLoop::Init(false);
			GameInstance = Engine ? Engine->GameInstance : nullptr;
			FString Error;
			bLoaded = GameInstance != nullptr && Engine->LoadMap(*GameInstance->GetWorldContext(), FURL(*MapURL), nullptr, Error);
			// Ids are read back through the process's online interface.
			MakeNetId(TEXT("Registration"));
		}

		~FTestMachine()
		{
			FScopedProcessContext Scope(*Process);
			FEngineLoop::Exit();
		}

		FTestMachine(const FTestMachine&) = delete;
		FTestMachine& operator=(const FTestMachine&) = delete;

		/** Makes this machine the running process for the scope. */
		FScopedProcessContext Enter() { return FScopedProcessContext(*Process); }

		UWorld* World() const { return GameInstance ? GameInstance->GetWorld() : nullptr; }
		UHostMigrationSubsystem* Subsystem() const { return GameInstance ? GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr; }

		template <typename T>
		T* FindPlaced(const TCHAR* Name) const
		{
			for (AActor* Actor : World()->PersistentLevel->Actors)
			{
				if (Actor != nullptr && Actor->GetName() == Name)
				{
					return Cast<T>(Actor);
				}
			}
			return nullptr;
		}

		std::unique_ptr<FProcessContext> Process;
		UGameEngine* Engine = nullptr;
		UGameInstance* GameInstance = nullptr;
		bool bLoaded = false;
	};
}
