// UFont: a font the canvas draws with. There is no rasteriser here: a font is its size, and its
// text metrics are those of a fixed-pitch face (every character the same advance), which is all
// that layout code needs to place text and all that a test needs to predict where it went.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Font.generated.h"

UCLASS()
class ENGINE_API UFont : public UObject
{
	GENERATED_BODY()

public:
	/** The point size of the face; the metrics below scale with it. */
	UPROPERTY(EditAnywhere, Category = "Font")
	int32 LegacyFontSize = 10;

	/** Advance and height of one character (a UTF-8 continuation byte advances 0), in pixels at scale 1. */
	void GetCharSize(TCHAR InCh, float& Width, float& Height) const;
	/** Height of one line of text, in pixels at scale 1. */
	float GetMaxCharHeight() const;
	/** Width of the widest line of Text, in pixels at scale 1 (lines split at '\n'). */
	int32 GetStringSize(const TCHAR* Text) const;
	/** Height of Text (one line height per line; an empty text is 0), in pixels at scale 1. */
	int32 GetStringHeightSize(const TCHAR* Text) const;
};
