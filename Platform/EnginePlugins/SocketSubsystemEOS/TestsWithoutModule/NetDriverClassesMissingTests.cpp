// A game whose GameNetDriver names the EOS driver, in a program without the SocketSubsystemEOS
// module: the classes are not found, and the engine runs the definition's fallback IP driver.
#include "Engine/Engine.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/MapRegistry.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "IpNetDriver.h"
#include "SimProcess.h"
#include "Simulation.h"
#include "UObject/UObjectGlobals.h"
#include <gtest/gtest.h>

// Covers a program built without the module, where the driver setting is still present in the
// configuration. The game must start its listen map on the fallback driver and say in the log
// which class it could not load.
TEST(NetDriverEOSClassesMissing, TheClassesAreNotFoundAndTheFallbackIPDriverListens)
{
	const TCHAR* const MapPath = TEXT("/Game/Maps/NoEOSArena");
	// Registered before the game is added, because its command line opens this map.
	FMapRegistry::Get().Register(MapPath, FMapDefinition());
	FSimulation Sim;
	FSimProcessOptions Options;
	Options.CommandLine = FString::Printf(TEXT("%s?listen"), MapPath);
	// The definition names the EOS class first and the IP driver as the fallback, so a missing
	// first class leads to the second.
	Options.EngineIni = TEXT("[/Script/Engine.GameEngine]\n")
		TEXT("+NetDriverDefinitions=(DefName=\"GameNetDriver\",DriverClassName=\"/Script/SocketSubsystemEOS.NetDriverEOS\",DriverClassNameFallback=\"/Script/OnlineSubsystemUtils.IpNetDriver\")\n");
	// The SDK library counts as loaded, which leaves the absent module as the reason for the
	// fallback.
	Options.LoadedLibraries.Add(TEXT("EOSSDK-Win64-Shipping.dll"));
	FSimProcess& Game = Sim.AddProcess(TEXT("Game"), Options);
	Sim.RunFor(0.2);
	Game.Execute([]
		{
			EXPECT_EQ(StaticLoadClass(UNetDriver::StaticClass(), nullptr, TEXT("/Script/SocketSubsystemEOS.NetDriverEOS"), nullptr, LOAD_Quiet), nullptr);
			EXPECT_EQ(StaticLoadClass(UNetDriver::StaticClass(), nullptr, TEXT("/Script/SocketSubsystemEOS.NetDriverEOSBase"), nullptr, LOAD_Quiet), nullptr);
			UGameEngine* Engine = Cast<UGameEngine>(GEngine);
			// A failed ASSERT in here leaves only the lambda, so the log check after it still
			// runs.
			ASSERT_TRUE(Engine != nullptr && Engine->GameInstance != nullptr && Engine->GameInstance->GetWorld() != nullptr);
			UNetDriver* Driver = Engine->GameInstance->GetWorld()->GetNetDriver();
			ASSERT_NE(Driver, nullptr);
			EXPECT_EQ(Driver->GetClass(), UIpNetDriver::StaticClass());
		});
	EXPECT_TRUE(Game.LogContains(TEXT("Net driver class /Script/SocketSubsystemEOS.NetDriverEOS is not loaded")));
}
