/*
 * Follows map travel from request to arrival: direct loads, queued travel, a missing map, slow
 * loads and a remote address. SetClientTravel only records the request, and a later engine tick
 * acts on it, so tests check the world between ticks to see in which step it changes. The fixture
 * supplies an arena with placed actors and an empty lobby that doubles as the default map.
 * Delegates report failures and load events back into local arrays.
 */
#include "GameFramework/PlayerController.h"
#include "HAL/PlatformTime.h"
#include "EngineTestFixture.h"
#include "EngineTestTypes.h"
#include "EngineUtils.h"
#include "GameMapsSettings.h"
#include "UObject/CoreUObjectDelegates.h"
#include "UObject/Package.h"

class TravelTest : public FEngineTestBase
{
protected:
	void SetUp() override
	{
		FEngineTestBase::SetUp();
		FMapDefinition Arena;
		FPlacedActorDefinition Crate;
		Crate.Name = FName(TEXT("Crate_7"));
		Crate.Class = ATestValueActor::StaticClass();
		Crate.Transform = FTransform(FVector(100.0, 0.0, 0.0));
		// Runs on the spawned actor before its BeginPlay. The cast relies on Crate.Class naming
		// the same type, so the two must be changed together.
		Crate.Configure = [](AActor& Actor) { static_cast<ATestValueActor&>(Actor).Value = 7; };
		Arena.Actors.Add(Crate);
		FPlacedActorDefinition Door;
		Door.Name = FName(TEXT("Door"));
		Door.Class = AActor::StaticClass();
		Arena.Actors.Add(Door);
		ArenaMap = std::make_unique<FScopedTestMap>(TEXT("/Game/Maps/TestArena"), Arena);
		LobbyMap = std::make_unique<FScopedTestMap>(TEXT("/Game/Maps/TestLobby"), FMapDefinition());
		// The default map is where a failed travel ends up, so arriving in the lobby shows that
		// the fallback ran.
		UGameMapsSettings::SetGameDefaultMap(TEXT("/Game/Maps/TestLobby"));
	}

	void TearDown() override
	{
		// The engine goes down first, while both maps are still registered.
		FEngineTestBase::TearDown();
		ArenaMap.reset();
		LobbyMap.reset();
	}

	std::unique_ptr<FScopedTestMap> ArenaMap;
	std::unique_ptr<FScopedTestMap> LobbyMap;
};

TEST_F(TravelTest, LoadMapRaisesItsEventsInOrderAndPlacesActorsUnderStableNames)
{
	TArray<FString> Events;
	FCoreUObjectDelegates::PreLoadMap.AddLambda([&Events](const FString& Map) { Events.Add(TEXT("Pre:") + Map); });
	FWorldDelegates::OnWorldInitializedActors.AddLambda([&Events](const UWorld::FActorsInitializedParams& Params) {
		Events.Add(FString::Printf(TEXT("ActorsInitialized:begun=%d"), Params.World->HasBegunPlay() ? 1 : 0));
	});
	FCoreUObjectDelegates::PostLoadMapWithWorld.AddLambda([&Events](UWorld* World) {
		Events.Add(FString::Printf(TEXT("Post:%s:begun=%d"), *World->GetMapName(), World->HasBegunPlay() ? 1 : 0));
	});

	FString Error;
	ASSERT_TRUE(Engine->LoadMap(*GameInstance->GetWorldContext(), FURL(TEXT("/Game/Maps/TestArena")), nullptr, Error)) << *Error;

	// PreLoadMap gets the full path before loading, actors are initialized before play begins, and
	// PostLoadMapWithWorld comes once play has begun. Listeners may depend on this order.
	const TArray<FString> Expected = {TEXT("Pre:/Game/Maps/TestArena"), TEXT("ActorsInitialized:begun=0"), TEXT("Post:TestArena:begun=1")};
	EXPECT_EQ(Events, Expected);

	UWorld* Loaded = World();
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Loaded->GetOutermost()->GetName(), FString(TEXT("/Game/Maps/TestArena")));
	EXPECT_EQ(Loaded->GetNetMode(), NM_Standalone);
	EXPECT_TRUE(Loaded->IsGameWorld());
	ATestValueActor* Crate = nullptr;
	for (ATestValueActor* Actor : TActorRange<ATestValueActor>(Loaded))
	{
		// The arena holds one actor of this class, so the last one found is the crate; Door is a
		// plain AActor and is not visited.
		Crate = Actor;
	}
	ASSERT_NE(Crate, nullptr);
	EXPECT_EQ(Crate->GetName(), FString(TEXT("Crate_7")));
	// Package, world, level and actor name together form the path. It is built from the placed
	// name without a generated suffix, so it is the same on every load.
	EXPECT_EQ(Crate->GetPathName(), FString(TEXT("/Game/Maps/TestArena.TestArena:PersistentLevel.Crate_7")));
	EXPECT_TRUE(Crate->IsNetStartupActor());
	// The field starts at -1 and Value at 0, so -1 would mean BeginPlay never ran and 0 that
	// Configure came too late.
	EXPECT_EQ(Crate->ValueSeenAtBeginPlay, 7);
	EXPECT_EQ(Crate->GetActorLocation(), FVector(100.0, 0.0, 0.0));
	EXPECT_EQ(Crate->GetLevel(), Loaded->PersistentLevel);
	// The local player logged in and got a controller with a player state.
	ASSERT_NE(GameInstance->GetFirstLocalPlayerController(), nullptr);
	EXPECT_NE(GameInstance->GetFirstLocalPlayerController()->GetPlayerState(), nullptr);
	EXPECT_NE(Loaded->GetAuthGameMode(), nullptr);
}

