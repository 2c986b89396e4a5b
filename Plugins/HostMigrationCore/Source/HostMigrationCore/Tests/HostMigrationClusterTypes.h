// What the cluster's match is made of: a crate whose state is a value and a block of bytes (so a
// world of them takes several chunks to send), and the game mode that gives players migratable
// pawns and player states.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "GameFramework/GameModeBase.h"
#include "MigrationIdComponent.h"
#include "HostMigrationClusterTypes.generated.h"

UCLASS()
class ATestStreamCrate : public AActor
{
	GENERATED_BODY()

public:
	ATestStreamCrate();

	UPROPERTY()
	UMigrationIdComponent* MigrationIdComponent = nullptr;

	UPROPERTY(SaveGame)
	int32 Value = 0;

	UPROPERTY(SaveGame)
	TArray<uint8> Blob;
};

/** Seen by every client and owned by one: a client component every other client can forge calls on. */
UCLASS()
class ATestSharedChannelActor : public AActor
{
	GENERATED_BODY()

public:
	ATestSharedChannelActor();

	UPROPERTY()
	class UHostMigrationClientComponent* ClientComponent = nullptr;
};

/** Records the reasons a subsystem raises with OnRemovedByHost. */
UCLASS()
class UTestRemovalLog : public UObject
{
	GENERATED_BODY()

public:
	TArray<FString> Reasons;

	UFUNCTION() void OnRemovedByHost(const FText& Reason) { Reasons.Add(Reason.ToString()); }
};

UCLASS()
class ATestClusterGameMode : public AGameModeBase
{
	GENERATED_BODY()

public:
	ATestClusterGameMode();
};
