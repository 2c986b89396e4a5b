// UHostMigrationSubsystem: host migration's one object per game instance. It owns the session
// adapter, hooks the engine's network, travel, login, map-load and frame events, runs the host tick
// and holds the migration state machine. The host streams snapshots of the match to every client
// from here, and a client keeps the last one it received, to take over with when the host is lost.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/OnlineReplStructs.h"
#include "Misc/Guid.h"
#include "Containers/Ticker.h"
#include "Engine/GameViewportClient.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/World.h"
#include "HostMigrationSessionAdapter.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "Templates/UniquePtr.h"
#include "UObject/ObjectPtr.h"
#include "HostMigrationSubsystem.generated.h"

class AActor;
class AController;
class AGameModeBase;
class APawn;
class APlayerController;
class UCanvas;
class UHostMigrationClientComponent;
class UNetDriver;
class UUserWidget;
struct FWorldContext;
class UClass;
class UWorld;
struct FHostMigrationSnapshot;
struct FMigratedActorRecord;
struct FMigratedPlayerRecord;
struct FHostMigrationSubsystemState;

/** Where a match stands with respect to host migration (one byte). */
UENUM(BlueprintType)
enum class EHostMigrationState : uint8
{
	/** No migration; the match runs normally. */
	Running = 0,
	/** The host was lost; the successor list is being walked. */
	Electing = 1,
	/** This machine travels to the match map as the new listen server. */
	BecomingHost = 2,
	/** Waiting for another candidate to announce itself. */
	WaitingForHost = 3,
	/** Connecting to a known new host. */
	Reconnecting = 4,
	/** The new host restored the world and waits for the players. */
	GracePeriod = 5,
	/** The migration could not continue. */
	Failed = 6,
	/** Reconnecting to the same host after a lost connection. */
	RejoiningHost = 7,
};

/** What the host tells every client about the match: its epoch, map, host and successors. */
USTRUCT(BlueprintType)
struct HOSTMIGRATIONCORE_API FHostMigrationInfo
{
	GENERATED_BODY()

	/** Migration epoch; every completed migration starts a new one. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	int32 Epoch = 0;

	/** Path of the match's map, without a play-in-editor prefix. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	FString MapPath;

	/** The host's net id. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	FUniqueNetIdRepl HostId;

	/** The address clients connect to. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	FString HostAddress;

	/** The players that may host next, best first (ascending score, ties in player order). */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	TArray<FHostMigrationCandidate> Successors;
};

/** The host's send statistics. */
USTRUCT(BlueprintType)
struct HOSTMIGRATIONCORE_API FHostMigrationSnapshotStats
{
	GENERATED_BODY()

	/** Compressed size of the last full snapshot. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	int32 FullBytes = 0;

	/** Compressed size of the last delta. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	int32 LastDeltaBytes = 0;

	/** Records in the last delta. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	int32 LastChangedRecords = 0;

	/** Actor and player records of the last snapshot. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	int32 TotalRecords = 0;

	/** Send rate over the last 10 seconds. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	float BytesPerSecond = 0.0f;

	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	int32 FullsSent = 0;

	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	int32 DeltasSent = 0;

	/** Full snapshots clients asked for. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	int32 ResyncRequests = 0;

	/** The last full snapshot was over MaxSnapshotBytes. */
	UPROPERTY(BlueprintReadOnly, Category = "Host Migration")
	bool bOverSizeLimit = false;
};

DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FOnHostMigrationStateChanged, EHostMigrationState, OldState, EHostMigrationState, NewState);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnHostMigrationPlayerRestored, APlayerController*, PlayerController);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(FOnHostMigrationHostChanged, const FUniqueNetIdRepl&, HostId, const FString&, HostAddress, bool, bIsLocalHost, int32, Epoch);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnHostMigrationConnectionLost, const FString&, Reason);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FOnHostMigrationSnapshotTooLarge, int32, SnapshotBytes, int32, MaxSnapshotBytes);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnHostMigrationRemovedByHost, const FText&, Reason);

// ---------------------------------------------------------------------------------------------
// UHostMigrationSubsystem
// ---------------------------------------------------------------------------------------------

UCLASS()
class HOSTMIGRATIONCORE_API UHostMigrationSubsystem : public UGameInstanceSubsystem
{
	GENERATED_BODY()

public:
	UHostMigrationSubsystem();
	virtual ~UHostMigrationSubsystem() override;

