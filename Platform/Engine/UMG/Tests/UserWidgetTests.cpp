// User widgets: the viewport and its z-order, the lifecycle calls, widgets found by object path
// (as the remote-control commands find them) and the widget components' state.
#include "UMGTestWidgets.h"
#include "Blueprint/GameViewportSubsystem.h"
#include "Containers/Ticker.h"
#include "Engine/GameViewportClient.h"
#include "Engine/World.h"
#include "Misc/ProcessContext.h"
#include "UObject/Package.h"
#include <gtest/gtest.h>

namespace
{
	/** One process with a game instance, its world "/Game/Maps/UITest" and its game viewport. */
	class UserWidgetTest : public ::testing::Test
	{
	protected:
		// Wires the objects to each other: the context knows the world, game instance and
		// viewport, and the game instance and world point back. Widgets created for the game
		// instance depend on these links to find their viewport.
		UserWidgetTest() : Process(TEXT("UserWidgetTest")), Scope(Process)
		{
			// Package and object name together give the world the path "/Game/Maps/UITest.UITest",
			// which a test below spells out in full.
			World = NewObject<UWorld>(CreatePackage(TEXT("/Game/Maps/UITest")), TEXT("UITest"));
			GameInstance = NewObject<UTestUIGameInstance>(GetTransientPackage(), TEXT("TestGameInstance"));
			Viewport = NewObject<UGameViewportClient>(GetTransientPackage());
			Viewport->GameInstance = GameInstance;
			Context.WorldType = EWorldType::Game;
			Context.OwningGameInstance = GameInstance;
			Context.GameViewport = Viewport;
			Context.SetCurrentWorld(World);
			GameInstance->UseWorldContext(&Context);
			World->SetGameInstance(GameInstance);
		}

		~UserWidgetTest() override
		{
			// Context is a member of this fixture and goes away with it, so the game instance has
			// to drop its pointer first.
			GameInstance->UseWorldContext(nullptr);
		}

		// Makes a widget owned by the game instance. Without a name it passes NAME_None, which
		// leaves the naming to the engine; tests that look objects up by path pass a fixed name.
		template <typename T>
		T* Create(const TCHAR* Name = nullptr)
		{
			return CreateWidget<T>(GameInstance, T::StaticClass(), Name ? FName(Name) : NAME_None);
		}

		TArray<UUserWidget*> OnScreen() const
		{
			return UGameViewportSubsystem::Get()->GetWidgetsInViewport(Viewport);
		}

		// Process has to be declared before Scope, which is built from it. Members are destroyed
		// in reverse order, so the scope ends while its process still exists.
		FProcessContext Process;
		FScopedProcessContext Scope;
		FWorldContext Context;
		UWorld* World = nullptr;
		UTestUIGameInstance* GameInstance = nullptr;
		UGameViewportClient* Viewport = nullptr;
	};

	// -- viewport ---------------------------------------------------------------------------------

	TEST_F(UserWidgetTest, ViewportKeepsZOrderAndWidgetsLeaveWithRemoveFromParent)
	{
		UTestOverlayWidget* Top = Create<UTestOverlayWidget>();
		UTestOverlayWidget* Bottom = Create<UTestOverlayWidget>();
		UTestOverlayWidget* SameAsTop = Create<UTestOverlayWidget>();
		Top->AddToViewport(1000);
		Bottom->AddToViewport(0);
		SameAsTop->AddToViewport(1000);

		// Lower z-orders come first and equal ones keep the order in which they were added. Bottom
		// (0) therefore precedes Top and SameAsTop (both 1000), though Top was added before it.
		EXPECT_EQ(OnScreen(), (TArray<UUserWidget*>{ Bottom, Top, SameAsTop }));
		EXPECT_EQ(UGameViewportSubsystem::Get()->GetWidgetsInViewport(World), OnScreen());
		EXPECT_EQ(UGameViewportSubsystem::Get()->GetWidgetSlot(Top).ZOrder, 1000);
		EXPECT_TRUE(Top->IsInViewport());

		Top->RemoveFromParent();
		EXPECT_FALSE(Top->IsInViewport());
		EXPECT_EQ(OnScreen(), (TArray<UUserWidget*>{ Bottom, SameAsTop }));

		// Shown again, it is the latest of its z-order.
		Top->AddToViewport(1000);
		EXPECT_EQ(OnScreen(), (TArray<UUserWidget*>{ Bottom, SameAsTop, Top }));

		// Adding a widget that is already on screen changes nothing: the count stays 3 and the
		// z-order stays 1000, not 5. To move it, remove it first.
		Top->AddToViewport(5);
		EXPECT_EQ(OnScreen().Num(), 3) << "a widget is in the viewport once";
		EXPECT_EQ(UGameViewportSubsystem::Get()->GetWidgetSlot(Top).ZOrder, 1000);
	}

