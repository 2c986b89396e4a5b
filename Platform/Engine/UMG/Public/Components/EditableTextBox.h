// UEditableTextBox: a one-line text field the player types into, optionally masked as a
// password.
#pragma once

#include "CoreMinimal.h"
#include "Components/Widget.h"
#include "UObject/ScriptDelegates.h"
#include "EditableTextBox.generated.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnEditableTextBoxChangedEvent, const FText&, Text);

UCLASS()
class UMG_API UEditableTextBox : public UWidget
{
	GENERATED_BODY()

public:
	/** Raised whenever the text changes, typed or set. */
	UPROPERTY(BlueprintAssignable, Category = "TextBox|Event")
	FOnEditableTextBoxChangedEvent OnTextChanged;

	/** Replaces the text; OnTextChanged is raised when it differs from the old one. */
	UFUNCTION(BlueprintCallable, Category = "Widget")
	void SetText(FText InText);
	/** The text as typed (a password box masks only what is drawn). */
	UFUNCTION(BlueprintPure, Category = "Widget")
	FText GetText() const { return Text; }

	UFUNCTION(BlueprintCallable, Category = "Widget")
	void SetHintText(FText InText) { HintText = InText; }
	FText GetHintText() const { return HintText; }

	UFUNCTION(BlueprintCallable, Category = "Widget")
	void SetIsPassword(bool InbIsPassword) { IsPassword = InbIsPassword; }
	bool GetIsPassword() const { return IsPassword; }

	UFUNCTION(BlueprintCallable, Category = "Widget")
	void SetIsReadOnly(bool bReadOnly) { IsReadOnly = bReadOnly; }
	bool GetIsReadOnly() const { return IsReadOnly; }

protected:
	/** The text in the box. */
	UPROPERTY(EditAnywhere, Category = "Content")
	FText Text;

	/** Shown greyed while the box is empty. */
	UPROPERTY(EditAnywhere, Category = "Content")
	FText HintText;

	/** Draw the text masked. */
	UPROPERTY(EditAnywhere, Category = "Appearance")
	bool IsPassword = false;

	/** The player cannot change the text (code still can). */
	UPROPERTY(EditAnywhere, Category = "Behavior")
	bool IsReadOnly = false;
};
