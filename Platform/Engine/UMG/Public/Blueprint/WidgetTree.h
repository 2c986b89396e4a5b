// UWidgetTree: the widgets of one user widget, under one root. Every widget of the tree has the
// tree as its outer, so its object path is "<user widget path>.WidgetTree.<widget name>".
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Templates/SubclassOf.h"
#include "Components/Widget.h"
#include "WidgetTree.generated.h"

class UUserWidget;

UCLASS()
class UMG_API UWidgetTree : public UObject
{
	GENERATED_BODY()

public:
	/** The top widget; the others hang below it in panels. */
	UPROPERTY(Transient)
	TObjectPtr<UWidget> RootWidget;

	/** The widget of that name reachable from the root; null when none. */
	UWidget* FindWidget(const FName& Name) const;
	template <typename WidgetT>
	WidgetT* FindWidget(const FName& Name) const { return Cast<WidgetT>(FindWidget(Name)); }

	/** Every widget reachable from the root, parents before their children. */
	void GetAllWidgets(TArray<UWidget*>& Widgets) const;
	void ForEachWidget(TFunctionRef<void(UWidget*)> Predicate) const;

	/** Creates a widget of the class in this tree (a user widget is initialized, with this tree's owner). */
	template <typename WidgetT>
	WidgetT* ConstructWidget(TSubclassOf<UWidget> WidgetClass = WidgetT::StaticClass(), FName WidgetName = NAME_None)
	{
		return Cast<WidgetT>(ConstructWidgetInternal(WidgetClass, WidgetName));
	}

private:
	UWidget* ConstructWidgetInternal(UClass* WidgetClass, FName WidgetName);
};
