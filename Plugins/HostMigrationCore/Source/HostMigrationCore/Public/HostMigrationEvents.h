// UHostMigrationEvents: objects that want to hear that their state is about to be saved for a
// migration, or that the restore after one is complete. Both events are Blueprint-native: a
// Blueprint implementation when the class has one, otherwise the C++ _Implementation.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Interface.h"
#include "HostMigrationEvents.generated.h"

UINTERFACE(MinimalAPI, Blueprintable)
class UHostMigrationEvents : public UInterface
{
	GENERATED_BODY()
};

class HOSTMIGRATIONCORE_API IHostMigrationEvents
{
	GENERATED_BODY()

public:
	/** Right before the object's state is saved; values written into SaveGame properties here are captured. */
	UFUNCTION(BlueprintNativeEvent, BlueprintCallable, Category = "Host Migration")
	void OnHostMigrationSave();

	/** Once the restore is complete. */
	UFUNCTION(BlueprintNativeEvent, BlueprintCallable, Category = "Host Migration")
	void OnHostMigrationRestored();
};
