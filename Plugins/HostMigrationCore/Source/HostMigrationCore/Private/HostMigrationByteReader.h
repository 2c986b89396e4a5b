// FHostMigrationByteReader: the reader a client decodes full snapshots with. It reads what
// FMemoryReaderView reads, by the same rules: reading past the end sets the sticky error and
// yields zeros, and once the error is set nothing more is read and every read yields zeros. A
// snapshot is a few hundred small values per actor, so the values a record is made of are read
// straight from memory (Read) instead of through the archive's error-aware path and a virtual
// call per value; anything uncommon goes through the archive operators on this same reader, which
// it is, so they see the same position, size and error.
//
// The few members a record read calls for every value are always inlined: a build that checks
// undefined behaviour makes even a one-line member too costly for the inliner, and a call per
// value is what this reader is for sparing.
#pragma once

#include "CoreMinimal.h"
#include "Serialization/Archive.h"

#include <cstring>

class FHostMigrationByteReader final : public FArchive
{
public:
	/** Reads Size bytes at Data, which the caller keeps alive; bIsPersistent as for FMemoryReaderView. */
	FHostMigrationByteReader(const uint8* InData, int64 InSize, bool bIsPersistent)
		: Data(InData)
		, Size(InData != nullptr && InSize > 0 ? InSize : 0)
	{
		SetIsLoading(true);
		SetIsPersistent(bIsPersistent);
	}

	FHostMigrationByteReader(const FHostMigrationByteReader&) = delete;
	FHostMigrationByteReader& operator=(const FHostMigrationByteReader&) = delete;

	/** As FMemoryReaderView: past the end (or after an error) it zeroes Out and sets the error. */
	virtual void Serialize(void* Out, int64 Num) override
	{
		if (Num <= 0 || Out == nullptr)
		{
			return;
		}
		if (IsError() || Num > Size - Offset)
		{
			std::memset(Out, 0, (size_t)Num);
			SetError();
			return;
		}
		std::memcpy(Out, Data + Offset, (size_t)Num);
		Offset += Num;
	}

	/** What ByteOrderSerialize does, for callers that hold this reader: without the call through the archive. */
	[[gnu::always_inline]] void Read(void* Out, int64 Num)
	{
		if (Num > 0 && Num <= Size - Offset && Out != nullptr && !ArIsError)
		{
			std::memcpy(Out, Data + Offset, (size_t)Num);
			Offset += Num;
			return;
		}
		ByteOrderSerialize(Out, Num);
	}

	/**
	 * What CheckLoadCount does, without the calls through the archive for the size and position:
	 * false, with the error set, when Count is negative or the bytes left cannot hold it.
	 */
	[[gnu::always_inline]] bool CheckCount(int64 Count, int64 MinElementSize)
	{
		if (Count < 0 || (MinElementSize > 0 && Count > Remaining() / MinElementSize))
		{
			SetError();
			return false;
		}
		return true;
	}

	/** The next Num bytes, or null when fewer are left or the error is set; nothing is read. */
	[[gnu::always_inline]] const uint8* Peek(int64 Num) const
	{
		return Num >= 0 && Num <= Size - Offset && !ArIsError ? Data + Offset : nullptr;
	}

	/** Moves past Num bytes that Peek gave. */
	[[gnu::always_inline]] void Skip(int64 Num) { Offset += Num; }

	[[gnu::always_inline]] int64 Remaining() const { return Size - Offset; }

	/** IsError, always inlined. */
	[[gnu::always_inline]] bool HasError() const { return ArIsError; }

	virtual int64 Tell() override { return Offset; }
	virtual int64 TotalSize() override { return Size; }
	/** As FMemoryArchive: a position outside [0, TotalSize()] is an error and leaves it where it was. */
	virtual void Seek(int64 InPos) override
	{
		if (InPos < 0 || InPos > Size)
		{
			SetError();
			return;
		}
		Offset = InPos;
	}
	virtual FString GetArchiveName() const override { return FString(TEXT("FHostMigrationByteReader")); }

private:
	const uint8* Data;
	int64 Size;
	int64 Offset = 0;
};
