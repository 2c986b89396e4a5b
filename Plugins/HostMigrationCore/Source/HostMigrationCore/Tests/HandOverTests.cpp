// A host that leaves by its own choice, and the clients that follow its orders: the graceful
// hand-over, a party move (the host's wait for its players, and a host nobody reaches), a kick,
// split brain between two hosts, and a host whose window is closed.
#include "Engine/GameInstance.h"
#include "Engine/GameViewportClient.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HostMigrationAdapter_TestLobby.h"
#include "HostMigrationCluster.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"

#include <gtest/gtest.h>

namespace
{
	// Ping is what ranks the successors: the lowest comes first, so 30, 10, 20, 40 puts Client(1)
	// at the head. The value goes on the host's copy of each player's state, so the clients must
	// have joined before this is called, and clients hear of the new ranking later.
	void SetPings(FHostMigrationCluster& Cluster, const TArray<float>& Pings)
	{
		for (int32 Index = 0; Index < Pings.Num(); ++Index)
		{
			// The position in Pings is the client's index, which is one less than the number in
			// its name: Pings[0] belongs to Client(0), called Client1 in the lobby and the logs.
			Cluster.HostControllerOf(Cluster.Client(Index))->PlayerState->SetExactPing(Pings[Index]);
		}
	}

	/**
	 * The clients, ranked in order, split into SideA and the rest as the host crashes (the lobby
	 * still shows everyone to everyone); false when they never joined and synced.
	 */
	bool SplitAsTheHostCrashes(FHostMigrationCluster& Cluster, int32 SideA)
	{
		const int32 Num = Cluster.Clients().Num();
		TArray<float> Pings;
		TArray<FSimProcess*> A, B;
		for (int32 Index = 0; Index < Num; ++Index)
		{
			// Pings rise with the index (10, 20, 30 and so on), so the successor order is the
			// client order. With five clients and SideA at 2, Client1 and Client2 go to A and
			// Client3 to Client5 to B, which makes Client1 the best candidate on its side and
			// Client3 the best on the other.
			Pings.Add(10.0f * (Index + 1));
			(Index < SideA ? A : B).Add(&Cluster.Client(Index));
		}
		if (!Cluster.JoinAll())
		{
			return false;
		}
		// The pings are set before the sync so that the ranking and the host's state are both with
		// the clients when the host dies. After the crash there is nobody left to send them.
		SetPings(Cluster, Pings);
		if (!Cluster.RunUntilSynced(10.0))
		{
			return false;
		}
		// The split comes before the crash. The other way round, the two sides could still reach
		// each other while they look for a new host, and might settle on one.
		Cluster.Sim().Partition(A, B);
		Cluster.Sim().CrashProcess(Cluster.Host());
		// The lobby is a service apart from the game link, so it is told of the crash in its own
		// step.
		Cluster.Lobby().MemberCrashed(TEXT("Host"));
		return true;
	}

	/** Both clients joined, Client1 first in the successor list, and holding the host's state. */
	bool JoinRankedPair(FHostMigrationCluster& Cluster)
	{
		if (!Cluster.JoinAll())
		{
			return false;
		}
		// Client1 gets 10 and Client2 gets 20, so tests that use this helper can name Client(0) as
		// the successor in advance.
		SetPings(Cluster, { 10.0f, 20.0f });
		return Cluster.RunUntilSynced(10.0);
	}
}

// The test follows one hand-over in order: the host's request, the successor taking the next
// epoch, the other clients letting go, the old host leaving, and the successor running with the
// rest of the players.
TEST(HandOver, LeaveSessionHandsTheMatchToTheBestClientAtTheNextEpochBeforeTheHostGoes)
{
	FHostMigrationCluster Cluster(4, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	// Client(1) has the lowest ping, 10, so it must be picked although it is neither the first nor
	// the last to join.
	SetPings(Cluster, { 30.0f, 10.0f, 20.0f, 40.0f });
	Cluster.SpawnCrates(30, 512);
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	// A change in flight when the host leaves: the hand-over sends the newest state first.
	Cluster.ChangeCrates(5);
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	const int32 Fulls = Host->GetSnapshotStats().FullsSent;
	Cluster.On(Cluster.Host(), [&] { Host->LeaveSession(FString()); });
	EXPECT_TRUE(Cluster.Host().LogContains(TEXT("Graceful migration requested, epoch 1.")));
	// The newest state may go to a client as a full snapshot or as a delta, so both counters are
	// added.
	EXPECT_GE(Host->GetSnapshotStats().FullsSent + Host->GetSnapshotStats().DeltasSent, Fulls + 4);

	UHostMigrationSubsystem* Successor = Cluster.Subsystem(Cluster.Client(1));
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Successor->GetState() == EHostMigrationState::BecomingHost; }, 5.0)) << Cluster.Describe();
	// While a migration is under way the epoch it leads to is read from GetNewEpoch. GetEpoch is
	// checked further down, once the successor is Running.
	EXPECT_EQ(Successor->GetNewEpoch(), 1);
	// Index 1 is missing because that client is the successor. The other three are told to leave
	// the old host.
	for (int32 Index : { 0, 2, 3 })
	{
		EXPECT_TRUE(Cluster.Client(Index).LogContains(TEXT("The host is handing the match over; leaving it"))) << Index;
	}
	// The old host leaves once its clients have everything; they are all on the new host after it.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.On(Cluster.Host(), [] { return FHostMigrationCluster::WorldOf()->GetNetMode() == NM_Standalone; }); }, 15.0))
		<< Cluster.Describe();
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Successor->GetState() == EHostMigrationState::Running; }, 60.0)) << Cluster.Describe();
	EXPECT_EQ(Successor->GetEpoch(), 1);
	// Four clients less the one that now hosts leaves three. WorldOf takes no process, so it has
	// to be called inside On, which picks the process whose world is counted.
	EXPECT_EQ(Cluster.On(Cluster.Client(1), [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); }), 3);
}

