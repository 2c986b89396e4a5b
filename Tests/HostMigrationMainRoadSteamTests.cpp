// The whole main road over Steam: four Steam players meet in a Steam lobby, play the example
// game's Arena over the Steam sockets driver, the host's game crashes, and the match carries on
// under the successor the Steam adapter's lobby elects, with the state of the last snapshot.
#include "SteamTestPlayers.h"

#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "ExampleGame/ArenaMaps.h"
#include "GameFramework/GameStateBase.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "MainRoadArena.h"

namespace
{
	constexpr int32 NumPlayers = 4;

	const FString HostMigrationIni = TEXT(
		"[/Script/HostMigrationCore.HostMigrationSettings]\n"
		"AdapterClass=/Script/HostMigrationCoreSteam.HostMigrationAdapter_Steam\n");

	FString EngineIni()
	{
		// The client's lost connection is left to host migration, not the engine's travel to the default map.
		return FArenaMaps::GetDefaultEngineIni() + TEXT("\n[/Script/Engine.Engine]\nbTravelOnNetworkFailure=False\n");
	}

	struct FSteamMainRoad : FSteamPlayers
	{
		FSteamMainRoad() : FSteamPlayers(NumPlayers, FAdjust(), EngineIni(), FString(), TArray<FString>(), HostMigrationIni) {}

		ENetMode NetMode(int32 Index)
		{
			return In(Index, [] { UWorld* World = MainRoadArena::CurrentWorld(); return World ? World->GetNetMode() : NM_MAX; });
		}
		EHostMigrationState MigrationState(int32 Index)
		{
			return In(Index, [] { UHostMigrationSubsystem* Found = MainRoadArena::Subsystem(); return Found ? Found->GetState() : EHostMigrationState::Failed; });
		}
		FString DriverClass(int32 Index)
		{
			return In(Index, []
				{
					UWorld* World = MainRoadArena::CurrentWorld();
					UNetDriver* Driver = World ? World->GetNetDriver() : nullptr;
					return Driver ? Driver->GetClass()->GetPathName() : FString();
				});
		}
		int32 PlayersOnHost(int32 Index)
		{
			return In(Index, []
				{
					UWorld* World = MainRoadArena::CurrentWorld();
					const AGameStateBase* GameState = World ? World->GetGameState() : nullptr;
					return GameState ? GameState->PlayerArray.Num() : 0;
				});
		}
		FString Describe() { return Fixture.Describe(); }
	};
}

