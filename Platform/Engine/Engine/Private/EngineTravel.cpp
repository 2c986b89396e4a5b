// Travel: the queued-travel phase, Browse and LoadMap.
#include "Engine/Engine.h"
#include "Engine/EngineLogs.h"
#include "Engine/EngineNetHooks.h"
#include "Engine/GameInstance.h"
#include "Engine/GameViewportClient.h"
#include "Engine/LocalPlayer.h"
#include "Engine/MapRegistry.h"
#include "Engine/PendingNetGame.h"
#include "GameFramework/Actor.h"
#include "GameFramework/PlayerController.h"
#include "GameMapsSettings.h"
#include "HAL/PlatformTime.h"
#include "Logging/LogText.h"
#include "UObject/Package.h"

namespace
{
	// Cuts after the last slash, then at the first dot that remains: "/Game/Maps/Arena.Arena"
	// becomes "Arena.Arena" and then "Arena".
	FString ShortPackageName(const FString& Path)
	{
		FString Result = Path;
		const int32 Slash = Result.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
		if (Slash != INDEX_NONE)
		{
			Result = Result.RightChop(Slash + 1);
		}
		const int32 Dot = Result.Find(TEXT("."), ESearchCase::CaseSensitive);
		return Dot == INDEX_NONE ? Result : Result.Left(Dot);
	}

	// True once a map load of this context has waited out the process's map-load delay.
	bool MapLoadDelayElapsed(FWorldContext& Context)
	{
		const double Delay = FMapRegistry::GetMapLoadDelay();
		if (Delay <= 0.0)
		{
			Context.TravelRequestTime = 0.0;
			return true;
		}
		const double Now = FPlatformTime::Seconds();
		// Zero means no wait has begun. With a delay of 2 seconds, a first call at 10.0 stores
		// 10.0 and returns false, a call at 11.5 returns false, and one at 12.0 clears the time
		// and returns true. The caller has to keep asking on later ticks.
		if (Context.TravelRequestTime == 0.0)
		{
			Context.TravelRequestTime = Now;
			return false;
		}
		if (Now - Context.TravelRequestTime < Delay)
		{
			return false;
		}
		Context.TravelRequestTime = 0.0;
		return true;
	}
}

void UEngine::Tick(float DeltaSeconds, bool bIdleMode)
{
	(void)bIdleMode;
	// Contexts may go away while worlds tick (a game instance shutting down); walk a snapshot.
	TArray<TWeakObjectPtr<UWorld>> Worlds;
	for (FWorldContext& Context : WorldList)
	{
		if (UWorld* World = Context.World())
		{
			Worlds.Add(World);
		}
	}
	bTickingWorlds = true;
	for (const TWeakObjectPtr<UWorld>& World : Worlds)
	{
		// An earlier world's tick may have destroyed this one or begun its teardown.
		if (World.IsValid() && !World->IsTearingDown())
		{
			World->Tick(LEVELTICK_All, DeltaSeconds);
		}
	}
	bTickingWorlds = false;
	// Drawn after the last world has ticked, so a viewport shows this frame's state.
	RedrawViewports();
}

void UEngine::RedrawViewports()
{
	// Contexts may share a viewport; each draws once. A draw may change the contexts: walk a snapshot.
	TArray<TWeakObjectPtr<UGameViewportClient>> Viewports;
	for (FWorldContext& Context : WorldList)
	{
		if (Context.GameViewport != nullptr && !Viewports.Contains(TWeakObjectPtr<UGameViewportClient>(Context.GameViewport)))
		{
			Viewports.Add(Context.GameViewport);
		}
	}
	for (const TWeakObjectPtr<UGameViewportClient>& Viewport : Viewports)
	{
		if (Viewport.IsValid())
		{
			Viewport->Draw();
		}
	}
}

void UEngine::TickQueuedTravel(float DeltaSeconds)
{
	// Travel can add or remove contexts, so only the handles are copied and each is looked up
	// again; a context that has gone is skipped.
	TArray<FName> Handles;
	for (FWorldContext& Context : WorldList)
	{
		Handles.Add(Context.ContextHandle);
	}
	for (const FName& Handle : Handles)
	{
		if (FWorldContext* Context = GetWorldContextFromHandle(Handle))
		{
			TickWorldTravel(*Context, DeltaSeconds);
		}
	}
}

