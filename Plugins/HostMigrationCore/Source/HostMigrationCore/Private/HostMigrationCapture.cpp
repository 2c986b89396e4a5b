// The subsystem's side of capturing the match: snapshots of the world on the host, the client's
// refresh of its last snapshot, and the links and pawn state a restore puts back.
#include "HostMigrationSubsystem.h"

#include "Components/SceneComponent.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/Controller.h"
#include "GameFramework/GameMode.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationArchive.h"
#include "HostMigrationLog.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystemState.h"
#include "HostMigrationTrace.h"
#include "HostMigrationTypes.h"
#include "MigrationIdComponent.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	FTransform RootTransform(const AActor* Actor)
	{
		const USceneComponent* Root = Actor ? Actor->GetRootComponent() : nullptr;
		return Root ? Root->GetComponentTransform() : FTransform::Identity;
	}

	/**
	 * The path of the object's class (empty without one). A capture asks it for every actor, so
	 * paths are kept per class; the reference is good until the next call.
	 */
	const FString& ClassPathOf(const UObject* Object)
	{
		static const FString NoPath;
		UClass* Class = Object ? Object->GetClass() : nullptr;
		if (Class == nullptr)
		{
			return NoPath;
		}
		struct FKnownPath
		{
			TWeakObjectPtr<UClass> Class;
			FString Path;
		};
		static TMap<const UClass*, FKnownPath> KnownPaths;
		FKnownPath& Known = KnownPaths.FindOrAdd(Class);
		// A class that went away may have left its address to a new one.
		if (Known.Class.Get() != Class)
		{
			Known.Class = Class;
			Known.Path = Class->GetPathName();
		}
		return Known.Path;
	}

	/**
	 * What one capture has found out so far. Nothing unloads a class in the middle of a capture, so
	 * the last actor class's path holds for the next actor of that class without asking again.
	 */
	struct FCapturePass
	{
		const UClass* LastClass = nullptr;
		FString LastClassPath;
		bool bLastClassIsPawn = false;

		/** The actor's class path; AsPawn then answers for this actor. */
		const FString& ActorClassPath(const AActor* Actor)
		{
			const UClass* Class = Actor->GetClass();
			if (Class != LastClass || Class == nullptr)
			{
				LastClass = Class;
				LastClassPath = ClassPathOf(Actor);
				bLastClassIsPawn = Class != nullptr && Class->IsChildOf(APawn::StaticClass());
			}
			return LastClassPath;
		}

		/** The actor last given to ActorClassPath as a pawn, or null when it is none. */
		APawn* AsPawn(AActor* Actor) const
		{
			return bLastClassIsPawn ? static_cast<APawn*>(Actor) : nullptr;
		}
	};

	/** The migration id of an actor that may be missing (zero without one), as GetIdForActor gives it. */
	FGuid IdOfActor(AActor* Actor)
	{
		return Actor != nullptr ? UMigrationIdComponent::GetIdForActor(Actor) : FGuid();
	}

	/**
	 * Writes every field of Record from Actor, whose id component is IdComponent (null without
	 * one); bPlacedInLevel is what that component's IsPlacedInLevel says. The record may hold an
	 * earlier capture: each field is assigned (the optional ones cleared first), so its strings and
	 * state buffer are reused and nothing of the earlier actor stays behind.
	 */
	void CaptureActorInto(AActor* Actor, UMigrationIdComponent* IdComponent, bool bPlacedInLevel, FCapturePass& Pass, FMigratedActorRecord& Record)
	{
		if (Actor == nullptr)
		{
			Record = FMigratedActorRecord();
			return;
		}
		// A component's id, once it has one, is what GetMigrationId gives; only a placed actor's
		// first ask works it out.
		Record.Id = IdComponent == nullptr ? FGuid() : IdComponent->MigrationId.IsValid() ? IdComponent->MigrationId : IdComponent->GetMigrationId();
		Record.ClassPath = Pass.ActorClassPath(Actor);
		Record.Transform = RootTransform(Actor);
		Record.bSpawnedAtRuntime = IdComponent == nullptr || !bPlacedInLevel;

		Record.ControllingPlayerId = FUniqueNetIdRepl();
		Record.ControllerId = FGuid();
		Record.ControllerClassPath.Reset();
		if (APawn* Pawn = Pass.AsPawn(Actor))
		{
			if (Pawn->IsPlayerControlled() && Pawn->GetPlayerState() != nullptr)
			{
				Record.ControllingPlayerId = Pawn->GetPlayerState()->GetUniqueId();
			}
			AController* Controller = Pawn->GetController();
			if (Controller != nullptr && !Controller->IsA<APlayerController>())
			{
				Record.ControllerId = UMigrationIdComponent::GetIdForActor(Controller);
				if (!Record.ControllerId.IsValid())
				{
					Record.ControllerClassPath = ClassPathOf(Controller);
				}
			}
		}

		Record.OwnerId = FGuid();
		Record.OwningPlayerId = FUniqueNetIdRepl();
		if (AActor* Owner = Actor->GetOwner())
		{
			Record.OwnerId = UMigrationIdComponent::GetIdForActor(Owner);
			const APlayerController* OwningController = Cast<APlayerController>(Owner);
			if (!Record.OwnerId.IsValid() && OwningController != nullptr && OwningController->GetPlayerState() != nullptr)
			{
				Record.OwningPlayerId = OwningController->GetPlayerState()->GetUniqueId();
			}
		}
		Record.InstigatorId = IdOfActor(Actor->GetInstigator());

		Record.AttachParentId = FGuid();
		Record.AttachComponent.Reset();
		Record.AttachSocket.Reset();
		const USceneComponent* Root = Actor->GetRootComponent();
		USceneComponent* Parent = Root ? Root->GetAttachParent() : nullptr;
		AActor* ParentActor = Parent ? Parent->GetOwner() : nullptr;
		const FGuid ParentId = IdOfActor(ParentActor);
		if (ParentId.IsValid() && ParentActor != Actor)
		{
			Record.AttachParentId = ParentId;
			if (Parent != ParentActor->GetRootComponent())
			{
				Record.AttachComponent = Parent->GetName();
			}
			const FName Socket = Root->GetAttachSocketName();
			if (!Socket.IsNone())
			{
				Record.AttachSocket = Socket.ToString();
			}
		}

		HostMigration::SaveObject(Actor, Record.State);
	}
}

