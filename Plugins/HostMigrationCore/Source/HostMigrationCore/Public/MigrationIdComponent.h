// UMigrationIdComponent: the id that names an actor across machines, so that a snapshot taken on
// one host can be restored on another where every actor is a new object.
//
// Add it to every actor class whose state should survive a migration. An actor the map places gets
// an id computed from its level's package name and its own name, the same on every machine without
// network traffic; an actor spawned during play gets a random id from the machine with authority,
// and clients receive it once by replication; an actor the new host spawns from a snapshot record
// carries the record's id from registration on (SpawnWithId).
#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "Misc/Guid.h"
#include "MigrationIdComponent.generated.h"

class AActor;
class UWorld;

UCLASS(ClassGroup = (HostMigration), Config = Engine, meta = (BlueprintSpawnableComponent))
class HOSTMIGRATIONCORE_API UMigrationIdComponent : public UActorComponent
{
	GENERATED_BODY()

public:
	UMigrationIdComponent();

	/** The id; a level-placed actor's stable id is computed and stored on first use. Zero while a spawned actor waits for it. */
	FGuid GetMigrationId();
	/** Gives the component an id and moves its index entry there. */
	void SetMigrationId(const FGuid& NewId);
	/** The owner was loaded with its level rather than spawned during play. */
	bool IsPlacedInLevel() const;
	/** Takes the id SpawnWithId set aside for this component's owner, when it has none yet. */
	void TakeSpawnId();
	/** Enters the component in its world's index, under its id or as pending. */
	void UpdateIndex();
	void RemoveFromIndex();

	/** The migration id of the actor's component; zero without one. */
	static FGuid GetIdForActor(AActor* Actor);
	/** Sets aside the id that Actor's component takes while it registers; a null actor clears it. */
	static void SetSpawnId(AActor* Actor, const FGuid& Id);
	/** Moves the world's pending components that have an id by now under it. */
	static void ResolvePending(UWorld* World);
	/** Every live, indexed actor of the world by id. */
	static void GatherActors(UWorld* World, TMap<FGuid, AActor*>& OutActors);
	/**
	 * The id components of the same actors in the same order, each with its owner at the same
	 * place of OutOwners, without the map: a capture walks them once and reads each actor's id and
	 * owner where the index holds them instead of finding them again.
	 */
	static void GatherComponents(UWorld* World, TArray<UMigrationIdComponent*>& OutComponents, TArray<AActor*>& OutOwners);
	static AActor* FindActorById(UWorld* World, const FGuid& Id);

	/** The stable id of a placed actor: MD5 of "<package without PIE prefix>.<actor name>" as UTF-16LE. */
	static FGuid MakeStableId(const FString& PackageName, const FString& ActorName);

	virtual void OnRegister() override;
	virtual void OnUnregister() override;
	virtual void BeginPlay() override;
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	virtual void GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const override;

	/** The id arrived from the authority. */
	UFUNCTION()
	void OnRep_MigrationId();

	/** The id; all-zero means none yet. Replicated once, with the component's first replication. */
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, ReplicatedUsing = OnRep_MigrationId, Category = "Host Migration")
	FGuid MigrationId;

private:
	/** The world the component is indexed in, the id it is indexed under (zero while pending). */
	TWeakObjectPtr<UWorld> IndexedWorld;
	FGuid IndexedId;
	bool bIndexed = false;
};
