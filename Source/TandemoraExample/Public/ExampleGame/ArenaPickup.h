// AArenaPickup: a health crate the game mode spawns on a pad during the match. A player who
// picks it up scores its value; the crate then stays, claimed, until it is used up. Its SaveGame
// properties reach every kind of reference a saved actor can hold: another actor (its pad), a
// component of one (the capture zone nearest to it), a player state (who claimed it) and an
// asset by path (what it looks like).
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "UObject/SoftObjectPtr.h"
#include "ArenaPickup.generated.h"

class AArenaPlayerState;
class AArenaSpawnPad;
class UArenaCaptureZoneComponent;
class UMigrationIdComponent;

UCLASS()
class TANDEMORAEXAMPLE_API AArenaPickup : public AActor
{
	GENERATED_BODY()

public:
	AArenaPickup();

	/** Points the crate is worth to the player who picks it up. */
	UPROPERTY(EditAnywhere, SaveGame)
	int32 Value = 25;

	/** Uses left before a claimed crate is gone. */
	UPROPERTY(EditAnywhere, SaveGame)
	int32 Charges = 3;

	/** Seconds it has waited on its pad. */
	UPROPERTY(SaveGame)
	float SecondsOnPad = 0.0f;

	/** The pad it appeared on. */
	UPROPERTY(SaveGame)
	TObjectPtr<AArenaSpawnPad> SpawnPad;

	/** The capture zone nearest to where it appeared. */
	UPROPERTY(SaveGame)
	TObjectPtr<UArenaCaptureZoneComponent> NearestZone;

	/** The player who picked it up; empty while it waits on its pad (weak: players come and go). */
	UPROPERTY(SaveGame)
	TWeakObjectPtr<AArenaPlayerState> ClaimedBy;

	/** The net id text of the player who picked it up. A host that takes the match over restores the
	 *  crate before the players are back, so ClaimedBy comes empty: the crate stays theirs by this. */
	UPROPERTY(SaveGame)
	FString ClaimedById;

	/** What the crate looks like. */
	UPROPERTY(EditAnywhere, SaveGame)
	TSoftObjectPtr<UObject> Appearance;

	/** Names the crate on every machine (given by the host that spawned it), so a new host can spawn it again. */
	UPROPERTY()
	TObjectPtr<UMigrationIdComponent> MigrationId;

	/** Where its bobbing animation is (cosmetic: not saved). */
	UPROPERTY()
	float BobPhase = 0.0f;

	bool IsClaimed() const { return ClaimedBy.IsValid() || !ClaimedById.IsEmpty(); }
	/** The player holding the crate if they are in the match (found again by id after a take-over), else null. */
	AArenaPlayerState* GetHolder();
	/** The player takes the crate: it scores for them. */
	void Claim(AArenaPlayerState* Player);
	/** One use of a claimed crate; true when that was its last. */
	bool UseCharge();

	virtual void Tick(float DeltaSeconds) override;
};
