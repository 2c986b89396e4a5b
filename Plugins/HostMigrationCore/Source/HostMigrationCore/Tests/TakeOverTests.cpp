// Taking the match over after the host crashed, in the simulation: when the successor restores
// (at once, once the game says it is ready, or when it never says so), a successor whose map will
// not load, the grace period with its pause, a lost host that comes back within it, a player who
// comes back only after it, and a returning player whose saved pawn somebody else may hold.
#include "AIController.h"
#include "Engine/Engine.h"
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HostMigrationCluster.h"
#include "HostMigrationClusterTypes.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "HostMigrationTestTypes.h"
#include "MigrationIdComponent.h"
#include "UObject/CoreUObjectDelegates.h"

#include <gtest/gtest.h>

namespace
{
	/** Three clients of a host with eight crates; Client2 has the best ping and takes over, Client3 is next. */
	struct FTakeOver
	{
		// The settings text goes to the cluster as it stands, for example
		// "bWaitForGameReady=True", so a test changes one option without building a cluster of its
		// own.
		explicit FTakeOver(const FString& Settings)
			: Cluster(3, Settings, /*bTestLobby*/ false)
		{
		}

		// Has to succeed before a test crashes anything: it brings the match to a known, synced
		// state and records what a successor must bring back. It returns false instead of
		// asserting, so the caller's ASSERT_TRUE ends the test and prints the cluster's
		// description.
		bool Start()
		{
			if (!Cluster.JoinAll())
			{
				return false;
			}
			// By client index: Client(0) gets 40, Client(1) 10 and Client(2) 30, which makes the
			// order of succession Client(1), Client(2), Client(0). The log names count from one,
			// so Client(0) is the player called Client1.
			const float Pings[] = { 40.0f, 10.0f, 30.0f };
			for (int32 Index = 0; Index < 3; ++Index)
			{
				// Set on the host's copy of each player state, through the controller the host has
				// for that client.
				Cluster.HostControllerOf(Cluster.Client(Index))->PlayerState->SetExactPing(Pings[Index]);
			}
			Cluster.SpawnCrates(8, 32);
			Cluster.ChangeCrates(3);
			// Waits until the clients hold the crates. Crashing the host before that would leave
			// the successor with less than Before records.
			if (!Cluster.RunUntilSynced(10.0))
			{
				return false;
			}
			// Taken from the host only after the sync, so these are values the successor can
			// restore.
			Before = CrateValues(Cluster.Host());
			return true;
		}

		TArray<int32> CrateValues(FSimProcess& Process) { return Cluster.CrateValues(Process); }

		int32 RemotePlayers(FSimProcess& Process)
		{
			// WorldOf() takes no process; it is called inside On, which makes it the world of
			// Process and not of some other simulated one.
			return Cluster.On(Process, [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); });
		}

		EHostMigrationState StateOf(FSimProcess& Process) { return Cluster.Subsystem(Process)->GetState(); }
		// Runs the simulation until the state is seen or Seconds of simulated time have passed;
		// false means that the time ran out.
		bool RunUntilState(FSimProcess& Process, EHostMigrationState Wanted, double Seconds)
		{
			return Cluster.Sim().RunUntil([&] { return StateOf(Process) == Wanted; }, Seconds);
		}

		bool IsPaused(FSimProcess& Process)
		{
			return Cluster.On(Process, []
				{
					// Only a server has a game mode, so a process that is still a client counts as
					// not paused.
					const AGameModeBase* GameMode = FHostMigrationCluster::WorldOf()->GetAuthGameMode();
					return GameMode != nullptr && GameMode->IsPaused();
				});
		}

		// The client that Start gave the lowest ping, 10; the log lines call it Client2.
		FSimProcess& Successor() { return Cluster.Client(1); }

		/** The controller of a remote player on Process, by the player's id text. */
		APlayerController* ControllerOn(FSimProcess& Process, const FString& Player)
		{
			// The return type is spelled out because one path returns a controller and the other
			// nullptr, from which no common type could be deduced.
			return Cluster.On(Process, [&Player]() -> APlayerController*
				{
					for (FConstPlayerControllerIterator It = FHostMigrationCluster::WorldOf()->GetPlayerControllerIterator(); It; ++It)
					{
						APlayerController* Controller = It->Get();
						// Skips the host's own player, and controllers that have no player state
						// to read an id from. A null result therefore means that the player is not
						// connected as a remote one.
						if (Controller != nullptr && !Controller->IsLocalController() && Controller->PlayerState != nullptr
							&& Controller->PlayerState->GetUniqueId().ToString() == Player)
						{
							return Controller;
						}
					}
					return nullptr;
				});
		}

