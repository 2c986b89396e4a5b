// FMemoryReader: reads from a caller's byte array. Reading past the end (or past the limit) sets
// the sticky error and yields zeros; nothing more is read after that.
#pragma once

#include "Serialization/MemoryArchive.h"

class CORE_API FMemoryReader : public FMemoryArchive
{
public:
	explicit FMemoryReader(const TArray<uint8>& InBytes, bool bIsPersistent = false)
		: Bytes(InBytes)
		, LimitSize(INDEX_NONE)
	{
		SetIsLoading(true);
		SetIsPersistent(bIsPersistent);
	}

	virtual void Serialize(void* Data, int64 Num) override;
	/** The array's size, or the limit when one is set and smaller. */
	virtual int64 TotalSize() override
	{
		const int64 Size = Bytes.Num();
		return LimitSize != INDEX_NONE && LimitSize < Size ? LimitSize : Size;
	}
	virtual FString GetArchiveName() const override { return FString(TEXT("FMemoryReader")); }

	/** Reads no further than NewLimitSize bytes from the start (INDEX_NONE: no limit). */
	void SetLimitSize(int64 NewLimitSize) { LimitSize = NewLimitSize < 0 ? INDEX_NONE : NewLimitSize; }

private:
	const TArray<uint8>& Bytes;
	int64 LimitSize;
};

/** A reader over bytes that the caller keeps alive: a pointer and a size. */
class CORE_API FMemoryReaderView : public FMemoryArchive
{
public:
	FMemoryReaderView(const void* InData, int64 InSize, bool bIsPersistent = false)
		: Data(static_cast<const uint8*>(InData))
		, Size(InData && InSize > 0 ? InSize : 0)
	{
		SetIsLoading(true);
		SetIsPersistent(bIsPersistent);
	}

	virtual void Serialize(void* OutData, int64 Num) override;
	virtual int64 TotalSize() override { return Size; }
	virtual FString GetArchiveName() const override { return FString(TEXT("FMemoryReaderView")); }

private:
	const uint8* Data;
	int64 Size;
};
