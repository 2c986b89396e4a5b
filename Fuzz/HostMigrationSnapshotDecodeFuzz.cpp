// Snapshot bytes as a client receives them after inflating. A decode either fails or yields a
// record whose bytes decode to the same record again.
#include "FuzzCheck.h"
#include "FuzzNetIds.h"
#include "FuzzQuietLog.h"
#include "HostMigrationSerializer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* /*ArgC*/, char*** /*ArgV*/)
{
	RegisterFuzzNetIdType();
	QuietHostMigrationLog();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	FHostMigrationSnapshot Snapshot;
	if (!HostMigration::DecodeSnapshot(Data, (int64)Size, Snapshot))
	{
		return 0;
	}
	TArray<uint8> Bytes;
	FUZZ_CHECK(HostMigration::EncodeSnapshot(Snapshot, Bytes));
	FHostMigrationSnapshot Again;
	FUZZ_CHECK(HostMigration::DecodeSnapshot(Bytes.GetData(), Bytes.Num(), Again));
	TArray<uint8> AgainBytes;
	FUZZ_CHECK(HostMigration::EncodeSnapshot(Again, AgainBytes));
	FUZZ_CHECK(AgainBytes == Bytes);

	FHostMigrationStateHashes Hashes;
	HostMigration::HashSnapshot(Snapshot, Hashes);
	return 0;
}
