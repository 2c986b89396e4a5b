// What a match state name says about the match: one rule for the game mode and the game state.
#pragma once

#include "GameFramework/GameMode.h"

namespace UE::Engine::Private
{
	inline bool HasMatchStarted(FName State)
	{
		return State != MatchState::EnteringMap && State != MatchState::WaitingToStart;
	}

	inline bool HasMatchEnded(FName State)
	{
		return State == MatchState::WaitingPostMatch || State == MatchState::LeavingMap;
	}
}
