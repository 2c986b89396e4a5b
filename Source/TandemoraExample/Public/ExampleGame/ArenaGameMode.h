// AArenaGameMode: the rules of an Arena match, on the host. The match waits until enough players
// are in, then runs on a clock: health crates appear on the pads in turn and are picked up by the
// players in turn, the two control points change hands, held points score for their team, and
// when the clock runs out the team ahead wins. Everything follows from the clock and the order in
// which players joined, so the same match plays out the same way every time.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameMode.h"
#include "ArenaGameMode.generated.h"

class AArenaControlPoint;
class AArenaGameState;
class AArenaPickup;
class AArenaPlayerState;
class AArenaSpawnPad;

UCLASS()
class TANDEMORAEXAMPLE_API AArenaGameMode : public AGameMode
{
	GENERATED_BODY()

public:
	AArenaGameMode();

	/** Longest name a player can go by. */
	static constexpr int32 MaxPlayerNameLength = 32;

	// -- rules (URL options override them: ?MinPlayers=4?MatchLength=180) -------------------------

	/** Players needed before the match starts. */
	UPROPERTY(EditAnywhere)
	int32 MinPlayersToStart = 2;

	/** Length of a match in seconds. */
	UPROPERTY(EditAnywhere)
	float MatchLengthSeconds = 180.0f;

	/** Seconds between two health crates. */
	UPROPERTY(EditAnywhere)
	float CrateIntervalSeconds = 20.0f;

	/** Seconds a crate waits on its pad before a player gets to it. */
	UPROPERTY(EditAnywhere)
	float CrateClaimSeconds = 5.0f;

	/** Seconds between two scorings of the held control points (and uses of the claimed crates). */
	UPROPERTY(EditAnywhere)
	float ScoreIntervalSeconds = 10.0f;

	/** Seconds between two control point fights. */
	UPROPERTY(EditAnywhere)
	float CaptureIntervalSeconds = 30.0f;

	/** A remote player not heard from for this long is away (its machine stopped answering): it takes no part until it is heard again or its connection times out. */
	UPROPERTY(EditAnywhere)
	float SilentPlayerSeconds = 2.0f;

	// -- match progress (saved: a host that takes over carries on from here) --------------------

	/** Seconds the match has been running. */
	UPROPERTY(SaveGame)
	float MatchElapsedSeconds = 0.0f;

	UPROPERTY(SaveGame)
	float SecondsUntilNextCrate = 0.0f;

	UPROPERTY(SaveGame)
	float SecondsUntilNextScore = 0.0f;

	UPROPERTY(SaveGame)
	float SecondsUntilNextCapture = 0.0f;

	/** Crates spawned this match (which pad is next). */
	UPROPERTY(SaveGame)
	int32 CratesSpawned = 0;

	/** Crates picked up this match (which player is next). */
	UPROPERTY(SaveGame)
	int32 CratesClaimed = 0;

	/** The control point fought over next. */
	UPROPERTY(SaveGame)
	int32 NextPointIndex = 0;

	// -- queries --------------------------------------------------------------------------------

	AArenaGameState* GetArenaGameState() const;
	/** The players still in the match, in the order they joined. */
	TArray<AArenaPlayerState*> GetActivePlayers() const;
	/** The active players whose machines answer: the ones who grab crates and fight for points. */
	TArray<AArenaPlayerState*> GetPlayersInPlay() const;
	/** Whether a player's machine answers (the host's own player always does). */
	bool IsAnswering(const AArenaPlayerState* Player) const;
	/** Whether this match is one a host migration restored here (its clock goes on, not from the start). */
	bool IsCarryingOnMigratedMatch() const;
	/** The placed actors, in level order. */
	TArray<AArenaControlPoint*> GetControlPoints() const;
	TArray<AArenaSpawnPad*> GetSpawnPads() const;
	/** Crates in the world (waiting or claimed). */
	TArray<AArenaPickup*> GetCrates() const;
	/** Says something to every player (their controllers hear it). */
	void Announce(const FString& Text);

	// -- the engine's game mode ------------------------------------------------------------------

	virtual void InitGame(const FString& MapName, const FString& Options, FString& ErrorMessage) override;
	/** The engine's set-up of a new player, then the name the player asked for (the PlayerName option). A player without one goes by its lobby name (see PostLogin). */
	virtual FString InitNewPlayer(APlayerController* NewPlayerController, const FUniqueNetIdRepl& UniqueId, const FString& Options, const FString& Portal = FString()) override;
	virtual void PostLogin(APlayerController* NewPlayer) override;
	virtual void Logout(AController* Exiting) override;
	virtual bool ReadyToStartMatch() override;
	virtual bool ReadyToEndMatch() override;
	virtual void Tick(float DeltaSeconds) override;

protected:
	virtual void HandleMatchHasStarted() override;
	virtual void HandleMatchHasEnded() override;

	/** One step of a running match. Can be overridden for game-specific rules. */
	virtual void TickMatch(float DeltaSeconds);
	virtual AArenaPickup* SpawnCrate();
	virtual void ClaimWaitingCrates();
	virtual void ScoreHeldPoints();
	virtual void FightForNextPoint();

	/** The team with fewer players (red among equals). */
	int32 ChooseTeamForNewPlayer() const;

private:
	/** Players who asked for no name: named after their lobby membership once their connection is known. */
	TArray<TWeakObjectPtr<APlayerController>> PlayersToName;
};
