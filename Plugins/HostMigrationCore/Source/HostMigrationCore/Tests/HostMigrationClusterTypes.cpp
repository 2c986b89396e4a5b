/*
 * Gives each test actor its components when it is constructed and names the pawn and player state
 * classes the game mode spawns.
 */
#include "HostMigrationClusterTypes.h"

#include "Components/SceneComponent.h"
#include "HostMigrationClientComponent.h"
#include "HostMigrationTestTypes.h"

ATestStreamCrate::ATestStreamCrate()
{
	SetRootComponent(CreateDefaultSubobject<USceneComponent>(TEXT("Root")));
	MigrationIdComponent = CreateDefaultSubobject<UMigrationIdComponent>(TEXT("MigrationId"));
}

ATestSharedChannelActor::ATestSharedChannelActor()
{
	bReplicates = true;
	// Relevancy then ignores distance and ownership, so connections other than the owner's receive
	// the actor too.
	bAlwaysRelevant = true;
	ClientComponent = CreateDefaultSubobject<UHostMigrationClientComponent>(TEXT("HostMigrationClient"));
}

ATestClusterGameMode::ATestClusterGameMode()
{
	DefaultPawnClass = ATestMigratablePawn::StaticClass();
	PlayerStateClass = ATestMigratablePlayerState::StaticClass();
}
