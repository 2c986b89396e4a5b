// UBorder: a content widget with a coloured background brush.
#pragma once

#include "CoreMinimal.h"
#include "Math/Color.h"
#include "Math/Vector2D.h"
#include "Components/ContentWidget.h"
#include "Types/SlateEnums.h"
#include "Border.generated.h"

// Inherits the single-child rule and SetContent from UContentWidget and adds appearance values
// only. The setters just store what they are given: they raise no event and do not touch the
// child.
UCLASS()
class UMG_API UBorder : public UContentWidget
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintCallable, Category = "Appearance")
	void SetBrushColor(FLinearColor InBrushColor) { BrushColor = InBrushColor; }
	UFUNCTION(BlueprintPure, Category = "Appearance")
	FLinearColor GetBrushColor() const { return BrushColor; }

	// Independent of the brush colour: setting one leaves the other as it was, and the child's own
	// colour is not rewritten.
	UFUNCTION(BlueprintCallable, Category = "Appearance")
	void SetContentColorAndOpacity(FLinearColor InContentColorAndOpacity) { ContentColorAndOpacity = InContentColorAndOpacity; }
	FLinearColor GetContentColorAndOpacity() const { return ContentColorAndOpacity; }

	// The alignment accessors are not UFUNCTIONs, so Blueprints cannot call them.
	void SetHorizontalAlignment(EHorizontalAlignment InHorizontalAlignment) { HorizontalAlignment = InHorizontalAlignment; }
	EHorizontalAlignment GetHorizontalAlignment() const { return HorizontalAlignment; }
	void SetVerticalAlignment(EVerticalAlignment InVerticalAlignment) { VerticalAlignment = InVerticalAlignment; }
	EVerticalAlignment GetVerticalAlignment() const { return VerticalAlignment; }

protected:
	/** Colour (and opacity) of the background brush. */
	UPROPERTY(EditAnywhere, Category = "Appearance")
	FLinearColor BrushColor = FLinearColor::White;

	/** Colour the content is tinted with. */
	UPROPERTY(EditAnywhere, Category = "Content")
	FLinearColor ContentColorAndOpacity = FLinearColor::White;

	// Without UPROPERTY the alignments are not editable in the details panel; C++ code changes
	// them through the setters, starting from fill on both axes.
	EHorizontalAlignment HorizontalAlignment = HAlign_Fill;
	EVerticalAlignment VerticalAlignment = VAlign_Fill;
};
