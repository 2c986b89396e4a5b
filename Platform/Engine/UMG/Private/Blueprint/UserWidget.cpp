/*
 * Creates user widgets, ties them to a player and a world, and runs their construct and destruct
 * hooks as they enter and leave the screen. The creation overloads differ in the outer and owner
 * they work out; they end in CreateInstanceInternal, which validates the class, sets the owner and
 * then initializes. Initialize fills widget members from the tree by name. Viewport calls go to
 * UGameViewportSubsystem, which calls back through OnAddedToScreen and OnRemovedFromScreen.
 */
#include "Blueprint/UserWidget.h"
#include "Blueprint/GameViewportSubsystem.h"
#include "Blueprint/WidgetTree.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "UObject/UnrealType.h"
#include "UMGPrivate.h"

UUserWidget::UUserWidget()
{
	WidgetTree = CreateDefaultSubobject<UWidgetTree>(TEXT("WidgetTree"), true);
}

// -- creation -------------------------------------------------------------------------------------

UUserWidget* UUserWidget::CreateWidgetInstance(APlayerController& OwnerPC, TSubclassOf<UUserWidget> UserWidgetClass, FName WidgetName)
{
	if (!OwnerPC.IsLocalController())
	{
		UE_LOG(LogUMG, Error, TEXT("Only Local Player Controllers can be assigned to widgets. %s is not a Local Player Controller."), *OwnerPC.GetName());
		return nullptr;
	}
	UWorld* World = OwnerPC.GetWorld();
	// The game instance is preferred as outer, then the world, then the controller itself, so
	// there is always an outer from which GetWorld can search.
	UObject* Outer = OwnerPC.GetGameInstance();
	if (Outer == nullptr)
	{
		Outer = World ? static_cast<UObject*>(World) : static_cast<UObject*>(&OwnerPC);
	}
	return CreateInstanceInternal(Outer, UserWidgetClass, WidgetName, World, OwnerPC.GetLocalPlayer(), &OwnerPC);
}

UUserWidget* UUserWidget::CreateWidgetInstance(UGameInstance& GameInstance, TSubclassOf<UUserWidget> UserWidgetClass, FName WidgetName)
{
	// No controller is passed, just the first local player; GetOwningPlayer later finds the
	// controller through that player.
	return CreateInstanceInternal(&GameInstance, UserWidgetClass, WidgetName, GameInstance.GetWorld(), GameInstance.GetFirstGamePlayer(), nullptr);
}

UUserWidget* UUserWidget::CreateWidgetInstance(UWorld& World, TSubclassOf<UUserWidget> UserWidgetClass, FName WidgetName)
{
	if (UGameInstance* GameInstance = World.GetGameInstance())
	{
		return CreateWidgetInstance(*GameInstance, UserWidgetClass, WidgetName);
	}
	return CreateInstanceInternal(&World, UserWidgetClass, WidgetName, &World, nullptr, nullptr);
}

UUserWidget* UUserWidget::CreateWidgetInstance(UWidgetTree& OwningWidgetTree, TSubclassOf<UUserWidget> UserWidgetClass, FName WidgetName)
{
	// A tree that belongs to a user widget hands that widget's owner on to the new one. A tree
	// with any other outer gives a widget without an owner.
	const UUserWidget* OwningWidget = Cast<UUserWidget>(OwningWidgetTree.GetOuter());
	return CreateInstanceInternal(&OwningWidgetTree, UserWidgetClass, WidgetName, OwningWidgetTree.GetWorld(),
		OwningWidget ? OwningWidget->GetOwningLocalPlayer() : nullptr, OwningWidget ? OwningWidget->OwningPlayer.Get() : nullptr);
}

UUserWidget* UUserWidget::CreateWidgetInstance(UWidget& OwningWidget, TSubclassOf<UUserWidget> UserWidgetClass, FName WidgetName)
{
	return CreateInstanceInternal(&OwningWidget, UserWidgetClass, WidgetName, OwningWidget.GetWorld(), OwningWidget.GetOwningLocalPlayer(), nullptr);
}

