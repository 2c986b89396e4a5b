// UHostMigrationAdapter_TestBlueprint: stands in for a game's Blueprint adapter. Tests give it
// event implementations with BLUEPRINT_EVENT_OVERRIDE, as a Blueprint graph would.
#pragma once

#include "CoreMinimal.h"
#include "HostMigrationAdapter_Blueprint.h"
#include "HostMigrationAdapter_TestBlueprint.generated.h"

UCLASS()
class UHostMigrationAdapter_TestBlueprint : public UHostMigrationAdapter_Blueprint
{
	GENERATED_BODY()
};
