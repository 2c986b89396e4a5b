// Reads a fuzz input a byte at a time; zeros once it runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

struct FFuzzByteReader
{
	const uint8_t* Data;
	size_t Size;
	size_t Offset = 0;
	bool More() const { return Offset < Size; }
	uint8_t Byte() { return Offset < Size ? Data[Offset++] : 0; }
	std::string Bytes(size_t Count)
	{
		std::string Out;
		while (Count-- > 0 && Offset < Size) { Out.push_back((char)Data[Offset++]); }
		return Out;
	}
	template <typename T>
	T Value() { T Out{}; std::string Raw = Bytes(sizeof(T)); std::memcpy(&Out, Raw.data(), Raw.size()); return Out; }
};
