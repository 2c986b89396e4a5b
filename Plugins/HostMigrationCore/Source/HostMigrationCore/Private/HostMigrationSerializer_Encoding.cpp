// Encoding with compression: a record's persistent bytes and their decoding into a fresh record, and
// the zlib payloads of snapshots and deltas with the buffers the host encodes into.
#include "HostMigrationSerializer.h"

#include "HostMigrationByteReader.h"
#include "HostMigrationByteWriter.h"
#include "HostMigrationLog.h"
#include "HostMigrationSerializerInternal.h"
#include "HostMigrationTrace.h"
#include "Containers/Set.h"
#include "Misc/Compression.h"
#include "Misc/ProcessContext.h"
#include "Serialization/MemoryReader.h"

#include <memory>

using namespace HostMigration::Private;

namespace
{
	template<typename T>
	bool EncodeRecord(const T& Record, TArray<uint8>& OutBytes)
	{
		FHostMigrationByteWriter Writer(OutBytes, /*bIsPersistent*/ true);
		Writer << const_cast<T&>(Record);
		return !Writer.IsError();
	}

	/**
	 * A snapshot's players are indexed by their key. A net id of a type this process has not
	 * registered reads back empty, so two such players would share the key "" and the index could
	 * never match the records again (every later delta refused): such a snapshot is refused, saying
	 * why. A delta names its players once each already (ApplyDelta checks that).
	 */
	bool HasDistinctPlayerKeys(const FHostMigrationSnapshot& Snapshot)
	{
		TSet<FString> Keys;
		Keys.Reserve(Snapshot.Players.Num());
		for (const FMigratedPlayerRecord& Record : Snapshot.Players)
		{
			bool bAlreadyThere = false;
			const FString Key = HostMigrationPlayerKey(Record.NetId);
			Keys.Add(Key, &bAlreadyThere);
			if (bAlreadyThere)
			{
				UE_LOG(LogHostMigration, Warning, TEXT("Refusing a snapshot in which two players share the key \"%s\"%s"), *EscapeForLog(Key),
					Key.IsEmpty() ? TEXT(": their net ids are of a type this game has not registered") : TEXT(""));
				return false;
			}
		}
		return true;
	}

	/**
	 * Actors are indexed by their id too: the hash index (with one entry short, every later delta
	 * is refused) and, on a restore, the live actors (two of them would share the id, and one would
	 * never be captured again). No capture lists an id twice; a snapshot that does is refused,
	 * saying why. Ids: the actor records' ids, sorted here; a client checks every full snapshot,
	 * and sorted in place they need no room beside them.
	 */
	bool HasDistinctActorIds(TArray<FGuid>& Ids)
	{
		Ids.Sort();
		for (int32 Index = 1; Index < Ids.Num(); ++Index)
		{
			if (Ids[Index] == Ids[Index - 1])
			{
				UE_LOG(LogHostMigration, Warning, TEXT("Refusing a snapshot in which two actor records share the id %s"), *Ids[Index].ToString());
				return false;
			}
		}
		return true;
	}

	bool HasDistinctKeys(const FHostMigrationSnapshot& Snapshot)
	{
		TArray<FGuid> Ids;
		Ids.Reserve(Snapshot.Actors.Num());
		for (const FMigratedActorRecord& Record : Snapshot.Actors)
		{
			Ids.Add(Record.Id);
		}
		return HasDistinctPlayerKeys(Snapshot) && HasDistinctActorIds(Ids);
	}

	bool HasDistinctKeys(const FHostMigrationDelta&)
	{
		return true;
	}

	template<typename T>
	bool DecodeRecord(const uint8* Data, int64 Size, T& OutRecord)
	{
		if (Data == nullptr || Size <= 0)
		{
			return false;
		}
		FMemoryReaderView Reader(Data, Size, /*bIsPersistent*/ true);
		T Fresh;
		Reader << Fresh;
		if (Reader.IsError() || !HasDistinctKeys(Fresh))
		{
			return false;
		}
		OutRecord = std::move(Fresh);
		return true;
	}

