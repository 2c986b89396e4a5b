/*
 * Drives a lobby match from start to end and checks what the subsystem announces, logs, publishes
 * and does with the game's net driver. The first group has one logged-in player and no world: it
 * hands lobby snapshots to HandleLobbyUpdated and reads the recorded events and return values. The
 * later groups run simulated game instances, each reached through its Fixture entry, where travel
 * takes frames to complete, so they advance time before they look at net mode and driver class. In
 * both, a lobby's MatchAddress is the signal that connects the owner's start or end with the
 * members' reaction.
 */
#include "TandemoraSimPlayers.h"
#include "TandemoraTestPlayer.h"

#include "Logging/LogCapture.h"
#include <gtest/gtest.h>

namespace
{
	FTandemoraUserId MakeId(const TCHAR* ProductUserId)
	{
		FTandemoraUserId Id;
		Id.ProductUserId = ProductUserId;
		return Id;
	}

	/** A member (PUID-A) of lobby L1 owned by PUID-B; no world, so nothing travels. */
	struct FMember : FTandemoraTestPlayer
	{
		FTandemoraLobby Lobby;

		// Login comes before the lobby, and the lobby arrives without an address. A later Publish
		// therefore differs from the known state in the address alone.
		explicit FMember(const FTandemoraTestPlayerOptions& Options = FTandemoraTestPlayerOptions()) : FTandemoraTestPlayer(TEXT("Member"), Options)
		{
			SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
			LogIn();
			Lobby.LobbyId = TEXT("L1");
			Lobby.bTandemora = true;
			Lobby.Owner = MakeId(TEXT("PUID-B"));
			Run([&] { Subsystem->HandleLobbyUpdated(Lobby); });
			// Drops the events of login and lobby entry, so that a test's counts cover only what
			// the test itself causes.
			Events.Clear();
		}

		// Plays the part of the backend: it resends the whole lobby with a new address. It does
		// not call the subsystem's PublishMatch, and Lobby keeps the address for the next call.
		void Publish(const TCHAR* Address)
		{
			Lobby.MatchAddress = Address;
			Run([&] { Subsystem->HandleLobbyUpdated(Lobby); });
		}
	};
}

TEST(TandemoraMatch, AnAddressIsAnnouncedOnceAndItsEndIsReported)
{
	FMember Player;
	Player.Publish(TEXT("match.PUID-B"));
	// The same address in other letter case must count as the same match. The short count below
	// would catch a second announcement whatever its spelling, while the full one pins the
	// spelling of the first.
	Player.Publish(TEXT("MATCH.puid-b"));
	EXPECT_EQ(Player.Events.Count(TEXT("MatchStarting L1 match.PUID-B")), 1);
	EXPECT_EQ(Player.Events.Count(TEXT("MatchStarting")), 1);
	// An empty address is how a lobby says that its match is over.
	Player.Publish(TEXT(""));
	EXPECT_EQ(Player.Events.Count(TEXT("MatchEnded L1")), 1);
	// A new match after the end is announced again.
	Player.Publish(TEXT("match.PUID-B"));
	EXPECT_EQ(Player.Events.Count(TEXT("MatchStarting")), 2);
}

TEST(TandemoraMatch, AnAddressOfThisPlayerFromAnEarlierProcessIsNotJoined)
{
	FMember Player;
	Player.Run([&]
	{
		FScopedLogCapture Capture(TEXT("LogTandemora"));
		// The address names PUID-A, this player, although this process started no match. It is
		// sent twice and must give one log line, so the notice follows a change of address and not
		// each update.
		Player.Publish(TEXT("match.PUID-A"));
		Player.Publish(TEXT("match.PUID-A"));
		EXPECT_EQ(Player.Events.Count(TEXT("MatchStarting")), 0);
		EXPECT_EQ(Capture.Lines().Num(), 1);
		EXPECT_TRUE(Capture.Contains(TEXT("The lobby's match at match.PUID-A points at this player but was started by an earlier process, not travelling")));
		// The lobby's owner is still PUID-B, so this answer cannot come from ownership; the
		// address names this player.
		EXPECT_TRUE(Player.Subsystem->IsLocalMatchHost());
	});
}

