/*
 * Runs a game world from network setup and game mode through logins, actors and ticking to
 * teardown. SetGameMode spawns the mode that SpawnPlayActor needs for logins, and SpawnActor and
 * DestroyActor maintain the level's actor list. The loops for play, tick and cleanup walk copies
 * of that list, because actor code may spawn or destroy while they run. Tick reaches actors only
 * after NotifyBeginPlay has set bBegunPlay. Once CleanupWorld sets bIsTearingDown, spawning is
 * refused and Tick stops early.
 */
#include "Engine/World.h"
#include "Logging/LogText.h"
#include "UObject/Package.h"
#include "Engine/Engine.h"
#include "Engine/EngineLogs.h"
#include "Engine/EngineNetHooks.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/MapRegistry.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "GameFramework/Actor.h"
#include "GameFramework/Controller.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/PlayerController.h"
#include "GameMapsSettings.h"

const TCHAR* const UWorld::PIEPrefix = TEXT("UEDPIE_");

bool ULevel::IsPersistentLevel() const
{
	return OwningWorld != nullptr && OwningWorld->PersistentLevel == this;
}

// -- names ------------------------------------------------------------------------------------

FString UWorld::RemovePIEPrefix(const FString& Source, int32* OutPIEInstanceID)
{
	// The output is reset first, so the caller reads INDEX_NONE whenever the name has no complete
	// prefix.
	if (OutPIEInstanceID != nullptr)
	{
		*OutPIEInstanceID = INDEX_NONE;
	}
	const int32 Slash = Source.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
	const int32 ShortStart = Slash == INDEX_NONE ? 0 : Slash + 1;
	const FString Short = Source.RightChop(ShortStart);
	const FString Prefix(PIEPrefix);
	if (!Short.StartsWith(Prefix, ESearchCase::CaseSensitive))
	{
		return Source;
	}
	int32 Index = Prefix.Len();
	int32 Digits = 0;
	// For "/Game/Maps/UEDPIE_2_Arena" the scan starts at index 7 of the short name, reads "2" and
	// stops at the '_', giving id 2 and "/Game/Maps/Arena". Nine digits at most fit an int32; a
	// tenth digit is then not the '_' asked for below, and the name is returned unchanged.
	while (Index < Short.Len() && FChar::IsDigit(Short[Index]) && Digits < 9)
	{
		++Index;
		++Digits;
	}
	if (Digits == 0 || Index >= Short.Len() || Short[Index] != '_')
	{
		return Source;
	}
	if (OutPIEInstanceID != nullptr)
	{
		*OutPIEInstanceID = FCString::Atoi(*Short.Mid(Prefix.Len(), Digits));
	}
	return Source.Left(ShortStart) + Short.RightChop(Index + 1);
}

FString UWorld::ConvertToPIEPackageName(const FString& PackageName, int32 PIEInstanceID)
{
	// Stripping an old prefix first avoids stacking two: "/Game/Maps/UEDPIE_1_Arena" with id 3
	// becomes "/Game/Maps/UEDPIE_3_Arena".
	const FString Clean = RemovePIEPrefix(PackageName);
	const int32 Slash = Clean.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
	const int32 ShortStart = Slash == INDEX_NONE ? 0 : Slash + 1;
	return Clean.Left(ShortStart) + FString::Printf(TEXT("%s%d_"), PIEPrefix, PIEInstanceID) + Clean.RightChop(ShortStart);
}

FString UWorld::GetMapName() const
{
	// The package name is preferred to the object's own name; from "/Game/Maps/UEDPIE_2_Arena" the
	// result is "Arena".
	FString Name = RemovePIEPrefix(GetOutermost() ? GetOutermost()->GetName() : GetName());
	const int32 Slash = Name.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
	return Slash == INDEX_NONE ? Name : Name.RightChop(Slash + 1);
}

FWorldContext* UWorld::GetWorldContext() const
{
	return GEngine ? GEngine->GetWorldContextFromWorld(this) : nullptr;
}

// -- network ----------------------------------------------------------------------------------

ENetMode UWorld::GetNetMode() const
{
	// The stored mode counts only while a driver is set; without one the world is standalone.
	return NetDriver != nullptr ? NetModeWithDriver : NM_Standalone;
}

void UWorld::SetNetDriver(UNetDriver* InDriver, ENetMode Mode)
{
	NetDriver = InDriver;
	NetModeWithDriver = InDriver != nullptr ? Mode : NM_Client;
}

