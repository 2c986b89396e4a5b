// UTextBlock: a piece of text on screen.
#pragma once

#include "CoreMinimal.h"
#include "Components/Widget.h"
#include "Fonts/SlateFontInfo.h"
#include "Framework/Text/TextLayout.h"
#include "Styling/SlateColor.h"
#include "TextBlock.generated.h"

// Holds text and its look as plain values. Unlike the editable text box, it raises no event when
// the text changes.
UCLASS()
class UMG_API UTextBlock : public UWidget
{
	GENERATED_BODY()

public:
	// Virtual, so a subclass can react to or alter new text; code that writes Text directly
	// bypasses such an override.
	UFUNCTION(BlueprintCallable, Category = "Widget")
	virtual void SetText(FText InText) { Text = InText; }
	UFUNCTION(BlueprintPure, Category = "Widget")
	FText GetText() const { return Text; }

	void SetColorAndOpacity(FSlateColor InColorAndOpacity) { ColorAndOpacity = InColorAndOpacity; }
	// Returns a reference to the member, so a caller that keeps it sees later changes; copy it to
	// hold on to the old colour.
	const FSlateColor& GetColorAndOpacity() const { return ColorAndOpacity; }

	void SetFont(FSlateFontInfo InFontInfo) { Font = InFontInfo; }
	const FSlateFontInfo& GetFont() const { return Font; }

	void SetJustification(ETextJustify::Type InJustification) { Justification = InJustification; }
	ETextJustify::Type GetJustification() const { return Justification; }

protected:
	/** The text shown. */
	UPROPERTY(EditAnywhere, Category = "Content")
	FText Text;

	// White until set, and not exposed to the editor because it is no UPROPERTY.
	FSlateColor ColorAndOpacity = FSlateColor(FLinearColor::White);
	/** The text block's default font: the engine's regular face at 24 points. */
	FSlateFontInfo Font;
	ETextJustify::Type Justification = ETextJustify::Left;
};
