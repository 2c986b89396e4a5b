#include "Logging/LogText.h"

#include "Math/UnrealMathUtility.h"

namespace
{
	/** Code points that act on how the text around them shows: C1, the line and paragraph separators, and the bidirectional marks and controls. */
	bool IsHiddenControl(uint32 CodePoint)
	{
		return (CodePoint >= 0x80 && CodePoint <= 0x9F) || CodePoint == 0x061C || CodePoint == 0x200E || CodePoint == 0x200F
			|| CodePoint == 0x2028 || CodePoint == 0x2029 || (CodePoint >= 0x202A && CodePoint <= 0x202E) || (CodePoint >= 0x2066 && CodePoint <= 0x2069);
	}

	/** The length of the well-formed UTF-8 sequence at Index (no overlong form, no surrogate, at most U+10FFFF), with its code point; 0 when there is none. */
	int32 ReadUtf8(const FString& Text, int32 Index, uint32& OutCodePoint)
	{
		const uint8 Lead = (uint8)Text[Index];
		int32 Length = 0;
		uint8 Low = 0x80;
		uint8 High = 0xBF;
		if (Lead >= 0xC2 && Lead <= 0xDF) { Length = 2; OutCodePoint = Lead & 0x1F; }
		else if (Lead >= 0xE0 && Lead <= 0xEF) { Length = 3; OutCodePoint = Lead & 0x0F; Low = Lead == 0xE0 ? 0xA0 : 0x80; High = Lead == 0xED ? 0x9F : 0xBF; }
		else if (Lead >= 0xF0 && Lead <= 0xF4) { Length = 4; OutCodePoint = Lead & 0x07; Low = Lead == 0xF0 ? 0x90 : 0x80; High = Lead == 0xF4 ? 0x8F : 0xBF; }
		else { return 0; }
		if (Index + Length > Text.Len()) { return 0; }
		for (int32 Offset = 1; Offset < Length; ++Offset)
		{
			const uint8 Next = (uint8)Text[Index + Offset];
			if (Next < (Offset == 1 ? Low : 0x80) || Next > (Offset == 1 ? High : 0xBF)) { return 0; }
			OutCodePoint = (OutCodePoint << 6) | (Next & 0x3F);
		}
		return Length;
	}
}

FString EscapeForLog(const FString& Text, int32 MaxChars)
{
	FString Shown;
	Shown.Reserve(MaxChars < Text.Len() ? FMath::Max(MaxChars, 0) : Text.Len());
	int32 Index = 0;
	for (int32 Chars = 0; Index < Text.Len() && Chars < MaxChars; ++Chars)
	{
		const uint8 Char = (uint8)Text[Index];
		if (Char < 0x80)
		{
			switch (Char)
			{
			case '\t': Shown += TEXT("\\t"); break;
			case '\n': Shown += TEXT("\\n"); break;
			case '\v': Shown += TEXT("\\v"); break;
			case '\f': Shown += TEXT("\\f"); break;
			case '\r': Shown += TEXT("\\r"); break;
			case '\\': Shown += TEXT("\\\\"); break;
			default:
				if (Char < 0x20 || Char == 0x7F) { Shown += FString::Printf(TEXT("\\x%02X"), (uint32)Char); }
				else { Shown.AppendChar(Text[Index]); }
				break;
			}
			++Index;
			continue;
		}
		uint32 CodePoint = 0;
		const int32 Length = ReadUtf8(Text, Index, CodePoint);
		if (Length == 0)
		{
			// A lone byte of 0x80 to 0x9F is a C1 control to a terminal that reads 8-bit text.
			Shown += FString::Printf(TEXT("\\x%02X"), (uint32)Char);
			++Index;
		}
		else if (IsHiddenControl(CodePoint))
		{
			Shown += FString::Printf(TEXT("\\u%04X"), CodePoint);
			Index += Length;
		}
		else
		{
			for (const int32 End = Index + Length; Index < End; ++Index) { Shown.AppendChar(Text[Index]); }
		}
	}
	if (Index < Text.Len())
	{
		const int32 Left = Text.Len() - Index;
		Shown += FString::Printf(TEXT("\\...(%d more %s)"), Left, Left == 1 ? TEXT("byte") : TEXT("bytes"));
	}
	return Shown;
}
