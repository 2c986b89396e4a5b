// The client component's calls as they cross the network: a forged full-snapshot request, a client
// whose controller the host removes, and one whose controller goes without a removal.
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

namespace
{
	UTestRemovalLog* WatchRemoval(FHostMigrationCluster& Cluster, FSimProcess& Client)
	{
		UHostMigrationSubsystem* Found = Cluster.Subsystem(Client);
		UTestRemovalLog* Log = NewObject<UTestRemovalLog>(Found);
		Found->OnRemovedByHost.AddDynamic(Log, &UTestRemovalLog::OnRemovedByHost);
		return Log;
	}
}

TEST(HostMigrationClientComponent, AControllerTheHostRemovesWhileConnectedIsTakenAsAKick)
{
	FHostMigrationCluster Cluster(1);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	Cluster.Sim().RunFor(1.0);
	FSimProcess& Me = Cluster.Client(0);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Me);
	UTestRemovalLog* Told = WatchRemoval(Cluster, Me);
	ASSERT_FALSE(Found->WasRemovedByHost());
	Cluster.On(Cluster.Host(), [&] { Cluster.HostControllerOf(Me)->Destroy(); });
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Found->WasRemovedByHost(); }, 5.0)) << Cluster.Describe();
	EXPECT_TRUE(Me.LogContains(TEXT("The host removed our player controller while still connected; treating it as a kick")));
	EXPECT_EQ(Found->GetState(), EHostMigrationState::Running);
	// Told once, with no reason: the host gave none.
	EXPECT_EQ(Told->Reasons, TArray<FString>{ FString() });

	// The connection the host closes after the controller is no host to rejoin or migrate from (it
	// is still in the lobby).
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Me.LogContains(TEXT("Connection closed (ConnectionLost) after the host removed us; not rejoining or migrating")); }, 5.0))
		<< Cluster.Describe();
	Cluster.Sim().RunFor(10.0);
	EXPECT_EQ(Found->GetState(), EHostMigrationState::Running);
	EXPECT_FALSE(Me.LogContains(TEXT("State Running -> ")));
	EXPECT_EQ(Told->Reasons.Num(), 1);
}

namespace
{
	/** How this client's own controller goes while the host is not removing it. */
	enum class EControllerEnd : uint8
	{
		/** The host quits; the controller goes while its closed connection waits to be decided. */
		WithTheClosedConnection,
		/** The host hands the match over and drops the controller (closing the connection) in the same frame. */
		AfterTheHandOverNotice,
	};

	struct FControllerEndCase
	{
		const char* Name;
		EControllerEnd End;
		/** How the loss is then decided. */
		const TCHAR* DecisionLine;
	};

	class LocalControllerEnds : public ::testing::TestWithParam<FControllerEndCase>
	{
	};

	void PrintTo(const FControllerEndCase& Case, std::ostream* Out) { *Out << Case.Name; }
}

TEST_P(LocalControllerEnds, WithoutAnOpenConnectionOrDuringAHandOverItIsNoRemovalAndTheHostIsMigratedFrom)
{
	const FControllerEndCase& Case = GetParam();
	FHostMigrationCluster Cluster(2, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	FSimProcess& Me = Cluster.Client(1);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Me);
	UTestRemovalLog* Told = WatchRemoval(Cluster, Me);
	APlayerController* Mine = Cluster.On(Me, [] { return FHostMigrationCluster::WorldOf()->GetFirstPlayerController(); });
	const TWeakObjectPtr<APlayerController> WeakMine(Mine);
	switch (Case.End)
	{
	case EControllerEnd::WithTheClosedConnection:
		Cluster.Sim().QuitProcess(Cluster.Host());
		ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Me.LogContains(TEXT("The host closed the connection (")); }, 5.0)) << Cluster.Describe();
		// As the engine's clean-up of a closed connection's actors would.
		Cluster.On(Me, [&] { FHostMigrationCluster::WorldOf()->DestroyActor(Mine, /*bNetForce*/ true); });
		break;
	case EControllerEnd::AfterTheHandOverNotice:
		Cluster.On(Cluster.Host(), [&]
			{
				Cluster.Subsystem(Cluster.Host())->BeginGracefulMigration();
				Cluster.HostControllerOf(Me)->Destroy();
			});
		break;
	}
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Me.LogContains(Case.DecisionLine); }, 5.0)) << Cluster.Describe();
	const APlayerController* Still = WeakMine.Get();
	EXPECT_TRUE(Still == nullptr || Still->IsActorBeingDestroyed()) << "the controller went";
	EXPECT_FALSE(Found->WasRemovedByHost());
	EXPECT_FALSE(Me.LogContains(TEXT("treating it as a kick")));
	EXPECT_TRUE(Told->Reasons.IsEmpty());
	EXPECT_NE(Found->GetState(), EHostMigrationState::Running);
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalControllerEnds,
	::testing::Values(FControllerEndCase{ "WithTheClosedConnection", EControllerEnd::WithTheClosedConnection, TEXT("Host lost and the match is still running; starting migration") },
		FControllerEndCase{ "AfterTheHandOverNotice", EControllerEnd::AfterTheHandOverNotice, TEXT("Host lost (ConnectionLost: Your connection to the host has been lost.); starting migration") }),
	[](const ::testing::TestParamInfo<FControllerEndCase>& Info) { return std::string(Info.param.Name); });
