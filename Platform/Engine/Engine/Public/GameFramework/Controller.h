// AController: what possesses a pawn: a player controller for a player, an AI controller otherwise.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "Controller.generated.h"

class APawn;
class APlayerState;

UCLASS(abstract)
class ENGINE_API AController : public AActor
{
	GENERATED_BODY()

public:
	DECLARE_MULTICAST_DELEGATE_OneParam(FOnNewPawnNotifier, APawn*);
	DECLARE_MULTICAST_DELEGATE_TwoParams(FOnPossessedPawnChanged, APawn*, APawn*);

	AController();

	APawn* GetPawn() const { return Pawn; }
	template <typename T>
	T* GetPawn() const { return Cast<T>(Pawn); }
	APlayerState* GetPlayerState() const { return PlayerState; }
	template <typename T>
	T* GetPlayerState() const { return Cast<T>(PlayerState); }

	/** Takes InPawn (the authority only); the pawn's previous controller lets it go first. */
	void Possess(APawn* InPawn);
	void UnPossess();
	/** Sets the pawn field and raises the new-pawn notification when it changes. */
	virtual void SetPawn(APawn* InPawn);
	/** Controlled on this machine. */
	virtual bool IsLocalController() const;
	bool IsLocalPlayerController() const;
	bool IsPlayerController() const;
	/** Makes the controller's player state (the game mode's PlayerStateClass for players). */
	virtual void InitPlayerState();
	/** Destroys the player state (controller going away). */
	virtual void CleanupPlayerState();

	/** Raised with the new pawn whenever the pawn changes (null when the pawn is let go). */
	FOnNewPawnNotifier& GetOnNewPawnNotifier() { return OnNewPawn; }
	FOnPossessedPawnChanged OnPossessedPawnChanged;

	/** Engine: set by InitPlayerState or replication. */
	APlayerState* PlayerState = nullptr;

	virtual void PostInitializeComponents() override;
	virtual void Destroyed() override;

protected:
	virtual void OnPossess(APawn* InPawn);
	virtual void OnUnPossess();

	FOnNewPawnNotifier OnNewPawn;
	/** Whether InitPlayerState makes a player state for this controller. */
	bool bWantsPlayerState = false;

private:
	APawn* Pawn = nullptr;
};
