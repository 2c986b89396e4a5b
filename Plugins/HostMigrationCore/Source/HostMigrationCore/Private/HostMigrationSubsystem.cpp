// The subsystem's spine: start and stop, the adapter choice, the engine hooks, the host tick and the
// per-frame step with its travel queue, the state machine and its texts, failing and finishing a
// migration, quitting, the map-load hooks and the small queries the rest of the module uses.
#include "HostMigrationSubsystem.h"

#include "Debug/DebugDrawService.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/PendingNetGame.h"
#include "Engine/World.h"
#include "Blueprint/UserWidget.h"
#include "Engine/WorldContext.h"
#include "GameFramework/Actor.h"
#include "GameFramework/GameModeEvents.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "GameMapsSettings.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationAdapter_Null.h"
#include "HostMigrationArchive.h"
#include "HostMigrationLog.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystemState.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/CoreDelegates.h"
#include "MigrationIdComponent.h"
#include "Net/OnlineEngineInterface.h"
#include "UObject/CoreUObjectDelegates.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#define LOCTEXT_NAMESPACE "HostMigrationCore"

namespace
{
	// Returns the class default object, which is also the object that ReplaceUnworkableValues
	// corrects in Initialize, so later readers get the corrected values.
	const UHostMigrationSettings* Settings() { return GetDefault<UHostMigrationSettings>(); }

	// Reads the engine configuration directly, which spares this module a dependency on the online
	// subsystem just to learn the service's name. A missing key matches none of the names compared
	// below, and the choice then falls to the Null adapter.
	FString DefaultPlatformService()
	{
		FString Service;
		if (GConfig != nullptr)
		{
			GConfig->GetString(TEXT("OnlineSubsystem"), TEXT("DefaultPlatformService"), Service, GEngineIni);
		}
		return Service;
	}

	const TCHAR* StateName(EHostMigrationState State)
	{
		// There is no default case, so a compiler that checks enum switches can point out a state
		// added without a name. The return after the switch covers values outside the enum.
		switch (State)
		{
		case EHostMigrationState::Running: return TEXT("Running");
		case EHostMigrationState::Electing: return TEXT("Electing");
		case EHostMigrationState::BecomingHost: return TEXT("BecomingHost");
		case EHostMigrationState::WaitingForHost: return TEXT("WaitingForHost");
		case EHostMigrationState::Reconnecting: return TEXT("Reconnecting");
		case EHostMigrationState::GracePeriod: return TEXT("GracePeriod");
		case EHostMigrationState::Failed: return TEXT("Failed");
		case EHostMigrationState::RejoiningHost: return TEXT("RejoiningHost");
		}
		return TEXT("Unknown");
	}
}

// MatchState is created here rather than in Initialize, so it exists even when the settings switch
// the plugin off. Queries such as GetNumInactivePlayers dereference it without a check and rely on
// that.
UHostMigrationSubsystem::UHostMigrationSubsystem()
	: MatchState(MakeUnique<FHostMigrationSubsystemState>())
{
}

// Defaulted in this file because destroying the unique pointer needs the complete
// FHostMigrationSubsystemState type.
UHostMigrationSubsystem::~UHostMigrationSubsystem() = default;

