// The EOS adapter under the running host-migration subsystem: games share one lobby, play a match
// (over the IP driver) and lose their host. The lobby's heartbeat tells a host that is still running
// from one that stopped, and a successor that says it is loading its map is waited for.
#include "HostMigrationAdapter_EOS.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "HostMigrationSubsystem.h"
#include "EOSAdapterWorld.h"
#include "EOSSimService.h"
#include <gtest/gtest.h>

namespace
{
	UWorld* GameWorld() { return FEOSAdapterWorld::Subsystem()->GetGameInstance()->GetWorld(); }

	EHostMigrationState StateOf(FEOSAdapterWorld& World, int32 Index)
	{
		return World.Run(Index, [] { return FEOSAdapterWorld::Subsystem()->GetState(); });
	}

	/** The player travels to URL (a listen map, or the address of a host). */
	void Travel(FEOSAdapterWorld& World, int32 Index, const FString& URL)
	{
		World.Run(Index, [&] { GEngine->SetClientTravel(GameWorld(), *URL, TRAVEL_Absolute); });
	}

	/** The client joins the host's listen server and holds its first snapshot and successor list. */
	void JoinMatch(FEOSAdapterWorld& World, int32 Client, int32 Host)
	{
		Travel(World, Client, FString::Printf(TEXT("%s:%d"), *World.Process(Host).GetHostAddress(), FURL::DefaultPort));
		ASSERT_TRUE(World.Sim.RunUntil([&] {
			return World.Run(Client, [] {
				UHostMigrationSubsystem* Owner = FEOSAdapterWorld::Subsystem();
				return GameWorld() != nullptr && GameWorld()->GetNetMode() == NM_Client && Owner->GetAppliedSequence() >= 0 && !Owner->GetMigrationInfo().Successors.IsEmpty();
			});
		}, 20.0)) << "client " << Client;
	}

	/** The client's network notices a broken connection to its host. */
	void DropConnectionToHost(FEOSAdapterWorld& World, int32 Client)
	{
		World.Run(Client, [] {
			UNetDriver* Driver = GameWorld()->GetNetDriver();
			if (Driver != nullptr && Driver->ServerConnection != nullptr) { Driver->ServerConnection->Close(); }
		});
	}
}

TEST(EOSAdapterMatch, AHostThatStopsBeatingIsMigratedFromAfterTheTimeOutAndOneThatBeatsIsRejoined)
{
	for (const bool bHostBeats : { true, false })
	{
		SCOPED_TRACE(bHostBeats ? "the host beats" : "the host stopped");
		FEOSAdapterWorld World(2);
		// A crashed game stays in the lobby (the service has not noticed yet).
		FEOSSimService::Get().SetStaleTimeout(600.0);
		const FString Lobby = World.CreateLobby(0);
		ASSERT_EQ(World.Join(1, Lobby), EOS_Success);
		JoinMatch(World, 1, 0);

		// Right after one of the host's beats, which the client reads from the lobby.
		const int32 Beat = World.Run(0, [] { return FEOSAdapterWorld::Subsystem()->GetHeartbeatCounter(); });
		ASSERT_TRUE(World.Sim.RunUntil([&] { return World.Run(0, [] { return FEOSAdapterWorld::Subsystem()->GetHeartbeatCounter(); }) != Beat; }, 10.0));
		const double BeatTime = World.Sim.Now();
		ASSERT_TRUE(World.Sim.RunUntil([&] {
			int32 Seen = 0;
			return World.Run(1, [&] { return FEOSAdapterWorld::Adapter()->GetHeartbeat(World.NetId(0), Seen); }) && Seen == Beat + 1;
		}, 3.0));
		if (!bHostBeats) { World.Sim.CrashProcess(World.Process(0)); }
		World.Sim.RunFor(3.0);
		DropConnectionToHost(World, 1);
		ASSERT_TRUE(World.Sim.RunUntil([&] { return StateOf(World, 1) == EHostMigrationState::RejoiningHost; }, 2.0))
			<< "a host present with a fresh heartbeat is rejoined first";
		EXPECT_EQ(World.CountLog(1, TEXT("but the host is still in the session; rejoining")), 1);

		if (bHostBeats)
		{
			ASSERT_TRUE(World.Sim.RunUntil([&] {
				return StateOf(World, 1) == EHostMigrationState::Running && World.Run(1, [] { return GameWorld()->GetNetMode() == NM_Client; });
			}, 15.0));
			World.Sim.RunFor(30.0);
			EXPECT_EQ(StateOf(World, 1), EHostMigrationState::Running);
			EXPECT_EQ(World.CountLog(1, TEXT("treating it as gone")), 0);
			continue;
		}
		ASSERT_TRUE(World.Sim.RunUntil([&] {
			const EHostMigrationState State = StateOf(World, 1);
			return State != EHostMigrationState::RejoiningHost && State != EHostMigrationState::Running;
		}, 25.0));
		// Stale after more than 15 s without a change the client saw (it reads the beat on its 3 s tick, the rejoin checks every 1 s).
		const double Silent = World.Sim.Now() - BeatTime;
		EXPECT_GT(Silent, 15.0);
		EXPECT_LE(Silent, 19.5);
		EXPECT_NE(StateOf(World, 1), EHostMigrationState::Failed);
		EXPECT_GE(World.CountLog(1, TEXT("The host has not updated its lobby heartbeat for")), 1);
		EXPECT_TRUE(FEOSSimService::Get().GetLobbyMembers(Lobby).Contains(World.User(0))) << "the host was still in the lobby";
		// The only successor carries the match on.
		EXPECT_TRUE(World.Sim.RunUntil([&] { return World.Run(1, [] { return GameWorld()->GetNetMode() == NM_ListenServer && FEOSAdapterWorld::Subsystem()->IsHosting(); }); }, 20.0));
	}
}