	/**
	 * What a process encodes payloads into, and what it learnt of the last ones. A delta or other
	 * small payload is encoded into a buffer kept at the length it grew to, which spares growing it
	 * again at every interval (the engine's arrays clear every byte they grow by). A full snapshot
	 * is encoded into a buffer of its own, made at the last full snapshot's length so that it is
	 * not grown while written (nor cleared before), and let go with the pass: the host keeps the snapshot it captured
	 * and the payload, and a second copy of the snapshot's bytes between passes would cost more
	 * memory than the snapshot's records.
	 */
	struct FCompressScratch
	{
		TArray<uint8> Bytes;
		/** Encoded length of the last full snapshot; 0 before the first. */
		int64 LastSnapshotBytes = 0;
		/** Compressed over encoded size of the last payload; 0 before the first. */
		double LastRatio = 0.0;
	};

	FCompressScratch& GetCompressScratch()
	{
		return FProcessContext::Current().GetState<FCompressScratch>();
	}

	/**
	 * Compresses what the writer holds in the zlib format, straight into OutCompressed. The
	 * compressor's worst case is larger than the input, while a payload is a small part of it: the
	 * output gets room for the last payload's ratio and a margin, and only a payload that does not
	 * fit there (the first, or one that compresses much worse) is compressed again with room for
	 * the worst case.
	 */
	bool CompressWritten(const FHostMigrationByteWriter& Writer, TArray<uint8>& OutCompressed, int32& OutUncompressedSize)
	{
		const int32 Size = (int32)Writer.GetWrittenSize();
		OutUncompressedSize = Size;
		FCompressScratch& Scratch = GetCompressScratch();
		const int32 Bound = FCompression::CompressMemoryBound(NAME_Zlib, Size);
		const double Guess = Scratch.LastRatio * 1.25 * (double)Size + 1024.0;
		const int32 Room = Scratch.LastRatio > 0.0 && Guess < (double)Bound ? (int32)Guess : Bound;
		OutCompressed.Reset();
		OutCompressed.Reserve(Room);
		OutCompressed.SetNumUninitialized(Room);
		int32 CompressedSize = Room;
		bool bCompressed = FCompression::CompressMemory(NAME_Zlib, OutCompressed.GetData(), CompressedSize, Writer.GetWrittenData(), Size, COMPRESS_NoFlags);
		if (!bCompressed && Room < Bound)
		{
			OutCompressed.Reserve(Bound);
			OutCompressed.SetNumUninitialized(Bound);
			CompressedSize = Bound;
			bCompressed = FCompression::CompressMemory(NAME_Zlib, OutCompressed.GetData(), CompressedSize, Writer.GetWrittenData(), Size, COMPRESS_NoFlags);
		}
		if (!bCompressed)
		{
			OutCompressed.Reset();
			return false;
		}
		// The payload is kept while it goes out: the room beyond it is given back.
		OutCompressed.SetNum(CompressedSize);
		OutCompressed.Shrink();
		Scratch.LastRatio = Size > 0 ? (double)CompressedSize / (double)Size : 0.0;
		return true;
	}

	/** Which buffer a payload is encoded into (see FCompressScratch). */
	enum class EEncodeInto : uint8
	{
		KeptBuffer,
		SnapshotBuffer,
	};

