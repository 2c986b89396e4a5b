// APawn: an actor a controller can possess.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "Pawn.generated.h"

class AController;
class APlayerState;

UCLASS()
class ENGINE_API APawn : public AActor
{
	GENERATED_BODY()

public:
	APawn();

	AController* GetController() const { return Controller; }
	template <typename T>
	T* GetController() const { return Cast<T>(Controller); }
	APlayerState* GetPlayerState() const { return PlayerState; }
	template <typename T>
	T* GetPlayerState() const { return Cast<T>(PlayerState); }
	void SetPlayerState(APlayerState* NewPlayerState) { PlayerState = NewPlayerState; }
	/** A player (not an AI) controls it. */
	bool IsPlayerControlled() const;
	bool IsLocallyControlled() const;
	bool IsControlled() const { return Controller != nullptr; }

	/** Called when NewController takes the pawn. */
	virtual void PossessedBy(AController* NewController);
	virtual void UnPossessed();
	virtual void Restart() {}
	/** Spawns the default controller class for an uncontrolled pawn. */
	virtual void SpawnDefaultController();

	/** The controller class SpawnDefaultController uses. */
	UClass* AIControllerClass = nullptr;

	virtual UNetConnection* GetNetConnection() const override;
	virtual const AActor* GetNetOwner() const override;
	virtual void Destroyed() override;

	/** Engine: the controller field, set by Possess. */
	AController* Controller = nullptr;

private:
	APlayerState* PlayerState = nullptr;
};
