// Encoding, hashing, deltas and compression of the host-migration records.
//
// Payloads are the records' byte format written in the archive's persistent mode and compressed in
// the zlib format; the uncompressed size travels beside them. Hashes are CRC-32 over each record's
// bytes in the non-persistent mode. Each is mixed with its record's key before the records of a
// list are joined by XOR, so that record order never matters and two records that change by the
// same bits do not cancel (a CRC changes by the same bits for the same change in any record of
// its length). The totals fold into one state hash with Combine, on which host and client must
// agree bit for bit.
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

	/**
	 * A record's share of its list's total: its hash and its key, mixed by a bijection of their 64
	 * bits (the finaliser of MurmurHash3), folded to 32 bits. The mix is not linear in the hash, so
	 * the change that one edit makes to a CRC changes the shares of two records by different bits.
	 */
	inline uint32 MixRecordHash(uint32 RecordHash, uint32 Key)
	{
		uint64 Mixed = ((uint64)Key << 32) | RecordHash;
		Mixed ^= Mixed >> 33;
		Mixed *= 0xFF51AFD7ED558CCDull;
		Mixed ^= Mixed >> 33;
		Mixed *= 0xC4CEB9FE1A85EC53ull;
		Mixed ^= Mixed >> 33;
		return (uint32)Mixed ^ (uint32)(Mixed >> 32);
	}

	/** An actor record's share of ActorsXor: its hash mixed with its id's four words. */
	inline uint32 ActorTerm(uint32 RecordHash, const FGuid& Id)
	{
		return MixRecordHash(RecordHash, Id.A ^ (Id.B * 0x9E3779B1u) ^ (Id.C * 0x85EBCA77u) ^ (Id.D * 0xC2B2AE3Du));
	}

	/** A player record's share of PlayersXor or of the inactive hash: its hash mixed with the CRC of its key's text. */
	HOSTMIGRATIONCORE_API uint32 PlayerTerm(uint32 RecordHash, const FString& PlayerKey);

	/** XOR of the player terms, each record hashed with SecondsLeft taken as 0 so a countdown is no change; 0 when empty. */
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
