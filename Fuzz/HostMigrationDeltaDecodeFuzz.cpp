// Delta bytes as a client receives them after inflating. A decode either fails or yields a record
// whose bytes decode to the same record again.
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
	FHostMigrationDelta Delta;
	if (!HostMigration::DecodeDelta(Data, (int64)Size, Delta))
	{
		return 0;
	}
	TArray<uint8> Bytes;
	FUZZ_CHECK(HostMigration::EncodeDelta(Delta, Bytes));
	FHostMigrationDelta Again;
	FUZZ_CHECK(HostMigration::DecodeDelta(Bytes.GetData(), Bytes.Num(), Again));
	TArray<uint8> AgainBytes;
	FUZZ_CHECK(HostMigration::EncodeDelta(Again, AgainBytes));
	FUZZ_CHECK(AgainBytes == Bytes);
	return 0;
}
