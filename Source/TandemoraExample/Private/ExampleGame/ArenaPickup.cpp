/*
 * A crate that waits on its pad, is claimed once and then runs down its charges. The waiting time
 * counts only on the authority and stops at the claim, and the game mode uses it to decide when to
 * call Claim.
 */
#include "ExampleGame/ArenaPickup.h"
#include "ExampleGame/ArenaMaps.h"
#include "ExampleGame/ArenaPlayerState.h"
#include "Engine/World.h"
#include "GameFramework/GameStateBase.h"
#include "MigrationIdComponent.h"

AArenaPickup::AArenaPickup()
{
	PrimaryActorTick.bCanEverTick = true;
	bReplicates = true;
	MigrationId = CreateDefaultSubobject<UMigrationIdComponent>(TEXT("MigrationId"));
	Appearance = TSoftObjectPtr<UObject>(FSoftObjectPath(FArenaMaps::HealthCrateAssetPath));
}

void AArenaPickup::Claim(AArenaPlayerState* Player)
{
	if (Player == nullptr || IsClaimed())
	{
		return;
	}
	ClaimedBy = Player;
	ClaimedById = Player->GetUniqueId().IsValid() ? Player->GetUniqueId().ToString() : FString();
	Player->AddScore(Value);
	++Player->CratesCollected;
}

// The weak pointer answers while it is valid. Otherwise the saved id is searched for among the
// current players and the match is cached, so a holder whose player state was replaced is found
// again. Without a saved id, the result is null.
AArenaPlayerState* AArenaPickup::GetHolder()
{
	if (ClaimedBy.IsValid() || ClaimedById.IsEmpty())
	{
		return ClaimedBy.Get();
	}
	const UWorld* World = GetWorld();
	const AGameStateBase* GameState = World != nullptr ? World->GetGameState() : nullptr;
	if (GameState != nullptr)
	{
		for (APlayerState* Player : GameState->PlayerArray)
		{
			AArenaPlayerState* ArenaPlayer = Cast<AArenaPlayerState>(Player);
			if (ArenaPlayer != nullptr && ArenaPlayer->GetUniqueId().IsValid() && ArenaPlayer->GetUniqueId().ToString().Equals(ClaimedById, ESearchCase::IgnoreCase))
			{
				ClaimedBy = ArenaPlayer;
				break;
			}
		}
	}
	return ClaimedBy.Get();
}

bool AArenaPickup::UseCharge()
{
	// Charges stops at zero, and spending the last one returns true, which tells the caller to
	// destroy the crate.
	Charges = Charges > 0 ? Charges - 1 : 0;
	return Charges == 0;
}

void AArenaPickup::Tick(float DeltaSeconds)
{
	Super::Tick(DeltaSeconds);
	if (HasAuthority() && !IsClaimed())
	{
		SecondsOnPad += DeltaSeconds;
	}
	BobPhase += DeltaSeconds;
	if (BobPhase > 2.0f)
	{
		BobPhase -= 2.0f;
	}
}