	virtual void Initialize(FSubsystemCollectionBase& Collection) override;
	virtual void Deinitialize() override;

	// -- events -----------------------------------------------------------------------------------

	/** Raised by every state change. */
	UPROPERTY(BlueprintAssignable, Category = "Host Migration")
	FOnHostMigrationStateChanged OnStateChanged;

	/** A returning player's state was restored. */
	UPROPERTY(BlueprintAssignable, Category = "Host Migration")
	FOnHostMigrationPlayerRestored OnPlayerRestored;

	/** The known host changed. */
	UPROPERTY(BlueprintAssignable, Category = "Host Migration")
	FOnHostMigrationHostChanged OnHostChanged;

	/** This host believes it lost its own connection. */
	UPROPERTY(BlueprintAssignable, Category = "Host Migration")
	FOnHostMigrationConnectionLost OnHostConnectionLost;

	/** A full snapshot exceeds MaxSnapshotBytes. */
	UPROPERTY(BlueprintAssignable, Category = "Host Migration")
	FOnHostMigrationSnapshotTooLarge OnSnapshotTooLarge;

	/** The host removed this client. */
	UPROPERTY(BlueprintAssignable, Category = "Host Migration")
	FOnHostMigrationRemovedByHost OnRemovedByHost;

	/** The adapter in use; null when host migration is off. */
	UHostMigrationSessionAdapter* GetAdapter() const { return Adapter; }
	/** The status overlay's widget while it exists. */
	UUserWidget* GetOverlayWidget() const { return OverlayWidget; }

	// -- Blueprint queries --------------------------------------------------------------------------

	UFUNCTION(BlueprintPure, Category = "Host Migration")
	EHostMigrationState GetState() const { return State; }

	/** Neither Running nor Failed, or a graceful hand-over was announced. */
	UFUNCTION(BlueprintPure, Category = "Host Migration")
	bool IsMigrating() const;

	/** The player-facing text of the state ("" in Running); the failure text stays up for a while. */
	UFUNCTION(BlueprintPure, Category = "Host Migration")
	FText GetStatusText() const;

	UFUNCTION(BlueprintPure, Category = "Host Migration")
	int32 GetEpoch() const { return MigrationInfo.Epoch; }

	UFUNCTION(BlueprintPure, Category = "Host Migration")
	FString GetHostAddress() const { return KnownHostAddress; }

	/** The game world runs as a listen server. */
	UFUNCTION(BlueprintPure, Category = "Host Migration")
	bool IsLocalHost() const;

	/** Becoming the host, with a snapshot to restore from. */
	UFUNCTION(BlueprintPure, Category = "Host Migration")
	bool IsRestorePending() const;

	UFUNCTION(BlueprintPure, Category = "Host Migration")
	int32 GetNumPlayersAwaited() const;

	UFUNCTION(BlueprintPure, Category = "Host Migration")
	int32 GetNumInactivePlayers() const;

	UFUNCTION(BlueprintPure, Category = "Host Migration")
	bool WasRemovedByHost() const { return bRemovedByHost; }

	/** Seconds that turn a game time of the old host's world into this world's (0 until a restore). */
	UFUNCTION(BlueprintPure, Category = "Host Migration")
	double GetMigratedWorldTimeOffset() const { return MigratedWorldTimeOffset; }

	UFUNCTION(BlueprintPure, Category = "Host Migration")
	double ToRestoredWorldTime(double SavedWorldTime) const { return SavedWorldTime + MigratedWorldTimeOffset; }

	UFUNCTION(BlueprintPure, Category = "Host Migration")
	FHostMigrationSnapshotStats GetSnapshotStats() const { return SnapshotStats; }

	/** The host the match plays on as the lobby shows it: this machine while it hosts, else as FindMatchHost chooses. */
	UFUNCTION(BlueprintPure, Category = "Host Migration")
	bool FindHostInLobby(FString& HostAddress, int32& Epoch) const;

	/** Whether a network failure the game sees belongs to a host migration. */
	UFUNCTION(BlueprintPure, Category = "Host Migration")
	bool IsMigrationNetworkFailure(ENetworkFailure::Type FailureType) const;

	// -- Blueprint actions --------------------------------------------------------------------------

	/** Quits the program (once). */
	UFUNCTION(BlueprintCallable, Category = "Host Migration")
	void QuitGame();