		FHostMigrationCluster Cluster;
		// The host's crate values at the end of Start; the restored crates are compared with them.
		TArray<int32> Before;
	};

	// The moment at which the game calls NotifyGameReady, measured against the successor's
	// take-over.
	enum class EGameReady : uint8
	{
		/** Once the successor became host, before its map's actors are initialized. */
		BeforeTheRestorePoint,
		/** Two seconds into the wait. */
		DuringTheWait,
		// The game stays silent, so only the 30 second limit can start the restore.
		Never,
	};

	// One way for the wait to end, with the log line and the time it must show.
	struct FGameReadyCase
	{
		// Becomes the last part of the test's name, so it may hold only letters, digits and
		// underscores.
		const char* Name;
		EGameReady When;
		/** The line that tells how the restore came about; null: the restore ran without a wait. */
		const TCHAR* Line;
		/** Seconds from the start of the wait to the restore. */
		double Wait;
	};

	class GameReady : public ::testing::TestWithParam<FGameReadyCase>
	{
	};
}

// All three cases must end with the same crates and both remote players; they differ in what
// starts the restore and in how long the successor stays in BecomingHost before it.
TEST_P(GameReady, TheWorldIsRestoredOnceTheGameIsReadyOrTheWaitRunsOut)
{
	const FGameReadyCase& Case = GetParam();
	FTakeOver Match(TEXT("bWaitForGameReady=True"));
	ASSERT_TRUE(Match.Start()) << Match.Cluster.Describe();
	FSimProcess& Successor = Match.Successor();
	// Kept across the successor's map load, since the checks below read the same subsystem before,
	// during and after the restore.
	UHostMigrationSubsystem* New = Match.Cluster.Subsystem(Successor);
	// The handler has to be in place before the crash, because the load it reacts to is part of
	// the take-over that the crash sets off.
	if (Case.When == EGameReady::BeforeTheRestorePoint)
	{
		// The game is ready as the take-over's map load begins.
		Match.Cluster.On(Successor, []
			{
				FCoreUObjectDelegates::PreLoadMapWithContext.AddLambda([](const FWorldContext&, const FString&)
					{
						UHostMigrationSubsystem* Found = FHostMigrationCluster::SubsystemOf();
						// The delegate fires for map loads in general; the state check lets only
						// the load of the take-over count as the game's report.
						if (Found != nullptr && Found->GetState() == EHostMigrationState::BecomingHost)
						{
							Found->NotifyGameReady();
						}
					});
			});
	}
	Match.Cluster.Sim().CrashProcess(Match.Cluster.Host());

	const TCHAR* const Waiting = TEXT("Waiting for Notify Game Ready before restoring (up to 30s)");
	if (Case.When == EGameReady::BeforeTheRestorePoint)
	{
		// The missing wait line shows that a report given early is remembered, and that the
		// restore went ahead without waiting.
		ASSERT_TRUE(Match.RunUntilState(Successor, EHostMigrationState::GracePeriod, 90.0)) << Match.Cluster.Describe();
		EXPECT_FALSE(Successor.LogContains(Waiting));
	}
	else
	{
		// The log line marks the start of the wait. WaitStart is read right after it, so the time
		// measured below leaves out the election and the map load.
		ASSERT_TRUE(Match.Cluster.Sim().RunUntil([&] { return Successor.LogContains(Waiting); }, 90.0)) << Match.Cluster.Describe();
		const double WaitStart = Match.Cluster.Sim().GetElapsed();
		EXPECT_EQ(New->GetState(), EHostMigrationState::BecomingHost);
		EXPECT_TRUE(New->IsLocalHost()) << "hosting while the game prepares";
		if (Case.When == EGameReady::DuringTheWait)
		{
			// After two seconds the state is still BecomingHost. No simulated time passes between
			// NotifyGameReady and the checks below, so the call itself must have brought the
			// restore about.
			Match.Cluster.Sim().RunFor(Case.Wait);
			EXPECT_EQ(New->GetState(), EHostMigrationState::BecomingHost);
			Match.Cluster.On(Successor, [&] { New->NotifyGameReady(); });
		}
		else
		{
			// The 60 seconds are only an upper bound. The real check is the next one: the wait
			// must have lasted 30 seconds, give or take 0.2.
			ASSERT_TRUE(Match.Cluster.Sim().RunUntil([&] { return New->GetState() != EHostMigrationState::BecomingHost; }, 60.0)) << Match.Cluster.Describe();
			EXPECT_NEAR(Match.Cluster.Sim().GetElapsed() - WaitStart, Case.Wait, 0.2);
		}
		// Case.Line is null only in the case handled by the first branch, so it can be used here.
		EXPECT_TRUE(Successor.LogContains(Case.Line));
		EXPECT_NE(New->GetState(), EHostMigrationState::BecomingHost);
		// The players who connected during the wait are restored with it: the local one at least.
		EXPECT_TRUE(Successor.LogContains(TEXT("Restored player Client2")));
	}
	// The restored crates must match however the wait ended, including when it ran out.
	EXPECT_EQ(Match.CrateValues(Successor), Match.Before);
	ASSERT_TRUE(Match.RunUntilState(Successor, EHostMigrationState::Running, 60.0)) << Match.Cluster.Describe();
	// Client1 and Client3; the successor's own player is local and not counted.
	EXPECT_EQ(Match.RemotePlayers(Successor), 2);
	EXPECT_FALSE(Match.IsPaused(Successor));
}

