/*
 * Static helpers that give Blueprints and game code a view of host migration without holding its
 * objects. Most start from a world context object: it is resolved to a world, and the migration
 * questions go on from there to the game instance's subsystem. A step that finds nothing ends in
 * null or false, so callers need no checks of their own beforehand. No state is kept here; answers
 * come from the world, the subsystem or the id component at the time of the call.
 */
#include "HostMigrationBlueprintLibrary.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "HAL/IConsoleManager.h"
#include "HostMigrationLog.h"
#include "HostMigrationSubsystem.h"
#include "MigrationIdComponent.h"

namespace
{
	UWorld* WorldOf(const UObject* WorldContextObject)
	{
		UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationBlueprintLibrary::WorldOf"));
		// With LogAndReturnNull a context that leads to no world is logged and yields null rather
		// than asserting, so callers must test the result.
		return GEngine != nullptr ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	}

	UHostMigrationSubsystem* SubsystemOf(const UObject* WorldContextObject)
	{
		const UWorld* World = WorldOf(WorldContextObject);
		UGameInstance* GameInstance = World != nullptr ? World->GetGameInstance() : nullptr;
		// The subsystem belongs to the game instance, not the world, so the same one answers
		// before and after a map change.
		return GameInstance != nullptr ? GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
	}
}

AActor* UHostMigrationBlueprintLibrary::FindActorByMigrationId(const UObject* WorldContextObject, const FGuid& MigrationId)
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationBlueprintLibrary::FindActorByMigrationId"));
	UWorld* World = WorldOf(WorldContextObject);
	return World != nullptr ? UMigrationIdComponent::FindActorById(World, MigrationId) : nullptr;
}

FGuid UHostMigrationBlueprintLibrary::GetMigrationId(const AActor* Actor)
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationBlueprintLibrary::GetMigrationId"));
	// Reading a placed actor's id may store it on its component; the actor itself is not changed.
	return UMigrationIdComponent::GetIdForActor(const_cast<AActor*>(Actor));
}

bool UHostMigrationBlueprintLibrary::IsHostMigrationInProgress(const UObject* WorldContextObject)
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationBlueprintLibrary::IsHostMigrationInProgress"));
	const UHostMigrationSubsystem* Subsystem = SubsystemOf(WorldContextObject);
	return Subsystem != nullptr && Subsystem->IsMigrating();
}

// False without a subsystem, so a failure handler then treats the failure as an ordinary one.
bool UHostMigrationBlueprintLibrary::IsHostMigrationNetworkFailure(const UObject* WorldContextObject, ENetworkFailure::Type FailureType)
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationBlueprintLibrary::IsHostMigrationNetworkFailure"));
	const UHostMigrationSubsystem* Subsystem = SubsystemOf(WorldContextObject);
	return Subsystem != nullptr && Subsystem->IsMigrationNetworkFailure(FailureType);
}

bool UHostMigrationBlueprintLibrary::IsMigrationHost(const UObject* WorldContextObject)
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationBlueprintLibrary::IsMigrationHost"));
	const UWorld* World = WorldOf(WorldContextObject);
	// Judged by net mode alone: standalone, dedicated server and client worlds give false, whether
	// or not a migration is running.
	return World != nullptr && World->GetNetMode() == NM_ListenServer;
}

void UHostMigrationBlueprintLibrary::SetDebugOverlayVisible(bool bVisible)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationBlueprintLibrary::SetDebugOverlayVisible"));
	if (IConsoleVariable* Variable = IConsoleManager::Get().FindConsoleVariable(TEXT("HostMigration.Debug.Overlay")))
	{
		// Hiding writes -1, not 0. Set uses code priority here, so a value entered at the console
		// outranks it.
		Variable->Set(bVisible ? TEXT("1") : TEXT("-1"));
	}
}

FString UHostMigrationBlueprintLibrary::UniqueNetIdToString(const FUniqueNetIdRepl& PlayerId)
{
	// ToString on an invalid id would return a placeholder text, so the check gives callers an
	// empty string to test instead.
	return PlayerId.IsValid() ? PlayerId.ToString() : FString();
}
