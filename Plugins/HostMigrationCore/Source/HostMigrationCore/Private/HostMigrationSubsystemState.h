// The part of the subsystem's state that holds records of the match: the last snapshot a client
// received, the one a new host restores from, the players the new host waits for and the players
// whose state is kept while they are away. The records are this module's own types, so the state
// lives here rather than in the subsystem's public header.
#pragma once

#include "CoreMinimal.h"
#include "HostMigrationTypes.h"
#include "Misc/Optional.h"

/** A player who left and whose state is kept until ExpiresAt (platform seconds). */
struct FHostMigrationInactivePlayer
{
	FMigratedPlayerRecord Record;
	double ExpiresAt = 0.0;
	/** Actors the player owned on the old host, handed back when they return after the grace period. */
	TArray<FGuid> OwnedActorIds;
};

struct FHostMigrationSubsystemState
{
	/** The client's last received snapshot, and the sequence it was received under (-1: none). */
	FHostMigrationSnapshot ReceivedSnapshot;
	int32 AppliedSequence = -1;
	/** Set when this machine becomes the new host; the world is restored from it. */
	TOptional<FHostMigrationSnapshot> RestoreSnapshot;
	/** Players the new host waits for during the grace period. */
	TArray<FUniqueNetIdRepl> AwaitedPlayers;
	/** The host this machine lost, when it lost one. */
	FUniqueNetIdRepl LostHostId;
	/** The old host's match state, applied once the world has begun play. */
	FString SavedMatchState;
	/** Kept players by player key (HostMigrationPlayerKey), in the order they left. */
	TMap<FString, FHostMigrationInactivePlayer> InactivePlayers;
	/** Pawns of players whose connection went, by player key, until their logout takes them. */
	TMap<FString, FMigratedActorRecord> LeavingPawnRecords;

	// -- client: what was received --------------------------------------------------------------

	/** The hash index of ReceivedSnapshot; deltas are checked against it. */
	FHostMigrationStateHashes ReceivedHashes;
	/** Deltas counted for the drop-every-Nth debugging switch. */
	int32 DeltaCounter = 0;
	/** When ReceivedSnapshot last changed, and when its inactive list was last refreshed. */
	double SnapshotTime = 0.0;
	double InactiveListTime = 0.0;

	/** The payload being put together from its chunks. */
	int32 AssemblySequence = -1;
	int32 AssemblyBaseSequence = 0;
	int32 AssemblyUncompressedSize = 0;
	TArray<TArray<uint8>> AssemblyChunks;
	int32 AssemblyChunkCount = 0;
	int64 AssemblyBytes = 0;

	void ResetAssembly()
	{
		AssemblySequence = -1;
		AssemblyChunks.Empty();
		AssemblyChunkCount = 0;
		AssemblyBytes = 0;
	}

	// -- host: what was sent ----------------------------------------------------------------------

	/** The hash index of the state CurrentSequence stands for; deltas are built against it. */
	FHostMigrationStateHashes SendBaseHashes;
	/**
	 * A payload was dropped part-way (a hand-over, a resync): the pass that replaces it gives its
	 * state a new sequence even when it is unchanged, so a client never joins the fresh payload's
	 * chunks to the dropped one's.
	 */
	bool bRenumberNextPass = false;
	/**
	 * What each send pass captures, hashes and builds its delta into. They are kept from pass to
	 * pass so that their records, strings and buffers are written over instead of freed and
	 * allocated again for the whole match at every interval.
	 */
	FHostMigrationSnapshot SendSnapshot;
	FHostMigrationStateHashes SendHashes;
	FHostMigrationDelta SendDelta;
	struct FSend
	{
		double Time = 0.0;
		int32 Bytes = 0;
	};
	/** One entry per queued payload, for the send rate. */
	TArray<FSend> SendHistory;
};