	/** The game is ready for the restore; with Wait For Game Ready the new host's restore waits for it. */
	UFUNCTION(BlueprintCallable, Category = "Host Migration")
	void NotifyGameReady();

	/** Host: sends every client the last state and the notice that the host leaves; they elect a successor at once. */
	UFUNCTION(BlueprintCallable, Category = "Host Migration")
	void BeginGracefulMigration();

	/** Host: leaves the match after handing it over (TravelURL empty: the default map). */
	UFUNCTION(BlueprintCallable, Category = "Host Migration")
	void LeaveSession(const FString& TravelURL);

	/** Host: removes a remote player, telling it why; its state is not kept. */
	UFUNCTION(BlueprintCallable, Category = "Host Migration")
	bool KickPlayer(APlayerController* Player, const FText& Reason);

	/** Host: moves every player to another host, then follows them. */
	UFUNCTION(BlueprintCallable, Category = "Host Migration")
	void MovePartyToHost(const FString& HostAddress);

	// -- state machine ------------------------------------------------------------------------------

	/** Every state change goes through here; the same state again changes nothing. */
	void SetState(EHostMigrationState NewState);
	double GetStateEnterTime() const { return StateEnterTime; }
	/** Ends a migration as failed and travels to the default map. */
	void Fail(const FString& Reason);
	/** Ends a migration and returns to Running. */
	void FinishMigration();
	/** A player of the restore snapshot who has not come back to this new host: still awaited, or the lost host. */
	bool HasNotReturned(const FUniqueNetIdRepl& PlayerId) const;
	/** Replaces any travel queued before; the next begin-frame performs it. */
	void QueueTravel(const FString& URL);
	const FString& GetQueuedTravelURL() const { return QueuedTravelURL; }
	/** Asks the engine to quit. */
	void ExitGame();

	// -- queries the other parts and the adapters use ------------------------------------------------

	UWorld* GetGameWorld() const;
	bool IsOurWorld(const UWorld* World) const;
	/** The game world runs as a listen server or a client. */
	bool IsInNetworkedMatch() const;
	FUniqueNetIdRepl GetLocalPlayerId() const;
	static int32 CountRemotePlayers(UWorld* World);
	static FString CurrentMapPath(const UWorld* World);
	/** The player an adapter's host key names: successors, known ids, players, else a parsed id. */
	FUniqueNetIdRepl FindPlayerIdByKey(const FString& Key) const;
	/** The adapter class the configured platform service calls for (the Null adapter otherwise). */
	static UClass* PickDefaultAdapterClass();

	const FHostMigrationInfo& GetMigrationInfo() const { return MigrationInfo; }
	/** The host builds the info before each send; a client takes the one the host sent. */
	void SetMigrationInfo(const FHostMigrationInfo& NewInfo) { MigrationInfo = NewInfo; }
	int32 GetNewEpoch() const { return NewEpoch; }
	const FUniqueNetIdRepl& GetKnownHostId() const { return KnownHostId; }
	int32 GetKnownHostEpoch() const { return KnownHostEpoch; }
	const FString& GetConnectAddress() const { return ConnectAddress; }
	int32 GetCandidateIndex() const { return CandidateIndex; }
	bool IsHosting() const { return bHosting; }
	int32 GetHeartbeatCounter() const { return HeartbeatCounter; }

	// -- adapter callbacks ----------------------------------------------------------------------------

	/** Republishes the host announcement while this machine announces itself. */
	void RefreshHostAnnouncement();
	/** HostId now hosts Epoch at Address; followed while electing or waiting for a host. */
	void HandleHostAnnounced(const FUniqueNetIdRepl& HostId, const FString& Address, int32 Epoch);
	/** The local player entered another lobby: a host with players hands its match over and stops announcing. */
	void NotifyLobbyChanged();

	/** Hands the match over and runs Action once the clients have it; false (Action not run) when there is nothing to hand over. */
	bool HandOverThen(TFunction<void()> Action);

	// -- election -------------------------------------------------------------------------------------

