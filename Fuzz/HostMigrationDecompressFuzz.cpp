// A compressed payload with the uncompressed size that the chunk message announces, both chosen by
// the sender. Input: int32 announced size (little-endian), one byte choosing snapshot (even) or
// delta (odd), then the zlib stream.
#include "FuzzCheck.h"
#include "FuzzNetIds.h"
#include "HostMigrationSerializer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int* /*ArgC*/, char*** /*ArgV*/)
{
	RegisterFuzzNetIdType();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size < 5)
	{
		return 0;
	}
	int32 UncompressedSize = 0;
	std::memcpy(&UncompressedSize, Data, 4);
	const bool bDelta = (Data[4] & 1) != 0;
	const TArray<uint8> Compressed(Data + 5, (int32)(Size - 5));

	if (bDelta)
	{
		FHostMigrationDelta Delta;
		Delta.MapPath = TEXT("untouched");
		const bool bDecoded = HostMigration::DecompressDelta(Compressed, UncompressedSize, Delta);
		FUZZ_CHECK(bDecoded || Delta.MapPath == TEXT("untouched"));
		FUZZ_CHECK(!bDecoded || (UncompressedSize >= 1 && UncompressedSize <= HostMigration::MaxUncompressedSize));
	}
	else
	{
		FHostMigrationSnapshot Snapshot;
		Snapshot.MapPath = TEXT("untouched");
		const bool bDecoded = HostMigration::DecompressSnapshot(Compressed, UncompressedSize, Snapshot);
		FUZZ_CHECK(bDecoded || Snapshot.MapPath == TEXT("untouched"));
		FUZZ_CHECK(!bDecoded || (UncompressedSize >= 1 && UncompressedSize <= HostMigration::MaxUncompressedSize));
	}
	return 0;
}
