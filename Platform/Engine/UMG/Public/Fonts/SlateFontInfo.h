// FSlateFontInfo: the font a text widget uses, by typeface name and size.
#pragma once

#include "CoreMinimal.h"

struct FSlateFontInfo
{
	FSlateFontInfo() = default;
	FSlateFontInfo(FName InTypefaceFontName, float InSize) : TypefaceFontName(InTypefaceFontName), Size(InSize) {}

	/** The typeface of the font family ("Regular", "Bold", ...). */
	FName TypefaceFontName = FName(TEXT("Regular"));
	/** Size in points. */
	float Size = 24.0f;

	bool operator==(const FSlateFontInfo& Other) const { return TypefaceFontName == Other.TypefaceFontName && Size == Other.Size; }
	bool operator!=(const FSlateFontInfo& Other) const { return !(*this == Other); }
};