	/** Refreshes the migration info from the world (host). */
	void BuildInfo(UWorld* World);
	/** The host was lost: elect a successor. */
	void StartMigration();
	/** The successor whose id text equals IdText (without case), or an invalid id. */
	FUniqueNetIdRepl FindSuccessorId(const FString& IdText) const;
	/** Whether announcement A ranks above B as a host: more players, then earlier in the old host's successor list, then the higher epoch, then the smaller key. */
	bool IsBetterHost(const FHostMigrationAnnouncement& A, const FHostMigrationAnnouncement& B) const;
	/** The highest epoch a host of this match can have reached: the known epoch plus one per successor, plus one. */
	int32 GetReachableEpoch() const;
	/**
	 * Of the lobby's announcements, the host the match really plays on: never this machine's own,
	 * nor an epoch past what the match can have reached (from LeftOverEpoch, an epoch this machine
	 * hosted before it restarted, when it knows no better); the host this machine was told of when
	 * it still announces (unless bPreferKnownHost is false), else the most players that say they
	 * play on it (at most the other NumMembers of the lobby, or the players of this match when
	 * INDEX_NONE), then the highest epoch, then lobby order; a host ranked so carries that count as its NumPlayers.
	 */
	bool FindMatchHost(const TArray<FHostMigrationAnnouncement>& Hosts, int32 NumMembers, int32 LeftOverEpoch, FHostMigrationAnnouncement& OutHost, bool bPreferKnownHost = true) const;
	/** Whether a host key names the player: its id text, or the same id after the last "|" (a bare product user id). */
	static bool KeyNamesPlayer(const FString& Key, const FUniqueNetIdRepl& PlayerId);
	/** How many players of this match a rival host could have: those we do not serve, other than the rival, the lost host and this machine, still in the lobby. */
	int32 CountPlayersARivalCouldServe(const FString& RivalKey, const TArray<FUniqueNetIdRepl>& Served) const;
	/**
	 * How many lobby members say, each of itself, that they play on the host at that epoch: never
	 * the host itself, this machine or a player of Served. What a host says of others counts for nothing.
	 */
	int32 CountPlayersPlacedOn(const FString& HostKey, int32 Epoch, const TArray<FHostMigrationPlacement>& Placements, const TArray<FUniqueNetIdRepl>& Served) const;
	/** The players this host awaits after its take-over (other than Served, and still in the lobby) that no member value places on another host. */
	int32 CountAwaitedPlayersHere(const TArray<FHostMigrationPlacement>& Placements, const TArray<FUniqueNetIdRepl>& Served) const;
	/** Publishes, through the adapter, the host this machine plays on now (itself while it hosts), when the lobby holds another. */
	void PublishPlacement();
	/**
	 * The host to whom a lobby owner may hand the lobby, as its id text: this machine while it
	 * hosts, else the host it is connected to and playing on in Running. Empty otherwise (while it
	 * elects, reconnects or yields): an announcement, or a host still being reached, names no one.
	 */
	FString GetLobbyHostKey() const;
	/** Running as a client with a live connection to the known host. */
	bool IsPlayingOnKnownHost() const;

	// -- hosting --------------------------------------------------------------------------------------

	void SetKnownHost(const FUniqueNetIdRepl& HostId, const FString& Address, int32 Epoch);
	void StartHosting(UWorld* World);
	void StopHosting();
	/** Host tick: a better host announced for two ticks in a row makes this one yield to it; never one of this host's own clients. */
	void CheckForCompetingHosts(UWorld* World);
	void YieldTo(const FHostMigrationAnnouncement& Competitor);

	// -- snapshot stream ------------------------------------------------------------------------------

	/** One send pass of the host: info, capture, and a payload for each client that needs one. */
	void SendToClients(UWorld* World, bool bForceInfo);
	/** One chunk per remote client; true while any still has something waiting. */
	bool PumpOutgoingSnapshots(UWorld* World);
	void ClearOutgoingSnapshots(UWorld* World);
	void ResetSendState();
	void NoteResyncRequested() { ++SnapshotStats.ResyncRequests; }
	/** The client side of the migration info. */
	void ReceiveMigrationInfo(const FHostMigrationInfo& Info);
	/** The client side of a snapshot chunk. */
	void ReceiveSnapshotChunk(UHostMigrationClientComponent* Component, int32 Sequence, int32 BaseSequence, int32 ChunkIndex, int32 NumChunks,
		int32 UncompressedSize, const TArray<uint8>& Data);
	void ReceiveGracefulMigration(int32 InNewEpoch);
	void ReceiveMoveToHost(const FString& Address, int32 Epoch);
	void ReceiveRemovedByHost(const FText& Reason);
	void NoteLocalControllerReady();
	void NoteLocalControllerRemoved();
	int32 GetAppliedSequence() const;
	int32 GetCurrentSequence() const { return CurrentSequence; }

