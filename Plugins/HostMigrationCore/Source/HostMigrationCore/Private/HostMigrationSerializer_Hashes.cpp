// The state hashes: the record, global and inactive-list hashes, the hash index of a snapshot with
// its actor hash table, and the hasher that takes each actor record's hash from the bytes the host's
// pass has just written.
#include "HostMigrationSerializer.h"

#include "HostMigrationByteWriter.h"
#include "HostMigrationSerializerInternal.h"
#include "HostMigrationTrace.h"
#include "Misc/Crc.h"

#include <cstring>

using namespace HostMigration::Private;

// Called for one actor record at a time, straight after its bytes are written. Append leaves the
// new entry out of the buckets, so the id cannot be looked up until FinishHashes has run
// FinishAppend.
void FActorRecordHasher::OnRecordWritten(const FMigratedActorRecord& Record, const FActorRecordLayout& Layout)
{
	// After a write error the layout may describe bytes that were not written whole, so nothing is
	// hashed; CompressAndHashSnapshot then resets the index.
	if (Writer.IsError())
	{
		return;
	}
	const uint32 Hash = HashOf(Record, Layout);
	Hashes.ActorHashes.Append(Record.Id, Hash);
	Hashes.ActorsXor ^= HostMigration::ActorTerm(Hash, Record.Id);
}

// The writer holds the persistent form, while state hashes are taken over the non-persistent one.
// The written bytes are reused except for the two net ids, whose non-persistent forms are put in
// their place. The result has to equal HashRecord of the same record, because ApplyDelta hashes
// with that and compares the totals.
uint32 FActorRecordHasher::HashOf(const FMigratedActorRecord& Record, const FActorRecordLayout& Layout)
{
	const FForm Controlling = NetIdForm(Record.ControllingPlayerId, ControllingForm);
	const FForm Owning = NetIdForm(Record.OwningPlayerId, OwningForm);
	const uint8* Written = Writer.GetWrittenData();
	const int64 Head = Layout.ControllingPlayerIdStart - Layout.Start;
	const int64 Middle = Layout.OwningPlayerIdStart - Layout.ControllingPlayerIdEnd;
	const int64 Tail = Layout.End - Layout.OwningPlayerIdEnd;
	const int64 Size = Head + Controlling.Size + Middle + Owning.Size + Tail;
	// Both branches give the same value: a CRC continued from the previous piece's result equals
	// the CRC of the pieces joined. Smaller records are gathered for a single CRC call; larger
	// ones would not fit in Gathered and are hashed piece by piece.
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

// An empty piece hands the seed on unchanged, so it has no effect on the chain.
uint32 FActorRecordHasher::Crc(const uint8* Data, int64 Size, uint32 Seed)
{
	return Size > 0 ? FCrc::MemCrc32(Data, (int32)Size, Seed) : Seed;
}

// Returns a view, not a copy: it points into Bytes or into the shared empty form, and lasts until
// Bytes is written again. HashOf holds two views at once, which is why each id has its own buffer.
// Bytes may stay longer than the form, so the size comes from the writer.
FActorRecordHasher::FForm FActorRecordHasher::NetIdForm(const FUniqueNetIdRepl& NetId, TArray<uint8>& Bytes) const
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

// XORs one term per player, so the order of the list does not matter and an empty list gives 0.
// SecondsLeft is hashed as zero whatever it holds, so a running countdown alone does not make a
// delta resend the list.
uint32 HostMigration::Private::HashInactiveWith(const TArray<FMigratedPlayerRecord>& InactivePlayers, TArray<uint8>& Scratch)
{
	uint32 Hash = 0;
	for (const FMigratedPlayerRecord& Record : InactivePlayers)
	{
		// Compared by its bits: a negative zero must be written as 0 too.
		uint32 SecondsBits = 0;
		std::memcpy(&SecondsBits, &Record.SecondsLeft, sizeof(SecondsBits));
		const FString Key = HostMigrationPlayerKey(Record.NetId);
		if (SecondsBits == 0)
		{
			Hash ^= HostMigration::PlayerTerm(HashRecord(Record, Scratch), Key);
			continue;
		}
		// Hashed as the record with no time left, without copying it: only that field differs.
		float Settled = 0.0f;
		FHostMigrationByteWriter Writer(Scratch, /*bIsPersistent*/ false, EByteWriterEnd::KeepLength);
		WriteRecord(Writer, const_cast<FMigratedPlayerRecord&>(Record), &Settled);
		Hash ^= HostMigration::PlayerTerm(FCrc::MemCrc32(Writer.GetWrittenData(), (int32)Writer.GetWrittenSize(), 0), Key);
	}
	return Hash;
}

// Combine is not symmetric, so the order of the four totals is part of the state hash.
// FinishHashes and ApplyDelta both come through here, which keeps their results comparable.
uint32 HostMigration::Private::CombineTotals(uint32 ActorsXor, uint32 PlayersXor, uint32 GlobalsHash, uint32 InactiveHash)
{
	return HostMigration::Combine(HostMigration::Combine(ActorsXor, PlayersXor), HostMigration::Combine(GlobalsHash, InactiveHash));
}

// The source is left as a valid empty index. Its free list and count must be cleared with the
// arrays, or its next add would take a slot that has gone.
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

// Keeps the memory and the number of buckets, so an index refilled at about the same size does not
// allocate again.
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

// Keeps at least two buckets per expected entry. Reserve(100) on a new index finds 0 buckets,
// fewer than 200, and makes 256.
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

// Picks the smallest power of two that is at least 8 and at least twice Count: 4 gives 8, 5 gives
// 16. The old links are lost, so callers must link the slots again.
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
		// A free slot's link holds the next free slot, so it is left alone; linking it into a
		// bucket would break the free list and bring a removed id back.
		if (!IsFreeLink(Slots[Slot].Link))
		{
			int32& Head = Buckets.GetData()[BucketOf(Slots[Slot].Key)];
			Slots[Slot].Link = Head;
			Head = Slot;
		}
	}
}