bool UWorld::Listen(FURL& InURL)
{
	// A world has one driver at a time, so a second Listen is reported and refused without
	// touching the first.
	if (NetDriver != nullptr)
	{
		if (GEngine)
		{
			GEngine->BroadcastNetworkFailure(this, NetDriver, ENetworkFailure::NetDriverAlreadyExists, TEXT("The world already has a net driver"));
		}
		return false;
	}
	FEngineNetHooks& Hooks = FEngineNetHooks::Get();
	// This text is what gets reported when no Listen hook is installed.
	FString Error = TEXT("Networking is not available");
	if (Hooks.Listen && Hooks.Listen(this, InURL, Error))
	{
		// Success of the hook is not enough: it must also have put its driver on this world, since
		// GetNetMode depends on it.
		if (NetDriver != nullptr)
		{
			NetModeWithDriver = NM_ListenServer;
			return true;
		}
		Error = TEXT("The listen driver was not set on the world");
	}
	if (GEngine)
	{
		GEngine->BroadcastNetworkFailure(this, NetDriver, ENetworkFailure::NetDriverListenFailure, Error);
	}
	return false;
}

// -- game framework ---------------------------------------------------------------------------

bool UWorld::SetGameMode(const FURL& InURL)
{
	// Clients get no game mode, and a world that has one keeps it.
	if (GetNetMode() == NM_Client || AuthorityGameMode != nullptr)
	{
		return false;
	}
	// The class is sought in a fixed order: the "game=" option, the map's registered class, the
	// map's class path, the project default, then AGameModeBase. Each step runs only while the
	// class is still null, so a class that fails to load falls through to the next source.
	UClass* GameModeClass = nullptr;
	if (const TCHAR* GameOption = InURL.GetOption(TEXT("game="), nullptr))
	{
		GameModeClass = StaticLoadClass(AGameModeBase::StaticClass(), nullptr, GameOption);
	}
	if (GameModeClass == nullptr)
	{
		if (const FMapDefinition* Map = FMapRegistry::Get().Find(InURL.Map))
		{
			GameModeClass = Map->GameModeClass;
			if (GameModeClass == nullptr && !Map->GameModeClassPath.IsEmpty())
			{
				GameModeClass = StaticLoadClass(AGameModeBase::StaticClass(), nullptr, *Map->GameModeClassPath);
			}
		}
	}
	if (GameModeClass == nullptr)
	{
		const FString DefaultPath = UGameMapsSettings::GetGlobalDefaultGameMode();
		if (!DefaultPath.IsEmpty())
		{
			GameModeClass = StaticLoadClass(AGameModeBase::StaticClass(), nullptr, *DefaultPath);
		}
	}
	if (GameModeClass == nullptr)
	{
		GameModeClass = AGameModeBase::StaticClass();
	}
	FActorSpawnParameters Params;
	Params.ObjectFlags = RF_Transient;
	AGameModeBase* GameMode = Cast<AGameModeBase>(SpawnActor(GameModeClass, (const FTransform*)nullptr, Params));
	if (GameMode == nullptr)
	{
		UE_LOG(LogWorld, Error, TEXT("Failed to spawn the game mode %s"), *GameModeClass->GetName());
		return false;
	}
	// This is set before InitGame and the event, so code they call can already reach the game mode
	// through the world.
	AuthorityGameMode = GameMode;
	FString Error;
	GameMode->InitGame(GetMapName(), InURL.GetOptionsString(), Error);
	// An error from InitGame is logged but does not undo the game mode; the method still returns
	// true.
	if (!Error.IsEmpty())
	{
		UE_LOG(LogWorld, Warning, TEXT("InitGame: %s"), *EscapeForLog(Error));
	}
	FGameModeEvents::GameModeInitializedEvent.Broadcast(GameMode);
	return true;
}

APlayerController* UWorld::SpawnPlayActor(UPlayer* Player, ENetRole RemoteRole, const FURL& InURL, const FUniqueNetIdRepl& UniqueId, FString& Error, uint8 InNetPlayerIndex)
{
	Error.Empty();
	AGameModeBase* GameMode = AuthorityGameMode;
	if (GameMode == nullptr)
	{
		Error = TEXT("No game mode to log in to");
		return nullptr;
	}
	// Login creates or refuses the controller. On refusal the caller gets null, with Error as
	// Login left it.
	APlayerController* PC = GameMode->Login(Player, RemoteRole, InURL.Portal, InURL.GetOptionsString(), UniqueId, Error);
	if (PC == nullptr)
	{
		UE_LOG(LogSpawn, Warning, TEXT("Login failed: %s"), *EscapeForLog(Error));
		return nullptr;
	}
	// Index, roles and player are all set before PostLogin, so that game code there meets a fully
	// connected controller.
	PC->NetPlayerIndex = InNetPlayerIndex;
	PC->SetRole(ROLE_Authority);
	PC->SetRemoteRoleForBackwardsCompat(RemoteRole);
	PC->SetPlayer(Player);
	GameMode->PostLogin(PC);
	return PC;
}