TMap<FGuid, AActor*> UHostMigrationSubsystem::GatherMigratableActors(UWorld* World)
{
	HOST_MIGRATION_TRACE(TEXT("UHostMigrationSubsystem::GatherMigratableActors"));
	return HostMigration::BuildActorMap(World);
}

FString UHostMigrationSubsystem::GetHostURLOptions(UWorld* World) const
{
	HOST_MIGRATION_TRACE(TEXT("UHostMigrationSubsystem::GetHostURLOptions"));
	const AGameModeBase* GameMode = World ? World->GetAuthGameMode() : nullptr;
	const UHostMigrationSettings* Settings = GetDefault<UHostMigrationSettings>();
	FString Result;
	if (GameMode == nullptr || Settings == nullptr || !Settings->bKeepHostURLOptions)
	{
		return Result;
	}
	TArray<FString> Pieces;
	GameMode->OptionsString.ParseIntoArray(Pieces, TEXT("?"), true);
	for (const FString& Piece : Pieces)
	{
		int32 Equals = INDEX_NONE;
		const FString Key = Piece.FindChar(TEXT('='), Equals) ? Piece.Left(Equals) : Piece;
		if (!Settings->SkippedHostURLOptions.Contains(Key))
		{
			Result += TEXT("?");
			Result += Piece;
		}
	}
	return Result;
}

FMigratedActorRecord UHostMigrationSubsystem::MakeActorRecord(AActor* Actor) const
{
	FHostMigrationTraceScope TraceScope;
	HOST_MIGRATION_TRACE(TEXT("UHostMigrationSubsystem::MakeActorRecord"));
	FMigratedActorRecord Record;
	FCapturePass Pass;
	UMigrationIdComponent* IdComponent = Actor ? Actor->FindComponentByClass<UMigrationIdComponent>() : nullptr;
	CaptureActorInto(Actor, IdComponent, IdComponent != nullptr && IdComponent->IsPlacedInLevel(), Pass, Record);
	return Record;
}