TEST(EOSAdapterMatch, ASuccessorStillLoadingIsWaitedForAndCountsAsReadyOnceItAnnounces)
{
	FEOSAdapterWorld World(3);
	const FString Lobby = World.CreateLobby(0);
	ASSERT_EQ(World.Join(1, Lobby), EOS_Success);
	ASSERT_EQ(World.Join(2, Lobby), EOS_Success);
	JoinMatch(World, 1, 0);
	JoinMatch(World, 2, 0);
	// Whoever heads the successor list loads its map slowly; the other waits for it.
	const FString First = World.Run(1, [] { return FEOSAdapterWorld::Subsystem()->GetMigrationInfo().Successors[0].NetId.ToString(); });
	const int32 Successor = First == World.NetId(1).ToString() ? 1 : 2;
	const int32 Waiter = 3 - Successor;
	ASSERT_EQ(First, World.NetId(Successor).ToString());
	World.Sim.SetMapLoadDelay(World.Process(Successor), 40.0);

	World.Sim.CrashProcess(World.Process(0));
	ASSERT_TRUE(World.Sim.RunUntil([&] { return StateOf(World, Waiter) != EHostMigrationState::Running; }, 75.0));
	const double LostAt = World.Sim.Now();
	const int32 Epoch = World.Run(Waiter, [] { return FEOSAdapterWorld::Subsystem()->GetNewEpoch(); });
	const FString Hosting = FString::Printf(TEXT("%s is hosting epoch %d at [EOS:%s]"), *First, Epoch, *World.User(Successor));
	bool bWaiterHosted = false;
	ASSERT_TRUE(World.Sim.RunUntil([&] {
		bWaiterHosted = bWaiterHosted || StateOf(World, Waiter) == EHostMigrationState::BecomingHost;
		return World.CountLog(Waiter, Hosting) > 0;
	}, 60.0));
	EXPECT_FALSE(bWaiterHosted) << "the waiter never gave up on the loading successor";
	EXPECT_GT(World.Sim.Now() - LostAt, 12.0) << "longer than a silent candidate is given";
	const int32 StillLoading = World.FindLog(Waiter, First + TEXT(" is still loading the map; waiting up to"));
	ASSERT_NE(StillLoading, INDEX_NONE);
	EXPECT_LT(StillLoading, World.FindLog(Waiter, Hosting));

	// Ready: the successor's "hm_loading" is "0", which counts as loading for no epoch.
	FHostMigrationCandidate Candidate;
	Candidate.NetId = World.NetId(Successor);
	EXPECT_FALSE(World.Run(Waiter, [&] { return FEOSAdapterWorld::Adapter()->IsCandidateLoading(Candidate, Epoch); }));
	EXPECT_FALSE(World.Run(Waiter, [&] { return FEOSAdapterWorld::Adapter()->IsCandidateLoading(Candidate, 1); }));
}
