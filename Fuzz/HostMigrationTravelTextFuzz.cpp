// Peer text checked before it becomes part of a travel URL. Input: the text.
// Invariants: an accepted address holds no '?', '#', whitespace or control character, and the
// engine's URL reads back the same host and port from it; kept options hold none after their "?".
#include "Engine/EngineBaseTypes.h"
#include "FuzzCheck.h"
#include "FuzzInputReset.h"
#include "HostMigrationTravelText.h"

#include <cstddef>
#include <cstdint>

namespace
{
	bool HasRefused(const FString& Text, int32 From)
	{
		for (int32 Index = From; Index < Text.Len(); ++Index)
		{
			const uint8 Byte = (uint8)Text[Index];
			if (Text[Index] == '?' || Text[Index] == '#' || Byte <= 0x20 || Byte == 0x7F)
			{
				return true;
			}
		}
		return false;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > 4096)
	{
		return 0;
	}
	FString Text;
	for (size_t Index = 0; Index < Size; ++Index)
	{
		Text.AppendChar(Data[Index] == 0 ? (TCHAR)1 : (TCHAR)Data[Index]);
	}
	FString Host;
	int32 Port = 0;
	if (HostMigration::ParseTravelAddress(Text, Host, Port))
	{
		FUZZ_CHECK(!HasRefused(Text, 0));
		FUZZ_CHECK(!Host.IsEmpty());
		FUZZ_CHECK(Port >= 0 && Port <= 65535);
		if (Port != 0)
		{
			const FURL URL(nullptr, *Text, TRAVEL_Absolute);
			FUZZ_CHECK(URL.Host == Host);
			FUZZ_CHECK(URL.Port == Port);
		}
	}
	const FString Kept = HostMigration::FilterHostURLOptions(Text);
	FUZZ_CHECK(Kept.IsEmpty() || Kept[0] == '?');
	int32 Start = 0;
	while (Start < Kept.Len())
	{
		int32 Next = Start + 1;
		while (Next < Kept.Len() && Kept[Next] != '?')
		{
			++Next;
		}
		FUZZ_CHECK(Next - Start >= 2 && !HasRefused(Kept.Mid(Start, Next - Start), 1));
		Start = Next;
	}
	ForgetLoggedLines();
	return 0;
}
