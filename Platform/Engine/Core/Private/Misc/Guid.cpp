/*
 * Converts guids between four 32-bit words and text, and makes new ones from random numbers, from
 * a path and seed, or by mixing two. Reading and writing share one pattern table: MatchPattern
 * walks a pattern to collect digits and FillPattern walks the same pattern to place them. A new
 * text form therefore needs a pattern in PatternFor and, for Parse to recognise it, an entry in
 * that method's list.
 */
#include "Misc/Guid.h"

#include "Math/RandomStream.h"
#include "Misc/SecureHash.h"
#include "Templates/TypeHash.h"

#include <cstring>

namespace
{
	// Every text form carries the 32 hex digits of A, B, C, D in that order; a pattern marks the
	// digit positions with '#' and everything else must appear literally.
	const char* PatternFor(EGuidFormats Format)
	{
		switch (Format)
		{
		case EGuidFormats::Digits:
		case EGuidFormats::DigitsLower:
			return "################################";
		case EGuidFormats::DigitsWithHyphens:
		case EGuidFormats::DigitsWithHyphensLower:
			return "########-####-####-####-############";
		case EGuidFormats::DigitsWithHyphensInBraces:
			return "{########-####-####-####-############}";
		case EGuidFormats::DigitsWithHyphensInParentheses:
			return "(########-####-####-####-############)";
		case EGuidFormats::HexValuesInBraces:
			return "{0x########,0x####,0x####,{0x##,0x##,0x##,0x##,0x##,0x##,0x##,0x##}}";
		case EGuidFormats::UniqueObjectGuid:
			return "########-########-########-########";
		}
		return "";
	}

	bool IsLowerFormat(EGuidFormats Format)
	{
		return Format == EGuidFormats::DigitsLower || Format == EGuidFormats::DigitsWithHyphensLower;
	}

	// Both letter cases are accepted and -1 marks a character that is no hex digit, since 0 is a
	// real value.
	int32 HexValue(char C)
	{
		if (C >= '0' && C <= '9') { return C - '0'; }
		if (C >= 'a' && C <= 'f') { return C - 'a' + 10; }
		if (C >= 'A' && C <= 'F') { return C - 'A' + 10; }
		return -1;
	}

	bool MatchPattern(const FString& Text, const char* Pattern, FGuid& OutGuid)
	{
		const int32 Length = (int32)std::strlen(Pattern);
		// The equal length keeps Text[I] in range below and rejects trailing characters.
		if (Text.Len() != Length)
		{
			return false;
		}
		uint32 Words[4] = { 0, 0, 0, 0 };
		int32 DigitIndex = 0;
		for (int32 I = 0; I < Length; ++I)
		{
			if (Pattern[I] == '#')
			{
				const int32 Value = HexValue(Text[I]);
				if (Value < 0)
				{
					return false;
				}
				// Eight digits fill one word, the first ending up in its top bits: digits 0 to 7
				// go to Words[0] and digit 8 starts Words[1].
				Words[DigitIndex / 8] = (Words[DigitIndex / 8] << 4) | (uint32)Value;
				++DigitIndex;
			}
			else if (Text[I] != Pattern[I])
			{
				// Literals must match exactly, so an "0x" prefix needs a small x although the
				// digits may be in either case.
				return false;
			}
		}
		// Written only after the whole text has matched, so a failed attempt leaves OutGuid as it
		// was.
		OutGuid = FGuid(Words[0], Words[1], Words[2], Words[3]);
		return true;
	}

	FString FillPattern(const FGuid& Guid, EGuidFormats Format)
	{
		static const char Upper[] = "0123456789ABCDEF";
		static const char Lower[] = "0123456789abcdef";
		const char* HexDigits = IsLowerFormat(Format) ? Lower : Upper;
		const char* Pattern = PatternFor(Format);
		std::string Out(Pattern);
		int32 DigitIndex = 0;
		for (char& C : Out)
		{
			if (C == '#')
			{
				const uint32 Word = Guid[DigitIndex / 8];
				// The first digit of a word is its top four bits: DigitIndex 0 shifts by 28, 7 by
				// 0, and 8 starts again at 28 in the next word.
				const int32 Shift = 28 - 4 * (DigitIndex % 8);
				C = HexDigits[(Word >> Shift) & 0xF];
				++DigitIndex;
			}
		}
		return FString(std::move(Out));
	}
}

