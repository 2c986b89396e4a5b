#include "HostMigrationTestTypes.h"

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
	NativeTarget = Cast<AActor>(Object);
}
