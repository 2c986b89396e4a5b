// The status overlay widget, and the subsystem's choice to show or hide it for the current state.
#include "HostMigrationOverlayWidget.h"

#include "Blueprint/WidgetTree.h"
#include "Components/Border.h"
#include "Components/TextBlock.h"
#include "Engine/GameInstance.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationLog.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystem.h"

#define LOCTEXT_NAMESPACE "HostMigrationCore"

// Builds the widget tree in code, a dark border around one centred text, so no widget asset is
// needed. NativeTick fills the text in.
void UHostMigrationOverlayWidget::NativeOnInitialized()
{
	UE_LOG(LogHostMigration, Verbose, TEXT("UHostMigrationOverlayWidget::NativeOnInitialized"));
	Super::NativeOnInitialized();
	UBorder* Background = WidgetTree->ConstructWidget<UBorder>(UBorder::StaticClass(), TEXT("Background"));
	Background->SetBrushColor(FLinearColor(0.0f, 0.0f, 0.0f, 0.65f));
	Background->SetHorizontalAlignment(HAlign_Center);
	Background->SetVerticalAlignment(VAlign_Center);
	// The Slate widget is built from RootWidget, so the root has to be set before the widget is
	// first shown.
	WidgetTree->RootWidget = Background;

	StatusText = WidgetTree->ConstructWidget<UTextBlock>(UTextBlock::StaticClass(), TEXT("Status"));
	StatusText->SetJustification(ETextJustify::Center);
	StatusText->SetColorAndOpacity(FSlateColor(FLinearColor(0.95f, 0.95f, 0.95f, 1.0f)));
	// Font is a copy; the new size takes effect only through SetFont.
	FSlateFontInfo Font = StatusText->GetFont();
	Font.Size = 26.0f;
	StatusText->SetFont(Font);
	Background->SetContent(StatusText);

	// Lets clicks pass through to whatever lies below the overlay.
	SetVisibility(ESlateVisibility::HitTestInvisible);
}

void UHostMigrationOverlayWidget::NativeTick(const FGeometry& MyGeometry, float InDeltaTime)
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationOverlayWidget::NativeTick"));
	Super::NativeTick(MyGeometry, InDeltaTime);
	UGameInstance* GameInstance = GetGameInstance();
	UHostMigrationSubsystem* Subsystem = GameInstance != nullptr ? GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
	if (Subsystem == nullptr || StatusText == nullptr)
	{
		return;
	}
	// A run of zero to three dots, one more every half second, shows the wait is alive.
	const int32 NumDots = Subsystem->GetState() == EHostMigrationState::Failed ? 0 : (int32)((int64)(FPlatformTime::Seconds() * 2.0) % 4);
	// At 10.6 seconds the clock gives 21, and 21 % 4 is one dot. A failed migration is no wait and
	// gets none.
	StatusText->SetText(FText::Format(LOCTEXT("OverlayStatus", "{0}{1}"), Subsystem->GetStatusText(), FText::FromString(FString::ChrN(NumDots, TEXT('.')))));
}

// Brings the overlay in line with the current state. Repeated calls are harmless, since it is
// added or removed only when its viewport status has to change.
void UHostMigrationSubsystem::UpdateOverlay()
{
	UE_LOG(LogHostMigration, VeryVerbose, TEXT("UHostMigrationSubsystem::UpdateOverlay"));
	const UHostMigrationSettings* Config = GetDefault<UHostMigrationSettings>();
	UGameInstance* GameInstance = GetGameInstance();
	// A dedicated server has no viewport to show anything on.
	if (!Config->bShowMigrationOverlay || GameInstance == nullptr || GameInstance->GetGameViewportClient() == nullptr)
	{
		return;
	}

	// Until this time passes the overlay stays up even in the Running or Failed state, so the
	// failure text can be read.
	const bool bFailureTextUp = FPlatformTime::Seconds() < FailedOverlayUntil;
	if ((State == EHostMigrationState::Running || State == EHostMigrationState::Failed) && !bFailureTextUp)
	{
		if (OverlayWidget != nullptr && OverlayWidget->IsInViewport())
		{
			// The widget object is kept in OverlayWidget and reused the next time it is shown.
			OverlayWidget->RemoveFromParent();
			UE_LOG(LogHostMigration, Log, TEXT("Overlay hidden"));
		}
		return;
	}

	// The class is chosen only when the widget is created, so a later change of the setting does
	// not affect an existing one.
	if (OverlayWidget == nullptr)
	{
		TSubclassOf<UUserWidget> WidgetClass = UHostMigrationOverlayWidget::StaticClass();
		if (!Config->OverlayWidgetClass.IsNull())
		{
			UClass* Configured = Config->OverlayWidgetClass.Get();
			if (Configured == nullptr)
			{
				// Blocks until the class is loaded, which is why an already loaded one is tried
				// first.
				Configured = Config->OverlayWidgetClass.LoadSynchronous();
			}
			// If loading fails or the class is no user widget, the built-in overlay stays the
			// choice.
			if (Configured != nullptr && Configured->IsChildOf(UUserWidget::StaticClass()))
			{
				WidgetClass = Configured;
			}
		}
		OverlayWidget = CreateWidget<UUserWidget>(GameInstance, WidgetClass);
		if (OverlayWidget == nullptr)
		{
			// OverlayWidget stays null, so the next call tries again.
			return;
		}
	}
	if (OverlayWidget->IsInViewport())
	{
		return;
	}
	OverlayWidget->AddToViewport(Config->OverlayZOrder);
	UE_LOG(LogHostMigration, Log, TEXT("Overlay shown: %s"), *GetStatusText().ToString());
}

#undef LOCTEXT_NAMESPACE
