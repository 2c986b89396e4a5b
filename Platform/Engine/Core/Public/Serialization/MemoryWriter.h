// FMemoryWriter: writes into a caller's byte array, growing it as needed.
#pragma once

#include "Serialization/MemoryArchive.h"

class CORE_API FMemoryWriter : public FMemoryArchive
{
public:
	/**
	 * bIsPersistent marks the bytes as stored or sent (the persistent forms of the encodings);
	 * bSetOffset appends after the array's current contents instead of writing from its start.
	 */
	explicit FMemoryWriter(TArray<uint8>& InBytes, bool bIsPersistent = false, bool bSetOffset = false, FName InArchiveName = FName())
		: Bytes(InBytes)
		, ArchiveName(InArchiveName)
	{
		SetIsSaving(true);
		SetIsPersistent(bIsPersistent);
		if (bSetOffset)
		{
			Offset = InBytes.Num();
		}
	}

	virtual void Serialize(void* Data, int64 Num) override;
	virtual int64 TotalSize() override { return Bytes.Num(); }
	virtual FString GetArchiveName() const override;

protected:
	TArray<uint8>& Bytes;
	FName ArchiveName;
};
