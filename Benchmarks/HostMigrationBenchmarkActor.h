// The actor the capture benchmarks place in a world: a migration id and N bytes of own state.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "MigrationIdComponent.h"
#include "HostMigrationBenchmarkActor.generated.h"

UCLASS()
class ABenchmarkMigratableActor : public AActor
{
	GENERATED_BODY()

public:
	ABenchmarkMigratableActor() { MigrationIdComponent = CreateDefaultSubobject<UMigrationIdComponent>(TEXT("MigrationId")); }

	UPROPERTY()
	UMigrationIdComponent* MigrationIdComponent = nullptr;

	UPROPERTY(SaveGame)
	TArray<uint8> Payload;
};
