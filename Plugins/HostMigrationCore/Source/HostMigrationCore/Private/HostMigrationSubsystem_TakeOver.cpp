// Taking over as the new host: the restore point as the match map's actors are initialized (or
// once the game reports it is ready), the world and its players put back from the snapshot, the
// pause and the grace period in which the other players return.
#include "HostMigrationSubsystem.h"

#include "Components/SceneComponent.h"
#include "Engine/World.h"
#include "GameFramework/Controller.h"
#include "GameFramework/GameMode.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationArchive.h"
#include "HostMigrationLog.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystemState.h"
#include "MigrationIdComponent.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	const UHostMigrationSettings* Settings() { return GetDefault<UHostMigrationSettings>(); }

	/** PC possesses Pawn, taking it from a controller that is not a player's and letting its own other pawn go. */
	void TakePawn(APlayerController* Controller, APawn* Pawn)
	{
		// Read before Possess, which replaces the controller's pawn; afterwards the old one could
		// not be found through the controller.
		APawn* Previous = Controller->GetPawn();
		if (AController* Current = Pawn->GetController(); Current != nullptr && Current != Controller)
		{
			Current->UnPossess();
		}
		Controller->Possess(Pawn);
		// The pawn left behind would stand in the world without a player. The second test keeps
		// the pawn from being destroyed when the controller already had it.
		if (Previous != nullptr && Previous != Pawn)
		{
			Previous->Destroy();
		}
	}
}

// ---------------------------------------------------------------------------------------------
// The restore point
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::OnWorldInitializedActors(const UWorld::FActorsInitializedParams& Params)
{
	// Restores the world as soon as its actors are initialized, or, if the game wants to prepare
	// first, starts hosting and leaves the restore to NotifyGameReady or the timeout. Worlds other
	// than our listen server in the BecomingHost state are ignored.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::OnWorldInitializedActors"));
	UWorld* World = Params.World;
	if (State != EHostMigrationState::BecomingHost || !MatchState->RestoreSnapshot.IsSet() || !IsOurWorld(World) || World->GetNetMode() != NM_ListenServer)
	{
		return;
	}
	const UHostMigrationSettings* Config = Settings();
	if (!Config->bWaitForGameReady || bGameReadyNotified)
	{
		RestoreWorld(World);
		return;
	}
	UE_LOG(LogHostMigration, Log, TEXT("Waiting for Notify Game Ready before restoring (up to %.0fs)"), Config->GameReadyTimeout);
	bWaitingForGameReady = true;
	GameReadyWorld = World;
	FTSTicker::RemoveTicker(GameReadyTimeoutHandle);
	TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
	const float Timeout = Config->GameReadyTimeout;
	// A negative timeout is raised to zero, so the restore then happens on the next tick of the
	// ticker. The lambda holds the subsystem weakly, as the core ticker can outlive it.
	GameReadyTimeoutHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationGameReady"), FMath::Max(Timeout, 0.0f), [WeakThis, Timeout](float)
		{
			UHostMigrationSubsystem* Self = WeakThis.Get();
			if (Self == nullptr)
			{
				return false;
			}
			// Returning false below already removes this ticker, so the handle is dropped before
			// StopWaitingForGameReady could use it to remove the ticker that is running.
			Self->GameReadyTimeoutHandle.Reset();
			if (Self->bWaitingForGameReady)
			{
				UE_LOG(LogHostMigration, Warning, TEXT("Notify Game Ready was not called within %.0fs; restoring anyway"), Timeout);
				if (UWorld* Waiting = Self->GameReadyWorld.Get())
				{
					Self->FinishDeferredRestore(Waiting);
				}
				else
				{
					// The world we waited for is gone, so there is nothing to restore into and
					// just the waiting state is cleared.
					Self->StopWaitingForGameReady();
				}
			}
			return false;
		});
	// Hosting starts before the restore with an info that carries nothing but the epoch of the
	// snapshot. Players who log in meanwhile get their component in OnPostLogin and are restored
	// later.
	FHostMigrationInfo Fresh;
	Fresh.Epoch = MatchState->RestoreSnapshot->Epoch;
	MigrationInfo = Fresh;
	StartHosting(World);
}

