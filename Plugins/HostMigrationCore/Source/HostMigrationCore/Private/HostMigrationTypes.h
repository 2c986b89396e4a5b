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
 * Migration id -> hash of the actor record with that id, with a map's behaviour: adding an id that
 * is there replaces its hash in its place; iteration runs in slot order, which is insertion order
 * with a freed slot reused by the next addition, most recently freed first (as TMap's). The host
 * fills one at every interval, one entry per actor, so the entries sit in one flat array and the
 * lookup beside them is a table of slot numbers under a cheap mix of the id's words.
 */
class HOSTMIGRATIONCORE_API FHostMigrationActorHashes
{
public:
	struct FEntry
	{
		FGuid Key;
		uint32 Value = 0;

	private:
		friend class FHostMigrationActorHashes;
		/** The next slot of this entry's chain (INDEX_NONE at its end); a free slot's FreeLink. */
		int32 Link = INDEX_NONE;
	};

	FHostMigrationActorHashes() = default;
	FHostMigrationActorHashes(const FHostMigrationActorHashes&) = default;
	FHostMigrationActorHashes& operator=(const FHostMigrationActorHashes&) = default;
	/** A moved-from index is empty. */
	FHostMigrationActorHashes(FHostMigrationActorHashes&& Other) noexcept { *this = MoveTemp(Other); }
	FHostMigrationActorHashes& operator=(FHostMigrationActorHashes&& Other) noexcept;

	/** The live entries in slot order (as TMap's iterators: Key(), Value(), ++, bool). */
	class TConstIterator
	{
	public:
		TConstIterator(const FHostMigrationActorHashes& InIndex, int32 InSlot) : Index(&InIndex), Slot(InIndex.NextLive(InSlot)) {}
		TConstIterator& operator++()
		{
			Slot = Index->NextLive(Slot + 1);
			return *this;
		}
		explicit operator bool() const { return Slot < Index->Entries.Num(); }
		bool operator!() const { return !(bool)*this; }
		bool operator!=(const TConstIterator& Other) const { return Slot != Other.Slot; }
		bool operator==(const TConstIterator& Other) const { return Slot == Other.Slot; }
		const FEntry& operator*() const { return Index->Entries.GetData()[Slot]; }
		const FEntry* operator->() const { return &Index->Entries.GetData()[Slot]; }
		const FGuid& Key() const { return (**this).Key; }
		const uint32& Value() const { return (**this).Value; }

	private:
		const FHostMigrationActorHashes* Index;
		int32 Slot;
	};

	int32 Num() const { return NumLive; }
	bool IsEmpty() const { return NumLive == 0; }

	/** Empty, keeping the room it had. */
	void Reset();
	/** Room for Count entries, the lookup sized for them too. */
	void Reserve(int32 Count);

	/** Adds Id, or replaces the hash of Id in its slot when it is there. */
	uint32& Add(const FGuid& Id, uint32 Hash)
	{
		const int32 Found = FindSlot(Id);
		if (Found != INDEX_NONE)
		{
			uint32& Value = Entries.GetData()[Found].Value;
			Value = Hash;
			return Value;
		}
		return AddNew(Id, Hash);
	}

	/**
	 * For a walk that has the entries one after another, into an index just Reset: Append each in
	 * turn, then FinishAppend once, and the index is what Add of each in that order leaves. The
	 * entries are laid out first and the lookup is built over them at the end, which spares a
	 * lookup per entry while they come. Until FinishAppend the appended entries are not found, and
	 * nothing but Append and Reset may be called.
	 */
	void Append(const FGuid& Id, uint32 Hash)
	{
		FEntry& Entry = Entries.AddDefaulted_GetRef();
		Entry.Key = Id;
		Entry.Value = Hash;
	}
	void FinishAppend();

	const uint32* Find(const FGuid& Id) const
	{
		const int32 Found = FindSlot(Id);
		return Found == INDEX_NONE ? nullptr : &Entries.GetData()[Found].Value;
	}
	uint32* Find(const FGuid& Id)
	{
		const int32 Found = FindSlot(Id);
		return Found == INDEX_NONE ? nullptr : &Entries.GetData()[Found].Value;
	}
	bool Contains(const FGuid& Id) const { return FindSlot(Id) != INDEX_NONE; }

	/**
	 * The hash of Id for a walk of this index in step with records in the same order: taken from
	 * It, which then steps on, when It stands at Id, and looked up otherwise.
	 */
	const uint32* FindInStep(TConstIterator& It, const FGuid& Id) const
	{
		if (It && It.Key() == Id)
		{
			const uint32* Value = &It.Value();
			++It;
			return Value;
		}
		return Find(Id);
	}

	/** Removes Id; 1 when it was there, 0 when not. */
	int32 Remove(const FGuid& Id);

	TConstIterator CreateConstIterator() const { return TConstIterator(*this, 0); }
	TConstIterator begin() const { return TConstIterator(*this, 0); }
	TConstIterator end() const { return TConstIterator(*this, Entries.Num()); }

private:
	/** Where Id's chain starts: the mix's high bits, as many as the lookup has buckets for. */
	int32 BucketOf(const FGuid& Id) const
	{
		const uint64 Low = (uint64)Id.A | ((uint64)Id.B << 32);
		const uint64 High = (uint64)Id.C | ((uint64)Id.D << 32);
		const uint64 Mixed = (Low ^ (High * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
		return (int32)((uint32)(Mixed >> 32) & (uint32)(Buckets.Num() - 1));
	}

	int32 FindSlot(const FGuid& Id) const
	{
		if (NumLive == 0)
		{
			return INDEX_NONE;
		}
		const FEntry* Slots = Entries.GetData();
		for (int32 Slot = Buckets.GetData()[BucketOf(Id)]; Slot != INDEX_NONE; Slot = Slots[Slot].Link)
		{
			if (Slots[Slot].Key == Id)
			{
				return Slot;
			}
		}
		return INDEX_NONE;
	}

	/** Id is not there: into the most recently freed slot, or a new one at the end. */
	uint32& AddNew(const FGuid& Id, uint32 Hash);
	/** The first live slot from Slot on (Entries.Num() when none). */
	int32 NextLive(int32 Slot) const
	{
		const FEntry* Slots = Entries.GetData();
		const int32 End = Entries.Num();
		while (Slot < End && IsFreeLink(Slots[Slot].Link))
		{
			++Slot;
		}
		return Slot;
	}
	/** An empty lookup with room for Count entries: a power of two of buckets, at least 2 x Count. */
	void MakeEmptyBuckets(int32 Count);
	/** Rebuilds the lookup with room for Count entries. */
	void Rehash(int32 Count);

	/**
	 * A free slot's link: the next free slot (INDEX_NONE for none) as a value below INDEX_NONE, so
	 * a live slot's link (a slot or INDEX_NONE) is never taken for one.
	 */
	static int32 FreeLink(int32 NextFree) { return -3 - NextFree; }
	static int32 NextFreeOf(int32 Link) { return -3 - Link; }
	static bool IsFreeLink(int32 Link) { return Link < INDEX_NONE; }

	/** The slots, live and free. */
	TArray<FEntry> Entries;
	/** The first slot of each chain; a power of two of them, at least twice the live entries. */
	TArray<int32> Buckets;
	int32 FreeHead = INDEX_NONE;
	int32 NumLive = 0;
};

/**
 * The hash index of one snapshot: a hash per record and the totals, against which deltas are built
 * (host) and checked (client). It belongs to exactly one snapshot and changes only with it.
 */
struct HOSTMIGRATIONCORE_API FHostMigrationStateHashes
{
	/** Migration id -> hash of the actor record with that id. */
	FHostMigrationActorHashes ActorHashes;
	/** Player key -> hash of that active player record. */
	TMap<FString, uint32> PlayerHashes;
	/** Player key -> the player's net id. */
	TMap<FString, FUniqueNetIdRepl> PlayerIds;
	/** XOR, over the actor records, of each record's hash mixed with its id (HostMigration::ActorTerm). */
	uint32 ActorsXor = 0;
	/** XOR, over the active player records, of each record's hash mixed with its key (HostMigration::PlayerTerm). */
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