// Advances one context by at most one step per call. A queued URL comes first; only without one is
// the pending connection ticked, checked for errors and, once the server has accepted it, turned
// into a map load.
void UEngine::TickWorldTravel(FWorldContext& Context, float DeltaSeconds)
{
	// Travel asked for during a world tick sits out this pass and is handled on the next one.
	if (Context.bTravelSetDuringWorldTick)
	{
		Context.bTravelSetDuringWorldTick = false;
		return;
	}
	if (!Context.TravelURL.IsEmpty())
	{
		const FURL URL(&Context.LastURL, *Context.TravelURL, (ETravelType)Context.TravelType);
		// Travel to a server loads its map only once the server has welcomed us (below).
		if (URL.IsLocalInternal() && !MapLoadDelayElapsed(Context))
		{
			return;
		}
		// Emptied before Browse, so a failing URL is not retried each tick and travel queued by a
		// handler inside Browse is not wiped.
		Context.TravelURL.Empty();
		FString Error;
		// A failure that leaves the old world standing keeps the player there; the default map is
		// only for a context left with no world.
		if (Browse(Context, URL, Error) == EBrowseReturnVal::Failure && Context.World() == nullptr)
		{
			BrowseToDefaultMap(Context);
		}
		return;
	}

	UPendingNetGame* Pending = Context.PendingNetGame;
	if (Pending == nullptr)
	{
		return;
	}
	Pending->Tick(DeltaSeconds);
	// The tick may have cancelled or replaced the pending game. Only the pointer is compared,
	// since the object may already be destroyed.
	if (Context.PendingNetGame != Pending)
	{
		return;
	}
	if (!Pending->ConnectionError.IsEmpty())
	{
		// The context still holds the pending game while the failure is raised, so handlers can tell it apart.
		const FString Error = Pending->ConnectionError;
		BroadcastNetworkFailure(nullptr, Pending->NetDriver, ENetworkFailure::PendingConnectionFailure, Error);
		// A failure handler may have cancelled it already or begun another connection, which must
		// not be cancelled here.
		if (Context.PendingNetGame == Pending)
		{
			CancelPending(Context);
		}
		return;
	}
	if (Pending->bSuccessfullyConnected && !Pending->bSentJoinRequest)
	{
		if (!MapLoadDelayElapsed(Context))
		{
			return;
		}
		FString Error;
		if (!LoadMap(Context, Pending->URL, Pending, Error))
		{
			// The pending game hears of the failed load before it is cancelled, while it still has
			// its driver.
			if (Context.PendingNetGame == Pending)
			{
				Pending->LoadMapCompleted(this, Context, false, Error);
				CancelPending(Context);
			}
			if (Context.World() == nullptr)
			{
				BrowseToDefaultMap(Context);
			}
		}
	}
}

// Chooses the route for a URL: local maps load at once, while a server address only starts a
// connection and returns Pending. In that case the current world stays until TickWorldTravel loads
// the server's map.
EBrowseReturnVal::Type UEngine::Browse(FWorldContext& Context, FURL URL, FString& Error)
{
	Error.Empty();
	if (!URL.Valid)
	{
		Error = FString::Printf(TEXT("Invalid URL: %s"), *URL.ToString().Left(256));
		BroadcastTravelFailure(Context.World(), ETravelFailure::InvalidURL, Error);
		return EBrowseReturnVal::Failure;
	}
	// Tested before the local case, so a URL with either option leads to the default map and its
	// own map is not loaded.
	if (URL.HasOption(TEXT("failed")) || URL.HasOption(TEXT("closed")))
	{
		CancelPending(Context);
		BrowseToDefaultMap(Context);
		return Context.World() != nullptr ? EBrowseReturnVal::Success : EBrowseReturnVal::Failure;
	}
	if (URL.IsLocalInternal())
	{
		CancelPending(Context);
		return LoadMap(Context, URL, nullptr, Error) ? EBrowseReturnVal::Success : EBrowseReturnVal::Failure;
	}
	if (URL.IsInternal())
	{
		CancelPending(Context);
		UPendingNetGame* Pending = NewObject<UPendingNetGame>(this);
		Pending->URL = URL;
		// Stored before InitNetDriver, so anything that runs during the connection's start can
		// find this context by its pending game.
		Context.PendingNetGame = Pending;
		// Drops any wait left from earlier travel; the map-load delay for this connection starts
		// once the server has accepted it.
		Context.TravelRequestTime = 0.0;
		UE_LOG(LogNet, Log, TEXT("Browse: connecting to %s"), *EscapeForLog(URL.ToString()));
		Pending->InitNetDriver();
		return EBrowseReturnVal::Pending;
	}
	Error = FString::Printf(TEXT("Unknown protocol %s"), *URL.Protocol.Left(64));
	BroadcastTravelFailure(Context.World(), ETravelFailure::InvalidURL, Error);
	return EBrowseReturnVal::Failure;
}

