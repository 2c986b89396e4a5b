// Widgets the UMG tests create: a login form whose tree is built by its constructor, and a
// status overlay whose tree is built in NativeOnInitialized, each counting its lifecycle calls.
#pragma once

#include "CoreMinimal.h"
#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetTree.h"
#include "Components/Border.h"
#include "Components/CheckBox.h"
#include "Components/EditableTextBox.h"
#include "Components/TextBlock.h"
#include "Components/VerticalBox.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Engine/WorldContext.h"
#include "UMGTestWidgets.generated.h"

/** Counts what the viewport and the engine call on a user widget. */
struct FWidgetCalls
{
	// Plain counters that the widgets below raise from their own overrides. Because they count
	// calls and not states, a test can tell a widget shown twice from one shown once.
	int32 Initialized = 0;
	int32 Constructed = 0;
	int32 Destructed = 0;
	int32 Ticks = 0;
	/** The geometry's size at the last tick. */
	FVector2D LastTickSize = FVector2D::ZeroVector;
};

UCLASS()
class UTestLoginWidget : public UUserWidget
{
	GENERATED_BODY()

public:
	// Builds the tree in the constructor, so it already exists when initialization binds the
	// members below. The names passed to ConstructWidget must equal the member names, or the
	// binding finds nothing. Root ends up with three children, in the order PlayerName, Password,
	// RememberMe, and a test relies on that count.
	UTestLoginWidget()
	{
		UVerticalBox* Root = WidgetTree->ConstructWidget<UVerticalBox>(UVerticalBox::StaticClass(), TEXT("Root"));
		WidgetTree->RootWidget = Root;
		Root->AddChild(WidgetTree->ConstructWidget<UEditableTextBox>(UEditableTextBox::StaticClass(), TEXT("PlayerName")));
		UEditableTextBox* PasswordBox = WidgetTree->ConstructWidget<UEditableTextBox>(UEditableTextBox::StaticClass(), TEXT("Password"));
		PasswordBox->SetIsPassword(true);
		Root->AddChild(PasswordBox);
		Root->AddChild(WidgetTree->ConstructWidget<UCheckBox>(UCheckBox::StaticClass(), TEXT("RememberMe")));
	}

	// BindWidget ties this member to the tree widget of the same name. The constructor above
	// doesn't assign it.
	UPROPERTY(meta = (BindWidget))
	TObjectPtr<UEditableTextBox> PlayerName;

	UPROPERTY(meta = (BindWidget))
	TObjectPtr<UEditableTextBox> Password;

	UPROPERTY(meta = (BindWidget))
	TObjectPtr<UCheckBox> RememberMe;

	UFUNCTION()
	void HandlePlayerNameChanged(const FText& Text) { ChangedNames.Add(Text.ToString()); }

	UFUNCTION()
	void HandleRememberMeChanged(bool bIsChecked) { RememberMeEvents.Add(bIsChecked); }

	FWidgetCalls Calls;
	TArray<FString> ChangedNames;
	TArray<bool> RememberMeEvents;

protected:
	// Attaches the handlers here because this runs once per widget, while NativeConstruct runs
	// again at each showing and would attach them repeatedly. Handlers go only on members that
	// were bound.
	virtual void NativeOnInitialized() override
	{
		++Calls.Initialized;
		if (PlayerName)
		{
			PlayerName->OnTextChanged.AddDynamic(this, &UTestLoginWidget::HandlePlayerNameChanged);
		}
		if (RememberMe)
		{
			RememberMe->OnCheckStateChanged.AddDynamic(this, &UTestLoginWidget::HandleRememberMeChanged);
		}
	}
	virtual void NativeConstruct() override { ++Calls.Constructed; }
	virtual void NativeDestruct() override { ++Calls.Destructed; }
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override
	{
		Super::NativeTick(MyGeometry, InDeltaTime);
		++Calls.Ticks;
	}
};

UCLASS()
class UTestOverlayWidget : public UUserWidget
{
	GENERATED_BODY()

public:
	// Assigned in NativeOnInitialized, so it is null until the widget has been initialized.
	UPROPERTY(Transient)
	TObjectPtr<UTextBlock> StatusText;

	FWidgetCalls Calls;

protected:
	virtual void NativeOnInitialized() override
	{
		Super::NativeOnInitialized();
		++Calls.Initialized;
		UBorder* Background = WidgetTree->ConstructWidget<UBorder>(UBorder::StaticClass(), TEXT("Background"));
		Background->SetBrushColor(FLinearColor(0.0f, 0.0f, 0.0f, 0.65f));
		Background->SetHorizontalAlignment(HAlign_Center);
		Background->SetVerticalAlignment(VAlign_Center);
		// Makes the border the root, so that name lookups starting there reach both the border and
		// the text placed inside it.
		WidgetTree->RootWidget = Background;
		StatusText = WidgetTree->ConstructWidget<UTextBlock>(UTextBlock::StaticClass(), TEXT("Status"));
		Background->SetContent(StatusText);
		// The overlay is still drawn and ticked but takes no mouse input, so clicks reach what
		// lies beneath it.
		SetVisibility(ESlateVisibility::HitTestInvisible);
	}
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override
	{
		Super::NativeTick(MyGeometry, InDeltaTime);
		++Calls.Ticks;
		// Keeps only the latest size, which lets a test see a viewport resize at the next tick.
		Calls.LastTickSize = MyGeometry.GetLocalSize();
	}
	virtual void NativeConstruct() override { ++Calls.Constructed; }
	virtual void NativeDestruct() override { ++Calls.Destructed; }
};

/** A game instance whose world and viewport the test sets, without an engine. */
UCLASS()
class UTestUIGameInstance : public UGameInstance
{
	GENERATED_BODY()

public:
	// Stores the bare pointer, so the context has to outlive its use here or be cleared by passing
	// null, as the test fixture does.
	void UseWorldContext(FWorldContext* Context) { WorldContext = Context; }
};