// Two hand-overs in a row, from the host to Client1 and from Client1 to Client2. The second one
// works only if the first has left no migration flag behind on the new host.
TEST(HandOver, AfterAHandOverNobodyIsStillMigratingAndTheNewHostHandsItOnAtTheNextEpoch)
{
	FHostMigrationCluster Cluster(2, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(JoinRankedPair(Cluster)) << Cluster.Describe();
	Cluster.On(Cluster.Host(), [&] { Cluster.Subsystem(Cluster.Host())->LeaveSession(FString()); });
	FSimProcess& NewHost = Cluster.Client(0);
	UHostMigrationSubsystem* First = Cluster.Subsystem(NewHost);
	UHostMigrationSubsystem* Second = Cluster.Subsystem(Cluster.Client(1));
	// State and epoch are checked together on both sides, because Running alone is also true of
	// the old match before the hand-over begins.
	const auto BothRunningAt = [&](int32 Epoch)
	{
		return First->GetState() == EHostMigrationState::Running && Second->GetState() == EHostMigrationState::Running && First->GetEpoch() == Epoch
			&& Second->GetEpoch() == Epoch;
	};
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] {
		return BothRunningAt(1) && Cluster.On(NewHost, [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); }) == 1;
	}, 60.0)) << Cluster.Describe();
	EXPECT_FALSE(First->IsMigrating());
	EXPECT_FALSE(Second->IsMigrating());

	// The hand-over is over for the new host too: its own leave starts the next one.
	Cluster.Sim().RunFor(5.0);
	// Client1 leaves as a host now. Its epoch is 1, so the request must name epoch 2.
	Cluster.On(NewHost, [&] { First->LeaveSession(FString()); });
	EXPECT_TRUE(NewHost.LogContains(TEXT("Graceful migration requested, epoch 2.")));
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Second->GetState() == EHostMigrationState::Running && Second->GetEpoch() == 2; }, 60.0))
		<< Cluster.Describe();
	// Client2 is the last player left, so it has no one to join and must be hosting: a listen
	// server, not a standalone game.
	EXPECT_EQ(Cluster.On(Cluster.Client(1), [] { return FHostMigrationCluster::WorldOf()->GetNetMode(); }), NM_ListenServer);
}

// A move names a fixed address, so when that address does not answer there is no successor list to
// fall back on and the client must stop in Failed. The short connect timeout keeps the three
// attempts well within the 60 seconds.
TEST(HandOver, APartyMovedToAHostNobodyReachesEndsFailed)
{
	FHostMigrationCluster Cluster(2, TEXT("ConnectAttemptTimeout=3"));
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	Cluster.On(Cluster.Host(), [&] { Cluster.Subsystem(Cluster.Host())->MovePartyToHost(TEXT("10.0.0.99:7777")); });
	UHostMigrationSubsystem* Moved = Cluster.Subsystem(Cluster.Client(0));
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Moved->GetState() == EHostMigrationState::Reconnecting; }, 2.0)) << Cluster.Describe();
	// A party move is not a migration to a next epoch, so the target stays at 0, the epoch of the
	// first match, where a hand-over would show 1.
	EXPECT_EQ(Moved->GetNewEpoch(), 0);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Moved->GetState() == EHostMigrationState::Failed; }, 60.0)) << Cluster.Describe();
	EXPECT_TRUE(Cluster.Client(0).LogContains(TEXT("Host migration failed: could not reach the host we were moved to")));
	// The pair of checks pins the number of attempts at exactly three: the third was made and a
	// fourth was not.
	EXPECT_TRUE(Cluster.Client(0).LogContains(TEXT("Connecting to 10.0.0.99:7777 (attempt 3)")));
	EXPECT_FALSE(Cluster.Client(0).LogContains(TEXT("Connecting to 10.0.0.99:7777 (attempt 4)")));
}

namespace
{
	struct FPartyMoveCase
	{
		// GoogleTest builds the test's name from this, so it must be unique among the cases and
		// hold only letters and digits.
		const char* Name;
		/** Client2's link to the host is gone before the move: it never hears of it and stays connected. */
		bool bOneNeverHears;
		/** Seconds from the move to the host's own travel. */
		double EarliestTravel;
		// Both bounds are inclusive and count simulated seconds, not real ones.
		double LatestTravel;
	};

	class PartyMove : public ::testing::TestWithParam<FPartyMoveCase>
	{
	};

	// GoogleTest finds this overload through the namespace of its argument, so it must stay in the
	// same namespace as the struct. Without it a failing case is printed as raw bytes.
	void PrintTo(const FPartyMoveCase& Case, std::ostream* Out) { *Out << Case.Name; }
}

