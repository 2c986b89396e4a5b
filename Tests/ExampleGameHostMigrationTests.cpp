// The example game through a host crash: four players in the Arena over direct IP (the Null
// lobby adapter), the host's game crashes mid-match, and the best-placed client takes the match
// over where the host left it: the scores, the crates on their pads and in players' hands, and
// who holds each control point.
#include "Engine/Engine.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "ExampleGame/ArenaControlPoint.h"
#include "ExampleGame/ArenaGameState.h"
#include "ExampleGame/ArenaMaps.h"
#include "ExampleGame/ArenaPickup.h"
#include "ExampleGame/ArenaPlayerState.h"
#include "ExampleGame/ArenaSpawnPad.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "MigrationIdComponent.h"
#include "Net/OnlineEngineInterface.h"
#include "Online/CoreOnline.h"
#include "Simulation.h"
#include <gtest/gtest.h>
#include <string>

namespace
{
	const TCHAR* const Players[] = { TEXT("Hana"), TEXT("Ada"), TEXT("Bram"), TEXT("Cleo") };

	UWorld* GameWorld()
	{
		UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine && Engine->GameInstance ? Engine->GameInstance->GetWorld() : nullptr;
	}

	UHostMigrationSubsystem* Migration()
	{
		UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine && Engine->GameInstance ? Engine->GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
	}

	struct FArenaPlayerScore
	{
		int32 Points = 0;
		int32 Crates = 0;
		int32 Team = INDEX_NONE;
		bool operator==(const FArenaPlayerScore& Other) const { return Points == Other.Points && Crates == Other.Crates && Team == Other.Team; }
	};

	TMap<FString, FArenaPlayerScore> PlayerScores()
	{
		TMap<FString, FArenaPlayerScore> Scores;
		for (TActorIterator<AArenaPlayerState> It(GameWorld()); It; ++It)
		{
			if (!It->IsActorBeingDestroyed())
			{
				Scores.Add(It->GetPlayerName(), FArenaPlayerScore{ It->ArenaScore, It->CratesCollected, It->TeamIndex });
			}
		}
		return Scores;
	}

	/** What a migration must carry over, as texts: the team scores, each player's score, the crates, the control points. */
	struct FMatchPicture
	{
		FString Teams;
		float SecondsLeft = 0.0f;
		TMap<FString, FArenaPlayerScore> Players;
		FString Crates;
		/** Each crate's holder by crate id ("" while on its pad or while its holder is away). */
		TMap<FString, FString> Holders;
		FString Points;
	};

	FMatchPicture TakePicture()
	{
		FMatchPicture Picture;
		UWorld* World = GameWorld();
		const AArenaGameState* State = World ? World->GetGameState<AArenaGameState>() : nullptr;
		if (State == nullptr)
		{
			return Picture;
		}
		Picture.Teams = FString::Printf(TEXT("%d:%d captures %d"), State->GetTeamScore(0), State->GetTeamScore(1), State->Captures);
		Picture.SecondsLeft = State->MatchSecondsRemaining;
		Picture.Players = PlayerScores();
		TArray<FString> Crates;
		for (TActorIterator<AArenaPickup> It(World); It; ++It)
		{
			if (!It->IsActorBeingDestroyed())
			{
				Crates.Add(FString::Printf(TEXT("%s charges %d pad %s%s"), *UMigrationIdComponent::GetIdForActor(*It).ToString(), It->Charges,
					It->SpawnPad ? *It->SpawnPad->GetName() : TEXT("none"), It->IsClaimed() ? TEXT(" claimed") : TEXT("")));
				const AArenaPlayerState* Holder = It->GetHolder();
				Picture.Holders.Add(UMigrationIdComponent::GetIdForActor(*It).ToString(), Holder != nullptr ? Holder->GetPlayerName() : FString());
			}
		}
		Crates.Sort();
		Picture.Crates = FString::Join(Crates, TEXT(", "));
		TArray<FString> Points;
		for (TActorIterator<AArenaControlPoint> It(World); It; ++It)
		{
			Points.Add(FString::Printf(TEXT("%s held by %d"), *It->GetName(), It->OwningTeam));
		}
		Points.Sort();
		Picture.Points = FString::Join(Points, TEXT(", "));
		return Picture;
	}

