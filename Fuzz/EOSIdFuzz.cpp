// Product user ids and Epic account ids arrive as text from other players (invites, member
// attributes, match addresses). Input: one byte choosing the output buffer's length (0 to 63),
// then the text. FromString, IsValid and ToString of both id types at that length: an accepted
// text gives a valid id whose text reads back as the same id, a short buffer is refused with the
// length needed and left untouched, and a pointer that is no id is never taken for one.
#include "FuzzCheck.h"
#include "HAL/LoadedLibraries.h"
#include "eos_sdk.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
	template <typename IdType>
	void CheckOne(const std::string& Text, int32_t BufferLength, IdType (*FromString)(const char*), EOS_Bool (*IsValid)(IdType),
		EOS_EResult (*ToString)(IdType, char*, int32_t*))
	{
		const IdType Id = FromString(Text.c_str());
		if (!Id)
		{
			FUZZ_CHECK(IsValid(Id) == EOS_FALSE);
			return;
		}
		FUZZ_CHECK(IsValid(Id) == EOS_TRUE);
		FUZZ_CHECK(Text.size() == EOS_PRODUCTUSERID_MAX_LENGTH);

		char Buffer[64];
		std::memset(Buffer, 0x5A, sizeof(Buffer));
		int32_t Length = BufferLength;
		const EOS_EResult Result = ToString(Id, Buffer, &Length);
		if (BufferLength < EOS_PRODUCTUSERID_MAX_LENGTH + 1)
		{
			FUZZ_CHECK(Result == EOS_LimitExceeded);
			FUZZ_CHECK(Length == EOS_PRODUCTUSERID_MAX_LENGTH + 1);
			for (char Byte : Buffer) { FUZZ_CHECK(Byte == 0x5A); }
			Length = sizeof(Buffer);
			FUZZ_CHECK(ToString(Id, Buffer, &Length) == EOS_Success);
		}
		else
		{
			FUZZ_CHECK(Result == EOS_Success);
		}
		FUZZ_CHECK(Length == EOS_PRODUCTUSERID_MAX_LENGTH + 1);
		FUZZ_CHECK(Buffer[EOS_PRODUCTUSERID_MAX_LENGTH] == '\0');
		FUZZ_CHECK(FromString(Buffer) == Id);
		for (size_t Index = 0; Index < Text.size(); ++Index)
		{
			const char Lower = (Text[Index] >= 'A' && Text[Index] <= 'F') ? (char)(Text[Index] - 'A' + 'a') : Text[Index];
			FUZZ_CHECK(Buffer[Index] == Lower);
		}
	}
}

extern "C" int LLVMFuzzerInitialize(int* /*ArgC*/, char*** /*ArgV*/)
{
	// Outside a simulation the default process is the caller; it has the SDK library.
	FLoadedLibraries::SetLoaded(TEXT("EOSSDK-Win64-Shipping.dll"), true);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size < 1)
	{
		return 0;
	}
	const int32_t BufferLength = Data[0] & 63;
	const std::string Text(reinterpret_cast<const char*>(Data + 1), strnlen(reinterpret_cast<const char*>(Data + 1), Size - 1));
	CheckOne<EOS_ProductUserId>(Text, BufferLength, &EOS_ProductUserId_FromString, &EOS_ProductUserId_IsValid, &EOS_ProductUserId_ToString);
	CheckOne<EOS_EpicAccountId>(Text, BufferLength, &EOS_EpicAccountId_FromString, &EOS_EpicAccountId_IsValid, &EOS_EpicAccountId_ToString);

	// The input's own bytes are no id of either type.
	FUZZ_CHECK(EOS_ProductUserId_IsValid(reinterpret_cast<EOS_ProductUserId>(const_cast<uint8_t*>(Data))) == EOS_FALSE);
	FUZZ_CHECK(EOS_EpicAccountId_IsValid(reinterpret_cast<EOS_EpicAccountId>(const_cast<uint8_t*>(Data))) == EOS_FALSE);
	return 0;
}
