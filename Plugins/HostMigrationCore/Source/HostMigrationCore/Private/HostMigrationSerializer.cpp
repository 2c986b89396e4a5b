#include "HostMigrationSerializer.h"

#include "HostMigrationByteReader.h"
#include "HostMigrationByteWriter.h"
#include "HostMigrationLog.h"
#include "HostMigrationTrace.h"
#include "Containers/Set.h"
#include "Misc/Compression.h"
#include "Misc/Crc.h"
#include "Misc/ProcessContext.h"
#include "Serialization/MemoryReader.h"

#include <cstring>
#include <memory>
#include <type_traits>

namespace
{
	// Fewest bytes each element takes, so that a count the remaining input cannot hold is refused
	// before anything is reserved. A net id takes at least its size word (persistent form) or one
	// byte (network form).
	int64 MinNetIdBytes(const FArchive& Ar)
	{
		return Ar.IsPersistent() ? 4 : 1;
	}

	int64 MinActorRecordBytes(const FArchive& Ar)
	{
		// Five ids, a transform, a bool, four texts, a byte array and two net ids.
		return 5 * 16 + 80 + 4 + 4 * 4 + 4 + 2 * MinNetIdBytes(Ar);
	}

	int64 MinPlayerRecordBytes(const FArchive& Ar)
	{
		// Net id, byte array, pawn id, seconds left, saved-actor count.
		return MinNetIdBytes(Ar) + 4 + 16 + 4 + 4;
	}

	// Arrays are reserved only up to this many records ahead of their arrival; beyond it they grow
	// as records actually decode, so a large (but input-bounded) count costs memory only as the
	// input delivers it.
	constexpr int32 RecordReserveLimit = 1024;

	template<typename T>
	void SerializeElements(FArchive& Ar, TArray<T>& Elements, int64 MinElementBytes)
	{
		if (!Ar.IsLoading())
		{
			int32 Count = Elements.Num();
			Ar << Count;
			for (T& Element : Elements)
			{
				Ar << Element;
			}
			return;
		}

		Elements.Reset();
		int32 Count = 0;
		Ar << Count;
		if (Ar.IsError() || !Ar.CheckLoadCount(Count, MinElementBytes))
		{
			return;
		}
		Elements.Reserve(Count < RecordReserveLimit ? Count : RecordReserveLimit);
		for (int32 Index = 0; Index < Count && !Ar.IsError(); ++Index)
		{
			Elements.AddDefaulted();
			Ar << Elements.Last();
		}
		if (Ar.IsError())
		{
			Elements.Empty();
		}
	}

	void SerializeActorRecords(FArchive& Ar, TArray<FMigratedActorRecord>& Records)
	{
		SerializeElements(Ar, Records, MinActorRecordBytes(Ar));
	}

	void SerializePlayerRecords(FArchive& Ar, TArray<FMigratedPlayerRecord>& Records)
	{
		SerializeElements(Ar, Records, MinPlayerRecordBytes(Ar));
	}

	// The host writes every record twice per interval (hash and payload), so the fixed-size parts
	// go as one block each: the same bytes as their archive operators write field by field.

	/** An id's four words, which sit in memory as they go on the wire. */
	void SerializeId(FArchive& Ar, FGuid& Id)
	{
		static_assert(sizeof(FGuid) == 16 && TCanBulkSerialize<FGuid>::Value, "an id is written as one block of four words");
		Ar.ByteOrderSerialize(&Id, sizeof(FGuid));
	}

	void SerializeId(FHostMigrationByteWriter& Writer, FGuid& Id)
	{
		Writer.Write(&Id, sizeof(FGuid));
	}

	void SerializeId(FHostMigrationByteReader& Reader, FGuid& Id)
	{
		Reader.Read(&Id, sizeof(FGuid));
	}

	/** A transform's ten doubles: rotation X Y Z W, translation X Y Z, scale X Y Z. */
	template<typename TArchive>
	void SerializeTransform(TArchive& Ar, FTransform& Transform)
	{
		double Words[10];
		if (!Ar.IsLoading())
		{
			const FQuat Rotation = Transform.GetRotation();
			const FVector Translation = Transform.GetTranslation();
			const FVector Scale = Transform.GetScale3D();
			const double Values[10] = { Rotation.X, Rotation.Y, Rotation.Z, Rotation.W, Translation.X, Translation.Y, Translation.Z, Scale.X, Scale.Y, Scale.Z };
			std::memcpy(Words, Values, sizeof(Words));
		}
		if constexpr (std::is_same_v<TArchive, FHostMigrationByteWriter>)
		{
			Ar.Write(Words, sizeof(Words));
			return;
		}
		else if constexpr (std::is_same_v<TArchive, FHostMigrationByteReader>)
		{
			Ar.Read(Words, sizeof(Words));
		}
		else
		{
			Ar.ByteOrderSerialize(Words, sizeof(Words));
		}
		if (Ar.IsLoading())
		{
			Transform.SetComponents(FQuat(Words[0], Words[1], Words[2], Words[3]), FVector(Words[4], Words[5], Words[6]), FVector(Words[7], Words[8], Words[9]));
		}
	}

	/** Where an actor record's two net ids sit among the bytes a writer holds (absolute positions). */
	struct FActorRecordLayout
	{
		int64 Start = 0;
		int64 ControllingPlayerIdStart = 0;
		int64 ControllingPlayerIdEnd = 0;
		int64 OwningPlayerIdStart = 0;
		int64 OwningPlayerIdEnd = 0;
		int64 End = 0;
	};

	/** The form of a net id without one that the archive operator writes, in either mode. */
	const TArray<uint8>& EmptyNetIdForm(bool bIsPersistent)
	{
		auto Make = [](bool bPersistent)
		{
			TArray<uint8> Bytes;
			FHostMigrationByteWriter Form(Bytes, bPersistent);
			FUniqueNetIdRepl Empty;
			Form << Empty;
			return Bytes;
		};
		static const TArray<uint8> Forms[2] = { Make(false), Make(true) };
		return Forms[bIsPersistent ? 1 : 0];
	}

	/** Size bytes from From at To; the position after them. */
	uint8* PutBytes(uint8* To, const void* From, int64 Size)
	{
		if (Size > 0)
		{
			std::memcpy(To, From, (size_t)Size);
		}
		return To + Size;
	}

	/**
	 * Hashes actor records from their persistent bytes as a snapshot is encoded. The non-persistent
	 * form of a record differs from the persistent one only in how its two net ids are written. A
	 * record of up to MaxGatheredRecordBytes is put together in that form from the bytes just
	 * written and the net ids' other form, and its CRC-32 taken in one run: each run over a few
	 * bytes costs about as much as copying a hundred, and a typical record would otherwise take
	 * five. A larger one is hashed piece by piece in place, CRC-32 carrying on from one piece to
	 * the next, which gives the same value. Most records name no player, and an empty net id's form
	 * is the same every time, so it is written once.
	 */
	class FActorRecordHasher
	{
	public:
		/** The largest record put together before its hash is taken; larger ones are hashed in place. */
		static constexpr int64 MaxGatheredRecordBytes = 1024;

		FHostMigrationByteWriter& GetWriter() const { return Writer; }

		FActorRecordHasher(FHostMigrationByteWriter& InWriter, FHostMigrationStateHashes& InHashes)
			: Writer(InWriter)
			, Hashes(InHashes)
		{
		}

		void OnRecordWritten(const FMigratedActorRecord& Record, const FActorRecordLayout& Layout)
		{
			if (Writer.IsError())
			{
				return;
			}
			const uint32 Hash = HashOf(Record, Layout);
			Hashes.ActorHashes.Append(Record.Id, Hash);
			Hashes.ActorsXor ^= Hash;
		}

