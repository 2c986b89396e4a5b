// FMemoryArchive: the base of the archives over a byte array in memory; it keeps the offset.
#pragma once

#include "Serialization/Archive.h"

class CORE_API FMemoryArchive : public FArchive
{
public:
	virtual FString GetArchiveName() const override { return FString(TEXT("FMemoryArchive")); }
	virtual int64 Tell() override { return Offset; }
	/** Moves the offset; a position outside [0, TotalSize()] is an error and leaves it where it was. */
	virtual void Seek(int64 InPos) override
	{
		if (InPos < 0 || InPos > TotalSize())
		{
			SetError();
			return;
		}
		Offset = InPos;
	}

protected:
	FMemoryArchive() = default;

	int64 Offset = 0;
};