void UHostMigrationSubsystem::NotifyGameReady()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::NotifyGameReady"));
	// Remembered even when nothing is waiting yet: if the game reports ready before the actors are
	// initialized, OnWorldInitializedActors restores at once.
	bGameReadyNotified = true;
	if (!bWaitingForGameReady)
	{
		return;
	}
	UWorld* Waiting = GameReadyWorld.Get();
	if (Waiting != nullptr && State == EHostMigrationState::BecomingHost && MatchState->RestoreSnapshot.IsSet())
	{
		UE_LOG(LogHostMigration, Log, TEXT("Game ready; restoring"));
		FinishDeferredRestore(Waiting);
	}
	else
	{
		// The world is gone or the takeover is no longer under way, so the wait ends without a
		// restore.
		StopWaitingForGameReady();
	}
}

void UHostMigrationSubsystem::StopWaitingForGameReady()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::StopWaitingForGameReady"));
	bWaitingForGameReady = false;
	GameReadyWorld.Reset();
	FTSTicker::RemoveTicker(GameReadyTimeoutHandle);
	GameReadyTimeoutHandle.Reset();
}

void UHostMigrationSubsystem::FinishDeferredRestore(UWorld* World)
{
	// Does late what would have happened at map start. The order matters: the world comes first,
	// then the players already logged in, then hosting, the match state and the pause. Both
	// NotifyGameReady and the timeout end up here.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::FinishDeferredRestore"));
	// Must precede the logins below, because OnPostLogin returns early while bWaitingForGameReady
	// is set.
	StopWaitingForGameReady();
	if (State != EHostMigrationState::BecomingHost || !MatchState->RestoreSnapshot.IsSet() || World == nullptr || World->GetNetMode() != NM_ListenServer)
	{
		return;
	}
	RestoreWorld(World);
	if (AGameModeBase* GameMode = World->GetAuthGameMode())
	{
		// Copied first, since restoring a player runs game code that may add or remove controllers
		// while the world's own list is being walked.
		TArray<APlayerController*> Controllers;
		for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
		{
			if (APlayerController* Controller = It->Get())
			{
				Controllers.Add(Controller);
			}
		}
		for (APlayerController* Controller : Controllers)
		{
			// These players logged in before the restore. RestoreWorld has now set GracePeriod and
			// filled the awaited players, so this second call finds their records.
			OnPostLogin(GameMode, Controller);
		}
	}
	StartHosting(World);
	ApplyMatchState(World);
	// Checked again because the logins above may have brought back the last awaited player and
	// finished the migration, in which case there is nothing to pause for.
	if (State == EHostMigrationState::GracePeriod)
	{
		PauseForGracePeriod(World);
	}
	UpdateOverlay();
}

// ---------------------------------------------------------------------------------------------
// Pause and grace period
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::PauseForGracePeriod(UWorld* World)
{
	// Pauses the game through the first player controller, as SetPause needs one to act for.
	// Without a controller or a game mode the grace period simply runs unpaused.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::PauseForGracePeriod"));
	if (!Settings()->bPauseDuringGracePeriod || bPausedForMigration || World == nullptr)
	{
		return;
	}
	AGameModeBase* GameMode = World->GetAuthGameMode();
	APlayerController* First = World->GetFirstPlayerController();
	if (GameMode == nullptr || First == nullptr)
	{
		return;
	}
	TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
	const bool bPaused = GameMode->SetPause(First, FCanUnpause::CreateLambda([WeakThis]()
		{
			const UHostMigrationSubsystem* Self = WeakThis.Get();
			// While the grace period lasts the answer is no, so a player cannot lift this pause.
			// If the subsystem is gone the answer is yes, so the game does not stay paused for
			// good.
			return Self == nullptr || Self->State != EHostMigrationState::GracePeriod;
		}));
	// SetPause can refuse. The flag records a pause of our own, so ReleaseMigrationPause does not
	// clear one that something else set.
	if (bPaused)
	{
		bPausedForMigration = true;
		UE_LOG(LogHostMigration, Log, TEXT("Paused while players reconnect"));
	}
}

