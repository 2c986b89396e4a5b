#include "ExampleGame/ArenaPickup.h"
#include "ExampleGame/ArenaMaps.h"
#include "ExampleGame/ArenaPlayerState.h"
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
	Player->AddScore(Value);
	++Player->CratesCollected;
}

bool AArenaPickup::UseCharge()
{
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
