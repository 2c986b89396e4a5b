// AArenaPawn: the body a player plays in the Arena.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Pawn.h"
#include "ArenaPawn.generated.h"

UCLASS()
class TANDEMORAEXAMPLE_API AArenaPawn : public APawn
{
	GENERATED_BODY()

public:
	AArenaPawn();

	/** 0 to MaxHealth. */
	UPROPERTY(SaveGame)
	int32 Health = 100;

	UPROPERTY(EditAnywhere, SaveGame)
	int32 MaxHealth = 100;

	/** Shots left in the magazine. */
	UPROPERTY(SaveGame)
	int32 Ammo = 30;

	/** Heals by up to Amount; returns what was healed. */
	int32 Heal(int32 Amount);
};