		/** CRC-32 of the non-persistent form of the record the writer holds at Layout. */
		uint32 HashOf(const FMigratedActorRecord& Record, const FActorRecordLayout& Layout)
		{
			const FForm Controlling = NetIdForm(Record.ControllingPlayerId, ControllingForm);
			const FForm Owning = NetIdForm(Record.OwningPlayerId, OwningForm);
			const uint8* Written = Writer.GetWrittenData();
			const int64 Head = Layout.ControllingPlayerIdStart - Layout.Start;
			const int64 Middle = Layout.OwningPlayerIdStart - Layout.ControllingPlayerIdEnd;
			const int64 Tail = Layout.End - Layout.OwningPlayerIdEnd;
			const int64 Size = Head + Controlling.Size + Middle + Owning.Size + Tail;
			if (Size > MaxGatheredRecordBytes)
			{
				uint32 Hash = Crc(Written + Layout.Start, Head, 0);
				Hash = Crc(Controlling.Data, Controlling.Size, Hash);
				Hash = Crc(Written + Layout.ControllingPlayerIdEnd, Middle, Hash);
				Hash = Crc(Owning.Data, Owning.Size, Hash);
				return Crc(Written + Layout.OwningPlayerIdEnd, Tail, Hash);
			}
			uint8* To = Gathered;
			To = PutBytes(To, Written + Layout.Start, Head);
			To = PutBytes(To, Controlling.Data, Controlling.Size);
			To = PutBytes(To, Written + Layout.ControllingPlayerIdEnd, Middle);
			To = PutBytes(To, Owning.Data, Owning.Size);
			PutBytes(To, Written + Layout.OwningPlayerIdEnd, Tail);
			return FCrc::MemCrc32(Gathered, (int32)Size, 0);
		}

	private:
		struct FForm
		{
			const uint8* Data;
			int64 Size;
		};

		static uint32 Crc(const uint8* Data, int64 Size, uint32 Seed)
		{
			return Size > 0 ? FCrc::MemCrc32(Data, (int32)Size, Seed) : Seed;
		}

		/** The net id's non-persistent form; one that holds an invalid id is written out into Bytes. */
		FForm NetIdForm(const FUniqueNetIdRepl& NetId, TArray<uint8>& Bytes) const
		{
			if (!NetId.GetUniqueNetId().IsValid())
			{
				const TArray<uint8>& Empty = EmptyNetIdForm(/*bIsPersistent*/ false);
				return { Empty.GetData(), Empty.Num() };
			}
			FHostMigrationByteWriter Form(Bytes, /*bIsPersistent*/ false, EByteWriterEnd::KeepLength);
			Form << const_cast<FUniqueNetIdRepl&>(NetId);
			return { Form.GetWrittenData(), Form.GetWrittenSize() };
		}

		FHostMigrationByteWriter& Writer;
		FHostMigrationStateHashes& Hashes;
		TArray<uint8> ControllingForm;
		TArray<uint8> OwningForm;
		uint8 Gathered[MaxGatheredRecordBytes];
	};

	template<typename TArchive>
	void SerializeActorRecord(TArchive& Ar, FMigratedActorRecord& Record, FActorRecordLayout* Layout);

	/** A player record; SecondsLeft (saving), when given, goes out in place of the record's. */
	template<typename TArchive>
	void SerializePlayerRecord(TArchive& Ar, FMigratedPlayerRecord& Record, const float* SecondsLeft = nullptr);

	/** The records' own encodings through the writer's own path: the same bytes as their archive operators write. */
	void WriteRecord(FHostMigrationByteWriter& Writer, FMigratedActorRecord& Record)
	{
		SerializeActorRecord(Writer, Record, nullptr);
	}

	void WriteRecord(FHostMigrationByteWriter& Writer, FMigratedPlayerRecord& Record)
	{
		SerializePlayerRecord(Writer, Record);
	}

	/** CRC-32 of a record's non-persistent bytes, written into a caller's reusable buffer. */
	template<typename T>
	uint32 HashRecord(const T& Record, TArray<uint8>& Scratch)
	{
		FHostMigrationByteWriter Writer(Scratch, /*bIsPersistent*/ false, EByteWriterEnd::KeepLength);
		WriteRecord(Writer, const_cast<T&>(Record));
		return FCrc::MemCrc32(Writer.GetWrittenData(), (int32)Writer.GetWrittenSize(), 0);
	}

	uint32 HashInactiveWith(const TArray<FMigratedPlayerRecord>& InactivePlayers, TArray<uint8>& Scratch)
	{
		uint32 Hash = 0;
		for (const FMigratedPlayerRecord& Record : InactivePlayers)
		{
			// Compared by its bits: a negative zero must be written as 0 too.
			uint32 SecondsBits = 0;
			std::memcpy(&SecondsBits, &Record.SecondsLeft, sizeof(SecondsBits));
			if (SecondsBits == 0)
			{
				Hash ^= HashRecord(Record, Scratch);
				continue;
			}
			// Hashed as the record with no time left, without copying it: only that field differs.
			float Settled = 0.0f;
			FHostMigrationByteWriter Writer(Scratch, /*bIsPersistent*/ false, EByteWriterEnd::KeepLength);
			SerializePlayerRecord(Writer, const_cast<FMigratedPlayerRecord&>(Record), &Settled);
			Hash ^= FCrc::MemCrc32(Writer.GetWrittenData(), (int32)Writer.GetWrittenSize(), 0);
		}
		return Hash;
	}

	uint32 CombineTotals(uint32 ActorsXor, uint32 PlayersXor, uint32 GlobalsHash, uint32 InactiveHash)
	{
		return HostMigration::Combine(HostMigration::Combine(ActorsXor, PlayersXor), HostMigration::Combine(GlobalsHash, InactiveHash));
	}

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
				UE_LOG(LogHostMigration, Warning, TEXT("Refusing a snapshot in which two players share the key \"%s\"%s"), *Key,
					Key.IsEmpty() ? TEXT(": their net ids are of a type this game has not registered") : TEXT(""));
				return false;
			}
		}
		return true;
	}

	bool HasDistinctPlayerKeys(const FHostMigrationDelta&)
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
		if (Reader.IsError() || !HasDistinctPlayerKeys(Fresh))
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

	/** Index of every record by id; false when an id occurs twice. */
	bool IndexActors(const TArray<FMigratedActorRecord>& Actors, TMap<FGuid, int32>& OutIndex)
	{
		OutIndex.Reset();
		OutIndex.Reserve(Actors.Num());
		for (int32 Index = 0; Index < Actors.Num(); ++Index)
		{
			OutIndex.Add(Actors[Index].Id, Index);
		}
		return OutIndex.Num() == Actors.Num();
	}
}

// ---------------------------------------------------------------------------------------------
// Byte format
// ---------------------------------------------------------------------------------------------

namespace
{
	// The host's pass writes every actor record of the match into its byte writer, a few hundred
	// small values per record. Written through FArchive each value takes the error-aware path and
	// a virtual call; these write the same bytes straight into the writer, and leave anything
	// uncommon (wide text, net ids) to the archive operators.

	/** True when every byte is below 128. */
	bool IsAsciiBytes(const uint8* Bytes, int64 Num)
	{
		uint64 Any = 0;
		int64 Index = 0;
		for (; Index + (int64)sizeof(uint64) <= Num; Index += sizeof(uint64))
		{
			uint64 Word;
			std::memcpy(&Word, Bytes + Index, sizeof(Word));
			Any |= Word;
		}
		for (; Index < Num; ++Index)
		{
			Any |= Bytes[Index];
		}
		return (Any & 0x8080808080808080ull) == 0;
	}

	/** True when every unit of the text is below 128 (it goes out as 8-bit units then). */
	bool IsAsciiText(const FString& Text)
	{
		return IsAsciiBytes(reinterpret_cast<const uint8*>(*Text), Text.Len());
	}

	/** Texts longer than this go through the archive operator, which also bounds their length. */
	constexpr int32 MaxDirectTextLength = 1 << 16;

	void SerializeRecordText(FArchive& Ar, FString& Text)
	{
		Ar << Text;
	}

	void SerializeRecordText(FHostMigrationByteWriter& Writer, FString& Text)
	{
		int32 Count = 0;
		if (Text.IsEmpty())
		{
			Writer.Write(&Count, sizeof(Count));
			return;
		}
		if (Writer.IsForcingUnicode() || Text.Len() > MaxDirectTextLength || !IsAsciiText(Text))
		{
			static_cast<FArchive&>(Writer) << Text;
			return;
		}
		// The count takes the terminator, which is part of the buffer behind operator*.
		Count = Text.Len() + 1;
		Writer.Write(&Count, sizeof(Count));
		Writer.Write(const_cast<TCHAR*>(*Text), Count);
	}

