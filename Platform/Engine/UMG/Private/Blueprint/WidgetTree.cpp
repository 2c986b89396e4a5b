/*
 * Walks the widgets below the root depth-first and creates new ones with the tree as their outer.
 * FindWidget and GetAllWidgets both go through ForEachWidget, which starts each walk with an empty
 * visited set. Construction attaches nothing: a new widget is found by these walks only once it is
 * the root or sits in a panel below it.
 */
#include "Blueprint/WidgetTree.h"
#include "Blueprint/UserWidget.h"
#include "Components/PanelWidget.h"
#include "UMGPrivate.h"

namespace
{
	void VisitWidget(UWidget* Widget, TFunctionRef<void(UWidget*)> Predicate, TSet<const UWidget*>& Visited)
	{
		if (Widget == nullptr || Visited.Contains(Widget))
		{
			return;
		}
		Visited.Add(Widget);
		Predicate(Widget);
		// A nested user widget is not a panel, so the widgets of its own tree are not visited.
		if (const UPanelWidget* Panel = Cast<UPanelWidget>(Widget))
		{
			for (UWidget* Child : Panel->GetAllChildren())
			{
				VisitWidget(Child, Predicate, Visited);
			}
		}
	}
}

UWidget* UWidgetTree::FindWidget(const FName& Name) const
{
	UWidget* Found = nullptr;
	ForEachWidget([&](UWidget* Widget)
	{
		// The walk cannot stop early, so the null check keeps the first match.
		if (Found == nullptr && Widget->GetFName() == Name)
		{
			Found = Widget;
		}
	});
	return Found;
}

void UWidgetTree::GetAllWidgets(TArray<UWidget*>& Widgets) const
{
	// Appends; what the array already held stays.
	ForEachWidget([&](UWidget* Widget) { Widgets.Add(Widget); });
}

void UWidgetTree::ForEachWidget(TFunctionRef<void(UWidget*)> Predicate) const
{
	TSet<const UWidget*> Visited;
	VisitWidget(RootWidget.Get(), Predicate, Visited);
}

UWidget* UWidgetTree::ConstructWidgetInternal(UClass* WidgetClass, FName WidgetName)
{
	if (WidgetClass == nullptr || !WidgetClass->IsChildOf(UWidget::StaticClass()))
	{
		UE_LOG(LogUMG, Error, TEXT("ConstructWidget: %s is not a widget class."), WidgetClass ? *WidgetClass->GetName() : TEXT("None"));
		return nullptr;
	}
	if (WidgetClass->IsChildOf(UUserWidget::StaticClass()))
	{
		return UUserWidget::CreateWidgetInstance(*this, WidgetClass, WidgetName);
	}
	return NewObject<UWidget>(this, WidgetClass, WidgetName, RF_Transactional);
}