// ---------------------------------------------------------------------------------------------
// Start and stop
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	Super::Initialize(Collection);
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::Initialize"));
	const UHostMigrationSettings* Config = Settings();
	// Returning here leaves Adapter null and every hook unregistered, which is what keeps a
	// disabled subsystem inert. Deinitialize still runs afterwards and has to cope with handles
	// that were never set.
	if (!Config->bEnabled || GEngine == nullptr)
	{
		return;
	}
	// Has to come before the first use of the settings below. Config points to the same default
	// object, so AdapterClass and SnapshotInterval are already the corrected values when they are
	// read. An interval of 0, for instance, has become 3 by the time the ticker is created.
	GetMutableDefault<UHostMigrationSettings>()->ReplaceUnworkableValues();

	UClass* AdapterClass = nullptr;
	if (!Config->AdapterClass.IsNull())
	{
		UClass* Configured = Config->AdapterClass.Get();
		if (Configured == nullptr)
		{
			Configured = Config->AdapterClass.LoadSynchronous();
		}
		// A configured class that is abstract or is not a session adapter is passed over, and the
		// default choice below takes its place. NewObject therefore receives a concrete adapter
		// class.
		if (Configured != nullptr && Configured->IsChildOf(UHostMigrationSessionAdapter::StaticClass()) && !Configured->HasAnyClassFlags(CLASS_Abstract))
		{
			AdapterClass = Configured;
		}
	}
	if (AdapterClass == nullptr)
	{
		AdapterClass = PickDefaultAdapterClass();
	}
	Adapter = NewObject<UHostMigrationSessionAdapter>(this, AdapterClass);
	Adapter->Initialize(this);
	UE_LOG(LogHostMigration, Log, TEXT("Host migration enabled, adapter %s"), *AdapterClass->GetName());

	const FString Service = DefaultPlatformService();
	// The Null adapter can be the result of an explicit setting, an unknown service or a platform
	// class that did not load. This block changes nothing; it warns when the configuration hints
	// that a real lobby is in use.
	if (AdapterClass == UHostMigrationAdapter_Null::StaticClass())
	{
		if (Service.Equals(TEXT("Tandemora"), ESearchCase::IgnoreCase))
		{
			UE_LOG(LogHostMigration, Warning,
				TEXT("DefaultPlatformService is Tandemora but the host migration adapter is Null. Set Project Settings > Plugins > Host Migration > Adapter Class to Tandemora Lobby, or players joining later will be sent to the original host."));
		}
		else
		{
			// The service name gave no hint, so the game net driver's class name is searched
			// instead. A driver class containing "SteamSockets", for example, leads to the Steam
			// Lobby suggestion. Other driver definitions, such as those for beacons, say nothing
			// about the match and are skipped.
			for (const FNetDriverDefinition& Definition : GEngine->NetDriverDefinitions)
			{
				if (Definition.DefName != NAME_GameNetDriver)
				{
					continue;
				}
				const FString DriverClass = Definition.DriverClassName.ToString();
				const TCHAR* Suggestion = DriverClass.Contains(TEXT("Steam"), ESearchCase::IgnoreCase) ? TEXT("Steam Lobby")
					: DriverClass.Contains(TEXT("EOS"), ESearchCase::IgnoreCase)                        ? TEXT("EOS Lobby")
																										: nullptr;
				if (Suggestion != nullptr)
				{
					UE_LOG(LogHostMigration, Warning,
						TEXT("The game net driver is %s but the host migration adapter is Null. Set Project Settings > Plugins > Host Migration > Adapter Class to %s, or players joining later will be sent to the original host."),
						*EscapeForLog(DriverClass), Suggestion);
					break;
				}
			}
		}
	}

	// The engine delegates below are bound as weak lambdas and stop firing once this object is
	// gone. The ticker takes a plain lambda, so it carries its own weak pointer for the same
	// purpose.
	TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
	NetworkFailureHandle = GEngine->OnNetworkFailure().AddWeakLambda(this, [this](UWorld* World, UNetDriver* Driver, ENetworkFailure::Type Type, const FString& Error)
		{ OnNetworkFailure(World, Driver, Type, Error); });
	TravelFailureHandle = GEngine->OnTravelFailure().AddWeakLambda(this, [this](UWorld* World, ETravelFailure::Type Type, const FString& Error)
		{ OnTravelFailure(World, Type, Error); });
	PostLoginHandle = FGameModeEvents::GameModePostLoginEvent.AddWeakLambda(this, [this](AGameModeBase* GameMode, APlayerController* Player)
		{ OnPostLogin(GameMode, Player); });
	LogoutHandle = FGameModeEvents::GameModeLogoutEvent.AddWeakLambda(this, [this](AGameModeBase* GameMode, AController* Exiting)
		{ OnLogout(GameMode, Exiting); });
	ActorsInitializedHandle = FWorldDelegates::OnWorldInitializedActors.AddWeakLambda(this, [this](const UWorld::FActorsInitializedParams& Params)
		{ OnWorldInitializedActors(Params); });
	PostLoadMapHandle = FCoreUObjectDelegates::PostLoadMapWithWorld.AddWeakLambda(this, [this](UWorld* World) { OnPostLoadMap(World); });
	PreLoadMapHandle = FCoreUObjectDelegates::PreLoadMapWithContext.AddWeakLambda(this, [this](const FWorldContext& Context, const FString& MapName)
		{ OnPreLoadMap(Context, MapName); });
	SeamlessTravelHandle = FWorldDelegates::OnSeamlessTravelStart.AddWeakLambda(this, [this](UWorld* World, const FString& MapName)
		{ OnSeamlessTravelStart(World, MapName); });
	BeginFrameHandle = FCoreDelegates::OnBeginFrame.AddWeakLambda(this, [this]() { OnBeginFrame(); });
	DebugDrawHandle = UDebugDrawService::Register(TEXT("Game"), FDebugDrawDelegate::CreateWeakLambda(this, [this](UCanvas* Canvas, APlayerController* PlayerController)
		{ DrawDebugOverlay(Canvas, PlayerController); }));

	StateEnterTime = FPlatformTime::Seconds();
	// The interval is read once, here: changing SnapshotInterval later does not alter the period
	// of a running ticker. The lambda returns false once the subsystem is gone, which removes the
	// ticker.
	HostTickHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationHostTick"), Config->SnapshotInterval, [WeakThis](float DeltaSeconds)
		{
			UHostMigrationSubsystem* Self = WeakThis.Get();
			return Self != nullptr && Self->TickHost(DeltaSeconds);
		});
}

