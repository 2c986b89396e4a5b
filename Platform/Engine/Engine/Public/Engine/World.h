// UWorld: one loaded map and what runs in it: its level and actors, its game mode and game state
// (on the authority), its net driver and net mode, and its clocks. Game time stops while the
// world is paused; real time does not.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Engine/EngineTypes.h"
#include "Engine/Level.h"
#include "Misc/CoreDelegates.h"
#include "World.generated.h"

class AActor;
class AController;
class AGameModeBase;
class AGameStateBase;
class APawn;
class APlayerController;
class UGameInstance;
class UNetDriver;
class UPlayer;
struct FUniqueNetIdRepl;
struct FWorldContext;

/** How SpawnActor treats a requested name that is already in use. */
enum class ESpawnActorNameMode : uint8
{
	Required_Fatal,
	Required_ErrorAndReturnNull,
	Required_ReturnNull,
	/** Take a unique name derived from the requested one. */
	Requested,
};

/** What SpawnActor is asked for besides the class and transform. */
struct ENGINE_API FActorSpawnParameters
{
	FActorSpawnParameters() = default;

	FName Name;
	AActor* Template = nullptr;
	AActor* Owner = nullptr;
	APawn* Instigator = nullptr;
	ULevel* OverrideLevel = nullptr;
	ESpawnActorCollisionHandlingMethod SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::Undefined;
	ESpawnActorNameMode NameMode = ESpawnActorNameMode::Required_ErrorAndReturnNull;
	/** Returns before FinishSpawning: components are not registered and BeginPlay has not run. */
	bool bDeferConstruction = false;
	bool bNoFail = false;
	bool bAllowDuringConstructionScript = false;
	/** Spawned for a remote authority (replication on a client): the roles are swapped. */
	bool bRemoteOwned = false;
	EObjectFlags ObjectFlags = RF_Transactional;

	bool IsRemoteOwned() const { return bRemoteOwned; }
};

/** A forward-only walk over a world's list of weak controller references, skipping dead entries. */
template <typename T>
class TWorldControllerIterator
{
public:
	explicit TWorldControllerIterator(TArray<TWeakObjectPtr<T>> InList) : List(MoveTemp(InList)) { Settle(); }
	explicit operator bool() const { return Index < List.Num(); }
	TWorldControllerIterator& operator++() { ++Index; Settle(); return *this; }
	const TWeakObjectPtr<T>& operator*() const { return List[Index]; }
	const TWeakObjectPtr<T>* operator->() const { return &List[Index]; }

private:
	void Settle()
	{
		while (Index < List.Num() && !List[Index].IsValid())
		{
			++Index;
		}
	}
	TArray<TWeakObjectPtr<T>> List;
	int32 Index = 0;
};
using FConstPlayerControllerIterator = TWorldControllerIterator<APlayerController>;
using FConstControllerIterator = TWorldControllerIterator<AController>;

UCLASS()
class ENGINE_API UWorld : public UObject
{
	GENERATED_BODY()

public:
	DECLARE_MULTICAST_DELEGATE_OneParam(FOnActorDestroyed, AActor*);
	DECLARE_MULTICAST_DELEGATE_OneParam(FOnActorSpawned, AActor*);

	/** What FWorldDelegates::OnWorldInitializedActors passes. */
	struct FActorsInitializedParams
	{
		FActorsInitializedParams(UWorld* InWorld, bool InResetTime) : World(InWorld), ResetTime(InResetTime) {}
		UWorld* World;
		bool ResetTime;
	};

	UWorld() = default;

	// -- identity ---------------------------------------------------------------------------------

	/** The URL the world was loaded with. */
	FURL URL;
	EWorldType::Type WorldType = EWorldType::Game;
	/** The level that holds the map's actors. */
	ULevel* PersistentLevel = nullptr;
	/** The server's next URL while a server travel is under way; empty otherwise. */
	FString NextURL;

	/** "UEDPIE_<n>_", the prefix of a play-in-editor instance's package names. */
	static const TCHAR* const PIEPrefix;
	/** The map's short name without a play-in-editor prefix ("Arena"). */
	FString GetMapName() const;
	/** Removes "UEDPIE_<n>_" from the short name of a package path; reports n when asked. */
	static FString RemovePIEPrefix(const FString& Source, int32* OutPIEInstanceID = nullptr);
	/** The package path a map gets in a play-in-editor instance ("/Game/Maps/UEDPIE_0_Arena"). */
	static FString ConvertToPIEPackageName(const FString& PackageName, int32 PIEInstanceID);
	bool IsGameWorld() const { return WorldType == EWorldType::Game || WorldType == EWorldType::PIE || WorldType == EWorldType::GamePreview || WorldType == EWorldType::GameRPC; }
	bool IsPlayInEditor() const { return WorldType == EWorldType::PIE; }
	bool IsEditorWorld() const { return WorldType == EWorldType::Editor || WorldType == EWorldType::EditorPreview || WorldType == EWorldType::PIE; }
	virtual UWorld* GetWorld() const override { return const_cast<UWorld*>(this); }
	ULevel* GetCurrentLevel() const { return PersistentLevel; }

