// UHostMigrationBlueprintLibrary: static helpers for game content: actors by migration id, whether
// a migration is under way or a network failure belongs to one, whether this world hosts, the
// debug overlay switch and the text of a player id.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"
#include "GameFramework/OnlineReplStructs.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "Misc/Guid.h"
#include "HostMigrationBlueprintLibrary.generated.h"

class AActor;

UCLASS()
class HOSTMIGRATIONCORE_API UHostMigrationBlueprintLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	/** The live actor that carries this migration id in the context's world; none without a world. */
	UFUNCTION(BlueprintCallable, Category = "Host Migration", meta = (WorldContext = "WorldContextObject"))
	static AActor* FindActorByMigrationId(const UObject* WorldContextObject, const FGuid& MigrationId);

	/** The actor's migration id; all zero when it has no migration id component. */
	UFUNCTION(BlueprintPure, Category = "Host Migration")
	static FGuid GetMigrationId(const AActor* Actor);

	UFUNCTION(BlueprintPure, Category = "Host Migration", meta = (WorldContext = "WorldContextObject"))
	static bool IsHostMigrationInProgress(const UObject* WorldContextObject);

	/** Whether the game should leave this network failure to host migration. */
	UFUNCTION(BlueprintPure, Category = "Host Migration", meta = (WorldContext = "WorldContextObject"))
	static bool IsHostMigrationNetworkFailure(const UObject* WorldContextObject, ENetworkFailure::Type FailureType);

	/** The context's world runs as a listen server. */
	UFUNCTION(BlueprintPure, Category = "Host Migration", meta = (WorldContext = "WorldContextObject"))
	static bool IsMigrationHost(const UObject* WorldContextObject);

	/** Shows or hides the debug overlay whatever the settings say. */
	UFUNCTION(BlueprintCallable, Category = "Host Migration")
	static void SetDebugOverlayVisible(bool bVisible);

	/** The id's text; empty for an empty id. */
	UFUNCTION(BlueprintPure, Category = "Host Migration")
	static FString UniqueNetIdToString(const FUniqueNetIdRepl& PlayerId);
};