void UHostMigrationSubsystem::BuildSnapshot(UWorld* World, FHostMigrationSnapshot& Snapshot)
{
	FHostMigrationTraceScope TraceScope;
	HOST_MIGRATION_TRACE(TEXT("UHostMigrationSubsystem::BuildSnapshot"));
	if (World == nullptr)
	{
		return;
	}
	Snapshot.Epoch = MigrationInfo.Epoch;
	Snapshot.MapPath = MigrationInfo.MapPath;
	Snapshot.HostURLOptions = GetHostURLOptions(World);
	Snapshot.WorldTime = World->GetTimeSeconds();

	// The actors in the order the id index lists them, as GatherMigratableActors would give them,
	// without building and walking a map of the whole match first; each with the id component the
	// index holds, rather than searching the actor's components for it again. Each is captured into
	// the record already at its place: a host that keeps its snapshot between captures reuses every
	// record's strings and buffers instead of freeing the last capture and allocating this one.
	// Every actor (and player state, game state and game mode) of the capture is saved with its
	// class's answers asked once.
	HostMigration::FSaveClassScope SaveClasses;
	TArray<UMigrationIdComponent*> Components;
	TArray<AActor*> Owners;
	UMigrationIdComponent::GatherComponents(World, Components, Owners);
	Snapshot.Actors.SetNum(Components.Num());
	FCapturePass Pass;
	for (int32 Index = 0; Index < Components.Num(); ++Index)
	{
		HOST_MIGRATION_TRACE(TEXT("UHostMigrationSubsystem::MakeActorRecord"));
		// The owner is the component's (the index gives both), so whether it was placed in the
		// level is what the component's IsPlacedInLevel would find.
		AActor* Owner = Owners[Index];
		CaptureActorInto(Owner, Components[Index], Owner->IsNetStartupActor(), Pass, Snapshot.Actors[Index]);
	}
	Snapshot.DestroyedActorIds = DestroyedLevelActorIds;

	int32 NumPlayers = 0;
	AGameStateBase* GameState = World->GetGameState();
	if (GameState != nullptr)
	{
		for (APlayerState* PlayerState : GameState->PlayerArray)
		{
			if (!IsValid(PlayerState) || PlayerState->IsABot() || !PlayerState->GetUniqueId().IsValid())
			{
				continue;
			}
			if (NumPlayers == Snapshot.Players.Num())
			{
				Snapshot.Players.AddDefaulted();
			}
			FMigratedPlayerRecord& Player = Snapshot.Players[NumPlayers++];
			Player.NetId = PlayerState->GetUniqueId();
			Player.PawnId = UMigrationIdComponent::GetIdForActor(PlayerState->GetPawn());
			Player.SecondsLeft = 0.0f;
			Player.SavedActors.Reset();
			HostMigration::SaveObject(PlayerState, Player.State);
		}
	}
	Snapshot.Players.SetNum(NumPlayers);
	HostMigration::SaveObject(GameState, Snapshot.GameStateState);

	AGameModeBase* GameMode = World->GetAuthGameMode();
	HostMigration::SaveObject(GameMode, Snapshot.GameModeState);
	Snapshot.MatchState.Reset();
	if (const AGameMode* MatchGameMode = Cast<AGameMode>(GameMode))
	{
		Snapshot.MatchState = MatchGameMode->GetMatchState().ToString();
	}

	Snapshot.InactivePlayers.Reset();
	const double Now = FPlatformTime::Seconds();
	for (const TPair<FString, FHostMigrationInactivePlayer>& Entry : MatchState->InactivePlayers)
	{
		FMigratedPlayerRecord& Kept = Snapshot.InactivePlayers.Add_GetRef(Entry.Value.Record);
		Kept.SecondsLeft = (float)FMath::Max(0.0, Entry.Value.ExpiresAt - Now);
	}

	// A host lost during its grace period leaves the next host the players who had not come back.
	if (State == EHostMigrationState::GracePeriod && MatchState->RestoreSnapshot.IsSet())
	{
		const float Timeout = GetDefault<UHostMigrationSettings>()->InactivePlayerTimeout;
		for (const FUniqueNetIdRepl& Awaited : MatchState->AwaitedPlayers)
		{
			if (const FMigratedPlayerRecord* Saved = MatchState->RestoreSnapshot->FindPlayer(Awaited))
			{
				Snapshot.InactivePlayers.Add_GetRef(*Saved).SecondsLeft = Timeout;
			}
		}
	}
}

