/*
 * Runs simulated games for tests and takes them down in a fixed order. AddGame makes an entry in
 * Games keyed by process name, and later calls look it up by that name; CreatePlatform, LogIn and
 * MakeSockets then fill it in turn, since login and Init need the platform. Process.Execute makes
 * engine globals and module lookups act on the chosen process. When a process quits, the hook
 * releases the entry's objects and collects problems, which the destructor turns into test
 * failures.
 */
#include "EOSPluginTestFixture.h"

#include "EOSPlatformOptions.h"
#include "EOSShared.h"
#include "EOSSimProductConfig.h"
#include "EOSSDKManager.h"
#include "EOSSimTestUtil.h"
#include "Engine/Engine.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/MapRegistry.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "NetDriverEOS.h"
#include "SimProcess.h"
#include "SocketSubsystemEOS.h"
#include <gtest/gtest.h>

const TCHAR* const FEOSPluginFixture::MapPath = TEXT("/Game/Maps/EOSPluginArena");
const TCHAR* const FEOSPluginFixture::EngineIni =
	TEXT("[/Script/Engine.GameEngine]\n")
	TEXT("+NetDriverDefinitions=(DefName=\"GameNetDriver\",DriverClassName=\"/Script/SocketSubsystemEOS.NetDriverEOS\",DriverClassNameFallback=\"/Script/OnlineSubsystemUtils.IpNetDriver\")\n");

namespace
{
	UGameInstance* GameInstanceOf()
	{
		UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine != nullptr ? Engine->GameInstance : nullptr;
	}
}

FEOSPluginFixture::FEOSPluginFixture()
{
	// A static local runs the registration once, however many fixtures the test program builds.
	static const bool bRegistered = []
	{
		FMapRegistry::Get().Register(MapPath, FMapDefinition());
		return true;
	}();
	(void)bRegistered;
	Simulation = std::make_unique<FSimulation>(FSimulation::SeedFromEnvironment(1));
	FEOSSimService::Get().RegisterProduct(FEOSSimProduct());
	// The net drivers shut down first (as the engine's own quit hook would do next), then the
	// sockets and the platform are let go, before the modules shut down: what a backend's
	// shut-down does. What is left misused or live is kept for the destructor to report.
	Simulation->GetLocalHooks().AddProcessHook(ESimProcessEvent::Quit, FName(TEXT("EOSPluginSockets")), [this](FSimProcess& Process)
		{
			FGame* Game = Games.Find(Process.GetName());
			if (Game == nullptr)
			{
				return;
			}
			// A driver that still held its socket when the subsystem is deleted below would cause
			// a recorded misuse.
			for (UNetDriver* Driver : UNetDriver::GetLiveNetDrivers())
			{
				Driver->Shutdown();
			}
			for (FSocketSubsystemEOS* Sockets : Game->Sockets)
			{
				// Without Shutdown first, the destructor would find itself still registered and
				// record a misuse.
				Sockets->Shutdown();
				delete Sockets;
			}
			Game->Sockets.Empty();
			// Read after the deletes, whose destructors may record misuses, and copied so that the
			// list outlives the process.
			Game->Misuses = FSocketSubsystemEOS::GetMisuses();
			Game->Utils.Reset();
			Game->Platform.Reset();
			Game->Misuses.Append(FEOSSimTestUtil::FindProblems(Process));
		});
}

FEOSPluginFixture::~FEOSPluginFixture()
{
	for (FSimProcess* Process : Simulation->GetProcesses())
	{
		Simulation->QuitProcess(*Process);
	}
	for (const TPair<FString, FGame>& Game : Games)
	{
		if (!Game.Value.Misuses.IsEmpty() && !Game.Value.bMisuseExpected)
		{
			ADD_FAILURE() << *Game.Key << " left misuse or live handles behind:\n" << *FString::Join(Game.Value.Misuses, TEXT("\n"));
		}
	}
	// Members are destroyed in reverse order, so Games would go before Simulation; resetting it
	// here keeps Games alive for the quit hook, which uses it.
	Simulation.reset();
}

FSimProcess& FEOSPluginFixture::AddGame(const FString& Name, bool bWithLibrary, const TArray<FString>& ExcludedModules)
{
	FSimProcessOptions Options;
	Options.ExcludedModules = ExcludedModules;
	Options.CommandLine = MapPath;
	Options.EngineIni = EngineIni;
	if (bWithLibrary)
	{
		Options.LoadedLibraries.Add(FEOSSimTestUtil::LibraryName());
	}
	// Added before the process exists, so the quit hook and the FindChecked calls have an entry to
	// find from the start.
	Games.Add(Name, FGame());
	FSimProcess& Process = Simulation->AddProcess(Name, Options);
	Simulation->RunFor(0.1);
	return Process;
}

IEOSPlatformHandlePtr FEOSPluginFixture::CreatePlatform(FSimProcess& Process)
{
	FGame& Game = Games.FindChecked(Process.GetName());
	Game.Platform = Process.Execute([]() -> IEOSPlatformHandlePtr
		{
			IEOSSDKManager* Manager = IEOSSDKManager::Get();
			if (Manager == nullptr)
			{
				return nullptr;
			}
			const FEOSPlatformOptions Options(MakePlatformConfig(FEOSSimProduct()));
			return Manager->CreatePlatform(Options.Get());
		});
	return Game.Platform;
}

void FEOSPluginFixture::DropPlatform(FSimProcess& Process)
{
	Games.FindChecked(Process.GetName()).Platform.Reset();
}