// Undoes Initialize and whatever a running migration left behind. Hooks and tickers go first, so
// that no engine event or timer enters the object while the overlay and the adapter are being
// taken down.
void UHostMigrationSubsystem::Deinitialize()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::Deinitialize"));
	if (GEngine != nullptr)
	{
		GEngine->OnNetworkFailure().Remove(NetworkFailureHandle);
		GEngine->OnTravelFailure().Remove(TravelFailureHandle);
	}
	FGameModeEvents::GameModePostLoginEvent.Remove(PostLoginHandle);
	FGameModeEvents::GameModeLogoutEvent.Remove(LogoutHandle);
	FWorldDelegates::OnWorldInitializedActors.Remove(ActorsInitializedHandle);
	FCoreUObjectDelegates::PostLoadMapWithWorld.Remove(PostLoadMapHandle);
	FCoreUObjectDelegates::PreLoadMapWithContext.Remove(PreLoadMapHandle);
	FWorldDelegates::OnSeamlessTravelStart.Remove(SeamlessTravelHandle);
	FCoreDelegates::OnBeginFrame.Remove(BeginFrameHandle);
	if (DebugDrawHandle.IsValid())
	{
		UDebugDrawService::Unregister(DebugDrawHandle);
		DebugDrawHandle.Reset();
	}
	UnbindWindowClose();

	// Includes the timers of an unfinished migration as well as the host tick. Each handle is
	// reset after removal, so it no longer refers to a ticker that is gone. A new ticker member
	// belongs in this list too.
	for (FTSTicker::FDelegateHandle* Handle : { &HostTickHandle, &ElectionTickHandle, &GraceTickHandle, &RejoinTickHandle, &ConnectRetryHandle,
			 &ConnectTimeoutHandle, &FailedOverlayHandle, &HostClosedHandle, &HandOverHandle, &PartyMoveHandle })
	{
		FTSTicker::RemoveTicker(*Handle);
		Handle->Reset();
	}
	// Actions waiting for a hand-over are dropped here without being run.
	HandOverActions.Empty();
	if (OverlayWidget != nullptr)
	{
		OverlayWidget->RemoveFromParent();
		OverlayWidget = nullptr;
	}
	// This handler sits on one particular world rather than on a global delegate, so it has to be
	// removed from the world it was added to.
	if (UWorld* Hooked = ActorDestroyedWorld.Get())
	{
		Hooked->RemoveOnActorDestroyedHandler(ActorDestroyedHandle);
	}
	ActorDestroyedWorld.Reset();

	if (Adapter != nullptr)
	{
		// Hosting ends while Adapter is still set, and the adapter is shut down and released after
		// that.
		StopHosting();
		Adapter->Deinitialize();
		Adapter = nullptr;
	}
	Super::Deinitialize();
}

// Maps the configured platform service to an adapter class by its script path, so this module
// needs no link to the platform modules. "SteamCore" and "Steam" lead to the same class, as do
// "EOSCore" and "EOS". Any other unmatched name, or a class that cannot be used, ends at the Null
// adapter.
UClass* UHostMigrationSubsystem::PickDefaultAdapterClass()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::PickDefaultAdapterClass"));
	const FString Service = DefaultPlatformService();
	const TCHAR* Path = nullptr;
	if (Service.Equals(TEXT("Steam"), ESearchCase::IgnoreCase) || Service.Equals(TEXT("SteamCore"), ESearchCase::IgnoreCase))
	{
		Path = TEXT("/Script/HostMigrationCoreSteam.HostMigrationAdapter_Steam");
	}
	else if (Service.Equals(TEXT("EOS"), ESearchCase::IgnoreCase) || Service.Equals(TEXT("EOSCore"), ESearchCase::IgnoreCase))
	{
		Path = TEXT("/Script/HostMigrationCoreEOS.HostMigrationAdapter_EOS");
	}
	else if (Service.Equals(TEXT("Tandemora"), ESearchCase::IgnoreCase))
	{
		Path = TEXT("/Script/TandemoraHostMigration.HostMigrationAdapter_Tandemora");
	}
	if (Path == nullptr)
	{
		return UHostMigrationAdapter_Null::StaticClass();
	}
	// Loaded quietly because a platform module that is not enabled is an ordinary case here,
	// answered by the Null fallback below rather than by an engine warning.
	UClass* Class = StaticLoadClass(UHostMigrationSessionAdapter::StaticClass(), nullptr, Path, nullptr, LOAD_NoWarn | LOAD_Quiet);
	if (Class == nullptr || Class->HasAnyClassFlags(CLASS_Abstract))
	{
		return UHostMigrationAdapter_Null::StaticClass();
	}
	UE_LOG(LogHostMigration, Log, TEXT("Adapter Class not set; using %s (DefaultPlatformService=%s)"), *Class->GetName(), *EscapeForLog(Service));
	return Class;
}

// ---------------------------------------------------------------------------------------------
// State machine
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::SetState(EHostMigrationState NewState)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::SetState"));
	// Setting the current state again is ignored completely: StateEnterTime keeps the original
	// start and listeners hear nothing. Callers cannot use it to restart a state's clock.
	if (NewState == State)
	{
		return;
	}
	const EHostMigrationState OldState = State;
	State = NewState;
	StateEnterTime = FPlatformTime::Seconds();
	UE_LOG(LogHostMigration, Log, TEXT("State %s -> %s"), StateName(OldState), StateName(NewState));
	OnStateChanged.Broadcast(OldState, NewState);
	UpdateOverlay();
}

bool UHostMigrationSubsystem::IsMigrating() const
{
	// bGracefulMigration covers the time when a hand-over is already under way while the state is
	// still Running. Failed does not count, since nothing is being continued any more.
	return (State != EHostMigrationState::Running && State != EHostMigrationState::Failed) || bGracefulMigration;
}

FText UHostMigrationSubsystem::GetStatusText() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::GetStatusText"));
	const FText FailedText = LOCTEXT("Failed", "Could not continue the match");
	// The clock is tested before the state because the message outlives the Failed state: loading
	// the default map already sets the state back to Running, and the text should stay for its
	// full time.
	if (FPlatformTime::Seconds() < FailedOverlayUntil)
	{
		return FailedText;
	}
	switch (State)
	{
	case EHostMigrationState::Running: return FText::GetEmpty();
	case EHostMigrationState::Electing: return LOCTEXT("Electing", "The host left. Finding a new host");
	case EHostMigrationState::BecomingHost: return LOCTEXT("BecomingHost", "You are the new host. Loading the match");
	case EHostMigrationState::WaitingForHost: return LOCTEXT("WaitingForHost", "Waiting for the new host");
	case EHostMigrationState::Reconnecting: return LOCTEXT("Reconnecting", "Connecting to the new host");
	case EHostMigrationState::GracePeriod:
		return FText::Format(LOCTEXT("GracePeriod", "Waiting for players to return ({0} left)"), MatchState->AwaitedPlayers.Num());
	case EHostMigrationState::Failed: return FailedText;
	case EHostMigrationState::RejoiningHost: return LOCTEXT("RejoiningHost", "Connection lost. Reconnecting");
	}
	return FText::GetEmpty();
}