	void SerializeRecordFlag(FArchive& Ar, bool& bFlag)
	{
		Ar << bFlag;
	}

	void SerializeRecordFlag(FHostMigrationByteWriter& Writer, bool& bFlag)
	{
		uint32 Word = bFlag ? 1u : 0u;
		Writer.Write(&Word, sizeof(Word));
	}

	void SerializeRecordBytes(FArchive& Ar, TArray<uint8>& Bytes)
	{
		Ar << Bytes;
	}

	void SerializeRecordBytes(FHostMigrationByteWriter& Writer, TArray<uint8>& Bytes)
	{
		int32 Count = Bytes.Num();
		Writer.Write(&Count, sizeof(Count));
		if (Count > 0)
		{
			Writer.Write(Bytes.GetData(), Count);
		}
	}

	void SerializeRecordNetId(FArchive& Ar, FUniqueNetIdRepl& NetId)
	{
		Ar << NetId;
	}

	/** Most records name no player; the persistent form of an id without one is the same every time. */
	void SerializeRecordNetId(FHostMigrationByteWriter& Writer, FUniqueNetIdRepl& NetId)
	{
		if (!Writer.IsPersistent() || Writer.IsNetArchive() || NetId.GetUniqueNetId().IsValid())
		{
			static_cast<FArchive&>(Writer) << NetId;
			return;
		}
		const TArray<uint8>& EmptyForm = EmptyNetIdForm(/*bIsPersistent*/ true);
		Writer.Write(EmptyForm.GetData(), EmptyForm.Num());
	}

	/** Bytes an 8-bit text takes as SerializeRecordText writes it itself; -1 when it goes to the archive. */
	int64 DirectTextSize(const FHostMigrationByteWriter& Writer, const FString& Text)
	{
		if (Text.IsEmpty())
		{
			return (int64)sizeof(int32);
		}
		if (Writer.IsForcingUnicode() || Text.Len() > MaxDirectTextLength || !IsAsciiText(Text))
		{
			return -1;
		}
		return (int64)sizeof(int32) + Text.Len() + 1;
	}

	template<int64 Size>
	uint8* PutFixed(uint8* To, const void* From)
	{
		std::memcpy(To, From, (size_t)Size);
		return To + Size;
	}

	/** What SerializeRecordText writes of a text DirectTextSize measured. */
	uint8* PutText(uint8* To, const FString& Text)
	{
		const int32 Count = Text.IsEmpty() ? 0 : Text.Len() + 1;
		To = PutFixed<sizeof(int32)>(To, &Count);
		return PutBytes(To, *Text, Count);
	}

	/**
	 * An actor record in one write when every part of it goes straight into the writer (8-bit
	 * texts, net ids that name no player, in a writer that is not a network archive): the bytes of
	 * the field-by-field path below, with their length counted first and one check for room. False,
	 * with nothing written, for any other record.
	 */
	bool WriteActorRecordAtOnce(FHostMigrationByteWriter& Writer, const FMigratedActorRecord& Record, FActorRecordLayout* Layout)
	{
		if (Writer.IsNetArchive() || Record.ControllingPlayerId.GetUniqueNetId().IsValid() || Record.OwningPlayerId.GetUniqueNetId().IsValid())
		{
			return false;
		}
		const int64 ClassPath = DirectTextSize(Writer, Record.ClassPath);
		const int64 AttachComponent = DirectTextSize(Writer, Record.AttachComponent);
		const int64 AttachSocket = DirectTextSize(Writer, Record.AttachSocket);
		const int64 ControllerClassPath = DirectTextSize(Writer, Record.ControllerClassPath);
		if (ClassPath < 0 || AttachComponent < 0 || AttachSocket < 0 || ControllerClassPath < 0)
		{
			return false;
		}
		const TArray<uint8>& NetIdForm = EmptyNetIdForm(Writer.IsPersistent());
		const int64 NetIdSize = NetIdForm.Num();
		const int32 StateCount = Record.State.Num();
		constexpr int64 IdSize = sizeof(FGuid);
		constexpr int64 TransformSize = 10 * sizeof(double);
		const int64 Size = IdSize + ClassPath + TransformSize + (int64)sizeof(uint32) + NetIdSize + (int64)sizeof(int32) + StateCount + IdSize
			+ NetIdSize + 2 * IdSize + AttachComponent + AttachSocket + IdSize + ControllerClassPath;
		uint8* const Start = Writer.WriteRoom(Size);
		if (Start == nullptr)
		{
			return false;
		}
		const FQuat Rotation = Record.Transform.GetRotation();
		const FVector Translation = Record.Transform.GetTranslation();
		const FVector Scale = Record.Transform.GetScale3D();
		const double Words[10] = { Rotation.X, Rotation.Y, Rotation.Z, Rotation.W, Translation.X, Translation.Y, Translation.Z, Scale.X, Scale.Y, Scale.Z };
		const uint32 Flag = Record.bSpawnedAtRuntime ? 1u : 0u;

		uint8* To = Start;
		To = PutFixed<IdSize>(To, &Record.Id);
		To = PutText(To, Record.ClassPath);
		To = PutFixed<TransformSize>(To, Words);
		To = PutFixed<sizeof(uint32)>(To, &Flag);
		uint8* const ControllingPlayerId = To;
		To = PutBytes(To, NetIdForm.GetData(), NetIdSize);
		To = PutFixed<sizeof(int32)>(To, &StateCount);
		To = PutBytes(To, Record.State.GetData(), StateCount);
		To = PutFixed<IdSize>(To, &Record.OwnerId);
		uint8* const OwningPlayerId = To;
		To = PutBytes(To, NetIdForm.GetData(), NetIdSize);
		To = PutFixed<IdSize>(To, &Record.InstigatorId);
		To = PutFixed<IdSize>(To, &Record.AttachParentId);
		To = PutText(To, Record.AttachComponent);
		To = PutText(To, Record.AttachSocket);
		To = PutFixed<IdSize>(To, &Record.ControllerId);
		PutText(To, Record.ControllerClassPath);

		if (Layout != nullptr)
		{
			const int64 At = Writer.Tell();
			Layout->Start = At;
			Layout->ControllingPlayerIdStart = At + (ControllingPlayerId - Start);
			Layout->ControllingPlayerIdEnd = Layout->ControllingPlayerIdStart + NetIdSize;
			Layout->OwningPlayerIdStart = At + (OwningPlayerId - Start);
			Layout->OwningPlayerIdEnd = Layout->OwningPlayerIdStart + NetIdSize;
			Layout->End = At + Size;
		}
		Writer.Advance(Size);
		return true;
	}

	// A client reads every record of a full snapshot. These read what the archive operators read,
	// by their rules (on an error the value is zero or empty and the error sticks), straight from
	// the reader's memory; the forms no writer of this module sends for the common case (wide or
	// Latin-1 text, a text of only its terminator, a net id that names a player) go through the
	// archive operators on the same reader.

	void SerializeRecordText(FHostMigrationByteReader& Reader, FString& Text)
	{
		if (const uint8* Head = Reader.Peek(sizeof(int32)))
		{
			int32 Count = 0;
			std::memcpy(&Count, Head, sizeof(Count));
			if (Count == 0)
			{
				Text = FString();
				Reader.Skip(sizeof(Count));
				return;
			}
			// 8-bit units below 128 and the terminator: the text is those units, as the archive reads it.
			const uint8* Units = Count > 1 ? Reader.Peek((int64)sizeof(Count) + Count) : nullptr;
			if (Units != nullptr && Units[sizeof(Count) + Count - 1] == 0 && IsAsciiBytes(Units + sizeof(Count), Count - 1))
			{
				const TCHAR* Chars = reinterpret_cast<const TCHAR*>(Units + sizeof(Count));
				// A record read again and again (the checking read's) keeps its text's room; a
				// fresh one gets exactly the room the archive would give it.
				if ((SIZE_T)(Count - 1) <= Text.GetAllocatedSize())
				{
					Text.Reset();
					Text.Append(Chars, Count - 1);
				}
				else
				{
					Text = FString(Count - 1, Chars);
				}
				Reader.Skip((int64)sizeof(Count) + Count);
				return;
			}
		}
		static_cast<FArchive&>(Reader) << Text;
	}

