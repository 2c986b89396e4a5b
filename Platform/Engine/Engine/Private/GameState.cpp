/*
 * Holds the copy of the match state that clients can read. The game mode pushes each change in
 * through SetMatchState, and replication carries it on.
 */
#include "GameFramework/GameState.h"
#include "GameFramework/GameMode.h"
#include "ReplicationProps.h"
#include "MatchStateRules.h"

AGameState::AGameState()
{
	MatchState = MatchState::EnteringMap;
}

void AGameState::SetMatchState(FName NewState)
{
	// Ignored without authority, so a client cannot overwrite the replicated state.
	if (HasAuthority())
	{
		MatchState = NewState;
		// Called by hand because replication notifies run only where a value is received.
		OnRep_MatchState();
	}
}

void AGameState::OnRep_MatchState()
{
	PreviousMatchState = MatchState;
}

bool AGameState::IsMatchInProgress() const
{
	return MatchState == MatchState::InProgress;
}

bool AGameState::HasMatchStarted() const
{
	return UE::Engine::Private::HasMatchStarted(MatchState);
}

bool AGameState::HasMatchEnded() const
{
	return UE::Engine::Private::HasMatchEnded(MatchState);
}

void AGameState::GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const
{
	AGameStateBase::GetLifetimeReplicatedProps(OutLifetimeProps);
	using UE::Engine::Private::AddReplicatedProperty;
	// The property is named by text, so the compiler will not catch a renamed field here.
	AddReplicatedProperty(OutLifetimeProps, AGameState::StaticClass(), TEXT("MatchState"));
	AddReplicatedProperty(OutLifetimeProps, AGameState::StaticClass(), TEXT("ElapsedTime"));
}