void UHostMigrationSubsystem::ReleaseMigrationPause()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::ReleaseMigrationPause"));
	if (!bPausedForMigration)
	{
		return;
	}
	bPausedForMigration = false;
	UWorld* World = GetGameWorld();
	if (AGameModeBase* GameMode = World ? World->GetAuthGameMode() : nullptr)
	{
		// State must have left GracePeriod by now. ClearPause asks the delegate given to SetPause
		// and keeps the pause if it answers no.
		GameMode->ClearPause();
		UE_LOG(LogHostMigration, Log, TEXT("Unpaused"));
	}
}

// Runs from the core ticker, and the result says whether to go on. After FinishMigration has
// changed the state, the next call sees that, drops the handle and stops. RestoreWorld relies on
// the dropped handle to know that it needs a new ticker.
bool UHostMigrationSubsystem::TickGracePeriod(float DeltaSeconds)
{
	(void)DeltaSeconds;
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::TickGracePeriod"));
	if (State != EHostMigrationState::GracePeriod)
	{
		GraceTickHandle.Reset();
		return false;
	}
	if (FPlatformTime::Seconds() > GraceDeadline)
	{
		// The players whose state is kept next: the awaited ones and the lost host, when it did not come back either.
		int32 NotReturned = MatchState->AwaitedPlayers.Num();
		if (MatchState->RestoreSnapshot.IsSet())
		{
			// Counted anew from the snapshot, because the awaited list leaves out the lost host,
			// who may also have failed to return.
			NotReturned = 0;
			for (const FMigratedPlayerRecord& Player : MatchState->RestoreSnapshot->Players)
			{
				NotReturned += HasNotReturned(Player.NetId) ? 1 : 0;
			}
		}
		UE_LOG(LogHostMigration, Log, TEXT("Grace period over; %d players did not return"), NotReturned);
		FinishMigration();
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// Restoring the world and the players
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::RestoreWorld(UWorld* World)
{
	// Rebuilds the match in stages: find or spawn the actors, load their state, link them, destroy
	// what was already destroyed, load the game mode and game state, then notify. It ends by
	// opening the grace period with the list of players to wait for. The player states and pawn
	// possession follow in RestorePlayer as players log in.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::RestoreWorld"));
	if (World == nullptr || !MatchState->RestoreSnapshot.IsSet())
	{
		return;
	}
	const FHostMigrationSnapshot& S = *MatchState->RestoreSnapshot;
	const TMap<FGuid, AActor*> Existing = GatherMigratableActors(World);
	// This machine now sends rather than receives. A fresh send state makes the first pass as host
	// a full snapshot, and the received sequence no longer means anything.
	ResetSendState();
	MatchState->AppliedSequence = -1;

	// Pawns the game spawned in place of saved ones.
	TMap<FGuid, APawn*> GamePawns;
	for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
	{
		APlayerController* Controller = It->Get();
		if (Controller == nullptr || Controller->GetPawn() == nullptr || Controller->PlayerState == nullptr)
		{
			continue;
		}
		if (const FMigratedPlayerRecord* Player = S.FindPlayer(Controller->PlayerState->GetUniqueId()))
		{
			// Noted just when the saved pawn is not in the world. The game's own pawn can then
			// stand in for it below, where a second one would otherwise be spawned.
			if (Player->PawnId.IsValid() && !Existing.Contains(Player->PawnId))
			{
				GamePawns.Add(Player->PawnId, Controller->GetPawn());
			}
		}
	}

	FHostMigrationRestoreContext Context;
	Context.World = World;
	TArray<TPair<AActor*, const FMigratedActorRecord*>> Restored;
	for (const FMigratedActorRecord& Record : S.Actors)
	{
		AActor* Actor = nullptr;
		if (AActor* const* Found = Existing.Find(Record.Id))
		{
			Actor = *Found;
			// An actor that already exists under the saved id is moved rather than spawned again.
			// It is teleported without a sweep, so nothing on the way blocks it and physics does
			// not read the jump as speed.
			Actor->SetActorTransform(Record.Transform, false, nullptr, ETeleportType::TeleportPhysics);
		}
		else if (!Record.bSpawnedAtRuntime)
		{
			// An actor that came with the level but is absent here is not spawned, since the
			// record describes a placed actor and not one created during play.
			continue;
		}
		else if (APawn* const* GamePawn = GamePawns.Find(Record.Id);
				 GamePawn != nullptr && (*GamePawn)->GetClass()->GetPathName().Equals(Record.ClassPath, ESearchCase::IgnoreCase))
		{
			const AController* Controller = (*GamePawn)->GetController();
			UE_LOG(LogHostMigration, Log, TEXT("Using the pawn the game spawned for %s"), Controller ? *Controller->GetName() : TEXT("None"));
			Actor = *GamePawn;
			Actor->SetActorTransform(Record.Transform, false, nullptr, ETeleportType::TeleportPhysics);
		}
		else
		{
			UClass* Class = StaticLoadClass(AActor::StaticClass(), nullptr, *Record.ClassPath, nullptr, LOAD_NoWarn | LOAD_Quiet);
			if (Class == nullptr)
			{
				UE_LOG(LogHostMigration, Warning, TEXT("Could not load class %s"), *EscapeForLog(Record.ClassPath));
				continue;
			}

			// That a class loads does not settle that it may be spawned: the path comes from the
			// snapshot, so the class has to pass this check before an actor is made from it.
			if (!HostMigration::MayCreateSavedActor(Class, Record.ClassPath))
			{
				continue;
			}
			Actor = SpawnWithId(World, Class, Record);
			if (Actor == nullptr)
			{
				continue;
			}
		}
		// A pawn spawned by the game takes on the saved id here, so that later lookups by id, such
		// as the one in RestorePlayer, find it in place of the saved pawn.
		if (UMigrationIdComponent* IdComponent = Actor->FindComponentByClass<UMigrationIdComponent>())
		{
			IdComponent->SetMigrationId(Record.Id);
		}
		Context.Actors.Add(Record.Id, Actor);
		// Keeps a pointer into RestoreSnapshot, which therefore must not change until the two
		// loops over Restored are done.
		Restored.Add({ Actor, &Record });
	}
	// Actors of the world that the snapshot has no record for are added as well, so saved
	// references and links to them can still be resolved by id.
	for (const TPair<FGuid, AActor*>& Entry : Existing)
	{
		if (!Context.Actors.Contains(Entry.Key))
		{
			Context.Actors.Add(Entry.Key, Entry.Value);
		}
	}
	TArray<UObject*> RestoredObjects;
	// Loaded just after the loop above has placed all the actors, because saved state may refer to
	// another actor. If the first record points to the fifth, the fifth must exist by now.
	for (const TPair<AActor*, const FMigratedActorRecord*>& Entry : Restored)
	{
		HostMigration::LoadObject(Entry.Key, Entry.Value->State, &Context);
		RestoredObjects.Add(Entry.Key);
	}
	for (const TPair<AActor*, const FMigratedActorRecord*>& Entry : Restored)
	{
		// Loading state may run game code that destroys an actor, so this is checked before links
		// are applied.
		if (!Entry.Key->IsActorBeingDestroyed())
		{
			ApplyActorLinks(World, Entry.Key, *Entry.Value, Context.Actors);
		}
	}
	// The freshly loaded map brings back placed actors that were destroyed during the match, so
	// they are destroyed again. The list is kept below so that this host goes on with it.
	for (const FGuid& Id : S.DestroyedActorIds)
	{
		if (AActor* const* Found = Existing.Find(Id))
		{
			(*Found)->Destroy();
		}
	}
	DestroyedLevelActorIds = S.DestroyedActorIds;
	if (AGameModeBase* GameMode = World->GetAuthGameMode())
	{
		HostMigration::LoadObject(GameMode, S.GameModeState, &Context);
		RestoredObjects.Add(GameMode);
	}
	if (AGameStateBase* GameState = World->GetGameState())
	{
		HostMigration::LoadObject(GameState, S.GameStateState, &Context);
		RestoredObjects.Add(GameState);
	}
	// Added to a time saved on the old host, this gives the matching time here. If this world is
	// at 5 and the snapshot was taken at 605, the offset is -600, and a saved time of 610 becomes
	// 10.
	MigratedWorldTimeOffset = World->GetTimeSeconds() - S.WorldTime;
	// Just stored for now: ApplyMatchState uses it later, as it needs a world that has begun play.
	MatchState->SavedMatchState = S.MatchState;
	// Notified last, so a handler sees the actors, the game mode, the game state and the time
	// offset already restored.
	for (UObject* Object : RestoredObjects)
	{
		HostMigration::NotifyRestored(Object);
	}

	FHostMigrationInfo Fresh;
	Fresh.Epoch = S.Epoch;
	MigrationInfo = Fresh;
	TArray<FUniqueNetIdRepl>& Awaited = MatchState->AwaitedPlayers;
	Awaited.Reset();
	for (const FMigratedPlayerRecord& Player : S.Players)
	{
		// The lost host may not come back, so the end of the grace period must not depend on it.
		// If it does return, OnPostLogin recognizes it through LostHostId.
		if (!(MatchState->LostHostId.IsValid() && Player.NetId == MatchState->LostHostId))
		{
			Awaited.Add(Player.NetId);
		}
	}
	MatchState->InactivePlayers.Empty();
	for (const FMigratedPlayerRecord& Inactive : S.InactivePlayers)
	{
		// A player listed both as playing and as inactive is awaited, not kept twice.
		if (!Awaited.ContainsByPredicate([&Inactive](const FUniqueNetIdRepl& Id) { return Id == Inactive.NetId; }))
		{
			// The timer goes on with the time that was left and does not start again from the full
			// timeout.
			AddInactivePlayer(Inactive, Inactive.SecondsLeft);
		}
	}
	UE_LOG(LogHostMigration, Log, TEXT("Restored %d actors, awaiting %d players, %d inactive"), RestoredObjects.Num(), Awaited.Num(), MatchState->InactivePlayers.Num());

	SetState(EHostMigrationState::GracePeriod);
	// Measured in platform time, which runs on while the game is paused. World time would stand
	// still and the deadline would not be reached.
	GraceDeadline = FPlatformTime::Seconds() + Settings()->ReconnectGracePeriod;
	// A ticker that is still running is kept, as it reads the new GraceDeadline by itself. It runs
	// twice a second, so the period may end up to about half a second late.
	if (!GraceTickHandle.IsValid())
	{
		TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
		GraceTickHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationGracePeriod"), 0.5f, [WeakThis](float DeltaSeconds)
			{
				UHostMigrationSubsystem* Self = WeakThis.Get();
				return Self != nullptr && Self->TickGracePeriod(DeltaSeconds);
			});
	}
}

void UHostMigrationSubsystem::RestorePlayer(UWorld* World, APlayerController* Controller, const FMigratedPlayerRecord& Record)
{
	// Gives a player the saved state and then a pawn: the one the game spawned if
	// bRestoreIntoGamePawn is set, otherwise the saved pawn in the world, otherwise a pawn spawned
	// from its saved record. Without a pawn the player still keeps the state.
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::RestorePlayer"));
	if (World == nullptr || Controller == nullptr || Controller->PlayerState == nullptr)
	{
		return;
	}
	HostMigration::LoadObject(Controller->PlayerState, Record.State);
	// There was a pawn if its id was saved or if a single saved actor was stored, as OnLogout does
	// for RespawnOnRejoin.
	const bool bHadPawn = Record.PawnId.IsValid() || Record.SavedActors.Num() == 1;
	APawn* Current = Controller->GetPawn();
	// When the player already controls the saved pawn, there is no need to copy its state into
	// another, so the branch below is skipped.
	const bool bHasSavedPawn = Current != nullptr && Record.PawnId.IsValid() && UMigrationIdComponent::GetIdForActor(Current) == Record.PawnId;
	if (Settings()->bRestoreIntoGamePawn && bHadPawn && !bHasSavedPawn)
	{
		// The game has not spawned a pawn yet, so the rest waits for the first new pawn.
		// OnPlayerRestored is then broadcast at that point and not before this method returns.
		if (Current == nullptr)
		{
			TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
			TWeakObjectPtr<APlayerController> WeakController(Controller);
			TWeakObjectPtr<UWorld> WeakWorld(World);
			TSharedRef<FDelegateHandle> Handle = MakeShared<FDelegateHandle>();
			*Handle = Controller->GetOnNewPawnNotifier().AddLambda([WeakThis, WeakController, WeakWorld, Record, Handle](APawn* NewPawn)
				{
					UHostMigrationSubsystem* Self = WeakThis.Get();
					APlayerController* Owner = WeakController.Get();
					if (NewPawn == nullptr || Owner == nullptr)
					{
						return;
					}
					Owner->GetOnNewPawnNotifier().Remove(*Handle);
					if (Self != nullptr)
					{
						const bool bOk = Self->RestoreIntoPawn(WeakWorld.Get(), NewPawn, Record);
						Self->FinishRestoringPlayer(Owner, Record, bOk ? TEXT("into the game's pawn") : TEXT("state only"));
					}
				});
			UE_LOG(LogHostMigration, Log, TEXT("Restored player %s; waiting for the game to spawn their pawn"), *EscapeForLog(HostMigrationPlayerKey(Record.NetId)));
			return;
		}
		const bool bOk = RestoreIntoPawn(World, Current, Record);
		FinishRestoringPlayer(Controller, Record, bOk ? TEXT("into the game's pawn") : TEXT("state only"));
		return;
	}
	bool bGotPawn = false;
	if (Record.PawnId.IsValid())
	{
		const TMap<FGuid, AActor*> Actors = GatherMigratableActors(World);
		APawn* Saved = nullptr;
		if (AActor* const* Found = Actors.Find(Record.PawnId))
		{
			Saved = Cast<APawn>(*Found);
		}
		if (Saved != nullptr)
		{
			if (Saved->GetController() == Controller)
			{
				bGotPawn = true;
			}
			else if (Cast<APlayerController>(Saved->GetController()) == nullptr)
			{
				TakePawn(Controller, Saved);
				bGotPawn = true;
			}
		}
	}
	// Tried just when the saved pawn was not found or could not be taken, so the player does not
	// end up with two.
	if (!bGotPawn && Record.SavedActors.Num() == 1)
	{
		if (APawn* Spawned = Cast<APawn>(SpawnFromRecord(World, Record.SavedActors[0])))
		{
			TakePawn(Controller, Spawned);
			bGotPawn = true;
		}
	}
	FinishRestoringPlayer(Controller, Record, bGotPawn ? TEXT("with pawn") : TEXT("state only"));
}

void UHostMigrationSubsystem::FinishRestoringPlayer(APlayerController* Controller, const FMigratedPlayerRecord& Record, const TCHAR* How)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::FinishRestoringPlayer"));
	UE_LOG(LogHostMigration, Log, TEXT("Restored player %s (%s)"), *EscapeForLog(HostMigrationPlayerKey(Record.NetId)), How);
	if (Controller->PlayerState != nullptr)
	{
		// Comes once the pawn question is settled, so handlers of the player state and listeners
		// of OnPlayerRestored can already use the pawn if there is one.
		HostMigration::NotifyRestored(Controller->PlayerState);
	}
	OnPlayerRestored.Broadcast(Controller);
}

