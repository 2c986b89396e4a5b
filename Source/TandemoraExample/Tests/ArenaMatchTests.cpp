// An Arena match played by one player: it waits for enough players, runs on its clock, and ends.
#include "ArenaTestGame.h"
#include "ExampleGame/ArenaCaptureZoneComponent.h"
#include "ExampleGame/ArenaControlPoint.h"
#include "ExampleGame/ArenaGameMode.h"
#include "ExampleGame/ArenaGameState.h"
#include "ExampleGame/ArenaMaps.h"
#include "ExampleGame/ArenaPickup.h"
#include "ExampleGame/ArenaPlayerState.h"
#include "ExampleGame/ArenaSpawnPad.h"
#include "GameFramework/GameMode.h"
#include "GameFramework/PlayerController.h"
#include "MigrationIdComponent.h"
#include <gtest/gtest.h>

namespace
{
	// Null when there is no controller yet or its player state is of another class, so callers
	// check before use.
	AArenaPlayerState* LocalPlayer(FArenaTestGame& Game)
	{
		APlayerController* PC = Game.World()->GetFirstPlayerController();
		return PC != nullptr ? PC->GetPlayerState<AArenaPlayerState>() : nullptr;
	}
}

TEST(ArenaMatch, WaitsForEnoughPlayers)
{
	FArenaTestGame Game(TEXT("/Game/Maps/Arena?PlayerName=Solo?MinPlayers=2"));
	// One player is in and two are needed, so time passes without the match leaving
	// WaitingToStart.
	Game.RunFor(5.0);
	AArenaGameMode* Mode = Game.GameMode<AArenaGameMode>();
	ASSERT_NE(Mode, nullptr);
	EXPECT_EQ(Mode->GetMatchState(), MatchState::WaitingToStart);
	EXPECT_EQ(Mode->MinPlayersToStart, 2);
	EXPECT_TRUE(Game.Actors<AArenaPickup>().IsEmpty());
}

// Pushes one option below its range and the other above it: -3 players becomes exactly 1, while
// the length only has to end up at 3600 seconds or less.
TEST(ArenaMatch, OptionsOutOfRangeAreClamped)
{
	FArenaTestGame Game(TEXT("/Game/Maps/Arena?PlayerName=Solo?MinPlayers=-3?MatchLength=999999"));
	AArenaGameMode* Mode = Game.GameMode<AArenaGameMode>();
	ASSERT_NE(Mode, nullptr);
	EXPECT_EQ(Mode->MinPlayersToStart, 1);
	EXPECT_LE(Mode->MatchLengthSeconds, 3600.0f);
}

// Follows one 60-second match through checkpoints at about 1, 21, 26.5, 31.5 and 61.5 seconds,
// given the header's default intervals. Each RunFor continues from the last, so changing one step
// shifts all the later checks.
TEST(ArenaMatch, PlaysOutOnItsClock)
{
	FArenaTestGame Game(TEXT("/Game/Maps/Arena?PlayerName=Solo?MinPlayers=1?MatchLength=60"));
	// A reference to the game's own capture, so it also sees lines logged after this point.
	const FScopedLogCapture& Log = Game.Log();
	Game.RunFor(1.0);
	AArenaGameMode* Mode = Game.GameMode<AArenaGameMode>();
	AArenaGameState* State = Game.GameState<AArenaGameState>();
	ASSERT_NE(Mode, nullptr);
	ASSERT_NE(State, nullptr);
	EXPECT_EQ(Mode->GetMatchState(), MatchState::InProgress);
	EXPECT_TRUE(Log.Contains(TEXT("The match begins: 1 player, 1:00 on the clock")));

	// The first crate appears after one interval, on the first pad, and waits there.
	Game.RunFor(Mode->CrateIntervalSeconds);
	TArray<AArenaPickup*> Crates = Game.Actors<AArenaPickup>();
	ASSERT_EQ(Crates.Num(), 1);
	AArenaPickup* Crate = Crates[0];
	// The crate came at about 20 seconds and it is now 21 at most, well short of the 5 seconds it
	// has to wait.
	EXPECT_FALSE(Crate->IsClaimed());
	EXPECT_EQ(Crate->SpawnPad, Game.FindActor<AArenaSpawnPad>(FArenaMaps::EastPadName));
	EXPECT_EQ(Crate->NearestZone, Game.FindActor<AArenaControlPoint>(FArenaMaps::NorthPointName)->CaptureZone);
	EXPECT_EQ(Crate->Appearance.ToString(), FArenaMaps::HealthCrateAssetPath);
	EXPECT_TRUE(UMigrationIdComponent::GetIdForActor(Crate).IsValid());
	EXPECT_TRUE(Log.Contains(TEXT("A health crate appears on the east pad")));

	// The only player picks it up once it has waited long enough.
	Game.RunFor(Mode->CrateClaimSeconds + 0.5);
	AArenaPlayerState* Player = LocalPlayer(Game);
	ASSERT_NE(Player, nullptr);
	EXPECT_EQ(Crate->ClaimedBy.Get(), Player);
	EXPECT_EQ(Crate->SpawnPad, Game.FindActor<AArenaSpawnPad>(FArenaMaps::EastPadName));
	// The score equals one crate's value, which shows that the claim paid out once; points for
	// held zones go to the team instead.
	EXPECT_EQ(Player->ArenaScore, Crate->Value);
	EXPECT_EQ(Player->CratesCollected, 1);
	EXPECT_TRUE(Log.Contains(TEXT("Solo grabs the health crate on the east pad")));

	// A free point goes to the only team that has players.
	Game.RunFor(5.0);
	// The first fight comes 30 seconds into the match and the next at 60, so at about 31.5 the
	// North point has changed hands exactly once.
	EXPECT_EQ(Game.FindActor<AArenaControlPoint>(FArenaMaps::NorthPointName)->OwningTeam, 0);
	EXPECT_EQ(Game.FindActor<AArenaControlPoint>(FArenaMaps::NorthPointName)->GetCaptureHistory().Num(), 1);
	EXPECT_TRUE(Log.Contains(TEXT("Red team takes the North point")));

	Game.RunFor(30.0);
	EXPECT_EQ(Mode->GetMatchState(), MatchState::WaitingPostMatch);
	// Only the sign is checked, so the scoring values can be tuned without touching this test.
	EXPECT_GT(State->GetTeamScore(0), 0);
	EXPECT_EQ(State->GetTeamScore(1), 0);
	// The run goes past the end of the match, so the clock has to stop at zero rather than go
	// negative.
	EXPECT_FLOAT_EQ(State->MatchSecondsRemaining, 0.0f);
	EXPECT_TRUE(Log.Contains(TEXT("The match is over: Red team wins")));
	EXPECT_TRUE(Log.Contains(TEXT("Solo tops the board")));
}

TEST(ArenaMatch, TheSameMatchPlaysTheSameWayTwice)
{
	// Each call builds and destroys its own game. The lambda returns the messages by value, so the
	// list outlives the game that logged them.
	auto Play = []()
	{
		FArenaTestGame Game(TEXT("/Game/Maps/Arena?PlayerName=Solo?MinPlayers=1?MatchLength=90"));
		// Five seconds beyond the 90-second match, so the closing lines are part of the
		// comparison.
		Game.RunFor(95.0);
		return Game.Log().Messages();
	};
	const TArray<FString> First = Play();
	// Two empty logs would also be equal, so the first run must have logged something worth
	// comparing.
	EXPECT_GT(First.Num(), 5);
	EXPECT_EQ(First, Play());
}
