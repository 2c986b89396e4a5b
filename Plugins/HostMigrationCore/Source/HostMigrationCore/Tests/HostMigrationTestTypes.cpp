/*
 * Gives the test actors and pawns their default subobjects and carries the crate's native state
 * through an archive. The write and read halves share one unnamed field order, the note first and
 * the reference second, so a change to one half needs the same change in the other.
 */
#include "HostMigrationTestTypes.h"

#include "Components/SceneComponent.h"

ATestMigratableActor::ATestMigratableActor()
{
	MigrationIdComponent = CreateDefaultSubobject<UMigrationIdComponent>(TEXT("MigrationId"));
	ChargeComponent = CreateDefaultSubobject<UTestChargeComponent>(TEXT("Charge"));
}

void ATestMigratableActor::WriteMigrationState(FArchive& Ar)
{
	Ar << NativeNote;
	UObject* Object = NativeTarget;
	Ar << Object;
}

void ATestMigratableActor::ReadMigrationState(FArchive& Ar)
{
	Ar << NativeNote;
	UObject* Object = nullptr;
	Ar << Object;
	// A reference to something that is not an actor ends up as null here.
	NativeTarget = Cast<AActor>(Object);
}

ATestMigratablePawn::ATestMigratablePawn()
{
	SetRootComponent(CreateDefaultSubobject<USceneComponent>(TEXT("Root")));
	MigrationIdComponent = CreateDefaultSubobject<UMigrationIdComponent>(TEXT("MigrationId"));
}

ATestOtherPawn::ATestOtherPawn()
{
	SetRootComponent(CreateDefaultSubobject<USceneComponent>(TEXT("Root")));
	MigrationIdComponent = CreateDefaultSubobject<UMigrationIdComponent>(TEXT("MigrationId"));
}

ATestReplicatedCrate::ATestReplicatedCrate()
{
	bReplicates = true;
	bAlwaysRelevant = true;
	MigrationIdComponent = CreateDefaultSubobject<UMigrationIdComponent>(TEXT("MigrationId"));
}
