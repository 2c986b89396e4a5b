// FGeometry: where a widget is on screen this frame. Widgets here are laid out only as far as
// a viewport widget covers its viewport, so a geometry is a position, a size and a scale.
#pragma once

#include "CoreMinimal.h"
#include "Math/Color.h"
#include "Math/Vector2D.h"

struct FGeometry
{
	FGeometry() = default;
	FGeometry(const FVector2D& InAbsolutePosition, const FVector2D& InLocalSize, float InScale = 1.0f)
		: LocalSize(InLocalSize), AbsolutePosition(InAbsolutePosition), Scale(InScale) {}

	/** Size in the widget's own (unscaled) units. */
	const FVector2D& GetLocalSize() const { return LocalSize; }
	/** Size in pixels on screen. */
	FVector2D GetAbsoluteSize() const { return LocalSize * Scale; }
	/** Top-left corner in pixels on screen. */
	const FVector2D& GetAbsolutePosition() const { return AbsolutePosition; }

	FVector2D LocalSize = FVector2D::ZeroVector;
	FVector2D AbsolutePosition = FVector2D::ZeroVector;
	float Scale = 1.0f;
};