TEST(TandemoraMatch, OwnerOperationsAreRefusedToMembers)
{
	FMember Player;
	Player.Run([&]
	{
		TArray<FString> Messages;
		// One recorder serves all three calls, and the joined text is compared right after them.
		// Each call must therefore complete before it returns, once and in order; a second
		// completion would add another part between the bars.
		auto Record = [&Messages](const FTandemoraError& Error) { Messages.Add(Error.Message); };
		Player.Subsystem->EndMatch(TEXT("/Game/Maps/Menu"), Record);
		Player.Subsystem->PublishMatch(Record);
		Player.Subsystem->StartMatch(FString(), Record);
		// Without a world these stop at the lobby guard.
		EXPECT_EQ(FString::Join(Messages, TEXT("|")).ToStdString(), "Only the lobby owner can end the match|Not in a lobby|Not in a lobby");
		// The lobby has no match address yet. The next test shows PrepareMatchConnection
		// succeeding without a world once an address has arrived.
		EXPECT_FALSE(Player.Subsystem->JoinMatch());
		FString Address;
		EXPECT_FALSE(Player.Subsystem->PrepareMatchConnection(Address));
	});
}

TEST(TandemoraMatch, PrepareMatchConnectionHandsTheAddressToACallerThatTravelsItself)
{
	FMember Player;
	Player.Run([&]
	{
		// Must be set before the address arrives, because that update is what would set off the
		// automatic join.
		Player.Subsystem->SuppressAutoJoinLobbyId = TEXT("L1");
		Player.Publish(TEXT("match.PUID-B"));
		FString Address;
		EXPECT_TRUE(Player.Subsystem->PrepareMatchConnection(Address));
		EXPECT_EQ(Address.ToStdString(), "match.PUID-B");
		// Preparing uses up the suppression, so it does not stay behind for a later match in the
		// same lobby. The same call also switches the driver, seen as one EnableP2PNetDriver call.
		EXPECT_TRUE(Player.Subsystem->SuppressAutoJoinLobbyId.IsEmpty());
		EXPECT_EQ(Player.Service->NumCalls(TEXT("EnableP2PNetDriver")), 1);
		// Without P2P in the service the lobby still holds its address, yet preparing must fail,
		// since the driver for it cannot be enabled.
		Player.Service->bP2P = false;
		EXPECT_FALSE(Player.Subsystem->PrepareMatchConnection(Address));
		EXPECT_FALSE(Player.Subsystem->EnableLobbyP2PNetDriver());
	});
}

// ---------------------------------------------------------------------------------------------
// Matches in running games: map loads, the switched net driver and its restore
// ---------------------------------------------------------------------------------------------

namespace
{
	using TandemoraSim::MatchMap;
	using TandemoraSim::MenuMap;
	using TandemoraSim::P2PDriverClassName;

	// The driver class a game has before any switch. Finding this name again is how the tests
	// recognise a restore.
	const FString IpDriverClassName = UEngine::IpNetDriverClassName;

	/** Player 0 owns a lobby that every other player has joined. */
	struct FMatchLobby : FTandemoraPlayers
	{
		FTandemoraLobby Lobby;

		// Everyone logs in first, then player 0 creates the lobby and the rest join by its id;
		// with Num 1 the second loop does nothing. The checks are EXPECT because a fatal ASSERT
		// cannot be used in a constructor. Lobby is the snapshot from creation, so tests ask
		// GetCurrentLobby for later state.
		explicit FMatchLobby(int32 Num) : FTandemoraPlayers(Num)
		{
			for (int32 Index = 0; Index < Num; ++Index)
			{
				EXPECT_TRUE(LogIn(Index).IsSuccess());
			}
			Lobby = CreateLobby(0);
			for (int32 Index = 1; Index < Num; ++Index)
			{
				EXPECT_TRUE(JoinLobby(Index, Lobby.LobbyId).IsSuccess());
			}
		}

		FString Describe() const { return Fixture.Describe(); }
	};
}

