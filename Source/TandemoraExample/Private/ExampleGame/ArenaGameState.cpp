/*
 * Keeps the team scores and the remaining match time that clients see, and works out who leads.
 * The game mode adds points during play and asks for the leading team and top player when the
 * match ends.
 */
#include "ExampleGame/ArenaGameState.h"
#include "ExampleGame/ArenaPlayerState.h"
#include "Net/UnrealNetwork.h"

AArenaGameState::AArenaGameState()
{
	TeamScores.Init(0, NumTeams);
}

void AArenaGameState::AddTeamScore(int32 Team, int32 Points)
{
	// Any index that is not a team, including INDEX_NONE for a free point, is ignored.
	if (TeamScores.IsValidIndex(Team))
	{
		TeamScores[Team] += Points;
	}
}

int32 AArenaGameState::GetLeadingTeam() const
{
	const int32 Red = GetTeamScore(0);
	const int32 Blue = GetTeamScore(1);
	return Red == Blue ? INDEX_NONE : (Red > Blue ? 0 : 1);
}

AArenaPlayerState* AArenaGameState::GetTopPlayer() const
{
	AArenaPlayerState* Top = nullptr;
	for (APlayerState* Player : PlayerArray)
	{
		AArenaPlayerState* ArenaPlayer = Cast<AArenaPlayerState>(Player);
		// The strict comparison leaves a tie with the player who comes first in PlayerArray.
		if (ArenaPlayer != nullptr && (Top == nullptr || ArenaPlayer->ArenaScore > Top->ArenaScore))
		{
			Top = ArenaPlayer;
		}
	}
	return Top;
}

void AArenaGameState::GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const
{
	Super::GetLifetimeReplicatedProps(OutLifetimeProps);
	DOREPLIFETIME(AArenaGameState, TeamScores);
	DOREPLIFETIME(AArenaGameState, MatchSecondsRemaining);
}
