/*
 * Converts text between the UTF-8 bytes of an FString and UTF-16, and measures or cuts it in
 * UTF-16 units. ToUtf16, Utf16Length and TruncateUtf16 all step through DecodeUtf8, so they agree
 * on how malformed bytes count; FromUtf16 goes the other way through AppendUtf8. The two
 * converters put U+FFFD in place of bad input rather than fail.
 */
#include "Containers/StringConv.h"

namespace
{
	constexpr char32_t ReplacementChar = 0xFFFD;

	// Decodes one UTF-8 character at Str[I], advancing I; malformed input yields U+FFFD and
	// consumes one byte, so decoding always makes progress.
	char32_t DecodeUtf8(const std::string& Str, size_t& I)
	{
		const unsigned char Lead = (unsigned char)Str[I];
		if (Lead < 0x80) { ++I; return Lead; }
		int Extra = 0;
		char32_t Code = 0;
		if ((Lead & 0xE0) == 0xC0) { Extra = 1; Code = Lead & 0x1F; }
		else if ((Lead & 0xF0) == 0xE0) { Extra = 2; Code = Lead & 0x0F; }
		else if ((Lead & 0xF8) == 0xF0) { Extra = 3; Code = Lead & 0x07; }
		else { ++I; return ReplacementChar; }
		// A sequence cut off by the end of the string is malformed; this check also keeps the loop
		// below inside the buffer.
		if (I + Extra >= Str.size()) { ++I; return ReplacementChar; }
		for (int K = 1; K <= Extra; ++K)
		{
			const unsigned char C = (unsigned char)Str[I + K];
			if ((C & 0xC0) != 0x80) { ++I; return ReplacementChar; }
			// Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
			Code = (Code << 6) | (C & 0x3F);
		}
		const char32_t MinForLength[] = { 0, 0x80, 0x800, 0x10000 };
		// Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values
		// past Unicode's end and surrogates.
		if (Code < MinForLength[Extra] || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) { ++I; return ReplacementChar; }
		I += Extra + 1;
		return Code;
	}

	void AppendUtf8(std::string& Out, char32_t Code)
	{
		if (Code < 0x80) { Out.push_back((char)Code); }
		else if (Code < 0x800) { Out.push_back((char)(0xC0 | (Code >> 6))); Out.push_back((char)(0x80 | (Code & 0x3F))); }
		else if (Code < 0x10000)
		{
			Out.push_back((char)(0xE0 | (Code >> 12)));
			Out.push_back((char)(0x80 | ((Code >> 6) & 0x3F)));
			Out.push_back((char)(0x80 | (Code & 0x3F)));
		}
		else
		{
			Out.push_back((char)(0xF0 | (Code >> 18)));
			Out.push_back((char)(0x80 | ((Code >> 12) & 0x3F)));
			Out.push_back((char)(0x80 | ((Code >> 6) & 0x3F)));
			Out.push_back((char)(0x80 | (Code & 0x3F)));
		}
	}
}

std::u16string FStringConv::ToUtf16(const FString& Str)
{
	const std::string& S = Str.ToStdString();
	std::u16string Out;
	Out.reserve(S.size());
	for (size_t I = 0; I < S.size();)
	{
		const char32_t Code = DecodeUtf8(S, I);
		if (Code >= 0x10000)
		{
			// U+1F600 leaves V = 0xF600, which splits into D83D and DE00.
			const char32_t V = Code - 0x10000;
			Out.push_back((char16_t)(0xD800 + (V >> 10)));
			Out.push_back((char16_t)(0xDC00 + (V & 0x3FF)));
		}
		else
		{
			Out.push_back((char16_t)Code);
		}
	}
	return Out;
}

FString FStringConv::FromUtf16(const char16_t* Units, int32 Count)
{
	std::string Out;
	if (!Units || Count <= 0) { return FString(); }
	Out.reserve((size_t)Count);
	for (int32 I = 0; I < Count; ++I)
	{
		const char16_t U = Units[I];
		if (U >= 0xD800 && U <= 0xDBFF && I + 1 < Count && Units[I + 1] >= 0xDC00 && Units[I + 1] <= 0xDFFF)
		{
			AppendUtf8(Out, 0x10000 + (((char32_t)U - 0xD800) << 10) + ((char32_t)Units[I + 1] - 0xDC00));
			++I;
		}
		else if (U >= 0xD800 && U <= 0xDFFF)
		{
			// A surrogate without its partner has no valid UTF-8 form.
			AppendUtf8(Out, ReplacementChar);
		}
		else
		{
			AppendUtf8(Out, U);
		}
	}
	return FString(std::move(Out));
}

int32 FStringConv::Utf16Length(const FString& Str)
{
	const std::string& S = Str.ToStdString();
	int32 Units = 0;
	for (size_t I = 0; I < S.size();)
	{
		Units += DecodeUtf8(S, I) >= 0x10000 ? 2 : 1;
	}
	return Units;
}

FString FStringConv::TruncateUtf16(const FString& Str, int32 MaxUnits)
{
	const std::string& S = Str.ToStdString();
	int32 Units = 0;
	size_t I = 0;
	while (I < S.size())
	{
		size_t Next = I;
		// Decoding on a copy of the index lets a character that does not fit be left out whole, so
		// a surrogate pair is not split.
		const int32 Width = DecodeUtf8(S, Next) >= 0x10000 ? 2 : 1;
		if (Units + Width > MaxUnits) { break; }
		Units += Width;
		I = Next;
	}
	return FString(S.substr(0, I));
}

bool FStringConv::IsPureAnsi(const FString& Str)
{
	for (char C : Str.ToView()) { if ((unsigned char)C >= 0x80) { return false; } }
	return true;
}
