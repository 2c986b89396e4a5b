/*
 * Finds what a widget belongs to along two separate chains: Slot leads to the parent panel, and
 * the outers lead through the widget tree to the owning user widget. Player lookups are forwarded
 * to that user widget, so in this base class they give null outside a tree.
 */
#include "Components/Widget.h"
#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetTree.h"
#include "Components/PanelSlot.h"
#include "Components/PanelWidget.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "UMGPrivate.h"

DEFINE_LOG_CATEGORY(LogUMG);

void UWidget::SetVisibility(ESlateVisibility InVisibility)
{
	Visibility = InVisibility;
}

bool UWidget::IsVisible() const
{
	return Visibility == ESlateVisibility::Visible || Visibility == ESlateVisibility::HitTestInvisible
		|| Visibility == ESlateVisibility::SelfHitTestInvisible;
}

UPanelWidget* UWidget::GetParent() const
{
	return Slot ? Slot->Parent.Get() : nullptr;
}

void UWidget::RemoveFromParent()
{
	if (UPanelWidget* Parent = GetParent())
	{
		// The panel also clears this widget's Slot, so GetParent returns null afterwards.
		Parent->RemoveChild(this);
	}
}

UUserWidget* UWidget::GetOwningUserWidget() const
{
	// Only the direct outer is tested, so a widget created with some other outer has no owning
	// user widget, even if it sits in a panel.
	const UWidgetTree* Tree = Cast<UWidgetTree>(GetOuter());
	return Tree ? Cast<UUserWidget>(Tree->GetOuter()) : nullptr;
}

APlayerController* UWidget::GetOwningPlayer() const
{
	const UUserWidget* Owner = GetOwningUserWidget();
	return Owner ? Owner->GetOwningPlayer() : nullptr;
}

ULocalPlayer* UWidget::GetOwningLocalPlayer() const
{
	const UUserWidget* Owner = GetOwningUserWidget();
	return Owner ? Owner->GetOwningLocalPlayer() : nullptr;
}

UGameInstance* UWidget::GetGameInstance() const
{
	if (const UWorld* World = GetWorld())
	{
		if (UGameInstance* GameInstance = World->GetGameInstance())
		{
			return GameInstance;
		}
	}
	// Reached when there is no world or the world has no game instance.
	return GetTypedOuter<UGameInstance>();
}
