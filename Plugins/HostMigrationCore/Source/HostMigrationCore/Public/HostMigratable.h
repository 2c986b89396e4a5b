// UHostMigratable: an actor or component whose class implements it has migratable state. A class
// that implements it in C++ may also write and read state of its own, beside its SaveGame
// properties, through the same archive (which keeps references between objects by migration id);
// a class that implements it only in Blueprint uses it as a marker.
//
//   class AMyTurret : public AActor, public IHostMigratable
//   {
//       virtual void WriteMigrationState(FArchive& Ar) override { Ar << Heat << Target; }
//       virtual void ReadMigrationState(FArchive& Ar) override { Ar << Heat << Target; }
//   };
#pragma once

#include "CoreMinimal.h"
#include "UObject/Interface.h"
#include "HostMigratable.generated.h"

UINTERFACE(MinimalAPI, Blueprintable)
class UHostMigratable : public UInterface
{
	GENERATED_BODY()
};

class HOSTMIGRATIONCORE_API IHostMigratable
{
	GENERATED_BODY()

public:
	/** Writes state beyond the SaveGame properties, after them, when the object is saved. */
	virtual void WriteMigrationState(FArchive& Ar) { (void)Ar; }
	/** Reads what WriteMigrationState wrote, in the same order, when the object is loaded. */
	virtual void ReadMigrationState(FArchive& Ar) { (void)Ar; }
	/** Once the whole restore is complete (every object loaded and linked). */
	virtual void OnMigrationStateRestored() {}
};