	TEST_F(UserWidgetTest, LifecycleRunsInitializeOnceAndConstructPerShow)
	{
		UTestLoginWidget* Login = Create<UTestLoginWidget>();
		ASSERT_NE(Login, nullptr);
		// Creation alone initializes the widget; construction waits until it is shown.
		EXPECT_EQ(Login->Calls.Initialized, 1);
		EXPECT_EQ(Login->Calls.Constructed, 0);

		Login->AddToViewport();
		Login->RemoveFromParent();
		Login->AddToViewport();

		EXPECT_EQ(Login->Calls.Initialized, 1);
		EXPECT_FALSE(Login->Initialize()) << "initializing again does nothing";
		EXPECT_EQ(Login->Calls.Initialized, 1);
		// Two showings with one removal between them give two constructs and one destruct, and the
		// widget is still on screen at the end.
		EXPECT_EQ(Login->Calls.Constructed, 2);
		EXPECT_EQ(Login->Calls.Destructed, 1);
		EXPECT_TRUE(Login->IsConstructed());
	}

	TEST_F(UserWidgetTest, VisibleWidgetsOnScreenTickWithTheFrame)
	{
		UTestOverlayWidget* Shown = Create<UTestOverlayWidget>();
		UTestOverlayWidget* Hidden = Create<UTestOverlayWidget>();
		UTestOverlayWidget* OffScreen = Create<UTestOverlayWidget>();
		Shown->AddToViewport();
		Hidden->AddToViewport();
		// Hidden stays in the viewport, so only its visibility can explain why it gets no ticks.
		// OffScreen covers the other case, a visible widget that was never added.
		Hidden->SetVisibility(ESlateVisibility::Hidden);

		FTSTicker::GetCoreTicker().Tick(0.5f);
		FTSTicker::GetCoreTicker().Tick(0.5f);

		EXPECT_EQ(Shown->Calls.Ticks, 2) << "hit-test-invisible is still drawn and ticked";
		EXPECT_EQ(Hidden->Calls.Ticks, 0);
		EXPECT_EQ(OffScreen->Calls.Ticks, 0);
	}

	TEST_F(UserWidgetTest, OnScreenWidgetsTickWithTheViewportsSize)
	{
		UTestOverlayWidget* Overlay = Create<UTestOverlayWidget>();
		Overlay->AddToViewport();
		FTSTicker::GetCoreTicker().Tick(0.1f);
		// No size has been set yet, so the first tick reports the viewport client's default size.
		EXPECT_EQ(Overlay->Calls.LastTickSize, FVector2D(UGameViewportClient::DefaultSizeX, UGameViewportClient::DefaultSizeY));

		Viewport->SetViewportSize(1280, 720);
		// The new size reaches the widget with the next tick, which is why the ticker has to run
		// again before the check.
		FTSTicker::GetCoreTicker().Tick(0.1f);
		EXPECT_EQ(Overlay->Calls.LastTickSize, FVector2D(1280.0, 720.0));
	}

	TEST_F(UserWidgetTest, WidgetsLeaveTheViewportWithTheirWorld)
	{
		UTestLoginWidget* Login = Create<UTestLoginWidget>();
		Login->AddToViewport();

		// Broadcasts the cleanup event by hand in place of a real world teardown. The viewport
		// subsystem has to react by removing the widget, which also runs its destruct call.
		FWorldDelegates::OnWorldCleanup.Broadcast(World, true, true);

		EXPECT_FALSE(Login->IsInViewport());
		EXPECT_EQ(Login->Calls.Destructed, 1);
	}

