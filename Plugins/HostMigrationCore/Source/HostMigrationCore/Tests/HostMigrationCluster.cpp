/*
 * Builds a simulated network of one listen server and its clients, and drives it through simulated
 * time for the migration tests. The constructor starts every process on the test map, but clients
 * stay on their own until Join or JoinAll sends them to the host. Helpers enter a process through
 * Execute, because GEngine then means that process's engine. The RunUntil helpers advance the
 * simulation until a condition holds for all clients at once or the timeout passes, so their
 * result must be checked before relying on the state they wait for.
 */
#include "HostMigrationCluster.h"

#include "Engine/EngineLoop.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/MapRegistry.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HostMigrationAdapter_TestLobby.h"
#include "HostMigrationClientComponent.h"
#include "HostMigrationClusterTypes.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "Net/OnlineEngineInterface.h"
#include "Online/CoreOnline.h"

const TCHAR* const FHostMigrationCluster::MapPath = TEXT("/Game/Maps/MigrationCluster");
const TCHAR* const FHostMigrationCluster::SettingsSection = TEXT("/Script/HostMigrationCore.HostMigrationSettings");
const TCHAR* const FHostMigrationCluster::TestLobbyAdapterPath = TEXT("/Script/HostMigrationCoreTests.HostMigrationAdapter_TestLobby");

namespace
{
	// Registers the test map from its constructor, so that a function-local static can do it once
	// however many clusters a run builds.
	struct FRegisterClusterMap
	{
		FRegisterClusterMap()
		{
			FMapDefinition Map;
			Map.GameModeClass = ATestClusterGameMode::StaticClass();
			FMapRegistry::Get().Register(FHostMigrationCluster::MapPath, MoveTemp(Map));
		}
	};

	void SetLocalId(UGameEngine* Engine, const FString& Name)
	{
		const FUniqueNetIdRepl Id(FUniqueNetIdString::Create(Name, FName(TEXT("TEST"))));
		ULocalPlayer* LocalPlayer = Engine && Engine->GameInstance ? Engine->GameInstance->GetFirstGamePlayer() : nullptr;
		if (LocalPlayer != nullptr)
		{
			// The id goes to two places: the local player, which supplies it for later logins, and
			// the PlayerState that the first map load may already have made, which would otherwise
			// keep its earlier id.
			LocalPlayer->SetCachedUniqueNetId(Id);
			if (APlayerController* PC = LocalPlayer->PlayerController; PC != nullptr && PC->PlayerState != nullptr)
			{
				PC->PlayerState->SetUniqueId(Id);
			}
		}
	}
}

