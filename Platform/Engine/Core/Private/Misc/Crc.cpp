#include "Misc/Crc.h"

#include "Containers/UnrealString.h"

#include <zlib.h>
#include <cstring>

namespace
{
	uint32 Crc32(const void* Data, uint64 Length, uint32 CRC)
	{
		uLong Result = CRC;
		const Bytef* Bytes = static_cast<const Bytef*>(Data);
		// zlib takes a uInt length; feed very large buffers in pieces.
		while (Length > 0)
		{
			const uInt Chunk = (uInt)(Length > (1u << 30) ? (1u << 30) : Length);
			Result = crc32(Result, Bytes, Chunk);
			Bytes += Chunk;
			Length -= Chunk;
		}
		return (uint32)Result;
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