// The waits of 2 and 30 seconds belong to the log lines beside them: the limit in the "Never" line
// is the same 30 that the wait line announces. The lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(Cases, GameReady,
	::testing::Values(FGameReadyCase{ "BeforeTheRestorePoint", EGameReady::BeforeTheRestorePoint, nullptr, 0.0 },
		FGameReadyCase{ "DuringTheWait", EGameReady::DuringTheWait, TEXT("Game ready; restoring"), 2.0 },
		FGameReadyCase{ "Never", EGameReady::Never, TEXT("Notify Game Ready was not called within 30s; restoring anyway"), 30.0 }),
	[](const ::testing::TestParamInfo<FGameReadyCase>& Info) { return std::string(Info.param.Name); });

// The first successor fails after it has been chosen, so the remaining two clients have to give up
// on it and agree on Client(2), which has the next best ping.
TEST(TakeOver, ASuccessorWhoseMapWillNotLoadFailsAndTheOthersMoveOnToTheNextCandidate)
{
	FTakeOver Match(FString{});
	ASSERT_TRUE(Match.Start()) << Match.Cluster.Describe();
	FSimProcess& Successor = Match.Successor();
	// Read before the crash, as the base for the epoch check on the next host.
	const int32 Epoch = Match.Cluster.Subsystem(Successor)->GetEpoch();
	Match.Cluster.Sim().CrashProcess(Match.Cluster.Host());
	// The map is gone for the successor's own travel only: back once that travel failed.
	ASSERT_TRUE(Match.RunUntilState(Successor, EHostMigrationState::BecomingHost, 90.0)) << Match.Cluster.Describe();
	// Copied by value, because the definition is needed again after Unregister has taken it out of
	// the registry.
	const FMapDefinition Map = *FMapRegistry::Get().Find(FHostMigrationCluster::MapPath);
	FMapRegistry::Get().Unregister(FHostMigrationCluster::MapPath);
	// The outcome is stored and asserted only after the map is registered again. An ASSERT here
	// would return from the test and leave the map missing for the other client and for later
	// tests.
	const bool bFailed = Match.Cluster.Sim().RunUntil([&] { return Successor.LogContains(TEXT("successor could not load the map")); }, 10.0);
	FMapRegistry::Get().Register(FHostMigrationCluster::MapPath, Map);
	ASSERT_TRUE(bFailed) << Match.Cluster.Describe();
	EXPECT_TRUE(Successor.LogContains(TEXT("Host migration failed: successor could not load the map")));

	// With pings of 30 and 40, Client(2) is next in line and Client(0) can only follow it.
	FSimProcess& Next = Match.Cluster.Client(2);
	FSimProcess& Last = Match.Cluster.Client(0);
	// One remote player is the full count here: the old host crashed and the successor failed,
	// which leaves Client(0) alone to join.
	ASSERT_TRUE(Match.Cluster.Sim().RunUntil([&] { return Match.StateOf(Next) == EHostMigrationState::Running && Match.RemotePlayers(Next) == 1; }, 300.0))
		<< Match.Cluster.Describe();
	EXPECT_TRUE(Match.Cluster.Subsystem(Next)->IsLocalHost());
	// One step above the epoch of the old match, although two machines tried to take over: the
	// failed attempt does not raise the number once more.
	EXPECT_EQ(Match.Cluster.Subsystem(Next)->GetEpoch(), Epoch + 1);
	EXPECT_EQ(Match.CrateValues(Next), Match.Before);
	EXPECT_EQ(Match.StateOf(Last), EHostMigrationState::Running);
	EXPECT_FALSE(Match.Cluster.Subsystem(Last)->IsLocalHost());
	EXPECT_FALSE(Match.Cluster.Subsystem(Successor)->IsLocalHost());
}

namespace
{
	// One grace period setup: who comes back, and whether the match must be paused meanwhile.
	struct FGraceCase
	{
		const char* Name;
		/** Client1 crashes with the host and never returns. */
		bool bOneNeverReturns;
		// Settings text for the cluster; it decides whether the pause is on.
		const TCHAR* Settings;
		// Whether the new host's game must be paused while it awaits players.
		bool bPaused;
	};

