#include "HostMigrationSubsystem.h"

#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationLog.h"
#include "HostMigrationSubsystemState.h"
#include "MigrationIdComponent.h"

UHostMigrationSubsystem::UHostMigrationSubsystem()
	: MatchState(MakeUnique<FHostMigrationSubsystemState>())
{
}

UHostMigrationSubsystem::~UHostMigrationSubsystem() = default;

void UHostMigrationSubsystem::SetState(EHostMigrationState NewState)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::SetState"));
	if (NewState == State)
	{
		return;
	}
	State = NewState;
	StateEnterTime = FPlatformTime::Seconds();
}

void UHostMigrationSubsystem::NoteLevelActorDestroyed(const FGuid& Id)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::NoteLevelActorDestroyed"));
	// An array rather than a set: the snapshot lists the ids in a stable order, so an unchanged
	// list never looks changed to the order-sensitive global hash.
	if (Id.IsValid())
	{
		DestroyedLevelActorIds.AddUnique(Id);
	}
}

void UHostMigrationSubsystem::AddInactivePlayer(const FMigratedPlayerRecord& Record, float Seconds)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::AddInactivePlayer"));
	const FString Key = HostMigrationPlayerKey(Record.NetId);
	if (Key.IsEmpty() || !(Seconds > 0.0f))
	{
		return;
	}
	FHostMigrationInactivePlayer& Kept = MatchState->InactivePlayers.FindOrAdd(Key);
	Kept.Record = Record;
	Kept.Record.SecondsLeft = 0.0f;
	Kept.ExpiresAt = FPlatformTime::Seconds() + (double)Seconds;
}

int32 UHostMigrationSubsystem::GetNumInactivePlayers() const
{
	return MatchState->InactivePlayers.Num();
}

int32 UHostMigrationSubsystem::GetNumPlayersAwaited() const
{
	return MatchState->AwaitedPlayers.Num();
}

AActor* SpawnWithId(UWorld* World, UClass* Class, const FMigratedActorRecord& Record)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("SpawnWithId"));
	if (World == nullptr || Class == nullptr || !Class->IsChildOf(AActor::StaticClass()))
	{
		return nullptr;
	}
	FActorSpawnParameters Parameters;
	Parameters.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	Parameters.bDeferConstruction = true;
	AActor* Actor = World->SpawnActor(Class, &Record.Transform, Parameters);
	if (Actor == nullptr)
	{
		return nullptr;
	}
	// The id is set aside only while the actor's components register, so no other actor takes it.
	UMigrationIdComponent::SetSpawnId(Actor, Record.Id);
	Actor->FinishSpawning(Record.Transform);
	UMigrationIdComponent::SetSpawnId(nullptr, FGuid());
	return Actor;
}