int32 UWorld::GetNumPlayerControllers() const
{
	int32 Count = 0;
	for (const TWeakObjectPtr<APlayerController>& PC : PlayerControllerList)
	{
		// The list holds weak pointers, so entries whose controller is gone are still present and
		// must be skipped.
		Count += PC.IsValid() ? 1 : 0;
	}
	return Count;
}

APlayerController* UWorld::GetFirstPlayerController() const
{
	for (const TWeakObjectPtr<APlayerController>& PC : PlayerControllerList)
	{
		if (PC.IsValid())
		{
			return PC.Get();
		}
	}
	return nullptr;
}

void UWorld::AddController(AController* Controller)
{
	if (Controller == nullptr)
	{
		return;
	}
	// AddUnique makes repeated registration harmless; player controllers go into both lists.
	ControllerList.AddUnique(Controller);
	if (APlayerController* PC = Cast<APlayerController>(Controller))
	{
		PlayerControllerList.AddUnique(PC);
	}
}

void UWorld::RemoveController(AController* Controller)
{
	// Dead weak entries are swept out along with the one asked for.
	ControllerList.RemoveAll([Controller](const TWeakObjectPtr<AController>& Entry) { return !Entry.IsValid() || Entry.Get() == Controller; });
	PlayerControllerList.RemoveAll([Controller](const TWeakObjectPtr<APlayerController>& Entry) { return !Entry.IsValid() || Entry.Get() == Controller; });
}

// -- actors -----------------------------------------------------------------------------------

AActor* UWorld::SpawnActor(UClass* Class, const FVector* Location, const FRotator* Rotation, const FActorSpawnParameters& SpawnParameters)
{
	// A missing location or rotation keeps the default of the transform.
	FTransform Transform;
	if (Location != nullptr)
	{
		Transform.SetLocation(*Location);
	}
	if (Rotation != nullptr)
	{
		Transform.SetRotation(Rotation->Quaternion());
	}
	return SpawnActor(Class, &Transform, SpawnParameters);
}

AActor* UWorld::SpawnActor(UClass* Class, const FTransform* Transform, const FActorSpawnParameters& SpawnParameters)
{
	if (Class == nullptr)
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because no class was specified"));
		return nullptr;
	}
	if (!Class->IsChildOf(AActor::StaticClass()))
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because %s is not an actor class"), *Class->GetName());
		return nullptr;
	}
	if (Class->HasAnyClassFlags(CLASS_Abstract))
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because class %s is abstract"), *Class->GetName());
		return nullptr;
	}
	if (bIsTearingDown)
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because the world is being torn down"));
		return nullptr;
	}
	ULevel* Level = SpawnParameters.OverrideLevel ? SpawnParameters.OverrideLevel : PersistentLevel;
	if (Level == nullptr)
	{
		UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because the world has no level"));
		return nullptr;
	}
	FName Name = SpawnParameters.Name;
	// An unnamed actor gets a generated name. If a given name is taken, only the Requested mode
	// accepts a unique name based on it; the other modes fail the spawn.
	if (Name.IsNone())
	{
		Name = MakeUniqueObjectName(Level, Class);
	}
	else if (StaticFindObjectFast(nullptr, Level, Name) != nullptr)
	{
		if (SpawnParameters.NameMode != ESpawnActorNameMode::Requested)
		{
			UE_LOG(LogSpawn, Warning, TEXT("SpawnActor failed because an object named %s already exists in the level"), *EscapeForLog(Name.ToString()));
			return nullptr;
		}
		Name = MakeUniqueObjectName(Level, Class, Name);
	}
	AActor* Actor = static_cast<AActor*>(StaticConstructObject(Class, Level, Name, SpawnParameters.ObjectFlags, SpawnParameters.Template));
	if (Actor == nullptr)
	{
		return nullptr;
	}
	// The actor joins the level before it is initialized, so code run by PostSpawnInitialize can
	// find it there, and destroying it at that point also takes it off the list.
	AddActorToLevel(Actor, Level);
	const FTransform SpawnTransform = Transform ? *Transform : FTransform::Identity;
	Actor->PostSpawnInitialize(SpawnTransform, SpawnParameters.Owner, SpawnParameters.Instigator, SpawnParameters.bRemoteOwned, SpawnParameters.bDeferConstruction);
	// Initialization may have destroyed the actor; the caller then gets null and no spawn event
	// goes out.
	if (Actor->IsActorBeingDestroyed())
	{
		return nullptr;
	}
	OnActorSpawned.Broadcast(Actor);
	return Actor;
}

