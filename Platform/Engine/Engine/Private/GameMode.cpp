/*
 * Adds a match with named states to the base game mode. StartPlay moves from entering the map to
 * waiting, Tick starts the match once someone is there and ends it when ReadyToEndMatch agrees,
 * and AbortMatch can cut in from other states. All changes go through SetMatchState, which runs
 * the handler for the new state and then copies the state to the game state. Pawns are handed out
 * only while the match is in progress.
 */
#include "GameFramework/GameMode.h"
#include "Engine/EngineLogs.h"
#include "Engine/World.h"
#include "GameFramework/GameSession.h"
#include "GameFramework/GameState.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "MatchStateRules.h"

namespace MatchState
{
	const FName EnteringMap(TEXT("EnteringMap"));
	const FName WaitingToStart(TEXT("WaitingToStart"));
	const FName InProgress(TEXT("InProgress"));
	const FName WaitingPostMatch(TEXT("WaitingPostMatch"));
	const FName LeavingMap(TEXT("LeavingMap"));
	const FName Aborted(TEXT("Aborted"));
}

AGameMode::AGameMode()
{
	// SetMatchState and InitGameState mirror the match state only into an AGameState; with a plain
	// AGameStateBase they skip that step.
	GameStateClass = AGameState::StaticClass();
	MatchState = MatchState::EnteringMap;
	PrimaryActorTick.bCanEverTick = true;
}

bool AGameMode::IsMatchInProgress() const
{
	return MatchState == MatchState::InProgress;
}

bool AGameMode::HasMatchStarted() const
{
	// AGameState applies the same shared rule to its own copy of the state, so both give the same
	// answer for the same name.
	return UE::Engine::Private::HasMatchStarted(MatchState);
}

bool AGameMode::HasMatchEnded() const
{
	return UE::Engine::Private::HasMatchEnded(MatchState);
}

void AGameMode::SetMatchState(FName NewState)
{
	if (MatchState == NewState)
	{
		return;
	}
	UE_LOG(LogGameMode, Log, TEXT("Match state changed from %s to %s"), *MatchState.ToString(), *NewState.ToString());
	// Stored before the handlers run because they test it: HandleMatchHasStarted asks
	// PlayerCanRestart, which would refuse everyone if the state were still WaitingToStart.
	MatchState = NewState;
	OnMatchStateSet();
	if (AGameState* FullGameState = GetGameState<AGameState>())
	{
		FullGameState->SetMatchState(NewState);
	}
}

void AGameMode::OnMatchStateSet()
{
	if (MatchState == MatchState::WaitingToStart)
	{
		HandleMatchIsWaitingToStart();
	}
	else if (MatchState == MatchState::InProgress)
	{
		HandleMatchHasStarted();
	}
	else if (MatchState == MatchState::WaitingPostMatch)
	{
		HandleMatchHasEnded();
	}
	else if (MatchState == MatchState::LeavingMap)
	{
		HandleLeavingMap();
	}
	else if (MatchState == MatchState::Aborted)
	{
		HandleMatchAborted();
	}
}

void AGameMode::HandleMatchIsWaitingToStart()
{
	if (GameSession != nullptr)
	{
		GameSession->HandleMatchIsWaitingToStart();
	}
	if (UWorld* World = GetWorld())
	{
		// This is where the world begins play for this mode, since StartPlay here does not call
		// the base version.
		World->NotifyBeginPlay();
	}
}

void AGameMode::HandleMatchHasStarted()
{
	if (GameSession != nullptr)
	{
		GameSession->HandleMatchHasStarted();
	}
	// Players that joined while waiting get their pawns now.
	if (UWorld* World = GetWorld())
	{
		for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
		{
			APlayerController* PC = It->Get();
			if (PC != nullptr && PC->GetPawn() == nullptr && PlayerCanRestart(PC))
			{
				RestartPlayer(PC);
			}
		}
	}
}

void AGameMode::HandleMatchHasEnded()
{
	if (GameSession != nullptr)
	{
		GameSession->HandleMatchHasEnded();
	}
}

void AGameMode::StartPlay()
{
	if (MatchState == MatchState::EnteringMap)
	{
		SetMatchState(MatchState::WaitingToStart);
	}
	if (GameState != nullptr)
	{
		// Set directly and not through HandleBeginPlay, because entering WaitingToStart has
		// already notified the world. The flag replicates and makes clients begin play too.
		GameState->bReplicatedHasBegunPlay = true;
	}
	if (MatchState == MatchState::WaitingToStart && ReadyToStartMatch())
	{
		StartMatch();
	}
}

void AGameMode::InitGameState()
{
	AGameModeBase::InitGameState();
	if (AGameState* FullGameState = GetGameState<AGameState>())
	{
		// The match state may have been set before the game state existed, so it is copied across
		// once here.
		FullGameState->SetMatchState(MatchState);
	}
}

bool AGameMode::ReadyToStartMatch()
{
	if (bDelayedStart)
	{
		return false;
	}
	// One player or one bot is enough: 1 + 0 starts the match, 0 + 0 keeps waiting. With
	// bDelayedStart set, only a direct StartMatch call begins it.
	return MatchState == MatchState::WaitingToStart && NumPlayers + NumBots > 0;
}

void AGameMode::StartMatch()
{
	if (HasMatchStarted())
	{
		return;
	}
	SetMatchState(MatchState::InProgress);
}

void AGameMode::EndMatch()
{
	// Only a running match can end, so a call while waiting or after the end changes nothing.
	if (!IsMatchInProgress())
	{
		return;
	}
	SetMatchState(MatchState::WaitingPostMatch);
}

void AGameMode::RestartGame()
{
	if (UWorld* World = GetWorld())
	{
		World->ServerTravel(TEXT("?Restart"), false);
	}
}

void AGameMode::AbortMatch()
{
	SetMatchState(MatchState::Aborted);
}

bool AGameMode::PlayerCanRestart(APlayerController* Player)
{
	// This is what keeps players who join early without a pawn; HandleMatchHasStarted picks them
	// up later.
	return IsMatchInProgress() && AGameModeBase::PlayerCanRestart(Player);
}

void AGameMode::HandleStartingNewPlayer(APlayerController* NewPlayer)
{
	if (IsMatchInProgress() && PlayerCanRestart(NewPlayer))
	{
		RestartPlayer(NewPlayer);
	}
}

void AGameMode::PostLogin(APlayerController* NewPlayer)
{
	if (NewPlayer != nullptr && NewPlayer->GetPlayerState() != nullptr && !NewPlayer->GetPlayerState()->IsSpectator())
	{
		// Counted before the base runs its login listeners, so they see a total that includes this
		// player. Spectators are left out and cannot start a match by themselves.
		++NumPlayers;
	}
	AGameModeBase::PostLogin(NewPlayer);
}

void AGameMode::Logout(AController* Exiting)
{
	if (APlayerController* PC = Cast<APlayerController>(Exiting))
	{
		// Uses the same spectator test as PostLogin, and the last check keeps the count from
		// dropping below zero.
		if (PC->GetPlayerState() != nullptr && !PC->GetPlayerState()->IsSpectator() && NumPlayers > 0)
		{
			--NumPlayers;
		}
	}
	AGameModeBase::Logout(Exiting);
}

void AGameMode::Tick(float DeltaSeconds)
{
	AGameModeBase::Tick(DeltaSeconds);
	if (MatchState == MatchState::WaitingToStart && ReadyToStartMatch())
	{
		StartMatch();
	}
	else if (MatchState == MatchState::InProgress && ReadyToEndMatch())
	{
		EndMatch();
	}
}
