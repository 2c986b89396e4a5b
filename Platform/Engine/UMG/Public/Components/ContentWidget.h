// UContentWidget: a panel with at most one child, its content.
#pragma once

#include "CoreMinimal.h"
#include "Components/PanelWidget.h"
#include "ContentWidget.generated.h"

UCLASS(Abstract)
class UMG_API UContentWidget : public UPanelWidget
{
	GENERATED_BODY()

public:
	UContentWidget();

	UFUNCTION(BlueprintPure, Category = "Panel")
	UWidget* GetContent() const { return GetChildAt(0); }
	/** Replaces the content (null clears it); returns the new content's slot. */
	UFUNCTION(BlueprintCallable, Category = "Panel")
	UPanelSlot* SetContent(UWidget* Content);
	UFUNCTION(BlueprintPure, Category = "Panel")
	UPanelSlot* GetContentSlot() const { return Slots.Num() > 0 ? Slots[0].Get() : nullptr; }
};