// The host orders the move and then waits for its players to go. The test notes when the last one
// left and when the host itself set off, and compares the gap with the case's bounds.
TEST_P(PartyMove, TheHostFollowsOnceItsPlayersHaveGoneOrAfterOneAndAHalfSecondsAtMost)
{
	const FPartyMoveCase& Case = GetParam();
	FHostMigrationCluster Cluster(2);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	FSimProcess& Host = Cluster.Host();
	if (Case.bOneNeverHears)
	{
		// The link is cut after the sync and before the order. The host therefore still counts
		// this player as connected, which is what makes it wait for the full time.
		Cluster.Sim().DropLink(Host, Cluster.Client(1), true);
	}
	const auto Remote = [&] { return Cluster.On(Host, [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); }); };
	Cluster.On(Host, [&] { Cluster.Subsystem(Host)->MovePartyToHost(TEXT("10.0.0.99:7777")); });
	const double Moved = Cluster.Sim().GetElapsed();
	// A negative time means that the count has not been seen at zero yet, since simulated time
	// does not go below zero.
	double Gone = -1.0;
	int32 RemoteAtTravel = -1;
	ASSERT_TRUE(Cluster.Sim().RunUntil([&]
		{
			// The count is taken before the log is searched, so that RemoteAtTravel holds the
			// players present at the very check that first sees the host travel.
			const int32 Now = Remote();
			// Only the first zero is recorded. A later one would move the time forward and make
			// the host look quicker than it was.
			if (Gone < 0.0 && Now == 0)
			{
				Gone = Cluster.Sim().GetElapsed();
			}
			// The host's own browse line marks its departure. Until it appears, the run goes on
			// for at most 5 simulated seconds.
			if (!Host.LogContains(TEXT("Browse: connecting to 10.0.0.99")))
			{
				return false;
			}
			RemoteAtTravel = Now;
			return true;
		}, 5.0)) << Cluster.Describe();
	const double Travelled = Cluster.Sim().GetElapsed() - Moved;
	EXPECT_GE(Travelled, Case.EarliestTravel);
	EXPECT_LE(Travelled, Case.LatestTravel);
	if (Case.bOneNeverHears)
	{
		EXPECT_EQ(RemoteAtTravel, 1) << "the host goes without the player who stayed";
		// The player who was left behind has not noticed anything yet: at this moment its
		// connection still looks alive to it.
		EXPECT_EQ(Cluster.Subsystem(Cluster.Client(1))->GetState(), EHostMigrationState::Running);
	}
	else
	{
		// If the count had not been seen at zero, Gone would still be -1 and the difference below
		// would mean nothing, so the test stops here.
		ASSERT_GE(Gone, 0.0);
		EXPECT_LE(Cluster.Sim().GetElapsed() - Gone, 0.15) << "the host goes as soon as its players have";
	}
}

// With every player gone the host may leave at once, so the range starts at 0. With one player
// left it waits 1.5 seconds, and 1.45 to 1.65 allows for the steps in which the simulation checks.
INSTANTIATE_TEST_SUITE_P(Cases, PartyMove,
	::testing::Values(FPartyMoveCase{ "EveryPlayerGoes", false, 0.0, 0.5 }, FPartyMoveCase{ "OnePlayerNeverHears", true, 1.45, 1.65 }),
	[](const ::testing::TestParamInfo<FPartyMoveCase>& Info) { return std::string(Info.param.Name); });

// A kick has to be told apart from a lost connection. Both end with a closed connection on the
// client, but after a kick it must not try to come back or start a migration of its own.
TEST(HandOver, AKickedPlayerIsToldWhyAndNeitherRejoinsNorMigrates)
{
	FHostMigrationCluster Cluster(2);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	const bool bKicked = Cluster.On(Cluster.Host(), [&] { return Host->KickPlayer(Cluster.HostControllerOf(Cluster.Client(0)), FText::FromString(TEXT("cheating"))); });
	EXPECT_TRUE(bKicked);
	// The run is long so that a rejoin or a migration, had one been started, would have had time
	// to show up in the log.
	Cluster.Sim().RunFor(70.0);
	UHostMigrationSubsystem* Kicked = Cluster.Subsystem(Cluster.Client(0));
	// The reason passed to KickPlayer travels to the client and turns up in its log, so this also
	// proves that the text arrived.
	EXPECT_TRUE(Cluster.Client(0).LogContains(TEXT("The host removed us from the match (cheating); not rejoining or migrating")));
	EXPECT_TRUE(Kicked->WasRemovedByHost());
	EXPECT_TRUE(Cluster.Client(0).LogContains(TEXT("Connection closed (ConnectionLost) after the host removed us; not rejoining or migrating")));
	EXPECT_FALSE(Cluster.Client(0).LogContains(TEXT("starting migration")));
	EXPECT_FALSE(Cluster.Client(0).LogContains(TEXT("State Running -> RejoiningHost")));
	// The host keeps no inactive entry for a kicked player, so no place is held for a return.
	EXPECT_EQ(Host->GetNumInactivePlayers(), 0);
	// Only the host kicks, and never itself.
	EXPECT_FALSE(Cluster.On(Cluster.Host(), [&] { return Host->KickPlayer(FHostMigrationCluster::WorldOf()->GetFirstPlayerController(), FText()); }));
	// The refusal leaves a line in the log as well as returning false, here for the host's own
	// controller.
	EXPECT_TRUE(Cluster.Host().LogContains(TEXT("Kick Player: only the host can remove a remote player")));
}

