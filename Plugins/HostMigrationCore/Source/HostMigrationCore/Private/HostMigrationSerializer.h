// Encoding, hashing, deltas and compression of the host-migration records.
//
// Payloads are the records' byte format written in the archive's persistent mode and compressed in
// the zlib format; the uncompressed size travels beside them. Hashes are CRC-32 over each record's
// bytes in the non-persistent mode, joined by XOR so that record order never matters, and folded
// into one state hash with Combine, on which host and client must agree bit for bit.
#pragma once

#include "CoreMinimal.h"
#include "HostMigrationTypes.h"

namespace HostMigration
{
	/** Largest uncompressed payload a decoder accepts (64 MiB). */
	inline constexpr int32 MaxUncompressedSize = 64 * 1024 * 1024;

	/**
	 * Most bytes deflate produces from one compressed byte: a 258-byte match costs at least two
	 * bits. A payload that announces more than this times its compressed length cannot be
	 * genuine, so it is refused before its buffer is allocated.
	 */
	inline constexpr int64 MaxDeflateExpansion = 1032;

	/** Whether a zlib stream of CompressedSize bytes can inflate to UncompressedSize bytes at all. */
	inline bool IsInflatableSize(int32 CompressedSize, int32 UncompressedSize)
	{
		// The stream's own header and check value (6 bytes) inflate to nothing; the bound stays
		// generous by counting them too.
		return CompressedSize > 0 && UncompressedSize >= 0 && (int64)UncompressedSize <= (int64)CompressedSize * MaxDeflateExpansion;
	}

	// -- Hashes ---------------------------------------------------------------------------------

	/** The lookup2 mix of two values with B = 0x9E3779B9, in the nine steps peers agree on. */
	HOSTMIGRATIONCORE_API uint32 Combine(uint32 A, uint32 C);

	/** CRC-32 (seed 0) of an actor record's non-persistent bytes. */
	HOSTMIGRATIONCORE_API uint32 HashSerialized(const FMigratedActorRecord& Record);
	/** CRC-32 (seed 0) of a player record's non-persistent bytes. */
	HOSTMIGRATIONCORE_API uint32 HashSerialized(const FMigratedPlayerRecord& Record);

	/** CRC-32 of Epoch, MapPath, DestroyedActorIds, GameModeState, GameStateState, MatchState. */
	HOSTMIGRATIONCORE_API uint32 HashGlobalParts(int32 Epoch, const FString& MapPath, const TArray<FGuid>& DestroyedActorIds,
		const TArray<uint8>& GameModeState, const TArray<uint8>& GameStateState, const FString& MatchState);

	/** XOR of the player hashes with SecondsLeft taken as 0, so a countdown is no change; 0 when empty. */
	HOSTMIGRATIONCORE_API uint32 HashInactive(const TArray<FMigratedPlayerRecord>& InactivePlayers);

	/** Rebuilds the hash index of a snapshot. */
	HOSTMIGRATIONCORE_API void HashSnapshot(const FHostMigrationSnapshot& Snapshot, FHostMigrationStateHashes& OutHashes);

	// -- Deltas ---------------------------------------------------------------------------------

	/**
	 * The delta from the snapshot that BaseHashes index to NewSnapshot (indexed by NewHashes): the
	 * records whose hashes differ or are new, the keys that went away, and the global parts and the
	 * inactive list only when their hashes differ.
	 */
	HOSTMIGRATIONCORE_API void BuildDelta(const FHostMigrationSnapshot& NewSnapshot, const FHostMigrationStateHashes& NewHashes,
		const FHostMigrationStateHashes& BaseHashes, FHostMigrationDelta& OutDelta);

	/**
	 * Applies a delta to a snapshot and its hash index. Refuses (false, both unchanged) a delta that
	 * names an actor id or a player twice or both changes and removes one, hashes that do not index
	 * the snapshot, and a delta whose predicted state hash differs from the one it carries.
	 */
	HOSTMIGRATIONCORE_API bool ApplyDelta(FHostMigrationSnapshot& Snapshot, FHostMigrationStateHashes& Hashes, const FHostMigrationDelta& Delta);

	// -- Encoding -------------------------------------------------------------------------------

	/** The record's persistent bytes; false when the writer reports an error. */
	HOSTMIGRATIONCORE_API bool EncodeSnapshot(const FHostMigrationSnapshot& Snapshot, TArray<uint8>& OutBytes);
	HOSTMIGRATIONCORE_API bool EncodeDelta(const FHostMigrationDelta& Delta, TArray<uint8>& OutBytes);

	/** Reads a fresh record from Size bytes; the out record is replaced only on success. */
	HOSTMIGRATIONCORE_API bool DecodeSnapshot(const uint8* Data, int64 Size, FHostMigrationSnapshot& OutSnapshot);
	HOSTMIGRATIONCORE_API bool DecodeDelta(const uint8* Data, int64 Size, FHostMigrationDelta& OutDelta);

	// -- Compression ----------------------------------------------------------------------------

	/** Encodes and compresses in the zlib format; OutUncompressedSize is the encoded length. */
	HOSTMIGRATIONCORE_API bool CompressSnapshot(const FHostMigrationSnapshot& Snapshot, TArray<uint8>& OutCompressed, int32& OutUncompressedSize);
	HOSTMIGRATIONCORE_API bool CompressDelta(const FHostMigrationDelta& Delta, TArray<uint8>& OutCompressed, int32& OutUncompressedSize);

	/**
	 * The host's pass over a new snapshot in one walk of its records: what CompressSnapshot and
	 * HashSnapshot give, bit for bit, with each actor record written once (its hash is taken from
	 * the bytes being encoded). False, with OutHashes empty, when the writer reports an error.
	 */
	HOSTMIGRATIONCORE_API bool CompressAndHashSnapshot(const FHostMigrationSnapshot& Snapshot, TArray<uint8>& OutCompressed,
		int32& OutUncompressedSize, FHostMigrationStateHashes& OutHashes);

	/**
	 * Inflates exactly UncompressedSize bytes (1 to MaxUncompressedSize) and decodes them; the out
	 * record is replaced only on success.
	 */
	HOSTMIGRATIONCORE_API bool DecompressSnapshot(const TArray<uint8>& Compressed, int32 UncompressedSize, FHostMigrationSnapshot& OutSnapshot);
	HOSTMIGRATIONCORE_API bool DecompressDelta(const TArray<uint8>& Compressed, int32 UncompressedSize, FHostMigrationDelta& OutDelta);
}
