// The player id a peer sends on the game connection (a hello's claim, RPC arguments, replicated
// player states) and save data hold: FUniqueNetIdRepl read from arbitrary bytes in the network form
// and in the persistent form. Input: one byte choosing the form, then the bytes.
// Invariants: a read that succeeds gives no text past the bounds, and writing what was read and
// reading it again gives the same id; a failed read leaves no id. Allocations stay bounded
// (libFuzzer's malloc limit): a length prefix never allocates more than the bytes that follow.
#include "FuzzCheck.h"
#include "FuzzInputReset.h"
#include "FuzzNetIds.h"
#include "GameFramework/OnlineReplStructs.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"

#include <cstddef>
#include <cstdint>

namespace
{
	void CheckBounds(const FUniqueNetIdRepl& Id)
	{
		if (Id.IsValid())
		{
			FUZZ_CHECK(Id.GetUniqueNetId()->ToString().Len() <= FUniqueNetIdRepl::MaxIdTextLength);
			FUZZ_CHECK(Id.GetUniqueNetId()->GetType().ToString().Len() <= FUniqueNetIdRepl::MaxTypeNameLength);
		}
	}

	void CheckNetwork(const TArray<uint8>& Bytes)
	{
		FMemoryReader Reader(Bytes);
		FUniqueNetIdRepl Id;
		bool bSuccess = false;
		Id.NetSerialize(Reader, nullptr, bSuccess);
		if (!bSuccess)
		{
			FUZZ_CHECK(!Id.IsValid());
			return;
		}
		CheckBounds(Id);
		TArray<uint8> Written;
		FMemoryWriter Writer(Written);
		bool bWritten = false;
		Id.NetSerialize(Writer, nullptr, bWritten);
		FMemoryReader Again(Written);
		FUniqueNetIdRepl Read;
		bool bRead = false;
		Read.NetSerialize(Again, nullptr, bRead);
		FUZZ_CHECK(bWritten && bRead && Read.IsValid() == Id.IsValid());
		if (Id.IsValid())
		{
			FUZZ_CHECK(Read.GetUniqueNetId()->GetType() == Id.GetUniqueNetId()->GetType() && Read.ToString() == Id.ToString());
		}
	}

	void CheckPersistent(const TArray<uint8>& Bytes)
	{
		FMemoryReader Reader(Bytes);
		FUniqueNetIdRepl Id;
		if (!Id.Serialize(Reader))
		{
			return;
		}
		CheckBounds(Id);
		if (!Id.IsValid() || Id.GetUniqueNetId()->ToString().IsEmpty())
		{
			// No id, or an id of no text (which names nobody): nothing to read back.
			return;
		}
		TArray<uint8> Written;
		FMemoryWriter Writer(Written);
		FUZZ_CHECK(Id.Serialize(Writer));
		FMemoryReader Again(Written);
		FUniqueNetIdRepl Read;
		FUZZ_CHECK(Read.Serialize(Again) && Read == Id);
	}
}

extern "C" int LLVMFuzzerInitialize(int* /*ArgC*/, char*** /*ArgV*/)
{
	RegisterFuzzNetIdType();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size < 1 || Size > 4096)
	{
		return 0;
	}
	const TArray<uint8> Bytes(Data + 1, (int32)Size - 1);
	if (Data[0] & 1)
	{
		CheckPersistent(Bytes);
	}
	else
	{
		CheckNetwork(Bytes);
	}
	ForgetLoggedLines();
	return 0;
}