// Gives up from any point of a migration: stops waiting and hosting, clears the flags, lists and
// timers an attempt may have left, shows the failure text and sends the player to the default map.
// When that map has loaded, OnPostLoadMap turns Failed back into Running, so the next match starts
// from a clean slate.
void UHostMigrationSubsystem::Fail(const FString& Reason)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::Fail"));
	UE_LOG(LogHostMigration, Warning, TEXT("Host migration failed: %s"), *Reason);
	if (Adapter != nullptr)
	{
		Adapter->StopWaitingForHost();
	}
	StopHosting();
	bTakingOver = false;
	StopWaitingForGameReady();
	bLeaving = false;
	bConnectAttemptActive = false;
	FTSTicker::RemoveTicker(ConnectTimeoutHandle);
	ConnectTimeoutHandle.Reset();
	// The retry (which a yield's delayed start shares) goes too, so a new Reconnecting soon after
	// never starts an attempt twice.
	FTSTicker::RemoveTicker(ConnectRetryHandle);
	ConnectRetryHandle.Reset();
	FailedAddresses.Empty();
	FailedHostKeys.Empty();
	bDirectConnect = false;
	bMovedByHost = false;
	DirectAddresses.Empty();
	MatchState->RestoreSnapshot.Reset();
	MatchState->AwaitedPlayers.Empty();
	bGracefulMigration = false;
	bYielded = false;
	YieldedFromKeys.Empty();

	const float Seconds = Settings()->FailedOverlaySeconds;
	// Set before SetState below, whose overlay update already reads this time through the status
	// text.
	FailedOverlayUntil = FPlatformTime::Seconds() + Seconds;
	// A second failure while the text is still up replaces the timer, so the earlier one cannot
	// fire in the middle of the new message.
	FTSTicker::RemoveTicker(FailedOverlayHandle);
	TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
	// The extra 0.1 s makes the refresh run after the text has expired. With 4 seconds the text
	// ends at 4.0 and the timer fires at about 4.1; firing at exactly 4.0 could still find it
	// valid and leave it on screen. A negative setting is raised to 0 first.
	FailedOverlayHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HostMigrationFailedOverlay"), FMath::Max(Seconds, 0.0f) + 0.1f, [WeakThis](float)
		{
			if (UHostMigrationSubsystem* Self = WeakThis.Get())
			{
				Self->FailedOverlayHandle.Reset();
				Self->UpdateOverlay();
			}
			return false;
		});

	SetState(EHostMigrationState::Failed);
	ReleaseMigrationPause();
	// The travel is queued for the next frame start instead of being run here, since Fail can be
	// reached from inside a map-load callback.
	QueueTravel(UGameMapsSettings::GetGameDefaultMap());
}

// Successful end for both sides. A client arrives from Reconnecting or RejoiningHost once
// connected; the new host arrives from GracePeriod. The old state is remembered first, because the
// steps that differ between the two run both before and after the switch to Running.
void UHostMigrationSubsystem::FinishMigration()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::FinishMigration"));
	const bool bWasGracePeriod = State == EHostMigrationState::GracePeriod;
	if (!bWasGracePeriod)
	{
		if (Adapter != nullptr)
		{
			Adapter->StopWaitingForHost();
		}
		YieldedFromKeys.Empty();
		MatchState->RestoreSnapshot.Reset();
	}
	else if (MatchState->RestoreSnapshot.IsSet())
	{
		const float Timeout = Settings()->InactivePlayerTimeout;
		// Players still missing when the grace period ends become ordinary inactive players, so
		// they can return later with their state. This has to happen before AwaitedPlayers is
		// emptied and the snapshot is reset, as HasNotReturned and the records depend on them.
		for (const FMigratedPlayerRecord& Player : MatchState->RestoreSnapshot->Players)
		{
			if (HasNotReturned(Player.NetId))
			{
				AddInactivePlayer(Player, Timeout);
				// What they owned goes with the restore snapshot: keep it for their return.
				if (FHostMigrationInactivePlayer* Kept = MatchState->InactivePlayers.Find(HostMigrationPlayerKey(Player.NetId)))
				{
					Kept->OwnedActorIds = OwnedActorIdsOf(*MatchState->RestoreSnapshot, Player.NetId);
				}
			}
		}
		MatchState->RestoreSnapshot.Reset();
	}
	MatchState->AwaitedPlayers.Empty();
	bGracefulMigration = false;
	bYielded = false;
	bConnectAttemptActive = false;
	FailedAddresses.Empty();
	FailedHostKeys.Empty();
	bDirectConnect = false;
	bMovedByHost = false;
	DirectAddresses.Empty();
	CandidateIndex = -1;
	SetState(EHostMigrationState::Running);
	ReleaseMigrationPause();
	// Comes after the state change and the end of the pause, so this extra send describes the
	// running match and does not wait for the next host tick.
	if (bWasGracePeriod)
	{
		if (UWorld* World = GetGameWorld())
		{
			SendToClients(World, true);
		}
	}
}

