/*
 * Drives a game mode through login, logout, match states and ping on a standalone map with one
 * local player. Set-up registers a map that names AGameMode as its class, loads it and keeps the
 * resulting mode. Tests then add remote players through Join or call the mode directly, and watch
 * the global game mode events, removing each handler once the step it observes is over. Player
 * counts therefore start at one, not zero.
 */
#include "UObject/Package.h"
#include "EngineTestFixture.h"
#include "Engine/Player.h"
#include "GameFramework/GameMode.h"
#include "GameFramework/GameSession.h"
#include "GameFramework/GameState.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "Net/OnlineEngineInterface.h"
#include <limits>

class GameModeTest : public FEngineTestBase
{
protected:
	void SetUp() override
	{
		// The base goes first, since loading the map needs its process scope, engine and game
		// instance.
		FEngineTestBase::SetUp();
		FMapDefinition Definition;
		Definition.GameModeClass = AGameMode::StaticClass();
		Map = std::make_unique<FScopedTestMap>(TEXT("/Game/Maps/GameModeTestMap"), Definition);
		UOnlineEngineInterface::Get()->RegisterUniqueNetIdType(FName(TEXT("NULL")));
		// Both types are registered so that ids of either kind are valid, but NULL is the default.
		// A STEAM id is thus well formed and still of the wrong type for this host.
		UOnlineEngineInterface::Get()->RegisterUniqueNetIdType(FName(TEXT("STEAM")));
		UOnlineEngineInterface::Get()->SetDefaultOnlineSubsystemName(FName(TEXT("NULL")));
		FString Error;
		ASSERT_TRUE(Engine->LoadMap(*GameInstance->GetWorldContext(), FURL(TEXT("/Game/Maps/GameModeTestMap")), nullptr, Error));
		GameMode = World()->GetAuthGameMode<AGameMode>();
		ASSERT_NE(GameMode, nullptr);
	}

	void TearDown() override
	{
		// The engine exits while the map is still registered; the definition is taken away
		// afterwards.
		FEngineTestBase::TearDown();
		Map.reset();
	}

	static FUniqueNetIdRepl Id(const TCHAR* Type, const TCHAR* Text)
	{
		return FUniqueNetIdRepl(UOnlineEngineInterface::Get()->CreateUniquePlayerIdWrapper(Text, FName(Type)));
	}

	// Logs in a player that is not local: a plain UPlayer with the autonomous proxy role. The
	// error text is dropped, so callers check the result for null.
	APlayerController* Join(const FUniqueNetIdRepl& UniqueId)
	{
		UPlayer* Remote = NewObject<UPlayer>(GetTransientPackage());
		FString Error;
		return World()->SpawnPlayActor(Remote, ROLE_AutonomousProxy, FURL(nullptr, TEXT("/Game/Maps/GameModeTestMap"), TRAVEL_Absolute), UniqueId, Error);
	}

	std::unique_ptr<FScopedTestMap> Map;
	AGameMode* GameMode = nullptr;
};

TEST_F(GameModeTest, PreLoginEventSeesTheEnginesErrorTextAndCanChangeIt)
{
	struct FCase
	{
		const TCHAR* Type;
		const TCHAR* ErrorSeenByHandler;
	};
	const FCase Cases[] = {
		{TEXT("NULL"), TEXT("")},
		{TEXT("STEAM"), TEXT("incompatible_unique_net_id")},
	};
	for (const FCase& Case : Cases)
	{
		// A marker no engine text equals, which tells a handler that was never called from one
		// that received an empty message.
		FString Seen = TEXT("<not raised>");
		const FDelegateHandle Handle = FGameModeEvents::GameModePreLoginEvent.AddLambda(
			[&Seen](AGameModeBase*, const FUniqueNetIdRepl&, FString& ErrorMessage) {
				Seen = ErrorMessage;
				// Emptying the text turns the refusal into an acceptance: the STEAM case arrives
				// with incompatible_unique_net_id and leaves PreLogin with no error.
				ErrorMessage.Empty();
			});
		// Starts filled to show that PreLogin clears old text before raising the event; otherwise
		// the NULL case would see "stale" instead of an empty string.
		FString Error = TEXT("stale");
		GameMode->PreLogin(TEXT("?Name=Joiner"), TEXT("10.0.0.9"), Id(Case.Type, TEXT("joiner")), Error);
		FGameModeEvents::GameModePreLoginEvent.Remove(Handle);
		EXPECT_EQ(Seen, FString(Case.ErrorSeenByHandler)) << Case.Type;
		EXPECT_TRUE(Error.IsEmpty()) << Case.Type;
	}
}