TEST(TandemoraMatchSession, ListenServerOpenedAfterTheBridgeSwitchedTheDriverPublishesTheMatch)
{
	FMatchLobby Players(2);
	EXPECT_EQ(Players.GameNetDriverClass(0), IpDriverClassName);
	// Besides switching the driver, this marks the lobby as waiting for a listen server. That mark
	// is why the next map load publishes without a call from the test.
	EXPECT_TRUE(Players.Fixture[0].Execute([&] { return Players.Core(0)->EnableLobbyP2PNetDriver(); }));
	EXPECT_EQ(Players.GameNetDriverClass(0), P2PDriverClassName);

	// The game opens the listen server itself; the core publishes once the map runs.
	Players.Travel(0, FString(MatchMap) + TEXT("?listen"));
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Players.NetMode(0) == NM_ListenServer; }, 5.0)) << Players.Describe().ToStdString();
	EXPECT_EQ(Players.Service(0)->NumCalls(TEXT("PublishMatch")), 1);
	EXPECT_TRUE(Players.Fixture.LogContains(0, FString::Printf(TEXT("of class %s"), P2PDriverClassName)));

	// Nothing tells player 1 to join; the address reaching its copy of the lobby makes it travel,
	// on the switched driver.
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Players.NetMode(1) == NM_Client; }, 10.0)) << Players.Describe().ToStdString();
	EXPECT_EQ(Players.GameNetDriverClass(1), P2PDriverClassName);
	Players.Fixture[1].Execute([&] { EXPECT_EQ(Players.Events[1].Count(TEXT("MatchStarting")), 1); });

	// Ending it sends the owner back to a standalone map, where the game's own driver returns.
	FTandemoraError Ended(ETandemoraResult::Failed, TEXT("not completed"));
	Players.Fixture[0].Execute([&] { Players.Core(0)->EndMatch(MenuMap, [&](const FTandemoraError& Error) { Ended = Error; }); });
	EXPECT_TRUE(Ended.IsSuccess());
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Players.NetMode(0) == NM_Standalone; }, 5.0)) << Players.Describe().ToStdString();
	EXPECT_EQ(Players.GameNetDriverClass(0), IpDriverClassName);
	EXPECT_TRUE(Players.Fixture.LogContains(0, TEXT("Restored the game net driver")));
	// Still one: loading the standalone map must not publish again.
	EXPECT_EQ(Players.Service(0)->NumCalls(TEXT("PublishMatch")), 1);
	// The member's process keeps its own switch until its own world is standalone again.
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Players.NetMode(1) == NM_Standalone; }, 60.0)) << Players.Describe().ToStdString();
	// Its lost connection's travel to the default map runs in the next frame, as the engine's does.
	Players.Fixture.RunFor(0.1);
	EXPECT_EQ(Players.GameNetDriverClass(1), IpDriverClassName);
}

TEST(TandemoraMatchSession, AFailedPublishIsLoggedAndNotTriedAgainOnTheNextMap)
{
	FMatchLobby Players(1);
	Players.Fixture[0].Execute([&]
	{
		// Queued before the travel because the publish happens during the map load. With Now, the
		// scripted refusal is the answer to that call.
		Players.Service(0)->QueueStep(TEXT("PublishMatch"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("lobby write refused")));
		EXPECT_TRUE(Players.Core(0)->EnableLobbyP2PNetDriver());
	});
	Players.Travel(0, FString(MatchMap) + TEXT("?listen"));
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Players.NetMode(0) == NM_ListenServer; }, 5.0)) << Players.Describe().ToStdString();
	EXPECT_TRUE(Players.Fixture.LogContains(0, TEXT("Could not publish the match address: lobby write refused")));
	Players.Travel(0, FString(MatchMap) + TEXT("?listen"));
	// A fixed time is needed here: the game is already a listen server, so waiting for that net
	// mode would end before the second map had loaded.
	Players.Fixture.RunFor(1.0);
	EXPECT_EQ(Players.NetMode(0), NM_ListenServer);
	// The failed attempt used up the pending publish. The second listen map loads normally, but
	// the count stays at one and the lobby keeps its empty address.
	EXPECT_EQ(Players.Service(0)->NumCalls(TEXT("PublishMatch")), 1);
	EXPECT_TRUE(Players.Fixture[0].Execute([&] { return Players.Core(0)->GetCurrentLobby().MatchAddress.IsEmpty(); }));
}

