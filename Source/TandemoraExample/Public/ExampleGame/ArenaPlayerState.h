// AArenaPlayerState: one player of the Arena as everyone sees them: team and score.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/PlayerState.h"
#include "ArenaPlayerState.generated.h"

UCLASS()
class TANDEMORAEXAMPLE_API AArenaPlayerState : public APlayerState
{
	GENERATED_BODY()

public:
	AArenaPlayerState();

	/** The player's team (0 red, 1 blue), or INDEX_NONE before the game mode placed them. */
	UPROPERTY(SaveGame)
	int32 TeamIndex = INDEX_NONE;

	/** Points the player earned this match. */
	UPROPERTY(SaveGame)
	int32 ArenaScore = 0;

	/** Health crates the player picked up. */
	UPROPERTY(SaveGame)
	int32 CratesCollected = 0;

	/** The loadout the player chose ("Sprinter"). */
	UPROPERTY(SaveGame)
	FString Loadout;

	void AddScore(int32 Points) { ArenaScore += Points; }

	/** "Red" or "Blue" (or "no" for a player without a team). */
	static FString GetTeamName(int32 Team);
};
