// Project settings of host migration (Project Settings > Plugins), read from the Game configuration
// section "/Script/HostMigrationCore.HostMigrationSettings" over the defaults below. Code reads them
// through the class default object each time it needs a value.
#pragma once

#include "CoreMinimal.h"
#include "Engine/DeveloperSettings.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/SoftObjectPtr.h"
#include "HostMigrationSettings.generated.h"

class UHostMigrationSessionAdapter;
class UUserWidget;

/** What the host does with the pawn of a player who leaves. */
UENUM(BlueprintType)
enum class EHostMigrationLeavingPawn : uint8
{
	/** The pawn goes with the player. */
	Destroy = 0,
	/** The pawn is put back into the world from its saved record and stays while the player is away. */
	KeepInWorld = 1,
	/** The pawn's record is kept with the player's state and spawned again when they return. */
	RespawnOnRejoin = 2,
};

/** Screen corner of the debug overlay. */
UENUM(BlueprintType)
enum class EHostMigrationScreenCorner : uint8
{
	TopLeft = 0,
	TopRight = 1,
	BottomLeft = 2,
	BottomRight = 3,
};

// ---------------------------------------------------------------------------------------------
// UHostMigrationSettings
// ---------------------------------------------------------------------------------------------

UCLASS(config = Game, defaultconfig, meta = (DisplayName = "Host Migration"))
class HOSTMIGRATIONCORE_API UHostMigrationSettings : public UDeveloperSettings
{
	GENERATED_BODY()

public:
	UHostMigrationSettings();

	virtual FName GetCategoryName() const override;

	/**
	 * Replaces every value read from the configuration that cannot work (a time that is not a
	 * number, no listen option, ...) by its default, each with a Warning naming the key and the value.
	 */
	void ReplaceUnworkableValues();

	/** Master switch; when off the subsystem creates no adapter, hooks nothing and stays inert. */
	UPROPERTY(Config, EditAnywhere, Category = "General")
	bool bEnabled = true;

	/** When the host's game window is closed, hand the match over before quitting. */
	UPROPERTY(Config, EditAnywhere, Category = "General")
	bool bHandOverOnWindowClose = true;

	/** Session adapter to create; none (or an abstract class) chooses by the default platform service. */
	UPROPERTY(Config, EditAnywhere, Category = "General")
	TSoftClassPtr<UHostMigrationSessionAdapter> AdapterClass;

	/** Seconds between the host's snapshot captures. */
	UPROPERTY(Config, EditAnywhere, Category = "Snapshots")
	float SnapshotInterval = 3.0f;

	/** Send deltas against each client's last snapshot when possible. */
	UPROPERTY(Config, EditAnywhere, Category = "Snapshots")
	bool bUseDeltaSnapshots = true;

	/** Bytes per snapshot chunk RPC (at least 1 is used). */
	UPROPERTY(Config, EditAnywhere, Category = "Snapshots")
	int32 ChunkSize = 16384;

	/** Size limit in bytes of a compressed full snapshot; the receive limits derive from it. */
	UPROPERTY(Config, EditAnywhere, Category = "Snapshots")
	int32 MaxSnapshotBytes = 524288;

	/** Seconds the others wait for an elected candidate to announce itself. */
	UPROPERTY(Config, EditAnywhere, Category = "Election")
	float CandidateTimeout = 12.0f;

	/** Longest wait in seconds for a candidate that reports it is still loading the map. */
	UPROPERTY(Config, EditAnywhere, Category = "Election")
	float MaxCandidateLoadTime = 90.0f;

	/** Seconds a client tries to rejoin a host still in the lobby; 0 or less switches rejoining off. */
	UPROPERTY(Config, EditAnywhere, Category = "Reconnect")
	float RejoinTimeout = 20.0f;

	/** After RejoinTimeout, migrate even though the host is still in the lobby. */
	UPROPERTY(Config, EditAnywhere, Category = "Reconnect")
	bool bMigrateWhenHostUnreachable = false;