void UEngine::BrowseToDefaultMap(FWorldContext& Context)
{
	FString Error;
	FURL DefaultURL(nullptr, *UGameMapsSettings::GetGameDefaultMap(), TRAVEL_Absolute);
	// The registry is asked first because LoadMap would broadcast a travel failure for a missing
	// map; here the entry map is used instead.
	if (FMapRegistry::Get().Contains(DefaultURL.Map) && LoadMap(Context, DefaultURL, nullptr, Error))
	{
		return;
	}
	UE_LOG(LogLoad, Warning, TEXT("The default map %s cannot be loaded; loading %s"), *EscapeForLog(DefaultURL.Map), FMapRegistry::EntryMapPath);
	LoadMap(Context, FURL(FMapRegistry::EntryMapPath), nullptr, Error);
}

void UEngine::CancelPending(FWorldContext& Context)
{
	UPendingNetGame* Pending = Context.PendingNetGame;
	if (Pending == nullptr)
	{
		return;
	}
	// Detached before the hook runs, so a nested cancel finds nothing pending and returns.
	Context.PendingNetGame = nullptr;
	FEngineNetHooks& Hooks = FEngineNetHooks::Get();
	if (Hooks.ShutdownPendingNetGame)
	{
		Hooks.ShutdownPendingNetGame(Pending);
	}
	Pending->NetDriver = nullptr;
	Pending->ConditionalBeginDestroy();
}

void UEngine::CancelPending(UNetDriver* PendingNetGameDriver)
{
	if (FWorldContext* Context = GetWorldContextFromPendingNetGameNetDriver(PendingNetGameDriver))
	{
		CancelPending(*Context);
	}
}

