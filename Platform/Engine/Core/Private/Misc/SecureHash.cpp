/*
 * Computes MD5 digests of data that may arrive in pieces. Update gathers bytes in a 64-byte buffer
 * and hands each full block to Transform, which folds it into the four state words; Final pads the
 * message, writes the digest and resets the object for another message. HashBytes runs that
 * sequence for one buffer, and the string overloads go through it.
 */
#include "Misc/SecureHash.h"

#include "Containers/UnrealString.h"

#include <cstring>

namespace
{
	// N must lie between 1 and 31, since a shift by 32 is undefined; the table below stays within
	// 4 to 23.
	constexpr uint32 RotateLeft(uint32 X, uint32 N) { return (X << N) | (X >> (32 - N)); }

	// Per-round shift amounts and the sine-derived constants K[i] = floor(|sin(i + 1)| * 2^32).
	constexpr uint32 Shifts[64] = {
		7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
		5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
		4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
		6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21 };
	constexpr uint32 K[64] = {
		0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
		0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
		0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
		0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
		0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
		0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
		0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
		0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391 };

	FString DigestToHex(const uint8 Digest[16])
	{
		static const char HexDigits[] = "0123456789abcdef";
		char Text[33];
		for (int32 I = 0; I < 16; ++I)
		{
			Text[I * 2] = HexDigits[Digest[I] >> 4];
			Text[I * 2 + 1] = HexDigits[Digest[I] & 0xF];
		}
		Text[32] = 0;
		return FString(Text);
	}
}

FMD5::FMD5()
{
	Reset();
}

void FMD5::Reset()
{
	State[0] = 0x67452301;
	State[1] = 0xefcdab89;
	State[2] = 0x98badcfe;
	State[3] = 0x10325476;
	BitCount = 0;
	std::memset(Buffer, 0, sizeof(Buffer));
}

void FMD5::Transform(const uint8 Block[64])
{
	uint32 M[16];
	for (int32 I = 0; I < 16; ++I)
	{
		M[I] = (uint32)Block[I * 4] | ((uint32)Block[I * 4 + 1] << 8) | ((uint32)Block[I * 4 + 2] << 16) | ((uint32)Block[I * 4 + 3] << 24);
	}
	uint32 A = State[0], B = State[1], C = State[2], D = State[3];
	for (uint32 I = 0; I < 64; ++I)
	{
		uint32 F;
		uint32 G;
		// Each group of 16 steps has its own mixing function and visits all 16 message words once
		// in its own order: step 16 takes word 1, step 17 word 6, step 32 word 5 and step 48 word
		// 0.
		if (I < 16)
		{
			F = (B & C) | (~B & D);
			G = I;
		}
		else if (I < 32)
		{
			F = (D & B) | (~D & C);
			G = (5 * I + 1) % 16;
		}
		else if (I < 48)
		{
			F = B ^ C ^ D;
			G = (3 * I + 5) % 16;
		}
		else
		{
			F = C ^ (B | ~D);
			G = (7 * I) % 16;
		}
		const uint32 Temp = D;
		D = C;
		C = B;
		B = B + RotateLeft(A + F + K[I] + M[G], Shifts[I]);
		A = Temp;
	}
	// Adding to the old state, not replacing it, carries the earlier blocks into the result.
	State[0] += A;
	State[1] += B;
	State[2] += C;
	State[3] += D;
}

void FMD5::Update(const uint8* Input, uint64 InputLen)
{
	if (Input == nullptr || InputLen == 0)
	{
		return;
	}
	// Bytes already waiting in Buffer, read before BitCount grows: after 70 bytes it is 6.
	uint32 Used = (uint32)((BitCount >> 3) & 63);
	BitCount += InputLen << 3;
	while (InputLen > 0)
	{
		const uint32 Take = (uint32)((InputLen < (uint64)(64 - Used)) ? InputLen : (uint64)(64 - Used));
		std::memcpy(Buffer + Used, Input, Take);
		Used += Take;
		Input += Take;
		InputLen -= Take;
		if (Used == 64)
		{
			Transform(Buffer);
			Used = 0;
		}
	}
}

void FMD5::Final(uint8* Digest)
{
	// Saved first, because the Update calls below count the padding into BitCount as well.
	const uint64 MessageBits = BitCount;
	uint8 Padding[64] = { 0x80 };
	const uint32 Used = (uint32)((BitCount >> 3) & 63);
	// Pad to 56 bytes mod 64, then the message length in bits, little-endian.
	const uint32 PadLen = Used < 56 ? 56 - Used : 120 - Used;
	// PadLen is 1 to 64, so the marker byte is always added. With 10 bytes waiting it is 46; with
	// 60 the length no longer fits, and 60 bytes of padding run on to position 56 of the next
	// block.
	Update(Padding, PadLen);
	uint8 LengthBytes[8];
	for (int32 I = 0; I < 8; ++I)
	{
		LengthBytes[I] = (uint8)(MessageBits >> (8 * I));
	}
	// These eight bytes complete the block, so Transform has run before State is read.
	Update(LengthBytes, 8);
	for (int32 I = 0; I < 4; ++I)
	{
		for (int32 J = 0; J < 4; ++J)
		{
			Digest[I * 4 + J] = (uint8)(State[I] >> (8 * J));
		}
	}
	Reset();
}

FString FMD5::HashAnsiString(const TCHAR* String)
{
	// Null counts as no bytes, and the text ends at its first zero byte.
	return HashBytes(reinterpret_cast<const uint8*>(String ? String : ""), String ? std::strlen(String) : 0);
}

FString FMD5::HashAnsiString(const FString& String)
{
	return HashAnsiString(*String);
}

FString FMD5::HashBytes(const uint8* Input, uint64 Size)
{
	FMD5 Md5;
	Md5.Update(Input, Size);
	uint8 Digest[16];
	Md5.Final(Digest);
	return DigestToHex(Digest);
}