	// -- capturing the match ----------------------------------------------------------------------

	/**
	 * Captures the world's match state into Snapshot, replacing what it held. Records already there
	 * are written over in place, so a snapshot kept from one capture to the next reuses their storage.
	 */
	void BuildSnapshot(UWorld* World, FHostMigrationSnapshot& Snapshot);
	FMigratedActorRecord MakeActorRecord(AActor* Actor) const;
	/** The game mode's URL options the new host keeps ("?Key=Value" pieces), or empty. */
	FString GetHostURLOptions(UWorld* World) const;
	/** Every live migratable actor of the world by migration id. */
	static TMap<FGuid, AActor*> GatherMigratableActors(UWorld* World);

	/** On a client that lost its host: moves the last snapshot's actors to where they are now. */
	void FreshenSnapshotFromWorld(UWorld* World);
	/** Puts a returning player's saved pawn state into the pawn the game spawned for them. */
	bool RestoreIntoPawn(UWorld* World, APawn* GamePawn, const FMigratedPlayerRecord& PlayerRecord);
	/** Re-makes a restored actor's owner, instigator, attachment and controller from its record. */
	void ApplyActorLinks(UWorld* World, AActor* Actor, const FMigratedActorRecord& Record, const TMap<FGuid, AActor*>& Actors);
	/** Spawns an actor back from its record, with its id and links. */
	AActor* SpawnFromRecord(UWorld* World, const FMigratedActorRecord& Record);

	// -- match state kept across the match --------------------------------------------------------

	/** A level-placed actor was destroyed on this host; kept in destruction order, once each. */
	void NoteLevelActorDestroyed(const FGuid& Id);
	const TArray<FGuid>& GetDestroyedLevelActorIds() const { return DestroyedLevelActorIds; }
	/** Keeps a player's state for Seconds (nothing when Seconds is not above 0). */
	void AddInactivePlayer(const FMigratedPlayerRecord& Record, float Seconds);
	void ExpireInactivePlayers(UWorld* World);

	/** The module's own state of the match (snapshots received and restored, kept players). */
	FHostMigrationSubsystemState& GetMatchState() { return *MatchState; }
	const FHostMigrationSubsystemState& GetMatchState() const { return *MatchState; }

protected:
	// Engine hooks.
	void OnNetworkFailure(UWorld* World, UNetDriver* NetDriver, ENetworkFailure::Type FailureType, const FString& ErrorString);
	void OnTravelFailure(UWorld* World, ETravelFailure::Type FailureType, const FString& ErrorString);
	void OnPostLogin(AGameModeBase* GameMode, APlayerController* NewPlayer);
	void OnLogout(AGameModeBase* GameMode, AController* Exiting);
	void OnWorldInitializedActors(const UWorld::FActorsInitializedParams& Params);
	void OnPostLoadMap(UWorld* World);
	void OnPreLoadMap(const FWorldContext& WorldContext, const FString& MapName);
	void OnSeamlessTravelStart(UWorld* World, const FString& MapName);
	void OnBeginFrame();
	void OnActorDestroyed(AActor* Actor);
	bool TickHost(float DeltaSeconds);

	// Election steps.
	void RunElection();
	void AdvanceCandidate();
	bool TryJoinAnnouncedHost();
	/** The position of the host key's player in CandidateOrder, or INDEX_NONE. */
	int32 CandidatePosition(const FString& HostKey) const;
	/** Whether the election may follow this announcer: the lost host, or a successor no later than LastFollowableCandidate. */
	bool IsFollowableHost(const FUniqueNetIdRepl& HostId, const FString& HostKey) const;
	/** False, with one Warning per writer and epoch, for an announced epoch beyond GetReachableEpoch. */
	bool IsReachableEpoch(const FString& WriterKey, int32 Epoch);
	/** The announced host this election followed could not be reached: its epoch stops counting, and it is not followed again in this migration. */
	void NoteFollowedHostUnreachable();
	void WaitForCandidate(const FHostMigrationCandidate& Candidate);
	bool TickElectionTimeout(float DeltaSeconds);
	void BecomeHost();
	// Connection attempts.
	void StartConnectionAttempt();
	void OnConnectionAttemptFailed();
	/** Attempts the current address is given: one for a direct address, else MaxReconnectAttempts. */
	int32 ConnectAttemptLimit() const;
	void ScheduleConnectionRetry();
	void CancelConnectionAttempt();
	bool TryConnectToCandidateDirectly();

