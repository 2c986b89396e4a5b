/*
 * Runs a listen server and its clients as separate simulated processes and lets a test look into
 * any of them. The constructor installs hooks that create, start, tick and exit an engine per
 * process, then adds the host and the clients. Joining only queues a client travel, so the
 * simulation has to run before its result shows. The read helpers make the chosen process current
 * and return live pointers into its world. Failures raised by the engines are gathered by process
 * name, and together with the simulation's trace they make up the text a failing assertion prints.
 */
#include "NetScenarioFixture.h"

#include "Engine/EngineLoop.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/MapRegistry.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "NetScenarioTypes.h"
#include "Online/CoreOnline.h"
#include "SimProcess.h"

const TCHAR* const FNetScenario::MapPath = TEXT("/Game/Maps/NetArena");

namespace
{
	struct FRegisterArena
	{
		FRegisterArena()
		{
			FMapDefinition Arena;
			Arena.GameModeClass = ANetScenarioGameMode::StaticClass();
			FMapRegistry::Get().Register(FNetScenario::MapPath, MoveTemp(Arena));
		}
	};

	UGameInstance* GameInstanceOf()
	{
		UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine != nullptr ? Engine->GameInstance : nullptr;
	}
}

FNetScenario::FNetScenario(int32 NumClients, uint64 DefaultSeed)
{
	// A function-local static registers the map once, when the first scenario is built; later
	// scenarios in the same test program reuse that registration.
	static FRegisterArena RegisterArena;
	Simulation = std::make_unique<FSimulation>(FSimulation::SeedFromEnvironment(DefaultSeed));
	FSimHookList& Hooks = Simulation->GetLocalHooks();
	Hooks.AddProcessHook(ESimProcessEvent::Start, FName(TEXT("NetScenarioStart")), [this](FSimProcess& Process)
		{
			// An engine that already exists here was made by an earlier hook. The name is
			// remembered so that the start, quit and tick steps below leave that process alone and
			// its loop isn't run twice.
			if (GEngine != nullptr)
			{
				ExternallyRun.Add(Process.GetName());
			}
			UGameEngine* Engine = FEngineLoop::Init(false);
			const FString Name = Process.GetName();
			// Each player logs in with its process's name as its id (set again once the start map made the player).
			auto SetId = [Engine, Name]()
			{
				const FUniqueNetIdRepl Id(FUniqueNetIdString::Create(Name, FName(TEXT("TEST"))));
				ULocalPlayer* LocalPlayer = Engine->GameInstance ? Engine->GameInstance->GetFirstGamePlayer() : nullptr;
				if (LocalPlayer != nullptr)
				{
					LocalPlayer->SetCachedUniqueNetId(Id);
					if (APlayerController* PC = LocalPlayer->PlayerController; PC != nullptr && PC->PlayerState != nullptr)
					{
						PC->PlayerState->SetUniqueId(Id);
					}
				}
			};
			SetId();
			// The handler outlives this hook call, so it holds the name by value. It also holds
			// this scenario, which is why the simulation must be destroyed before the other
			// members.
			Engine->OnNetworkFailure().AddLambda([this, Name](UWorld*, UNetDriver* Driver, ENetworkFailure::Type Type, const FString& Error)
				{
					FNetScenarioFailure Failure;
					Failure.Type = Type;
					Failure.Error = Error;
					// A failure can be raised without a driver, in which case it is recorded under
					// no driver name.
					Failure.DriverName = Driver != nullptr ? Driver->GetNetDriverName() : NAME_None;
					Failure.Time = Simulation->GetElapsed();
					FailuresByProcess.FindOrAdd(Name).Add(Failure);
					FSimulation::Trace(FString::Printf(TEXT("network failure %s: %s"), ENetworkFailure::ToString(Type), *Error));
				});
			if (!ExternallyRun.Contains(Name))
			{
				Engine->Start();
			}
			SetId();
		});
	Hooks.AddProcessHook(ESimProcessEvent::Quit, FName(TEXT("NetScenarioQuit")), [this](FSimProcess& Process)
		{
			if (!ExternallyRun.Contains(Process.GetName()))
			{
				FEngineLoop::Exit();
			}
		});
	Hooks.AddFrameHook(ESimFramePhase::World, FName(TEXT("NetScenarioWorlds")), [this](FSimProcess& Process, float DeltaSeconds)
		{
			if (!ExternallyRun.Contains(Process.GetName()))
			{
				FEngineLoop::TickWorlds(DeltaSeconds);
			}
		});
	Hooks.AddFrameHook(ESimFramePhase::Travel, FName(TEXT("NetScenarioTravel")), [this](FSimProcess& Process, float DeltaSeconds)
		{
			if (!ExternallyRun.Contains(Process.GetName()))
			{
				FEngineLoop::TickQueuedTravel(DeltaSeconds);
			}
		});

	FSimProcessOptions HostOptions;
	// Only the host's start URL carries the listen option; clients open the same map standalone.
	// The host is added first because index 0 means the host and client n sits at n + 1.
	HostOptions.CommandLine = FString::Printf(TEXT("%s?listen"), MapPath);
	Processes.Add(&Simulation->AddProcess(TEXT("Host"), HostOptions));
	for (int32 Index = 1; Index <= NumClients; ++Index)
	{
		FSimProcessOptions ClientOptions;
		ClientOptions.CommandLine = MapPath;
		Processes.Add(&Simulation->AddProcess(FString::Printf(TEXT("Client%d"), Index), ClientOptions));
	}
	// The start maps load in the first frames.
	Simulation->RunFor(0.1);
}

FNetScenario::~FNetScenario()
{
	// The processes quit while the hooks' state (this object) still exists.
	Simulation.reset();
}

