// UWidget: the base of every UI element. A widget lives in the widget tree of a user widget
// (its outer), may sit in a panel's slot, and has a visibility.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Components/SlateWrapperTypes.h"
#include "Widget.generated.h"

class APlayerController;
class UGameInstance;
class ULocalPlayer;
class UPanelSlot;
class UPanelWidget;
class UUserWidget;

UCLASS(Abstract)
class UMG_API UWidget : public UObject
{
	GENERATED_BODY()

public:
	/** The slot of the panel this widget is in; null when it has no parent. */
	UPROPERTY(Transient)
	TObjectPtr<UPanelSlot> Slot;

	UFUNCTION(BlueprintCallable, Category = "Widget")
	virtual void SetVisibility(ESlateVisibility InVisibility);
	UFUNCTION(BlueprintPure, Category = "Widget")
	ESlateVisibility GetVisibility() const { return Visibility; }
	/** True when the widget is shown (Visible or one of the hit-test-invisible states). */
	UFUNCTION(BlueprintPure, Category = "Widget")
	bool IsVisible() const;

	/** The panel this widget is in; null when none. */
	UPanelWidget* GetParent() const;
	/** Takes the widget out of its panel (a user widget also leaves the viewport). */
	UFUNCTION(BlueprintCallable, Category = "Widget")
	virtual void RemoveFromParent();

	/** The player this UI belongs to: that of the user widget whose tree holds this widget. */
	virtual APlayerController* GetOwningPlayer() const;
	virtual ULocalPlayer* GetOwningLocalPlayer() const;
	/** The game instance of the widget's world (or the one it was created in). */
	UGameInstance* GetGameInstance() const;
	template <typename T>
	T* GetGameInstance() const { return Cast<T>(GetGameInstance()); }

protected:
	/** The user widget whose tree holds this widget; null for a widget outside any tree. */
	UUserWidget* GetOwningUserWidget() const;

	UPROPERTY(EditAnywhere, Category = "Behavior")
	ESlateVisibility Visibility = ESlateVisibility::Visible;
};
