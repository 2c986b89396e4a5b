/*
 * Holds what the game shows about a player, adds itself to the world's game state on
 * initialization and removes itself on destruction. Ping is kept both exactly and as one
 * replicated byte in steps of 4 ms.
 */
#include "GameFramework/PlayerState.h"
#include "Engine/World.h"
#include "GameFramework/Controller.h"
#include "GameFramework/GameStateBase.h"
#include "ReplicationProps.h"

APlayerState::APlayerState()
{
	// Replicated and relevant to every connection, so clients get the state of players whose pawns
	// they may not receive.
	bReplicates = true;
	bAlwaysRelevant = true;
}

void APlayerState::SetUniqueId(const FUniqueNetIdRepl& NewUniqueId)
{
	UniqueId = NewUniqueId;
}

void APlayerState::SetPlayerName(const FString& S)
{
	PlayerNamePrivate = S;
}

float APlayerState::GetPingInMilliseconds() const
{
	// An exact ping of 0 means none was measured: the compressed one stands.
	return bHasExactPing && ExactPing > 0.0f ? ExactPing : CompressedPing * 4.0f;
}

void APlayerState::SetExactPing(float InExactPingMs)
{
	// Not a number or negative reads as 0, so the compressed form below stays in range.
	ExactPing = InExactPingMs >= 0.0f ? InExactPingMs : 0.0f;
	bHasExactPing = true;
	const float Compressed = ExactPing / 4.0f;
	// Capped before the cast, since 255 is the most a byte holds. 30 ms gives 7.5, stored as 7 and
	// read back as 28; 2000 ms gives 500, stored as 255 and read back as 1020.
	CompressedPing = (uint8)(Compressed > 255.0f ? 255.0f : Compressed);
}

AController* APlayerState::GetOwningController() const
{
	return Cast<AController>(GetOwner());
}

void APlayerState::OnRep_UniqueId()
{
}

void APlayerState::OnRep_PlayerName()
{
}

void APlayerState::PostInitializeComponents()
{
	AActor::PostInitializeComponents();
	if (UWorld* World = GetWorld())
	{
		// Without a world or game state yet, registration is skipped here.
		if (AGameStateBase* GameState = World->GetGameState())
		{
			GameState->AddPlayerState(this);
		}
	}
}

void APlayerState::Destroyed()
{
	if (UWorld* World = GetWorld())
	{
		if (AGameStateBase* GameState = World->GetGameState())
		{
			// Removed before the base class runs, so the game state's list doesn't keep a
			// destroyed player.
			GameState->RemovePlayerState(this);
		}
	}
	AActor::Destroyed();
}

void APlayerState::GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const
{
	AActor::GetLifetimeReplicatedProps(OutLifetimeProps);
	using UE::Engine::Private::AddReplicatedProperty;
	UClass* Class = APlayerState::StaticClass();
	// Properties are looked up by name at run time, so these strings must match the member names;
	// a name that isn't found is skipped without an error.
	AddReplicatedProperty(OutLifetimeProps, Class, TEXT("UniqueId"));
	AddReplicatedProperty(OutLifetimeProps, Class, TEXT("PlayerNamePrivate"));
	AddReplicatedProperty(OutLifetimeProps, Class, TEXT("CompressedPing"));
	AddReplicatedProperty(OutLifetimeProps, Class, TEXT("PlayerId"));
	AddReplicatedProperty(OutLifetimeProps, Class, TEXT("bIsABot"));
	AddReplicatedProperty(OutLifetimeProps, Class, TEXT("bIsSpectator"));
	AddReplicatedProperty(OutLifetimeProps, Class, TEXT("bIsInactive"));
}
