// AGameMode: a game mode with match states: EnteringMap -> WaitingToStart -> InProgress ->
// WaitingPostMatch -> LeavingMap (or Aborted).
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameModeBase.h"
#include "GameMode.generated.h"

namespace MatchState
{
	// These are only declared here and defined in another source file. C++ sets no initialization
	// order between files, so a global's initializer elsewhere should not read them.
	extern ENGINE_API const FName EnteringMap;
	extern ENGINE_API const FName WaitingToStart;
	extern ENGINE_API const FName InProgress;
	extern ENGINE_API const FName WaitingPostMatch;
	extern ENGINE_API const FName LeavingMap;
	extern ENGINE_API const FName Aborted;
}

UCLASS()
class ENGINE_API AGameMode : public AGameModeBase
{
	GENERATED_BODY()

public:
	AGameMode();

	FName GetMatchState() const { return MatchState; }
	/** The match waits for StartMatch instead of starting with the first player. */
	bool bDelayedStart = false;

	virtual bool IsMatchInProgress() const;
	// Answers on the authority only; AGameState overrides the same question for code that runs on
	// clients.
	virtual bool HasMatchStarted() const override;
	virtual bool HasMatchEnded() const override;
	/** WaitingToStart -> InProgress (players without pawns get theirs). */
	virtual void StartMatch();
	/** InProgress -> WaitingPostMatch. */
	virtual void EndMatch();
	virtual void RestartGame();
	virtual void AbortMatch();
	virtual bool ReadyToStartMatch();
	// Always false here, so a mode whose match ends on a condition must override this or have
	// EndMatch called.
	virtual bool ReadyToEndMatch() { return false; }

	virtual void StartPlay() override;
	virtual void InitGameState() override;
	virtual void HandleStartingNewPlayer(APlayerController* NewPlayer) override;
	virtual bool PlayerCanRestart(APlayerController* Player) override;
	virtual void Tick(float DeltaSeconds) override;

	int32 NumPlayers = 0;
	int32 NumBots = 0;
	int32 NumSpectators = 0;
	// Returns the stored counter rather than counting controllers, so it is right only while
	// NumPlayers is kept in step with joins and leaves.
	virtual int32 GetNumPlayers() override { return NumPlayers; }
	virtual int32 GetNumSpectators() override { return NumSpectators; }
	virtual void PostLogin(APlayerController* NewPlayer) override;
	virtual void Logout(AController* Exiting) override;

protected:
	virtual void SetMatchState(FName NewState);
	virtual void OnMatchStateSet();
	virtual void HandleMatchIsWaitingToStart();
	virtual void HandleMatchHasStarted();
	virtual void HandleMatchHasEnded();
	// Empty, so an override loses nothing by not calling the base.
	virtual void HandleLeavingMap() {}
	virtual void HandleMatchAborted() {}

	// Not a replicated property: clients read AGameState's own MatchState field. Sharing the
	// namespace's name is harmless, since lookup before :: ignores variables.
	FName MatchState;
};
