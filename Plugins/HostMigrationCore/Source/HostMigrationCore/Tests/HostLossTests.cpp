// Losing the host and carrying on, in the simulation: a crashed host's lowest-ping client takes
// the match over from the state it last received, the others follow it, and the grace period
// ends as they return; and the decision between migrating and rejoining the same host.
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HostMigrationAdapter_TestLobby.h"
#include "HostMigrationCluster.h"
#include "HostMigrationClusterTypes.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "MigrationIdComponent.h"

#include <gtest/gtest.h>

namespace
{
	void SetPings(FHostMigrationCluster& Cluster, const TArray<float>& Pings)
	{
		for (int32 Index = 0; Index < Pings.Num(); ++Index)
		{
			Cluster.HostControllerOf(Cluster.Client(Index))->PlayerState->SetExactPing(Pings[Index]);
		}
	}

	/** The crates' migration ids with their values, sorted. */
	TArray<FString> CrateIds(FHostMigrationCluster& Cluster, FSimProcess& Process)
	{
		return Cluster.On(Process, []
			{
				TArray<FString> Ids;
				for (TActorIterator<ATestStreamCrate> It(FHostMigrationCluster::WorldOf()); It; ++It)
				{
					if (!It->IsActorBeingDestroyed())
					{
						Ids.Add(FString::Printf(TEXT("%s=%d"), *UMigrationIdComponent::GetIdForActor(*It).ToString(), It->Value));
					}
				}
				Ids.Sort();
				return Ids;
			});
	}

	TArray<int32> CrateValues(FHostMigrationCluster& Cluster, FSimProcess& Process)
	{
		return Cluster.On(Process, []
			{
				TArray<int32> Values;
				for (TActorIterator<ATestStreamCrate> It(FHostMigrationCluster::WorldOf()); It; ++It)
				{
					if (!It->IsActorBeingDestroyed())
					{
						Values.Add(It->Value);
					}
				}
				Values.Sort();
				return Values;
			});
	}

	int32 RemotePlayersOf(FHostMigrationCluster& Cluster, FSimProcess& Process)
	{
		return Cluster.On(Process, [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); });
	}
}

TEST(HostLoss, AfterAHostCrashTheBestClientHostsTheLastStateItReceivedAndTheOthersFollow)
{
	FHostMigrationCluster Cluster(3, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	SetPings(Cluster, { 40.0f, 10.0f, 30.0f });
	Cluster.SpawnCrates(8, 32);
	Cluster.ChangeCrates(3);
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	const TArray<int32> Before = CrateValues(Cluster, Cluster.Host());
	const TArray<FString> BeforeIds = CrateIds(Cluster, Cluster.Host());
	const int32 Epoch = Cluster.Subsystem(Cluster.Client(1))->GetEpoch();

	Cluster.Sim().CrashProcess(Cluster.Host());
	FSimProcess& Successor = Cluster.Client(1);
	UHostMigrationSubsystem* New = Cluster.Subsystem(Successor);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return New->GetState() == EHostMigrationState::GracePeriod; }, 90.0)) << Cluster.Describe();
	EXPECT_TRUE(Successor.LogContains(TEXT("Host lost (ConnectionLost")) || Successor.LogContains(TEXT("Host lost (ConnectionTimeout")));
	EXPECT_TRUE(Successor.LogContains(*FString::Printf(TEXT("LoadMap: %s?listen"), FHostMigrationCluster::MapPath)));
	EXPECT_EQ(New->GetEpoch(), Epoch + 1);
	EXPECT_EQ(CrateValues(Cluster, Successor), Before);
	// Spawned crates are spawned again under their migration ids.
	EXPECT_EQ(CrateIds(Cluster, Successor), BeforeIds);

	// The others wait AssumedHostDelay for it, connect, and the grace period ends as the last returns.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return New->GetState() == EHostMigrationState::Running; }, 60.0)) << Cluster.Describe();
	EXPECT_EQ(RemotePlayersOf(Cluster, Successor), 2);
	for (int32 Index : { 0, 2 })
	{
		UHostMigrationSubsystem* Other = Cluster.Subsystem(Cluster.Client(Index));
		EXPECT_EQ(Other->GetState(), EHostMigrationState::Running) << Index;
		EXPECT_TRUE(Cluster.Client(Index).LogContains(TEXT("Waiting for Client2 to host epoch"))) << Index;
	}
	EXPECT_TRUE(Successor.LogContains(TEXT("Grace period")) == false);
	// The lost host is kept as inactive.
	EXPECT_EQ(New->GetNumInactivePlayers(), 1);
	EXPECT_TRUE(Successor.LogContains(TEXT("Keeping state of Host for 300s")));
	// The new host streams to its clients as the old one did.
	Cluster.Sim().RunFor(4.0);
	EXPECT_EQ(Cluster.State(Cluster.Client(0)).ReceivedSnapshot.Epoch, Epoch + 1);
}

namespace
{
	struct FLossCase
	{
		const char* Name;
		const TCHAR* Settings;
		EHostMigrationPresence Presence;
		EHostMigrationState Expected;
	};