// The lost host is checked separately from the awaited players, so its state is also kept if it
// has not come back.
bool UHostMigrationSubsystem::HasNotReturned(const FUniqueNetIdRepl& PlayerId) const
{
	return MatchState->AwaitedPlayers.ContainsByPredicate([&PlayerId](const FUniqueNetIdRepl& Id) { return Id == PlayerId; })
		|| (MatchState->LostHostId.IsValid() && PlayerId == MatchState->LostHostId);
}

// ---------------------------------------------------------------------------------------------
// Travel and the frame step
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::QueueTravel(const FString& URL)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::QueueTravel"));
	QueuedTravelURL = URL;
}

// Runs queued travel at the start of a frame, outside the callbacks that asked for it. It drops
// the connection being replaced, then hands the URL to the world context, whose regular travel
// step does the actual loading or connecting.
void UHostMigrationSubsystem::OnBeginFrame()
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::OnBeginFrame"));
	PumpOutgoingSnapshots(GetGameWorld());
	if (QueuedTravelURL.IsEmpty())
	{
		return;
	}
	// The queue is emptied before anything else happens, so a request made during the steps below
	// is kept for the next frame instead of being wiped. If there is no world context, the URL is
	// dropped.
	const FString URL = MoveTemp(QueuedTravelURL);
	QueuedTravelURL.Empty();
	UGameInstance* GameInstance = GetGameInstance();
	FWorldContext* Context = GameInstance ? GameInstance->GetWorldContext() : nullptr;
	if (Context == nullptr || GEngine == nullptr)
	{
		return;
	}
	const FURL Parsed(nullptr, *URL, TRAVEL_Absolute);
	// Local means that the URL names no remote host, so a map is loaded on this machine. Otherwise
	// it is a connection attempt.
	const bool bLocal = Parsed.IsLocalInternal();
	UWorld* World = Context->World();
	bool bCancelled = false;
	if (Context->PendingNetGame != nullptr && World != nullptr)
	{
		// A local load ends the connection attempt for good. When the next travel is another
		// connection, the flag stays, because an attempt is still in progress.
		if (bLocal)
		{
			bConnectAttemptActive = false;
		}
		GEngine->CancelPending(*Context);
		bCancelled = true;
	}
	UNetDriver* Driver = World ? World->GetNetDriver() : nullptr;
	// Applies to a client about to connect elsewhere: the old connection is closed and its driver
	// destroyed first. A server's driver is left alone, and for a local map the engine's map load
	// deals with the old driver.
	if (!bLocal && Driver != nullptr && !Driver->IsServer())
	{
		if (Driver->ServerConnection != nullptr)
		{
			Driver->ServerConnection->Close();
		}
		GEngine->DestroyNamedNetDriver(World, Driver->GetNetDriverName());
		// A full collection now removes the objects of the discarded driver before the next
		// connection is set up, rather than at the engine's next regular pass. The branch below
		// does the same for a cancelled pending connection.
		CollectGarbage(RF_NoFlags, true);
	}
	else if (bCancelled)
	{
		CollectGarbage(RF_NoFlags, true);
	}
	Context->TravelURL = URL;
	Context->TravelType = TRAVEL_Absolute;
}

// Periodic work on both sides of a match. A listen server expires kept players, sends snapshots,
// announces itself and checks for rival hosts; a client watches the host's heartbeat. Each path
// returns true, since false would remove the ticker for the rest of the game.
bool UHostMigrationSubsystem::TickHost(float DeltaSeconds)
{
	(void)DeltaSeconds;
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::TickHost"));
	UWorld* World = GetGameWorld();
	if (World == nullptr)
	{
		return true;
	}
	PublishPlacement();
	// BecomingHost is left out: until the restore is done the world does not hold the match, and a
	// snapshot taken then would overwrite good copies on the clients.
	if (World->GetNetMode() == NM_ListenServer && (State == EHostMigrationState::Running || State == EHostMigrationState::GracePeriod))
	{
		ExpireInactivePlayers(World);
		SendToClients(World, false);
		if (bHosting && Adapter != nullptr)
		{
			const int32 Remote = CountRemotePlayers(World);
			// Announced again just when the number changes, so a steady match does not rewrite the
			// same session data on each tick. The count matters to others, as it breaks ties
			// between hosts of equal epoch in FindAnnouncedHost.
			if (Remote != LastPublishedRemoteCount)
			{
				LastPublishedRemoteCount = Remote;
				Adapter->PublishHostReady(MigrationInfo.Epoch, Remote);
			}
			const double Now = FPlatformTime::Seconds();
			// Checked at tick granularity, so the real spacing is a multiple of the snapshot
			// interval. With 3 s ticks, 3 is below 5 and 6 is not, so a beat goes out about every
			// 6 s. An interval above 5 s sends one on each tick.
			if (Now - LastHeartbeatTime >= 5.0)
			{
				LastHeartbeatTime = Now;
				++HeartbeatCounter;
				Adapter->PublishHeartbeat(HeartbeatCounter);
			}
			CheckForCompetingHosts(World);
		}
		CheckHostConnection();
		return true;
	}
	if (World->GetNetMode() == NM_Client && State == EHostMigrationState::Running && Adapter != nullptr)
	{
		ObserveHostHeartbeat(MigrationInfo.HostId);
	}
	return true;
}

