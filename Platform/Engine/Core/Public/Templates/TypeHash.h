// Hashing used by TMap and TSet: each key type supplies GetTypeHash, found by overload or ADL.
#pragma once

#include "CoreTypes.h"
#include <type_traits>
#include <cstring>

// Reduces keys to 32-bit hashes that HashCombine merges for compound keys. Wider types pass
// through the 64-bit overload. Values that compare equal have to hash equal, which shapes the
// floating-point overloads. Arithmetic is unsigned and wraps, and the order of the arguments
// matters.
inline constexpr uint32 HashCombine(uint32 A, uint32 C)
{
	uint32 B = 0x9e3779b9;
	A += B;
	A -= B; A -= C; A ^= (C >> 13);
	B -= C; B -= A; B ^= (A << 8);
	C -= A; C -= B; C ^= (B >> 13);
	A -= B; A -= C; A ^= (C >> 12);
	B -= C; B -= A; B ^= (A << 16);
	C -= A; C -= B; C ^= (B >> 5);
	A -= B; A -= C; A ^= (C >> 3);
	B -= C; B -= A; B ^= (A << 10);
	C -= A; C -= B; C ^= (B >> 15);
	return C;
}

// Shorter mixing than HashCombine with different results, so the two cannot be swapped where
// hashes are compared.
inline constexpr uint32 HashCombineFast(uint32 A, uint32 B)
{
	return A ^ (B + 0x9e3779b9 + (A << 6) + (A >> 2));
}

inline uint32 GetTypeHash(uint8 V) { return V; }
// Going through uint8 avoids sign extension: -1 gives 0xFF, not 0xFFFFFFFF.
inline uint32 GetTypeHash(int8 V) { return (uint32)(uint8)V; }
inline uint32 GetTypeHash(uint16 V) { return V; }
inline uint32 GetTypeHash(int16 V) { return (uint32)(uint16)V; }
inline uint32 GetTypeHash(uint32 V) { return V; }
inline uint32 GetTypeHash(int32 V) { return (uint32)V; }
// Example: 0x0000000100000005 gives 5 + 1 * 23 = 28.
inline uint32 GetTypeHash(uint64 V) { return (uint32)V + ((uint32)(V >> 32) * 23); }
inline uint32 GetTypeHash(int64 V) { return GetTypeHash((uint64)V); }
inline uint32 GetTypeHash(unsigned long V) { return GetTypeHash((uint64)V); }
inline uint32 GetTypeHash(long V) { return GetTypeHash((uint64)V); }
inline uint32 GetTypeHash(bool V) { return V ? 1u : 0u; }
inline uint32 GetTypeHash(char V) { return (uint32)(uint8)V; }
inline uint32 GetTypeHash(char16_t V) { return V; }
// 0.0f and -0.0f are equal but differ in their bits, so both are sent to 0.
inline uint32 GetTypeHash(float V) { uint32 Bits; std::memcpy(&Bits, &V, 4); return V == 0.0f ? 0u : Bits; }
inline uint32 GetTypeHash(double V) { uint64 Bits; std::memcpy(&Bits, &V, 8); return V == 0.0 ? 0u : GetTypeHash(Bits); }
inline uint32 GetTypeHash(const void* P) { return GetTypeHash((uint64)(UPTRINT)P); }

template <typename T>
inline std::enable_if_t<std::is_enum_v<T>, uint32> GetTypeHash(T V)
{
	return GetTypeHash((std::underlying_type_t<T>)V);
}

// Hashes the address, so two C strings with the same text in different places normally differ.
template <typename T>
inline uint32 GetTypeHash(T* P) { return GetTypeHash((const void*)P); }