	class MigrateOrRejoin : public ::testing::TestWithParam<FLossCase>
	{
	};
}

TEST_P(MigrateOrRejoin, DecidesByPresenceAndRejoinTimeout)
{
	const FLossCase& Case = GetParam();
	FHostMigrationCluster Cluster(2, Case.Settings);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	Cluster.Lobby().Set(TEXT("Host"), [&](FHostMigrationTestLobby::FMember& Member) { Member.Presence = Case.Presence; });
	FSimProcess& Me = Cluster.Client(1);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Me);
	Cluster.Sim().CrashProcess(Cluster.Host());
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Found->GetState() != EHostMigrationState::Running; }, 90.0)) << Cluster.Describe();
	const EHostMigrationState After = Found->GetState();
	const bool bMigrated = After == EHostMigrationState::Electing || After == EHostMigrationState::WaitingForHost || After == EHostMigrationState::BecomingHost;
	EXPECT_EQ(bMigrated, Case.Expected != EHostMigrationState::RejoiningHost) << (int32)After;
	EXPECT_EQ(After == EHostMigrationState::RejoiningHost, Case.Expected == EHostMigrationState::RejoiningHost) << (int32)After;
}

INSTANTIATE_TEST_SUITE_P(Cases, MigrateOrRejoin,
	::testing::Values(FLossCase{ "GoneFromTheLobby", TEXT(""), EHostMigrationPresence::Gone, EHostMigrationState::Electing },
		// Present, and its heartbeat (written every 5 s) was seen changing: a rejoin.
		FLossCase{ "PresentWithALiveHeartbeat", TEXT(""), EHostMigrationPresence::Present, EHostMigrationState::RejoiningHost },
		FLossCase{ "PresentRejoinOff", TEXT("RejoinTimeout=0"), EHostMigrationPresence::Present, EHostMigrationState::Electing },
		FLossCase{ "UnknownPresence", TEXT(""), EHostMigrationPresence::Unknown, EHostMigrationState::Electing }),
	[](const ::testing::TestParamInfo<FLossCase>& Info) { return std::string(Info.param.Name); });

TEST(HostLoss, AHostThatQuitsIsDecidedOnOneAndAHalfSecondsLater)
{
	FHostMigrationCluster Cluster(2, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	SetPings(Cluster, { 10.0f, 20.0f });
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	UHostMigrationSubsystem* Other = Cluster.Subsystem(Cluster.Client(1));
	EXPECT_TRUE(Cluster.On(Cluster.Client(1), [&] { return Other->IsMigrationNetworkFailure(ENetworkFailure::ConnectionLost); }));
	EXPECT_FALSE(Cluster.On(Cluster.Client(1), [&] { return Other->IsMigrationNetworkFailure(ENetworkFailure::OutdatedClient); }));
	Cluster.Sim().QuitProcess(Cluster.Host());
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Client(1).LogContains(TEXT("The host closed the connection (")); }, 5.0)) << Cluster.Describe();
	const double Closed = Cluster.Sim().GetElapsed();
	EXPECT_EQ(Other->GetState(), EHostMigrationState::Running);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Other->GetState() != EHostMigrationState::Running; }, 5.0)) << Cluster.Describe();
	EXPECT_NEAR(Cluster.Sim().GetElapsed() - Closed, 1.5, 0.1);
	EXPECT_TRUE(Cluster.Client(1).LogContains(TEXT("Host lost and the match is still running; starting migration")));
	EXPECT_TRUE(Cluster.On(Cluster.Client(1), [&] { return Other->IsMigrationNetworkFailure(ENetworkFailure::ConnectionLost); }));
	// Both end on the best client's new host.
	UHostMigrationSubsystem* Successor = Cluster.Subsystem(Cluster.Client(0));
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Successor->GetState() == EHostMigrationState::Running && Other->GetState() == EHostMigrationState::Running; }, 60.0))
		<< Cluster.Describe();
	EXPECT_EQ(RemotePlayersOf(Cluster, Cluster.Client(0)), 1);
}

TEST(HostLoss, WithTheEnginesOwnDisconnectTravelAQuittingHostEndsTheMatch)
{
	FHostMigrationCluster Cluster(2, FString(), /*bTestLobby*/ false, 11, TEXT("[/Script/Engine.Engine]\nbTravelOnNetworkFailure=True\n"));
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	UHostMigrationSubsystem* Other = Cluster.Subsystem(Cluster.Client(1));
	Cluster.Sim().QuitProcess(Cluster.Host());
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Client(1).LogContains(TEXT("the match ended; not rejoining or migrating")); }, 5.0)) << Cluster.Describe();
	EXPECT_EQ(Other->GetState(), EHostMigrationState::Running);
	EXPECT_EQ(Cluster.On(Cluster.Client(1), [] { return UHostMigrationSubsystem::CurrentMapPath(FHostMigrationCluster::WorldOf()); }), FMapRegistry::EntryMapPath);
	Cluster.Sim().RunFor(20.0);
	EXPECT_FALSE(Cluster.Client(1).LogContains(TEXT("starting migration")));
}
