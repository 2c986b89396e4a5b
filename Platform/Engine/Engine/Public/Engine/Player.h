// UPlayer: whoever plays through a player controller: a local player on this machine, or a net
// connection for a remote player on the host.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Player.generated.h"

class APlayerController;
class UWorld;

UCLASS(transient)
class ENGINE_API UPlayer : public UObject
{
	GENERATED_BODY()

public:
	UPlayer() = default;

	/** The controller this player plays through; null before login. */
	APlayerController* PlayerController = nullptr;

	APlayerController* GetPlayerController(const UWorld* InWorld) const;
	/** Makes the player control PC (and PC be played by this player). */
	virtual void SwitchController(APlayerController* PC);
};
