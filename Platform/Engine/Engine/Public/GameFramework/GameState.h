// AGameState: the game state of a game mode with match states; the match state reaches clients.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameStateBase.h"
#include "GameState.generated.h"

UCLASS()
class ENGINE_API AGameState : public AGameStateBase
{
	GENERATED_BODY()

public:
	AGameState();

	FName GetMatchState() const { return MatchState; }
	void SetMatchState(FName NewState);
	bool IsMatchInProgress() const;
	virtual bool HasMatchStarted() const override;
	virtual bool HasMatchEnded() const override;
	virtual void GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const override;

	UFUNCTION()
	virtual void OnRep_MatchState();

	/** The match state (see MatchState). */
	UPROPERTY(ReplicatedUsing = OnRep_MatchState)
	FName MatchState;

	/** Seconds since the match started. */
	UPROPERTY(Replicated)
	int32 ElapsedTime = 0;

protected:
	FName PreviousMatchState;
};
