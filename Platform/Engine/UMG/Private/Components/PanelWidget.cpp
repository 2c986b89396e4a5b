/*
 * Keeps the links between a panel, its slots and their children consistent: a slot points to its
 * panel and child, and the child points back to the slot. AddChild sets these links and
 * RemoveChildAt undoes them; the other removals end up there. Indices are positions in Slots, so
 * removing child 0 turns child 1 into child 0.
 */
#include "Components/PanelWidget.h"
#include "Components/PanelSlot.h"

UWidget* UPanelWidget::GetChildAt(int32 Index) const
{
	return (Slots.IsValidIndex(Index) && Slots[Index]) ? Slots[Index]->Content.Get() : nullptr;
}

TArray<UWidget*> UPanelWidget::GetAllChildren() const
{
	TArray<UWidget*> Children;
	for (const TObjectPtr<UPanelSlot>& PanelSlot : Slots)
	{
		// Empty slots are skipped, so positions in the result can differ from slot indices.
		if (PanelSlot && PanelSlot->Content)
		{
			Children.Add(PanelSlot->Content.Get());
		}
	}
	return Children;
}

int32 UPanelWidget::GetChildIndex(const UWidget* Content) const
{
	if (Content == nullptr)
	{
		return INDEX_NONE;
	}
	for (int32 Index = 0; Index < Slots.Num(); ++Index)
	{
		if (Slots[Index] && Slots[Index]->Content.Get() == Content)
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

UPanelSlot* UPanelWidget::AddChild(UWidget* Content)
{
	// Checked before the widget is detached, so a refused widget stays in its current panel.
	if (Content == nullptr || Content == this || (!bCanHaveMultipleChildren && GetChildrenCount() > 0))
	{
		return nullptr;
	}
	// A widget is in one place at a time.
	Content->RemoveFromParent();

	UPanelSlot* PanelSlot = NewObject<UPanelSlot>(this, GetSlotClass());
	if (PanelSlot == nullptr)
	{
		return nullptr;
	}
	PanelSlot->Parent = this;
	PanelSlot->Content = Content;
	Content->Slot = PanelSlot;
	Slots.Add(PanelSlot);
	return PanelSlot;
}

bool UPanelWidget::RemoveChildAt(int32 Index)
{
	if (!Slots.IsValidIndex(Index))
	{
		return false;
	}
	UPanelSlot* PanelSlot = Slots[Index];
	Slots.RemoveAt(Index);
	if (PanelSlot != nullptr)
	{
		// Clears the back link only if it still names this slot, so a link to another slot
		// survives.
		if (PanelSlot->Content && PanelSlot->Content->Slot.Get() == PanelSlot)
		{
			PanelSlot->Content->Slot = nullptr;
		}
		PanelSlot->Content = nullptr;
		PanelSlot->Parent = nullptr;
		PanelSlot->ConditionalBeginDestroy();
	}
	return true;
}

bool UPanelWidget::RemoveChild(UWidget* Content)
{
	// For a widget that is not here the index is INDEX_NONE, which RemoveChildAt turns into false.
	return RemoveChildAt(GetChildIndex(Content));
}

void UPanelWidget::ClearChildren()
{
	while (Slots.Num() > 0)
	{
		RemoveChildAt(Slots.Num() - 1);
	}
}

UClass* UPanelWidget::GetSlotClass() const
{
	return UPanelSlot::StaticClass();
}