	class GracePeriod : public ::testing::TestWithParam<FGraceCase>
	{
	};
}

// The same wait is checked from both ends. If all awaited players return it must stop at the last
// return, and if one is missing it must run for its full 30 seconds and keep that player's state.
TEST_P(GracePeriod, EndsAsTheLastPlayerReturnsOrAtItsDeadlineWithTheMissingKeptAndPausedUntilThen)
{
	const FGraceCase& Case = GetParam();
	FTakeOver Match(Case.Settings);
	ASSERT_TRUE(Match.Start()) << Match.Cluster.Describe();
	FSimProcess& Successor = Match.Successor();
	UHostMigrationSubsystem* New = Match.Cluster.Subsystem(Successor);
	Match.Cluster.Sim().CrashProcess(Match.Cluster.Host());
	if (Case.bOneNeverReturns)
	{
		// Crashed together with the host, with no simulated time in between, so Client1 takes no
		// part in what follows.
		Match.Cluster.Sim().CrashProcess(Match.Cluster.Client(0));
	}
	ASSERT_TRUE(Match.RunUntilState(Successor, EHostMigrationState::GracePeriod, 90.0)) << Match.Cluster.Describe();
	const double GraceStart = Match.Cluster.Sim().GetElapsed();
	if (Case.bPaused)
	{
		// The pause may follow the change of state by a moment, so it gets up to one second to
		// appear.
		ASSERT_TRUE(Match.Cluster.Sim().RunUntil([&] { return Match.IsPaused(Successor); }, 1.0)) << "paused from the end of the map load";
		// The game cannot lift the pause while players are awaited.
		const bool bUnpaused = Match.Cluster.On(Successor, [] { return FHostMigrationCluster::WorldOf()->GetAuthGameMode()->ClearPause(); });
		EXPECT_FALSE(bUnpaused);
		EXPECT_TRUE(Match.IsPaused(Successor));
	}
	else
	{
		// Gives an unwanted pause the same second to appear; a check made at once could pass too
		// early.
		Match.Cluster.Sim().RunFor(1.0);
		EXPECT_FALSE(Match.IsPaused(Successor));
		EXPECT_FALSE(Successor.LogContains(TEXT("Paused while players reconnect")));
	}

	// Negative stands for "not everyone is back yet"; simulated time does not go below zero, so no
	// real moment can be mistaken for it.
	double LastReturn = -1.0;
	// Client1 and Client3, or only Client3 when Client1 crashed too.
	const int32 Returning = Case.bOneNeverReturns ? 1 : 2;
	ASSERT_TRUE(Match.Cluster.Sim().RunUntil([&]
		{
			// Tested before the state in the same poll. If the last return and the end of the
			// grace period fall into one poll, LastReturn is still recorded.
			if (LastReturn < 0.0 && Match.RemotePlayers(Successor) == Returning)
			{
				LastReturn = Match.Cluster.Sim().GetElapsed();
			}
			return New->GetState() == EHostMigrationState::Running;
		}, 60.0))
		<< Match.Cluster.Describe();
	const double Resumed = Match.Cluster.Sim().GetElapsed();
	// Fails if the match resumed before the expected players were there, in which case the
	// difference below would mean nothing.
	ASSERT_GE(LastReturn, 0.0);
	EXPECT_FALSE(Match.IsPaused(Successor));
	if (Case.bOneNeverReturns)
	{
		// The end is noticed on a half-second tick and may come up to 0.5 seconds late; 0.6 allows
		// for that and one step of the simulation.
		EXPECT_NEAR(Resumed - GraceStart, 30.0, 0.6) << "the grace period's end, on its half-second tick";
		// The two are the old host and Client1: a crashed host counts as missing too when the
		// deadline passes.
		EXPECT_TRUE(Successor.LogContains(TEXT("Grace period over; 2 players did not return")));
		EXPECT_TRUE(Successor.LogContains(TEXT("Keeping state of Client1 for 300s")));
		EXPECT_EQ(New->GetNumInactivePlayers(), 2) << "the lost host and Client1";
	}
	else
	{
		// The match goes on although the lost host is still away, so the grace period does not
		// wait for that one.
		EXPECT_NEAR(Resumed, LastReturn, 0.05) << "at the last return";
		EXPECT_LT(Resumed - GraceStart, 10.0);
		EXPECT_FALSE(Successor.LogContains(TEXT("Grace period over")));
		EXPECT_EQ(New->GetNumInactivePlayers(), 1) << "the lost host";
	}
}

// The last two cases differ only in the pause setting. Together they show that the deadline and
// the kept state do not depend on the pause.
INSTANTIATE_TEST_SUITE_P(Cases, GracePeriod, ::testing::Values(FGraceCase{ "AllReturn", false, TEXT(""), true }, FGraceCase{ "OneNeverReturns", true, TEXT(""), true },
		FGraceCase{ "OneNeverReturnsWithoutThePause", true, TEXT("bPauseDuringGracePeriod=False"), false }),
	[](const ::testing::TestParamInfo<FGraceCase>& Info) { return std::string(Info.param.Name); });

