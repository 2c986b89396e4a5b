/*
 * Runs the server's rules for a game: it sets up the session and game state, admits players, gives
 * them pawns, and handles pausing and travel. A joining player passes PreLogin, then Login, which
 * spawns and names the controller, then PostLogin, which leads to a pawn through
 * HandleStartingNewPlayer and RestartPlayer. The session decides on capacity, and the game state
 * carries what clients need to know. In the login steps an empty error message means success, so
 * callers must test the text.
 */
#include "GameFramework/GameModeBase.h"
#include "Engine/Engine.h"
#include "Engine/EngineLogs.h"
#include "Engine/LocalPlayer.h"
#include "Engine/World.h"
#include "GameFramework/GameSession.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "Logging/LogText.h"
#include "Net/OnlineEngineInterface.h"

AGameModeBase::AGameModeBase()
{
	GameSessionClass = AGameSession::StaticClass();
	GameStateClass = AGameStateBase::StaticClass();
	PlayerControllerClass = APlayerController::StaticClass();
	PlayerStateClass = APlayerState::StaticClass();
	DefaultPawnClass = APawn::StaticClass();
}

// -- options ----------------------------------------------------------------------------------

FString AGameModeBase::ParseOption(const FString& Options, const FString& InKey)
{
	// Options look like "?Name=Ann?listen", which splits into "Name=Ann" and "listen". Keys ignore
	// case, the first match wins, and only the first "=" splits, so "Name=a=b" yields "a=b". A
	// bare "listen" yields an empty string, the same as a missing key; HasOption tells the two
	// apart.
	TArray<FString> Pairs;
	Options.ParseIntoArray(Pairs, TEXT("?"), true);
	for (const FString& Pair : Pairs)
	{
		FString Key;
		FString Value;
		if (!Pair.Split(TEXT("="), &Key, &Value))
		{
			Key = Pair;
		}
		if (Key.Equals(InKey, ESearchCase::IgnoreCase))
		{
			return Value;
		}
	}
	return FString();
}