TEST_F(TravelTest, TravelIsQueuedUntilTheTravelPhase)
{
	// Empties the networking hooks until the end of the test, then restores them, so the listen
	// option has nothing to act on.
	FScopedNoNetworking NoNetworking;
	FString Error;
	ASSERT_TRUE(Engine->LoadMap(*GameInstance->GetWorldContext(), FURL(TEXT("/Game/Maps/TestLobby")), nullptr, Error));
	Engine->SetClientTravel(World(), TEXT("/Game/Maps/TestArena?listen"), TRAVEL_Absolute);
	EXPECT_EQ(World()->GetMapName(), FString(TEXT("TestLobby")));
	// The two phases are called separately instead of through Tick, to show that ticking worlds
	// leaves the request alone and the travel phase carries it out.
	FEngineLoop::TickWorlds(0.1f);
	EXPECT_EQ(World()->GetMapName(), FString(TEXT("TestLobby")));
	FEngineLoop::TickQueuedTravel(0.1f);
	EXPECT_EQ(World()->GetMapName(), FString(TEXT("TestArena")));
	// The option stays in the world's URL although listening did not succeed.
	EXPECT_TRUE(World()->URL.HasOption(TEXT("listen")));
	// No networking layer in this test: listening fails and the world stays standalone.
	EXPECT_EQ(World()->GetNetMode(), NM_Standalone);
}

TEST_F(TravelTest, TravelToAMissingMapFailsThenLandsOnTheDefaultMap)
{
	FString Error;
	ASSERT_TRUE(Engine->LoadMap(*GameInstance->GetWorldContext(), FURL(TEXT("/Game/Maps/TestArena")), nullptr, Error));
	TArray<ETravelFailure::Type> Failures;
	Engine->OnTravelFailure().AddLambda([&Failures](UWorld*, ETravelFailure::Type Type, const FString&) { Failures.Add(Type); });

	Engine->SetClientTravel(World(), TEXT("/Game/Maps/DoesNotExist"), TRAVEL_Absolute);
	// The first tick reports the failure and keeps the old world running; moving to the default
	// map takes a second tick.
	FEngineLoop::Tick(0.1f);
	ASSERT_EQ(Failures.Num(), 1);
	EXPECT_EQ(Failures[0], ETravelFailure::PackageMissing);
	EXPECT_EQ(World()->GetMapName(), FString(TEXT("TestArena")));
	FEngineLoop::Tick(0.1f);
	EXPECT_EQ(World()->GetMapName(), FString(TEXT("TestLobby")));
}

TEST_F(TravelTest, SlowMapLoadsWaitTheirDelayOnTheVirtualClock)
{
	FString Error;
	ASSERT_TRUE(Engine->LoadMap(*GameInstance->GetWorldContext(), FURL(TEXT("/Game/Maps/TestLobby")), nullptr, Error));
	FMapRegistry::SetMapLoadDelay(2.0);
	Engine->SetClientTravel(World(), TEXT("/Game/Maps/TestArena"), TRAVEL_Absolute);
	// The first travel phase starts the wait. At 1.0 s the 2.0 s delay is not over and the lobby
	// stays; at 1.0 + 1.5 = 2.5 s the next phase completes the load.
	FEngineLoop::TickQueuedTravel(0.1f);
	// The virtual clock is moved by hand, so the test takes no real time to wait.
	FVirtualClock::Get().Advance(1.0);
	FEngineLoop::TickQueuedTravel(0.1f);
	EXPECT_EQ(World()->GetMapName(), FString(TEXT("TestLobby")));
	FVirtualClock::Get().Advance(1.5);
	FEngineLoop::TickQueuedTravel(0.1f);
	EXPECT_EQ(World()->GetMapName(), FString(TEXT("TestArena")));
	// Back to zero, so that later loads in this process do not wait.
	FMapRegistry::SetMapLoadDelay(0.0);
}

TEST_F(TravelTest, RemoteTravelWithoutNetworkingFailsAsAPendingConnection)
{
	FScopedNoNetworking NoNetworking;
	FString Error;
	ASSERT_TRUE(Engine->LoadMap(*GameInstance->GetWorldContext(), FURL(TEXT("/Game/Maps/TestArena")), nullptr, Error));
	TArray<ENetworkFailure::Type> Failures;
	Engine->OnNetworkFailure().AddLambda([&Failures](UWorld*, UNetDriver*, ENetworkFailure::Type Type, const FString&) { Failures.Add(Type); });
	// An address with a host is not loaded as a map: it becomes a pending net game, and the player
	// stays in the current world meanwhile.
	Engine->SetClientTravel(World(), TEXT("10.0.0.2:7777"), TRAVEL_Absolute);
	FEngineLoop::Tick(0.1f);
	EXPECT_NE(GameInstance->GetWorldContext()->PendingNetGame, nullptr);
	EXPECT_EQ(World()->GetMapName(), FString(TEXT("TestArena")));
	// The pending connection fails on the tick after it was created. It is reported once as a
	// network failure, not a travel failure, and then cleared from the context.
	FEngineLoop::Tick(0.1f);
	ASSERT_EQ(Failures.Num(), 1);
	EXPECT_EQ(Failures[0], ENetworkFailure::PendingConnectionFailure);
	EXPECT_EQ(GameInstance->GetWorldContext()->PendingNetGame, nullptr);
}
