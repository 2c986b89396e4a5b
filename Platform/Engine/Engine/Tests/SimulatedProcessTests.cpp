/*
 * Runs the engine inside whole simulated processes, from start map through travel to quitting. The
 * test advances simulated time with RunFor and enters a process with Execute, where GEngine means
 * that process's engine. Maps are registered before the simulation exists and removed after its
 * block closes, so they stay available as long as a process may load them.
 */
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "EngineTestTypes.h"
#include "SimProcess.h"
#include "Simulation.h"
#include <gtest/gtest.h>

TEST(SimulatedProcessTest, AProcessStartsItsEngineOnItsStartMapAndSlowMapLoadsWait)
{
	FMapRegistry::Get().Register(TEXT("/Game/Maps/SimStart"), FMapDefinition());
	FMapRegistry::Get().Register(TEXT("/Game/Maps/SimNext"), FMapDefinition());
	{
		FSimulation Simulation(7);
		FSimProcessOptions Options;
		Options.CommandLine = TEXT("/Game/Maps/SimStart -log");
		FSimProcess& Host = Simulation.AddProcess(TEXT("Host"), Options);
		// A short run comes before GEngine is examined, giving the new process time to start and
		// load its map.
		Simulation.RunFor(0.1);

		UWorld* StartWorld = nullptr;
		Host.Execute([&] {
			// An ASSERT inside the lambda leaves just the lambda; the rest of the test carries on.
			ASSERT_NE(GEngine, nullptr);
			UGameEngine* Engine = Cast<UGameEngine>(GEngine);
			ASSERT_NE(Engine, nullptr);
			StartWorld = Engine->GameInstance->GetWorld();
			ASSERT_NE(StartWorld, nullptr);
			EXPECT_EQ(StartWorld->GetMapName(), FString(TEXT("SimStart")));
			EXPECT_NE(Engine->GameInstance->GetSubsystem<UTestCreatedSubsystem>(), nullptr);
			Engine->SetClientTravel(StartWorld, TEXT("/Game/Maps/SimNext"), TRAVEL_Absolute);
		});
		// Travel is already requested but has not run, so the delay still applies to it. After 1.0
		// s the old map is in place; after 1.0 + 1.5 = 2.5 s the 2.0 s wait is over.
		Simulation.SetMapLoadDelay(Host, 2.0);
		Simulation.RunFor(1.0);
		Host.Execute([&] { EXPECT_EQ(Cast<UGameEngine>(GEngine)->GameInstance->GetWorld()->GetMapName(), FString(TEXT("SimStart"))); });
		Simulation.RunFor(1.5);
		Host.Execute([&] { EXPECT_EQ(Cast<UGameEngine>(GEngine)->GameInstance->GetWorld()->GetMapName(), FString(TEXT("SimNext"))); });

		// Emptied so that a Deinitialize found below comes from quitting the process.
		FTestSubsystemLog::Events().Empty();
		Simulation.QuitProcess(Host);
		EXPECT_TRUE(FTestSubsystemLog::Events().Contains(FString(TEXT("Created.Deinitialize"))));
	}
	FMapRegistry::Get().Unregister(TEXT("/Game/Maps/SimStart"));
	FMapRegistry::Get().Unregister(TEXT("/Game/Maps/SimNext"));
}

TEST(SimulatedProcessTest, ATestCanGiveARunningProcessAFreshGameInstanceWithItsOwnSubsystems)
{
	FMapRegistry::Get().Register(TEXT("/Game/Maps/SimStart"), FMapDefinition());
	{
		FSimulation Simulation(7);
		FSimProcessOptions Options;
		Options.CommandLine = TEXT("/Game/Maps/SimStart");
		FSimProcess& Host = Simulation.AddProcess(TEXT("Host"), Options);
		Simulation.RunFor(0.1);
		// Weak pointers do not keep their objects alive, so they can show later whether the old
		// instance and its subsystem were really released.
		TWeakObjectPtr<UGameInstance> Old;
		TWeakObjectPtr<UTestCreatedSubsystem> OldSubsystem;
		Host.Execute([&] {
			EXPECT_TRUE(UObjectInitialized());
			UGameEngine* Engine = Cast<UGameEngine>(GEngine);
			Old = Engine->GameInstance;
			OldSubsystem = Engine->GameInstance->GetSubsystem<UTestCreatedSubsystem>();
			FTestSubsystemLog::Events().Empty();
			UGameInstance* Fresh = Engine->ReplaceGameInstance();
			ASSERT_NE(Fresh, nullptr);
			EXPECT_NE(Fresh, Old.Get());
			EXPECT_EQ(Engine->GameInstance, Fresh);
			// The old subsystems have been deinitialized by the time ReplaceGameInstance returns.
			EXPECT_TRUE(FTestSubsystemLog::Events().Contains(FString(TEXT("Created.Deinitialize"))));
			UTestCreatedSubsystem* NewSubsystem = Fresh->GetSubsystem<UTestCreatedSubsystem>();
			ASSERT_NE(NewSubsystem, nullptr);
			EXPECT_NE(NewSubsystem, OldSubsystem.Get());
		});
		// The old objects are expected to be gone only after further simulated time, not at the
		// moment of replacement.
		Simulation.RunFor(0.1);
		EXPECT_FALSE(Old.IsValid());
		EXPECT_FALSE(OldSubsystem.IsValid());
		Host.Execute([&] {
			// The fresh instance has to arrive in a world of its own, on the start map again.
			UWorld* World = Cast<UGameEngine>(GEngine)->GameInstance->GetWorld();
			ASSERT_NE(World, nullptr);
			EXPECT_EQ(World->GetMapName(), FString(TEXT("SimStart")));
		});
	}
	FMapRegistry::Get().Unregister(TEXT("/Game/Maps/SimStart"));
}