// Client1's lobby entry names an address that nobody answers at, while Client1 itself is the
// rightful successor. Client2 must use up its attempts there and then still find Client1 at the
// real address.
TEST(HandOver, AnUnreachableAnnouncedHostIsTriedThreeTimesThenTheNextCandidate)
{
	FHostMigrationCluster Cluster(2, TEXT("ConnectAttemptTimeout=4"));
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	SetPings(Cluster, { 10.0f, 20.0f });
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	// The claim is in place before the crash, so it is there to be found as soon as Client2 looks
	// for a new host.
	Cluster.Lobby().Set(TEXT("Client1"), [](FHostMigrationTestLobby::FMember& Member)
		{
			Member.Address = TEXT("10.0.0.77:7777");
			Member.Epoch = 1;
			Member.NumPlayers = 1;
		});
	FSimProcess& Me = Cluster.Client(1);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Me);
	Cluster.Sim().CrashProcess(Cluster.Host());
	Cluster.Lobby().Set(TEXT("Host"), [](FHostMigrationTestLobby::FMember& Member) { Member.Presence = EHostMigrationPresence::Gone; });
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Found->GetState() == EHostMigrationState::Reconnecting; }, 90.0)) << Cluster.Describe();
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Me.LogContains(TEXT("after 3 attempts")); }, 60.0)) << Cluster.Describe();
	EXPECT_TRUE(Me.LogContains(TEXT("Connecting to 10.0.0.77:7777 (attempt 3)")));
	EXPECT_TRUE(Me.LogContains(TEXT("Could not connect to 10.0.0.77:7777 after 3 attempts; trying the next candidate")));
	// Client1, the first candidate, hosts meanwhile at its real address, which is followed next.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Found->GetState() == EHostMigrationState::Running; }, 60.0)) << Cluster.Describe();
	EXPECT_TRUE(Me.LogContains(TEXT("Connected to 10.0.0.3:7777")));
	EXPECT_FALSE(Me.LogContains(TEXT("Connecting to 10.0.0.77:7777 (attempt 4)")));
}

TEST(HandOver, OfTwoHostsOfOneEpochTheOneWithFewerPlayersYieldsAfterTwoHostTicks)
{
	// The game link splits as the host crashes: Client1 hosts epoch 1 for Client2; Client3, which
	// cannot reach it, hosts epoch 1 as well for Client4 and Client5.
	FHostMigrationCluster Cluster(5);
	ASSERT_TRUE(SplitAsTheHostCrashes(Cluster, 2)) << Cluster.Describe();
	UHostMigrationSubsystem* Weaker = Cluster.Subsystem(Cluster.Client(0));
	UHostMigrationSubsystem* Stronger = Cluster.Subsystem(Cluster.Client(2));
	const auto Remote = [&](FSimProcess& Process) { return Cluster.On(Process, [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); }); };
	// Waiting for the player counts matters as much as waiting for the two hosts. The epochs are
	// equal, so 1 player against 2 is what decides who yields.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] {
		return Weaker->IsHosting() && Stronger->IsHosting() && Remote(Cluster.Client(0)) == 1 && Remote(Cluster.Client(2)) == 2;
	}, 240.0)) << Cluster.Describe();
	ASSERT_EQ(Weaker->GetEpoch(), 1);
	ASSERT_EQ(Stronger->GetEpoch(), 1);

	Cluster.Sim().Heal();
	const FString Competing = TEXT("Competing host Client3 at ");
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Client(0).LogContains(Competing); }, 10.0)) << Cluster.Describe();
	EXPECT_TRUE(Cluster.Client(0).LogContains(TEXT("(epoch 1, 2 players) vs us (epoch 1, 1 players)")));
	// One sighting of the rival is not enough to yield: the weaker host has logged it and is still
	// running its match. The next wait sees it give up.
	EXPECT_EQ(Weaker->GetState(), EHostMigrationState::Running);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Weaker->GetState() == EHostMigrationState::Reconnecting; }, 5.0)) << Cluster.Describe();
	EXPECT_TRUE(Cluster.Client(0).LogContains(TEXT("Split brain: yielding to Client3 at ")));
	EXPECT_FALSE(Weaker->IsHosting());
	// Everyone ends on the stronger host, which never yields.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Remote(Cluster.Client(2)) == 4; }, 60.0)) << Cluster.Describe();
	EXPECT_FALSE(Cluster.Client(2).LogContains(TEXT("Split brain: yielding")));
}

// Yielding gives up a working match for one that may be out of reach. This follows the way back:
// yield, fail to connect, host again at a higher epoch, and not yield to the same rival a second
// time.
TEST(HandOver, AHostThatYieldsToARivalItCannotReachHostsAgainAboveBothEpochsAndLeavesThatRivalAlone)
{
	// As in the split above, but the network never heals: Client1 sees Client3's two players in
	// the lobby, yields to it and cannot reach it.
	FHostMigrationCluster Cluster(5);
	ASSERT_TRUE(SplitAsTheHostCrashes(Cluster, 2)) << Cluster.Describe();
	UHostMigrationSubsystem* Weaker = Cluster.Subsystem(Cluster.Client(0));
	UHostMigrationSubsystem* Stronger = Cluster.Subsystem(Cluster.Client(2));
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Client(0).LogContains(TEXT("Split brain: yielding to Client3 at ")); }, 240.0)) << Cluster.Describe();
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Client(0).LogContains(TEXT("Could not reach the competing host")); }, 120.0)) << Cluster.Describe();
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Weaker->IsHosting(); }, 30.0)) << Cluster.Describe();
	// Both hosts were at epoch 1, so the next free one is 2. Client3 took no part in this and
	// stays at 1.
	EXPECT_EQ(Weaker->GetEpoch(), 2) << "above its own epoch and the rival's";
	EXPECT_EQ(Stronger->GetEpoch(), 1);
	// The rival still announces, and is left alone while it does.
	Cluster.Sim().RunFor(30.0);
	// The one line is from the first yield. A second one after 30 more seconds would mean that the
	// host goes back and forth between hosting and trying the rival.
	EXPECT_EQ(Cluster.Client(0).CountLogLines(TEXT("Split brain: yielding")), 1) << Cluster.Describe();
	EXPECT_TRUE(Weaker->IsHosting());
	EXPECT_TRUE(Stronger->IsHosting());
	EXPECT_FALSE(Cluster.Client(2).LogContains(TEXT("Split brain: yielding")));
}