FHostMigrationCluster::FHostMigrationCluster(int32 NumClients, const FString& ExtraSettings, bool bTestLobby, uint64 DefaultSeed, const FString& EngineIni)
{
	// Comes before any process is added, because their command lines open this map by its path.
	static FRegisterClusterMap RegisterMap;
	Simulation = std::make_unique<FSimulation>(FSimulation::SeedFromEnvironment(DefaultSeed));
	// Crate bytes are drawn from this stream, so they follow from the seed, which Describe prints.
	Random = Simulation->MakeRandomStream(TEXT("HostMigrationCluster"));
	FSimHookList& Hooks = Simulation->GetLocalHooks();
	// The engine's own hooks start each process, tick its worlds and run its travel; this one only
	// gives the process's player its id (its name) once the engine is up.
	Hooks.AddProcessHook(ESimProcessEvent::Start, FName(TEXT("ClusterStart")), [](FSimProcess& Process)
		{
			// Player ids in snapshots are read back through the process's online interface.
			UOnlineEngineInterface* Online = UOnlineEngineInterface::Get();
			// Start runs for every process, so the type may already be registered when a later one
			// arrives.
			if (!Online->IsUniqueNetIdTypeRegistered(FName(TEXT("TEST"))))
			{
				Online->RegisterUniqueNetIdType(FName(TEXT("TEST")));
			}
			SetLocalId(Cast<UGameEngine>(GEngine), Process.GetName());
		});

	// The lobby service notices how a member's process ended: one that quit leaves at once, a crashed
	// one stays until its session times out.
	Hooks.AddProcessHook(ESimProcessEvent::Quit, FName(TEXT("ClusterLobbyQuit")), [this](FSimProcess& Process) { TestLobby.MemberQuit(Process.GetName()); });
	Hooks.AddProcessHook(ESimProcessEvent::Crash, FName(TEXT("ClusterLobbyCrash")), [this](FSimProcess& Process) { TestLobby.MemberCrashed(Process.GetName()); });

	// The section header comes first, so the adapter line and the ExtraSettings lines after it
	// fall under the host-migration settings.
	FString GameIni = FString::Printf(TEXT("[%s]\n"), SettingsSection);
	if (bTestLobby)
	{
		GameIni += FString::Printf(TEXT("AdapterClass=%s\n"), TestLobbyAdapterPath);
	}
	GameIni += ExtraSettings;
	if (!GameIni.EndsWith(TEXT("\n")))
	{
		GameIni += TEXT("\n");
	}
	// A game built on host migration leaves a lost connection to it instead of the engine's
	// travel to the default map (unless the test's configuration says otherwise).
	const FString ProcessEngineIni = EngineIni.Contains(TEXT("bTravelOnNetworkFailure"))
		? EngineIni
		: EngineIni + TEXT("\n[/Script/Engine.Engine]\nbTravelOnNetworkFailure=False\n");
	FSimProcessOptions HostOptions;
	HostOptions.CommandLine = FString::Printf(TEXT("%s?listen"), MapPath);
	HostOptions.GameIni = GameIni;
	HostOptions.EngineIni = ProcessEngineIni;
	// The host must be added first: Host() is Processes[0], and Client(0) is Processes[1], the
	// process named "Client1".
	Processes.Add(&Simulation->AddProcess(TEXT("Host"), HostOptions));
	for (int32 Index = 1; Index <= NumClients; ++Index)
	{
		FSimProcessOptions ClientOptions;
		// Without "?listen" each client opens the map as its own standalone game, until it travels
		// to the host.
		ClientOptions.CommandLine = MapPath;
		ClientOptions.GameIni = GameIni;
		ClientOptions.EngineIni = ProcessEngineIni;
		Processes.Add(&Simulation->AddProcess(FString::Printf(TEXT("Client%d"), Index), ClientOptions));
	}
	// Gives the processes a moment of simulated time to start before a test reaches into them.
	Simulation->RunFor(0.1);
}

FHostMigrationCluster::~FHostMigrationCluster()
{
	// Members are destroyed in reverse order of declaration, which would end TestLobby before
	// Simulation. The quit and crash hooks capture this cluster and use TestLobby, so the
	// simulation has to go first.
	Simulation.reset();
}

TArray<FSimProcess*> FHostMigrationCluster::Clients() const
{
	// Works on a copy, so dropping the host here leaves Processes intact. Clients that have quit
	// or crashed are still in the result.
	TArray<FSimProcess*> Result = Processes;
	Result.RemoveAt(0);
	return Result;
}

FString FHostMigrationCluster::HostAddress() const
{
	return FString::Printf(TEXT("%s:%d"), *Processes[0]->GetHostAddress(), FURL::DefaultPort);
}

void FHostMigrationCluster::Join(FSimProcess& ClientProcess)
{
	const FString URL = HostAddress();
	// Only requests the travel; the connection is made as the simulation runs on. TRAVEL_Absolute
	// keeps no options from the client's previous URL.
	ClientProcess.Execute([&URL] { GEngine->SetClientTravel(WorldOf(), *URL, TRAVEL_Absolute); });
}

bool FHostMigrationCluster::JoinAll(double TimeoutSeconds)
{
	for (FSimProcess* ClientProcess : Clients())
	{
		// All the travels are requested before time advances, so the clients join side by side and
		// share one timeout.
		Join(*ClientProcess);
	}
	return RunUntilJoined(TimeoutSeconds);
}

bool FHostMigrationCluster::StartMatch(const TArray<float>& Pings, int32 NumCrates)
{
	if (!JoinAll())
	{
		return false;
	}
	for (int32 Index = 0; Index < Pings.Num() && Index < NumClients(); ++Index)
	{
		// The controller can be used unchecked because JoinAll has just confirmed one on the host
		// for each client. Surplus pings are ignored, and clients beyond the end of Pings keep the
		// ping they have.
		HostControllerOf(Client(Index))->PlayerState->SetExactPing(Pings[Index]);
	}
	if (NumCrates > 0)
	{
		SpawnCrates(NumCrates, 32);
	}
	// Waits after the crates are spawned, so the state the clients must hold includes them.
	return RunUntilSynced(10.0);
}