	// -- network ----------------------------------------------------------------------------------

	/** Standalone without a net driver; otherwise what the driver makes the world. */
	ENetMode GetNetMode() const;
	bool IsNetMode(ENetMode Mode) const { return GetNetMode() == Mode; }
	UNetDriver* GetNetDriver() const { return NetDriver; }
	/** Sets the game net driver; Mode is the world's net mode while the driver is set. */
	void SetNetDriver(UNetDriver* InDriver, ENetMode Mode);
	void SetNetDriver(UNetDriver* InDriver) { SetNetDriver(InDriver, InDriver ? NetModeWithDriver : NM_Standalone); }
	/** Starts the listen driver through the networking layer; the world becomes a listen server. */
	bool Listen(FURL& InURL);

	// -- game framework ---------------------------------------------------------------------------

	AGameModeBase* GetAuthGameMode() const { return AuthorityGameMode; }
	template <typename T>
	T* GetAuthGameMode() const { return Cast<T>(AuthorityGameMode); }
	AGameStateBase* GetGameState() const { return GameState; }
	template <typename T>
	T* GetGameState() const { return Cast<T>(GameState); }
	void SetGameState(AGameStateBase* NewGameState) { GameState = NewGameState; }
	UGameInstance* GetGameInstance() const { return OwningGameInstance; }
	template <typename T>
	T* GetGameInstance() const { return Cast<T>(OwningGameInstance); }
	void SetGameInstance(UGameInstance* NewGI) { OwningGameInstance = NewGI; }

	/** Spawns the game mode of the map (or the "game=" option, or the default one). False on a client. */
	bool SetGameMode(const FURL& InURL);
	/** Logs a player in: the game mode's Login, then PostLogin. Null with Error on refusal. */
	APlayerController* SpawnPlayActor(UPlayer* Player, ENetRole RemoteRole, const FURL& InURL, const FUniqueNetIdRepl& UniqueId, FString& Error, uint8 InNetPlayerIndex = 0);

	FConstPlayerControllerIterator GetPlayerControllerIterator() const { return FConstPlayerControllerIterator(PlayerControllerList); }
	FConstControllerIterator GetControllerIterator() const { return FConstControllerIterator(ControllerList); }
	int32 GetNumPlayerControllers() const;
	APlayerController* GetFirstPlayerController() const;
	template <typename T>
	T* GetFirstPlayerController() const { return Cast<T>(GetFirstPlayerController()); }
	void AddController(AController* Controller);
	void RemoveController(AController* Controller);

	// -- time -------------------------------------------------------------------------------------

	/** Game time since the world began; does not advance while paused. */
	double GetTimeSeconds() const { return TimeSeconds; }
	/** Game time since the world began, going on while paused. */
	double GetUnpausedTimeSeconds() const { return UnpausedTimeSeconds; }
	/** Time since the world began, paused or not. */
	double GetRealTimeSeconds() const { return RealTimeSeconds; }
	double GetAudioTimeSeconds() const { return TimeSeconds; }
	float GetDeltaSeconds() const { return DeltaTimeSeconds; }
	bool IsPaused() const { return bPaused; }
	/** Used by the game mode's pause. */
	void SetPaused(bool bInPaused) { bPaused = bInPaused; }

	// -- actors -----------------------------------------------------------------------------------

	AActor* SpawnActor(UClass* Class, const FVector* Location = nullptr, const FRotator* Rotation = nullptr, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters());
	AActor* SpawnActor(UClass* Class, const FTransform* Transform, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters());

