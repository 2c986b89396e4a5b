#include "MainRoadArena.h"

#include "Engine/Engine.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "ExampleGame/ArenaControlPoint.h"
#include "ExampleGame/ArenaGameMode.h"
#include "ExampleGame/ArenaGameState.h"
#include "ExampleGame/ArenaPickup.h"
#include "ExampleGame/ArenaPlayerState.h"
#include "ExampleGame/ArenaSpawnPad.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "MigrationIdComponent.h"

FString FMainRoadArenaState::Describe() const
{
	TArray<FString> Teams;
	for (int32 Score : TeamScores)
	{
		Teams.Add(FString::FromInt(Score));
	}
	return FString::Printf(TEXT("scores [%s] teams [%s] crates [%s] claimed %d clock %d"), *FString::Join(Scores, TEXT(", ")), *FString::Join(Teams, TEXT(", ")),
		*FString::Join(Crates, TEXT(", ")), CratesClaimed, MatchSeconds);
}

UWorld* MainRoadArena::CurrentWorld()
{
	return GEngine != nullptr && GEngine->GetWorldContexts().Num() > 0 ? GEngine->GetWorldContexts()[0].World() : nullptr;
}

UHostMigrationSubsystem* MainRoadArena::Subsystem()
{
	UGameEngine* Engine = Cast<UGameEngine>(GEngine);
	return Engine && Engine->GameInstance ? Engine->GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
}

FMainRoadArenaState MainRoadArena::Read()
{
	FMainRoadArenaState State;
	UWorld* World = CurrentWorld();
	if (World == nullptr)
	{
		return State;
	}
	for (AArenaPlayerState* Player : TActorRange<AArenaPlayerState>(World))
	{
		if (!Player->IsActorBeingDestroyed())
		{
			State.Scores.Add(FString::Printf(TEXT("%s=%d"), *Player->GetUniqueId().ToString(), Player->ArenaScore));
		}
	}
	State.Scores.Sort();
	for (AArenaPickup* Crate : TActorRange<AArenaPickup>(World))
	{
		if (!Crate->IsActorBeingDestroyed())
		{
			State.Crates.Add(FString::Printf(TEXT("%s=%d"), *UMigrationIdComponent::GetIdForActor(Crate).ToString(), Crate->Charges));
		}
	}
	State.Crates.Sort();
	if (const AArenaGameState* GameState = World->GetGameState<AArenaGameState>())
	{
		State.TeamScores = GameState->TeamScores;
		State.MatchSeconds = FMath::RoundToInt(GameState->MatchSecondsRemaining);
	}
	if (const AArenaGameMode* GameMode = World->GetAuthGameMode<AArenaGameMode>())
	{
		State.CratesClaimed = GameMode->CratesClaimed;
	}
	return State;
}

void MainRoadArena::HoldMatch()
{
	UWorld* World = CurrentWorld();
	for (AActor* Actor : TActorRange<AActor>(World))
	{
		if (Actor->IsA<AArenaGameMode>() || Actor->IsA<AArenaControlPoint>() || Actor->IsA<AArenaSpawnPad>() || Actor->IsA<AArenaPickup>())
		{
			Actor->PrimaryActorTick.SetTickFunctionEnable(false);
			for (UActorComponent* Component : Actor->GetComponents())
			{
				Component->PrimaryComponentTick.SetTickFunctionEnable(false);
			}
		}
	}
}

bool MainRoadArena::HoldsHostSnapshot(FSimProcess& Host, FSimProcess& Client)
{
	const TTuple<int32, FHostMigrationStateHashes> Sent = Host.Execute([]
		{
			UHostMigrationSubsystem* Found = Subsystem();
			return Found ? MakeTuple(Found->GetCurrentSequence(), Found->GetMatchState().SendBaseHashes) : MakeTuple(-1, FHostMigrationStateHashes());
		});
	return Sent.Get<0>() != -1 && Client.Execute([&]
		{
			UHostMigrationSubsystem* Found = Subsystem();
			return Found != nullptr && Found->GetMatchState().AppliedSequence == Sent.Get<0>() && Found->GetMatchState().ReceivedHashes.StateHash == Sent.Get<1>().StateHash;
		});
}