FGuid::FGuid(const FString& InGuidStr)
{
	if (!Parse(InGuidStr, *this))
	{
		// Parse writes nothing on failure, so the members get their values here.
		Invalidate();
	}
}

uint32& FGuid::operator[](int32 Index)
{
	// The mask wraps the index instead of checking it: 4 selects A again.
	switch (Index & 3)
	{
	case 0: return A;
	case 1: return B;
	case 2: return C;
	default: return D;
	}
}

const uint32& FGuid::operator[](int32 Index) const
{
	return const_cast<FGuid*>(this)->operator[](Index);
}

FString FGuid::ToString(EGuidFormats Format) const
{
	return FillPattern(*this, Format);
}

FGuid FGuid::NewGuid()
{
	for (;;)
	{
		FGuid Result;
		Result.A = FGlobalRandom::GetUnsignedInt();
		Result.B = FGlobalRandom::GetUnsignedInt();
		Result.C = FGlobalRandom::GetUnsignedInt();
		Result.D = FGlobalRandom::GetUnsignedInt();
		// Draws again until the result is valid, so no caller receives a guid that means "unset".
		if (Result.IsValid())
		{
			return Result;
		}
	}
}

FGuid FGuid::NewDeterministicGuid(const FString& ObjectPath, uint64 Seed)
{
	FMD5 Md5;
	Md5.Update(reinterpret_cast<const uint8*>(*ObjectPath), (uint64)ObjectPath.Len());
	uint8 SeedBytes[8];
	for (int32 I = 0; I < 8; ++I)
	{
		// The seed is fed in low byte first on any machine: 0x0102 gives 02, 01 and six zeros.
		SeedBytes[I] = (uint8)(Seed >> (8 * I));
	}
	Md5.Update(SeedBytes, sizeof(SeedBytes));
	uint8 Digest[16];
	Md5.Final(Digest);
	uint32 Words[4];
	for (int32 I = 0; I < 4; ++I)
	{
		// Assembled by shifts so that byte order plays no part: bytes 01 02 03 04 become
		// 0x04030201.
		Words[I] = (uint32)Digest[I * 4] | ((uint32)Digest[I * 4 + 1] << 8) | ((uint32)Digest[I * 4 + 2] << 16) | ((uint32)Digest[I * 4 + 3] << 24);
	}
	FGuid Result(Words[0], Words[1], Words[2], Words[3]);
	if (!Result.IsValid())
	{
		// A fixed replacement keeps the result repeatable, where a random redraw as in NewGuid
		// would not.
		Result.D = 1;
	}
	return Result;
}

FGuid FGuid::Combine(const FGuid& GuidA, const FGuid& GuidB)
{
	return FGuid(HashCombine(GuidA.A, GuidB.A), HashCombine(GuidA.B, GuidB.B), HashCombine(GuidA.C, GuidB.C), HashCombine(GuidA.D, GuidB.D));
}

bool FGuid::Parse(const FString& GuidString, FGuid& OutGuid)
{
	// The order does not matter, because no text fits two patterns: the lengths differ except for
	// braces and parentheses, which differ in their first character. The lower-case formats share
	// the patterns of their upper-case twins and need no entry.
	static const EGuidFormats Formats[] = { EGuidFormats::Digits, EGuidFormats::DigitsWithHyphens, EGuidFormats::DigitsWithHyphensInBraces,
		EGuidFormats::DigitsWithHyphensInParentheses, EGuidFormats::HexValuesInBraces, EGuidFormats::UniqueObjectGuid };
	for (const EGuidFormats Format : Formats)
	{
		if (MatchPattern(GuidString, PatternFor(Format), OutGuid))
		{
			return true;
		}
	}
	return false;
}

bool FGuid::ParseExact(const FString& GuidString, EGuidFormats Format, FGuid& OutGuid)
{
	return MatchPattern(GuidString, PatternFor(Format), OutGuid);
}
