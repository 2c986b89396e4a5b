#include "HostMigrationClusterTypes.h"

#include "Components/SceneComponent.h"
#include "HostMigrationTestTypes.h"

ATestStreamCrate::ATestStreamCrate()
{
	SetRootComponent(CreateDefaultSubobject<USceneComponent>(TEXT("Root")));
	MigrationIdComponent = CreateDefaultSubobject<UMigrationIdComponent>(TEXT("MigrationId"));
}

ATestClusterGameMode::ATestClusterGameMode()
{
	DefaultPawnClass = ATestMigratablePawn::StaticClass();
	PlayerStateClass = ATestMigratablePlayerState::StaticClass();
}
