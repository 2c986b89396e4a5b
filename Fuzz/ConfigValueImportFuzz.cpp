// Values read from ini files into settings: the import of numbers and booleans every config
// property goes through, of each width, on its own and inside a delimited list ("(1,2)"). Files
// are outside input (shipped, edited, or downloaded with a mod). Input: a selector byte, then the
// value text.
// Invariants: an accepted integer is decimal (or hexadecimal after "0x") and the value its digits
// say, within the property's range; an accepted float is any number the C library reads, non-finite
// ones too (the code owning a setting refuses what cannot work); a value read back from its
// exported text is the same value.
#include "FuzzCheck.h"
#include "UObject/PropertyTraits.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace
{
	using namespace UE::CoreUObject::Private;

	bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\v' || C == '\f'; }

	/** The value the digits say, read without any C library: false when they are no integer or too big. */
	bool ReferenceInteger(const std::string& Text, bool& bNegative, uint64& Magnitude)
	{
		size_t At = 0;
		while (At < Text.size() && IsSpace(Text[At])) { ++At; }
		size_t End = Text.size();
		while (End > At && IsSpace(Text[End - 1])) { --End; }
		bNegative = false;
		if (At < End && (Text[At] == '-' || Text[At] == '+')) { bNegative = Text[At] == '-'; ++At; }
		uint64 Base = 10;
		if (End - At > 2 && Text[At] == '0' && (Text[At + 1] == 'x' || Text[At + 1] == 'X')) { Base = 16; At += 2; }
		if (At >= End) { return false; }
		Magnitude = 0;
		for (; At < End; ++At)
		{
			const char C = Text[At];
			uint64 Digit = 0;
			if (C >= '0' && C <= '9') { Digit = (uint64)(C - '0'); }
			else if (Base == 16 && C >= 'a' && C <= 'f') { Digit = (uint64)(C - 'a' + 10); }
			else if (Base == 16 && C >= 'A' && C <= 'F') { Digit = (uint64)(C - 'A' + 10); }
			else { return false; }
			if (Magnitude > (std::numeric_limits<uint64>::max() - Digit) / Base) { return false; }
			Magnitude = Magnitude * Base + Digit;
		}
		return true;
	}

	/** The value's exported text imports as the same value (a NaN as a NaN). */
	template <typename T>
	void CheckReadsBack(const T& Value)
	{
		FString Exported;
		TPropertyTraits<T>::ExportText(Exported, Value, false);
		const TCHAR* Again = *Exported;
		T Read{};
		FUZZ_CHECK(TPropertyTraits<T>::ImportText(Again, Read, false));
		if constexpr (std::is_floating_point_v<T>)
		{
			FUZZ_CHECK(std::isnan(Value) ? std::isnan(Read) : Read == Value);
		}
		else
		{
			FUZZ_CHECK(Read == Value);
		}
	}

	template <typename T>
	void CheckInteger(const FString& Text)
	{
		const TCHAR* Buffer = *Text;
		T Value{};
		if (!TPropertyTraits<T>::ImportText(Buffer, Value, false))
		{
			return;
		}
		// The value token as the import reads it (a quoted value loses its quotes).
		const TCHAR* TokenBuffer = *Text;
		FString Token;
		FUZZ_CHECK(ReadValueToken(TokenBuffer, Token, false));
		bool bNegative = false;
		uint64 Magnitude = 0;
		FUZZ_CHECK(ReferenceInteger(Token.ToStdString(), bNegative, Magnitude));
		if constexpr (std::is_signed_v<T>)
		{
			FUZZ_CHECK(bNegative ? (Magnitude <= (uint64)std::numeric_limits<T>::max() + 1 && (int64)Value == -(int64)(Magnitude - 1) - 1) : (uint64)(int64)Value == Magnitude);
		}
		else
		{
			FUZZ_CHECK((uint64)Value == Magnitude && (!bNegative || Magnitude == 0));
		}
		CheckReadsBack(Value);
	}

	template <typename T>
	void CheckFloat(const FString& Text)
	{
		const TCHAR* Buffer = *Text;
		T Value{};
		if (!TPropertyTraits<T>::ImportText(Buffer, Value, false))
		{
			return;
		}
		// Any number the C library reads, non-finite ones too; what is exported reads back as itself.
		CheckReadsBack(Value);
	}

	void CheckBool(const FString& Text)
	{
		const TCHAR* Buffer = *Text;
		bool Value = false;
		if (TPropertyTraits<bool>::ImportText(Buffer, Value, false))
		{
			// One of the words or digits a boolean is written with, at most "False" long.
			const TCHAR* TokenBuffer = *Text;
			FString Token;
			FUZZ_CHECK(ReadValueToken(TokenBuffer, Token, false) && Token.TrimStartAndEnd().Len() <= 5);
		}
	}

	/** A delimited list of values as a struct's or array's text holds them: each token on its own. */
	void CheckDelimited(const FString& Text)
	{
		const TCHAR* Buffer = *Text;
		for (int32 Token = 0; Token < 64 && *Buffer != TEXT('\0'); ++Token)
		{
			const TCHAR* Before = Buffer;
			int32 Value = 0;
			const bool bRead = TPropertyTraits<int32>::ImportText(Buffer, Value, true);
			FUZZ_CHECK(Buffer >= Before && Buffer <= *Text + Text.Len());
			if (!bRead || Buffer == Before) { break; }
			if (*Buffer == TEXT(',')) { ++Buffer; }
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size < 1 || Size > 512)
	{
		return 0;
	}
	FString Text;
	for (size_t Index = 1; Index < Size; ++Index)
	{
		Text.AppendChar(Data[Index] == 0 ? (TCHAR)1 : (TCHAR)Data[Index]);
	}
	switch (Data[0] % 10)
	{
	case 0: CheckInteger<int8>(Text); break;
	case 1: CheckInteger<uint8>(Text); break;
	case 2: CheckInteger<int32>(Text); break;
	case 3: CheckInteger<uint32>(Text); break;
	case 4: CheckInteger<int64>(Text); break;
	case 5: CheckInteger<uint64>(Text); break;
	case 6: CheckFloat<float>(Text); break;
	case 7: CheckFloat<double>(Text); break;
	case 8: CheckBool(Text); break;
	default: CheckDelimited(Text); break;
	}
	return 0;
}