void UWorld::AddActorToLevel(AActor* Actor, ULevel* Level)
{
	Level->Actors.Add(Actor);
}

bool UWorld::DestroyActor(AActor* Actor, bool bNetForce, bool bShouldModifyLevel)
{
	(void)bShouldModifyLevel;
	// An actor already being destroyed counts as success, while null or an actor of another world
	// gives false.
	if (Actor == nullptr || Actor->IsActorBeingDestroyed() || Actor->GetWorld() != this)
	{
		return Actor != nullptr && Actor->IsActorBeingDestroyed();
	}
	// A client does not destroy what the host owns, unless the networking layer says so.
	if (!bNetForce && Actor->GetLocalRole() != ROLE_Authority)
	{
		return false;
	}
	// The flag goes up before any callback, so a nested DestroyActor on the same actor returns at
	// the check above instead of running the steps twice.
	Actor->bActorIsBeingDestroyed = true;
	OnActorDestroyed.Broadcast(Actor);
	Actor->RouteEndPlay(EEndPlayReason::Destroyed);
	Actor->Destroyed();
	if (FEngineNetHooks::Get().NotifyActorDestroyed)
	{
		FEngineNetHooks::Get().NotifyActorDestroyed(Actor);
	}
	// The host destroying a remote player's controller ends that player's connection (after what is
	// already queued for it, such as the kick's reason): the client sees the connection lost.
	if (APlayerController* PC = Cast<APlayerController>(Actor); PC != nullptr && !bIsTearingDown)
	{
		UNetConnection* Connection = PC->NetConnection;
		// Only a connection of a serving driver that is not closed yet is ended here.
		if (Connection != nullptr && Connection->Driver != nullptr && Connection->Driver->IsServer() && Connection->GetConnectionState() != USOCK_Closed)
		{
			UE_LOG(LogNet, Log, TEXT("%s was destroyed; closing its connection %s"), *PC->GetName(), *Connection->LowLevelDescribe());
			Connection->Close();
		}
	}
	// Detach what hangs on the actor and let go of its owner links.
	if (USceneComponent* Root = Actor->GetRootComponent())
	{
		// This cuts the root's link to its own parent, whose AttachChildren would otherwise go on
		// pointing at it.
		Root->DetachFromComponent(FDetachmentTransformRules::KeepWorldTransform);
	}
	Actor->UnregisterAllComponents();
	if (ULevel* Level = Actor->GetLevel())
	{
		// The actor leaves the list before its destruction starts, so later loops over the level
		// do not meet it.
		Level->Actors.Remove(Actor);
	}
	Actor->ConditionalBeginDestroy();
	return true;
}

// -- play -------------------------------------------------------------------------------------

void UWorld::InitializeActorsForPlay(const FURL& InURL, bool bResetTime)
{
	(void)InURL;
	if (bResetTime)
	{
		TimeSeconds = 0.0;
		UnpausedTimeSeconds = 0.0;
		RealTimeSeconds = 0.0;
	}
	if (PersistentLevel != nullptr)
	{
		// FinishSpawning may spawn more actors and so change the level's array. Actors added
		// meanwhile are not visited here.
		const TArray<AActor*> Actors = PersistentLevel->Actors;
		for (AActor* Actor : Actors)
		{
			if (IsValid(Actor) && !Actor->IsActorInitialized())
			{
				Actor->FinishSpawning(Actor->GetActorTransform());
			}
		}
	}
	bActorsInitialized = true;
	FWorldDelegates::OnWorldInitializedActors.Broadcast(FActorsInitializedParams(this, bResetTime));
}

void UWorld::BeginPlay()
{
	if (AGameModeBase* GameMode = AuthorityGameMode)
	{
		// The game mode starts first. If StartPlay itself leads to NotifyBeginPlay, the call below
		// does nothing because of bBegunPlay.
		GameMode->StartPlay();
	}
	NotifyBeginPlay();
}

void UWorld::NotifyBeginPlay()
{
	if (bBegunPlay)
	{
		return;
	}
	// Setting the flag before the loop stops a nested call from dispatching a second time.
	bBegunPlay = true;
	if (PersistentLevel == nullptr)
	{
		return;
	}
	const TArray<AActor*> Actors = PersistentLevel->Actors;
	for (AActor* Actor : Actors)
	{
		if (IsValid(Actor) && !Actor->IsActorBeingDestroyed() && Actor->IsActorInitialized())
		{
			Actor->DispatchBeginPlay();
		}
	}
}