void UHostMigrationSubsystem::FreshenSnapshotFromWorld(UWorld* World)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::FreshenSnapshotFromWorld"));
	const TMap<FGuid, AActor*> Actors = GatherMigratableActors(World);
	for (FMigratedActorRecord& Record : MatchState->ReceivedSnapshot.Actors)
	{
		if (AActor* const* Found = Actors.Find(Record.Id))
		{
			Record.Transform = RootTransform(*Found);
		}
	}
	// The snapshot no longer matches what the host sent, so no delta may be applied onto it.
	MatchState->AppliedSequence = -1;
}

bool UHostMigrationSubsystem::RestoreIntoPawn(UWorld* World, APawn* GamePawn, const FMigratedPlayerRecord& PlayerRecord)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::RestoreIntoPawn"));
	if (World == nullptr || GamePawn == nullptr)
	{
		return false;
	}
	TMap<FGuid, AActor*> Actors = GatherMigratableActors(World);
	const FString GamePawnClassPath = ClassPathOf(GamePawn);

	APawn* SavedPawn = nullptr;
	FMigratedActorRecord Saved;
	AActor* const* Found = PlayerRecord.PawnId.IsValid() ? Actors.Find(PlayerRecord.PawnId) : nullptr;
	APawn* Candidate = Found ? Cast<APawn>(*Found) : nullptr;
	if (Candidate != nullptr && Candidate != GamePawn && !Candidate->IsPlayerControlled())
	{
		SavedPawn = Candidate;
		Saved = MakeActorRecord(SavedPawn);
	}
	else if (PlayerRecord.SavedActors.Num() == 1)
	{
		Saved = PlayerRecord.SavedActors[0];
	}
	else
	{
		return false;
	}

	if (Saved.ClassPath != GamePawnClassPath)
	{
		UE_LOG(LogHostMigration, Warning, TEXT("The game spawned %s, but the saved pawn is %s; keeping the game's pawn"), *GamePawnClassPath, *EscapeForLog(Saved.ClassPath));
		return false;
	}

	if (SavedPawn != nullptr)
	{
		if (AController* Controller = SavedPawn->GetController())
		{
			Controller->UnPossess();
		}
		Actors.Remove(PlayerRecord.PawnId);
		SavedPawn->Destroy();
	}
	GamePawn->TeleportTo(Saved.Transform.GetLocation(), Saved.Transform.Rotator(), false, true);
	const FGuid Id = PlayerRecord.PawnId.IsValid() ? PlayerRecord.PawnId : Saved.Id;
	if (UMigrationIdComponent* IdComponent = GamePawn->FindComponentByClass<UMigrationIdComponent>())
	{
		IdComponent->SetMigrationId(Id);
	}
	Actors.Add(Id, GamePawn);
	FHostMigrationRestoreContext Context;
	Context.World = World;
	Context.Actors = Actors;
	HostMigration::LoadObject(GamePawn, Saved.State, &Context);
	ApplyActorLinks(World, GamePawn, Saved, Actors);
	HostMigration::NotifyRestored(GamePawn);
	return true;
}