// Tries to hand the match over and then exits. bQuitting makes repeated requests harmless, so a
// second press of a quit button neither starts another hand-over nor cuts the first one short.
void UHostMigrationSubsystem::QuitGame()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::QuitGame"));
	if (bQuitting)
	{
		return;
	}
	bQuitting = true;
	TWeakObjectPtr<UHostMigrationSubsystem> WeakThis(this);
	// A true result means the callback will do the exit later; false means no hand-over was
	// started and the exit follows at once. The weak pointer covers a subsystem that is torn down
	// in between.
	if (!HandOverThen([WeakThis] {
			if (UHostMigrationSubsystem* Self = WeakThis.Get())
			{
				Self->ExitGame();
			}
		}))
	{
		ExitGame();
	}
}

void UHostMigrationSubsystem::ExitGame()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::ExitGame"));
	UE_LOG(LogHostMigration, Log, TEXT("Quitting"));
	RequestEngineExit(TEXT("HostMigration QuitGame"));
}

// ---------------------------------------------------------------------------------------------
// Engine events
// ---------------------------------------------------------------------------------------------

void UHostMigrationSubsystem::OnPreLoadMap(const FWorldContext& WorldContext, const FString& MapName)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::OnPreLoadMap"));
	(void)MapName;
	if (WorldContext.OwningGameInstance == GetGameInstance() && State == EHostMigrationState::Running)
	{
		bLeaving = true;
	}
}

void UHostMigrationSubsystem::OnSeamlessTravelStart(UWorld* World, const FString& MapName)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::OnSeamlessTravelStart"));
	// Seamless travel moves the players without the ordinary map-load start, so the same mark is
	// set from here.
	if (IsOurWorld(World) && State == EHostMigrationState::Running)
	{
		UE_LOG(LogHostMigration, Log, TEXT("Seamless travel to %s started"), *EscapeForLog(MapName));
		bLeaving = true;
	}
}

// Decides what a finished load means. If a take-over is pending it completes or fails that
// take-over; otherwise the state decides: a new match in Running, a successful connection in
// Reconnecting or RejoiningHost, or the end of a failure in Failed.
void UHostMigrationSubsystem::OnPostLoadMap(UWorld* World)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::OnPostLoadMap"));
	// Worlds of other game instances are ignored. A null world passes on purpose: during a
	// take-over it leads to Fail instead of leaving the player waiting.
	if (World != nullptr && !IsOurWorld(World))
	{
		return;
	}
	BindWindowClose();
	bLeaving = false;
	bRemovedByHost = false;
	if (bTakingOver && !QueuedTravelURL.IsEmpty())
	{
		// A travel that was under way before ours (the engine's own after the lost connection)
		// loaded first; the take-over is the load of the travel still queued.
	}
	else if (bTakingOver)
	{
		bTakingOver = false;
		const bool bListen = World != nullptr && World->GetNetMode() == NM_ListenServer;
		// The game has still to report that it is ready, so neither success nor failure can be
		// declared yet. The world comparison prevents a wait begun for another world from being
		// mistaken for this one.
		if (bWaitingForGameReady && World == GameReadyWorld.Get() && bListen)
		{
			// FinishDeferredRestore completes the take-over.
		}
		else if (State != EHostMigrationState::BecomingHost && bListen)
		{
			StartHosting(World);
			ApplyMatchState(World);
			if (State == EHostMigrationState::GracePeriod)
			{
				PauseForGracePeriod(World);
			}
		}
		else
		{
			Fail(TEXT("successor could not load the map"));
		}
	}
	else
	{
		switch (State)
		{
		case EHostMigrationState::Running:
		{
			// A load in Running starts a new match, so the snapshot, hashes, sequence and
			// half-received data of the old one are discarded. Keeping them could let a later
			// migration restore the previous match into this map.
			MatchState->ReceivedSnapshot = FHostMigrationSnapshot();
			MatchState->ReceivedHashes.Reset();
			MatchState->AppliedSequence = -1;
			MatchState->ResetAssembly();
			YieldedFromKeys.Empty();
			// A hand-over notice this machine could not act on belonged to the match just left.
			bGracefulMigration = false;
			MigratedWorldTimeOffset = 0.0;
			DestroyedLevelActorIds.Empty();
			MatchState->LeavingPawnRecords.Empty();
			ResetSendState();
			if (World != nullptr && World->GetNetMode() == NM_ListenServer)
			{
				// A host moving to its next map keeps the absent players' own state but not what
				// was tied to the old world. Their pawn and saved actors do not exist here, so
				// those references are cleared while the rest of the record stays.
				for (TPair<FString, FHostMigrationInactivePlayer>& Entry : MatchState->InactivePlayers)
				{
					Entry.Value.Record.PawnId = FGuid();
					Entry.Value.Record.SavedActors.Empty();
					// Placed actors' ids come from their path: the new map's would be handed to them.
					Entry.Value.OwnedActorIds.Empty();
				}
				// Snapshots of the previous map still waiting to be sent are removed before
				// hosting starts for the new one.
				ClearOutgoingSnapshots(World);
				StartHosting(World);
			}
			else
			{
				// A client or standalone game has no returning players to serve, so the kept
				// records go and any hosting is ended.
				MatchState->InactivePlayers.Empty();
				StopHosting();
			}
			break;
		}
		case EHostMigrationState::Reconnecting:
		case EHostMigrationState::RejoiningHost:
			// Being a client in the loaded world is the proof of a connection. A standalone map
			// that loads in between, such as the default map after a disconnect, leaves the state
			// and its timers untouched, so the attempt goes on.
			if (World != nullptr && World->GetNetMode() == NM_Client)
			{
				UE_LOG(LogHostMigration, Log, TEXT("Connected to %s"), *EscapeForLog(ConnectAddress));
				FTSTicker::RemoveTicker(ConnectTimeoutHandle);
				ConnectTimeoutHandle.Reset();
				// A payload the lost host left half-sent is no part of this host's stream.
				MatchState->ResetAssembly();
				FinishMigration();
			}
			break;
		case EHostMigrationState::Failed:
			// This is the default map that Fail queued. The failure text can still be showing, as
			// it runs on its own clock.
			SetState(EHostMigrationState::Running);
			break;
		default:
			break;
		}
	}
	UpdateOverlay();
}

