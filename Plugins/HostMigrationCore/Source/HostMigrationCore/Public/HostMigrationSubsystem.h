// UHostMigrationSubsystem: host migration's one object per game instance. It holds the migration
// state machine and the match state that migrates: the host captures the match into snapshots
// from it, and the machine that takes over restores the world and the players from them.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/OnlineReplStructs.h"
#include "Misc/Guid.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "Templates/UniquePtr.h"
#include "HostMigrationSubsystem.generated.h"

class AActor;
class APawn;
class UClass;
class UWorld;
struct FHostMigrationSnapshot;
struct FMigratedActorRecord;
struct FMigratedPlayerRecord;
struct FHostMigrationSubsystemState;

/** Where a match stands with respect to host migration (one byte). */
UENUM(BlueprintType)
enum class EHostMigrationState : uint8
{
	/** No migration; the match runs normally. */
	Running = 0,
	/** The host was lost; the successor list is being walked. */
	Electing = 1,
	/** This machine travels to the match map as the new listen server. */
	BecomingHost = 2,
	/** Waiting for another candidate to announce itself. */
	WaitingForHost = 3,
	/** Connecting to a known new host. */
	Reconnecting = 4,
	/** The new host restored the world and waits for the players. */
	GracePeriod = 5,
	/** The migration could not continue. */
	Failed = 6,
	/** Reconnecting to the same host after a lost connection. */
	RejoiningHost = 7,
};

/** What the host tells every client about the match: its epoch, map and host. */
USTRUCT(BlueprintType)
struct HOSTMIGRATIONCORE_API FHostMigrationInfo
{
	GENERATED_BODY()

	/** Migration epoch; every completed migration starts a new one. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	int32 Epoch = 0;

	/** Path of the match's map, without a play-in-editor prefix. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	FString MapPath;

	/** The host's net id. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	FUniqueNetIdRepl HostId;

	/** The address clients connect to. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	FString HostAddress;
};

// ---------------------------------------------------------------------------------------------
// UHostMigrationSubsystem
// ---------------------------------------------------------------------------------------------

UCLASS()
class HOSTMIGRATIONCORE_API UHostMigrationSubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	UHostMigrationSubsystem();
	virtual ~UHostMigrationSubsystem() override;

	// -- state ----------------------------------------------------------------------------------

	EHostMigrationState GetState() const { return State; }
	/** Every state change goes through here; the same state again changes nothing. */
	void SetState(EHostMigrationState NewState);
	double GetStateEnterTime() const { return StateEnterTime; }

	const FHostMigrationInfo& GetMigrationInfo() const { return MigrationInfo; }
	/** The host builds the info before each send; a client takes the one the host sent. */
	void SetMigrationInfo(const FHostMigrationInfo& NewInfo) { MigrationInfo = NewInfo; }
	int32 GetEpoch() const { return MigrationInfo.Epoch; }
	/** Seconds that turn a game time of the old host's world into this world's (0 until a restore). */
	double GetMigratedWorldTimeOffset() const { return MigratedWorldTimeOffset; }
	double ToRestoredWorldTime(double SavedWorldTime) const { return SavedWorldTime + MigratedWorldTimeOffset; }

	// -- capturing the match ----------------------------------------------------------------------

	/** Appends the world's match state to Snapshot (hand it a new or emptied one). */
	void BuildSnapshot(UWorld* World, FHostMigrationSnapshot& Snapshot);
	FMigratedActorRecord MakeActorRecord(AActor* Actor) const;
	/** The game mode's URL options the new host keeps ("?Key=Value" pieces), or empty. */
	FString GetHostURLOptions(UWorld* World) const;
	/** Every live migratable actor of the world by migration id. */
	static TMap<FGuid, AActor*> GatherMigratableActors(UWorld* World);

	/** On a client that lost its host: moves the last snapshot's actors to where they are now. */
	void FreshenSnapshotFromWorld(UWorld* World);
	/** Puts a returning player's saved pawn state into the pawn the game spawned for them. */
	bool RestoreIntoPawn(UWorld* World, APawn* GamePawn, const FMigratedPlayerRecord& PlayerRecord);
	/** Re-makes a restored actor's owner, instigator, attachment and controller from its record. */
	void ApplyActorLinks(UWorld* World, AActor* Actor, const FMigratedActorRecord& Record, const TMap<FGuid, AActor*>& Actors);

	// -- match state kept across the match --------------------------------------------------------

	/** A level-placed actor was destroyed on this host; kept in destruction order, once each. */
	void NoteLevelActorDestroyed(const FGuid& Id);
	const TArray<FGuid>& GetDestroyedLevelActorIds() const { return DestroyedLevelActorIds; }
	/** Keeps a player's state for Seconds (nothing when Seconds is not above 0). */
	void AddInactivePlayer(const FMigratedPlayerRecord& Record, float Seconds);
	int32 GetNumInactivePlayers() const;
	int32 GetNumPlayersAwaited() const;

	/** The module's own state of the match (snapshots received and restored, kept players). */
	FHostMigrationSubsystemState& GetMatchState() { return *MatchState; }
	const FHostMigrationSubsystemState& GetMatchState() const { return *MatchState; }

protected:
	EHostMigrationState State = EHostMigrationState::Running;
	double StateEnterTime = 0.0;
	FHostMigrationInfo MigrationInfo;
	double MigratedWorldTimeOffset = 0.0;
	TArray<FGuid> DestroyedLevelActorIds;

private:
	TUniquePtr<FHostMigrationSubsystemState> MatchState;
};

/** Spawns Class at the record's transform so that its migration id component carries the record's id from registration on. */
HOSTMIGRATIONCORE_API AActor* SpawnWithId(UWorld* World, UClass* Class, const FMigratedActorRecord& Record);
