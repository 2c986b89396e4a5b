/*
 * Pairs a controller with a pawn and with a player state. Possess undoes the old pairings on both
 * sides before OnPossess makes the new one, and listeners hear of it once both pointers agree. The
 * player state is spawned on the authority during initialization and removed again in Destroyed.
 */
#include "GameFramework/Controller.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"

AController::AController()
{
	bReplicates = true;
	bOnlyRelevantToOwner = true;
}

void AController::PostInitializeComponents()
{
	AActor::PostInitializeComponents();
	if (UWorld* World = GetWorld())
	{
		World->AddController(this);
	}
	if (bWantsPlayerState && HasAuthority() && PlayerState == nullptr)
	{
		InitPlayerState();
	}
}

void AController::Possess(APawn* InPawn)
{
	if (!HasAuthority() || InPawn == nullptr || InPawn->IsActorBeingDestroyed())
	{
		return;
	}
	// Both sides must agree before the call counts as done; a half-made pairing is made again.
	if (InPawn->GetController() == this && Pawn == InPawn)
	{
		return;
	}
	if (Pawn != nullptr && Pawn != InPawn)
	{
		UnPossess();
	}
	// The pawn's former controller lets go first, so two controllers never hold the same pawn.
	if (AController* Previous = InPawn->GetController())
	{
		Previous->UnPossess();
	}
	OnPossess(InPawn);
}

void AController::OnPossess(APawn* InPawn)
{
	APawn* OldPawn = Pawn;
	// The pawn learns its controller before SetPawn broadcasts, so OnNewPawn listeners see both
	// sides linked. Restart needs the finished pairing too.
	InPawn->PossessedBy(this);
	SetPawn(InPawn);
	InPawn->Restart();
	OnPossessedPawnChanged.Broadcast(OldPawn, InPawn);
}

void AController::UnPossess()
{
	if (Pawn == nullptr)
	{
		return;
	}
	OnUnPossess();
}

void AController::OnUnPossess()
{
	APawn* OldPawn = Pawn;
	// If another controller already has the pawn, only this side's pointer is cleared.
	if (OldPawn->GetController() == this)
	{
		OldPawn->UnPossessed();
	}
	SetPawn(nullptr);
	OnPossessedPawnChanged.Broadcast(OldPawn, nullptr);
}

void AController::SetPawn(APawn* InPawn)
{
	if (Pawn == InPawn)
	{
		return;
	}
	Pawn = InPawn;
	OnNewPawn.Broadcast(InPawn);
}

bool AController::IsLocalController() const
{
	const ENetMode NetMode = GetNetMode();
	if (NetMode == NM_Standalone)
	{
		return true;
	}
	if (NetMode == NM_Client && GetLocalRole() == ROLE_AutonomousProxy)
	{
		return true;
	}
	// On a server, an autonomous proxy on the far side means that a remote player drives this
	// controller, so it is not local.
	return GetLocalRole() == ROLE_Authority && GetRemoteRole() != ROLE_AutonomousProxy;
}

bool AController::IsLocalPlayerController() const
{
	return IsPlayerController() && IsLocalController();
}

bool AController::IsPlayerController() const
{
	return IsA<APlayerController>();
}

void AController::InitPlayerState()
{
	UWorld* World = GetWorld();
	if (World == nullptr || PlayerState != nullptr)
	{
		return;
	}
	AGameModeBase* GameMode = World->GetAuthGameMode();
	// Without a game mode, or with no class set in it, the plain APlayerState is used.
	UClass* PlayerStateClass = GameMode && GameMode->PlayerStateClass.Get() ? GameMode->PlayerStateClass.Get() : APlayerState::StaticClass();
	FActorSpawnParameters Params;
	Params.Owner = this;
	Params.Instigator = GetInstigator();
	Params.ObjectFlags = RF_Transient;
	PlayerState = Cast<APlayerState>(World->SpawnActor(PlayerStateClass, (const FTransform*)nullptr, Params));
	if (PlayerState != nullptr && !IsPlayerController())
	{
		PlayerState->SetIsABot(true);
	}
}

void AController::CleanupPlayerState()
{
	if (PlayerState != nullptr)
	{
		APlayerState* Old = PlayerState;
		// Cleared before Destroy, so code run by the destruction cannot reach the dying player
		// state through this controller.
		PlayerState = nullptr;
		Old->Destroy();
	}
}

void AController::Destroyed()
{
	UWorld* World = GetWorld();
	if (HasAuthority() && PlayerState != nullptr && World != nullptr)
	{
		if (AGameModeBase* GameMode = World->GetAuthGameMode())
		{
			// Logout comes first, while the game mode can still read the player state.
			GameMode->Logout(this);
		}
		CleanupPlayerState();
	}
	if (World != nullptr)
	{
		World->RemoveController(this);
	}
	AActor::Destroyed();
}