// Compare this with a host that crashed for good: there the summary counts two missing players,
// here it must count one.
TEST(TakeOver, ALostHostBackInTheGracePeriodIsNotAmongThePlayersWhoDidNotReturn)
{
	// The host's network goes and comes back: its players elect a successor, and the old host
	// joins the new one while it waits for Client1, who crashed and never returns.
	FTakeOver Match(FString{});
	ASSERT_TRUE(Match.Start()) << Match.Cluster.Describe();
	FSimProcess& Successor = Match.Successor();
	FSimProcess& OldHost = Match.Cluster.Host();
	UHostMigrationSubsystem* New = Match.Cluster.Subsystem(Successor);
	// The old host's process keeps running and only loses its links to the clients, unlike after
	// CrashProcess, so it can join later as a player.
	Match.Cluster.Sim().Partition({ &OldHost }, Match.Cluster.Clients());
	Match.Cluster.Sim().CrashProcess(Match.Cluster.Client(0));
	ASSERT_TRUE(Match.RunUntilState(Successor, EHostMigrationState::GracePeriod, 120.0)) << Match.Cluster.Describe();
	// The links come back only once the successor is hosting and waiting, so the old host cannot
	// call the take-over off.
	Match.Cluster.Sim().Heal();
	const FString NewHostAddress = FString::Printf(TEXT("%s:%d"), *Successor.GetHostAddress(), FURL::DefaultPort);
	// Run through On so that GEngine and the world are those of the old host. An absolute travel
	// takes nothing over from the URL it is on.
	Match.Cluster.On(OldHost, [&] { GEngine->SetClientTravel(FHostMigrationCluster::WorldOf(), *NewHostAddress, TRAVEL_Absolute); });
	// The old host now shows up on the successor as a remote player, under its own process name.
	ASSERT_TRUE(Match.Cluster.Sim().RunUntil([&] { return Match.ControllerOn(Successor, OldHost.GetName()) != nullptr; }, 20.0)) << Match.Cluster.Describe();
	// Without this the old host might have joined after the deadline, and the count below would
	// show something else.
	ASSERT_EQ(New->GetState(), EHostMigrationState::GracePeriod);
	// Client1 never returns, so the grace period has to run out; 40 seconds cover what is left of
	// its 30.
	ASSERT_TRUE(Match.RunUntilState(Successor, EHostMigrationState::Running, 40.0)) << Match.Cluster.Describe();
	EXPECT_TRUE(Successor.LogContains(TEXT("Grace period over; 1 players did not return"))) << Match.Cluster.Describe();
	EXPECT_EQ(New->GetNumInactivePlayers(), 1) << "Client1 alone";
}