TEST(TandemoraMatchSession, AMemberOpeningAListenServerPublishesNothing)
{
	FMatchLobby Players(2);
	// A member may switch its driver; only the publish that would follow on a listen server is
	// kept for the owner.
	EXPECT_TRUE(Players.Fixture[1].Execute([&] { return Players.Core(1)->EnableLobbyP2PNetDriver(); }));
	Players.Travel(1, FString(MatchMap) + TEXT("?listen"));
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Players.NetMode(1) == NM_ListenServer; }, 5.0)) << Players.Describe().ToStdString();
	EXPECT_EQ(Players.Service(1)->NumCalls(TEXT("PublishMatch")), 0);
	// Read from the owner's side, to show that no address reached the lobby as others see it.
	EXPECT_TRUE(Players.Fixture[0].Execute([&] { return Players.Core(0)->GetCurrentLobby().MatchAddress.IsEmpty(); }));
}

namespace
{
	/** What happens between StartMatch and the load of the next map. */
	enum class EStartInterference : uint8
	{
		None,
		LeaveLobby,
		TravelStandalone,
	};

	// One row of the start table. Map is what StartMatch receives and OpenedMap what its log line
	// must name; bPublished sets both the expected number of publish calls and whether the lobby
	// ends up with an address.
	struct FStartOutcomeCase
	{
		const char* Name;
		const TCHAR* Map;
		EStartInterference Interference;
		const TCHAR* OpenedMap;
		ETandemoraResult Result;
		const char* Message;
		bool bPublished;
	};

	// In the second row an empty map stands for the current one. A fresh player is still on the
	// entry map, so the log must name FMapRegistry::EntryMapPath. In the last row OpenedMap stays
	// MatchMap, because the log line is written before the interfering travel.
	const FStartOutcomeCase StartOutcomeCases[] = {
		{"ListenServerPublishes", TandemoraSim::MatchMap, EStartInterference::None, TandemoraSim::MatchMap, ETandemoraResult::Success, "", true},
		{"EmptyMapReopensTheCurrentOne", TEXT(""), EStartInterference::None, FMapRegistry::EntryMapPath, ETandemoraResult::Success, "", true},
		{"LobbyLeftBeforeTheMapLoaded", TandemoraSim::MatchMap, EStartInterference::LeaveLobby, TandemoraSim::MatchMap, ETandemoraResult::NotFound, "Left the lobby while the match was starting", false},
		{"MapLoadedStandalone", TandemoraSim::MatchMap, EStartInterference::TravelStandalone, TandemoraSim::MatchMap, ETandemoraResult::Failed, "The map loaded, but not as a listen server", false},
	};

	class TandemoraMatchStartOutcome : public testing::TestWithParam<FStartOutcomeCase>
	{
	};
}

TEST_P(TandemoraMatchStartOutcome, IsDecidedWhenTheMapLoadsAndKeepsTheDriverSwitched)
{
	const FStartOutcomeCase& Case = GetParam();
	FMatchLobby Players(1);
	int32 Completions = 0;
	FTandemoraError Started;
	Players.Fixture[0].Execute([&]
	{
		Players.Core(0)->StartMatch(Case.Map, [&](const FTandemoraError& Error) { ++Completions; Started = Error; });
		// The interference runs in the same step as StartMatch, so it falls before the map load.
		// The standalone case asks for a travel without ?listen, and the start then fails on the
		// net mode of the map that loads.
		switch (Case.Interference)
		{
		case EStartInterference::None: break;
		case EStartInterference::LeaveLobby: Players.Core(0)->LeaveLobby([](const FTandemoraError&) {}); break;
		case EStartInterference::TravelStandalone: GEngine->SetClientTravel(Players.Core(0)->GetWorld(), MenuMap, TRAVEL_Absolute); break;
		}
	});
	// Even leaving the lobby does not complete the start at once; the outcome waits for the map.
	EXPECT_EQ(Completions, 0);
	EXPECT_TRUE(Players.Fixture.LogContains(0, FString::Printf(TEXT("Starting the match on %s as a listen server"), Case.OpenedMap)));
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Completions > 0; }, 5.0)) << Players.Describe().ToStdString();
	// Gives a second completion or a late restore the time to show up before the checks below.
	Players.Fixture.RunFor(0.5);
	EXPECT_EQ(Completions, 1);
	EXPECT_EQ(Started.Result, Case.Result);
	EXPECT_EQ(Started.Message.ToStdString(), Case.Message);
	EXPECT_EQ(Players.Service(0)->NumCalls(TEXT("PublishMatch")), Case.bPublished ? 1 : 0);
	EXPECT_EQ(Players.Fixture[0].Execute([&] { return Players.Core(0)->GetCurrentLobby().MatchAddress.IsEmpty(); }), !Case.bPublished);
	// Neither a leave during the start nor the map that ends it restores the driver.
	EXPECT_EQ(Players.GameNetDriverClass(0), P2PDriverClassName);
	EXPECT_FALSE(Players.Fixture.LogContains(0, TEXT("Restored the game net driver")));
}

