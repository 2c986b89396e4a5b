// Losing the host with the lobby board in the picture: what the board still shows of a crashed,
// cut-off or partitioned host decides between rejoining and migrating; and a process that cannot
// see the lobby finds its new host by direct address.
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HostMigrationAdapter_TestLobby.h"
#include "HostMigrationCluster.h"
#include "HostMigrationSubsystem.h"

#include <gtest/gtest.h>

namespace
{
	/** Three clients in sync with the host; Client1 has the lowest ping, so it is the successor. */
	void StartMatch(FHostMigrationCluster& Cluster)
	{
		ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
		// One value for each client, indexed by client number, so this helper fits clusters of at
		// most three clients.
		const TArray<float> Pings = { 10.0f, 20.0f, 30.0f };
		for (int32 Index = 0; Index < Cluster.NumClients(); ++Index)
		{
			// The ping is set on the host's own controller for that client, because the ranking of
			// successors starts from what the host knows.
			Cluster.HostControllerOf(Cluster.Client(Index))->PlayerState->SetExactPing(Pings[Index]);
		}
		Cluster.SpawnCrates(6, 32);
		ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
		// Long enough for every client to have seen the host's heartbeat change.
		Cluster.Sim().RunFor(12.0);
	}

	// True once every client is Running and NewHost counts all the others as remote players. With
	// three clients that is two, since the new host does not count itself. The state alone would
	// not say which host the clients are playing on.
	bool AllRunningOn(FHostMigrationCluster& Cluster, FSimProcess& NewHost)
	{
		for (FSimProcess* Process : Cluster.Clients())
		{
			if (Cluster.Subsystem(*Process)->GetState() != EHostMigrationState::Running)
			{
				return false;
			}
		}
		// Runs inside the new host's process, so that WorldOf gives that machine's world and not
		// another's.
		return Cluster.On(NewHost, [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); }) == Cluster.NumClients() - 1;
	}
}

TEST(LobbyBoardLoss, ACrashedHostStillPresentOnTheBoardIsMigratedFromOnceItsHeartbeatIsStale)
{
	FHostMigrationCluster Cluster(3);
	StartMatch(Cluster);
	Cluster.Sim().CrashProcess(Cluster.Host());
	// The board keeps it Present far beyond the connection time-out.
	EXPECT_EQ(Cluster.On(Cluster.Client(1), [&] { return Cluster.Adapter(Cluster.Client(1))->GetMemberPresence(Cluster.Subsystem(Cluster.Client(1))->GetMigrationInfo().HostId); }),
		EHostMigrationPresence::Present);
	FSimProcess& Successor = Cluster.Client(0);
	// Presence alone would send the clients back to the dead host. Its heartbeat no longer
	// changes, and that is what lets them migrate, as the log checks below confirm.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return AllRunningOn(Cluster, Successor); }, 120.0)) << Cluster.Describe();
	for (FSimProcess* Process : Cluster.Clients())
	{
		EXPECT_TRUE(Process->LogContains(TEXT("has not updated its lobby heartbeat"))) << TCHAR_TO_UTF8(*Process->GetName());
		EXPECT_FALSE(Process->LogContains(TEXT("but the host is still in the session; rejoining"))) << TCHAR_TO_UTF8(*Process->GetName());
	}
	EXPECT_FALSE(Cluster.Adapter(Successor)->TimesOf(TEXT("PublishHostReady 1 ")).IsEmpty());
}

TEST(LobbyBoardLoss, ACrashedHostTheBoardDropsAtOnceIsMigratedFromWithoutRejoining)
{
	FHostMigrationCluster Cluster(3);
	// With no grace time the board stops listing the host when it crashes. The clients then have
	// no need to judge its heartbeat, hence the check that the stale message is absent.
	Cluster.Lobby().CrashedPresentSeconds = 0.0;
	StartMatch(Cluster);
	Cluster.Sim().CrashProcess(Cluster.Host());
	FSimProcess& Successor = Cluster.Client(0);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return AllRunningOn(Cluster, Successor); }, 120.0)) << Cluster.Describe();
	for (FSimProcess* Process : Cluster.Clients())
	{
		EXPECT_FALSE(Process->LogContains(TEXT("has not updated its lobby heartbeat"))) << TCHAR_TO_UTF8(*Process->GetName());
		EXPECT_TRUE(Process->LogContains(TEXT("starting migration"))) << TCHAR_TO_UTF8(*Process->GetName());
	}
}

