#include "Misc/Crc.h"

#include "Containers/UnrealString.h"

#include <libdeflate.h>
#include <cstring>

namespace
{
	/** The standard CRC-32 (as zlib's crc32), through libdeflate's table-free folding where the CPU has it. */
	uint32 Crc32(const void* Data, uint64 Length, uint32 CRC)
	{
		return libdeflate_crc32(CRC, Data, (size_t)Length);
	}
}

uint32 FCrc::MemCrc32(const void* Data, int32 Length, uint32 CRC)
{
	return Data == nullptr || Length <= 0 ? CRC : Crc32(Data, (uint64)Length, CRC);
}

uint32 FCrc::StrCrc32(const TCHAR* Data, uint32 CRC)
{
	return Data ? Crc32(Data, std::strlen(Data), CRC) : CRC;
}

uint32 FCrc::StrCrc32(const FString& Data, uint32 CRC)
{
	return StrCrc32(*Data, CRC);
}

uint32 FCrc::Strihash_DEPRECATED(const TCHAR* Data)
{
	uint32 CRC = 0;
	if (!Data)
	{
		return CRC;
	}
	for (; *Data; ++Data)
	{
		uint8 C = (uint8)*Data;
		if (C >= 'a' && C <= 'z')
		{
			C = (uint8)(C - 'a' + 'A');
		}
		CRC = MemCrc32(&C, 1, CRC);
	}
	return CRC;
}