	/** Connection attempts to the new host before the next address or candidate. */
	UPROPERTY(Config, EditAnywhere, Category = "Reconnect")
	int32 MaxReconnectAttempts = 3;

	/** Seconds between two connection attempts. */
	UPROPERTY(Config, EditAnywhere, Category = "Reconnect")
	float ReconnectRetryDelay = 2.0f;

	/** Seconds one connection attempt may take. */
	UPROPERTY(Config, EditAnywhere, Category = "Reconnect")
	float ConnectAttemptTimeout = 30.0f;

	/** Seconds the new host waits for the other players to come back. */
	UPROPERTY(Config, EditAnywhere, Category = "Grace Period")
	float ReconnectGracePeriod = 30.0f;

	/** Seconds the host keeps the state of a player who left; 0 or less keeps none. */
	UPROPERTY(Config, EditAnywhere, Category = "Grace Period")
	float InactivePlayerTimeout = 300.0f;

	/** What the host does with the pawn of a player who leaves. */
	UPROPERTY(Config, EditAnywhere, Category = "Grace Period")
	EHostMigrationLeavingPawn LeavingPlayerPawn = EHostMigrationLeavingPawn::KeepInWorld;

	/** Destroy that kept pawn when the player's kept state expires. */
	UPROPERTY(Config, EditAnywhere, Category = "Grace Period")
	bool bDestroyPawnWhenInactiveExpires = true;

	/** The new host waits for the game's NotifyGameReady before restoring the world. */
	UPROPERTY(Config, EditAnywhere, Category = "Restore")
	bool bWaitForGameReady = false;

	/** Longest wait in seconds for NotifyGameReady. */
	UPROPERTY(Config, EditAnywhere, Category = "Restore")
	float GameReadyTimeout = 30.0f;

	/** Restore a returning player into the pawn the game spawned for them instead of the saved pawn. */
	UPROPERTY(Config, EditAnywhere, Category = "Restore")
	bool bRestoreIntoGamePawn = false;

	/** Pause the match on the new host while players reconnect. */
	UPROPERTY(Config, EditAnywhere, Category = "Restore")
	bool bPauseDuringGracePeriod = true;

	/** Show the status overlay while a migration runs. */
	UPROPERTY(Config, EditAnywhere, Category = "Overlay")
	bool bShowMigrationOverlay = true;

	/** Widget class of the status overlay; none means the built-in overlay widget. */
	UPROPERTY(Config, EditAnywhere, Category = "Overlay")
	TSoftClassPtr<UUserWidget> OverlayWidgetClass;

	/** Viewport z-order of the status overlay. */
	UPROPERTY(Config, EditAnywhere, Category = "Overlay")
	int32 OverlayZOrder = 1000;

	/** Seconds the failure text stays on screen after a migration failed. */
	UPROPERTY(Config, EditAnywhere, Category = "Overlay")
	float FailedOverlaySeconds = 4.0f;

	/** Draw the debug overlay, unless "HostMigration.Debug.Overlay" overrides it. */
	UPROPERTY(Config, EditAnywhere, Category = "Overlay")
	bool bShowDebugOverlay = false;

	/** Screen corner of the debug overlay. */
	UPROPERTY(Config, EditAnywhere, Category = "Overlay")
	EHostMigrationScreenCorner DebugOverlayCorner = EHostMigrationScreenCorner::TopRight;

	/** URL options the new host's travel URL starts with. */
	UPROPERTY(Config, EditAnywhere, Category = "Travel")
	FString ListenOptions = TEXT("listen");

	/** Carry the old host's URL options over to the new host's travel URL. */
	UPROPERTY(Config, EditAnywhere, Category = "Travel")
	bool bKeepHostURLOptions = true;

	/** Option keys that are never carried over. */
	UPROPERTY(Config, EditAnywhere, Category = "Travel")
	TArray<FString> SkippedHostURLOptions;

	/** Map the other players wait on while the elected candidate loads; none keeps them where they are. */
	UPROPERTY(Config, EditAnywhere, Category = "Travel", meta = (AllowedClasses = "/Script/Engine.World"))
	FSoftObjectPath ClientWaitMap;
};