	void SerializeRecordFlag(FHostMigrationByteReader& Reader, bool& bFlag)
	{
		uint32 Word = bFlag ? 1u : 0u;
		Reader.Read(&Word, sizeof(Word));
		if (Word > 1)
		{
			Reader.SetError();
			Word = 0;
		}
		bFlag = Word != 0;
	}

	void SerializeRecordBytes(FHostMigrationByteReader& Reader, TArray<uint8>& Bytes)
	{
		Bytes.Reset();
		int32 Count = 0;
		Reader.Read(&Count, sizeof(Count));
		if (Reader.HasError() || !Reader.CheckCount(Count, 1))
		{
			return;
		}
		Bytes.SetNumUninitialized(Count);
		Reader.Read(Bytes.GetData(), Count);
		if (Reader.HasError())
		{
			Bytes.Empty();
		}
	}

	/** Most records name no player: the persistent form of no id is its size, 0. */
	void SerializeRecordNetId(FHostMigrationByteReader& Reader, FUniqueNetIdRepl& NetId)
	{
		if (Reader.IsPersistent() && !Reader.IsNetArchive())
		{
			if (const uint8* Head = Reader.Peek(sizeof(int32)))
			{
				int32 Size = 0;
				std::memcpy(&Size, Head, sizeof(Size));
				if (Size == 0)
				{
					NetId.SetUniqueNetId(nullptr);
					Reader.Skip(sizeof(Size));
					return;
				}
			}
		}
		static_cast<FArchive&>(Reader) << NetId;
	}

	template<typename TArchive>
	void SerializeActorRecord(TArchive& Ar, FMigratedActorRecord& Record, FActorRecordLayout* Layout)
	{
		if constexpr (std::is_same_v<TArchive, FHostMigrationByteWriter>)
		{
			if (WriteActorRecordAtOnce(Ar, Record, Layout))
			{
				return;
			}
		}
		const bool bTrack = Layout != nullptr;
		if (bTrack)
		{
			Layout->Start = Ar.Tell();
		}
		SerializeId(Ar, Record.Id);
		SerializeRecordText(Ar, Record.ClassPath);
		SerializeTransform(Ar, Record.Transform);
		SerializeRecordFlag(Ar, Record.bSpawnedAtRuntime);
		if (bTrack)
		{
			Layout->ControllingPlayerIdStart = Ar.Tell();
		}
		SerializeRecordNetId(Ar, Record.ControllingPlayerId);
		if (bTrack)
		{
			Layout->ControllingPlayerIdEnd = Ar.Tell();
		}
		SerializeRecordBytes(Ar, Record.State);
		SerializeId(Ar, Record.OwnerId);
		if (bTrack)
		{
			Layout->OwningPlayerIdStart = Ar.Tell();
		}
		SerializeRecordNetId(Ar, Record.OwningPlayerId);
		if (bTrack)
		{
			Layout->OwningPlayerIdEnd = Ar.Tell();
		}
		SerializeId(Ar, Record.InstigatorId);
		SerializeId(Ar, Record.AttachParentId);
		SerializeRecordText(Ar, Record.AttachComponent);
		SerializeRecordText(Ar, Record.AttachSocket);
		SerializeId(Ar, Record.ControllerId);
		SerializeRecordText(Ar, Record.ControllerClassPath);
		if (bTrack)
		{
			Layout->End = Ar.Tell();
		}
	}

	void SerializeRecordSeconds(FArchive& Ar, float& Seconds)
	{
		Ar << Seconds;
	}

	void SerializeRecordSeconds(FHostMigrationByteWriter& Writer, float& Seconds)
	{
		Writer.Write(&Seconds, sizeof(Seconds));
	}

	void SerializeSavedActors(FArchive& Ar, TArray<FMigratedActorRecord>& Records)
	{
		SerializeActorRecords(Ar, Records);
	}

	void SerializeRecordSeconds(FHostMigrationByteReader& Reader, float& Seconds)
	{
		Reader.Read(&Seconds, sizeof(Seconds));
	}

	void ReadRecord(FHostMigrationByteReader& Reader, FMigratedActorRecord& Record)
	{
		SerializeActorRecord(Reader, Record, nullptr);
	}

	void ReadRecord(FHostMigrationByteReader& Reader, FMigratedPlayerRecord& Record);

	/**
	 * What SerializeElements reads, each record through the reader's own path. ReserveLimit: how
	 * many records may be reserved ahead (all, for bytes already read whole).
	 */
	template<typename T>
	void ReadRecords(FHostMigrationByteReader& Reader, TArray<T>& Elements, int64 MinElementBytes, int32 ReserveLimit = RecordReserveLimit)
	{
		Elements.Reset();
		int32 Count = 0;
		Reader.Read(&Count, sizeof(Count));
		if (Reader.HasError() || !Reader.CheckCount(Count, MinElementBytes))
		{
			return;
		}
		Elements.Reserve(Count < ReserveLimit ? Count : ReserveLimit);
		for (int32 Index = 0; Index < Count && !Reader.HasError(); ++Index)
		{
			Elements.AddDefaulted();
			ReadRecord(Reader, Elements.Last());
		}
		if (Reader.HasError())
		{
			Elements.Empty();
		}
	}

	/**
	 * Reads and checks a record array as ReadRecords does, one record at a time into the same
	 * record, keeping none of them.
	 */
	template<typename T>
	void SkimRecords(FHostMigrationByteReader& Reader, int64 MinElementBytes)
	{
		int32 Count = 0;
		Reader.Read(&Count, sizeof(Count));
		if (Reader.HasError() || !Reader.CheckCount(Count, MinElementBytes))
		{
			return;
		}
		T Element;
		for (int32 Index = 0; Index < Count && !Reader.HasError(); ++Index)
		{
			ReadRecord(Reader, Element);
		}
	}

	void SerializeSavedActors(FHostMigrationByteReader& Reader, TArray<FMigratedActorRecord>& Records)
	{
		ReadRecords(Reader, Records, MinActorRecordBytes(Reader));
	}

	void SerializeSavedActors(FHostMigrationByteWriter& Writer, TArray<FMigratedActorRecord>& Records)
	{
		int32 Count = Records.Num();
		Writer.Write(&Count, sizeof(Count));
		for (FMigratedActorRecord& Saved : Records)
		{
			SerializeActorRecord(Writer, Saved, nullptr);
		}
	}

	template<typename TArchive>
	void SerializePlayerRecord(TArchive& Ar, FMigratedPlayerRecord& Record, const float* SecondsLeft)
	{
		static_cast<FArchive&>(Ar) << Record.NetId;
		SerializeRecordBytes(Ar, Record.State);
		SerializeId(Ar, Record.PawnId);
		if (SecondsLeft != nullptr)
		{
			float Seconds = *SecondsLeft;
			SerializeRecordSeconds(Ar, Seconds);
		}
		else
		{
			SerializeRecordSeconds(Ar, Record.SecondsLeft);
		}
		SerializeSavedActors(Ar, Record.SavedActors);
	}

	/** The snapshot's parts before its actor records; false when they are not a snapshot's. */
	bool SerializeSnapshotHead(FArchive& Ar, FHostMigrationSnapshot& Snapshot)
	{
		int32 MagicWord = FHostMigrationSnapshot::Magic;
		Ar << MagicWord;
		if (Ar.IsLoading() && MagicWord != FHostMigrationSnapshot::Magic)
		{
			Ar.SetError();
			return false;
		}
		int32 VersionWord = FHostMigrationSnapshot::Version;
		Ar << VersionWord;
		if (Ar.IsLoading() && VersionWord != FHostMigrationSnapshot::Version)
		{
			Ar.SetError();
			return false;
		}

		Ar << Snapshot.Epoch;
		Ar << Snapshot.MapPath;
		Ar << Snapshot.HostURLOptions;
		Ar << Snapshot.WorldTime;
		return true;
	}