// Epoch 1 against 1 and no players against none leaves both earlier rules tied, so the place in
// the successor list decides. Without that last rule both hosts could yield, or neither.
TEST(HandOver, TwoHostsOfOneEpochWithNobodyEachEndInOneMatchUnderTheEarlierSuccessorOnceTheSplitHeals)
{
	// The two survivors are cut apart as the host crashes: each hosts epoch 1 alone.
	FHostMigrationCluster Cluster(2);
	// SideA at 1 puts Client1 alone on one side and Client2 alone on the other.
	ASSERT_TRUE(SplitAsTheHostCrashes(Cluster, 1)) << Cluster.Describe();
	UHostMigrationSubsystem* First = Cluster.Subsystem(Cluster.Client(0));
	UHostMigrationSubsystem* Second = Cluster.Subsystem(Cluster.Client(1));
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return First->IsHosting() && Second->IsHosting(); }, 240.0)) << Cluster.Describe();
	ASSERT_EQ(First->GetEpoch(), 1);
	ASSERT_EQ(Second->GetEpoch(), 1);

	Cluster.Sim().Heal();
	const double HealedAt = Cluster.Sim().GetElapsed();
	const auto Remote = [&](FSimProcess& Process) { return Cluster.On(Process, [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); }); };
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Remote(Cluster.Client(0)) == 1 && Second->GetState() == EHostMigrationState::Running; }, 30.0)) << Cluster.Describe();
	EXPECT_LE(Cluster.Sim().GetElapsed() - HealedAt, 30.0);
	EXPECT_TRUE(Cluster.Client(1).LogContains(TEXT("Split brain: yielding to Client1 at "))) << Cluster.Describe();
	EXPECT_FALSE(Cluster.Client(0).LogContains(TEXT("Split brain: yielding")));
	EXPECT_TRUE(First->IsHosting());
	// The address is read on Client1's own process, because SubsystemOf takes no argument and
	// depends on where it is called.
	const FString FirstAddress = Cluster.On(Cluster.Client(0), [] { return FHostMigrationCluster::SubsystemOf()->GetAdapter()->GetLocalHostAddress(); });
	// This is a wait and not a plain check, so Client2 may be Running a little before its host
	// address reads as Client1's.
	EXPECT_TRUE(Cluster.Sim().RunUntil([&] { return Second->GetHostAddress() == FirstAddress; }, 10.0)) << Cluster.Describe();
}

TEST(HandOver, AClientOfTheHostAnnouncingANewerEpochOrMorePlayersIsNoRival)
{
	FHostMigrationCluster Cluster(2);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	// Client1, connected to this host, announces itself: the same epoch with more players, then the next epoch.
	for (const int32 Epoch : { 0, 1 })
	{
		Cluster.Lobby().Set(TEXT("Client1"), [Epoch](FHostMigrationTestLobby::FMember& Member)
			{
				Member.Address = TEXT("10.0.0.3:7777");
				Member.Epoch = Epoch;
				Member.NumPlayers = 3;
			});
		Cluster.Sim().RunFor(10.0);
		EXPECT_EQ(Host->GetState(), EHostMigrationState::Running) << Epoch;
		EXPECT_TRUE(Host->IsHosting()) << Epoch;
		EXPECT_EQ(Cluster.On(Cluster.Host(), [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); }), 2) << Epoch;
	}
	EXPECT_FALSE(Cluster.Host().LogContains(TEXT("Competing host")));
	EXPECT_FALSE(Cluster.Host().LogContains(TEXT("Split brain")));
	// Client2, which had no part in the claim, must not have been drawn away from the host by it
	// either.
	EXPECT_EQ(Cluster.Subsystem(Cluster.Client(1))->GetState(), EHostMigrationState::Running);
}

TEST(HandOver, AfterAMigrationAClientOfTheNewHostIsNoRivalWhileAListedPlayerIsStillAway)
{
	// Client3 cannot reach the others as the host crashes: Client1 hosts epoch 1 for Client2 alone,
	// and Client3, still a lobby member, is a player that a rival could claim.
	FHostMigrationCluster Cluster(3);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	SetPings(Cluster, { 10.0f, 20.0f, 30.0f });
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	// Client3 is cut off before the crash, so Client1 ends up with Client2 alone and one listed
	// player remains unaccounted for.
	Cluster.Sim().Partition({ &Cluster.Client(0), &Cluster.Client(1) }, { &Cluster.Client(2) });
	Cluster.Sim().CrashProcess(Cluster.Host());
	Cluster.Lobby().MemberCrashed(TEXT("Host"));
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Client(0));
	const auto Remote = [&] { return Cluster.On(Cluster.Client(0), [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); }); };
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Host->IsHosting() && Remote() == 1; }, 120.0)) << Cluster.Describe();
	ASSERT_EQ(Host->GetEpoch(), 1);
	// Client2, which this host serves, announces the next epoch with more players.
	Cluster.Lobby().Set(TEXT("Client2"), [](FHostMigrationTestLobby::FMember& Member)
		{
			Member.Address = TEXT("10.0.0.4:7777");
			Member.Epoch = 2;
			Member.NumPlayers = 3;
		});
	Cluster.Sim().RunFor(10.0);
	// The checks name Client2 and not just any rival, because Client3 is cut off and may well
	// announce a match of its own.
	EXPECT_FALSE(Cluster.Client(0).LogContains(TEXT("Competing host Client2"))) << Cluster.Describe();
	EXPECT_FALSE(Cluster.Client(0).LogContains(TEXT("Split brain: yielding to Client2")));
	EXPECT_TRUE(Host->IsHosting());
	// Client2 is still connected, so its announcement changed nothing for it or for the host.
	EXPECT_EQ(Remote(), 1);
}