TEST(LobbyBoardLoss, APartitionedHostTheBoardStillReachesIsRejoinedThenGivenUp)
{
	FHostMigrationCluster Cluster(3);
	StartMatch(Cluster);
	// Cuts only the links between host and clients. Both sides still reach the board, so the host
	// keeps its heartbeat fresh and the clients must not take its place while it is alive.
	Cluster.Sim().Partition({ &Cluster.Host() }, Cluster.Clients());
	ASSERT_TRUE(Cluster.Sim().RunUntil([&]
		{
			for (FSimProcess* Process : Cluster.Clients())
			{
				// Failed is the expected end here: the clients try to rejoin, cannot get through,
				// and stop without starting a second match beside the first.
				if (Cluster.Subsystem(*Process)->GetState() != EHostMigrationState::Failed)
				{
					return false;
				}
			}
			return true;
		}, 200.0)) << Cluster.Describe();
	for (FSimProcess* Process : Cluster.Clients())
	{
		EXPECT_TRUE(Process->LogContains(TEXT("but the host is still in the session; rejoining"))) << TCHAR_TO_UTF8(*Process->GetName());
		EXPECT_TRUE(Process->LogContains(TEXT("the host is still in the session but we cannot reach it"))) << TCHAR_TO_UTF8(*Process->GetName());
		EXPECT_FALSE(Process->LogContains(TEXT("starting migration"))) << TCHAR_TO_UTF8(*Process->GetName());
	}
	// The host draws its own conclusion from losing all three clients together, without the board
	// telling it anything.
	EXPECT_TRUE(Cluster.Host().LogContains(TEXT("This host seems to have lost its connection: all 3 clients timed out at once")));
}

TEST(LobbyBoardLoss, APartitionedHostThatIsAlsoOfflineIsMigratedFrom)
{
	FHostMigrationCluster Cluster(3);
	StartMatch(Cluster);
	Cluster.Sim().Partition({ &Cluster.Host() }, Cluster.Clients());
	// Being offline stops the host's heartbeat from reaching the board, so to the clients this
	// partition looks like a crash and ends in migration.
	Cluster.Lobby().SetOffline(TEXT("Host"), true);
	FSimProcess& Successor = Cluster.Client(0);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return AllRunningOn(Cluster, Successor); }, 120.0)) << Cluster.Describe();
	for (FSimProcess* Process : Cluster.Clients())
	{
		EXPECT_TRUE(Process->LogContains(TEXT("has not updated its lobby heartbeat"))) << TCHAR_TO_UTF8(*Process->GetName());
	}
	// The old host is still running, unlike in the crash tests, and gets a little more time to
	// notice its state and log it.
	Cluster.Sim().RunFor(2.0);
	EXPECT_TRUE(Cluster.Host().LogContains(TEXT("This host seems to have lost its connection: the online service reports this machine offline")));
}

TEST(LobbyBoardLoss, AClientThatCannotSeeTheLobbyReachesTheNewHostByDirectAddress)
{
	FHostMigrationCluster Cluster(3);
	Cluster.Lobby().CrashedPresentSeconds = 0.0;
	StartMatch(Cluster);
	// Hidden only after StartMatch, so that joining and syncing went normally, and before the
	// crash, so that the client has no view of the lobby while it looks for the new host. Client3
	// is Client(2), counted from zero.
	Cluster.Lobby().SetHidden(TEXT("Client3"), true);
	Cluster.Sim().CrashProcess(Cluster.Host());
	FSimProcess& Successor = Cluster.Client(0);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return AllRunningOn(Cluster, Successor); }, 180.0)) << Cluster.Describe();
	EXPECT_TRUE(Cluster.Client(2).LogContains(TEXT("cannot be seen there; connecting to it directly")));
	// Client2 still sees the lobby and serves as the comparison: the direct route is for the
	// client that cannot.
	EXPECT_FALSE(Cluster.Client(1).LogContains(TEXT("connecting to it directly")));
}