void UHostMigrationSubsystem::RestoreOwnedActors(APlayerController* Controller)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::RestoreOwnedActors"));
	if (!MatchState->RestoreSnapshot.IsSet() || Controller == nullptr || Controller->PlayerState == nullptr)
	{
		return;
	}
	GiveActorsBack(Controller, OwnedActorIdsOf(*MatchState->RestoreSnapshot, Controller->PlayerState->GetUniqueId()));
}

TArray<FGuid> UHostMigrationSubsystem::OwnedActorIdsOf(const FHostMigrationSnapshot& Snapshot, const FUniqueNetIdRepl& PlayerId)
{
	TArray<FGuid> Ids;
	for (const FMigratedActorRecord& Record : Snapshot.Actors)
	{
		// The check on PlayerId keeps a player without a valid id from matching records that have
		// no owning player. A record with an OwnerId names another actor as its owner, so it is
		// not handed to the controller directly.
		if (!Record.OwnerId.IsValid() && PlayerId.IsValid() && Record.OwningPlayerId == PlayerId)
		{
			Ids.Add(Record.Id);
		}
	}
	return Ids;
}

// Serves both ways of returning: the ids come from the restore snapshot or from the entry kept for
// an inactive player. Ids whose actor no longer exists are skipped.
void UHostMigrationSubsystem::GiveActorsBack(APlayerController* Controller, const TArray<FGuid>& Ids)
{
	if (Ids.IsEmpty() || Controller == nullptr || Controller->PlayerState == nullptr)
	{
		return;
	}
	const TMap<FGuid, AActor*> Actors = GatherMigratableActors(Controller->GetWorld());
	int32 Count = 0;
	for (const FGuid& Id : Ids)
	{
		if (AActor* const* Found = Actors.Find(Id); Found != nullptr && (*Found)->GetOwner() != Controller)
		{
			(*Found)->SetOwner(Controller);
			++Count;
		}
	}
	if (Count > 0)
	{
		UE_LOG(LogHostMigration, Log, TEXT("Gave %d actors back to %s as their owner"), Count, *EscapeForLog(Controller->PlayerState->GetUniqueId().ToString()));
	}
}

