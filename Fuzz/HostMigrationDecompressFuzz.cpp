// A compressed payload with the uncompressed size that the chunk message announces, both chosen by
// the sender. Input: int32 announced size (little-endian), one kind byte, then the body. Kind bit 0
// chooses snapshot (0) or delta (1). Kind bit 1 clear: the body is the zlib stream as received.
// Kind bit 1 set: the body is a record's encoded bytes, which this target compresses itself, so
// every such input reaches real inflation and then the decoder.
// Invariants: a refused payload leaves the record untouched; nothing outside the limits decodes;
// a self-compressed body decompresses exactly when its bytes decode as they stand.
#include "FuzzCheck.h"
#include "FuzzNetIds.h"
#include "FuzzQuietLog.h"
#include "HostMigrationSerializer.h"
#include "Misc/Compression.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
	template<typename RecordType>
	bool Decompress(const TArray<uint8>& Compressed, int32 Size, RecordType& Out);

	template<>
	bool Decompress(const TArray<uint8>& Compressed, int32 Size, FHostMigrationSnapshot& Out)
	{
		return HostMigration::DecompressSnapshot(Compressed, Size, Out);
	}

	template<>
	bool Decompress(const TArray<uint8>& Compressed, int32 Size, FHostMigrationDelta& Out)
	{
		return HostMigration::DecompressDelta(Compressed, Size, Out);
	}

	bool Decode(const uint8* Data, int32 Size, FHostMigrationSnapshot& Out) { return HostMigration::DecodeSnapshot(Data, Size, Out); }
	bool Decode(const uint8* Data, int32 Size, FHostMigrationDelta& Out) { return HostMigration::DecodeDelta(Data, Size, Out); }

	template<typename RecordType>
	void CheckRaw(const TArray<uint8>& Compressed, int32 AnnouncedSize)
	{
		RecordType Record;
		Record.MapPath = TEXT("untouched");
		const bool bDecoded = Decompress(Compressed, AnnouncedSize, Record);
		FUZZ_CHECK(bDecoded || Record.MapPath == TEXT("untouched"));
		FUZZ_CHECK(!bDecoded || (AnnouncedSize >= 1 && AnnouncedSize <= HostMigration::MaxUncompressedSize));
		FUZZ_CHECK(!bDecoded || HostMigration::IsInflatableSize(Compressed.Num(), AnnouncedSize));
	}

	template<typename RecordType>
	void CheckSelfCompressed(const uint8* Body, int32 BodySize)
	{
		if (BodySize < 1)
		{
			return;
		}
		TArray<uint8> Compressed;
		int32 CompressedSize = FCompression::CompressMemoryBound(NAME_Zlib, BodySize);
		Compressed.SetNumUninitialized(CompressedSize);
		FUZZ_CHECK(FCompression::CompressMemory(NAME_Zlib, Compressed.GetData(), CompressedSize, Body, BodySize, COMPRESS_BiasSpeed));
		Compressed.SetNum(CompressedSize);

		RecordType Inflated;
		RecordType Direct;
		const bool bInflated = Decompress(Compressed, BodySize, Inflated);
		const bool bDirect = Decode(Body, BodySize, Direct);
		FUZZ_CHECK(bInflated == bDirect);
		// A wrong announced size never decodes, however the bytes look.
		RecordType Wrong;
		FUZZ_CHECK(!Decompress(Compressed, BodySize + 1, Wrong));
	}
}

extern "C" int LLVMFuzzerInitialize(int* /*ArgC*/, char*** /*ArgV*/)
{
	RegisterFuzzNetIdType();
	QuietHostMigrationLog();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size < 5 || Size > (size_t)HostMigration::MaxUncompressedSize)
	{
		return 0;
	}
	int32 AnnouncedSize = 0;
	std::memcpy(&AnnouncedSize, Data, 4);
	const bool bDelta = (Data[4] & 1) != 0;
	const bool bSelfCompressed = (Data[4] & 2) != 0;
	const uint8* Body = Data + 5;
	const int32 BodySize = (int32)(Size - 5);

	if (bSelfCompressed)
	{
		if (bDelta)
		{
			CheckSelfCompressed<FHostMigrationDelta>(Body, BodySize);
		}
		else
		{
			CheckSelfCompressed<FHostMigrationSnapshot>(Body, BodySize);
		}
		return 0;
	}
	const TArray<uint8> Compressed(Body, BodySize);
	if (bDelta)
	{
		CheckRaw<FHostMigrationDelta>(Compressed, AnnouncedSize);
	}
	else
	{
		CheckRaw<FHostMigrationSnapshot>(Compressed, AnnouncedSize);
	}
	return 0;
}