bool AGameModeBase::HasOption(const FString& Options, const FString& InKey)
{
	// Tests only that the key is present, not its value: "listen" and "listen=0" both count.
	TArray<FString> Pairs;
	Options.ParseIntoArray(Pairs, TEXT("?"), true);
	for (const FString& Pair : Pairs)
	{
		FString Key;
		if (!Pair.Split(TEXT("="), &Key, nullptr))
		{
			Key = Pair;
		}
		if (Key.Equals(InKey, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

int32 AGameModeBase::GetIntOption(const FString& Options, const FString& ParseString, int32 CurrentValue)
{
	const FString Value = ParseOption(Options, ParseString);
	// Missing or non-numeric text keeps the caller's current value: with a current value of 16,
	// "MaxPlayers=8" gives 8 and "MaxPlayers=many" gives 16.
	return Value.IsEmpty() || !Value.IsNumeric() ? CurrentValue : FCString::Atoi(*Value);
}

// -- start ------------------------------------------------------------------------------------

void AGameModeBase::InitGame(const FString& MapName, const FString& Options, FString& ErrorMessage)
{
	(void)MapName;
	(void)ErrorMessage;
	OptionsString = Options;
	UWorld* World = GetWorld();
	// An existing session is kept, so a second InitGame updates the options string but does not
	// read limits into the session again.
	if (World != nullptr && GameSession == nullptr)
	{
		FActorSpawnParameters Params;
		Params.Instigator = GetInstigator();
		// Transient keeps run-time actors such as this one from being saved with the level.
		Params.ObjectFlags = RF_Transient;
		UClass* SessionClass = GameSessionClass.Get() ? GameSessionClass.Get() : AGameSession::StaticClass();
		GameSession = Cast<AGameSession>(World->SpawnActor(SessionClass, (const FTransform*)nullptr, Params));
		if (GameSession != nullptr)
		{
			GameSession->InitOptions(Options);
		}
	}
}

void AGameModeBase::PreInitializeComponents()
{
	AInfo::PreInitializeComponents();
	UWorld* World = GetWorld();
	// A game state that is already there is kept, and InitGameState is then not run again.
	if (World == nullptr || GameState != nullptr)
	{
		return;
	}
	FActorSpawnParameters Params;
	Params.Instigator = GetInstigator();
	Params.ObjectFlags = RF_Transient;
	UClass* StateClass = GameStateClass.Get() ? GameStateClass.Get() : AGameStateBase::StaticClass();
	GameState = Cast<AGameStateBase>(World->SpawnActor(StateClass, (const FTransform*)nullptr, Params));
	World->SetGameState(GameState);
	if (GameState != nullptr)
	{
		// Set only after the spawn returns, so the game state cannot rely on AuthorityGameMode in
		// its own spawn-time initialisation.
		GameState->AuthorityGameMode = this;
	}
	// Called last because it and its overrides write into the game state, and even when the spawn
	// failed, so overrides must accept a null GameState.
	InitGameState();
}

void AGameModeBase::InitGameState()
{
	if (GameState != nullptr)
	{
		// This class is replicated, which lets clients read the mode's defaults through
		// GetDefaultGameMode although they have no game mode of their own.
		GameState->GameModeClass = GetClass();
	}
}

void AGameModeBase::StartPlay()
{
	// The game state route also sets the replicated flag that makes clients begin play. Without a
	// game state only this world is started.
	if (GameState != nullptr)
	{
		GameState->HandleBeginPlay();
	}
	else if (UWorld* World = GetWorld())
	{
		World->NotifyBeginPlay();
	}
}

bool AGameModeBase::HasMatchStarted() const
{
	return GameState != nullptr && GameState->HasMatchStarted();
}

bool AGameModeBase::HasMatchEnded() const
{
	return GameState != nullptr && GameState->HasMatchEnded();
}

// -- login ------------------------------------------------------------------------------------

void AGameModeBase::PreLogin(const FString& Options, const FString& Address, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage)
{
	(void)Address;
	// The id is checked first, and the session is asked about capacity only if it fits. Having no
	// session approves the player here, while Login refuses it.
	const bool bUniqueIdCheckOk = UOnlineEngineInterface::Get()->IsCompatibleUniqueNetId(UniqueId);
	if (bUniqueIdCheckOk)
	{
		ErrorMessage = GameSession ? GameSession->ApproveLogin(Options) : FString();
	}
	else
	{
		ErrorMessage = TEXT("incompatible_unique_net_id");
	}
	// Sent for refused players as well, after the message is set, so listeners can see the
	// verdict.
	FGameModeEvents::GameModePreLoginEvent.Broadcast(this, UniqueId, ErrorMessage);
}

APlayerController* AGameModeBase::Login(UPlayer* NewPlayer, ENetRole InRemoteRole, const FString& Portal, const FString& Options, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage)
{
	(void)NewPlayer;
	if (GameSession == nullptr)
	{
		ErrorMessage = TEXT("Failed to spawn player controller, GameSession is null");
		return nullptr;
	}
	// Capacity is tested again, so a player who passed PreLogin is still turned away if the server
	// has filled up since. This happens before the spawn, so a refusal leaves no actor behind.
	ErrorMessage = GameSession->ApproveLogin(Options);
	if (!ErrorMessage.IsEmpty())
	{
		return nullptr;
	}
	APlayerController* NewPlayerController = SpawnPlayerController(InRemoteRole, Options);
	if (NewPlayerController == nullptr)
	{
		ErrorMessage = FString::Printf(TEXT("Failed to spawn player controller"));
		return nullptr;
	}
	ErrorMessage = InitNewPlayer(NewPlayerController, UniqueId, Options, Portal);
	if (!ErrorMessage.IsEmpty())
	{
		// The controller already exists by now, so a refusal from InitNewPlayer has to remove it.
		NewPlayerController->Destroy();
		return nullptr;
	}
	return NewPlayerController;
}

APlayerController* AGameModeBase::SpawnPlayerController(ENetRole InRemoteRole, const FString& Options)
{
	(void)Options;
	UWorld* World = GetWorld();
	if (World == nullptr)
	{
		return nullptr;
	}
	FActorSpawnParameters Params;
	Params.Instigator = GetInstigator();
	Params.ObjectFlags = RF_Transient;
	// Construction is held back so that the remote role is in place before FinishSpawning runs the
	// rest of the controller's start-up.
	Params.bDeferConstruction = true;
	UClass* Class = PlayerControllerClass.Get() ? PlayerControllerClass.Get() : APlayerController::StaticClass();
	APlayerController* PC = Cast<APlayerController>(World->SpawnActor(Class, (const FTransform*)nullptr, Params));
	if (PC == nullptr)
	{
		return nullptr;
	}
	if (InRemoteRole == ROLE_SimulatedProxy)
	{
		// A local player: nobody else controls it.
		PC->SetRemoteRoleForBackwardsCompat(ROLE_SimulatedProxy);
	}
	else
	{
		PC->SetRemoteRoleForBackwardsCompat(InRemoteRole);
	}
	PC->FinishSpawning(FTransform::Identity);
	return PC;
}

FString AGameModeBase::InitNewPlayer(APlayerController* NewPlayerController, const FUniqueNetIdRepl& UniqueId, const FString& Options, const FString& Portal)
{
	(void)Portal;
	if (NewPlayerController == nullptr)
	{
		return TEXT("No player controller");
	}
	APlayerState* PlayerState = NewPlayerController->GetPlayerState();
	if (PlayerState != nullptr)
	{
		PlayerState->SetUniqueId(UniqueId);
		// The id is set before the name because the last fallback reads it. With no Name option, a
		// valid unique id becomes the name; otherwise player id 7 is called "Player7".
		PlayerState->SetPlayerId(NextPlayerId++);
		FString Name = ParseOption(Options, TEXT("Name"));
		if (Name.IsEmpty())
		{
			Name = UniqueId.IsValid() ? UniqueId.ToString() : FString::Printf(TEXT("Player%d"), PlayerState->GetPlayerId());
		}
		// Names come from the joining player's options, so their length is capped at 64
		// characters.
		PlayerState->SetPlayerName(Name.Left(64));
	}
	if (GameSession != nullptr)
	{
		// Registration happens even when the controller has no player state, in which case the id
		// and name steps are skipped.
		GameSession->RegisterPlayer(NewPlayerController, UniqueId, HasOption(Options, TEXT("bIsFromInvite")));
	}
	return FString();
}

void AGameModeBase::PostLogin(APlayerController* NewPlayer)
{
	if (NewPlayer == nullptr)
	{
		return;
	}
	GenericPlayerInitialization(NewPlayer);
	FGameModeEvents::GameModePostLoginEvent.Broadcast(this, NewPlayer);
	// A login listener may have kicked or destroyed the player, so it is checked again before a
	// pawn is handed out.
	if (IsValid(NewPlayer) && !NewPlayer->IsActorBeingDestroyed())
	{
		HandleStartingNewPlayer(NewPlayer);
	}
}

void AGameModeBase::GenericPlayerInitialization(AController* C)
{
	(void)C;
}

void AGameModeBase::HandleStartingNewPlayer(APlayerController* NewPlayer)
{
	if (PlayerCanRestart(NewPlayer))
	{
		RestartPlayer(NewPlayer);
	}
}

bool AGameModeBase::PlayerCanRestart(APlayerController* Player)
{
	// With bStartPlayersAsSpectators set, this refuses every player, so login ends without a pawn.
	return Player != nullptr && !Player->IsActorBeingDestroyed() && !bStartPlayersAsSpectators;
}

UClass* AGameModeBase::GetDefaultPawnClassForController(AController* InController)
{
	(void)InController;
	return DefaultPawnClass.Get();
}

APawn* AGameModeBase::SpawnDefaultPawnFor(AController* NewPlayer, AActor* StartSpot)
{
	// Goes through the overridable lookup, so a subclass can choose a pawn per controller. A null
	// class means no pawn, and the player stays without one.
	UClass* PawnClass = GetDefaultPawnClassForController(NewPlayer);
	UWorld* World = GetWorld();
	if (PawnClass == nullptr || World == nullptr)
	{
		return nullptr;
	}
	FActorSpawnParameters Params;
	Params.Instigator = GetInstigator();
	Params.ObjectFlags = RF_Transient;
	// Spawns even when something blocks the spot, because a refused spawn would leave the player
	// without a pawn.
	Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	// With no start spot the pawn appears at the world origin, unrotated.
	const FTransform Transform = StartSpot ? StartSpot->GetActorTransform() : FTransform::Identity;
	return Cast<APawn>(World->SpawnActor(PawnClass, &Transform, Params));
}

void AGameModeBase::RestartPlayer(AController* NewPlayer)
{
	// A controller that already has a pawn is left alone, so repeated calls cannot give it a
	// second one.
	if (NewPlayer == nullptr || NewPlayer->IsActorBeingDestroyed() || NewPlayer->GetPawn() != nullptr)
	{
		return;
	}
	if (APawn* NewPawn = SpawnDefaultPawnFor(NewPlayer, nullptr))
	{
		NewPlayer->Possess(NewPawn);
	}
}

void AGameModeBase::Logout(AController* Exiting)
{
	// Only player controllers are reported; for any other controller this does nothing.
	APlayerController* PC = Cast<APlayerController>(Exiting);
	if (PC != nullptr)
	{
		FGameModeEvents::GameModeLogoutEvent.Broadcast(this, Exiting);
		if (GameSession != nullptr)
		{
			GameSession->NotifyLogout(PC);
		}
	}
}

int32 AGameModeBase::GetNumPlayers()
{
	// Counted afresh from the world's controllers, not from a stored total. Controllers being
	// destroyed are left out, so a kicked player's place is free at once.
	int32 Count = 0;
	if (UWorld* World = GetWorld())
	{
		for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
		{
			APlayerController* PC = It->Get();
			if (PC != nullptr && PC->GetPlayerState() != nullptr && !PC->GetPlayerState()->IsSpectator() && !PC->IsActorBeingDestroyed())
			{
				++Count;
			}
		}
	}
	return Count;
}

int32 AGameModeBase::GetNumSpectators()
{
	// Spectators are counted apart because the session holds them to their own limit.
	int32 Count = 0;
	if (UWorld* World = GetWorld())
	{
		for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
		{
			APlayerController* PC = It->Get();
			if (PC != nullptr && PC->GetPlayerState() != nullptr && PC->GetPlayerState()->IsSpectator())
			{
				++Count;
			}
		}
	}
	return Count;
}

// -- pause ------------------------------------------------------------------------------------

bool AGameModeBase::AllowPausing(APlayerController* PC)
{
	(void)PC;
	// A standalone game can always be paused; a networked one needs bPauseable.
	return bPauseable || GetNetMode() == NM_Standalone;
}

bool AGameModeBase::SetPause(APlayerController* PC, FCanUnpause CanUnpauseDelegate)
{
	if (!AllowPausing(PC))
	{
		return false;
	}
	// Each pause adds its own entry, and the game resumes only when all entries are gone. Two
	// calls therefore need two agreeing delegates.
	if (CanUnpauseDelegate.IsBound())
	{
		Pausers.Add(CanUnpauseDelegate);
	}
	else
	{
		// Without a delegate the pause lifts at the next ClearPause.
		Pausers.Add(FCanUnpause::CreateLambda([] { return true; }));
	}
	if (UWorld* World = GetWorld())
	{
		World->SetPaused(true);
	}
	return true;
}

bool AGameModeBase::ClearPause()
{
	// This only logs. Clearing goes ahead, so a game that has lost the right to pause does not
	// stay frozen.
	if (!AllowPausing() && Pausers.Num() > 0)
	{
		UE_LOG(LogGameMode, Log, TEXT("Clearing the pause of a game that does not allow pausing"));
	}
	// Goes backwards because RemoveAt shifts the later entries down. An unbound delegate counts as
	// agreement, so a pauser that has gone away cannot hold the pause forever.
	for (int32 Index = Pausers.Num() - 1; Index >= 0; --Index)
	{
		FCanUnpause& CanUnpause = Pausers[Index];
		if (!CanUnpause.IsBound() || CanUnpause.Execute())
		{
			Pausers.RemoveAt(Index);
		}
	}
	// If one of two pausers still refuses, one entry is left, the world stays paused and the
	// result is false. With no pausers at all the result is true.
	const bool bUnpaused = Pausers.Num() == 0;
	if (bUnpaused)
	{
		if (UWorld* World = GetWorld())
		{
			World->SetPaused(false);
		}
	}
	return bUnpaused;
}

bool AGameModeBase::IsPaused() const
{
	UWorld* World = GetWorld();
	return World != nullptr && World->IsPaused();
}

// -- travel -----------------------------------------------------------------------------------

void AGameModeBase::ProcessServerTravel(const FString& URL, bool bAbsolute)
{
	UWorld* World = GetWorld();
	if (World == nullptr || GEngine == nullptr)
	{
		return;
	}
	// A relative URL is resolved against the world's current one; an absolute URL stands alone.
	FURL NextURL(&World->URL, *URL, bAbsolute ? TRAVEL_Absolute : TRAVEL_Relative);
	if (!NextURL.Valid)
	{
		UE_LOG(LogGameMode, Warning, TEXT("ProcessServerTravel: cannot read %s"), *EscapeForLog(URL));
		return;
	}
	if (World->GetNetMode() == NM_ListenServer)
	{
		// A listen server has to ask for this again, or the next map would open without accepting
		// remote players.
		NextURL.AddOption(TEXT("listen"));
	}
	// Clients are sent the map alone, while the server keeps the full URL with its options.
	const FString MapName = NextURL.Map;
	World->NextURL = NextURL.ToString();
	if (bUseSeamlessTravel)
	{
		FWorldDelegates::OnSeamlessTravelStart.Broadcast(World, MapName);
	}
	// Every remote player follows to the new map on this host.
	for (FConstPlayerControllerIterator It = World->GetPlayerControllerIterator(); It; ++It)
	{
		APlayerController* PC = It->Get();
		if (PC != nullptr && !PC->IsLocalController())
		{
			PC->ClientTravel(MapName, TRAVEL_Relative, bUseSeamlessTravel);
		}
	}
	// Queued after the clients have been told. Absolute is right here because NextURL has already
	// been resolved against the old URL.
	GEngine->SetClientTravel(World, *World->NextURL, TRAVEL_Absolute);
}