	class FArenaMigrationMatch
	{
	public:
		FArenaMigrationMatch()
			: Sim(FSimulation::SeedFromEnvironment(5))
		{
			Sim.GetLocalHooks().AddProcessHook(ESimProcessEvent::Start, FName(TEXT("ArenaMigrationIds")), [](FSimProcess& Process)
				{
					UOnlineEngineInterface* Online = UOnlineEngineInterface::Get();
					if (!Online->IsUniqueNetIdTypeRegistered(FName(TEXT("TEST"))))
					{
						Online->RegisterUniqueNetIdType(FName(TEXT("TEST")));
					}
					UGameEngine* Engine = Cast<UGameEngine>(GEngine);
					ULocalPlayer* Local = Engine && Engine->GameInstance ? Engine->GameInstance->GetFirstGamePlayer() : nullptr;
					const FUniqueNetIdRepl Id(FUniqueNetIdString::Create(Process.GetName(), FName(TEXT("TEST"))));
					if (Local != nullptr)
					{
						Local->SetCachedUniqueNetId(Id);
						if (Local->PlayerController != nullptr && Local->PlayerController->PlayerState != nullptr)
						{
							Local->PlayerController->PlayerState->SetUniqueId(Id);
						}
					}
				});
			// A game built on host migration leaves a lost connection to it.
			const FString EngineIni = FArenaMaps::GetDefaultEngineIni() + TEXT("\n[/Script/Engine.Engine]\nbTravelOnNetworkFailure=False\n");
			// The Arena's player-name option names the host's own player: a successor hosting the
			// match again must not take it over with the other options of the host's URL.
			const FString GameIni = TEXT("[/Script/HostMigrationCore.HostMigrationSettings]\n+SkippedHostURLOptions=listen\n+SkippedHostURLOptions=Name\n")
				TEXT("+SkippedHostURLOptions=closed\n+SkippedHostURLOptions=failed\n+SkippedHostURLOptions=SpectatorOnly\n+SkippedHostURLOptions=PlayerName\n");
			for (int32 Index = 0; Index < 4; ++Index)
			{
				FSimProcessOptions Options;
				Options.EngineIni = EngineIni;
				Options.GameIni = GameIni;
				Options.CommandLine = Index == 0 ? FArenaMaps::MakeListenURL(Players[0], TEXT("MinPlayers=4?MatchLength=180")) : FString();
				Processes.Add(&Sim.AddProcess(Players[Index], Options));
			}
			Sim.RunFor(0.5);
			for (int32 Index = 1; Index < 4; ++Index)
			{
				const FString URL = FArenaMaps::MakeJoinURL(Processes[0]->GetHostAddress(), Players[Index]);
				Processes[Index]->Execute([&URL] { GEngine->SetClientTravel(GameWorld(), *URL, TRAVEL_Absolute); });
			}
		}

		FSimulation Sim;
		TArray<FSimProcess*> Processes;
	};
}

