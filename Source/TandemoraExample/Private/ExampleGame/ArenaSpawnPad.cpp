/*
 * Makes the pad replicate and gives every instance its migration id component as a default
 * subobject.
 */
#include "ExampleGame/ArenaSpawnPad.h"
#include "MigrationIdComponent.h"

AArenaSpawnPad::AArenaSpawnPad()
{
	bReplicates = true;
	MigrationId = CreateDefaultSubobject<UMigrationIdComponent>(TEXT("MigrationId"));
}