	/** The snapshot's actor records and the parts after them. */
	void SerializeSnapshotBody(FArchive& Ar, FHostMigrationSnapshot& Snapshot, FActorRecordHasher* Hasher)
	{
		if (Hasher != nullptr && Ar.IsSaving())
		{
			int32 Count = Snapshot.Actors.Num();
			Ar << Count;
			for (FMigratedActorRecord& Record : Snapshot.Actors)
			{
				FActorRecordLayout Layout;
				SerializeActorRecord(Hasher->GetWriter(), Record, &Layout);
				Hasher->OnRecordWritten(Record, Layout);
			}
		}
		else
		{
			SerializeActorRecords(Ar, Snapshot.Actors);
		}
		Ar << Snapshot.DestroyedActorIds;
		SerializePlayerRecords(Ar, Snapshot.Players);
		SerializePlayerRecords(Ar, Snapshot.InactivePlayers);
		Ar << Snapshot.GameModeState;
		Ar << Snapshot.GameStateState;
		Ar << Snapshot.MatchState;
	}

	void SerializeSnapshot(FArchive& Ar, FHostMigrationSnapshot& Snapshot, FActorRecordHasher* Hasher)
	{
		if (SerializeSnapshotHead(Ar, Snapshot))
		{
			SerializeSnapshotBody(Ar, Snapshot, Hasher);
		}
	}

	void ReadRecord(FHostMigrationByteReader& Reader, FMigratedPlayerRecord& Record)
	{
		SerializePlayerRecord(Reader, Record);
	}

	/**
	 * What SerializeSnapshotBody reads, through the reader's own path. bSkimActors: the actor
	 * records are read and checked, and none is kept.
	 */
	void ReadSnapshotBody(FHostMigrationByteReader& Reader, FHostMigrationSnapshot& Snapshot, bool bSkimActors)
	{
		if (bSkimActors)
		{
			SkimRecords<FMigratedActorRecord>(Reader, MinActorRecordBytes(Reader));
		}
		else
		{
			ReadRecords(Reader, Snapshot.Actors, MinActorRecordBytes(Reader));
		}
		static_cast<FArchive&>(Reader) << Snapshot.DestroyedActorIds;
		ReadRecords(Reader, Snapshot.Players, MinPlayerRecordBytes(Reader));
		ReadRecords(Reader, Snapshot.InactivePlayers, MinPlayerRecordBytes(Reader));
		SerializeRecordBytes(Reader, Snapshot.GameModeState);
		SerializeRecordBytes(Reader, Snapshot.GameStateState);
		SerializeRecordText(Reader, Snapshot.MatchState);
	}
}

FArchive& operator<<(FArchive& Ar, FMigratedActorRecord& Record)
{
	SerializeActorRecord(Ar, Record, nullptr);
	return Ar;
}

FArchive& operator<<(FArchive& Ar, FMigratedPlayerRecord& Record)
{
	SerializePlayerRecord(Ar, Record);
	return Ar;
}

FArchive& operator<<(FArchive& Ar, FHostMigrationSnapshot& Snapshot)
{
	SerializeSnapshot(Ar, Snapshot, nullptr);
	return Ar;
}

FArchive& operator<<(FArchive& Ar, FHostMigrationDelta& Delta)
{
	int32 MagicWord = FHostMigrationDelta::Magic;
	Ar << MagicWord;
	if (Ar.IsLoading() && MagicWord != FHostMigrationDelta::Magic)
	{
		Ar.SetError();
		return Ar;
	}

	Ar << Delta.Epoch;
	Ar << Delta.MapPath;
	Ar << Delta.HostURLOptions;
	Ar << Delta.WorldTime;
	SerializeActorRecords(Ar, Delta.ChangedActors);
	Ar << Delta.RemovedActorIds;
	SerializePlayerRecords(Ar, Delta.ChangedPlayers);
	SerializeElements(Ar, Delta.RemovedPlayers, MinNetIdBytes(Ar));

	Ar << Delta.bGlobalsChanged;
	if (Delta.bGlobalsChanged)
	{
		Ar << Delta.DestroyedActorIds;
		Ar << Delta.GameModeState;
		Ar << Delta.GameStateState;
		Ar << Delta.MatchState;
	}
	else if (Ar.IsLoading())
	{
		Delta.DestroyedActorIds.Reset();
		Delta.GameModeState.Reset();
		Delta.GameStateState.Reset();
		Delta.MatchState.Reset();
	}

	Ar << Delta.bInactiveChanged;
	if (Delta.bInactiveChanged)
	{
		SerializePlayerRecords(Ar, Delta.InactivePlayers);
	}
	else if (Ar.IsLoading())
	{
		Delta.InactivePlayers.Reset();
	}

	Ar << Delta.StateHash;
	return Ar;
}

FMigratedPlayerRecord* FHostMigrationSnapshot::FindPlayer(const FUniqueNetIdRepl& NetId)
{
	const FString Key = HostMigrationPlayerKey(NetId);
	for (FMigratedPlayerRecord& Record : Players)
	{
		if (HostMigrationPlayerKey(Record.NetId) == Key)
		{
			return &Record;
		}
	}
	return nullptr;
}

const FMigratedPlayerRecord* FHostMigrationSnapshot::FindPlayer(const FUniqueNetIdRepl& NetId) const
{
	return const_cast<FHostMigrationSnapshot*>(this)->FindPlayer(NetId);
}

FHostMigrationActorHashes& FHostMigrationActorHashes::operator=(FHostMigrationActorHashes&& Other) noexcept
{
	if (this != &Other)
	{
		Entries = MoveTemp(Other.Entries);
		Buckets = MoveTemp(Other.Buckets);
		FreeHead = Other.FreeHead;
		NumLive = Other.NumLive;
		Other.Entries.Empty();
		Other.Buckets.Empty();
		Other.FreeHead = INDEX_NONE;
		Other.NumLive = 0;
	}
	return *this;
}

void FHostMigrationActorHashes::Reset()
{
	Entries.Reset();
	if (Buckets.Num() > 0)
	{
		// Every bucket empty: INDEX_NONE in every byte.
		std::memset(Buckets.GetData(), 0xFF, (size_t)Buckets.Num() * sizeof(int32));
	}
	FreeHead = INDEX_NONE;
	NumLive = 0;
}

void FHostMigrationActorHashes::Reserve(int32 Count)
{
	if (Count <= 0)
	{
		return;
	}
	Entries.Reserve(Count);
	if ((int64)Buckets.Num() < 2 * (int64)Count)
	{
		Rehash(Count);
	}
}

void FHostMigrationActorHashes::MakeEmptyBuckets(int32 Count)
{
	int64 Wanted = 8;
	while (Wanted < 2 * (int64)Count)
	{
		Wanted *= 2;
	}
	Buckets.SetNumUninitialized((int32)Wanted);
	// Every bucket empty: INDEX_NONE in every byte.
	std::memset(Buckets.GetData(), 0xFF, (size_t)Wanted * sizeof(int32));
}

void FHostMigrationActorHashes::Rehash(int32 Count)
{
	MakeEmptyBuckets(Count);
	FEntry* Slots = Entries.GetData();
	for (int32 Slot = 0; Slot < Entries.Num(); ++Slot)
	{
		if (!IsFreeLink(Slots[Slot].Link))
		{
			int32& Head = Buckets.GetData()[BucketOf(Slots[Slot].Key)];
			Slots[Slot].Link = Head;
			Head = Slot;
		}
	}
}

uint32& FHostMigrationActorHashes::AddNew(const FGuid& Id, uint32 Hash)
{
	int32 Slot = FreeHead;
	if (Slot != INDEX_NONE)
	{
		FreeHead = NextFreeOf(Entries.GetData()[Slot].Link);
	}
	else
	{
		Slot = Entries.Num();
		Entries.AddDefaulted();
	}
	FEntry& Entry = Entries.GetData()[Slot];
	Entry.Key = Id;
	Entry.Value = Hash;
	++NumLive;
	if ((int64)Buckets.Num() < 2 * (int64)NumLive)
	{
		// Links every live slot, this one included.
		Entry.Link = INDEX_NONE;
		Rehash(NumLive);
	}
	else
	{
		int32& Head = Buckets.GetData()[BucketOf(Id)];
		Entry.Link = Head;
		Head = Slot;
	}
	return Entry.Value;
}

