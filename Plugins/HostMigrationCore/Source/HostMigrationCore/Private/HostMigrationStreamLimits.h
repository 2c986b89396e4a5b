// The limits a snapshot stream keeps, all derived from MaxSnapshotBytes. The client refuses what
// lies outside them, so the host plans its chunks within the same numbers and never sends what the
// other side would drop.
#pragma once

#include "CoreMinimal.h"

struct FHostMigrationStreamLimits
{
	/** Bytes in one chunk. */
	static constexpr int64 MaxChunkBytes = 60000;
	/** Never more than this uncompressed, whatever MaxSnapshotBytes says (64 MiB). */
	static constexpr int64 UncompressedCap = 64 * 1024 * 1024;

	int64 MaxChunks = 0;
	int64 MaxUncompressed = 0;
	int64 MaxCompressed = 0;

	explicit FHostMigrationStreamLimits(int32 MaxSnapshotBytes)
	{
		const int64 Max = FMath::Max<int64>(MaxSnapshotBytes, 0);
		MaxChunks = (2 * Max + 1023) / 1024;
		MaxUncompressed = FMath::Min<int64>(64 * Max, UncompressedCap);
		MaxCompressed = 2 * Max;
	}

	bool AcceptsChunk(int64 DataBytes, int64 NumChunks, int64 UncompressedSize) const
	{
		return DataBytes <= MaxChunkBytes && NumChunks <= MaxChunks && UncompressedSize > 0 && UncompressedSize <= MaxUncompressed;
	}

	/**
	 * The chunk size to send a payload of Length compressed bytes with: ChunkSize (at least 1),
	 * raised only as far as the chunk count needs. False when no chunk size gets the payload through.
	 */
	bool PlanChunkSize(int64 Length, int64 UncompressedSize, int32 ChunkSize, int32& OutChunkSize) const
	{
		if (Length <= 0 || Length > MaxCompressed || UncompressedSize <= 0 || UncompressedSize > MaxUncompressed || MaxChunks <= 0)
		{
			return false;
		}
		int64 Size = FMath::Min<int64>(FMath::Max(ChunkSize, 1), MaxChunkBytes);
		if ((Length + Size - 1) / Size > MaxChunks)
		{
			Size = (Length + MaxChunks - 1) / MaxChunks;
		}
		if (Size > MaxChunkBytes)
		{
			return false;
		}
		OutChunkSize = (int32)Size;
		return true;
	}
};
