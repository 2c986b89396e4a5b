/*
 * Keeps the game-wide facts shared by server and clients: the list of players, the game mode's
 * class and whether play has begun. The server sets the begun flag in HandleBeginPlay, and its
 * arrival on a client starts that client's world through the notify. Player states join the list
 * either by the scan at initialisation or through AddPlayerState.
 */
#include "GameFramework/GameStateBase.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/PlayerState.h"
#include "Engine/World.h"
#include "ReplicationProps.h"

AGameStateBase::AGameStateBase()
{
	bReplicates = true;
	// Always relevant, so distance never stops it from reaching a client.
	bAlwaysRelevant = true;
}

void AGameStateBase::PostInitializeComponents()
{
	AInfo::PostInitializeComponents();
	UWorld* World = GetWorld();
	// A game state that the world already has is not replaced.
	if (World != nullptr && World->GetGameState() == nullptr)
	{
		World->SetGameState(this);
	}
	// Player states that exist already (a client's replicated ones) join the list.
	if (World != nullptr && World->PersistentLevel != nullptr)
	{
		for (AActor* Actor : World->PersistentLevel->Actors)
		{
			if (APlayerState* PlayerState = Cast<APlayerState>(Actor))
			{
				if (!PlayerState->IsActorBeingDestroyed())
				{
					AddPlayerState(PlayerState);
				}
			}
		}
	}
}

void AGameStateBase::AddPlayerState(APlayerState* PlayerState)
{
	if (PlayerState != nullptr && !PlayerState->IsInactive())
	{
		// Adding twice has no effect, so the scan above may meet player states that are already
		// listed. Inactive ones are kept out.
		PlayerArray.AddUnique(PlayerState);
	}
}

void AGameStateBase::RemovePlayerState(APlayerState* PlayerState)
{
	PlayerArray.Remove(PlayerState);
}

APlayerState* AGameStateBase::GetPlayerStateFromUniqueNetId(const FUniqueNetIdWrapper& InPlayerId) const
{
	for (APlayerState* PlayerState : PlayerArray)
	{
		// The cast picks the wrapper's comparison, so the stored id is compared as the same type
		// as the argument.
		if (PlayerState != nullptr && static_cast<const FUniqueNetIdWrapper&>(PlayerState->GetUniqueId()) == InPlayerId)
		{
			return PlayerState;
		}
	}
	return nullptr;
}

AGameModeBase* AGameStateBase::GetDefaultGameMode() const
{
	UClass* Class = GameModeClass.Get();
	// Returns the class default object, not the running game mode: good for reading defaults, not
	// for changing the game. Null until GameModeClass is known.
	return Class ? Cast<AGameModeBase>(Class->GetDefaultObject()) : nullptr;
}

void AGameStateBase::HandleBeginPlay()
{
	// Set before the world is notified, so actors that begin play already see it as true.
	bReplicatedHasBegunPlay = true;
	if (UWorld* World = GetWorld())
	{
		World->NotifyBeginPlay();
	}
}

void AGameStateBase::OnRep_ReplicatedHasBegunPlay()
{
	// Tested because the notify can also arrive with the flag false, which must not start play.
	if (bReplicatedHasBegunPlay)
	{
		if (UWorld* World = GetWorld())
		{
			World->NotifyBeginPlay();
		}
	}
}

double AGameStateBase::GetServerWorldTimeSeconds() const
{
	UWorld* World = GetWorld();
	return World ? World->GetTimeSeconds() : 0.0;
}

void AGameStateBase::GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const
{
	AInfo::GetLifetimeReplicatedProps(OutLifetimeProps);
	using UE::Engine::Private::AddReplicatedProperty;
	AddReplicatedProperty(OutLifetimeProps, AGameStateBase::StaticClass(), TEXT("GameModeClass"));
	AddReplicatedProperty(OutLifetimeProps, AGameStateBase::StaticClass(), TEXT("bReplicatedHasBegunPlay"));
}