TEST(HandOver, QuitGameHandsTheMatchOverAndThenTheProcessEnds)
{
	FHostMigrationCluster Cluster(2, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(JoinRankedPair(Cluster)) << Cluster.Describe();
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	Cluster.On(Cluster.Host(), [&] { Host->QuitGame(); });
	// Once only.
	Cluster.On(Cluster.Host(), [&] { Host->QuitGame(); });
	// QuitGame returns before the process ends. The host has to stay up to hand its state over
	// first.
	EXPECT_EQ(Cluster.Host().GetState(), ESimProcessState::Running);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Host().GetState() == ESimProcessState::Quit; }, 15.0)) << Cluster.Describe();
	EXPECT_TRUE(Cluster.Host().LogContains(TEXT("Exit requested: HostMigration QuitGame")));
	// Two calls to QuitGame must give one request. A second one would start the hand-over again
	// with the clients already on their way.
	EXPECT_EQ(Cluster.Host().GetLogLines(TEXT("LogHostMigration")).FilterByPredicate([](const FString& Line) { return Line.Contains(TEXT("Graceful migration requested")); }).Num(), 1);
	UHostMigrationSubsystem* Successor = Cluster.Subsystem(Cluster.Client(0));
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Successor->GetState() == EHostMigrationState::Running && Successor->GetEpoch() == 1; }, 60.0)) << Cluster.Describe();
	EXPECT_TRUE(Cluster.Client(1).LogContains(TEXT("The host is handing the match over; leaving it")));
}

TEST(HandOver, ALeaveWhileQuitGameWaitsJoinsItsHandOverAndTheProcessStillEnds)
{
	FHostMigrationCluster Cluster(2, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(JoinRankedPair(Cluster)) << Cluster.Describe();
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	Cluster.On(Cluster.Host(), [&] { Host->QuitGame(); });
	// Short enough that QuitGame is still waiting for its clients, which is the moment a leave has
	// to join in.
	Cluster.Sim().RunFor(0.2);
	Cluster.On(Cluster.Host(), [&] { Host->LeaveSession(FString()); });
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Host().GetState() == ESimProcessState::Quit; }, 15.0)) << Cluster.Describe();
	// The leave must not replace the pending exit: the process still ends for the reason QuitGame
	// gave.
	EXPECT_TRUE(Cluster.Host().LogContains(TEXT("Exit requested: HostMigration QuitGame")));
	EXPECT_EQ(Cluster.Host().CountLogLines(TEXT("Graceful migration requested")), 1) << "one hand-over, one notice";
	for (int32 Index : { 0, 1 })
	{
		EXPECT_EQ(Cluster.Client(Index).CountLogLines(TEXT("The host is handing the match over; leaving it")), 1) << Index;
	}
	UHostMigrationSubsystem* Successor = Cluster.Subsystem(Cluster.Client(0));
	EXPECT_TRUE(Cluster.Sim().RunUntil([&] { return Successor->GetState() == EHostMigrationState::Running && Successor->GetEpoch() == 1; }, 60.0)) << Cluster.Describe();
}

TEST(HandOver, TheLeavingHostGoesOneAndAHalfSecondsAfterItsLastClientHasEverything)
{
	FHostMigrationCluster Cluster(2, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	SetPings(Cluster, { 10.0f, 20.0f });
	// The crates give the snapshot some size, so that sending it takes time and the wait can be
	// seen to start after the sending.
	Cluster.SpawnCrates(30, 512);
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	Cluster.On(Cluster.Host(), [&] { Host->QuitGame(); });
	// The notice leaves right after the last chunk of each client's payload.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return !Cluster.On(Cluster.Host(), [&] { return Host->PumpOutgoingSnapshots(FHostMigrationCluster::WorldOf()); }); }, 10.0))
		<< Cluster.Describe();
	// PumpOutgoingSnapshots returning false is taken as nothing left to send. The wait is measured
	// from here and not from QuitGame, so the size of the payload does not affect it.
	const double AllSent = Cluster.Sim().GetElapsed();
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Host().GetState() == ESimProcessState::Quit; }, 15.0)) << Cluster.Describe();
	const double Lingered = Cluster.Sim().GetElapsed() - AllSent;
	// Checked every 0.05 s.
	EXPECT_GE(Lingered, 1.45);
	// The wait is 1.5 seconds. The margin above it is wider than the one below, as the exit can be
	// seen a few steps late but hardly early.
	EXPECT_LE(Lingered, 1.65);
}

