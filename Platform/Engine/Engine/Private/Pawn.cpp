/*
 * Keeps a pawn's links to its controller, owner and player state in step as it is possessed and
 * released. Network ownership questions go to the controller when there is one, else to the actor
 * base.
 */
#include "GameFramework/Pawn.h"
#include "AIController.h"
#include "Engine/World.h"
#include "GameFramework/Controller.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"

APawn::APawn()
{
	AIControllerClass = AAIController::StaticClass();
}

bool APawn::IsPlayerControlled() const
{
	// Bots can have a player state too, so having one isn't enough.
	return PlayerState != nullptr && !PlayerState->IsABot();
}

bool APawn::IsLocallyControlled() const
{
	return Controller != nullptr && Controller->IsLocalController();
}

void APawn::PossessedBy(AController* NewController)
{
	Controller = NewController;
	SetOwner(NewController);
	PlayerState = NewController ? NewController->GetPlayerState() : nullptr;
	if (PlayerState != nullptr)
	{
		PlayerState->SetPawnPrivate(this);
	}
}

void APawn::UnPossessed()
{
	// The player state may already point at another pawn; only a link to this one is cleared.
	if (PlayerState != nullptr && PlayerState->GetPawn() == this)
	{
		PlayerState->SetPawnPrivate(nullptr);
	}
	PlayerState = nullptr;
	SetOwner(nullptr);
	Controller = nullptr;
}

void APawn::SpawnDefaultController()
{
	// Does nothing if the pawn is already controlled, so calling it again won't add a second
	// controller.
	if (Controller != nullptr || !HasAuthority() || AIControllerClass == nullptr || GetWorld() == nullptr)
	{
		return;
	}
	FActorSpawnParameters Params;
	Params.Instigator = GetInstigator();
	Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	const FTransform Transform = GetActorTransform();
	if (AController* NewController = Cast<AController>(GetWorld()->SpawnActor(AIControllerClass, &Transform, Params)))
	{
		NewController->Possess(this);
	}
}

UNetConnection* APawn::GetNetConnection() const
{
	if (Controller != nullptr)
	{
		return Controller->GetNetConnection();
	}
	return AActor::GetNetConnection();
}

const AActor* APawn::GetNetOwner() const
{
	return Controller != nullptr ? Controller->GetNetOwner() : AActor::GetNetOwner();
}

void APawn::Destroyed()
{
	// Released before the base class runs, and only if the controller still holds this pawn, so a
	// controller that moved on keeps its new one.
	if (Controller != nullptr && Controller->GetPawn() == this)
	{
		Controller->UnPossess();
	}
	AActor::Destroyed();
}