void FHostMigrationActorHashes::FinishAppend()
{
	const int32 Count = Entries.Num();
	if (Count == 0 || NumLive == Count)
	{
		return;
	}
	if ((int64)Buckets.Num() < 2 * (int64)Count)
	{
		MakeEmptyBuckets(Count);
	}
	FEntry* Slots = Entries.GetData();
	int32* Heads = Buckets.GetData();
	for (int32 Slot = 0; Slot < Count; ++Slot)
	{
		int32& Head = Heads[BucketOf(Slots[Slot].Key)];
		for (int32 Other = Head; Other != INDEX_NONE; Other = Slots[Other].Link)
		{
			if (Slots[Other].Key == Slots[Slot].Key)
			{
				// An id came twice: the index is built again as Add of each in turn leaves it (the
				// first slot of the id, with the last hash).
				TArray<FEntry> Appended = MoveTemp(Entries);
				Reset();
				for (const FEntry& Entry : Appended)
				{
					Add(Entry.Key, Entry.Value);
				}
				return;
			}
		}
		Slots[Slot].Link = Head;
		Head = Slot;
	}
	NumLive = Count;
}

int32 FHostMigrationActorHashes::Remove(const FGuid& Id)
{
	if (NumLive == 0)
	{
		return 0;
	}
	FEntry* Slots = Entries.GetData();
	for (int32* Link = &Buckets.GetData()[BucketOf(Id)]; *Link != INDEX_NONE; Link = &Slots[*Link].Link)
	{
		const int32 Slot = *Link;
		if (Slots[Slot].Key == Id)
		{
			*Link = Slots[Slot].Link;
			Slots[Slot].Link = FreeLink(FreeHead);
			FreeHead = Slot;
			--NumLive;
			return 1;
		}
	}
	return 0;
}

void FHostMigrationStateHashes::Reset()
{
	ActorHashes.Reset();
	PlayerHashes.Reset();
	PlayerIds.Reset();
	ActorsXor = 0;
	PlayersXor = 0;
	GlobalsHash = 0;
	InactiveHash = 0;
	StateHash = 0;
}

bool FHostMigrationStateHashes::operator==(const FHostMigrationStateHashes& Other) const
{
	if (ActorsXor != Other.ActorsXor || PlayersXor != Other.PlayersXor || GlobalsHash != Other.GlobalsHash
		|| InactiveHash != Other.InactiveHash || StateHash != Other.StateHash || ActorHashes.Num() != Other.ActorHashes.Num()
		|| PlayerHashes.Num() != Other.PlayerHashes.Num() || PlayerIds.Num() != Other.PlayerIds.Num())
	{
		return false;
	}
	// Two indexes of snapshots captured one after the other list their ids in the same order: the
	// other one's entry is taken in step while the keys agree (each key is there once), and looked
	// up otherwise.
	FHostMigrationActorHashes::TConstIterator OtherIt = Other.ActorHashes.CreateConstIterator();
	for (const FHostMigrationActorHashes::FEntry& Entry : ActorHashes)
	{
		const uint32* OtherHash = Other.ActorHashes.FindInStep(OtherIt, Entry.Key);
		if (!OtherHash || *OtherHash != Entry.Value)
		{
			return false;
		}
	}
	for (const auto& Pair : PlayerHashes)
	{
		const uint32* OtherHash = Other.PlayerHashes.Find(Pair.Key);
		if (!OtherHash || *OtherHash != Pair.Value)
		{
			return false;
		}
	}
	for (const auto& Pair : PlayerIds)
	{
		const FUniqueNetIdRepl* OtherId = Other.PlayerIds.Find(Pair.Key);
		if (!OtherId || !(*OtherId == Pair.Value))
		{
			return false;
		}
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// Hashes
// ---------------------------------------------------------------------------------------------

uint32 HostMigration::Combine(uint32 A, uint32 C)
{
	uint32 B = 0x9E3779B9u;
	A = (A - C) ^ (C >> 13);
	B = (B - C - A) ^ (A << 8);
	C = (C - A - B) ^ (B >> 13);
	A = (A - B - C) ^ (C >> 12);
	B = (B - C - A) ^ (A << 16);
	C = (C - A - B) ^ (B >> 5);
	A = (A - B - C) ^ (C >> 3);
	B = (B - C - A) ^ (A << 10);
	C = (C - A - B) ^ (B >> 15);
	return C;
}

uint32 HostMigration::HashSerialized(const FMigratedActorRecord& Record)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::HashSerialized"));
	TArray<uint8> Scratch;
	return HashRecord(Record, Scratch);
}

uint32 HostMigration::HashSerialized(const FMigratedPlayerRecord& Record)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::HashSerialized"));
	TArray<uint8> Scratch;
	return HashRecord(Record, Scratch);
}

uint32 HostMigration::HashGlobalParts(int32 Epoch, const FString& MapPath, const TArray<FGuid>& DestroyedActorIds,
	const TArray<uint8>& GameModeState, const TArray<uint8>& GameStateState, const FString& MatchState)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::HashGlobalParts"));
	TArray<uint8> Bytes;
	FHostMigrationByteWriter Writer(Bytes, /*bIsPersistent*/ false);
	Writer << Epoch;
	Writer << const_cast<FString&>(MapPath);
	Writer << const_cast<TArray<FGuid>&>(DestroyedActorIds);
	Writer << const_cast<TArray<uint8>&>(GameModeState);
	Writer << const_cast<TArray<uint8>&>(GameStateState);
	Writer << const_cast<FString&>(MatchState);
	return FCrc::MemCrc32(Writer.GetWrittenData(), (int32)Writer.GetWrittenSize(), 0);
}

uint32 HostMigration::HashInactive(const TArray<FMigratedPlayerRecord>& InactivePlayers)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::HashInactive"));
	TArray<uint8> Scratch;
	return HashInactiveWith(InactivePlayers, Scratch);
}

namespace
{
	void StartHashes(const FHostMigrationSnapshot& Snapshot, FHostMigrationStateHashes& OutHashes)
	{
		OutHashes.Reset();
		OutHashes.ActorHashes.Reserve(Snapshot.Actors.Num());
		OutHashes.PlayerHashes.Reserve(Snapshot.Players.Num());
		OutHashes.PlayerIds.Reserve(Snapshot.Players.Num());
	}

	/** Everything of the index but the actor hashes, which have been appended in the snapshot's order. */
	void FinishHashes(const FHostMigrationSnapshot& Snapshot, FHostMigrationStateHashes& OutHashes, TArray<uint8>& Scratch)
	{
		OutHashes.ActorHashes.FinishAppend();
		for (const FMigratedPlayerRecord& Record : Snapshot.Players)
		{
			const uint32 Hash = HashRecord(Record, Scratch);
			const FString Key = HostMigrationPlayerKey(Record.NetId);
			OutHashes.PlayerHashes.Add(Key, Hash);
			OutHashes.PlayerIds.Add(Key, Record.NetId);
			OutHashes.PlayersXor ^= Hash;
		}

		HOST_MIGRATION_TRACE(TEXT("HostMigration::HashGlobals"));
		OutHashes.GlobalsHash = HostMigration::HashGlobalParts(Snapshot.Epoch, Snapshot.MapPath, Snapshot.DestroyedActorIds,
			Snapshot.GameModeState, Snapshot.GameStateState, Snapshot.MatchState);
		OutHashes.InactiveHash = HashInactiveWith(Snapshot.InactivePlayers, Scratch);
		OutHashes.StateHash = CombineTotals(OutHashes.ActorsXor, OutHashes.PlayersXor, OutHashes.GlobalsHash, OutHashes.InactiveHash);
	}
}

