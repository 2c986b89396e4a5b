// FCrc: the engine's CRC-32 of memory and text. MemCrc32 is zlib's CRC-32 (reflected polynomial
// 0xEDB88320, preset and final complement), so a value computed here matches any other zlib
// implementation; chaining works by passing the previous result as the seed.
#pragma once

#include "CoreTypes.h"

class FString;

struct CORE_API FCrc
{
	/** CRC-32 of Length bytes, continuing from CRC (0 to start). A negative Length counts as 0. */
	static uint32 MemCrc32(const void* Data, int32 Length, uint32 CRC = 0);

	/** CRC-32 of a text's UTF-8 bytes (without the terminator), continuing from CRC. */
	static uint32 StrCrc32(const TCHAR* Data, uint32 CRC = 0);
	static uint32 StrCrc32(const FString& Data, uint32 CRC = 0);

	/** CRC-32 of a text's bytes with ASCII letters folded to upper case. */
	static uint32 Strihash_DEPRECATED(const TCHAR* Data);
};
