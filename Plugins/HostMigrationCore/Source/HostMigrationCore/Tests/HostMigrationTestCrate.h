// The test crate with every kind of reference set: another actor, a component of it, a player
// state, an asset by path, and the references its native state writes itself.
#pragma once

#include "HostMigrationTestTypes.h"

inline void SetEveryReference(ATestMigratableActor* Crate, ATestMigratableActor* Other, APlayerState* Player)
{
	Crate->Target = Other;
	Crate->TargetComponent = Other->ChargeComponent;
	Crate->FavouritePlayer = Player;
	Crate->Asset = UTestChargeComponent::StaticClass();
	Crate->Twin = Other;
	Crate->NativeNote = TEXT("native");
	Crate->NativeTarget = Other;
}