void HostMigration::HashSnapshot(const FHostMigrationSnapshot& Snapshot, FHostMigrationStateHashes& OutHashes)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::HashSnapshot"));
	StartHashes(Snapshot, OutHashes);
	TArray<uint8> Scratch;
	for (const FMigratedActorRecord& Record : Snapshot.Actors)
	{
		const uint32 Hash = HashRecord(Record, Scratch);
		OutHashes.ActorHashes.Append(Record.Id, Hash);
		OutHashes.ActorsXor ^= Hash;
	}
	FinishHashes(Snapshot, OutHashes, Scratch);
}

// ---------------------------------------------------------------------------------------------
// Deltas
// ---------------------------------------------------------------------------------------------

namespace
{
	void BuildDeltaOf(const FHostMigrationSnapshot& NewSnapshot, const FHostMigrationStateHashes& NewHashes, const FHostMigrationStateHashes& BaseHashes,
		FHostMigrationDelta& OutDelta)
	{
		// A host builds a delta every interval into the one it keeps: the changed records are assigned
		// into the records already there, reusing their strings and state buffers. Copying them into
		// fresh memory instead returns megabytes to the system and faults them in again at every
		// interval, which is most of the time a large match with much state changing costs.
		TArray<FMigratedActorRecord> KeptRecords = MoveTemp(OutDelta.ChangedActors);
		OutDelta = FHostMigrationDelta();
		OutDelta.ChangedActors = MoveTemp(KeptRecords);
		OutDelta.Epoch = NewSnapshot.Epoch;
		OutDelta.MapPath = NewSnapshot.MapPath;
		OutDelta.HostURLOptions = NewSnapshot.HostURLOptions;
		OutDelta.WorldTime = NewSnapshot.WorldTime;
		OutDelta.StateHash = NewHashes.StateHash;

		// Both indexes hold their ids in the order the snapshots list them, and a capture lists actors in
		// the same order every interval. Walking the three side by side finds nearly every hash without a
		// lookup, so the pass touches memory in order and its time per record stays flat as matches grow;
		// an id out of step is looked up as before.
		FHostMigrationActorHashes::TConstIterator NewIt = NewHashes.ActorHashes.CreateConstIterator();
		FHostMigrationActorHashes::TConstIterator BaseIt = BaseHashes.ActorHashes.CreateConstIterator();
		int32 BaseFound = 0;
		// The changed records are found first, then taken into exactly as many slots.
		TArray<int32> Changed;
		for (int32 Index = 0; Index < NewSnapshot.Actors.Num(); ++Index)
		{
			const FMigratedActorRecord& Record = NewSnapshot.Actors[Index];
			const uint32* NewHash = NewHashes.ActorHashes.FindInStep(NewIt, Record.Id);
			// Base entries of removed actors are stepped over; they are listed below.
			while (BaseIt && BaseIt.Key() != Record.Id && !NewHashes.ActorHashes.Contains(BaseIt.Key()))
			{
				++BaseIt;
			}
			const uint32* BaseHash = BaseHashes.ActorHashes.FindInStep(BaseIt, Record.Id);
			BaseFound += BaseHash != nullptr ? 1 : 0;
			if (BaseHash && NewHash && *BaseHash == *NewHash)
			{
				continue;
			}
			Changed.Add(Index);
		}
		OutDelta.ChangedActors.SetNum(Changed.Num());
		for (int32 Slot = 0; Slot < Changed.Num(); ++Slot)
		{
			OutDelta.ChangedActors[Slot] = NewSnapshot.Actors[Changed[Slot]];
		}
		// With one record per id, finding every base id among the new records means none was removed.
		const bool bUniqueIds = NewHashes.ActorHashes.Num() == NewSnapshot.Actors.Num();
		if (!bUniqueIds || BaseFound != BaseHashes.ActorHashes.Num())
		{
			for (const auto& Pair : BaseHashes.ActorHashes)
			{
				if (!NewHashes.ActorHashes.Contains(Pair.Key))
				{
					OutDelta.RemovedActorIds.Add(Pair.Key);
				}
			}
		}

		for (const FMigratedPlayerRecord& Record : NewSnapshot.Players)
		{
			const FString Key = HostMigrationPlayerKey(Record.NetId);
			const uint32* BaseHash = BaseHashes.PlayerHashes.Find(Key);
			const uint32* NewHash = NewHashes.PlayerHashes.Find(Key);
			if (BaseHash && NewHash && *BaseHash == *NewHash)
			{
				continue;
			}
			OutDelta.ChangedPlayers.Add(Record);
		}
		for (const auto& Pair : BaseHashes.PlayerIds)
		{
			if (!NewHashes.PlayerHashes.Contains(Pair.Key))
			{
				OutDelta.RemovedPlayers.Add(Pair.Value);
			}
		}

		if (BaseHashes.GlobalsHash != NewHashes.GlobalsHash)
		{
			OutDelta.bGlobalsChanged = true;
			OutDelta.DestroyedActorIds = NewSnapshot.DestroyedActorIds;
			OutDelta.GameModeState = NewSnapshot.GameModeState;
			OutDelta.GameStateState = NewSnapshot.GameStateState;
			OutDelta.MatchState = NewSnapshot.MatchState;
		}
		if (BaseHashes.InactiveHash != NewHashes.InactiveHash)
		{
			OutDelta.bInactiveChanged = true;
			OutDelta.InactivePlayers = NewSnapshot.InactivePlayers;
		}
	}
}

void HostMigration::BuildDelta(const FHostMigrationSnapshot& NewSnapshot, const FHostMigrationStateHashes& NewHashes,
	const FHostMigrationStateHashes& BaseHashes, FHostMigrationDelta& OutDelta)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::BuildDelta"));
	BuildDeltaOf(NewSnapshot, NewHashes, BaseHashes, OutDelta);
}

