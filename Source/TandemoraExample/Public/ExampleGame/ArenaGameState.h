// AArenaGameState: what every machine knows of an Arena match: the team scores and the clock.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameState.h"
#include "ArenaGameState.generated.h"

class AArenaPlayerState;

UCLASS()
class TANDEMORAEXAMPLE_API AArenaGameState : public AGameState
{
	GENERATED_BODY()

public:
	AArenaGameState();

	static constexpr int32 NumTeams = 2;

	/** Points of each team (red, blue). */
	UPROPERTY(SaveGame, Replicated)
	TArray<int32> TeamScores;

	/** Seconds left on the match clock. */
	UPROPERTY(SaveGame, Replicated)
	float MatchSecondsRemaining = 0.0f;

	/** Times a control point changed hands this match. */
	UPROPERTY(SaveGame)
	int32 Captures = 0;

	int32 GetTeamScore(int32 Team) const { return TeamScores.IsValidIndex(Team) ? TeamScores[Team] : 0; }
	void AddTeamScore(int32 Team, int32 Points);
	/** The team ahead, or INDEX_NONE on a tie. */
	int32 GetLeadingTeam() const;
	/** The player with the best score (the first to join among equals), or null. */
	AArenaPlayerState* GetTopPlayer() const;

	virtual void GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const override;
};
