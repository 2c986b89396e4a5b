// UCheckBox: a box the player ticks or clears.
#pragma once

#include "CoreMinimal.h"
#include "Components/ContentWidget.h"
#include "Styling/SlateTypes.h"
#include "UObject/ScriptDelegates.h"
#include "CheckBox.generated.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnCheckBoxComponentStateChanged, bool, bIsChecked);

UCLASS()
class UMG_API UCheckBox : public UContentWidget
{
	GENERATED_BODY()

public:
	/** Raised when the player toggles the box; setting the state from code does not raise it. */
	UPROPERTY(BlueprintAssignable, Category = "CheckBox|Event")
	FOnCheckBoxComponentStateChanged OnCheckStateChanged;

	UFUNCTION(BlueprintPure, Category = "Widget")
	bool IsChecked() const { return CheckedState == ECheckBoxState::Checked; }
	UFUNCTION(BlueprintPure, Category = "Widget")
	ECheckBoxState GetCheckedState() const { return CheckedState; }

	UFUNCTION(BlueprintCallable, Category = "Widget")
	void SetIsChecked(bool InIsChecked) { CheckedState = InIsChecked ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; }
	UFUNCTION(BlueprintCallable, Category = "Widget")
	void SetCheckedState(ECheckBoxState InCheckedState) { CheckedState = InCheckedState; }

	/** What a click of the player does: ticks an unticked or undetermined box, clears a ticked one, and raises OnCheckStateChanged. */
	void HandleUserToggle();

protected:
	UPROPERTY(EditAnywhere, Category = "Appearance")
	ECheckBoxState CheckedState = ECheckBoxState::Unchecked;
};
