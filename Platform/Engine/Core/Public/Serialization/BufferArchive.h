// FBufferArchive: a byte array and a memory writer into it in one object.
#pragma once

#include "Serialization/MemoryWriter.h"

// The array base comes first so that it exists before the writer takes a reference to it.
class CORE_API FBufferArchive : public TArray<uint8>, public FMemoryWriter
{
public:
	explicit FBufferArchive(bool bIsPersistent = false, FName InArchiveName = FName())
		: TArray<uint8>()
		, FMemoryWriter(static_cast<TArray<uint8>&>(*this), bIsPersistent, false, InArchiveName)
	{
	}
	// The writer refers to this object's own array, so a copy would write into the original.
	FBufferArchive(const FBufferArchive&) = delete;
	FBufferArchive& operator=(const FBufferArchive&) = delete;

	virtual FString GetArchiveName() const override { return FString(TEXT("FBufferArchive")); }

	/** The bytes written so far. */
	TArray<uint8>& GetBuffer() { return *this; }
	const TArray<uint8>& GetBuffer() const { return *this; }
};