	TEST_F(UserWidgetTest, NoGameViewportMeansNothingIsShown)
	{
		// Only the context loses its viewport; the game instance remains, so creation still works
		// and AddToViewport is the step that has no effect.
		Context.GameViewport = nullptr;
		UTestOverlayWidget* Overlay = Create<UTestOverlayWidget>();
		Overlay->AddToViewport(1000);
		EXPECT_FALSE(Overlay->IsInViewport());
		EXPECT_EQ(Overlay->Calls.Constructed, 0);
	}

	TEST_F(UserWidgetTest, AbstractOrNullClassesCreateNothing)
	{
		// Three refusals, each giving null: UUserWidget itself is abstract, the second call has no
		// class, and the third has a concrete class but no owner.
		EXPECT_EQ(CreateWidget<UUserWidget>(GameInstance, UUserWidget::StaticClass()), nullptr);
		EXPECT_EQ(CreateWidget<UUserWidget>(GameInstance, nullptr), nullptr);
		EXPECT_EQ(CreateWidget<UUserWidget>(static_cast<UGameInstance*>(nullptr), UTestLoginWidget::StaticClass()), nullptr);
	}

	// -- object paths and components ------------------------------------------------------------

	TEST_F(UserWidgetTest, TextBoxFoundByPathGetsItsText)
	{
		UTestLoginWidget* Login = Create<UTestLoginWidget>(TEXT("WBP_Login"));
		ASSERT_NE(Login, nullptr);
		EXPECT_EQ(Login->GetOuter(), GameInstance) << "a widget made for a game instance lives in it";
		// The path runs from the widget through its tree object to the inner widget, so it depends
		// on the subobject being named "WidgetTree".
		const FString Path = Login->GetPathName() + TEXT(".WidgetTree.PlayerName");

		// With a null outer, FindObject resolves the string as a full path instead of searching
		// inside one object.
		UEditableTextBox* Box = FindObject<UEditableTextBox>(nullptr, *Path);
		ASSERT_NE(Box, nullptr) << *Path;
		EXPECT_EQ(Box, Login->PlayerName.Get()) << "the member named like the widget is bound to it";
		Box->SetText(FText::FromString(TEXT("Ada Lovelace")));
		// Setting the same text again must not raise OnTextChanged, so ChangedNames holds one
		// entry after two calls.
		Box->SetText(FText::FromString(TEXT("Ada Lovelace")));

		EXPECT_EQ(Login->PlayerName->GetText().ToString(), FString(TEXT("Ada Lovelace")));
		EXPECT_EQ(Login->ChangedNames, (TArray<FString>{ TEXT("Ada Lovelace") })) << "changed once, set twice";
		EXPECT_EQ(FindObject<UCheckBox>(nullptr, *Path), nullptr) << "a path of another class is not a check box";
	}

	TEST_F(UserWidgetTest, CheckBoxFoundByPathGetsChecked)
	{
		UTestLoginWidget* Login = Create<UTestLoginWidget>(TEXT("WBP_Login"));
		UCheckBox* Box = FindObject<UCheckBox>(nullptr, *(Login->GetPathName() + TEXT(".WidgetTree.RememberMe")));
		ASSERT_NE(Box, nullptr);

		Box->SetIsChecked(true);
		EXPECT_TRUE(Login->RememberMe->IsChecked());
		EXPECT_EQ(Box->GetCheckedState(), ECheckBoxState::Checked);
		// SetIsChecked changes the state without raising OnCheckStateChanged; only
		// HandleUserToggle below, which stands for a click, reaches the handler.
		EXPECT_TRUE(Login->RememberMeEvents.IsEmpty()) << "setting from code is not a click";

		Box->SetCheckedState(ECheckBoxState::Undetermined);
		EXPECT_FALSE(Box->IsChecked());
		// Toggling from Undetermined leads to Checked, so the one recorded event is true.
		Box->HandleUserToggle();
		EXPECT_EQ(Login->RememberMeEvents, (TArray<bool>{ true }));
	}

	TEST_F(UserWidgetTest, WidgetOfAWorldWithoutGameInstanceHasTheMapPath)
	{
		// Without a game instance the widget is placed in the world itself. Its path then starts
		// with the map's path, and a colon separates the world from the objects inside it.
		World->SetGameInstance(nullptr);
		UTestLoginWidget* Login = CreateWidget<UTestLoginWidget>(World, UTestLoginWidget::StaticClass(), TEXT("WBP_Login"));
		ASSERT_NE(Login, nullptr);

		UEditableTextBox* Password = FindObject<UEditableTextBox>(nullptr, TEXT("/Game/Maps/UITest.UITest:WBP_Login.WidgetTree.Password"));
		ASSERT_NE(Password, nullptr) << *Login->Password->GetPathName();
		EXPECT_EQ(Login->GetWorld(), World);
	}