TEST_F(GameModeTest, PlayersAppearInThePlayerArrayInJoinOrderWithTheirIds)
{
	TArray<APlayerController*> Logged;
	const FDelegateHandle Handle = FGameModeEvents::GameModePostLoginEvent.AddLambda(
		[&Logged](AGameModeBase*, APlayerController* PC) { Logged.Add(PC); });
	APlayerController* B = Join(Id(TEXT("NULL"), TEXT("bravo")));
	APlayerController* A = Join(Id(TEXT("NULL"), TEXT("alpha")));
	FGameModeEvents::GameModePostLoginEvent.Remove(Handle);
	ASSERT_NE(A, nullptr);
	ASSERT_NE(B, nullptr);
	// Bravo joined before alpha, so join order differs from alphabetical order and a sorted list
	// would fail.
	EXPECT_EQ(Logged, (TArray<APlayerController*>{B, A}));
	AGameStateBase* GameState = World()->GetGameState();
	ASSERT_NE(GameState, nullptr);
	// One local player from the map load plus two joins makes three, with the local player at
	// index 0.
	ASSERT_EQ(GameState->PlayerArray.Num(), 3);
	EXPECT_EQ(GameState->PlayerArray[0], GameInstance->GetFirstLocalPlayerController()->GetPlayerState());
	EXPECT_EQ(GameState->PlayerArray[1]->GetUniqueId().ToString(), FString(TEXT("bravo")));
	EXPECT_EQ(GameState->PlayerArray[2]->GetUniqueId().ToString(), FString(TEXT("alpha")));
	EXPECT_FALSE(A->IsLocalController());
	EXPECT_TRUE(GameInstance->GetFirstLocalPlayerController()->IsLocalController());
}

TEST_F(GameModeTest, LeavingPlayerLosesItsPawnBeforeLogout)
{
	APlayerController* PC = Join(Id(TEXT("NULL"), TEXT("leaver")));
	ASSERT_NE(PC, nullptr);
	ASSERT_TRUE(GameMode->IsMatchInProgress());
	APawn* Pawn = PC->GetPawn();
	ASSERT_NE(Pawn, nullptr);
	bool bPawnGoneAtLogout = false;
	// The pawn is examined inside the event, because checking after Destroy returns could not show
	// which came first.
	const FDelegateHandle Handle = FGameModeEvents::GameModeLogoutEvent.AddLambda(
		[&](AGameModeBase*, AController* Exiting) { bPawnGoneAtLogout = Exiting == PC && Pawn->IsActorBeingDestroyed(); });
	PC->Player = nullptr;
	PC->Destroy();
	FGameModeEvents::GameModeLogoutEvent.Remove(Handle);
	EXPECT_TRUE(bPawnGoneAtLogout);
	// Just the local player's state remains once the leaver is gone.
	EXPECT_EQ(World()->GetGameState()->PlayerArray.Num(), 1);
}

TEST_F(GameModeTest, MatchStatesRunThroughTheirNames)
{
	EXPECT_EQ(GameMode->GetMatchState(), MatchState::InProgress);
	EXPECT_TRUE(GameMode->HasMatchStarted());
	GameMode->EndMatch();
	EXPECT_EQ(GameMode->GetMatchState().ToString(), FString(TEXT("WaitingPostMatch")));
	EXPECT_EQ(World()->GetGameState<AGameState>()->GetMatchState(), MatchState::WaitingPostMatch);
	EXPECT_TRUE(GameMode->HasMatchEnded());
}

TEST_F(GameModeTest, StandaloneSessionIsNeverAtCapacity)
{
	ASSERT_NE(GameMode->GameSession, nullptr);
	// The local player already fills the single place, so a plain count against MaxPlayers would
	// report a full session.
	GameMode->GameSession->MaxPlayers = 1;
	EXPECT_FALSE(GameMode->GameSession->AtCapacity(false));
}

TEST_F(GameModeTest, PingIsExactWhenMeasuredElseFourTimesTheCompressedPing)
{
	APlayerState* PlayerState = GameInstance->GetFirstLocalPlayerController()->GetPlayerState();
	// Without an exact measurement the compressed value is scaled by four: 30 * 4 = 120 ms.
	PlayerState->SetCompressedPing(30);
	EXPECT_FLOAT_EQ(PlayerState->GetPingInMilliseconds(), 120.0f);
	PlayerState->SetExactPing(121.5f);
	EXPECT_FLOAT_EQ(PlayerState->GetPingInMilliseconds(), 121.5f);

	// A measurement gone wrong still gives a ping clients can be sent.
	struct FCase
	{
		float Measured;
		float Exact;
		uint8 Compressed;
	};
	// Negative and NaN measurements become 0. For 5000, a quarter is 1250, which does not fit a
	// uint8, so the compressed ping stops at 255 while the exact value is kept; infinity behaves
	// likewise.
	const FCase Cases[] = {
		{-5.0f, 0.0f, 0},
		{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0},
		{5000.0f, 5000.0f, 255},
		{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 255},
	};
	for (const FCase& Case : Cases)
	{
		PlayerState->SetExactPing(Case.Measured);
		// NaN never equals anything, itself included, so this comparison also proves that the NaN
		// was replaced.
		EXPECT_EQ(PlayerState->GetPingInMilliseconds(), Case.Exact) << Case.Measured;
		EXPECT_EQ(PlayerState->GetCompressedPing(), Case.Compressed) << Case.Measured;
	}
}
