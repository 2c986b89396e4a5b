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
		Simulation.RunFor(0.1);

		UWorld* StartWorld = nullptr;
		Host.Execute([&] {
			ASSERT_NE(GEngine, nullptr);
			UGameEngine* Engine = Cast<UGameEngine>(GEngine);
			ASSERT_NE(Engine, nullptr);
			StartWorld = Engine->GameInstance->GetWorld();
			ASSERT_NE(StartWorld, nullptr);
			EXPECT_EQ(StartWorld->GetMapName(), FString(TEXT("SimStart")));
			EXPECT_NE(Engine->GameInstance->GetSubsystem<UTestCreatedSubsystem>(), nullptr);
			Engine->SetClientTravel(StartWorld, TEXT("/Game/Maps/SimNext"), TRAVEL_Absolute);
		});
		Simulation.SetMapLoadDelay(Host, 2.0);
		Simulation.RunFor(1.0);
		Host.Execute([&] { EXPECT_EQ(Cast<UGameEngine>(GEngine)->GameInstance->GetWorld()->GetMapName(), FString(TEXT("SimStart"))); });
		Simulation.RunFor(1.5);
		Host.Execute([&] { EXPECT_EQ(Cast<UGameEngine>(GEngine)->GameInstance->GetWorld()->GetMapName(), FString(TEXT("SimNext"))); });

		FTestSubsystemLog::Events().Empty();
		Simulation.QuitProcess(Host);
		EXPECT_TRUE(FTestSubsystemLog::Events().Contains(FString(TEXT("Created.Deinitialize"))));
	}
	FMapRegistry::Get().Unregister(TEXT("/Game/Maps/SimStart"));
	FMapRegistry::Get().Unregister(TEXT("/Game/Maps/SimNext"));
}