// Replaces the context's world. An unknown map is the only failure, and it returns before anything
// has changed; past that point the old world is destroyed and there is no way back. A non-null
// Pending makes the new world a client that takes over its net driver.
bool UEngine::LoadMap(FWorldContext& Context, FURL URL, UPendingNetGame* Pending, FString& Error)
{
	Error.Empty();
	FString MapPath;
	const FMapDefinition* Map = FMapRegistry::Get().Find(URL.Map, &MapPath);
	if (Map == nullptr)
	{
		Error = FString::Printf(TEXT("Failed to load package '%s'"), *URL.Map.Left(256));
		UE_LOG(LogLoad, Warning, TEXT("LoadMap: %s"), *EscapeForLog(Error));
		BroadcastTravelFailure(Context.World(), ETravelFailure::PackageMissing, Error);
		return false;
	}
	URL.Map = MapPath;
	UE_LOG(LogLoad, Log, TEXT("LoadMap: %s"), *EscapeForLog(URL.ToString()));

	FCoreUObjectDelegates::PreLoadMap.Broadcast(URL.Map);
	FCoreUObjectDelegates::PreLoadMapWithContext.Broadcast(Context, URL.Map);

	// Leave the old world: its driver goes, its actors end play, its objects are destroyed.
	if (UWorld* OldWorld = Context.World())
	{
		if (OldWorld->GetNetDriver() != nullptr)
		{
			// The driver goes before the cleanup, so actors that end play no longer have a
			// connection to send through.
			DestroyNamedNetDriver(OldWorld, NAME_GameNetDriver);
			OldWorld->SetNetDriver(nullptr, NM_Standalone);
		}
		OldWorld->CleanupWorld(EEndPlayReason::LevelTransition);
		Context.SetCurrentWorld(nullptr);
		// Read while the world is still intact. The transient package is shared by unrelated
		// objects and must outlive the world.
		UPackage* OldPackage = OldWorld->GetOutermost();
		OldWorld->ConditionalBeginDestroy();
		if (OldPackage != nullptr && OldPackage != GetTransientPackage())
		{
			OldPackage->ConditionalBeginDestroy();
		}
		CollectGarbage();
	}

	// Make the new world in the map's package (with the play-in-editor prefix for PIE instances).
	const FString PackageName = Context.PIEInstance >= 0 ? UWorld::ConvertToPIEPackageName(MapPath, Context.PIEInstance) : MapPath;
	UPackage* Package = CreatePackage(*PackageName);
	FName WorldName(*ShortPackageName(MapPath));
	// The package may already hold an object of this name, for instance when another context has
	// the same map open; the new world then gets a unique name.
	if (StaticFindObjectFast(nullptr, Package, WorldName) != nullptr)
	{
		WorldName = MakeUniqueObjectName(Package, UWorld::StaticClass(), WorldName);
	}
	UWorld* World = NewObject<UWorld>(Package, WorldName);
	World->WorldType = Context.WorldType == EWorldType::None ? EWorldType::Game : Context.WorldType;
	World->URL = URL;
	World->SetGameInstance(Context.OwningGameInstance);
	World->PersistentLevel = NewObject<ULevel>(World, FName(TEXT("PersistentLevel")));
	World->PersistentLevel->OwningWorld = World;
	World->PersistentLevel->URL = URL;
	// Set before the delegates and spawns below, so code they run can find the context from the
	// world.
	Context.SetCurrentWorld(World);
	FWorldDelegates::OnPostWorldCreation.Broadcast(World);

	if (Pending != nullptr)
	{
		// Must come before the net mode is read below, which decides whether actors are set up as
		// a client's.
		World->SetNetDriver(Pending->NetDriver, NM_Client);
	}
	else if (URL.HasOption(TEXT("listen")))
	{
		if (!World->Listen(URL))
		{
			// A failed listen is only logged, and the map still loads.
			UE_LOG(LogNet, Error, TEXT("LoadMap: failed to Listen(%s)"), *EscapeForLog(URL.ToString()));
		}
	}
	FWorldDelegates::OnPostWorldInitialization.Broadcast(World);

	// Placed actors, under their names in the level; on a client the replicated ones belong to the host.
	const bool bClient = World->GetNetMode() == NM_Client;
	for (const FPlacedActorDefinition& Placed : Map->Actors)
	{
		UClass* Class = Placed.Class;
		if (Class == nullptr && !Placed.ClassPath.IsEmpty())
		{
			Class = StaticLoadClass(AActor::StaticClass(), nullptr, *Placed.ClassPath);
		}
		if (Class == nullptr)
		{
			UE_LOG(LogLoad, Warning, TEXT("LoadMap: %s places %s of a class that does not exist (%s)"), *MapPath, *Placed.Name.ToString(), *Placed.ClassPath);
			continue;
		}
		FActorSpawnParameters Params;
		Params.Name = Placed.Name;
		// Construction waits for FinishSpawning, so Configure and the role swap take effect before
		// it runs.
		Params.bDeferConstruction = true;
		Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
		AActor* Actor = World->SpawnActor(Class, &Placed.Transform, Params);
		if (Actor == nullptr)
		{
			continue;
		}
		Actor->bNetStartup = true;
		if (Placed.Configure)
		{
			Placed.Configure(*Actor);
		}
		if (bClient && Actor->bReplicates)
		{
			// Swaps local and remote roles, because authority over a replicated actor lies with
			// the host.
			Actor->ExchangeNetRoles(true);
		}
		Actor->FinishSpawning(Placed.Transform);
	}

	if (!bClient)
	{
		// The game mode has to exist before the players log in below; a client has none.
		World->SetGameMode(URL);
	}
	World->InitializeActorsForPlay(URL);

	// The local players log in on the host or standalone; a client's controller comes from its host.
	if (!bClient && Context.OwningGameInstance != nullptr)
	{
		for (ULocalPlayer* LocalPlayer : Context.OwningGameInstance->GetLocalPlayers())
		{
			FString LoginError;
			// One player's failed login is logged and does not stop the others or the load.
			if (LocalPlayer != nullptr && !LocalPlayer->SpawnPlayActor(URL.ToString(true), LoginError, World))
			{
				UE_LOG(LogLoad, Error, TEXT("Couldn't spawn player: %s"), *LoginError);
			}
		}
	}

	World->BeginPlay();

	// Code run during the load may have cancelled the connection, so the context is checked again.
	if (Pending != nullptr && Context.PendingNetGame == Pending)
	{
		Pending->LoadMapCompleted(this, Context, true, FString());
		Context.PendingNetGame = nullptr;
		// The world uses this driver now; the pending game lets go of it before being destroyed.
		Pending->NetDriver = nullptr;
		Pending->ConditionalBeginDestroy();
	}

	// Becomes the base against which TickWorldTravel resolves the next relative URL.
	Context.LastURL = URL;
	Context.TravelRequestTime = 0.0;
	if (!URL.HasOption(TEXT("failed")) && !URL.HasOption(TEXT("closed")))
	{
		Context.LastRemoteURL = URL;
	}
	// Broadcast last, when play has begun and the context's URLs are up to date.
	FCoreUObjectDelegates::PostLoadMapWithWorld.Broadcast(World);
	return true;
}
