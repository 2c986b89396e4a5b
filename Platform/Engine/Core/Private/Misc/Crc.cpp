#include "Misc/Crc.h"

#include "Containers/UnrealString.h"

#include <libdeflate.h>
#include <array>
#include <cstring>

namespace
{
	/** The byte table of the standard CRC-32 (reflected polynomial 0xEDB88320). */
	constexpr std::array<uint32, 256> CrcTable = []
	{
		std::array<uint32, 256> Entries{};
		for (uint32 Byte = 0; Byte < 256; ++Byte)
		{
			uint32 Value = Byte;
			for (int32 Bit = 0; Bit < 8; ++Bit)
			{
				Value = (Value & 1u) ? (Value >> 1) ^ 0xEDB88320u : Value >> 1;
			}
			Entries[Byte] = Value;
		}
		return Entries;
	}();

	/**
	 * The standard CRC-32 (as zlib's crc32), through libdeflate's table-free folding where the CPU
	 * has it; a few bytes go a byte at a time from the table, which costs less than that call.
	 */
	uint32 Crc32(const void* Data, uint64 Length, uint32 CRC)
	{
		if (Length > 16)
		{
			return libdeflate_crc32(CRC, Data, (size_t)Length);
		}
		// The running value is kept complemented between bytes, as the callers take and give it.
		const uint8* Bytes = static_cast<const uint8*>(Data);
		uint32 Value = ~CRC;
		for (uint64 Index = 0; Index < Length; ++Index)
		{
			Value = CrcTable[(Value ^ Bytes[Index]) & 0xFFu] ^ (Value >> 8);
		}
		return ~Value;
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
