// What the serializer's files share: the records' own write and read paths (HostMigrationSerializer.cpp),
// the hasher that takes actor record hashes from the bytes the host's pass writes and the hashing steps
// that deltas and the encoding reuse (HostMigrationSerializer_Hashes.cpp). Not for the rest of the module.
#pragma once

#include "CoreMinimal.h"
#include "HostMigrationByteWriter.h"
#include "HostMigrationTypes.h"
#include "Misc/Crc.h"

#include <cstring>

class FHostMigrationByteReader;

namespace HostMigration::Private
{
	// -- Records and byte format ----------------------------------------------------------------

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
	inline const TArray<uint8>& EmptyNetIdForm(bool bIsPersistent)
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
	inline uint8* PutBytes(uint8* To, const void* From, int64 Size)
	{
		if (Size > 0)
		{
			std::memcpy(To, From, (size_t)Size);
		}
		return To + Size;
	}

	class FActorRecordHasher;

	/** The records' own encodings through the writer's own path; SecondsLeft, when given, goes out in place of the record's. */
	void WriteRecord(FHostMigrationByteWriter& Writer, FMigratedActorRecord& Record);
	void WriteRecord(FHostMigrationByteWriter& Writer, FMigratedPlayerRecord& Record, const float* SecondsLeft = nullptr);

	/** The snapshot's parts before its actor records; false when they are not a snapshot's. */
	bool SerializeSnapshotHead(FArchive& Ar, FHostMigrationSnapshot& Snapshot);

	/** A whole snapshot; Hasher, when given, hashes each actor record as it is written. */
	void SerializeSnapshot(FArchive& Ar, FHostMigrationSnapshot& Snapshot, FActorRecordHasher* Hasher);

	/**
	 * What follows the snapshot's head, through the reader's own path. SkimmedActorIds, when given:
	 * the actor records are read and checked, and only their ids are kept, there.
	 */
	void ReadSnapshotBody(FHostMigrationByteReader& Reader, FHostMigrationSnapshot& Snapshot, TArray<FGuid>* SkimmedActorIds);

	/** An actor record array, with room reserved for at most ReserveLimit records ahead of their arrival. */
	void ReadActorRecords(FHostMigrationByteReader& Reader, TArray<FMigratedActorRecord>& Records, int32 ReserveLimit);

	// -- Hashes ---------------------------------------------------------------------------------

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

		void OnRecordWritten(const FMigratedActorRecord& Record, const FActorRecordLayout& Layout);

		/** CRC-32 of the non-persistent form of the record the writer holds at Layout. */
		uint32 HashOf(const FMigratedActorRecord& Record, const FActorRecordLayout& Layout);

	private:
		struct FForm
		{
			const uint8* Data;
			int64 Size;
		};

		static uint32 Crc(const uint8* Data, int64 Size, uint32 Seed);

		/** The net id's non-persistent form; one that holds an invalid id is written out into Bytes. */
		FForm NetIdForm(const FUniqueNetIdRepl& NetId, TArray<uint8>& Bytes) const;

		FHostMigrationByteWriter& Writer;
		FHostMigrationStateHashes& Hashes;
		TArray<uint8> ControllingForm;
		TArray<uint8> OwningForm;
		uint8 Gathered[MaxGatheredRecordBytes];
	};

	/** CRC-32 of a record's non-persistent bytes, written into a caller's reusable buffer. */
	template<typename T>
	uint32 HashRecord(const T& Record, TArray<uint8>& Scratch)
	{
		FHostMigrationByteWriter Writer(Scratch, /*bIsPersistent*/ false, EByteWriterEnd::KeepLength);
		WriteRecord(Writer, const_cast<T&>(Record));
		return FCrc::MemCrc32(Writer.GetWrittenData(), (int32)Writer.GetWrittenSize(), 0);
	}

	uint32 HashInactiveWith(const TArray<FMigratedPlayerRecord>& InactivePlayers, TArray<uint8>& Scratch);

	uint32 CombineTotals(uint32 ActorsXor, uint32 PlayersXor, uint32 GlobalsHash, uint32 InactiveHash);

	void StartHashes(const FHostMigrationSnapshot& Snapshot, FHostMigrationStateHashes& OutHashes);

	/** Everything of the index but the actor hashes, which have been appended in the snapshot's order. */
	void FinishHashes(const FHostMigrationSnapshot& Snapshot, FHostMigrationStateHashes& OutHashes, TArray<uint8>& Scratch);
}