void UHostMigrationSubsystem::ApplyMatchState(UWorld* World)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::ApplyMatchState"));
	// Taken out first, so the saved state is applied at most once. The explicit Empty does not
	// rely on what a move leaves in the string.
	const FString Saved = MoveTemp(MatchState->SavedMatchState);
	MatchState->SavedMatchState.Empty();
	AGameMode* GameMode = World ? Cast<AGameMode>(World->GetAuthGameMode()) : nullptr;
	if (Saved.IsEmpty() || GameMode == nullptr || !World->HasBegunPlay())
	{
		return;
	}
	const bool bInProgress = Saved.Equals(TEXT("InProgress"), ESearchCase::IgnoreCase);
	const bool bPostMatch = Saved.Equals(TEXT("WaitingPostMatch"), ESearchCase::IgnoreCase);
	// Other saved states, such as waiting to start, are left to the new game mode's own flow.
	if (bInProgress || bPostMatch)
	{
		if (!GameMode->HasMatchStarted())
		{
			GameMode->StartMatch();
		}
		// EndMatch has an effect just on a match in progress, so a match that was already over is
		// started first. A saved WaitingPostMatch goes from waiting to start, through InProgress,
		// to WaitingPostMatch.
		if (bPostMatch && GameMode->IsMatchInProgress())
		{
			GameMode->EndMatch();
		}
	}
	UE_LOG(LogHostMigration, Log, TEXT("Match state was %s on the old host; now %s"), *EscapeForLog(Saved), *GameMode->GetMatchState().ToString());
}
