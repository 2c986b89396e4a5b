// The records of a match as host migration keeps and sends it: full snapshots, deltas between two
// snapshots, and the actor and player records inside them. They are plain values (copying one copies
// everything in it) that hold ids, net ids, text and bytes, never pointers to live objects, so a
// snapshot taken on one machine can be restored on another.
//
// All four travel in one byte format, written and read by their archive operators
// (HostMigrationSerializer.cpp); the state hashes are computed over the same bytes.
#pragma once

#include "CoreMinimal.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "GameFramework/OnlineReplStructs.h"
#include "Math/Transform.h"
#include "Misc/Guid.h"
#include "Serialization/Archive.h"

/**
 * The key under which a player is indexed and matched everywhere in snapshots, deltas and hash
 * indexes: the net id's text form, compared without regard to letter case (FString keys and
 * equality ignore case).
 */
inline FString HostMigrationPlayerKey(const FUniqueNetIdRepl& NetId)
{
	return NetId.IsValid() ? NetId.ToString() : FString();
}

// ---------------------------------------------------------------------------------------------
// FMigratedActorRecord
// ---------------------------------------------------------------------------------------------

/** One migratable actor: its identity, class, placement, links to other actors and its own state. */
struct HOSTMIGRATIONCORE_API FMigratedActorRecord
{
	/** The actor's migration id. */
	FGuid Id;
	/** Full path name of the actor's class, as a class load by path accepts it. */
	FString ClassPath;
	/** The actor's world transform (identity without a root component). */
	FTransform Transform;
	/** Spawned during play rather than placed by the map. */
	bool bSpawnedAtRuntime = false;
	/** For a player-controlled pawn, the net id of its player state. */
	FUniqueNetIdRepl ControllingPlayerId;
	/** The actor's own state, written by the object-state archive. */
	TArray<uint8> State;
	/** Migration id of the actor's owner; zero without one. */
	FGuid OwnerId;
	/** When the owner is a player controller without a migration id, its player's net id. */
	FUniqueNetIdRepl OwningPlayerId;
	/** Migration id of the actor's instigator; zero without one. */
	FGuid InstigatorId;
	/** Migration id of the actor this one is attached to; zero when not attached. */
	FGuid AttachParentId;
	/** Object name of the parent component; empty for the parent's root component. */
	FString AttachComponent;
	/** Attach socket name; empty for none. */
	FString AttachSocket;
	/** For a pawn with a controller that is not a player controller, the controller's migration id. */
	FGuid ControllerId;
	/** For such a pawn whose controller has no migration id, the controller's class path. */
	FString ControllerClassPath;

	friend HOSTMIGRATIONCORE_API FArchive& operator<<(FArchive& Ar, FMigratedActorRecord& Record);
};

// ---------------------------------------------------------------------------------------------
// FMigratedPlayerRecord
// ---------------------------------------------------------------------------------------------

/** One player: identity, player-state state, pawn, and what is kept for them while away. */
struct HOSTMIGRATIONCORE_API FMigratedPlayerRecord
{
	/** The player's net id; the record's key (see HostMigrationPlayerKey). */
	FUniqueNetIdRepl NetId;
	/** The player state's own state. */
	TArray<uint8> State;
	/** Migration id of the player's pawn; zero without one. */
	FGuid PawnId;
	/** In an inactive list, the seconds for which the host still keeps this state; 0 when active. */
	float SecondsLeft = 0.0f;
	/** Actors to spawn back for the player when they return (the pawn they left behind). */
	TArray<FMigratedActorRecord> SavedActors;

	friend HOSTMIGRATIONCORE_API FArchive& operator<<(FArchive& Ar, FMigratedPlayerRecord& Record);
};

// ---------------------------------------------------------------------------------------------
// FHostMigrationSnapshot
// ---------------------------------------------------------------------------------------------

/** The host's full record of a running match. */
struct HOSTMIGRATIONCORE_API FHostMigrationSnapshot
{
	static constexpr int32 Magic = 0x484D5331;
	static constexpr int32 Version = 6;