// Name becomes the last part of each test's name, as in
// Cases/TandemoraMatchStartOutcome.IsDecidedWhenTheMapLoadsAndKeepsTheDriverSwitched/ListenServerPublishes.
// Names must be unique within the table and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TandemoraMatchStartOutcome, testing::ValuesIn(StartOutcomeCases), [](const testing::TestParamInfo<FStartOutcomeCase>& Info) { return Info.param.Name; });

namespace
{
	/** How the driver came to be switched before a map loads. */
	enum class ESwitchSetup : uint8
	{
		/** A backend switched it outside any lobby. */
		NoLobby,
		/** EnableLobbyP2PNetDriver: the lobby's next listen server will publish. */
		ForTheLobby,
		/** A backend switched it while the lobby's match runs. */
		LobbyMatchRunning,
	};

	struct FMapLoadRestoreCase
	{
		const char* Name;
		ESwitchSetup Setup;
		const TCHAR* URL;
		bool bRestored;
	};

	// Only the first row restores: no lobby and a standalone map. The next two load the same menu
	// map but have a match pending or running, and the last has no lobby but loads a networked
	// map, which needs the driver.
	const FMapLoadRestoreCase MapLoadRestoreCases[] = {
		{"StandaloneMapWithNothingOfAMatchGoingOn", ESwitchSetup::NoLobby, TandemoraSim::MenuMap, true},
		{"StandaloneMapWhileTheLobbyAwaitsItsListenServer", ESwitchSetup::ForTheLobby, TandemoraSim::MenuMap, false},
		{"StandaloneMapWhileTheLobbysMatchRuns", ESwitchSetup::LobbyMatchRunning, TandemoraSim::MenuMap, false},
		{"ListenServerMap", ESwitchSetup::NoLobby, TEXT("/Game/Maps/TandemoraArena?listen"), false},
	};

	class TandemoraMapLoadRestore : public testing::TestWithParam<FMapLoadRestoreCase>
	{
	};
}