TEST(HandOver, AHandOverWhileAClientReceivesItsFirstSnapshotGivesItAWholeFreshOneToMigrateWith)
{
	// Small chunks: the first full snapshot takes many frames to arrive.
	FHostMigrationCluster Cluster(1, TEXT("ChunkSize=1024"), /*bTestLobby*/ false);
	// There is no wait for a sync here, unlike in the other tests: the hand-over has to strike
	// while the first snapshot is still on its way.
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	Cluster.SpawnCrates(40, 512);
	FSimProcess& Client = Cluster.Client(0);
	// A reference, so the wait below reads the live state of the client and not a copy.
	FHostMigrationSubsystemState& Received = Cluster.State(Client);
	// An applied sequence of -1 means that no snapshot has been taken in yet, while at least three
	// chunks of the first are already held.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Received.AppliedSequence == -1 && Received.AssemblyChunkCount >= 3; }, 10.0)) << Cluster.Describe();
	// Some chunks must still be missing, or the test would not cover an interrupted snapshot.
	ASSERT_LT(Received.AssemblyChunkCount, Received.AssemblyChunks.Num());
	// The world has not changed, but the hand-over's fresh full snapshot is another payload.
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	Cluster.On(Cluster.Host(), [&] { Host->BeginGracefulMigration(); });
	UHostMigrationSubsystem* Successor = Cluster.Subsystem(Client);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Successor->GetState() == EHostMigrationState::BecomingHost; }, 10.0)) << Cluster.Describe();
	// Chunks of the old payload mixed with chunks of the new one would not decode, so the client
	// must drop what it holds and start over with the fresh snapshot.
	EXPECT_FALSE(Client.LogContains(TEXT("could not decode full snapshot")));
	EXPECT_FALSE(Client.LogContains(TEXT("no snapshot/successors yet")));
	EXPECT_EQ(Successor->GetNewEpoch(), 1);
}

TEST(HandOver, AClientLeftOutOfAHandOverIsNoLongerMigratingOnItsNextMap)
{
	FHostMigrationCluster Cluster(2, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	SetPings(Cluster, { 10.0f, 20.0f });
	FSimProcess& Out = Cluster.Client(1);
	UHostMigrationSubsystem* Left = Cluster.Subsystem(Out);
	// This client takes no snapshot in, so the notice finds it with nothing to migrate with.
	Cluster.On(Out, [] { GetMutableDefault<UHostMigrationSettings>()->MaxSnapshotBytes = 0; });
	// A plain run takes the place of a wait for the sync, which this client is not meant to reach.
	Cluster.Sim().RunFor(4.0);
	Cluster.On(Cluster.Host(), [&] { Cluster.Subsystem(Cluster.Host())->LeaveSession(FString()); });
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Out.LogContains(TEXT("but no snapshot/successors yet; not migrating")); }, 5.0)) << Cluster.Describe();
	// The notice marks the client as migrating even though it has nothing to migrate with. That
	// mark is what must not outlive the match.
	EXPECT_TRUE(Left->IsMigrating());
	// The player moves on: a map of its own, where it hosts.
	Cluster.On(Out, [&] { Left->LeaveSession(FString::Printf(TEXT("%s?listen"), FHostMigrationCluster::MapPath)); });
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.On(Out, [] { return FHostMigrationCluster::WorldOf()->GetNetMode() == NM_ListenServer; }); }, 10.0))
		<< Cluster.Describe();
	EXPECT_EQ(Left->GetState(), EHostMigrationState::Running);
	// A mark left over here would make the player's new match look as if it were still in the
	// middle of the old hand-over.
	EXPECT_FALSE(Left->IsMigrating()) << "the old match's notice is gone with it";
}

// ---------------------------------------------------------------------------------------------
// Closing the host's window
// ---------------------------------------------------------------------------------------------

namespace
{
	// Nothing is checked for null on the way, so the subsystem's process must have a game instance
	// with a viewport.
	UGameViewportClient* WindowOf(UHostMigrationSubsystem* Subsystem) { return Subsystem->GetGameInstance()->GetGameViewportClient(); }

	/** The subsystem hooks the window after a map load; these redo it around a handler the game binds first. */
	struct FWindowCloseAccess : UHostMigrationSubsystem
	{
		// C++ gives access to a protected member when its pointer is named through the derived
		// class, and that pointer can then be called on a plain base object. The struct exists for
		// this alone and is never created.
		static void Bind(UHostMigrationSubsystem& Subsystem) { (Subsystem.*(&FWindowCloseAccess::BindWindowClose))(); }
		static void Unbind(UHostMigrationSubsystem& Subsystem) { (Subsystem.*(&FWindowCloseAccess::UnbindWindowClose))(); }
	};
}