// What a player owned must outlast the grace period: the score, the pawn and two owned crates are
// given back at a login long after the match resumed.
TEST(TakeOver, APlayerWhoReturnsAfterTheGracePeriodGetsTheirScoreAndTheirActorsBack)
{
	FTakeOver Match(FString{});
	ASSERT_TRUE(Match.Start()) << Match.Cluster.Describe();
	FSimProcess& Late = Match.Cluster.Client(0);
	APlayerController* OnOldHost = Match.Cluster.HostControllerOf(Late);
	TArray<ATestStreamCrate*> Crates = Match.Cluster.HostCrates();
	Match.Cluster.On(Match.Cluster.Host(), [&]
		{
			// A score and two owned crates give the restore something of this player to bring
			// back; both are changed on the host, which has authority over them.
			Cast<ATestMigratablePlayerState>(OnOldHost->PlayerState)->Kills = 7;
			Crates[0]->SetOwner(OnOldHost);
			Crates[1]->SetOwner(OnOldHost);
		});
	Match.Cluster.Sim().RunFor(3.5);
	// The changes must have reached the clients before the crash, or the successor would restore
	// the older score and owners.
	ASSERT_TRUE(Match.Cluster.RunUntilSynced(10.0)) << Match.Cluster.Describe();

	// Client1 cannot reach the new host until its grace period is over.
	FSimProcess& Successor = Match.Successor();
	UHostMigrationSubsystem* New = Match.Cluster.Subsystem(Successor);
	// Cut before the crash, so Client1 cannot slip in while the successor starts hosting; the
	// other client's link is untouched.
	Match.Cluster.Sim().DropLink(Late, Successor, true);
	Match.Cluster.Sim().CrashProcess(Match.Cluster.Host());
	ASSERT_TRUE(Match.RunUntilState(Successor, EHostMigrationState::GracePeriod, 90.0)) << Match.Cluster.Describe();
	ASSERT_TRUE(Match.RunUntilState(Successor, EHostMigrationState::Running, 40.0)) << Match.Cluster.Describe();
	EXPECT_TRUE(Successor.LogContains(TEXT("Grace period over; 2 players did not return")));
	// Only Client3 made it, so the match is running without Client1.
	EXPECT_EQ(Match.RemotePlayers(Successor), 1);
	Match.Cluster.Sim().DropLink(Late, Successor, false);

	// Looks at both ends: the new host must count the player, and the player's own subsystem must
	// have left the migration.
	ASSERT_TRUE(Match.Cluster.Sim().RunUntil([&] { return Match.RemotePlayers(Successor) == 2 && Match.StateOf(Late) == EHostMigrationState::Running; }, 240.0))
		<< Match.Cluster.Describe();
	APlayerController* Returned = Match.ControllerOn(Successor, Late.GetName());
	ASSERT_NE(Returned, nullptr);
	EXPECT_TRUE(Successor.LogContains(TEXT("Restored player Client1 (with pawn)")));
	// Both the old host and Client1 were missing at the deadline; the login takes Client1's kept
	// state away and leaves one entry.
	EXPECT_EQ(New->GetNumInactivePlayers(), 1) << "only the lost host is still kept";
	EXPECT_EQ(Cast<ATestMigratablePlayerState>(Returned->PlayerState)->Kills, 7);
	// Counts the crates whose owner is the new controller. The old controller existed only on the
	// crashed host, so ownership has to be linked to the new one.
	int32 Owned = 0;
	Match.Cluster.On(Successor, [&]
		{
			for (TActorIterator<ATestStreamCrate> It(FHostMigrationCluster::WorldOf()); It; ++It)
			{
				Owned += It->GetOwner() == Returned ? 1 : 0;
			}
		});
	EXPECT_EQ(Owned, 2);
	EXPECT_TRUE(Successor.LogContains(TEXT("Gave 2 actors back to Client1 as their owner")));
}

namespace
{
	/** Who controls a returning player's saved pawn on the new host when the player logs in. */
	enum class EPawnHeldBy : uint8
	{
		Nobody,
		AnAIController,
		/** The new host's own player took it over. */
		AnotherPlayer,
	};

	/** What the returning player ends with. */
	enum class EReturnPawn : uint8
	{
		/** It possesses its saved pawn. */
		Saved,
		/** The pawn the game gave it takes the saved pawn's state, id and place; the saved one goes. */
		GamePawnInItsPlace,
		/** It keeps the pawn the game gave it, and the saved pawn stays with whoever has it. */
		GamePawnOnly,
	};

	// One combination of restore setting and pawn holder, with the outcome both the log and the
	// world must show.
	struct FReturnCase
	{
		const char* Name;
		const TCHAR* Settings;
		// Set up by the test between the restore and the player's login.
		EPawnHeldBy HeldBy;
		// Selects which group of checks runs on the pawns.
		EReturnPawn Ends;
		/** How "Restored player Client1 (...)" ends. */
		const TCHAR* How;
	};

	class ReturningPlayer : public ::testing::TestWithParam<FReturnCase>
	{
	};

	// GoogleTest finds this by the type of its argument and prints the case name in messages
	// instead of the raw bytes of the struct.
	void PrintTo(const FReturnCase& Case, std::ostream* Out) { *Out << Case.Name; }
}