// Does not look for Id, so the caller must know it is absent. The returned reference points into
// Entries and lasts only until that array grows.
uint32& FHostMigrationActorHashes::AddNew(const FGuid& Id, uint32 Hash)
{
	int32 Slot = FreeHead;
	if (Slot != INDEX_NONE)
	{
		// The slot freed last is used first. A new id can therefore land in the middle of the
		// index, out of step with its record's place in the snapshot, and FindInStep then has to
		// look it up.
		FreeHead = NextFreeOf(Entries.GetData()[Slot].Link);
	}
	else
	{
		Slot = Entries.Num();
		Entries.AddDefaulted();
	}
	// Taken after AddDefaulted, which can move the array. Rehash replaces only the buckets, so the
	// reference still holds at the return.
	FEntry& Entry = Entries.GetData()[Slot];
	Entry.Key = Id;
	Entry.Value = Hash;
	++NumLive;
	// With 8 buckets the fifth live entry triggers this, as 8 is less than 10, and the table grows
	// to 16. A reused slot still carries its free link, which must be cleared first or Rehash
	// would skip it.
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

// Links all the slots that Append added, in one pass. It expects an index that was reset before
// the appends: buckets that are already large enough are used as they are and must be empty.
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
		// The chain holds only earlier slots of this bucket, and equal ids share a bucket, so
		// walking it before linking finds any duplicate.
		int32& Head = Heads[BucketOf(Slots[Slot].Key)];
		for (int32 Other = Head; Other != INDEX_NONE; Other = Slots[Other].Link)
		{
			if (Slots[Other].Key == Slots[Slot].Key)
			{
				// An id came twice: the index is built again as Add of each in turn leaves it (the
				// first slot of the id, with the last hash).
				TArray<FEntry> Appended = MoveTemp(Entries);
				// The buckets filled so far name slots that have been moved away, so they are
				// cleared before Add searches them. Appending (A,1), (B,2), (A,3) ends as A with
				// 3, then B with 2. The count is then below the number of records, which
				// ApplyDelta refuses.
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
	// An index that never held an entry may have no buckets to look into.
	if (NumLive == 0)
	{
		return 0;
	}
	FEntry* Slots = Entries.GetData();
	// Link points at the link that leads to the slot, so the head of a bucket and the middle of a
	// chain are unlinked alike: removing 4 from 7, 4, 2 makes slot 7 lead to 2.
	for (int32* Link = &Buckets.GetData()[BucketOf(Id)]; *Link != INDEX_NONE; Link = &Slots[*Link].Link)
	{
		const int32 Slot = *Link;
		if (Slots[Slot].Key == Id)
		{
			*Link = Slots[Slot].Link;
			// The chain's next slot has to be copied out before this overwrites it. The entry
			// stays where it is, so the slot numbers held by other links remain right.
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
	// Zero is the neutral start for the totals, which are built up by XOR.
	ActorsXor = 0;
	PlayersXor = 0;
	GlobalsHash = 0;
	InactiveHash = 0;
	StateHash = 0;
}

bool FHostMigrationStateHashes::operator==(const FHostMigrationStateHashes& Other) const
{
	// The cheap comparisons come first. Equal counts also let the loops below run one way only: if
	// each key here is found in the other, the other has no extra ones.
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
	// The arithmetic wraps at 32 bits and each step feeds the next. Host and client must run
	// exactly the same steps, or ApplyDelta would refuse the host's deltas.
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

// Takes the parts rather than a snapshot so that ApplyDelta can hash a delta's epoch and map path
// with the state it already holds. The order of writing is part of the hash. HostURLOptions and
// WorldTime are left out, so a difference in them is not noticed by the state hash.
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

// Mixing in the key keeps equal record hashes of two players from cancelling in the XOR. StrCrc32
// tells upper from lower case while the maps do not, so a term can be taken out again only with
// the key text it was put in with.
uint32 HostMigration::PlayerTerm(uint32 RecordHash, const FString& PlayerKey)
{
	return MixRecordHash(RecordHash, FCrc::StrCrc32(*PlayerKey));
}

uint32 HostMigration::HashInactive(const TArray<FMigratedPlayerRecord>& InactivePlayers)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::HashInactive"));
	TArray<uint8> Scratch;
	return HashInactiveWith(InactivePlayers, Scratch);
}

// Must run before the first actor is appended: FinishAppend relies on the empty buckets left here.
void HostMigration::Private::StartHashes(const FHostMigrationSnapshot& Snapshot, FHostMigrationStateHashes& OutHashes)
{
	OutHashes.Reset();
	OutHashes.ActorHashes.Reserve(Snapshot.Actors.Num());
	OutHashes.PlayerHashes.Reserve(Snapshot.Players.Num());
	OutHashes.PlayerIds.Reserve(Snapshot.Players.Num());
}

// Expects every actor to be appended and ActorsXor to be complete. Scratch is only working space,
// reused from record to record.
void HostMigration::Private::FinishHashes(const FHostMigrationSnapshot& Snapshot, FHostMigrationStateHashes& OutHashes, TArray<uint8>& Scratch)
{
	OutHashes.ActorHashes.FinishAppend();
	for (const FMigratedPlayerRecord& Record : Snapshot.Players)
	{
		const uint32 Hash = HashRecord(Record, Scratch);
		const FString Key = HostMigrationPlayerKey(Record.NetId);
		OutHashes.PlayerHashes.Add(Key, Hash);
		// The net id is kept beside the hash because a delta names removed players by net id, and
		// ApplyDelta needs the key's original text.
		OutHashes.PlayerIds.Add(Key, Record.NetId);
		OutHashes.PlayersXor ^= HostMigration::PlayerTerm(Hash, Key);
	}

	HOST_MIGRATION_TRACE(TEXT("HostMigration::HashGlobals"));
	OutHashes.GlobalsHash = HostMigration::HashGlobalParts(Snapshot.Epoch, Snapshot.MapPath, Snapshot.DestroyedActorIds,
		Snapshot.GameModeState, Snapshot.GameStateState, Snapshot.MatchState);
	OutHashes.InactiveHash = HashInactiveWith(Snapshot.InactivePlayers, Scratch);
	// Comes last, since it reads all four totals.
	OutHashes.StateHash = CombineTotals(OutHashes.ActorsXor, OutHashes.PlayersXor, OutHashes.GlobalsHash, OutHashes.InactiveHash);
}

// Hashes each actor by encoding it again, where CompressAndHashSnapshot reuses the bytes of its
// own pass. Both must give the same index for the same snapshot.
void HostMigration::HashSnapshot(const FHostMigrationSnapshot& Snapshot, FHostMigrationStateHashes& OutHashes)
{
	HOST_MIGRATION_TRACE(TEXT("HostMigration::HashSnapshot"));
	StartHashes(Snapshot, OutHashes);
	TArray<uint8> Scratch;
	for (const FMigratedActorRecord& Record : Snapshot.Actors)
	{
		const uint32 Hash = HashRecord(Record, Scratch);
		OutHashes.ActorHashes.Append(Record.Id, Hash);
		OutHashes.ActorsXor ^= HostMigration::ActorTerm(Hash, Record.Id);
	}
	FinishHashes(Snapshot, OutHashes, Scratch);
}