TEST(SteamMainRoad, AFourPlayerMatchLosesItsHostByACrashAndCarriesOnUnderTheSuccessor)
{
	FSteamMainRoad P;
	for (int32 Index = 0; Index < NumPlayers; ++Index)
	{
		ASSERT_TRUE(P.LogIn(Index).IsSuccess()) << Index;
	}
	const FString LobbyId = P.CreateLobby(0).Value.LobbyId;
	ASSERT_FALSE(LobbyId.IsEmpty());
	for (int32 Index = 1; Index < NumPlayers; ++Index)
	{
		ASSERT_TRUE(P.JoinLobby(Index, LobbyId).Error.IsSuccess()) << Index;
	}
	P.RunFor(1.0);

	FErrorOutcome Started;
	P.In(0, [&] { P.Core(0)->StartMatch(FArenaMaps::ArenaPath, Started.Callback()); });
	ASSERT_TRUE(P.RunUntil([&] { return Started.Calls > 0; }, 10.0)) << *P.Describe();
	ASSERT_TRUE(Started.Error.IsSuccess()) << *Started.Error.Message;
	ASSERT_TRUE(P.RunUntil([&] { return P.PlayersOnHost(0) == NumPlayers; }, 20.0)) << *P.Describe();
	for (int32 Index = 1; Index < NumPlayers; ++Index)
	{
		EXPECT_EQ(P.NetMode(Index), NM_Client) << Index;
		EXPECT_EQ(P.DriverClass(Index), FString(TEXT("/Script/SteamSockets.SteamSocketsNetDriver"))) << Index;
	}

	// The match plays a while (points held, crates appear and are claimed), then holds still so
	// the snapshot the clients last received is the host's state.
	P.RunFor(30.0);
	P.In(0, [] { MainRoadArena::HoldMatch(); });
	const FMainRoadArenaState Before = P.In(0, [] { return MainRoadArena::Read(); });
	const int32 HeldAt = P.In(0, [] { return MainRoadArena::Subsystem()->GetCurrentSequence(); });
	ASSERT_TRUE(P.RunUntil([&]
		{
			if (P.In(0, [] { return MainRoadArena::Subsystem()->GetCurrentSequence(); }) <= HeldAt) { return false; }
			for (int32 Index = 1; Index < NumPlayers; ++Index)
			{
				if (!MainRoadArena::HoldsHostSnapshot(P[0], P[Index])) { return false; }
			}
			return true;
		}, 20.0)) << *P.Describe();
	const int32 Epoch = P.In(1, [] { return MainRoadArena::Subsystem()->GetEpoch(); });

	P.Fixture.Sim().CrashProcess(P[0]);
	int32 Successor = INDEX_NONE;
	ASSERT_TRUE(P.RunUntil([&]
		{
			for (int32 Index = 1; Index < NumPlayers; ++Index)
			{
				const EHostMigrationState State = P.MigrationState(Index);
				if (State == EHostMigrationState::GracePeriod || (State == EHostMigrationState::Running && P.NetMode(Index) == NM_ListenServer))
				{
					Successor = Index;
					return true;
				}
			}
			return false;
		}, 90.0)) << *P.Describe();
	EXPECT_EQ(P.NetMode(Successor), NM_ListenServer);
	EXPECT_EQ(P.DriverClass(Successor), FString(TEXT("/Script/SteamSockets.SteamSocketsNetDriver")));
	EXPECT_EQ(P.In(Successor, [] { return MainRoadArena::Subsystem()->GetEpoch(); }), Epoch + 1);
	const FMainRoadArenaState After = P.In(Successor, [] { return MainRoadArena::Read(); });
	EXPECT_EQ(After.Crates, Before.Crates) << *Before.Describe() << "\n" << *After.Describe();
	EXPECT_EQ(After.TeamScores, Before.TeamScores) << *Before.Describe() << "\n" << *After.Describe();
	EXPECT_EQ(After.CratesClaimed, Before.CratesClaimed);
	EXPECT_EQ(After.MatchSeconds, Before.MatchSeconds);
	// The successor's match holds still too, so the returning players' scores can be read as restored.
	P.In(Successor, [] { MainRoadArena::HoldMatch(); });

	// The other two reach the successor over Steam sockets and the match runs on.
	ASSERT_TRUE(P.RunUntil([&]
		{
			for (int32 Index = 1; Index < NumPlayers; ++Index)
			{
				if (P.MigrationState(Index) != EHostMigrationState::Running) { return false; }
			}
			return true;
		}, 90.0)) << *P.Describe();
	for (int32 Index = 1; Index < NumPlayers; ++Index)
	{
		if (Index != Successor)
		{
			EXPECT_EQ(P.NetMode(Index), NM_Client) << Index;
			EXPECT_EQ(P.DriverClass(Index), FString(TEXT("/Script/SteamSockets.SteamSocketsNetDriver"))) << Index;
			EXPECT_TRUE(P[Index].LogContains(FString::Printf(TEXT("Host is now %s at 'steam.%s' (epoch %d)"), *P.SteamId(Successor), *P.SteamId(Successor), Epoch + 1))) << Index;
		}
	}
	EXPECT_EQ(P.In(Successor, [] { return UHostMigrationSubsystem::CountRemotePlayers(MainRoadArena::CurrentWorld()); }), NumPlayers - 2);
	EXPECT_EQ(P.In(Successor, [] { return MainRoadArena::Subsystem()->GetNumInactivePlayers(); }), 1);
	// Every player who came back has the score it had; the lost host's is kept for its return.
	const FMainRoadArenaState Returned = P.In(Successor, [] { return MainRoadArena::Read(); });
	EXPECT_EQ(Returned.Scores.Num(), NumPlayers - 1) << *Returned.Describe();
	for (const FString& Score : Returned.Scores)
	{
		EXPECT_TRUE(Before.Scores.Contains(Score)) << *Score << " " << *Before.Describe();
	}
}
