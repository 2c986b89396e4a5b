// AArenaSpawnPad: a pad placed in the Arena where health crates appear.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "ArenaSpawnPad.generated.h"

class UMigrationIdComponent;

UCLASS()
class TANDEMORAEXAMPLE_API AArenaSpawnPad : public AActor
{
	GENERATED_BODY()

public:
	AArenaSpawnPad();

	/** The name players call the pad by ("east pad"). */
	UPROPERTY(EditAnywhere, SaveGame)
	FString DisplayName;

	/** Crates that appeared on this pad so far. */
	UPROPERTY(SaveGame)
	int32 CratesSpawned = 0;

	/** A pad that is switched off gets no crates. */
	UPROPERTY(EditAnywhere, SaveGame)
	bool bEnabled = true;

	/** Names the pad on every machine, so a new host finds it again. */
	UPROPERTY()
	TObjectPtr<UMigrationIdComponent> MigrationId;
};
