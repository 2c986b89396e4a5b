// The client component's calls as they cross the network: a forged full-snapshot request, and a
// client whose controller the host removes.
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/GameSession.h"
#include "GameFramework/PlayerController.h"
#include "HostMigrationClientComponent.h"
#include "HostMigrationCluster.h"
#include "HostMigrationClusterTypes.h"
#include "HostMigrationSubsystem.h"
#include "UObject/FunctionParms.h"

#include <gtest/gtest.h>

TEST(HostMigrationClientComponent, AFullSnapshotRequestCountsOnlyFromTheOwningConnection)
{
	FHostMigrationCluster Cluster(2, TEXT("SnapshotInterval=1000"));
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	// A component on an actor that Client1 owns and both clients see.
	ATestSharedChannelActor* Shared = Cluster.On(Cluster.Host(), [&]
		{
			ATestSharedChannelActor* Actor = FHostMigrationCluster::WorldOf()->SpawnActor<ATestSharedChannelActor>();
			Actor->SetOwner(Cluster.HostControllerOf(Cluster.Client(0)));
			return Actor;
		});
	auto CopyOn = [&](FSimProcess& Client)
	{
		return Cluster.On(Client, []() -> UHostMigrationClientComponent*
			{
				for (TActorIterator<ATestSharedChannelActor> It(FHostMigrationCluster::WorldOf()); It; ++It)
				{
					return It->ClientComponent;
				}
				return nullptr;
			});
	};
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return CopyOn(Cluster.Client(0)) != nullptr && CopyOn(Cluster.Client(1)) != nullptr; }, 5.0));
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());

	// Forged onto the other client's own connection: the host refuses it before it runs.
	Cluster.On(Cluster.Client(1), [&]
		{
			UHostMigrationClientComponent* Copy = CopyOn(Cluster.Client(1));
			UNetDriver* Driver = FHostMigrationCluster::WorldOf()->GetNetDriver();
			TFunctionParms<void> Parms;
			EXPECT_TRUE(Driver->SendRemoteFunction(Driver->ServerConnection, Copy, Copy->FindFunction(FName(TEXT("ServerRequestFullSnapshot"))), &Parms));
		});
	Cluster.Sim().RunFor(0.5);
	EXPECT_TRUE(Cluster.Host().LogContains(TEXT("Rejected RPC function due to access rights")));
	EXPECT_EQ(Host->GetSnapshotStats().ResyncRequests, 0);
	EXPECT_FALSE(Shared->ClientComponent->bFullSnapshotRequested);

	// From the owner it counts.
	Cluster.On(Cluster.Client(0), [&] { CopyOn(Cluster.Client(0))->ServerRequestFullSnapshot(); });
	Cluster.Sim().RunFor(0.5);
	EXPECT_EQ(Host->GetSnapshotStats().ResyncRequests, 1);
	EXPECT_TRUE(Shared->ClientComponent->bFullSnapshotRequested);
}

TEST(HostMigrationClientComponent, AControllerTheHostRemovesWhileConnectedIsTakenAsAKick)
{
	FHostMigrationCluster Cluster(1);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	Cluster.Sim().RunFor(1.0);
	FSimProcess& Me = Cluster.Client(0);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Me);
	ASSERT_FALSE(Found->WasRemovedByHost());
	Cluster.On(Cluster.Host(), [&] { Cluster.HostControllerOf(Me)->Destroy(); });
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Found->WasRemovedByHost(); }, 5.0)) << Cluster.Describe();
	EXPECT_TRUE(Me.LogContains(TEXT("The host removed our player controller while still connected; treating it as a kick")));
	EXPECT_EQ(Found->GetState(), EHostMigrationState::Running);
}
