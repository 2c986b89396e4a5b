// The Arena as a map: what it places under which names, and what its game mode makes.
#include "ArenaTestGame.h"
#include "Engine/MapRegistry.h"
#include "ExampleGame/ArenaCaptureZoneComponent.h"
#include "ExampleGame/ArenaControlPoint.h"
#include "ExampleGame/ArenaGameMode.h"
#include "ExampleGame/ArenaGameState.h"
#include "ExampleGame/ArenaMaps.h"
#include "ExampleGame/ArenaPawn.h"
#include "ExampleGame/ArenaPlayerController.h"
#include "ExampleGame/ArenaPlayerState.h"
#include "ExampleGame/ArenaSpawnPad.h"
#include "GameFramework/PlayerController.h"
#include "MigrationIdComponent.h"
#include <gtest/gtest.h>

TEST(ArenaMap, BothMapsAreRegisteredByPath)
{
	EXPECT_TRUE(FMapRegistry::Get().Contains(FArenaMaps::ArenaPath));
	EXPECT_TRUE(FMapRegistry::Get().Contains(FArenaMaps::EntryPath));
	// The package.object spelling must be found as well as the bare package path used above.
	EXPECT_TRUE(FMapRegistry::Get().Contains(TEXT("/Game/Maps/Arena.Arena")));
}

TEST(ArenaMap, PlacesItsActorsUnderStableNames)
{
	FArenaTestGame Game(TEXT("/Game/Maps/Arena?PlayerName=Solo"));
	ASSERT_NE(Game.World(), nullptr);
	EXPECT_EQ(Game.World()->GetMapName(), TEXT("Arena"));

	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* DisplayName;
		bool bIsPoint;
	};
	// Each row pairs the actor name used for lookup with the name shown to players; bIsPoint
	// selects the class to search for, since the two classes have no common DisplayName.
	const FCase Cases[] = {
		{FArenaMaps::NorthPointName, TEXT("North"), true},
		{FArenaMaps::SouthPointName, TEXT("South"), true},
		{FArenaMaps::EastPadName, TEXT("east pad"), false},
		{FArenaMaps::WestPadName, TEXT("west pad"), false},
	};
	for (const FCase& Case : Cases)
	{
		// The rows share the same assertions, so the trace is what tells which actor failed.
		SCOPED_TRACE(Case.Name);
		if (Case.bIsPoint)
		{
			AArenaControlPoint* Point = Game.FindActor<AArenaControlPoint>(Case.Name);
			// ASSERT leaves the whole test on failure, which keeps the lines below from
			// dereferencing null.
			ASSERT_NE(Point, nullptr);
			EXPECT_EQ(Point->DisplayName, Case.DisplayName);
			// A net startup actor was loaded with the map, so a client finds its own copy by name
			// instead of having one spawned for it.
			EXPECT_TRUE(Point->IsNetStartupActor());
			ASSERT_NE(Point->CaptureZone, nullptr);
			EXPECT_EQ(Point->CaptureZone->GetOwner(), Point);
		}
		else
		{
			AArenaSpawnPad* Pad = Game.FindActor<AArenaSpawnPad>(Case.Name);
			ASSERT_NE(Pad, nullptr);
			EXPECT_EQ(Pad->DisplayName, Case.DisplayName);
			EXPECT_TRUE(Pad->IsNetStartupActor());
		}
	}
	// Lookups by name can't notice extra actors; the counts can.
	EXPECT_EQ(Game.Actors<AArenaControlPoint>().Num(), 2);
	EXPECT_EQ(Game.Actors<AArenaSpawnPad>().Num(), 2);
}

TEST(ArenaMap, PlacedActorsCarryDistinctMigrationIds)
{
	FArenaTestGame Game(TEXT("/Game/Maps/Arena?PlayerName=Solo"));
	const TCHAR* const Names[] = {FArenaMaps::NorthPointName, FArenaMaps::SouthPointName, FArenaMaps::EastPadName, FArenaMaps::WestPadName};
	// Collects the ids seen so far. Each is looked up before it is added, so a repeated id fails
	// at the second actor that carries it, under that actor's trace.
	TSet<FGuid> Ids;
	for (const TCHAR* Name : Names)
	{
		SCOPED_TRACE(Name);
		AActor* Actor = Game.FindActor<AActor>(Name);
		ASSERT_NE(Actor, nullptr);
		// Checked apart from the id, so that a missing component and an invalid id fail on
		// different lines.
		ASSERT_NE(Actor->FindComponentByClass<UMigrationIdComponent>(), nullptr);
		const FGuid Id = UMigrationIdComponent::GetIdForActor(Actor);
		EXPECT_TRUE(Id.IsValid());
		EXPECT_FALSE(Ids.Contains(Id));
		Ids.Add(Id);
	}
}

TEST(ArenaMap, TheGameModeMakesArenaPlayers)
{
	FArenaTestGame Game(TEXT("/Game/Maps/Arena?PlayerName=Solo"));
	ASSERT_NE(Game.GameMode<AArenaGameMode>(), nullptr);
	ASSERT_NE(Game.GameState<AArenaGameState>(), nullptr);

	APlayerController* PC = Game.World()->GetFirstPlayerController();
	ASSERT_NE(Cast<AArenaPlayerController>(PC), nullptr);
	AArenaPlayerState* Player = PC->GetPlayerState<AArenaPlayerState>();
	ASSERT_NE(Player, nullptr);
	EXPECT_EQ(Player->GetPlayerName(), TEXT("Solo"));
	// With both teams empty the sizes tie, and a tie goes to red, team 0.
	EXPECT_EQ(Player->TeamIndex, 0);
}

TEST(ArenaMap, TheFrontEndIsTheDefaultMap)
{
	EXPECT_TRUE(FArenaMaps::GetDefaultEngineIni().Contains(TEXT("GameDefaultMap=/Game/Maps/Entry")));
	// The extra option is passed without a leading "?", so MakeListenURL has to put the separator
	// in itself.
	EXPECT_EQ(FArenaMaps::MakeListenURL(TEXT("Hana"), TEXT("MinPlayers=4")), TEXT("/Game/Maps/Arena?listen?PlayerName=Hana?MinPlayers=4"));
	// A join URL names no map and has no "listen": the client goes to whatever map the host is
	// running.
	EXPECT_EQ(FArenaMaps::MakeJoinURL(TEXT("10.0.0.2"), TEXT("Ada")), TEXT("10.0.0.2?PlayerName=Ada"));
}