TEST_P(TandemoraMapLoadRestore, PutsTheGamesDriverBackOnlyWhenNothingOfAMatchIsGoingOn)
{
	const FMapLoadRestoreCase& Case = GetParam();
	FTandemoraPlayers Players(1);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	if (Case.Setup != ESwitchSetup::NoLobby)
	{
		Players.CreateLobby(0);
	}
	Players.Fixture[0].Execute([&]
	{
		UTandemoraSubsystem& Core = *Players.Core(0);
		switch (Case.Setup)
		{
		case ESwitchSetup::NoLobby:
			// Switches the driver without going through the subsystem, so no lobby is left waiting
			// to publish.
			EXPECT_TRUE(UseNetDriverClass(UTandemoraTestP2PNetDriver::StaticClass()));
			break;
		case ESwitchSetup::ForTheLobby:
			EXPECT_TRUE(Core.EnableLobbyP2PNetDriver());
			break;
		case ESwitchSetup::LobbyMatchRunning:
		{
			// The owner's own lobby with an address: nothing joins or travels.
			FTandemoraLobby Running = Core.GetCurrentLobby();
			// The address alone marks the match as running; this player neither hosts nor joins
			// anything, yet the driver must stay switched.
			Running.MatchAddress = TEXT("somewhere:7777");
			Core.HandleLobbyUpdated(Running);
			EXPECT_TRUE(UseNetDriverClass(UTandemoraTestP2PNetDriver::StaticClass()));
			break;
		}
		}
	});
	Players.Travel(0, Case.URL);
	// The player is standalone before the travel too, so waiting for that mode could end before
	// the new map had loaded and the restore had been decided.
	Players.Fixture.RunFor(1.0);
	EXPECT_EQ(Players.NetMode(0), FString(Case.URL).Contains(TEXT("?listen")) ? NM_ListenServer : NM_Standalone);
	EXPECT_EQ(Players.GameNetDriverClass(0), Case.bRestored ? IpDriverClassName : FString(P2PDriverClassName));
	EXPECT_EQ(Players.Fixture.LogContains(0, TEXT("Restored the game net driver")), Case.bRestored);
}

INSTANTIATE_TEST_SUITE_P(Cases, TandemoraMapLoadRestore, testing::ValuesIn(MapLoadRestoreCases), [](const testing::TestParamInfo<FMapLoadRestoreCase>& Info) { return Info.param.Name; });

TEST(TandemoraMatchSession, LeavingTheLobbyRestoresTheDriverOnlyOutsideANetworkedGame)
{
	FMatchLobby Players(3);
	// Player 1 follows the match; player 2 switched as the bridge does and, the bridge holding back
	// the automatic join, stays standalone.
	Players.Fixture[2].Execute([&]
	{
		EXPECT_TRUE(Players.Core(2)->EnableLobbyP2PNetDriver());
		// Has to be in place before the owner starts, or player 2 would follow the match just as
		// player 1 does.
		Players.Core(2)->SuppressAutoJoinLobbyId = Players.Lobby.LobbyId;
	});
	Players.Fixture[0].Execute([&] { Players.Core(0)->StartMatch(MatchMap, [](const FTandemoraError&) {}); });
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Players.NetMode(1) == NM_Client; }, 10.0)) << Players.Describe().ToStdString();
	EXPECT_EQ(Players.NetMode(2), NM_Standalone);

	// Both leave with the switched driver and differ in net mode. Player 1 is a client whose
	// connection runs on that driver, so it stays; player 2 is standalone and gets its own back.
	Players.LeaveLobby(1);
	Players.LeaveLobby(2);
	EXPECT_EQ(Players.GameNetDriverClass(1), P2PDriverClassName);
	EXPECT_EQ(Players.GameNetDriverClass(2), IpDriverClassName);
	EXPECT_TRUE(Players.Fixture.LogContains(2, TEXT("Restored the game net driver")));
	EXPECT_FALSE(Players.Fixture.LogContains(1, TEXT("Restored the game net driver")));
}

TEST(TandemoraMatchSession, StartMatchAsksForOwnershipBeforeAStartAlreadyRunning)
{
	FMatchLobby Players(2);
	TArray<FTandemoraError> Starts;
	// Three starts give two completions. The first is still running and adds nothing, the second
	// is refused as already starting and becomes Starts[0], and the third becomes Starts[1]. The
	// third could be refused for either reason, so its message shows which check comes first.
	Players.Fixture[0].Execute([&]
	{
		UTandemoraSubsystem* Core = Players.Core(0);
		Core->StartMatch(MatchMap, [&](const FTandemoraError& Error) { Starts.Add(Error); });
		Core->StartMatch(MatchMap, [&](const FTandemoraError& Error) { Starts.Add(Error); });
		// Ownership moves on while the first start still runs.
		FTandemoraLobby Handed = Core->GetCurrentLobby();
		// A copy of the current lobby with player 1 as owner, delivered like any other update,
		// makes player 0 a plain member in the middle of its start.
		Handed.Owner = Players.Core(1)->GetLocalUser();
		Core->HandleLobbyUpdated(Handed);
		Core->StartMatch(MatchMap, [&](const FTandemoraError& Error) { Starts.Add(Error); });
	});
	ASSERT_EQ(Starts.Num(), 2);
	EXPECT_EQ(Starts[0].Message.ToStdString(), "The match is already starting");
	EXPECT_EQ(Starts[1].Result, ETandemoraResult::InvalidParameters);
	EXPECT_EQ(Starts[1].Message.ToStdString(), "Only the lobby owner can start the match");
}

