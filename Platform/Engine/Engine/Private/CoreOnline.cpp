/*
 * Hashes and compares net ids by type and raw bytes, so equal ids get equal hashes.
 */
#include "Online/CoreOnline.h"
#include <cstring>

namespace
{
	uint32 HashOfName(const FName& Name)
	{
		return GetTypeHash(Name);
	}
}

uint32 FUniqueNetId::GetTypeHash() const
{
	uint32 Hash = HashOfName(GetType());
	const uint8* Bytes = GetBytes();
	const int32 Size = GetSize();
	for (int32 Index = 0; Bytes != nullptr && Index < Size; ++Index)
	{
		// Order matters: bytes 1 and 2 give (h * 31 + 1) * 31 + 2. Overflow wraps.
		Hash = Hash * 31u + Bytes[Index];
	}
	return Hash;
}

bool FUniqueNetId::Compare(const FUniqueNetId& Other) const
{
	if (GetType() != Other.GetType() || GetSize() != Other.GetSize())
	{
		return false;
	}
	const int32 Size = GetSize();
	// Empty ids may have null bytes, which memcmp must not receive.
	return Size == 0 || std::memcmp(GetBytes(), Other.GetBytes(), (size_t)Size) == 0;
}