	/** Write(Writer) encodes a payload (false: it failed); then it is compressed. */
	template<typename FWrite>
	bool EncodeAndCompress(FWrite&& Write, EEncodeInto Into, TArray<uint8>& OutCompressed, int32& OutUncompressedSize)
	{
		FCompressScratch& Scratch = GetCompressScratch();
		if (Into == EEncodeInto::KeptBuffer)
		{
			FHostMigrationByteWriter Writer(Scratch.Bytes, /*bIsPersistent*/ true, EByteWriterEnd::KeepLength);
			return Write(Writer) && !Writer.IsError() && CompressWritten(Writer, OutCompressed, OutUncompressedSize);
		}
		// Made at the last full snapshot's length and written over whole, so it is not cleared
		// first; a snapshot that outgrows it goes on in an array.
		std::unique_ptr<uint8[]> Storage;
		int64 StorageLength = 0;
		if (Scratch.LastSnapshotBytes > 0)
		{
			const int64 Room = Scratch.LastSnapshotBytes + Scratch.LastSnapshotBytes / 16 + 4096;
			StorageLength = Room < (int64)MAX_int32 ? Room : (int64)MAX_int32;
			Storage.reset(new uint8[(size_t)StorageLength]);
		}
		TArray<uint8> Overflow;
		FHostMigrationByteWriter Writer(Storage.get(), StorageLength, Overflow, /*bIsPersistent*/ true);
		if (!Write(Writer) || Writer.IsError())
		{
			return false;
		}
		Scratch.LastSnapshotBytes = Writer.GetWrittenSize();
		return CompressWritten(Writer, OutCompressed, OutUncompressedSize);
	}

	template<typename T>
	bool CompressValue(const T& Record, EEncodeInto Into, TArray<uint8>& OutCompressed, int32& OutUncompressedSize)
	{
		HOST_MIGRATION_TRACE(TEXT("HostMigration::CompressValue"));
		return EncodeAndCompress([&Record](FHostMigrationByteWriter& Writer)
			{
				Writer << const_cast<T&>(Record);
				return true;
			}, Into, OutCompressed, OutUncompressedSize);
	}

	/** Inflates a payload that announces UncompressedSize bytes; false, saying why where it helps, when it cannot be one. */
	bool InflatePayload(const TArray<uint8>& Compressed, int32 UncompressedSize, TArray<uint8>& OutBytes)
	{
		if (UncompressedSize < 1 || UncompressedSize > HostMigration::MaxUncompressedSize)
		{
			return false;
		}
		if (!HostMigration::IsInflatableSize(Compressed.Num(), UncompressedSize))
		{
			UE_LOG(LogHostMigration, Warning, TEXT("Refusing a payload of %d compressed bytes that announces %d: deflate cannot produce that much"),
				Compressed.Num(), UncompressedSize);
			return false;
		}
		OutBytes.SetNumUninitialized(UncompressedSize);
		return FCompression::UncompressMemory(NAME_Zlib, OutBytes.GetData(), UncompressedSize, Compressed.GetData(), Compressed.Num(), COMPRESS_NoFlags);
	}

	template<typename T>
	bool DecompressValue(const TArray<uint8>& Compressed, int32 UncompressedSize, T& OutRecord)
	{
		HOST_MIGRATION_TRACE(TEXT("HostMigration::DecompressValue"));
		TArray<uint8> Bytes;
		return InflatePayload(Compressed, UncompressedSize, Bytes) && DecodeRecord(Bytes.GetData(), Bytes.Num(), OutRecord);
	}
}

bool HostMigration::EncodeSnapshot(const FHostMigrationSnapshot& Snapshot, TArray<uint8>& OutBytes)
{
	return EncodeRecord(Snapshot, OutBytes);
}

bool HostMigration::EncodeDelta(const FHostMigrationDelta& Delta, TArray<uint8>& OutBytes)
{
	return EncodeRecord(Delta, OutBytes);
}

bool HostMigration::DecodeSnapshot(const uint8* Data, int64 Size, FHostMigrationSnapshot& OutSnapshot)
{
	return DecodeRecord(Data, Size, OutSnapshot);
}

bool HostMigration::DecodeDelta(const uint8* Data, int64 Size, FHostMigrationDelta& OutDelta)
{
	return DecodeRecord(Data, Size, OutDelta);
}

bool HostMigration::CompressSnapshot(const FHostMigrationSnapshot& Snapshot, TArray<uint8>& OutCompressed, int32& OutUncompressedSize)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::CompressSnapshot"));
	return CompressValue(Snapshot, EEncodeInto::SnapshotBuffer, OutCompressed, OutUncompressedSize);
}

