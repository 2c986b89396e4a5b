// FHostMigrationByteWriter: the writer behind every record, hash and object-state encoding of this
// module. It writes the same bytes as FMemoryWriter, but the host writes a few hundred small values
// per actor at every interval, so it grows the array in large steps and appends with one copy per
// value; the array gets its exact length back when the writer goes, unless it is a scratch buffer
// (EByteWriterEnd::KeepLength) that the next writer reuses without growing or clearing it again.
#pragma once

#include "CoreMinimal.h"
#include "Serialization/Archive.h"

#include <cstring>

/** What a writer leaves of its array's length when it goes. */
enum class EByteWriterEnd : uint8
{
	/** The array holds exactly what was written. */
	Trim,
	/**
	 * The array keeps the length it grew to, only the first GetWrittenSize() bytes being this
	 * writer's: growing an array fills its new bytes, so a buffer written again and again keeps
	 * its length for the next writer.
	 */
	KeepLength,
};

class FHostMigrationByteWriter final : public FArchive
{
public:
	/** Writes from the start of Bytes (its contents are replaced); bIsPersistent as for FMemoryWriter. */
	FHostMigrationByteWriter(TArray<uint8>& InBytes, bool bIsPersistent, EByteWriterEnd InEnd = EByteWriterEnd::Trim)
		: Bytes(InBytes)
		, Buffer(InBytes.GetData())
		, Capacity(InBytes.Num())
		, EndMode(InEnd)
	{
		SetIsSaving(true);
		SetIsPersistent(bIsPersistent);
	}

	/**
	 * Writes into Storage (StorageCapacity bytes, the caller's, not cleared first) while the bytes
	 * fit there, and moves them into Overflow to go on when they do not: a buffer made for one
	 * large write is not cleared first, as growing an array would. Overflow keeps its length.
	 */
	FHostMigrationByteWriter(uint8* Storage, int64 StorageCapacity, TArray<uint8>& Overflow, bool bIsPersistent)
		: Bytes(Overflow)
		, Buffer(Storage)
		, Capacity(Storage != nullptr && StorageCapacity > 0 ? StorageCapacity : 0)
		, EndMode(EByteWriterEnd::KeepLength)
		, bInStorage(Storage != nullptr && StorageCapacity > 0)
	{
		SetIsSaving(true);
		SetIsPersistent(bIsPersistent);
		if (!bInStorage)
		{
			Buffer = Bytes.GetData();
			Capacity = Bytes.Num();
		}
	}

	~FHostMigrationByteWriter() override
	{
		if (EndMode == EByteWriterEnd::Trim)
		{
			Bytes.SetNum((int32)Written);
		}
	}

	FHostMigrationByteWriter(const FHostMigrationByteWriter&) = delete;
	FHostMigrationByteWriter& operator=(const FHostMigrationByteWriter&) = delete;

	virtual void Serialize(void* Data, int64 Num) override
	{
		Write(Data, Num);
	}

	/**
	 * What Serialize does, for callers that hold this writer: without the call through the archive.
	 * Always inlined: a build that checks undefined behaviour finds even a short member too costly.
	 */
	[[gnu::always_inline]] void Write(const void* Data, int64 Num)
	{
		const int64 End = Offset + Num;
		if (Num > 0 && End <= Capacity && Data != nullptr && !ArIsError)
		{
			Copy(Buffer + Offset, static_cast<const uint8*>(Data), Num);
			Offset = End;
			Written = End > Written ? End : Written;
			return;
		}
		SerializeGrowing(const_cast<void*>(Data), Num);
	}

	virtual int64 Tell() override { return Offset; }
	virtual int64 TotalSize() override { return Written; }
	virtual void Seek(int64 InPos) override
	{
		if (InPos < 0 || InPos > Written)
		{
			SetError();
			return;
		}
		Offset = InPos;
	}
	virtual FString GetArchiveName() const override { return FString(TEXT("FHostMigrationByteWriter")); }

	/** The bytes written so far (valid until the next write). */
	const uint8* GetWrittenData() const { return Buffer; }
	int64 GetWrittenSize() const { return Written; }

	/**
	 * Room for Num bytes at the write position, for the caller to fill and then take with
	 * Advance(Num) before any other write: the same bytes as writing them, with one check for the
	 * lot. Null (nothing changed) when the writer reports an error or the bytes cannot fit.
	 */
	uint8* WriteRoom(int64 Num)
	{
		const int64 End = Offset + Num;
		if (IsError() || Num < 0 || End > (int64)MAX_int32)
		{
			return nullptr;
		}
		if (End > Capacity)
		{
			Grow(End);
		}
		return Buffer + Offset;
	}

	/** Takes the Num bytes the caller wrote into WriteRoom(Num). */
	void Advance(int64 Num)
	{
		Offset += Num;
		Written = Offset > Written ? Offset : Written;
	}

	/** Makes room for Extra more bytes ahead of their writes. */
	void ReserveAhead(int64 Extra)
	{
		const int64 End = Offset + Extra;
		if (Extra > 0 && End <= (int64)MAX_int32 && End > Capacity)
		{
			Grow(End);
		}
	}

private:
	/** Most values are a few bytes of a size known here, which a plain copy moves without a call. */
	static void Copy(uint8* To, const uint8* From, int64 Num)
	{
		switch (Num)
		{
		case 1: *To = *From; return;
		case 2: std::memcpy(To, From, 2); return;
		case 4: std::memcpy(To, From, 4); return;
		case 8: std::memcpy(To, From, 8); return;
		case 16: std::memcpy(To, From, 16); return;
		default: std::memcpy(To, From, (size_t)Num); return;
		}
	}

	FORCENOINLINE void SerializeGrowing(void* Data, int64 Num)
	{
		if (IsError() || Num <= 0 || Data == nullptr)
		{
			return;
		}
		const int64 End = Offset + Num;
		if (End > (int64)MAX_int32)
		{
			SetError();
			return;
		}
		Grow(End);
		Serialize(Data, Num);
	}

	void Grow(int64 End)
	{
		int64 NewNum = (bInStorage ? Capacity : (int64)Bytes.Num()) * 2;
		NewNum = NewNum < 256 ? 256 : NewNum;
		NewNum = NewNum < End ? End : NewNum;
		NewNum = NewNum > (int64)MAX_int32 ? (int64)MAX_int32 : NewNum;
		Bytes.SetNumUninitialized((int32)NewNum);
		if (bInStorage)
		{
			if (Written > 0)
			{
				std::memcpy(Bytes.GetData(), Buffer, (size_t)Written);
			}
			bInStorage = false;
		}
		Buffer = Bytes.GetData();
		Capacity = Bytes.Num();
	}

	TArray<uint8>& Bytes;
	/** Bytes' storage and length, kept here while the writer owns the array. */
	uint8* Buffer;
	int64 Capacity;
	int64 Offset = 0;
	int64 Written = 0;
	EByteWriterEnd EndMode;
	/** Writing into the caller's storage rather than into Bytes. */
	bool bInStorage = false;
};