TEST(ArenaHostMigration, AfterTheHostCrashesMidMatchTheSuccessorCarriesOnWithScoresCratesAndControlPoints)
{
	FArenaMigrationMatch Match;
	FSimProcess& Host = *Match.Processes[0];
	// Mid-match: points held and scored, crates out.
	Match.Sim.RunFor(45.0);
	auto Synced = [&]
	{
		const int32 Sequence = Host.Execute([] { return Migration()->GetCurrentSequence(); });
		for (int32 Index = 1; Index < 4; ++Index)
		{
			if (Match.Processes[Index]->Execute([] { return Migration()->GetMatchState().AppliedSequence; }) != Sequence)
			{
				return false;
			}
		}
		return Sequence != -1;
	};
	ASSERT_TRUE(Match.Sim.RunUntil(Synced, 20.0));
	const FMatchPicture Before = Host.Execute([] { return TakePicture(); });
	ASSERT_NE(Before.Teams, TEXT("0:0 captures 0"));
	ASSERT_FALSE(Before.Crates.IsEmpty());
	ASSERT_EQ(Before.Players.Num(), 4);

	Match.Sim.CrashProcess(Host);
	// The first of the successor list the host last sent takes over.
	const FString First = Match.Processes[1]->Execute([] { return Migration()->GetMigrationInfo().Successors[0].NetId.ToString(); });
	FSimProcess& Successor = **Match.Processes.FindByPredicate([&](FSimProcess* Process) { return Process->GetName() == First; });
	UHostMigrationSubsystem* New = Successor.Execute([] { return Migration(); });
	ASSERT_TRUE(Match.Sim.RunUntil([&] { return New->GetState() == EHostMigrationState::GracePeriod; }, 90.0));
	// Paused for the grace period: the successor restored the host's match as it stood.
	const FMatchPicture Restored = Successor.Execute([] { return TakePicture(); });
	EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Restored.Teams)), std::string(TCHAR_TO_UTF8(*Before.Teams)));
	EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Restored.Crates)), std::string(TCHAR_TO_UTF8(*Before.Crates)));
	EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Restored.Points)), std::string(TCHAR_TO_UTF8(*Before.Points)));
	// The clock as the last snapshot the successor received had it (the host ran on a little after).
	EXPECT_NEAR(Restored.SecondsLeft, Before.SecondsLeft, 2.0f);
	ASSERT_TRUE(Match.Sim.RunUntil([&] { return New->GetState() == EHostMigrationState::Running; }, 60.0));
	// Everyone is back with the score they had: the picture now, less the crates grabbed since the
	// game went on (in the frame the last player returned).
	TMap<FString, FArenaPlayerScore> Returned = Successor.Execute([] { return PlayerScores(); });
	bool bGoingOn = false;
	for (const FString& Line : Successor.GetLogLines(TEXT("LogArena")))
	{
		bGoingOn = bGoingOn || Line.Contains(TEXT("The match carries on"));
		int32 Grab = Line.Find(TEXT(" grabs the health crate"));
		int32 Plus = Line.Find(TEXT("(+"));
		if (bGoingOn && Grab != INDEX_NONE && Plus != INDEX_NONE)
		{
			const FString Name = Line.Mid(Line.Find(TEXT(": ")) + 2, Grab - Line.Find(TEXT(": ")) - 2);
			if (FArenaPlayerScore* Score = Returned.Find(Name))
			{
				Score->Points -= FCString::Atoi(*Line.Mid(Plus + 2));
				Score->Crates -= 1;
			}
		}
	}
	for (const TCHAR* Name : { Players[1], Players[2], Players[3] })
	{
		ASSERT_TRUE(Returned.Contains(Name)) << TCHAR_TO_UTF8(Name);
		EXPECT_EQ(Returned[Name], Before.Players[Name]) << TCHAR_TO_UTF8(Name) << ": " << Returned[Name].Points << " points, " << Returned[Name].Crates << " crates, team "
			<< Returned[Name].Team << "; before " << Before.Players[Name].Points << ", " << Before.Players[Name].Crates << ", " << Before.Players[Name].Team;
	}
	// A crate that was in a player's hands stays theirs: held again once they are back, and kept
	// (claimed, nobody's to grab) while they are away, as the crashed host is.
	const FMatchPicture Back = Successor.Execute([] { return TakePicture(); });
	int32 HeldBefore = 0;
	for (const TPair<FString, FString>& Held : Before.Holders)
	{
		const FString* Now = Back.Holders.Find(Held.Key);
		if (!Held.Value.IsEmpty() && Now != nullptr)
		{
			++HeldBefore;
			const FString Expected = Held.Value == Players[0] ? FString() : Held.Value;
			EXPECT_EQ(std::string(TCHAR_TO_UTF8(**Now)), std::string(TCHAR_TO_UTF8(*Expected))) << TCHAR_TO_UTF8(*Held.Key);
		}
	}
	EXPECT_GT(HeldBefore, 0) << "a held crate to follow: " << TCHAR_TO_UTF8(*Before.Crates);
	EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Back.Crates)), std::string(TCHAR_TO_UTF8(*Before.Crates)));
	// The crashed host's player is kept aside for its return.
	EXPECT_FALSE(Returned.Contains(Players[0]));
	EXPECT_EQ(New->GetNumInactivePlayers(), 1);
	// And the match goes on under the new host.
	Match.Sim.RunFor(20.0);
	EXPECT_EQ(Successor.Execute([] { return GameWorld()->GetNetMode(); }), NM_ListenServer);
	EXPECT_GT(Successor.Execute([] { return GameWorld()->GetGameState<AArenaGameState>()->MatchSecondsRemaining; }), 0.0f);
}