FString FNetScenario::HostAddress() const
{
	return FString::Printf(TEXT("%s:%d"), *Processes[0]->GetHostAddress(), FURL::DefaultPort);
}

void FNetScenario::Join(FSimProcess& Client, const FString& Options)
{
	// The address is built before entering the client's process. If that client has no world yet,
	// the call does nothing, and a later wait for the join runs into its timeout.
	const FString URL = HostAddress() + Options;
	Client.Execute([&]
		{
			UGameInstance* GameInstance = GameInstanceOf();
			if (GameInstance != nullptr && GameInstance->GetWorld() != nullptr)
			{
				GEngine->SetClientTravel(GameInstance->GetWorld(), *URL, TRAVEL_Absolute);
			}
		});
}

// Queues all the travels first, so the clients connect side by side within one shared timeout.
// With no clients the condition holds at once.
bool FNetScenario::JoinAll(double TimeoutSeconds)
{
	for (int32 Index = 0; Index < NumClients(); ++Index)
	{
		Join(Client(Index));
	}
	return Simulation->RunUntil([this]
		{
			for (int32 Index = 0; Index < NumClients(); ++Index)
			{
				if (!HasJoined(Client(Index)))
				{
					return false;
				}
			}
			return true;
		}, TimeoutSeconds);
}

UWorld* FNetScenario::GetWorld(FSimProcess& Process)
{
	// A crashed process can still be read, so a test can inspect the world it left behind. One
	// that is neither alive nor crashed yields null.
	if (!Process.IsAlive() && Process.GetState() != ESimProcessState::Crashed)
	{
		return nullptr;
	}
	return Process.Execute([]() -> UWorld* {
		UGameInstance* GameInstance = GameInstanceOf();
		return GameInstance != nullptr ? GameInstance->GetWorld() : nullptr;
	});
}

UNetDriver* FNetScenario::GetDriver(FSimProcess& Process)
{
	UWorld* World = GetWorld(Process);
	return World != nullptr ? World->GetNetDriver() : nullptr;
}

APlayerController* FNetScenario::GetLocalController(FSimProcess& Process)
{
	// Stricter than GetWorld: a crashed process has no controller to offer here.
	if (!Process.IsAlive())
	{
		return nullptr;
	}
	return Process.Execute([]() -> APlayerController* {
		UGameInstance* GameInstance = GameInstanceOf();
		return GameInstance != nullptr ? GameInstance->GetFirstLocalPlayerController() : nullptr;
	});
}

// A client on its own start map has a controller too, but with authority over it. Lacking
// authority while a non-server driver is present means that the controller came from the host.
bool FNetScenario::HasJoined(FSimProcess& Client)
{
	UNetDriver* Driver = GetDriver(Client);
	APlayerController* PC = GetLocalController(Client);
	return Driver != nullptr && !Driver->IsServer() && PC != nullptr && !PC->HasAuthority();
}

UNetScenarioComponent* FNetScenario::GetLocalComponent(FSimProcess& Process)
{
	APlayerController* PC = GetLocalController(Process);
	return PC != nullptr ? PC->FindComponentByClass<UNetScenarioComponent>() : nullptr;
}

UNetConnection* FNetScenario::FindHostConnection(FSimProcess& Client)
{
	UNetDriver* Driver = GetDriver(Host());
	if (Driver == nullptr)
	{
		return nullptr;
	}
	for (UNetConnection* Connection : Driver->ClientConnections)
	{
		// Matches by id text, which equals the process name unless a test gave the client another
		// id. The first match wins.
		if (Connection->PlayerId.ToString() == IdTextOf(Client))
		{
			return Connection;
		}
	}
	return nullptr;
}

const TArray<FNetScenarioFailure>& FNetScenario::Failures(const FSimProcess& Process) const
{
	// Gives processes without failures a lasting empty list, since the result is returned by
	// reference.
	static const TArray<FNetScenarioFailure> None;
	const TArray<FNetScenarioFailure>* Found = FailuresByProcess.Find(Process.GetName());
	return Found != nullptr ? *Found : None;
}

bool FNetScenario::HasFailure(const FSimProcess& Process, ENetworkFailure::Type Type) const
{
	for (const FNetScenarioFailure& Failure : Failures(Process))
	{
		if (Failure.Type == Type)
		{
			return true;
		}
	}
	return false;
}

FString FNetScenario::Describe() const
{
	FString Text = FString::Printf(TEXT("seed %llu (replay with TANDEMORA_SEED)\n"), (unsigned long long)Simulation->GetSeed());
	for (const FString& Line : Simulation->GetTraceLines())
	{
		Text += Line + TEXT("\n");
	}
	for (const FSimProcess* Process : Processes)
	{
		for (const FNetScenarioFailure& Failure : Failures(*Process))
		{
			Text += FString::Printf(TEXT("%s failure %s (%s): %s\n"), *Process->GetName(), ENetworkFailure::ToString(Failure.Type), *Failure.DriverName.ToString(), *Failure.Error);
		}
		// Network lines only, to keep an assertion's message readable; CollectLogs takes every
		// category.
		for (const FString& Line : Process->GetLogLines(TEXT("LogNet")))
		{
			Text += Process->GetName() + TEXT(" ") + Line + TEXT("\n");
		}
	}
	return Text;
}

TArray<FString> FNetScenario::CollectLogs() const
{
	TArray<FString> Lines;
	for (const FSimProcess* Process : Processes)
	{
		for (const FString& Line : Process->GetLogLines())
		{
			Lines.Add(Process->GetName() + TEXT(" ") + Line);
		}
	}
	return Lines;
}