	// Losing the host, and rejoining it.
	bool ResolveHostClosedConnection();
	bool TryRejoinAfterServerTravel(ENetworkFailure::Type FailureType);
	void RecordLostHost(UWorld* World);
	bool ShouldMigrateFromLostHost();
	void BeginRejoin(bool bAfterServerTravel);
	bool TickRejoin(float DeltaSeconds);
	void GiveUpRejoin();
	bool IsLostHostGone();
	bool IsLostHostServingOthers() const;
	bool IsHostHeartbeatStale(const FUniqueNetIdRepl& HostId) const;
	void ObserveHostHeartbeat(const FUniqueNetIdRepl& HostId);
	void NoteClientTimeout(UWorld* World);
	void CheckHostConnection();
	void ReportHostConnectionLost(const FString& Reason);

	// Taking over and restoring.
	void FinishDeferredRestore(UWorld* World);
	void PauseForGracePeriod(UWorld* World);
	bool TickGracePeriod(float DeltaSeconds);
	void RestoreWorld(UWorld* World);
	void RestorePlayer(UWorld* World, APlayerController* Controller, const FMigratedPlayerRecord& Record);
	void FinishRestoringPlayer(APlayerController* Controller, const FMigratedPlayerRecord& Record, const TCHAR* How);
	void RestoreOwnedActors(APlayerController* Controller);
	/** The actors a snapshot has owned by a player (no owning actor, owning player PlayerId). */
	static TArray<FGuid> OwnedActorIdsOf(const FHostMigrationSnapshot& Snapshot, const FUniqueNetIdRepl& PlayerId);
	/** Makes Controller the owner of the live actors among Ids, logging how many changed hands. */
	void GiveActorsBack(APlayerController* Controller, const TArray<FGuid>& Ids);
	void ApplyMatchState(UWorld* World);

	void RecordSend(int32 Bytes);
	void FailedOverlayRefresh();
	/** Shows or hides the status overlay for the current state. */
	void UpdateOverlay();
	/** The debug overlay's table, drawn on each frame of the game viewport while switched on. */
	void DrawDebugOverlay(UCanvas* Canvas, APlayerController* PlayerController);

	// Window close on the host: hand the match over, hidden, before the program exits.
	void BindWindowClose();
	void UnbindWindowClose();
	bool OnWindowCloseRequested();
	void StopWaitingForGameReady();
	void ReleaseMigrationPause();
	int32 HashInfo(const FHostMigrationInfo& Info) const;

	EHostMigrationState State = EHostMigrationState::Running;
	double StateEnterTime = 0.0;
	double FailedOverlayUntil = 0.0;
	FHostMigrationInfo MigrationInfo;
	int32 NewEpoch = 0;
	double MigratedWorldTimeOffset = 0.0;
	TArray<FGuid> DestroyedLevelActorIds;

	// Known and lost host.
	FUniqueNetIdRepl KnownHostId;
	FString KnownHostAddress;
	int32 KnownHostEpoch = -1;
	FString LostHostAddress;

	// Rejoining and heartbeats.
	double RejoinDeadline = 0.0;
	bool bRejoinUsesHeartbeat = true;
	FString ObservedHeartbeatKey;
	int32 ObservedHeartbeat = 0;
	double ObservedHeartbeatTime = 0.0;
	TArray<double> ClientTimeoutTimes;
	int32 ClientsAtFirstTimeout = 0;
	bool bConnectionLossReported = false;

	// Take-over and grace period.
	TWeakObjectPtr<UWorld> GameReadyWorld;
	double GraceDeadline = 0.0;

	// Flags.
	bool bLeaving = false;
	bool bRemovedByHost = false;
	bool bGracefulMigration = false;
	bool bHostClosedConnection = false;
	/** The world the host closed the connection in: a later map load means the host took us on. */
	TWeakObjectPtr<UWorld> HostClosedWorld;
	bool bTakingOver = false;
	bool bGameReadyNotified = false;
	bool bWaitingForGameReady = false;
	bool bPausedForMigration = false;
	bool bQuitting = false;
	FString QueuedTravelURL;

