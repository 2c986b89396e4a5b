// UPanelWidget: a widget that holds others, each in a slot, in order.
#pragma once

#include "CoreMinimal.h"
#include "Components/Widget.h"
#include "PanelWidget.generated.h"

class UPanelSlot;

UCLASS(Abstract)
class UMG_API UPanelWidget : public UWidget
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintPure, Category = "Widget|Panel")
	int32 GetChildrenCount() const { return Slots.Num(); }
	UFUNCTION(BlueprintPure, Category = "Widget|Panel")
	UWidget* GetChildAt(int32 Index) const;
	TArray<UWidget*> GetAllChildren() const;
	UFUNCTION(BlueprintPure, Category = "Widget|Panel")
	int32 GetChildIndex(const UWidget* Content) const;
	UFUNCTION(BlueprintPure, Category = "Widget|Panel")
	bool HasChild(UWidget* Content) const { return GetChildIndex(Content) != INDEX_NONE; }

	/**
	 * Adds the widget in a new slot, taking it out of any panel it is in. Null (nothing added)
	 * for a null widget, or when the panel holds one child only and has one.
	 */
	UFUNCTION(BlueprintCallable, Category = "Widget|Panel")
	UPanelSlot* AddChild(UWidget* Content);
	UFUNCTION(BlueprintCallable, Category = "Widget|Panel")
	bool RemoveChildAt(int32 Index);
	UFUNCTION(BlueprintCallable, Category = "Widget|Panel")
	bool RemoveChild(UWidget* Content);
	UFUNCTION(BlueprintCallable, Category = "Widget|Panel")
	void ClearChildren();

	bool CanHaveMultipleChildren() const { return bCanHaveMultipleChildren; }

protected:
	/** The slot class of this panel; subclasses with their own slot settings return theirs. */
	virtual UClass* GetSlotClass() const;

	UPROPERTY(Transient)
	TArray<TObjectPtr<UPanelSlot>> Slots;

	bool bCanHaveMultipleChildren = true;
};