	TEST_F(UserWidgetTest, PasswordBoxKeepsItsFlagWhenTextIsSet)
	{
		UTestLoginWidget* Login = Create<UTestLoginWidget>();
		// GetText returns the plain text even for a password box, so code that logs or copies it
		// gets the real characters.
		Login->Password->SetText(FText::FromString(TEXT("hunter2")));
		EXPECT_TRUE(Login->Password->GetIsPassword());
		EXPECT_EQ(Login->Password->GetText().ToString(), FString(TEXT("hunter2"))) << "masking is only how it is drawn";
		EXPECT_FALSE(Login->PlayerName->GetIsPassword());
	}

	TEST_F(UserWidgetTest, TreeBuiltInNativeOnInitializedIsFoundByName)
	{
		UTestOverlayWidget* Overlay = Create<UTestOverlayWidget>();
		ASSERT_NE(Overlay->StatusText, nullptr);
		// The lookup uses the name given to ConstructWidget, "Status", and not the member's name,
		// StatusText.
		EXPECT_EQ(Overlay->GetWidgetFromName(TEXT("Status")), Overlay->StatusText.Get());

		UBorder* Background = Cast<UBorder>(Overlay->GetWidgetFromName(TEXT("Background")));
		ASSERT_NE(Background, nullptr);
		EXPECT_EQ(Background->GetContent(), Overlay->StatusText.Get());
		EXPECT_EQ(Overlay->StatusText->GetParent(), Background);
		EXPECT_EQ(Background->GetBrushColor(), FLinearColor(0.0f, 0.0f, 0.0f, 0.65f));
		EXPECT_EQ(Overlay->GetVisibility(), ESlateVisibility::HitTestInvisible);
		EXPECT_EQ(Overlay->StatusText->GetGameInstance(), GameInstance);

		Overlay->StatusText->SetText(FText::FromString(TEXT("Connecting to the new host")));
		Overlay->StatusText->SetColorAndOpacity(FSlateColor(FLinearColor(0.95f, 0.95f, 0.95f, 1.0f)));
		EXPECT_EQ(Overlay->StatusText->GetText().ToString(), FString(TEXT("Connecting to the new host")));
		EXPECT_EQ(Overlay->StatusText->GetColorAndOpacity().GetSpecifiedColor(), FLinearColor(0.95f, 0.95f, 0.95f, 1.0f));
	}

	TEST_F(UserWidgetTest, PanelsHoldAWidgetInOnePlaceAtATime)
	{
		UTestLoginWidget* Login = Create<UTestLoginWidget>();
		UVerticalBox* Root = Cast<UVerticalBox>(Login->WidgetTree->RootWidget);
		ASSERT_NE(Root, nullptr);
		ASSERT_EQ(Root->GetChildrenCount(), 3);

		UBorder* Frame = Login->WidgetTree->ConstructWidget<UBorder>(UBorder::StaticClass(), TEXT("Frame"));
		// Root goes from 3 to 4 children here, then back to 3 when SetContent takes Password out
		// of it. The widget moves; it isn't shared between two parents.
		Root->AddChild(Frame);
		Frame->SetContent(Login->Password);
		EXPECT_EQ(Root->GetChildrenCount(), 3) << "moved into the frame, out of the root";
		EXPECT_EQ(Login->Password->GetParent(), Frame);
		EXPECT_EQ(Login->WidgetTree->FindWidget(TEXT("Password")), Login->Password.Get());

		// The frame already holds Password, so a second child is refused with null instead of
		// replacing the first.
		EXPECT_EQ(Frame->AddChild(Login->PlayerName), nullptr) << "a border holds one child";
		Login->Password->RemoveFromParent();
		EXPECT_EQ(Frame->GetContent(), nullptr);
		// FindWidget searches from the root widget downwards, so a detached widget can't be found
		// even though the Password member still points to it.
		EXPECT_EQ(Login->WidgetTree->FindWidget(TEXT("Password")), nullptr) << "no longer reachable from the root";
	}
}