TEST(TandemoraMatchSession, ATravelFailureOfAnotherGameInstanceLeavesTheStartRunning)
{
	FMatchLobby Players(2);
	int32 Completions = 0;
	FTandemoraError Started;
	UWorld* OtherWorld = Players.World(1);
	ASSERT_NE(OtherWorld, nullptr);
	Players.Fixture[0].Execute([&]
	{
		Players.Core(0)->StartMatch(MatchMap, [&](const FTandemoraError& Error) { ++Completions; Started = Error; });
		// Broadcast from player 0's own step but with player 1's world. The world argument is thus
		// all that tells the subsystem that the failure is not its own.
		GEngine->BroadcastTravelFailure(OtherWorld, ETravelFailure::ServerTravelFailure, TEXT("not ours"));
	});
	EXPECT_EQ(Completions, 0);
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Completions > 0; }, 5.0)) << Players.Describe().ToStdString();
	EXPECT_EQ(Completions, 1);
	EXPECT_TRUE(Started.IsSuccess()) << Started.Message.ToStdString();
	// This instance's own failure does end a start.
	int32 OwnCompletions = 0;
	FTandemoraError Own;
	Players.Fixture[0].Execute([&]
	{
		// The first half left a match running, so it is ended before the new start. That start is
		// accepted in the same step: its completion carries the travel failure and not a refusal.
		Players.Core(0)->EndMatch(FString(), [](const FTandemoraError&) {});
		Players.Core(0)->StartMatch(MatchMap, [&](const FTandemoraError& Error) { ++OwnCompletions; Own = Error; });
		GEngine->BroadcastTravelFailure(Players.Core(0)->GetWorld(), ETravelFailure::ServerTravelFailure, TEXT("ours"));
	});
	// Checked without running another frame, so the broadcast itself must complete the start. The
	// message is the prefix plus the engine's text: "ours" gives "Travel failed: ours".
	EXPECT_EQ(OwnCompletions, 1);
	EXPECT_EQ(Own.Message.ToStdString(), "Travel failed: ours");
}

TEST(TandemoraMatchSession, EndMatchStaysWhenTheLobbyCannotBeCleared)
{
	FMatchLobby Players(1);
	EXPECT_TRUE(Players.Fixture[0].Execute([&] { return Players.Core(0)->EnableLobbyP2PNetDriver(); }));
	Players.Travel(0, FString(MatchMap) + TEXT("?listen"));
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Players.NetMode(0) == NM_ListenServer; }, 5.0)) << Players.Describe().ToStdString();
	// Makes sure there is an address to clear; without one the refused write below would prove
	// nothing.
	ASSERT_FALSE(Players.Fixture[0].Execute([&] { return Players.Core(0)->GetCurrentLobby().MatchAddress.IsEmpty(); }));
	FTandemoraError Ended;
	Players.Fixture[0].Execute([&]
	{
		Players.Service(0)->QueueStep(TEXT("ClearMatch"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("lobby write refused")));
		Players.Core(0)->EndMatch(MenuMap, [&](const FTandemoraError& Error) { Ended = Error; });
	});
	// The service's error reaches the caller unchanged, both result and message.
	EXPECT_EQ(Ended.Result, ETandemoraResult::Failed);
	EXPECT_EQ(Ended.Message.ToStdString(), "lobby write refused");
	// A travel begun in spite of the error would have changed the net mode by now. Staying matters
	// because the lobby still sends members to this server.
	Players.Fixture.RunFor(2.0);
	EXPECT_EQ(Players.NetMode(0), NM_ListenServer);
	// The text stops before the map name, so a travel to any map would be noticed.
	EXPECT_FALSE(Players.Fixture.LogContains(0, TEXT("The match ended, travelling to")));
}
