/*
 * Measures text from the font size alone, without glyph data. Width counts characters rather than
 * bytes, and the string functions treat a newline as the start of a line.
 */
#include "Engine/Font.h"

namespace
{
	// Whole-pixel metrics, as a bitmap face has: 0.6 of the size per character, 1.2 per line.
	int32 CharAdvance(int32 FontSize) { return (FMath::Max(FontSize, 1) * 3 + 2) / 5; }
	// Adding 2 before dividing by 5 rounds to the nearest pixel: size 8 gives 50 / 5 = 10 for 9.6.
	int32 LineHeight(int32 FontSize) { return (FMath::Max(FontSize, 1) * 6 + 2) / 5; }
	// UTF-8 bytes after a character's first have the form 10xxxxxx and add no width.
	bool IsContinuationByte(TCHAR Ch) { return ((uint8)Ch & 0xC0) == 0x80; }
}

void UFont::GetCharSize(TCHAR InCh, float& Width, float& Height) const
{
	Width = IsContinuationByte(InCh) ? 0.0f : (float)CharAdvance(LegacyFontSize);
	Height = (float)LineHeight(LegacyFontSize);
}

float UFont::GetMaxCharHeight() const
{
	return (float)LineHeight(LegacyFontSize);
}

int32 UFont::GetStringSize(const TCHAR* Text) const
{
	int32 Widest = 0;
	int32 Line = 0;
	for (const TCHAR* Ch = Text; Ch != nullptr && *Ch != '\0'; ++Ch)
	{
		if (*Ch == '\n')
		{
			Line = 0;
			continue;
		}
		if (!IsContinuationByte(*Ch))
		{
			Line += CharAdvance(LegacyFontSize);
			Widest = FMath::Max(Widest, Line);
		}
	}
	return Widest;
}

int32 UFont::GetStringHeightSize(const TCHAR* Text) const
{
	if (Text == nullptr || *Text == '\0')
	{
		return 0;
	}
	// Text ending in a newline counts the empty last line too.
	int32 Lines = 1;
	for (const TCHAR* Ch = Text; Ch != nullptr && *Ch != '\0'; ++Ch)
	{
		Lines += *Ch == '\n' ? 1 : 0;
	}
	return Lines * LineHeight(LegacyFontSize);
}