	// Hosting and heartbeats.
	bool bHosting = false;
	bool bHostLoading = false;
	int32 LastPublishedRemoteCount = -1;
	int32 HeartbeatCounter = 0;
	double LastHeartbeatTime = 0.0;
	FString LastCompetingHostKey;
	bool bYielded = false;
	int32 YieldedFromEpoch = 0;
	FString YieldedToKey;
	TArray<FString> YieldedFromKeys;
	/** When a yield last failed to reach its rival; a host with nobody tries that rival again a while later. */
	double LastYieldFailureTime = -1.0;
	/** The placement last written ("<epoch> <host key>", empty: none) and when. */
	FString PublishedPlacement;
	double PlacementPublishTime = -1.0;

	// Connection attempts.
	FString ConnectAddress;
	int32 ConnectAttempts = 0;
	bool bConnectAttemptActive = false;
	bool bDirectConnect = false;
	bool bMovedByHost = false;
	TArray<FString> DirectAddresses;
	TArray<FString> FailedAddresses;
	/** Hosts followed in this migration that could not be reached (lower-case keys): they are not followed again, at any address. */
	TSet<FString> FailedHostKeys;
	FString FollowedHostKey;

	// Election.
	/** The epoch this migration's own election targets; following an announced host changes NewEpoch only while it is being joined. */
	int32 ElectionEpoch = 0;
	/** The least epoch this machine hosts at: past every host it followed and lost in this migration, so no two hosts claim one epoch. */
	int32 HostEpochFloor = 0;
	/** Writer and epoch of the refused epoch claims already logged (bounded). */
	TSet<FString> RefusedEpochClaims;
	TArray<FString> CandidateOrder;
	/** The last successor an announcement may come from: the candidate the walk has reached (all of them once none is left). */
	int32 LastFollowableCandidate = -1;
	int32 CandidateIndex = -1;
	double CandidateDeadline = 0.0;
	double LoadDeadline = 0.0;
	bool bCandidateLoadingNoted = false;

	// Sender.
	int32 CurrentSequence = -1;
	int32 NextSequence = 1;
	double LastStatsLogTime = 0.0;
	FHostMigrationSnapshotStats SnapshotStats;

	// Engine bindings.
	FDelegateHandle NetworkFailureHandle;
	FDelegateHandle TravelFailureHandle;
	FDelegateHandle PostLoginHandle;
	FDelegateHandle LogoutHandle;
	FDelegateHandle ActorsInitializedHandle;
	FDelegateHandle PostLoadMapHandle;
	FDelegateHandle PreLoadMapHandle;
	FDelegateHandle SeamlessTravelHandle;
	FDelegateHandle BeginFrameHandle;
	FDelegateHandle DebugDrawHandle;
	TWeakObjectPtr<UWorld> ActorDestroyedWorld;
	/** The viewport whose window-close request runs OnWindowCloseRequested, and the game's own handler it replaced. */
	TWeakObjectPtr<UGameViewportClient> WindowCloseViewport;
	UGameViewportClient::FOnWindowCloseRequested SavedWindowCloseHandler;
	FDelegateHandle ActorDestroyedHandle;
	FTSTicker::FDelegateHandle HostTickHandle;
	FTSTicker::FDelegateHandle ElectionTickHandle;
	FTSTicker::FDelegateHandle ConnectRetryHandle;
	FTSTicker::FDelegateHandle ConnectTimeoutHandle;
	FTSTicker::FDelegateHandle FailedOverlayHandle;
	FTSTicker::FDelegateHandle RejoinTickHandle;
	FTSTicker::FDelegateHandle GraceTickHandle;
	FTSTicker::FDelegateHandle GameReadyTimeoutHandle;
	FTSTicker::FDelegateHandle HostClosedHandle;
	FTSTicker::FDelegateHandle HandOverHandle;
	/** What runs once the hand-over under way is over, in the order it was asked for. */
	TArray<TFunction<void()>> HandOverActions;
	FTSTicker::FDelegateHandle PartyMoveHandle;

private:
	/** Kept alive by the subsystem, which created it. */
	UPROPERTY()
	TObjectPtr<UHostMigrationSessionAdapter> Adapter;

	UPROPERTY(Transient, Instanced)
	TObjectPtr<UUserWidget> OverlayWidget;

	TUniquePtr<FHostMigrationSubsystemState> MatchState;
};

/** Spawns Class at the record's transform so that its migration id component carries the record's id from registration on. */
HOSTMIGRATIONCORE_API AActor* SpawnWithId(UWorld* World, UClass* Class, const FMigratedActorRecord& Record);