TEST(HandOver, TheGamesOwnCloseHandlerIsAskedFirstAndComesBackWhenTheHookGoes)
{
	FHostMigrationCluster Cluster(1, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	UGameViewportClient* Window = WindowOf(Host);
	// The handler below captures both locals by reference, so the test can count its calls and
	// change its answer without binding it again.
	int32 GameAsked = 0;
	bool bGameAllows = false;
	Cluster.On(Cluster.Host(), [&]
		{
			// The hook is already in place after the map load. It is taken off, the game's handler
			// is bound, and the hook is put back, so that it finds a handler to wrap.
			FWindowCloseAccess::Unbind(*Host);
			EXPECT_FALSE(Window->OnWindowCloseRequested().IsBound()) << "nothing was bound before the hook";
			Window->OnWindowCloseRequested().BindLambda([&] { ++GameAsked; return bGameAllows; });
			FWindowCloseAccess::Bind(*Host);
		});
	// The game refuses: the window stays, shown, and nothing is handed over.
	EXPECT_FALSE(Cluster.On(Cluster.Host(), [&] { return Window->RequestCloseWindow(); }));
	// One call shows that the game was asked, and the lack of a hand-over shows that its refusal
	// ended the matter.
	EXPECT_EQ(GameAsked, 1);
	EXPECT_FALSE(Window->IsWindowHidden());
	EXPECT_FALSE(Cluster.Host().LogContains(TEXT("Graceful migration requested")));
	// The game agrees: the hand-over starts and the window hides.
	bGameAllows = true;
	// False again, but for another reason: the game has agreed, and now the hook keeps the window
	// open until the hand-over is done.
	EXPECT_FALSE(Cluster.On(Cluster.Host(), [&] { return Window->RequestCloseWindow(); }));
	EXPECT_EQ(GameAsked, 2);
	EXPECT_TRUE(Window->IsWindowHidden());
	// Unhooked, the game's handler answers alone again.
	bGameAllows = false;
	Cluster.On(Cluster.Host(), [&] { FWindowCloseAccess::Unbind(*Host); });
	EXPECT_FALSE(Cluster.On(Cluster.Host(), [&] { return Window->RequestCloseWindow(); }));
	// The third call proves that unhooking put the game's handler back and did not just clear the
	// binding.
	EXPECT_EQ(GameAsked, 3);
	// The handler refers to locals that are destroyed before Cluster, which was declared first.
	// Left bound, it could be called after they are gone.
	Cluster.On(Cluster.Host(), [&] { Window->OnWindowCloseRequested().Unbind(); });
}

TEST(HandOver, ClosingTheHostsWindowHidesItAndExitsAfterTheHandOverAndASecondCloseLetsItClose)
{
	FHostMigrationCluster Cluster(2, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(JoinRankedPair(Cluster)) << Cluster.Describe();
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	UGameViewportClient* Window = WindowOf(Host);
	// False means that the window must not close yet. Closing it now would end the host before its
	// players have the match.
	EXPECT_FALSE(Cluster.On(Cluster.Host(), [&] { return Window->RequestCloseWindow(); }));
	EXPECT_TRUE(Window->IsWindowHidden());
	// Hiding is all that has happened to the window: no close is recorded on it while the
	// hand-over runs.
	EXPECT_FALSE(Window->IsWindowCloseRequested());
	EXPECT_TRUE(Cluster.Host().LogContains(TEXT("Window closed by the host; handing the match over before quitting")));
	EXPECT_EQ(Cluster.Host().GetState(), ESimProcessState::Running);

	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Host().GetState() == ESimProcessState::Quit; }, 15.0)) << Cluster.Describe();
	EXPECT_TRUE(Cluster.Host().LogContains(TEXT("Exit requested: HostMigration QuitGame")));
	UHostMigrationSubsystem* Successor = Cluster.Subsystem(Cluster.Client(0));
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Successor->GetState() == EHostMigrationState::Running && Successor->GetEpoch() == 1; }, 60.0)) << Cluster.Describe();
	EXPECT_TRUE(Cluster.Client(1).LogContains(TEXT("The host is handing the match over; leaving it")));
}

TEST(HandOver, ASecondCloseDuringTheHandOverClosesTheWindow)
{
	FHostMigrationCluster Cluster(1, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	UGameViewportClient* Window = WindowOf(Host);
	EXPECT_FALSE(Cluster.On(Cluster.Host(), [&] { return Window->RequestCloseWindow(); }));
	// The same request now returns true. A player who insists can close the window without waiting
	// for the hand-over to end.
	EXPECT_TRUE(Cluster.On(Cluster.Host(), [&] { return Window->RequestCloseWindow(); }));
	EXPECT_TRUE(Window->IsWindowCloseRequested());
	const TArray<FString> Lines = Cluster.Host().GetLogLines(TEXT("LogHostMigration"));
	// The second close lets the window go but does not ask for another hand-over.
	EXPECT_EQ(Lines.FilterByPredicate([](const FString& Line) { return Line.Contains(TEXT("Graceful migration requested")); }).Num(), 1) << "one hand-over";
}

TEST(HandOver, TheWindowClosesAtOnceWithNothingToHandOverOrTheSettingOff)
{
	// In both cases the hook has no reason to hold the window: there is nobody to hand the match
	// to, or the setting forbids it.
	const struct
	{
		const char* Name;
		int32 NumClients;
		const TCHAR* Settings;
	} Cases[] = {
		{ "no players", 0, TEXT("") },
		{ "setting off", 1, TEXT("bHandOverOnWindowClose=False\n") },
	};
	for (const auto& Case : Cases)
	{
		// Each case gets a cluster of its own, since the number of clients and the settings are
		// fixed when it is built.
		FHostMigrationCluster Cluster(Case.NumClients, Case.Settings, /*bTestLobby*/ false);
		ASSERT_TRUE(Cluster.JoinAll()) << Case.Name << Cluster.Describe();
		UGameViewportClient* Window = WindowOf(Cluster.Subsystem(Cluster.Host()));
		// True at the first request, where the tests above get false, so the window closes without
		// being hidden first.
		EXPECT_TRUE(Cluster.On(Cluster.Host(), [&] { return Window->RequestCloseWindow(); })) << Case.Name;
		EXPECT_FALSE(Window->IsWindowHidden()) << Case.Name;
		EXPECT_FALSE(Cluster.Host().LogContains(TEXT("Window closed by the host"))) << Case.Name;
	}
}