UUserWidget* UUserWidget::CreateInstanceInternal(UObject* Outer, UClass* UserWidgetClass, FName WidgetName, UWorld* World, ULocalPlayer* LocalPlayer, APlayerController* PlayerController)
{
	if (UserWidgetClass == nullptr)
	{
		UE_LOG(LogUMG, Error, TEXT("CreateWidget called with a null class."));
		return nullptr;
	}
	if (!UserWidgetClass->IsChildOf(UUserWidget::StaticClass()))
	{
		UE_LOG(LogUMG, Error, TEXT("CreateWidget can only be used on UUserWidget children. %s is not a UUserWidget."), *UserWidgetClass->GetName());
		return nullptr;
	}
	if (UserWidgetClass->HasAnyClassFlags(CLASS_Abstract))
	{
		UE_LOG(LogUMG, Error, TEXT("Abstract widget class %s cannot be created."), *UserWidgetClass->GetName());
		return nullptr;
	}
	// Checked before NewObject, so a refused request leaves no half-made widget behind.
	if (World != nullptr && World->IsTearingDown())
	{
		UE_LOG(LogUMG, Error, TEXT("Widget class %s cannot be created while world %s is being torn down."), *UserWidgetClass->GetName(), *World->GetName());
		return nullptr;
	}

	UUserWidget* NewWidget = NewObject<UUserWidget>(Outer, UserWidgetClass, WidgetName, RF_Transactional);
	if (NewWidget == nullptr)
	{
		return nullptr;
	}
	// The two setters overwrite each other's fields, so exactly one is called. The owner is set
	// before Initialize so that NativeOnInitialized can already ask for its player and world.
	if (PlayerController != nullptr)
	{
		NewWidget->SetOwningPlayer(PlayerController);
	}
	else
	{
		NewWidget->SetOwningLocalPlayer(LocalPlayer);
	}
	NewWidget->Initialize();
	return NewWidget;
}

bool UUserWidget::Initialize()
{
	if (bInitialized)
	{
		return false;
	}
	// Set before the hooks run, so a call to Initialize from within NativeOnInitialized returns
	// false instead of starting over.
	bInitialized = true;
	if (WidgetTree == nullptr)
	{
		WidgetTree = NewObject<UWidgetTree>(this, TEXT("WidgetTree"), RF_Transient);
	}
	// Before: a tree built by the constructor is bound for NativeOnInitialized to use; after: a
	// tree built by NativeOnInitialized is bound too.
	BindWidgetMembers();
	NativeOnInitialized();
	BindWidgetMembers();
	return true;
}

void UUserWidget::BindWidgetMembers()
{
	if (WidgetTree == nullptr)
	{
		return;
	}
	// A member is bound when it is an object property of a widget class, is still null, and the
	// tree has a widget of the same name and a fitting class. A null member named Title, for
	// example, receives the tree's widget Title.
	for (TFieldIterator<FProperty> It(GetClass()); It; ++It)
	{
		FProperty* Property = *It;
		UClass* MemberClass = Property->GetKind() == EPropertyKind::Object ? Property->GetPropertyClass() : nullptr;
		// The size limit matches the 16-byte scratch buffer below; a larger value would be written
		// past its end.
		if (MemberClass == nullptr || !MemberClass->IsChildOf(UWidget::StaticClass()) || Property->GetSize() > 16)
		{
			continue;
		}
		void* Value = Property->ContainerPtrToValuePtr<void>(this);
		alignas(16) uint8 NullValue[16];
		Property->InitializeValue(NullValue);
		// Comparing with a freshly initialized value lets the property decide what null means,
		// whatever pointer type the member uses.
		const bool bIsNull = Property->Identical(Value, NullValue);
		Property->DestroyValue(NullValue);
		// Members that already have a value are left alone, which makes the second pass from
		// Initialize harmless to what the first one bound or the constructor assigned.
		if (!bIsNull)
		{
			continue;
		}
		UWidget* Found = WidgetTree->FindWidget(Property->GetFName());
		if (Found != nullptr && Found->IsA(MemberClass))
		{
			// The value is set through its path name and the property's own text import, so this
			// code need not know how the member stores its pointer.
			Property->ImportText_Direct(*Found->GetPathName(), Value, this, PPF_None);
		}
	}
}

// -- viewport -------------------------------------------------------------------------------------