bool FHostMigrationCluster::RunUntilJoined(double TimeoutSeconds)
{
	return Simulation->RunUntil([this]
		{
			for (FSimProcess* ClientProcess : Clients())
			{
				const bool bJoined = ClientProcess->Execute([]
					{
						UWorld* World = WorldOf();
						UNetDriver* Driver = World ? World->GetNetDriver() : nullptr;
						// A controller alone proves nothing, since the client's standalone world
						// has one too. A net driver that is not a server shows that this world is
						// connected to a host.
						return Driver != nullptr && !Driver->IsServer() && World->GetFirstPlayerController() != nullptr;
					});
				APlayerController* Controller = HostControllerOf(*ClientProcess);
				// The host's side is checked as well: it may not yet have a controller under the
				// client's id, or that controller may still lack its migration component.
				if (!bJoined || Controller == nullptr || Controller->FindComponentByClass<UHostMigrationClientComponent>() == nullptr)
				{
					return false;
				}
			}
			return true;
		}, TimeoutSeconds);
}

UWorld* FHostMigrationCluster::WorldOf()
{
	// Reads the engine of whichever process is current, so call it inside Execute or On. The
	// result is null until the engine has a game instance.
	UGameEngine* Engine = Cast<UGameEngine>(GEngine);
	return Engine && Engine->GameInstance ? Engine->GameInstance->GetWorld() : nullptr;
}

UHostMigrationSubsystem* FHostMigrationCluster::SubsystemOf()
{
	UGameEngine* Engine = Cast<UGameEngine>(GEngine);
	return Engine && Engine->GameInstance ? Engine->GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
}

UHostMigrationSubsystem* FHostMigrationCluster::Subsystem(FSimProcess& Process)
{
	return Process.Execute([] { return SubsystemOf(); });
}

UHostMigrationAdapter_TestLobby* FHostMigrationCluster::Adapter(FSimProcess& Process)
{
	UHostMigrationSubsystem* Found = Subsystem(Process);
	// Null as well when the process runs another adapter class, as it may when the cluster was
	// built with bTestLobby false.
	return Found ? Cast<UHostMigrationAdapter_TestLobby>(Found->GetAdapter()) : nullptr;
}

FHostMigrationSubsystemState& FHostMigrationCluster::State(FSimProcess& Process)
{
	// Needs a process whose engine is up and has the subsystem; there is no null result to test
	// for.
	return Subsystem(Process)->GetMatchState();
}

APlayerController* FHostMigrationCluster::HostControllerOf(FSimProcess& ClientProcess)
{
	const FString Name = ClientProcess.GetName();
	return Host().Execute([&Name]() -> APlayerController*
		{
			UWorld* World = WorldOf();
			if (World == nullptr)
			{
				return nullptr;
			}
			for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
			{
				APlayerController* Controller = It->Get();
				// The host's own player is skipped as local. The others are matched by id text,
				// which is the client's process name, so a client that has not logged in yet gives
				// null.
				if (Controller != nullptr && !Controller->IsLocalController() && Controller->PlayerState != nullptr
					&& Controller->PlayerState->GetUniqueId().ToString() == Name)
				{
					return Controller;
				}
			}
			return nullptr;
		});
}

void FHostMigrationCluster::SpawnCrates(int32 Count, int32 StateBytes, bool bRandomBytes)
{
	Host().Execute([&]
		{
			UWorld* World = WorldOf();
			for (int32 Index = 0; Index < Count; ++Index)
			{
				// Crates stand 100 units apart along X, so the fourth one is at 300.
				ATestStreamCrate* Crate = World->SpawnActor<ATestStreamCrate>(FVector(Index * 100.0, 0.0, 0.0), FRotator::ZeroRotator);
				Crate->Blob.SetNumZeroed(StateBytes);
				for (uint8& Byte : Crate->Blob)
				{
					// RandHelper(256) gives 0 to 255, the full range of a byte. With bRandomBytes
					// false nothing is drawn, so the stream does not advance.
					Byte = bRandomBytes ? (uint8)Random.RandHelper(256) : 0;
				}
			}
		});
}

