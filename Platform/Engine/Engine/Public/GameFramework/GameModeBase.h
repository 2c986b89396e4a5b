// AGameModeBase: the rules of the game, on the authority only: who may join (PreLogin/Login),
// what a joining player gets (a controller, a player state, a pawn), pausing, server travel.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Info.h"
#include "GameFramework/GameModeEvents.h"
#include "GameFramework/OnlineReplStructs.h"
#include "Templates/SubclassOf.h"
#include "GameModeBase.generated.h"

class AController;
class AGameSession;
class AGameStateBase;
class APawn;
class APlayerController;
class APlayerState;
class UPlayer;

/** Asked when a pause would be lifted: true lets it go. */
DECLARE_DELEGATE_RetVal(bool, FCanUnpause);

UCLASS()
class ENGINE_API AGameModeBase : public AInfo
{
	GENERATED_BODY()

public:
	AGameModeBase();

	// -- classes ----------------------------------------------------------------------------------

	TSubclassOf<AGameSession> GameSessionClass;
	TSubclassOf<AGameStateBase> GameStateClass;
	TSubclassOf<APlayerController> PlayerControllerClass;
	TSubclassOf<APlayerState> PlayerStateClass;
	TSubclassOf<APawn> DefaultPawnClass;

	/** The options of the URL the map loaded with ("?listen?game=..."). */
	FString OptionsString;
	AGameSession* GameSession = nullptr;
	AGameStateBase* GameState = nullptr;
	/** Pausing is allowed (always in a standalone game). */
	bool bPauseable = true;
	/** Server travel keeps the connections (seamless travel). */
	bool bUseSeamlessTravel = false;
	bool bStartPlayersAsSpectators = false;

	AGameStateBase* GetGameState() const { return GameState; }
	template <typename T>
	T* GetGameState() const { return Cast<T>(GameState); }
	UGameInstance* GetGameInstance() const { return AActor::GetGameInstance(); }

	// -- start ----------------------------------------------------------------------------------

	/** Reads the options and makes the game session. */
	virtual void InitGame(const FString& MapName, const FString& Options, FString& ErrorMessage);
	/** Makes the game state (before components initialize). */
	virtual void PreInitializeComponents() override;
	virtual void InitGameState();
	/** Begins play of the world. */
	virtual void StartPlay();
	virtual bool HasMatchStarted() const;
	virtual bool HasMatchEnded() const;

	// -- login ------------------------------------------------------------------------------------

	/**
	 * Whether a player may join: the engine's checks (an id of another online service: error
	 * "incompatible_unique_net_id"; else the game session's approval) write ErrorMessage, then
	 * FGameModeEvents::GameModePreLoginEvent runs with it. Empty admits.
	 */
	virtual void PreLogin(const FString& Options, const FString& Address, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage);
	/** Makes the joining player's controller and player state; null with ErrorMessage on refusal. */
	virtual APlayerController* Login(UPlayer* NewPlayer, ENetRole InRemoteRole, const FString& Portal, const FString& Options, const FUniqueNetIdRepl& UniqueId, FString& ErrorMessage);
	/** The player has joined: registers it, raises the post-login event, then starts it (its pawn). */
	virtual void PostLogin(APlayerController* NewPlayer);
	/** A player leaves: raises the logout event. */
	virtual void Logout(AController* Exiting);
	virtual APlayerController* SpawnPlayerController(ENetRole InRemoteRole, const FString& Options);
	virtual FString InitNewPlayer(APlayerController* NewPlayerController, const FUniqueNetIdRepl& UniqueId, const FString& Options, const FString& Portal = FString());
	virtual void GenericPlayerInitialization(AController* C);
	virtual void HandleStartingNewPlayer(APlayerController* NewPlayer);
	virtual bool PlayerCanRestart(APlayerController* Player);
	/** Spawns the default pawn for the player and lets it possess it. */
	virtual void RestartPlayer(AController* NewPlayer);
	virtual APawn* SpawnDefaultPawnFor(AController* NewPlayer, AActor* StartSpot);
	virtual UClass* GetDefaultPawnClassForController(AController* InController);
	virtual int32 GetNumPlayers();
	virtual int32 GetNumSpectators();

	// -- pause ------------------------------------------------------------------------------------

	/** Pauses for PC; the delegate says when the pause may be lifted. False when pausing is not allowed. */
	virtual bool SetPause(APlayerController* PC, FCanUnpause CanUnpauseDelegate = FCanUnpause());
	/** Lifts every pause whose delegate agrees; true when the game is unpaused. */
	virtual bool ClearPause();
	virtual bool AllowPausing(APlayerController* PC = nullptr);
	virtual bool IsPaused() const;

	// -- travel -----------------------------------------------------------------------------------

	/** Travels the server and its clients (raising the seamless-travel start event when seamless). */
	virtual void ProcessServerTravel(const FString& URL, bool bAbsolute = false);

	/** The value of "Key=" in Options, or empty. */
	static FString ParseOption(const FString& Options, const FString& InKey);
	static bool HasOption(const FString& Options, const FString& InKey);
	static int32 GetIntOption(const FString& Options, const FString& ParseString, int32 CurrentValue);

protected:
	TArray<FCanUnpause> Pausers;
	int32 NextPlayerId = 256;
};
