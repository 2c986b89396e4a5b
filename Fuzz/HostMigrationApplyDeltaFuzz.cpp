// A decoded delta applied onto a decoded snapshot and its own hash index. Input: uint32 length L
// (little-endian), L bytes of snapshot, then the delta bytes.
// Invariants: a refusal changes neither snapshot nor index; an accepted delta leaves the index equal
// to the hash index of the resulting snapshot.
#include "FuzzCheck.h"
#include "FuzzNetIds.h"
#include "FuzzQuietLog.h"
#include "HostMigrationSerializer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int* /*ArgC*/, char*** /*ArgV*/)
{
	RegisterFuzzNetIdType();
	QuietHostMigrationLog();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size < 4)
	{
		return 0;
	}
	uint32 SnapshotLength = 0;
	std::memcpy(&SnapshotLength, Data, 4);
	if ((size_t)SnapshotLength > Size - 4)
	{
		return 0;
	}
	const uint8* SnapshotData = Data + 4;
	const uint8* DeltaData = SnapshotData + SnapshotLength;
	const size_t DeltaLength = Size - 4 - SnapshotLength;

	FHostMigrationSnapshot Snapshot;
	FHostMigrationDelta Delta;
	if (!HostMigration::DecodeSnapshot(SnapshotData, SnapshotLength, Snapshot) || !HostMigration::DecodeDelta(DeltaData, (int64)DeltaLength, Delta))
	{
		return 0;
	}

	FHostMigrationStateHashes Hashes;
	HostMigration::HashSnapshot(Snapshot, Hashes);
	TArray<uint8> SnapshotBefore;
	FUZZ_CHECK(HostMigration::EncodeSnapshot(Snapshot, SnapshotBefore));
	const FHostMigrationStateHashes HashesBefore = Hashes;

	if (!HostMigration::ApplyDelta(Snapshot, Hashes, Delta))
	{
		TArray<uint8> SnapshotAfter;
		FUZZ_CHECK(HostMigration::EncodeSnapshot(Snapshot, SnapshotAfter));
		FUZZ_CHECK(SnapshotAfter == SnapshotBefore);
		FUZZ_CHECK(Hashes == HashesBefore);
		return 0;
	}
	FHostMigrationStateHashes Recomputed;
	HostMigration::HashSnapshot(Snapshot, Recomputed);
	FUZZ_CHECK(Hashes == Recomputed);
	return 0;
}