TArray<ATestStreamCrate*> FHostMigrationCluster::HostCrates()
{
	return Host().Execute([]
		{
			TArray<ATestStreamCrate*> Crates;
			UWorld* World = WorldOf();
			for (AActor* Actor : World ? World->PersistentLevel->Actors : TArray<AActor*>())
			{
				// A destroyed actor can remain in the level's list for a while, so those on their
				// way out are skipped.
				if (ATestStreamCrate* Crate = Cast<ATestStreamCrate>(Actor); Crate != nullptr && !Crate->IsActorBeingDestroyed())
				{
					Crates.Add(Crate);
				}
			}
			return Crates;
		});
}

TArray<int32> FHostMigrationCluster::CrateValues(FSimProcess& Process)
{
	return Process.Execute([]
		{
			TArray<int32> Values;
			UWorld* World = WorldOf();
			for (AActor* Actor : World ? World->PersistentLevel->Actors : TArray<AActor*>())
			{
				if (const ATestStreamCrate* Crate = Cast<ATestStreamCrate>(Actor); Crate != nullptr && !Crate->IsActorBeingDestroyed())
				{
					Values.Add(Crate->Value);
				}
			}
			// Actor order can differ between machines. Sorting lets a test compare the host's
			// values with a client's directly.
			Values.Sort();
			return Values;
		});
}

void FHostMigrationCluster::ChangeCrates(int32 Count)
{
	TArray<ATestStreamCrate*> Crates = HostCrates();
	// Stops at the crates there are: a Count of 5 with 3 crates changes 3. Calling again raises
	// the same first crates once more.
	for (int32 Index = 0; Index < Count && Index < Crates.Num(); ++Index)
	{
		Crates[Index]->Value += 1;
	}
}

void FHostMigrationCluster::DestroyCrate(int32 Index)
{
	TArray<ATestStreamCrate*> Crates = HostCrates();
	// Index counts in HostCrates order and must be in range. Destroying a crate moves the later
	// ones down, so fetch indices anew after each call.
	Host().Execute([&] { Crates[Index]->Destroy(); });
}

bool FHostMigrationCluster::IsSynced(FSimProcess& ClientProcess)
{
	FHostMigrationSubsystemState& HostState = State(Host());
	const int32 HostSequence = Subsystem(Host())->GetCurrentSequence();
	FHostMigrationSubsystemState& ClientState = State(ClientProcess);
	// A host sequence of -1 never counts as synced. Otherwise both parts must match: with the host
	// at 12, a client that applied 11 is behind, and one that applied 12 with another hash holds
	// different state.
	return HostSequence != -1 && ClientState.AppliedSequence == HostSequence && ClientState.ReceivedHashes.StateHash == HostState.SendBaseHashes.StateHash;
}

bool FHostMigrationCluster::RunUntilSynced(double TimeoutSeconds)
{
	return Simulation->RunUntil([this]
		{
			// Each check reads the host's sequence afresh, so a host that keeps changing moves the
			// target, and all clients must match it in the same check.
			for (FSimProcess* ClientProcess : Clients())
			{
				if (!IsSynced(*ClientProcess))
				{
					return false;
				}
			}
			return true;
		}, TimeoutSeconds);
}

std::string FHostMigrationCluster::Describe()
{
	FString Text = FString::Printf(TEXT("seed %llu at %.2f s"), (unsigned long long)Simulation->GetSeed(), Simulation->GetElapsed());
	for (FSimProcess* Process : Processes)
	{
		// A process that is not running is described by its lifecycle state alone, without being
		// entered for its subsystem.
		if (Process->GetState() != ESimProcessState::Running)
		{
			Text += FString::Printf(TEXT("; %s %s"), *Process->GetName(), LexToString(Process->GetState()));
			continue;
		}
		UHostMigrationSubsystem* Found = Subsystem(*Process);
		if (Found == nullptr)
		{
			continue;
		}
		const FHostMigrationSubsystemState& State = Found->GetMatchState();
		Text += FString::Printf(TEXT("; %s: state %d epoch %d current %d (hash %08x) applied %d (hash %08x)"), *Process->GetName(), (int32)Found->GetState(),
			Found->GetEpoch(), Found->GetCurrentSequence(), State.SendBaseHashes.StateHash, State.AppliedSequence, State.ReceivedHashes.StateHash);
	}
	return std::string(*Text);
}
