// A spawned actor's migration id on its way to clients: a host and a client in one simulation,
// joined over the IP net driver. The id travels once, with the component's first replication.
#include "Engine/EngineLoop.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/Level.h"
#include "Engine/LocalPlayer.h"
#include "Engine/MapRegistry.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HostMigrationTestTypes.h"
#include "MigrationIdComponent.h"
#include "Online/CoreOnline.h"
#include "SimProcess.h"
#include "Simulation.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
	// Runs a listening host and one client as two processes of a single simulation, so that an id
	// has to cross a real net driver before the client can hold it. The fixture registers the map,
	// hooks the engine loop into each process, then starts the host with ?listen and the client
	// without it. A test joins the two first, spawns on the host, and advances simulated time
	// until the replica appears. Engine objects are reached through Execute on the process that
	// owns them, because GEngine and the world depend on which process is running.
	const TCHAR* const NetMapPath = TEXT("/Game/Maps/MigrationNetTest");

	// Call this only inside a process's Execute or hook. It gives null while there is no game
	// engine or game instance, so callers that poll must test the result.
	UWorld* GameWorld()
	{
		UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine && Engine->GameInstance ? Engine->GameInstance->GetWorld() : nullptr;
	}

	/** A listening host and one client, each running the engine loop on the test map. */
	class MigrationIdReplicationTest : public ::testing::Test
	{
	protected:
		MigrationIdReplicationTest()
		{
			// The map has to be known before AddProcess, since both command lines name it.
			FMapRegistry::Get().Register(NetMapPath, FMapDefinition());
			Simulation = std::make_unique<FSimulation>(FSimulation::SeedFromEnvironment(5));
			FSimHookList& Hooks = Simulation->GetLocalHooks();
			Hooks.AddProcessHook(ESimProcessEvent::Start, FName(TEXT("MigrationIdStart")), [](FSimProcess& Process)
				{
					UGameEngine* Engine = FEngineLoop::Init(false);
					// Each player logs in with its process's name as its id.
					const FUniqueNetIdRepl Id(FUniqueNetIdString::Create(Process.GetName(), FName(TEXT("TEST"))));
					// Runs on both sides of Start, because the local player may not exist until
					// the engine has started. Without a player it does nothing.
					auto SetId = [Engine, Id]()
					{
						ULocalPlayer* LocalPlayer = Engine->GameInstance ? Engine->GameInstance->GetFirstGamePlayer() : nullptr;
						if (LocalPlayer != nullptr)
						{
							LocalPlayer->SetCachedUniqueNetId(Id);
						}
					};
					SetId();
					Engine->Start();
					SetId();
				});
			Hooks.AddProcessHook(ESimProcessEvent::Quit, FName(TEXT("MigrationIdQuit")), [](FSimProcess&) { FEngineLoop::Exit(); });
			Hooks.AddFrameHook(ESimFramePhase::World, FName(TEXT("MigrationIdWorlds")), [](FSimProcess&, float DeltaSeconds) { FEngineLoop::TickWorlds(DeltaSeconds); });
			Hooks.AddFrameHook(ESimFramePhase::Travel, FName(TEXT("MigrationIdTravel")), [](FSimProcess&, float DeltaSeconds) { FEngineLoop::TickQueuedTravel(DeltaSeconds); });

			FSimProcessOptions HostOptions;
			HostOptions.CommandLine = FString::Printf(TEXT("%s?listen"), NetMapPath);
			Host = &Simulation->AddProcess(TEXT("Host"), HostOptions);
			FSimProcessOptions ClientOptions;
			ClientOptions.CommandLine = NetMapPath;
			Client = &Simulation->AddProcess(TEXT("Client"), ClientOptions);
			Simulation->RunFor(0.1);
		}

		~MigrationIdReplicationTest() override
		{
			// The simulation goes first, so the map stays registered for as long as a process
			// could be using it.
			Simulation.reset();
			FMapRegistry::Get().Unregister(NetMapPath);
		}

		// Gives false if ten simulated seconds pass without a connection. A world alone proves
		// nothing, as the client has one before it travels; a net driver that is not a server,
		// together with a player controller, shows that the host let it in.
		bool Join()
		{
			const FString URL = FString::Printf(TEXT("%s:%d"), *Host->GetHostAddress(), FURL::DefaultPort);
			Client->Execute([&URL] { GEngine->SetClientTravel(GameWorld(), *URL, TRAVEL_Absolute); });
			return Simulation->RunUntil([this]
				{
					return Client->Execute([]
						{
							UWorld* World = GameWorld();
							UNetDriver* Driver = World ? World->GetNetDriver() : nullptr;
							return Driver != nullptr && !Driver->IsServer() && World->GetFirstPlayerController() != nullptr;
						});
				}, 10.0);
		}

		/** The client's copy of the host's crate, once it has one. */
		ATestReplicatedCrate* ClientCrate()
		{
			return Client->Execute([]() -> ATestReplicatedCrate*
				{
					UWorld* World = GameWorld();
					// The conditional yields a temporary array, empty when there is no world, and
					// the loop keeps it alive until it ends.
					for (AActor* Actor : World ? World->PersistentLevel->Actors : TArray<AActor*>())
					{
						if (ATestReplicatedCrate* Crate = Cast<ATestReplicatedCrate>(Actor))
						{
							return Crate;
						}
					}
					return nullptr;
				});
		}

		FString Describe() const { return FString::Printf(TEXT("seed %llu"), (unsigned long long)Simulation->GetSeed()); }

		std::unique_ptr<FSimulation> Simulation;
		// Both pointers refer to processes held by Simulation and dangle once it is reset.
		FSimProcess* Host = nullptr;
		FSimProcess* Client = nullptr;
	};
}

TEST_F(MigrationIdReplicationTest, ASpawnedActorsIdReachesTheClientOnceAndNamesTheSameActorThere)
{
	ASSERT_TRUE(Join()) << *Describe();
	ATestReplicatedCrate* HostCrate = Host->Execute([] { return GameWorld()->SpawnActor<ATestReplicatedCrate>(); });
	ASSERT_NE(HostCrate, nullptr);
	const FGuid HostId = Host->Execute([HostCrate] { return UMigrationIdComponent::GetIdForActor(HostCrate); });
	ASSERT_TRUE(HostId.IsValid()) << "the authority gives a spawned actor its id at BeginPlay";

	// The replica arrives some frames after the spawn, so the client is polled for up to five
	// simulated seconds.
	ASSERT_TRUE(Simulation->RunUntil([this] { return ClientCrate() != nullptr; }, 5.0)) << *Describe();
	ATestReplicatedCrate* Replica = ClientCrate();
	Client->Execute([&]
		{
			EXPECT_FALSE(Replica->HasAuthority());
			EXPECT_EQ(UMigrationIdComponent::GetIdForActor(Replica), HostId);
			EXPECT_EQ(UMigrationIdComponent::FindActorById(GameWorld(), HostId), Replica) << "indexed under the replicated id";
		});

	// Initial-only: a later change on the host is never sent again.
	Host->Execute([HostCrate] { HostCrate->MigrationIdComponent->SetMigrationId(FGuid(1u, 2u, 3u, 4u)); });
	// Two seconds give a resend time to arrive. If the id were sent again, the replica would read
	// 1, 2, 3, 4 instead of HostId.
	Simulation->RunFor(2.0);
	Client->Execute([&]
		{
			// A failed ASSERT leaves only this lambda, which is enough to keep the next line from
			// reading a destroyed replica.
			ASSERT_TRUE(IsValid(Replica));
			EXPECT_EQ(UMigrationIdComponent::GetIdForActor(Replica), HostId);
		});
}