FString FEOSPluginFixture::LogIn(FSimProcess& Process)
{
	FGame& Game = Games.FindChecked(Process.GetName());
	if (!Game.Platform.IsValid())
	{
		return FString();
	}
	const EOS_ProductUserId User = FEOSSimTestUtil::LoginWithDeviceId(*Simulation, Process, Game.Platform->GetHandle(), Process.GetName());
	if (!Game.Utils.IsValid())
	{
		Game.Utils = MakeShared<FTestSocketUtils, ESPMode::ThreadSafe>();
	}
	// Updates only the fixture's own object, which UserOf reads. MakeSockets gives each subsystem
	// a separate one, so a second login does not reach sockets already made.
	Game.Utils->LocalUserId = User;
	return Process.Execute([User] { return UE::EOSShared::ProductUserIdToString(User); });
}

FSocketSubsystemEOS* FEOSPluginFixture::MakeSockets(FSimProcess& Process, EOS_ProductUserId User, bool* bOutStarted, FString* OutError)
{
	FGame& Game = Games.FindChecked(Process.GetName());
	TSharedPtr<FTestSocketUtils, ESPMode::ThreadSafe> Utils = MakeShared<FTestSocketUtils, ESPMode::ThreadSafe>();
	Utils->LocalUserId = User;
	FSocketSubsystemEOS* Sockets = new FSocketSubsystemEOS(Game.Platform, Utils);
	// Kept even when Init fails, since the quit hook deletes whatever is listed; the caller must
	// not delete the returned pointer itself.
	Game.Sockets.Add(Sockets);
	FString Error;
	const bool bStarted = Process.Execute([&] { return Sockets->Init(Error); });
	if (bOutStarted != nullptr)
	{
		*bOutStarted = bStarted;
	}
	if (OutError != nullptr)
	{
		*OutError = Error;
	}
	return Sockets;
}

FString FEOSPluginFixture::LogInAndStartSockets(FSimProcess& Process)
{
	if (!CreatePlatform(Process).IsValid())
	{
		return FString();
	}
	const FString Id = LogIn(Process);
	bool bStarted = false;
	MakeSockets(Process, UserOf(Process), &bStarted);
	return bStarted ? Id : FString();
}

void FEOSPluginFixture::SetP2P(FSimProcess& Process, bool bOn)
{
	Process.Execute([bOn]
		{
			// Each class has its own default object, so both are set. A driver fixes its mode when
			// it starts, so call this before Listen or Travel.
			GetMutableDefault<UNetDriverEOSBase>()->bIsUsingP2PSockets = bOn;
			GetMutableDefault<UNetDriverEOS>()->bIsUsingP2PSockets = bOn;
		});
}

UWorld* FEOSPluginFixture::GetWorld(FSimProcess& Process)
{
	return Process.Execute([]() -> UWorld* {
		UGameInstance* GameInstance = GameInstanceOf();
		return GameInstance != nullptr ? GameInstance->GetWorld() : nullptr;
	});
}

UNetDriver* FEOSPluginFixture::GetDriver(FSimProcess& Process)
{
	UWorld* World = GetWorld(Process);
	return World != nullptr ? Process.Execute([World] { return World->GetNetDriver(); }) : nullptr;
}

void FEOSPluginFixture::Listen(FSimProcess& Host)
{
	// Gives "/Game/Maps/EOSPluginArena?listen", which opens the same map again as a listen server.
	Travel(Host, FString::Printf(TEXT("%s?listen"), MapPath));
}

void FEOSPluginFixture::Travel(FSimProcess& Client, const FString& Address)
{
	Client.Execute([&]
		{
			UGameInstance* GameInstance = GameInstanceOf();
			if (GameInstance != nullptr && GameInstance->GetWorld() != nullptr)
			{
				// Only requests the travel; the engine carries it out in a later tick, so the
				// simulation must run before the result shows.
				GEngine->SetClientTravel(GameInstance->GetWorld(), *Address, TRAVEL_Absolute);
			}
		});
}

bool FEOSPluginFixture::HasJoined(FSimProcess& Client)
{
	UNetDriver* Driver = GetDriver(Client);
	APlayerController* PC = Client.Execute([]() -> APlayerController* {
		UGameInstance* GameInstance = GameInstanceOf();
		return GameInstance != nullptr ? GameInstance->GetFirstLocalPlayerController() : nullptr;
	});
	// A standalone game fails for want of a driver and a host on IsServer; a controller without
	// authority is one replicated from the host.
	return Driver != nullptr && !Driver->IsServer() && PC != nullptr && !PC->HasAuthority();
}

EOS_ProductUserId FEOSPluginFixture::UserOf(FSimProcess& Process)
{
	FGame* Game = Games.Find(Process.GetName());
	return Game != nullptr && Game->Utils.IsValid() ? Game->Utils->LocalUserId : nullptr;
}

void FEOSPluginFixture::AcceptMisuses(FSimProcess& Process)
{
	Games.FindChecked(Process.GetName()).bMisuseExpected = true;
}

TArray<FString> FEOSPluginFixture::SocketMisuses(FSimProcess& Process)
{
	if (Process.IsAlive())
	{
		return Process.Execute([] { return FSocketSubsystemEOS::GetMisuses(); });
	}
	// After the quit this is the hook's copy, which also holds what FindProblems reported, so it
	// can be longer than the live list.
	FGame* Game = Games.Find(Process.GetName());
	return Game != nullptr ? Game->Misuses : TArray<FString>();
}