void UWorld::Tick(ELevelTick TickType, float DeltaSeconds)
{
	FEngineNetHooks& Hooks = FEngineNetHooks::Get();
	// The dispatch hook runs ahead of clocks and actors, so actors tick with whatever it changed.
	if (Hooks.TickDispatch && NetDriver != nullptr)
	{
		Hooks.TickDispatch(this, DeltaSeconds);
	}
	// Tested after the hook because the hook may have brought the world down.
	if (bIsTearingDown || !IsValid(this))
	{
		return;
	}
	DeltaTimeSeconds = DeltaSeconds;
	RealTimeSeconds += DeltaSeconds;
	UnpausedTimeSeconds += DeltaSeconds;
	// Pausing stops only TimeSeconds: a paused tick of 0.5 adds 0.5 to the other two clocks and
	// nothing here.
	if (!bPaused)
	{
		TimeSeconds += DeltaSeconds;
	}
	if (bBegunPlay && PersistentLevel != nullptr)
	{
		// Weak pointers let the loop notice actors that an earlier actor's tick destroyed. Actors
		// spawned during the loop wait for the next Tick.
		TArray<TWeakObjectPtr<AActor>> Actors;
		for (AActor* Actor : PersistentLevel->Actors)
		{
			Actors.Add(Actor);
		}
		for (const TWeakObjectPtr<AActor>& Actor : Actors)
		{
			if (!Actor.IsValid() || Actor->IsActorBeingDestroyed() || !Actor->HasActorBegunPlay())
			{
				continue;
			}
			if (Actor->PrimaryActorTick.IsTickFunctionEnabled() && (!bPaused || Actor->PrimaryActorTick.bTickEvenWhenPaused))
			{
				Actor->TickActor(DeltaSeconds, TickType, Actor->PrimaryActorTick);
			}
		}
	}
	// Flushing comes last, after the actors have made their changes. The driver and the teardown
	// flag are tested again because actor code may have altered them.
	if (Hooks.TickFlush && NetDriver != nullptr && !bIsTearingDown)
	{
		Hooks.TickFlush(this, DeltaSeconds);
	}
}

bool UWorld::ServerTravel(const FString& InURL, bool bAbsolute, bool bShouldSkipGameNotify)
{
	(void)bShouldSkipGameNotify;
	AGameModeBase* GameMode = AuthorityGameMode;
	if (GameMode == nullptr || InURL.IsEmpty() || InURL.Len() > FURL::MaxURLLength)
	{
		return false;
	}
	// A pending NextURL means a travel is under way, so the first request wins.
	if (!NextURL.IsEmpty())
	{
		UE_LOG(LogWorld, Warning, TEXT("ServerTravel to %s ignored: a server travel to %s is under way"), *EscapeForLog(InURL), *EscapeForLog(NextURL));
		return false;
	}
	GameMode->ProcessServerTravel(InURL, bAbsolute);
	return true;
}

void UWorld::CleanupWorld(EEndPlayReason::Type Reason)
{
	if (bIsTearingDown)
	{
		return;
	}
	// Listeners are told before the flag is set, while SpawnActor still works.
	FWorldDelegates::OnWorldBeginTearDown.Broadcast(this);
	bIsTearingDown = true;
	if (PersistentLevel != nullptr)
	{
		const TArray<AActor*> Actors = PersistentLevel->Actors;
		for (AActor* Actor : Actors)
		{
			if (IsValid(Actor))
			{
				Actor->RouteEndPlay(Reason);
			}
		}
		// A second pass, so that each actor's EndPlay runs while the components of the others are
		// still registered.
		for (AActor* Actor : Actors)
		{
			if (APlayerController* PC = Cast<APlayerController>(Actor))
			{
				// The player's back link is cleared only if it still points at this controller; it
				// may have moved on to another one.
				if (PC->Player != nullptr && PC->Player->PlayerController == PC)
				{
					PC->Player->PlayerController = nullptr;
				}
			}
			if (IsValid(Actor))
			{
				Actor->UnregisterAllComponents();
			}
		}
	}
	// The cleanup event goes out before the references below are dropped, so listeners can still
	// read the game mode, game state and driver.
	FWorldDelegates::OnWorldCleanup.Broadcast(this, true, true);
	PlayerControllerList.Empty();
	ControllerList.Empty();
	AuthorityGameMode = nullptr;
	GameState = nullptr;
	NetDriver = nullptr;
}
