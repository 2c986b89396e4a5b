// UEngine: the engine object of one game process (GEngine resolves to the running simulated
// process's). It holds the world contexts, the net driver definitions and the engine's
// network- and travel-failure events, and runs travel: SetClientTravel and Browse requests are
// carried out in the frame's queued-travel phase (TickWorldTravel), never at once.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/EngineTypes.h"
#include "Engine/WorldContext.h"
#include "Engine/World.h"
#include "Misc/OutputDeviceRedirector.h"
#include "UObject/CoreUObjectDelegates.h"
#include "Engine.generated.h"

class UFont;
class UGameUserSettings;
class UGameViewportClient;
class UNetDriver;
class UPendingNetGame;

/** One kind of net driver the engine can create: a name and the driver class that serves it. */
struct ENGINE_API FNetDriverDefinition
{
	FName DefName;
	FName DriverClassName;
	FName DriverClassNameFallback;
	int32 MaxChannelsOverride = -1;

	FNetDriverDefinition() = default;
	FNetDriverDefinition(FName InDefName, FName InDriverClassName, FName InFallback, int32 InMaxChannelsOverride = -1)
		: DefName(InDefName), DriverClassName(InDriverClassName), DriverClassNameFallback(InFallback), MaxChannelsOverride(InMaxChannelsOverride) {}

	bool operator==(const FNetDriverDefinition& Other) const
	{
		return DefName == Other.DefName && DriverClassName == Other.DriverClassName && DriverClassNameFallback == Other.DriverClassNameFallback
			&& MaxChannelsOverride == Other.MaxChannelsOverride;
	}
};

UCLASS(abstract, transient)
class ENGINE_API UEngine : public UObject
{
	GENERATED_BODY()

public:
	DECLARE_MULTICAST_DELEGATE_FourParams(FOnNetworkFailure, UWorld*, UNetDriver*, ENetworkFailure::Type, const FString&);
	DECLARE_MULTICAST_DELEGATE_ThreeParams(FOnTravelFailure, UWorld*, ETravelFailure::Type, const FString&);
	using FNetworkFailureEvent = FOnNetworkFailure;
	using FTravelFailureEvent = FOnTravelFailure;

	/** "/Script/OnlineSubsystemUtils.IpNetDriver" */
	static const TCHAR* const IpNetDriverClassName;

	UEngine();

	/** Reads the engine configuration (net driver definitions) and hooks the default failure handling. */
	virtual void Init();
	/** Starts the game (the game engine opens its game instance's start map). */
	virtual void Start() {}
	/** Shuts the game down (game instance, worlds). */
	virtual void PreExit();
	/** The world phase of a frame: every world ticks, then every game viewport draws. */
	virtual void Tick(float DeltaSeconds, bool bIdleMode = false);
	/** Draws each game viewport of the contexts once (their debug draws onto their canvases). */
	void RedrawViewports();
	/** The queued-travel phase of a frame: every context's pending and requested travel. */
	void TickQueuedTravel(float DeltaSeconds);

	virtual bool IsEditor() const;

	// -- world contexts -------------------------------------------------------------------------

	const FWorldContextList& GetWorldContexts() const { return WorldList; }
	FWorldContext& CreateNewWorldContext(EWorldType::Type WorldType);
	void DestroyWorldContext(UWorld* InWorld);
	void DestroyWorldContext(FWorldContext& Context);
	FWorldContext* GetWorldContextFromWorld(const UWorld* InWorld);
	const FWorldContext* GetWorldContextFromWorld(const UWorld* InWorld) const;
	FWorldContext& GetWorldContextFromWorldChecked(const UWorld* InWorld);
	FWorldContext* GetWorldContextFromHandle(FName WorldContextHandle);
	FWorldContext* GetWorldContextFromPendingNetGame(const UPendingNetGame* InPendingNetGame);
	FWorldContext* GetWorldContextFromPendingNetGameNetDriver(const UNetDriver* InPendingNetGameNetDriver);
	FWorldContext* GetWorldContextFromGameViewport(const UGameViewportClient* InViewport);
	/** The world an object lives in: a world itself, an actor's or component's world, a game instance's world. */
	UWorld* GetWorldFromContextObject(const UObject* Object, EGetWorldErrorMode ErrorMode) const;
	UWorld* GetWorldFromContextObjectChecked(const UObject* Object) const { return GetWorldFromContextObject(Object, EGetWorldErrorMode::Assert); }

	// -- net drivers ----------------------------------------------------------------------------

