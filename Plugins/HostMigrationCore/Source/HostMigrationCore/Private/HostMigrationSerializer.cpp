// The records and their byte format: the archive operators of snapshots, deltas and their actor and
// player records, and the writer's and reader's own paths for the records the host writes and a
// client reads at every interval (the same bytes as the operators). Hashes, deltas and the encoding
// with compression are in the _Hashes, _Delta and _Encoding files.
#include "HostMigrationSerializer.h"

#include "HostMigrationByteReader.h"
#include "HostMigrationByteWriter.h"
#include "HostMigrationSerializerInternal.h"

#include <cstring>
#include <type_traits>

using namespace HostMigration::Private;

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

	template<typename TArchive>
	void SerializeActorRecord(TArchive& Ar, FMigratedActorRecord& Record, FActorRecordLayout* Layout);

	/** A player record; SecondsLeft (saving), when given, goes out in place of the record's. */
	template<typename TArchive>
	void SerializePlayerRecord(TArchive& Ar, FMigratedPlayerRecord& Record, const float* SecondsLeft = nullptr);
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
	 * Reads and checks actor records as ReadRecords does, one record at a time into the same
	 * record, keeping only their ids.
	 */
	void SkimActorRecords(FHostMigrationByteReader& Reader, TArray<FGuid>& OutIds)
	{
		OutIds.Reset();
		int32 Count = 0;
		Reader.Read(&Count, sizeof(Count));
		if (Reader.HasError() || !Reader.CheckCount(Count, MinActorRecordBytes(Reader)))
		{
			return;
		}
		OutIds.Reserve(Count);
		FMigratedActorRecord Element;
		for (int32 Index = 0; Index < Count && !Reader.HasError(); ++Index)
		{
			ReadRecord(Reader, Element);
			OutIds.Add(Element.Id);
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

	void ReadRecord(FHostMigrationByteReader& Reader, FMigratedPlayerRecord& Record)
	{
		SerializePlayerRecord(Reader, Record);
	}
}

/** The records' own encodings through the writer's own path: the same bytes as their archive operators write. */
void HostMigration::Private::WriteRecord(FHostMigrationByteWriter& Writer, FMigratedActorRecord& Record)
{
	SerializeActorRecord(Writer, Record, nullptr);
}

void HostMigration::Private::WriteRecord(FHostMigrationByteWriter& Writer, FMigratedPlayerRecord& Record, const float* SecondsLeft)
{
	SerializePlayerRecord(Writer, Record, SecondsLeft);
}

/** The snapshot's parts before its actor records; false when they are not a snapshot's. */
bool HostMigration::Private::SerializeSnapshotHead(FArchive& Ar, FHostMigrationSnapshot& Snapshot)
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

void HostMigration::Private::SerializeSnapshot(FArchive& Ar, FHostMigrationSnapshot& Snapshot, FActorRecordHasher* Hasher)
{
	if (SerializeSnapshotHead(Ar, Snapshot))
	{
		SerializeSnapshotBody(Ar, Snapshot, Hasher);
	}
}

/**
 * What SerializeSnapshotBody reads, through the reader's own path. SkimmedActorIds, when given:
 * the actor records are read and checked, and only their ids are kept, there.
 */
void HostMigration::Private::ReadSnapshotBody(FHostMigrationByteReader& Reader, FHostMigrationSnapshot& Snapshot, TArray<FGuid>* SkimmedActorIds)
{
	if (SkimmedActorIds != nullptr)
	{
		SkimActorRecords(Reader, *SkimmedActorIds);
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

void HostMigration::Private::ReadActorRecords(FHostMigrationByteReader& Reader, TArray<FMigratedActorRecord>& Records, int32 ReserveLimit)
{
	ReadRecords(Reader, Records, MinActorRecordBytes(Reader), ReserveLimit);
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
