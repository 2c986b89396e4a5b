// FSlateColor: a widget colour. Here it is always a specified linear colour (no style lookup).
#pragma once

#include "CoreMinimal.h"
#include "Math/Color.h"
#include "Math/Vector2D.h"

struct FSlateColor
{
	FSlateColor() = default;
	FSlateColor(const FLinearColor& InColor) : SpecifiedColor(InColor) {}

	const FLinearColor& GetSpecifiedColor() const { return SpecifiedColor; }
	bool IsColorSpecified() const { return true; }

	bool operator==(const FSlateColor& Other) const { return SpecifiedColor == Other.SpecifiedColor; }
	bool operator!=(const FSlateColor& Other) const { return !(*this == Other); }

private:
	FLinearColor SpecifiedColor = FLinearColor::White;
};