// The steps depend on their order: the saved pawn has to exist on the new host, and be given its
// holder, before the returning player logs in.
TEST_P(ReturningPlayer, TakesItsSavedPawnBackOnlyWhenNoOtherPlayerControlsIt)
{
	const FReturnCase& Case = GetParam();
	FTakeOver Match(Case.Settings);
	ASSERT_TRUE(Match.Start()) << Match.Cluster.Describe();
	FSimProcess& Successor = Match.Successor();
	FSimProcess& Returning = Match.Cluster.Client(0);
	// Read while the old host is still running. The id is what links the pawn there to the one the
	// successor spawns from the snapshot; the two are different objects.
	const FGuid SavedId = UMigrationIdComponent::GetIdForActor(Match.Cluster.HostControllerOf(Returning)->GetPawn());
	ASSERT_TRUE(SavedId.IsValid());
	Match.Cluster.Sim().CrashProcess(Match.Cluster.Host());
	ASSERT_TRUE(Match.RunUntilState(Successor, EHostMigrationState::GracePeriod, 90.0)) << Match.Cluster.Describe();
	// The holder below would come too late if the player were already back.
	ASSERT_EQ(Match.ControllerOn(Successor, Returning.GetName()), nullptr) << "the others connect only once the new host is up";

	// The restore spawned the saved pawn under its id, with nobody controlling it.
	APawn* Saved = Match.Cluster.On(Successor, [&] { return Cast<APawn>(UMigrationIdComponent::FindActorById(FHostMigrationCluster::WorldOf(), SavedId)); });
	ASSERT_NE(Saved, nullptr);
	ASSERT_EQ(Saved->GetController(), nullptr);
	// Null when nobody is to hold the pawn. The check after it covers that case as well, since the
	// pawn's controller is then null too.
	AController* Holder = Match.Cluster.On(Successor, [&]() -> AController*
		{
			UWorld* World = FHostMigrationCluster::WorldOf();
			AController* Controller = nullptr;
			switch (Case.HeldBy)
			{
			case EPawnHeldBy::AnAIController: Controller = World->SpawnActor<AAIController>(); break;
			case EPawnHeldBy::AnotherPlayer: Controller = World->GetFirstPlayerController(); break;
			default: break;
			}
			if (Controller != nullptr)
			{
				Controller->Possess(Saved);
			}
			return Controller;
		});
	ASSERT_EQ(Saved->GetController(), Holder);

	// Searches for the text only up to the bracket, so any ending stops the wait. The next line
	// compares the ending, and a wrong one shows up as such and not as a timeout.
	ASSERT_TRUE(Match.Cluster.Sim().RunUntil([&] { return Successor.LogContains(TEXT("Restored player Client1 (")); }, 60.0)) << Match.Cluster.Describe();
	EXPECT_TRUE(Successor.LogContains(FString::Printf(TEXT("Restored player Client1 (%s)"), Case.How)));
	APlayerController* Back = Match.ControllerOn(Successor, Returning.GetName());
	// An ASSERT, because the checks below use the controller and its pawn.
	ASSERT_NE(Back, nullptr);
	ASSERT_NE(Back->GetPawn(), nullptr);
	// The pawn the world now holds under the saved id (the saved one may be gone).
	AActor* UnderSavedId = Match.Cluster.On(Successor, [&] { return UMigrationIdComponent::FindActorById(FHostMigrationCluster::WorldOf(), SavedId); });
	switch (Case.Ends)
	{
	case EReturnPawn::Saved:
		EXPECT_EQ(Back->GetPawn(), Saved);
		EXPECT_EQ(Saved->GetController(), Back);
		// Only the AI case has a holder and ends here; with nobody in control there is no one to
		// let go.
		if (Holder != nullptr)
		{
			EXPECT_EQ(Holder->GetPawn(), nullptr) << "the AI let it go";
		}
		break;
	case EReturnPawn::GamePawnInItsPlace:
		// Saved may have been destroyed by now, so it is compared as a pointer and not read.
		EXPECT_NE(Back->GetPawn(), Saved);
		EXPECT_EQ(UnderSavedId, Back->GetPawn()) << "the saved pawn made way";
		break;
	case EReturnPawn::GamePawnOnly:
		EXPECT_NE(Back->GetPawn(), Saved);
		EXPECT_NE(UMigrationIdComponent::GetIdForActor(Back->GetPawn()), SavedId);
		// An ASSERT, because the next line reads Saved, which is only possible while the world
		// still holds it under its id.
		ASSERT_EQ(UnderSavedId, Saved);
		EXPECT_EQ(Saved->GetController(), Holder) << "the other player keeps it";
		break;
	}
	// However the pawn was settled, the grace period must still end normally.
	ASSERT_TRUE(Match.RunUntilState(Successor, EHostMigrationState::Running, 60.0)) << Match.Cluster.Describe();
}

// An AI gives way to the returning player and another player does not. That second rule holds with
// bRestoreIntoGamePawn as well: both such cases end with "state only".
INSTANTIATE_TEST_SUITE_P(Cases, ReturningPlayer,
	::testing::Values(FReturnCase{ "NobodyControlsIt", TEXT(""), EPawnHeldBy::Nobody, EReturnPawn::Saved, TEXT("with pawn") },
		FReturnCase{ "AnAIControllerHasIt", TEXT(""), EPawnHeldBy::AnAIController, EReturnPawn::Saved, TEXT("with pawn") },
		FReturnCase{ "AnotherPlayerHasIt", TEXT(""), EPawnHeldBy::AnotherPlayer, EReturnPawn::GamePawnOnly, TEXT("state only") },
		// Restoring into the game's pawn: the saved pawn's state moves into it, unless another player has the saved pawn.
		FReturnCase{ "IntoTheGamePawnNobodyControlsIt", TEXT("bRestoreIntoGamePawn=True"), EPawnHeldBy::Nobody, EReturnPawn::GamePawnInItsPlace,
			TEXT("into the game's pawn") },
		FReturnCase{ "IntoTheGamePawnAnotherPlayerHasIt", TEXT("bRestoreIntoGamePawn=True"), EPawnHeldBy::AnotherPlayer, EReturnPawn::GamePawnOnly,
			TEXT("state only") }),
	[](const ::testing::TestParamInfo<FReturnCase>& Info) { return std::string(Info.param.Name); });