	/** Migration epoch of the match when captured. */
	int32 Epoch = 0;
	/** The map's path. */
	FString MapPath;
	/** The host's game-mode URL options kept for the new host ("?Key=Value" pieces), or empty. */
	FString HostURLOptions;
	/** The world's game time in seconds at capture. */
	double WorldTime = 0.0;
	/** Every migratable actor. */
	TArray<FMigratedActorRecord> Actors;
	/** Ids of level-placed actors destroyed during the match, in the order they were destroyed. */
	TArray<FGuid> DestroyedActorIds;
	/** The players in the match. */
	TArray<FMigratedPlayerRecord> Players;
	/** Players who left and whose state is kept, each with its SecondsLeft. */
	TArray<FMigratedPlayerRecord> InactivePlayers;
	/** The game mode's state; empty without a game mode. */
	TArray<uint8> GameModeState;
	/** The game state's state; empty without a game state. */
	TArray<uint8> GameStateState;
	/** Name of the game mode's match state, when it has match states. */
	FString MatchState;

	/** The first active player whose net id has the same key as NetId, or null. */
	FMigratedPlayerRecord* FindPlayer(const FUniqueNetIdRepl& NetId);
	const FMigratedPlayerRecord* FindPlayer(const FUniqueNetIdRepl& NetId) const;

	friend HOSTMIGRATIONCORE_API FArchive& operator<<(FArchive& Ar, FHostMigrationSnapshot& Snapshot);
};

// ---------------------------------------------------------------------------------------------
// FHostMigrationDelta
// ---------------------------------------------------------------------------------------------

/** The changes from a base snapshot to a newer one. */
struct HOSTMIGRATIONCORE_API FHostMigrationDelta
{
	static constexpr int32 Magic = 0x484D4432;

	/** The newer snapshot's header fields; always carried. */
	int32 Epoch = 0;
	FString MapPath;
	FString HostURLOptions;
	double WorldTime = 0.0;
	/** Actor records that are new or differ from the base, whole. */
	TArray<FMigratedActorRecord> ChangedActors;
	/** Ids of base actor records the newer snapshot no longer has. */
	TArray<FGuid> RemovedActorIds;
	/** Active player records that are new or differ, whole. */
	TArray<FMigratedPlayerRecord> ChangedPlayers;
	/** Net ids of active player records gone since the base. */
	TArray<FUniqueNetIdRepl> RemovedPlayers;
	/** The global parts differ from the base; the four below are carried only then. */
	bool bGlobalsChanged = false;
	TArray<FGuid> DestroyedActorIds;
	TArray<uint8> GameModeState;
	TArray<uint8> GameStateState;
	FString MatchState;
	/** The inactive list differs from the base; InactivePlayers is carried only then. */
	bool bInactiveChanged = false;
	TArray<FMigratedPlayerRecord> InactivePlayers;
	/** Combined state hash of the newer snapshot, checked before the delta changes anything. */
	uint32 StateHash = 0;

	friend HOSTMIGRATIONCORE_API FArchive& operator<<(FArchive& Ar, FHostMigrationDelta& Delta);
};

// ---------------------------------------------------------------------------------------------
// FHostMigrationStateHashes
// ---------------------------------------------------------------------------------------------

/**
 * The hash index of one snapshot: a hash per record and the totals, against which deltas are built
 * (host) and checked (client). It belongs to exactly one snapshot and changes only with it.
 */
struct HOSTMIGRATIONCORE_API FHostMigrationStateHashes
{
	/** Migration id -> hash of the actor record with that id. */
	TMap<FGuid, uint32> ActorHashes;
	/** Player key -> hash of that active player record. */
	TMap<FString, uint32> PlayerHashes;
	/** Player key -> the player's net id. */
	TMap<FString, FUniqueNetIdRepl> PlayerIds;
	uint32 ActorsXor = 0;
	uint32 PlayersXor = 0;
	uint32 GlobalsHash = 0;
	uint32 InactiveHash = 0;
	/** Combine(Combine(ActorsXor, PlayersXor), Combine(GlobalsHash, InactiveHash)). */
	uint32 StateHash = 0;

	void Reset();

	/** Same entries (in any order) and the same totals. */
	bool operator==(const FHostMigrationStateHashes& Other) const;
	bool operator!=(const FHostMigrationStateHashes& Other) const { return !(*this == Other); }
};