// Catches the pawn of a departing player at the last moment it can still be recorded. The record
// is stored under the player's key in LeavingPawnRecords.
void UHostMigrationSubsystem::OnActorDestroyed(AActor* Actor)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::OnActorDestroyed"));
	APawn* Pawn = Cast<APawn>(Actor);
	APlayerController* Controller = Pawn ? Cast<APlayerController>(Pawn->GetController()) : nullptr;
	UWorld* World = Pawn ? Pawn->GetWorld() : nullptr;
	// A controller that still has its Player is in use, so its pawn merely died in play and needs
	// no record. Pawns swept away by a map change are excluded through NextURL and bLeaving, and a
	// player without a valid id could not be matched on return.
	if (Controller == nullptr || Controller->Player != nullptr || World == nullptr || !World->NextURL.IsEmpty() || bLeaving || Controller->PlayerState == nullptr
		|| !Controller->PlayerState->GetUniqueId().IsValid())
	{
		return;
	}
	const UHostMigrationSettings* Config = Settings();
	// No record is made when it could not be used: pawns are set to go with their player, no state
	// is kept, or the pawn has no migration id. Writing the test as not above 0 also covers a
	// timeout that is not a number.
	if (Config->LeavingPlayerPawn == EHostMigrationLeavingPawn::Destroy || !(Config->InactivePlayerTimeout > 0.0f)
		|| !UMigrationIdComponent::GetIdForActor(Pawn).IsValid())
	{
		return;
	}
	MatchState->LeavingPawnRecords.Add(HostMigrationPlayerKey(Controller->PlayerState->GetUniqueId()), MakeActorRecord(Pawn));
}

// ---------------------------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------------------------

UWorld* UHostMigrationSubsystem::GetGameWorld() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::GetGameWorld"));
	const UGameInstance* GameInstance = GetGameInstance();
	return GameInstance ? GameInstance->GetWorld() : nullptr;
}

bool UHostMigrationSubsystem::IsOurWorld(const UWorld* World) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::IsOurWorld"));
	return World != nullptr && World->GetGameInstance() != nullptr && World->GetGameInstance() == GetGameInstance();
}

bool UHostMigrationSubsystem::IsInNetworkedMatch() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::IsInNetworkedMatch"));
	const UWorld* World = GetGameWorld();
	return World != nullptr && (World->GetNetMode() == NM_ListenServer || World->GetNetMode() == NM_Client);
}

bool UHostMigrationSubsystem::IsLocalHost() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::IsLocalHost"));
	const UWorld* World = GetGameWorld();
	return World != nullptr && World->GetNetMode() == NM_ListenServer;
}

// True from the choice of this machine as host until the snapshot has been consumed or the state
// moves on. Both parts are needed, as the snapshot stays set into GracePeriod to serve returning
// players.
bool UHostMigrationSubsystem::IsRestorePending() const
{
	return State == EHostMigrationState::BecomingHost && MatchState->RestoreSnapshot.IsSet();
}

FUniqueNetIdRepl UHostMigrationSubsystem::GetLocalPlayerId() const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::GetLocalPlayerId"));
	const UGameInstance* GameInstance = GetGameInstance();
	// Uses the first local player, so in split screen that player stands for the machine. Without
	// a local player the returned id is invalid, which callers have to test.
	const ULocalPlayer* LocalPlayer = GameInstance ? GameInstance->GetFirstGamePlayer() : nullptr;
	return LocalPlayer ? LocalPlayer->GetPreferredUniqueNetId() : FUniqueNetIdRepl();
}

int32 UHostMigrationSubsystem::CountRemotePlayers(UWorld* World)
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::CountRemotePlayers"));
	int32 Count = 0;
	if (World == nullptr)
	{
		return 0;
	}
	for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
	{
		const APlayerController* Controller = It->Get();
		// The local player is left out, so a host with three connected clients counts 3. A
		// controller without a player state is not counted.
		if (Controller != nullptr && !Controller->IsLocalController() && Controller->PlayerState != nullptr)
		{
			++Count;
		}
	}
	return Count;
}

FString UHostMigrationSubsystem::CurrentMapPath(const UWorld* World)
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::CurrentMapPath"));
	if (World == nullptr)
	{
		return FString();
	}
	// In the editor's play mode the package name carries an instance prefix:
	// /Game/Maps/UEDPIE_0_Arena becomes /Game/Maps/Arena. Without this step, instances in the same
	// editor would disagree about the map they share.
	return UWorld::RemovePIEPrefix(World->GetOutermost()->GetName());
}

