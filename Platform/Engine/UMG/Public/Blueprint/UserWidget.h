// UUserWidget: a piece of game UI with its own widget tree, created for an owner (a player
// controller, a game instance or a world) with CreateWidget, shown with AddToViewport.
//
// A designer-made widget gets its tree from its asset; here a C++ subclass builds its tree in its
// constructor or in NativeOnInitialized. Object properties named like a widget of the tree and of
// a widget class (the engine's BindWidget members) are filled with that widget when the widget is
// initialized, unless already set.
//
// Lifecycle: NativeOnInitialized once, when created; NativePreConstruct and NativeConstruct each
// time it goes on screen, NativeDestruct each time it leaves it (and when it is destroyed on
// screen); NativeTick every frame it is on screen and visible.
#pragma once

#include "CoreMinimal.h"
#include "Components/Widget.h"
#include "Layout/Geometry.h"
#include "Templates/SubclassOf.h"
#include "UserWidget.generated.h"

class APlayerController;
class UGameInstance;
class ULocalPlayer;
class UWidgetTree;
class UWorld;

UCLASS(Abstract)
class UMG_API UUserWidget : public UWidget
{
	GENERATED_BODY()

public:
	UUserWidget();

	/** The widgets of this user widget. */
	UPROPERTY(Transient)
	TObjectPtr<UWidgetTree> WidgetTree;

	/**
	 * Shows the widget full-screen in the viewport of its world's game instance, above every
	 * widget with a lower z-order and above earlier ones of the same z-order. Logged and ignored
	 * when the widget is already on screen, sits in a panel, or has no game viewport.
	 */
	UFUNCTION(BlueprintCallable, Category = "User Interface|Viewport")
	void AddToViewport(int32 ZOrder = 0);
	UFUNCTION(BlueprintPure, Category = "User Interface|Viewport")
	bool IsInViewport() const;
	/** Leaves the viewport (or the panel the widget is in). */
	virtual void RemoveFromParent() override;

	/** The widget of that name in this widget's tree; null when none. */
	UFUNCTION(BlueprintPure, Category = "Widget")
	UWidget* GetWidgetFromName(const FName& Name) const;

	/** The player controller the widget belongs to: the one it was created for, else its local player's in the widget's world. */
	virtual APlayerController* GetOwningPlayer() const override;
	void SetOwningPlayer(APlayerController* LocalPlayerController);
	virtual ULocalPlayer* GetOwningLocalPlayer() const override;
	void SetOwningLocalPlayer(ULocalPlayer* LocalPlayer);

	/** The world of the owning player, else the one found through the outers (game instance, world). */
	virtual UWorld* GetWorld() const override;

	/**
	 * Readies a new widget: makes sure it has a tree, fills its widget members and runs
	 * NativeOnInitialized. False when it was already initialized. CreateWidget calls it.
	 */
	virtual bool Initialize();
	bool IsInitialized() const { return bInitialized; }
	/** True between going on screen (NativeConstruct) and leaving it (NativeDestruct). */
	bool IsConstructed() const { return bConstructed; }

	// -- creation (what CreateWidget calls; the outer is the owner's game instance when it has one) --

	static UUserWidget* CreateWidgetInstance(APlayerController& OwnerPC, TSubclassOf<UUserWidget> UserWidgetClass, FName WidgetName);
	static UUserWidget* CreateWidgetInstance(UGameInstance& GameInstance, TSubclassOf<UUserWidget> UserWidgetClass, FName WidgetName);
	static UUserWidget* CreateWidgetInstance(UWorld& World, TSubclassOf<UUserWidget> UserWidgetClass, FName WidgetName);
	static UUserWidget* CreateWidgetInstance(UWidgetTree& OwningWidgetTree, TSubclassOf<UUserWidget> UserWidgetClass, FName WidgetName);
	static UUserWidget* CreateWidgetInstance(UWidget& OwningWidget, TSubclassOf<UUserWidget> UserWidgetClass, FName WidgetName);

	virtual void BeginDestroy() override;

protected:
	// Can be overridden for game-specific behaviour; the base versions do nothing.

	/** Once, after the widget is created and its tree is ready. */
	virtual void NativeOnInitialized() {}
	/** Each time the widget goes on screen, before NativeConstruct. */
	virtual void NativePreConstruct() {}
	/** Each time the widget goes on screen. */
	virtual void NativeConstruct() {}
	/** Each time the widget leaves the screen. */
	virtual void NativeDestruct() {}
	/** Every frame the widget is on screen and visible. */
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) { (void)MyGeometry; (void)InDeltaTime; }

private:
	friend class UGameViewportSubsystem;

	static UUserWidget* CreateInstanceInternal(UObject* Outer, UClass* UserWidgetClass, FName WidgetName, UWorld* World, ULocalPlayer* LocalPlayer, APlayerController* PlayerController);

	/** Fills the null widget members whose names match widgets of the tree. */
	void BindWidgetMembers();
	/** The viewport says the widget went on or left the screen. */
	void OnAddedToScreen();
	void OnRemovedFromScreen();
	void TickFromViewport(const FGeometry& MyGeometry, float InDeltaTime) { NativeTick(MyGeometry, InDeltaTime); }

	TWeakObjectPtr<APlayerController> OwningPlayer;
	TWeakObjectPtr<ULocalPlayer> OwningLocalPlayer;
	bool bInitialized = false;
	bool bConstructed = false;
};

/**
 * Creates a user widget of the class for its owner: a player controller (a local one), a game
 * instance, a world, a widget tree or another widget. Null for a null owner or a class that is not
 * a concrete user widget.
 */
template <typename WidgetT = UUserWidget, typename OwnerType = UObject*>
WidgetT* CreateWidget(OwnerType OwningObject, TSubclassOf<UUserWidget> UserWidgetClass = WidgetT::StaticClass(), FName WidgetName = NAME_None)
{
	static_assert(std::is_base_of_v<UUserWidget, WidgetT>, "CreateWidget can only be used to create user widgets");
	if (OwningObject == nullptr)
	{
		return nullptr;
	}
	return Cast<WidgetT>(UUserWidget::CreateWidgetInstance(*OwningObject, UserWidgetClass, WidgetName));
}