void UUserWidget::AddToViewport(int32 ZOrder)
{
	FGameViewportWidgetSlot ViewportSlot;
	ViewportSlot.ZOrder = ZOrder;
	if (UGameViewportSubsystem* Subsystem = UGameViewportSubsystem::Get(GetWorld()))
	{
		// The result is not passed on: a refused widget shows up just in the log and in
		// IsInViewport.
		Subsystem->AddWidget(this, ViewportSlot);
	}
}

bool UUserWidget::IsInViewport() const
{
	const UGameViewportSubsystem* Subsystem = UGameViewportSubsystem::Get(GetWorld());
	return Subsystem != nullptr && Subsystem->IsWidgetAdded(this);
}

void UUserWidget::RemoveFromParent()
{
	UGameViewportSubsystem* Subsystem = UGameViewportSubsystem::Get(GetWorld());
	// The viewport is tried first. A widget that isn't there may still sit in a parent, which the
	// base class handles.
	if (Subsystem != nullptr && Subsystem->IsWidgetAdded(this))
	{
		Subsystem->RemoveWidget(this);
		return;
	}
	Super::RemoveFromParent();
}

void UUserWidget::OnAddedToScreen()
{
	// The flag pairs the hooks: one construct for each stay on screen. A widget that is removed
	// and added again is constructed again.
	if (!bConstructed)
	{
		bConstructed = true;
		NativePreConstruct();
		NativeConstruct();
	}
}

void UUserWidget::OnRemovedFromScreen()
{
	if (bConstructed)
	{
		// Cleared before the hook, so a second removal notice arriving during NativeDestruct does
		// nothing.
		bConstructed = false;
		NativeDestruct();
	}
}

void UUserWidget::BeginDestroy()
{
	// Never makes the subsystem: a process that is going away may no longer have one.
	if (UGameViewportSubsystem* Subsystem = UGameViewportSubsystem::Find())
	{
		Subsystem->RemoveWidget(this);
	}
	// If RemoveWidget already notified this widget, the flag is clear and this call does nothing.
	// Otherwise it gives a constructed widget its missing NativeDestruct before the base class
	// tears it down.
	OnRemovedFromScreen();
	Super::BeginDestroy();
}

UWidget* UUserWidget::GetWidgetFromName(const FName& Name) const
{
	return WidgetTree ? WidgetTree->FindWidget(Name) : nullptr;
}

// -- owner ----------------------------------------------------------------------------------------

APlayerController* UUserWidget::GetOwningPlayer() const
{
	if (APlayerController* PlayerController = OwningPlayer.Get())
	{
		return PlayerController;
	}
	// When the stored controller is gone or was not set, the local player is asked for its
	// controller in this widget's world.
	const ULocalPlayer* LocalPlayer = OwningLocalPlayer.Get();
	return LocalPlayer ? LocalPlayer->GetPlayerController(GetWorld()) : nullptr;
}

void UUserWidget::SetOwningPlayer(APlayerController* LocalPlayerController)
{
	OwningPlayer = LocalPlayerController;
	// Kept alongside the controller, so an owner can still be found after that controller is
	// destroyed.
	OwningLocalPlayer = LocalPlayerController ? LocalPlayerController->GetLocalPlayer() : nullptr;
}

ULocalPlayer* UUserWidget::GetOwningLocalPlayer() const
{
	return OwningLocalPlayer.Get();
}

void UUserWidget::SetOwningLocalPlayer(ULocalPlayer* LocalPlayer)
{
	OwningLocalPlayer = LocalPlayer;
	// Cleared so that GetOwningPlayer doesn't return a controller left over from an earlier owner.
	OwningPlayer = nullptr;
}

UWorld* UUserWidget::GetWorld() const
{
	// The class default object belongs to no running world, so the search is skipped for it.
	if (HasAnyFlags(RF_ClassDefaultObject))
	{
		return nullptr;
	}
	// The controller's world wins over the outer's, which matters when the outer is a game
	// instance that outlives a single world.
	if (const APlayerController* PlayerController = OwningPlayer.Get())
	{
		if (UWorld* World = PlayerController->GetWorld())
		{
			return World;
		}
	}
	// The outer is a game instance, a world, a widget tree or a widget: follow it to a world.
	for (const UObject* Outer = GetOuter(); Outer != nullptr; Outer = Outer->GetOuter())
	{
		if (UWorld* World = Outer->GetWorld())
		{
			return World;
		}
	}
	return nullptr;
}