bool HostMigration::CompressAndHashSnapshot(const FHostMigrationSnapshot& Snapshot, TArray<uint8>& OutCompressed, int32& OutUncompressedSize,
	FHostMigrationStateHashes& OutHashes)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::CompressAndHashSnapshot"));
	StartHashes(Snapshot, OutHashes);
	return EncodeAndCompress([&Snapshot, &OutHashes](FHostMigrationByteWriter& Writer)
		{
			FActorRecordHasher Hasher(Writer, OutHashes);
			SerializeSnapshot(Writer, const_cast<FHostMigrationSnapshot&>(Snapshot), &Hasher);
			if (Writer.IsError())
			{
				OutHashes.Reset();
				return false;
			}
			TArray<uint8> Scratch;
			FinishHashes(Snapshot, OutHashes, Scratch);
			return true;
		}, EEncodeInto::SnapshotBuffer, OutCompressed, OutUncompressedSize);
}

bool HostMigration::CompressDelta(const FHostMigrationDelta& Delta, TArray<uint8>& OutCompressed, int32& OutUncompressedSize)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::CompressDelta"));
	return CompressValue(Delta, EEncodeInto::KeptBuffer, OutCompressed, OutUncompressedSize);
}

bool HostMigration::DecompressSnapshot(const TArray<uint8>& Compressed, int32 UncompressedSize, FHostMigrationSnapshot& OutSnapshot)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::DecompressSnapshot"));
	// A client takes a later snapshot into the one it holds. Decoded beside it, the two snapshots
	// and the inflated bytes would be in memory at once; so the bytes are read and checked first
	// without keeping the actor records, and only bytes that decode whole go into the held
	// snapshot: what the first read kept (all but the actor records) replaces its other parts, then
	// its actor records are read, each let go as the new ones come. No part is decoded twice. Bytes
	// that do not decode leave it as it was.
	TArray<uint8> Bytes;
	if (!InflatePayload(Compressed, UncompressedSize, Bytes))
	{
		return false;
	}
	// Both reads go through the byte reader, which reads what FMemoryReaderView reads by its rules.
	FHostMigrationSnapshot Read;
	int64 ActorsAt = 0;
	{
		TArray<FGuid> ActorIds;
		FHostMigrationByteReader Reader(Bytes.GetData(), Bytes.Num(), /*bIsPersistent*/ true);
		if (SerializeSnapshotHead(Reader, Read))
		{
			ActorsAt = Reader.Tell();
			ReadSnapshotBody(Reader, Read, &ActorIds);
		}
		if (Reader.IsError() || !HasDistinctPlayerKeys(Read) || !HasDistinctActorIds(ActorIds))
		{
			return false;
		}
	}
	// Every refusal the bytes can earn is above, before the held snapshot changes: this read goes
	// over bytes that read whole a moment ago, record by record through the same reader (ReadRecord)
	// and its checks, so it cannot fail where the first one passed. (Keeping the held records until
	// it ends would put two snapshots' records in memory at the client's peak.)
	Swap(Read.Actors, OutSnapshot.Actors);
	Swap(Read, OutSnapshot);
	FHostMigrationByteReader Reader(Bytes.GetData(), Bytes.Num(), /*bIsPersistent*/ true);
	Reader.Seek(ActorsAt);
	// Their count is known good now, so the held records take exactly the room they need rather
	// than what growing one record at a time leaves spare.
	ReadActorRecords(Reader, OutSnapshot.Actors, /*ReserveLimit*/ MAX_int32);
	if (Reader.IsError())
	{
		// Not the bytes' doing (see above): the held snapshot keeps its other parts and is refused
		// as it is, with no actor records, rather than holding a part of the new ones.
		UE_LOG(LogHostMigration, Error, TEXT("A snapshot that read whole a moment ago did not read whole again; dropping the held snapshot's actor records"));
		Swap(Read, OutSnapshot);
		return false;
	}
	return true;
}

bool HostMigration::DecompressDelta(const TArray<uint8>& Compressed, int32 UncompressedSize, FHostMigrationDelta& OutDelta)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::DecompressDelta"));
	return DecompressValue(Compressed, UncompressedSize, OutDelta);
}