	/** The kinds of net driver; the GameNetDriver entry starts as the IP driver. */
	TArray<FNetDriverDefinition> NetDriverDefinitions;
	/** The first definition of that name, or null. */
	const FNetDriverDefinition* FindNetDriverDefinition(FName DefName) const;
	/** Destroys the named driver of the world (through the networking layer). */
	bool DestroyNamedNetDriver(UWorld* InWorld, FName NetDriverName);

	// -- failures -------------------------------------------------------------------------------

	FOnNetworkFailure& OnNetworkFailure() { return NetworkFailureEvent; }
	FOnTravelFailure& OnTravelFailure() { return TravelFailureEvent; }
	void BroadcastNetworkFailure(UWorld* World, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString = FString());
	void BroadcastTravelFailure(UWorld* InWorld, ETravelFailure::Type FailureType, const FString& ErrorString = FString());

	// -- travel ---------------------------------------------------------------------------------

	/** Requests a travel of the world's context; it runs in the next queued-travel phase. */
	void SetClientTravel(UWorld* InWorld, const TCHAR* NextURL, ETravelType InTravelType);
	/** Goes to an URL now: a local map loads, a remote address starts a pending travel. */
	virtual EBrowseReturnVal::Type Browse(FWorldContext& WorldContext, FURL URL, FString& Error);
	/** Loads a map into the context (the old world is left first). False with Error when it cannot. */
	virtual bool LoadMap(FWorldContext& WorldContext, FURL URL, UPendingNetGame* Pending, FString& Error);
	/** Runs the context's pending and requested travel. */
	void TickWorldTravel(FWorldContext& WorldContext, float DeltaSeconds);
	void CancelPending(FWorldContext& WorldContext);
	void CancelPending(UNetDriver* PendingNetGameDriver);
	/** Loads the default map into the context. */
	void BrowseToDefaultMap(FWorldContext& WorldContext);

	// -- console ----------------------------------------------------------------------------------

	/** Runs a console command: the engine's own (open, travel, servertravel, disconnect, exit), else the console manager's. */
	virtual bool Exec(UWorld* InWorld, const TCHAR* Cmd, FOutputDevice& Ar = *GLog);

	/** The main game viewport; null without one. */
	UGameViewportClient* GameViewport = nullptr;

	// -- fonts ------------------------------------------------------------------------------------

	/** The engine's fonts, one of each per process (LegacyFontSize 8, 10, 12 and 20). */
	static UFont* GetTinyFont();
	static UFont* GetSmallFont();
	static UFont* GetMediumFont();
	static UFont* GetLargeFont();

	/** The per-process user settings object (made on first use). */
	UGameUserSettings* GetGameUserSettings();

	// -- default handling (bound in Init) ---------------------------------------------------------

	/**
	 * Whether a client whose game connection failed travels to the default map ("?closed"), as the
	 * engine does by default. Engine configuration [/Script/Engine.Engine] bTravelOnNetworkFailure.
	 */
	bool bTravelOnNetworkFailure = true;

	/** Clients whose game connection failed travel to the default map ("?closed"), unless switched off above. */
	virtual void HandleNetworkFailure(UWorld* World, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString);
	/** A failed travel falls back to the default map ("?failed"). */
	virtual void HandleTravelFailure(UWorld* InWorld, ETravelFailure::Type FailureType, const FString& ErrorString);
	/** Leaves a failed game: cancels a pending travel, closes the game driver, travels with "?closed". */
	void HandleDisconnect(UWorld* InWorld, UNetDriver* NetDriver);

protected:
	void LoadNetDriverDefinitionsFromConfig();

	FWorldContextList WorldList;
	FOnNetworkFailure NetworkFailureEvent;
	FOnTravelFailure TravelFailureEvent;
	/** The world phase of a frame is running. */
	bool bTickingWorlds = false;
	UGameUserSettings* GameUserSettings = nullptr;
	int32 NextWorldContextHandle = 0;
};

namespace UE::Engine::Private
{
	/** The current simulated process's engine pointer. */
	ENGINE_API UEngine*& CurrentEngineRef();
}

/** The engine object of the running simulated process (null before it starts). */
#define GEngine (::UE::Engine::Private::CurrentEngineRef())

/** False: this is a game, not the editor. */
extern ENGINE_API bool GIsEditor;

/** Asks the running process to quit at the end of its frame. */
ENGINE_API void RequestEngineExit(const TCHAR* ReasonString);
ENGINE_API bool IsEngineExitRequested();
/** The reason of the last exit request of the running process (empty when none). */
ENGINE_API FString GetEngineExitRequestReason();