// Adds records for four classes that a capture does not save to the snapshot the successor holds.
// Each must be refused with a log line, while the records around them are restored as usual.
TEST(TakeOver, ASnapshotRecordCreatesOnlyActorClassesACaptureSavesAndTheRestOfTheSnapshotIsRestored)
{
	FTakeOver Match(FString{});
	ASSERT_TRUE(Match.Start()) << Match.Cluster.Describe();
	FSimProcess& Successor = Match.Successor();
	// Records naming classes whose actors carry no migration id, as a hostile old host could send them.
	TArray<FString> Forged;
	// Counts actors whose class is exactly AActor, before the crash. IsA would not do, as every
	// actor is an AActor.
	int32 PlainActors = 0;
	Match.Cluster.On(Match.Cluster.Host(), [&]
		{
			UWorld* World = FHostMigrationCluster::WorldOf();
			Forged = { World->GetAuthGameMode()->GetClass()->GetPathName(), World->GetGameState()->GetClass()->GetPathName(), APlayerController::StaticClass()->GetPathName(),
				AActor::StaticClass()->GetPathName() };
			for (TActorIterator<AActor> It(World); It; ++It)
			{
				PlainActors += It->GetClass() == AActor::StaticClass() ? 1 : 0;
			}
		});
	// A reference to the snapshot the successor itself keeps, so the records added below are part
	// of what it restores.
	FHostMigrationSnapshot& Held = Match.Cluster.State(Successor).ReceivedSnapshot;
	ASSERT_FALSE(Held.Actors.IsEmpty());
	// Copied by value: adding to the array may move its elements, and a reference to the first one
	// would then be invalid.
	const FMigratedActorRecord Honest = Held.Actors[0];
	// The added records are copies of this one and take over its flag, so they too ask for an
	// actor to be created.
	ASSERT_TRUE(Honest.bSpawnedAtRuntime);
	for (int32 Index = 0; Index < Forged.Num(); ++Index)
	{
		FMigratedActorRecord& Record = Held.Actors.Add_GetRef(Honest);
		// The index gives each added record an id of its own, so none of them is passed over as a
		// duplicate of another or of the record it was copied from.
		Record.Id = FGuid(0x5eed, (uint32)Index, 0, 1);
		Record.ClassPath = Forged[Index];
	}
	// No simulated time passes between the edit and the crash, so the host cannot replace the
	// edited snapshot with a newer one.
	Match.Cluster.Sim().CrashProcess(Match.Cluster.Host());
	ASSERT_TRUE(Match.RunUntilState(Successor, EHostMigrationState::GracePeriod, 90.0)) << Match.Cluster.Describe();
	ASSERT_TRUE(Match.RunUntilState(Successor, EHostMigrationState::Running, 60.0)) << Match.Cluster.Describe();

	for (const FString& ClassPath : Forged)
	{
		// One line for each class path, so a class that was created or silently dropped is named
		// in the failure.
		EXPECT_TRUE(Successor.LogContains(FString::Printf(TEXT("Not creating %s from the snapshot: no capture saves an actor of that class"), *ClassPath))) << *ClassPath;
	}
	Match.Cluster.On(Successor, [&]
		{
			UWorld* World = FHostMigrationCluster::WorldOf();
			// The refused classes would show up here as a second game mode or game state, a fourth
			// controller or one more plain actor.
			int32 GameModes = 0, GameStates = 0, Controllers = 0, Plain = 0;
			for (TActorIterator<AActor> It(World); It; ++It)
			{
				GameModes += It->IsA<AGameModeBase>() ? 1 : 0;
				GameStates += It->IsA<AGameStateBase>() ? 1 : 0;
				Controllers += It->IsA<APlayerController>() ? 1 : 0;
				Plain += It->GetClass() == AActor::StaticClass() ? 1 : 0;
			}
			EXPECT_EQ(GameModes, 1);
			EXPECT_EQ(GameStates, 1);
			// The world and the game mode must still agree on one game state, not just hold a
			// single one each.
			EXPECT_EQ(World->GetGameState(), World->GetAuthGameMode()->GameState);
			EXPECT_EQ(Controllers, 3) << "the new host's own player and the two who came back";
			// The same map gave this number on the old host, so the take-over added no plain
			// actor.
			EXPECT_EQ(Plain, PlainActors);
		});
	// The snapshot's own actors are all there, with their state.
	EXPECT_EQ(Match.CrateValues(Successor), Match.Before);
	EXPECT_EQ(Match.RemotePlayers(Successor), 2);
}
