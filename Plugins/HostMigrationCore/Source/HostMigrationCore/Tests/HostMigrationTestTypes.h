// Small migratable classes the capture and restore tests place, spawn and load: an actor with
// SaveGame values, every kind of reference, a plain property that must not travel, native state
// of its own, and a component with state.
#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "GameFramework/Actor.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerState.h"
#include "HostMigratable.h"
#include "HostMigrationEvents.h"
#include "MigrationIdComponent.h"
#include "HostMigrationTestTypes.generated.h"

UCLASS()
class UTestChargeComponent : public UActorComponent
{
	GENERATED_BODY()

public:
	UPROPERTY(SaveGame)
	int32 Charge = 0;

	/** Not SaveGame: stays on the machine that set it. */
	UPROPERTY()
	int32 LocalOnly = 0;
};

/** Has no state worth saving. */
UCLASS()
class UTestPlainComponent : public UActorComponent
{
	GENERATED_BODY()

public:
	UPROPERTY()
	int32 Unsaved = 0;
};

UCLASS()
class ATestMigratableActor : public AActor, public IHostMigratable, public IHostMigrationEvents
{
	GENERATED_BODY()

public:
	ATestMigratableActor();

	virtual void WriteMigrationState(FArchive& Ar) override;
	virtual void ReadMigrationState(FArchive& Ar) override;
	virtual void OnMigrationStateRestored() override { ++RestoredNotices; }
	virtual void OnHostMigrationSave_Implementation() override { ++SaveNotices; SavedAtNotice = SaveNotices; }

	UPROPERTY()
	UMigrationIdComponent* MigrationIdComponent = nullptr;

	UPROPERTY()
	UTestChargeComponent* ChargeComponent = nullptr;

	UPROPERTY(SaveGame)
	int32 Score = 0;

	UPROPERTY(SaveGame)
	FString Label;

	/** Written by the save notice, so it shows the notice runs before the properties are read. */
	UPROPERTY(SaveGame)
	int32 SavedAtNotice = 0;

	UPROPERTY(SaveGame)
	AActor* Target = nullptr;

	UPROPERTY(SaveGame)
	UTestChargeComponent* TargetComponent = nullptr;

	UPROPERTY(SaveGame)
	APlayerState* FavouritePlayer = nullptr;

	UPROPERTY(SaveGame)
	UObject* Asset = nullptr;

	/** A reference whose class the bytes may not honour. */
	UPROPERTY(SaveGame)
	ATestMigratableActor* Twin = nullptr;

	UPROPERTY()
	int32 PlainValue = 0;

	/** Native state, written by WriteMigrationState only. */
	FString NativeNote;
	AActor* NativeTarget = nullptr;

	int32 SaveNotices = 0;
	int32 RestoredNotices = 0;
};

/** A player state with a SaveGame value. */
UCLASS()
class ATestMigratablePlayerState : public APlayerState
{
	GENERATED_BODY()

public:
	UPROPERTY(SaveGame)
	int32 Kills = 0;
};

/** A player's pawn with a migration id and SaveGame state. */
UCLASS()
class ATestMigratablePawn : public APawn
{
	GENERATED_BODY()

public:
	ATestMigratablePawn();

	UPROPERTY()
	UMigrationIdComponent* MigrationIdComponent = nullptr;

	UPROPERTY(SaveGame)
	int32 Health = 100;
};

/** Another pawn class, for a game that spawns something else than was saved. */
UCLASS()
class ATestOtherPawn : public APawn
{
	GENERATED_BODY()

public:
	ATestOtherPawn();

	UPROPERTY()
	UMigrationIdComponent* MigrationIdComponent = nullptr;
};

/** An actor the host spawns during play and replicates to its clients. */
UCLASS()
class ATestReplicatedCrate : public AActor
{
	GENERATED_BODY()

public:
	ATestReplicatedCrate();

	UPROPERTY()
	UMigrationIdComponent* MigrationIdComponent = nullptr;
};