void UHostMigrationSubsystem::ApplyActorLinks(UWorld* World, AActor* Actor, const FMigratedActorRecord& Record, const TMap<FGuid, AActor*>& Actors)
{
	HOST_MIGRATION_TRACE(TEXT("ApplyActorLinks"));
	if (World == nullptr || Actor == nullptr)
	{
		return;
	}
	auto FindById = [&Actors](const FGuid& Id) -> AActor*
	{
		AActor* const* Found = Id.IsValid() ? Actors.Find(Id) : nullptr;
		return Found && IsValid(*Found) ? *Found : nullptr;
	};

	// Owner: by id, else the player controller of the owning player.
	AActor* NewOwner = FindById(Record.OwnerId);
	if (NewOwner == nullptr && Record.OwningPlayerId.IsValid())
	{
		HOST_MIGRATION_TRACE(TEXT("FindPlayerControllerById"));
		for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
		{
			APlayerController* Controller = It->Get();
			// A controller on its way out (its player is leaving) never becomes an owner.
			if (Controller != nullptr && !Controller->IsActorBeingDestroyed() && Controller->GetPlayerState() != nullptr
				&& Controller->GetPlayerState()->GetUniqueId() == Record.OwningPlayerId)
			{
				NewOwner = Controller;
				break;
			}
		}
	}
	if (NewOwner != nullptr && NewOwner != Actor && NewOwner != Actor->GetOwner())
	{
		Actor->SetOwner(NewOwner);
	}

	APawn* NewInstigator = Cast<APawn>(FindById(Record.InstigatorId));
	if (NewInstigator != nullptr && NewInstigator != Actor->GetInstigator())
	{
		Actor->SetInstigator(NewInstigator);
	}

	AActor* Parent = FindById(Record.AttachParentId);
	USceneComponent* Root = Actor->GetRootComponent();
	if (Parent != nullptr && Parent != Actor && Root != nullptr)
	{
		USceneComponent* ParentComponent = Record.AttachComponent.IsEmpty()
			? Parent->GetRootComponent()
			: Cast<USceneComponent>(HostMigration::FindComponentByName(Parent, Record.AttachComponent));
		const FName Socket = Record.AttachSocket.IsEmpty() ? NAME_None : FName(*Record.AttachSocket);
		if (ParentComponent == nullptr)
		{
			UE_LOG(LogHostMigration, Warning, TEXT("Could not reattach %s: %s has no component %s"), *Actor->GetName(), *Parent->GetName(), *EscapeForLog(Record.AttachComponent));
		}
		else if (Root->GetAttachParent() != ParentComponent || Root->GetAttachSocketName() != Socket)
		{
			Root->AttachToComponent(ParentComponent, FAttachmentTransformRules::KeepWorldTransform, Socket);
		}
	}

	APawn* Pawn = Cast<APawn>(Actor);
	if (Pawn == nullptr || Pawn->IsPlayerControlled())
	{
		return;
	}
	if (AController* SavedController = Cast<AController>(FindById(Record.ControllerId)))
	{
		if (SavedController->GetPawn() == Pawn)
		{
			return;
		}
		if (AController* OldController = Pawn->GetController())
		{
			OldController->UnPossess();
			if (!UMigrationIdComponent::GetIdForActor(OldController).IsValid())
			{
				OldController->Destroy();
			}
		}
		SavedController->Possess(Pawn);
		return;
	}
	if (!Record.ControllerClassPath.IsEmpty() && Pawn->GetController() == nullptr)
	{
		UClass* ControllerClass = StaticLoadClass(AController::StaticClass(), nullptr, *Record.ControllerClassPath, nullptr, LOAD_NoWarn | LOAD_Quiet);
		if (ControllerClass == nullptr || ControllerClass->IsChildOf(APlayerController::StaticClass()))
		{
			UE_LOG(LogHostMigration, Warning, TEXT("Could not load controller class %s for %s"), *EscapeForLog(Record.ControllerClassPath), *Pawn->GetName());
			return;
		}
		FActorSpawnParameters Parameters;
		Parameters.OverrideLevel = Pawn->GetLevel();
		Parameters.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
		const FVector Location = Pawn->GetActorLocation();
		const FRotator Rotation = Pawn->GetActorRotation();
		if (AController* NewController = Cast<AController>(World->SpawnActor(ControllerClass, &Location, &Rotation, Parameters)))
		{
			NewController->Possess(Pawn);
		}
	}
}