// Turns the text key from an announcement back into a player id. Sources are tried in order: the
// successor list, the remembered hosts and the local player, then the players in the game state.
// Ids already held are preferred to one rebuilt from text. Comparison ignores case, and the result
// is invalid if nothing matches.
FUniqueNetIdRepl UHostMigrationSubsystem::FindPlayerIdByKey(const FString& Key) const
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::FindPlayerIdByKey"));
	if (Key.IsEmpty())
	{
		return FUniqueNetIdRepl();
	}
	const FUniqueNetIdRepl Successor = FindSuccessorId(Key);
	if (Successor.IsValid())
	{
		return Successor;
	}
	for (const FUniqueNetIdRepl& Known : { KnownHostId, MatchState->LostHostId, MigrationInfo.HostId, GetLocalPlayerId() })
	{
		if (Known.IsValid() && Known.ToString().Equals(Key, ESearchCase::IgnoreCase))
		{
			return Known;
		}
	}
	if (const UWorld* World = GetGameWorld())
	{
		if (const AGameStateBase* GameState = World->GetGameState())
		{
			// This list empties or changes when the host is lost and the world goes away, which is
			// why the remembered ids are tried before it.
			for (const APlayerState* PlayerState : GameState->PlayerArray)
			{
				if (PlayerState != nullptr && PlayerState->GetUniqueId().IsValid() && PlayerState->GetUniqueId().ToString().Equals(Key, ESearchCase::IgnoreCase))
				{
					return PlayerState->GetUniqueId();
				}
			}
		}
	}
	// Last resort for a player this machine has not met: the online interface parses the key
	// itself. Text it cannot read gives an invalid id.
	const FUniqueNetIdWrapper Parsed = UOnlineEngineInterface::Get()->CreateUniquePlayerIdWrapper(Key, NAME_None);
	return Parsed.IsValid() ? FUniqueNetIdRepl(Parsed) : FUniqueNetIdRepl();
}

// ---------------------------------------------------------------------------------------------
// Match state kept across the match
// ---------------------------------------------------------------------------------------------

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

// Stores or replaces one player's record, so a player who leaves twice has a single entry with the
// newer state and a full new waiting time. A record without a key or with no time to wait is
// ignored. Owned actor ids are cleared, so callers that have them must add them after this call.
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
	// The time left is held as the absolute ExpiresAt from here on, so the relative value is
	// zeroed to avoid two competing clocks. At clock 1000 with 300 seconds, the entry expires at
	// 1300.
	Kept.Record.SecondsLeft = 0.0f;
	Kept.OwnedActorIds.Reset();
	Kept.ExpiresAt = FPlatformTime::Seconds() + (double)Seconds;
	UE_LOG(LogHostMigration, Log, TEXT("Keeping state of %s for %.0fs"), *EscapeForLog(Key), Seconds);
}

int32 UHostMigrationSubsystem::GetNumInactivePlayers() const
{
	return MatchState->InactivePlayers.Num();
}

int32 UHostMigrationSubsystem::GetNumPlayersAwaited() const
{
	return MatchState->AwaitedPlayers.Num();
}

int32 UHostMigrationSubsystem::GetAppliedSequence() const
{
	return MatchState->AppliedSequence;
}

// Rebuilds one actor in a fixed order: load and check the class, spawn it under its saved id,
// restore its properties, restore its links to other actors, then notify it. Null means that
// nothing was created.
AActor* UHostMigrationSubsystem::SpawnFromRecord(UWorld* World, const FMigratedActorRecord& Record)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationSubsystem::SpawnFromRecord"));
	UClass* Class = World ? StaticLoadClass(AActor::StaticClass(), nullptr, *Record.ClassPath, nullptr, LOAD_NoWarn | LOAD_Quiet) : nullptr;
	if (Class == nullptr)
	{
		UE_LOG(LogHostMigration, Warning, TEXT("Could not spawn %s"), *EscapeForLog(Record.ClassPath));
		return nullptr;
	}

	// Checked before spawning because the class path comes from saved data, and spawning would
	// already run the class's construction code.
	if (!HostMigration::MayCreateSavedActor(Class, Record.ClassPath))
	{
		return nullptr;
	}
	AActor* Actor = SpawnWithId(World, Class, Record);
	if (Actor == nullptr)
	{
		return nullptr;
	}
	if (UMigrationIdComponent* IdComponent = Actor->FindComponentByClass<UMigrationIdComponent>())
	{
		IdComponent->SetMigrationId(Record.Id);
	}
	FHostMigrationRestoreContext Context;
	Context.World = World;
	// Gathered after the new actor has its id, so references that point back to the actor itself
	// can be resolved along with those to others.
	Context.Actors = GatherMigratableActors(World);
	HostMigration::LoadObject(Actor, Record.State, &Context);
	// Links follow the property load, and the notification comes last, so the actor's own restore
	// code sees both its values and its connections in place.
	ApplyActorLinks(World, Actor, Record, Context.Actors);
	HostMigration::NotifyRestored(Actor);
	return Actor;
}

// Spawns in two steps so that the saved id is in place before the components register. Returns
// null for a missing world, a class that is not an actor or a refused spawn.
AActor* SpawnWithId(UWorld* World, UClass* Class, const FMigratedActorRecord& Record)
{
	UE_LOG(LogHostMigration, Verbose, TEXT("SpawnWithId"));
	if (World == nullptr || Class == nullptr || !Class->IsChildOf(AActor::StaticClass()))
	{
		return nullptr;
	}
	FActorSpawnParameters Parameters;
	// Spawns even where something overlaps: the saved position may be blocked in the rebuilt
	// world, and the default handling could move the actor or refuse to create it.
	Parameters.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	// Construction waits for FinishSpawning, which leaves room to set the id in between. Without
	// the delay, components would register before the id was known.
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

#undef LOCTEXT_NAMESPACE