bool HostMigration::ApplyDelta(FHostMigrationSnapshot& Snapshot, FHostMigrationStateHashes& Hashes, const FHostMigrationDelta& Delta)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::ApplyDelta"));

	// The hashes must index this snapshot one entry per record; otherwise the XOR totals and the
	// maps would drift apart as records are replaced and removed.
	if (Hashes.ActorHashes.Num() != Snapshot.Actors.Num() || Hashes.PlayerHashes.Num() != Snapshot.Players.Num()
		|| Hashes.PlayerIds.Num() != Snapshot.Players.Num())
	{
		return false;
	}

	// Each actor id and each player key may be named once, as changed or as removed: a second
	// mention would XOR a hash out or in twice and leave the index out of step with the records.
	TSet<FGuid> NamedActors;
	NamedActors.Reserve(Delta.ChangedActors.Num() + Delta.RemovedActorIds.Num());
	for (const FMigratedActorRecord& Record : Delta.ChangedActors)
	{
		bool bAlreadyNamed = false;
		NamedActors.Add(Record.Id, &bAlreadyNamed);
		if (bAlreadyNamed)
		{
			return false;
		}
	}
	for (const FGuid& Id : Delta.RemovedActorIds)
	{
		bool bAlreadyNamed = false;
		NamedActors.Add(Id, &bAlreadyNamed);
		if (bAlreadyNamed)
		{
			return false;
		}
	}
	TSet<FString> NamedPlayers;
	NamedPlayers.Reserve(Delta.ChangedPlayers.Num() + Delta.RemovedPlayers.Num());
	TArray<FString> ChangedKeys;
	ChangedKeys.Reserve(Delta.ChangedPlayers.Num());
	for (const FMigratedPlayerRecord& Record : Delta.ChangedPlayers)
	{
		bool bAlreadyNamed = false;
		ChangedKeys.Add(HostMigrationPlayerKey(Record.NetId));
		NamedPlayers.Add(ChangedKeys.Last(), &bAlreadyNamed);
		if (bAlreadyNamed)
		{
			return false;
		}
	}
	TSet<FString> RemovedKeys;
	RemovedKeys.Reserve(Delta.RemovedPlayers.Num());
	for (const FUniqueNetIdRepl& NetId : Delta.RemovedPlayers)
	{
		const FString Key = HostMigrationPlayerKey(NetId);
		bool bAlreadyNamed = false;
		NamedPlayers.Add(Key, &bAlreadyNamed);
		if (bAlreadyNamed)
		{
			return false;
		}
		RemovedKeys.Add(Key);
	}

	// Predict the state the delta would produce, changing nothing yet.
	TArray<uint8> Scratch;
	TArray<uint32> ChangedActorHashes;
	ChangedActorHashes.Reserve(Delta.ChangedActors.Num());
	uint32 ActorsXor = Hashes.ActorsXor;
	for (const FMigratedActorRecord& Record : Delta.ChangedActors)
	{
		const uint32 Hash = HashRecord(Record, Scratch);
		ChangedActorHashes.Add(Hash);
		if (const uint32* OldHash = Hashes.ActorHashes.Find(Record.Id))
		{
			ActorsXor ^= *OldHash;
		}
		ActorsXor ^= Hash;
	}
	for (const FGuid& Id : Delta.RemovedActorIds)
	{
		if (const uint32* OldHash = Hashes.ActorHashes.Find(Id))
		{
			ActorsXor ^= *OldHash;
		}
	}

	TArray<uint32> ChangedPlayerHashes;
	ChangedPlayerHashes.Reserve(Delta.ChangedPlayers.Num());
	uint32 PlayersXor = Hashes.PlayersXor;
	for (int32 Index = 0; Index < Delta.ChangedPlayers.Num(); ++Index)
	{
		const uint32 Hash = HashRecord(Delta.ChangedPlayers[Index], Scratch);
		ChangedPlayerHashes.Add(Hash);
		if (const uint32* OldHash = Hashes.PlayerHashes.Find(ChangedKeys[Index]))
		{
			PlayersXor ^= *OldHash;
		}
		PlayersXor ^= Hash;
	}
	for (const FString& Key : RemovedKeys)
	{
		if (const uint32* OldHash = Hashes.PlayerHashes.Find(Key))
		{
			PlayersXor ^= *OldHash;
		}
	}

	const uint32 GlobalsHash = Delta.bGlobalsChanged
		? HashGlobalParts(Delta.Epoch, Delta.MapPath, Delta.DestroyedActorIds, Delta.GameModeState, Delta.GameStateState, Delta.MatchState)
		: HashGlobalParts(Delta.Epoch, Delta.MapPath, Snapshot.DestroyedActorIds, Snapshot.GameModeState, Snapshot.GameStateState, Snapshot.MatchState);
	const uint32 InactiveHash = Delta.bInactiveChanged ? HashInactiveWith(Delta.InactivePlayers, Scratch) : Hashes.InactiveHash;
	const uint32 StateHash = CombineTotals(ActorsXor, PlayersXor, GlobalsHash, InactiveHash);
	if (StateHash != Delta.StateHash)
	{
		return false;
	}

	// Positions of the records that will be overwritten in place. With one index entry per record
	// (checked above) every id and key in the snapshot is unique.
	TMap<FGuid, int32> ActorPositions;
	if (!IndexActors(Snapshot.Actors, ActorPositions))
	{
		return false;
	}
	TMap<FString, int32> PlayerPositions;
	PlayerPositions.Reserve(Snapshot.Players.Num());
	for (int32 Index = 0; Index < Snapshot.Players.Num(); ++Index)
	{
		PlayerPositions.Add(HostMigrationPlayerKey(Snapshot.Players[Index].NetId), Index);
	}
	if (PlayerPositions.Num() != Snapshot.Players.Num())
	{
		return false;
	}

	// Apply: the index first, then the records.
	for (int32 Index = 0; Index < Delta.ChangedActors.Num(); ++Index)
	{
		Hashes.ActorHashes.Add(Delta.ChangedActors[Index].Id, ChangedActorHashes[Index]);
	}
	for (const FGuid& Id : Delta.RemovedActorIds)
	{
		Hashes.ActorHashes.Remove(Id);
	}
	for (int32 Index = 0; Index < Delta.ChangedPlayers.Num(); ++Index)
	{
		Hashes.PlayerHashes.Add(ChangedKeys[Index], ChangedPlayerHashes[Index]);
		Hashes.PlayerIds.Add(ChangedKeys[Index], Delta.ChangedPlayers[Index].NetId);
	}
	for (const FString& Key : RemovedKeys)
	{
		Hashes.PlayerHashes.Remove(Key);
		Hashes.PlayerIds.Remove(Key);
	}
	Hashes.ActorsXor = ActorsXor;
	Hashes.PlayersXor = PlayersXor;
	Hashes.GlobalsHash = GlobalsHash;
	Hashes.InactiveHash = InactiveHash;
	Hashes.StateHash = StateHash;

	Snapshot.Epoch = Delta.Epoch;
	Snapshot.MapPath = Delta.MapPath;
	Snapshot.HostURLOptions = Delta.HostURLOptions;
	Snapshot.WorldTime = Delta.WorldTime;

	for (const FMigratedActorRecord& Record : Delta.ChangedActors)
	{
		if (const int32* Position = ActorPositions.Find(Record.Id))
		{
			Snapshot.Actors[*Position] = Record;
		}
		else
		{
			Snapshot.Actors.Add(Record);
		}
	}
	if (Delta.RemovedActorIds.Num() > 0)
	{
		TSet<FGuid> Removed;
		Removed.Reserve(Delta.RemovedActorIds.Num());
		for (const FGuid& Id : Delta.RemovedActorIds)
		{
			Removed.Add(Id);
		}
		Snapshot.Actors.RemoveAll([&Removed](const FMigratedActorRecord& Record) { return Removed.Contains(Record.Id); });
	}

	for (int32 Index = 0; Index < Delta.ChangedPlayers.Num(); ++Index)
	{
		if (const int32* Position = PlayerPositions.Find(ChangedKeys[Index]))
		{
			Snapshot.Players[*Position] = Delta.ChangedPlayers[Index];
		}
		else
		{
			Snapshot.Players.Add(Delta.ChangedPlayers[Index]);
		}
	}
	if (RemovedKeys.Num() > 0)
	{
		Snapshot.Players.RemoveAll(
			[&RemovedKeys](const FMigratedPlayerRecord& Record) { return RemovedKeys.Contains(HostMigrationPlayerKey(Record.NetId)); });
	}

	if (Delta.bGlobalsChanged)
	{
		Snapshot.DestroyedActorIds = Delta.DestroyedActorIds;
		Snapshot.GameModeState = Delta.GameModeState;
		Snapshot.GameStateState = Delta.GameStateState;
		Snapshot.MatchState = Delta.MatchState;
	}
	if (Delta.bInactiveChanged)
	{
		Snapshot.InactivePlayers = Delta.InactivePlayers;
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// Encoding and compression
// ---------------------------------------------------------------------------------------------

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
		FHostMigrationByteReader Reader(Bytes.GetData(), Bytes.Num(), /*bIsPersistent*/ true);
		if (SerializeSnapshotHead(Reader, Read))
		{
			ActorsAt = Reader.Tell();
			ReadSnapshotBody(Reader, Read, /*bSkimActors*/ true);
		}
		if (Reader.IsError() || !HasDistinctPlayerKeys(Read))
		{
			return false;
		}
	}
	Read.Actors = MoveTemp(OutSnapshot.Actors);
	OutSnapshot = MoveTemp(Read);
	FHostMigrationByteReader Reader(Bytes.GetData(), Bytes.Num(), /*bIsPersistent*/ true);
	Reader.Seek(ActorsAt);
	// Their count is known good now, so the held records take exactly the room they need rather
	// than what growing one record at a time leaves spare.
	ReadRecords(Reader, OutSnapshot.Actors, MinActorRecordBytes(Reader), /*ReserveLimit*/ MAX_int32);
	if (Reader.IsError())
	{
		// The same bytes read whole a moment ago.
		OutSnapshot = FHostMigrationSnapshot();
		return false;
	}
	return true;
}

bool HostMigration::DecompressDelta(const TArray<uint8>& Compressed, int32 UncompressedSize, FHostMigrationDelta& OutDelta)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::DecompressDelta"));
	return DecompressValue(Compressed, UncompressedSize, OutDelta);
}