	template <typename T>
	T* SpawnActor(const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(T::StaticClass(), (const FTransform*)nullptr, SpawnParameters));
	}
	template <typename T>
	T* SpawnActor(const FVector& Location, const FRotator& Rotation, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(T::StaticClass(), &Location, &Rotation, SpawnParameters));
	}
	template <typename T>
	T* SpawnActor(UClass* Class, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, (const FTransform*)nullptr, SpawnParameters));
	}
	template <typename T>
	T* SpawnActor(UClass* Class, const FVector& Location, const FRotator& Rotation, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, &Location, &Rotation, SpawnParameters));
	}
	template <typename T>
	T* SpawnActor(UClass* Class, const FTransform& Transform, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, &Transform, SpawnParameters));
	}
	/** Spawns without finishing: the caller sets values, then calls FinishSpawning. */
	template <typename T>
	T* SpawnActorDeferred(UClass* Class, const FTransform& Transform, AActor* Owner = nullptr, APawn* Instigator = nullptr,
		ESpawnActorCollisionHandlingMethod CollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::Undefined)
	{
		FActorSpawnParameters Params;
		Params.Owner = Owner;
		Params.Instigator = Instigator;
		Params.SpawnCollisionHandlingOverride = CollisionHandlingOverride;
		Params.bDeferConstruction = true;
		return Cast<T>(SpawnActor(Class ? Class : T::StaticClass(), &Transform, Params));
	}
	/** Ends the actor's play, raises the actor-destroyed event and removes it from its level. */
	bool DestroyActor(AActor* Actor, bool bNetForce = false, bool bShouldModifyLevel = true);

	FDelegateHandle AddOnActorDestroyedHandler(const FOnActorDestroyed::FDelegate& InHandler) { return OnActorDestroyed.Add(InHandler); }
	void RemoveOnActorDestroyedHandler(FDelegateHandle InHandle) { OnActorDestroyed.Remove(InHandle); }
	/** The engine's own spelling of the removal. */
	void RemoveOnActorDestroyededHandler(FDelegateHandle InHandle) { OnActorDestroyed.Remove(InHandle); }
	FDelegateHandle AddOnActorSpawnedHandler(const FOnActorSpawned::FDelegate& InHandler) { return OnActorSpawned.Add(InHandler); }
	void RemoveOnActorSpawnedHandler(FDelegateHandle InHandle) { OnActorSpawned.Remove(InHandle); }

	// -- play -------------------------------------------------------------------------------------

	/** Registers the placed actors' components and raises FWorldDelegates::OnWorldInitializedActors. */
	void InitializeActorsForPlay(const FURL& InURL, bool bResetTime = true);
	bool AreActorsInitialized() const { return bActorsInitialized; }
	/** Starts play: the game mode's StartPlay, or (without one) every actor's BeginPlay. */
	void BeginPlay();
	/** Runs BeginPlay on every actor once. */
	void NotifyBeginPlay();
	bool HasBegunPlay() const { return bBegunPlay; }
	/** One frame: the net driver receives, time advances (game time only when not paused), actors tick, the driver sends. */
	void Tick(ELevelTick TickType, float DeltaSeconds);
	/** Jumps the server (and its clients) to another map. */
	bool ServerTravel(const FString& InURL, bool bAbsolute = false, bool bShouldSkipGameNotify = false);
	/** Ends play of every actor and destroys them (the world is being left). */
	void CleanupWorld(EEndPlayReason::Type Reason = EEndPlayReason::LevelTransition);
	bool IsTearingDown() const { return bIsTearingDown; }

	/** Engine helper: a context for this world, when one exists. */
	FWorldContext* GetWorldContext() const;

private:
	friend class AActor;
	friend class UEngine;

	void AddActorToLevel(AActor* Actor, ULevel* Level);

	FOnActorDestroyed OnActorDestroyed;
	FOnActorSpawned OnActorSpawned;
	TArray<TWeakObjectPtr<APlayerController>> PlayerControllerList;
	TArray<TWeakObjectPtr<AController>> ControllerList;
	AGameModeBase* AuthorityGameMode = nullptr;
	AGameStateBase* GameState = nullptr;
	UGameInstance* OwningGameInstance = nullptr;
	UNetDriver* NetDriver = nullptr;
	ENetMode NetModeWithDriver = NM_Client;
	double TimeSeconds = 0.0;
	double UnpausedTimeSeconds = 0.0;
	double RealTimeSeconds = 0.0;
	float DeltaTimeSeconds = 0.0f;
	bool bActorsInitialized = false;
	bool bBegunPlay = false;
	bool bIsTearingDown = false;
	bool bPaused = false;
};

/** Events of worlds, per simulated process. */
class ENGINE_API FWorldDelegates
{
public:
	DECLARE_MULTICAST_DELEGATE_OneParam(FOnWorldInitializedActors, const UWorld::FActorsInitializedParams&);
	DECLARE_MULTICAST_DELEGATE_TwoParams(FOnSeamlessTravelStart, UWorld*, const FString&);
	DECLARE_MULTICAST_DELEGATE_OneParam(FWorldEvent, UWorld*);
	DECLARE_MULTICAST_DELEGATE_ThreeParams(FOnWorldCleanup, UWorld*, bool, bool);

	struct FOnWorldInitializedActorsTag;
	struct FOnSeamlessTravelStartTag;
	struct FOnPostWorldCreationTag;
	struct FOnPostWorldInitializationTag;
	struct FOnWorldCleanupTag;
	struct FOnWorldBeginTearDownTag;

	/** A world's actors are initialized: after they are placed, before the local login and BeginPlay. */
	static inline const TProcessLocalDelegate<FOnWorldInitializedActors, FOnWorldInitializedActorsTag> OnWorldInitializedActors{};
	/** A server travel with seamless travel starts (world, map URL). */
	static inline const TProcessLocalDelegate<FOnSeamlessTravelStart, FOnSeamlessTravelStartTag> OnSeamlessTravelStart{};
	static inline const TProcessLocalDelegate<FWorldEvent, FOnPostWorldCreationTag> OnPostWorldCreation{};
	static inline const TProcessLocalDelegate<FWorldEvent, FOnPostWorldInitializationTag> OnPostWorldInitialization{};
	/** (world, session ended, cleanup resources) */
	static inline const TProcessLocalDelegate<FOnWorldCleanup, FOnWorldCleanupTag> OnWorldCleanup{};
	static inline const TProcessLocalDelegate<FWorldEvent, FOnWorldBeginTearDownTag> OnWorldBeginTearDown{};
};
