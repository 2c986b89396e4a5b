/*
 * Keeps the list of user widgets on screen for one process and drives them from the core ticker
 * and the world cleanup event. AddWidget checks a widget, records it and tells it that it was
 * added; each way off the list goes through RemoveEntryAt, which tells it that it left. Entries
 * hold weak pointers, so lookups and sorted listings purge dead ones first. Those notifications
 * run widget code that may change the list again, which is why loops that remove entries go by
 * index and recheck it.
 */
#include "Blueprint/GameViewportSubsystem.h"
#include "Blueprint/UserWidget.h"
#include "Containers/Ticker.h"
#include "Engine/GameInstance.h"
#include "Engine/GameViewportClient.h"
#include "Engine/World.h"
#include "Misc/ProcessContext.h"
#include "UObject/Package.h"
#include "UMGPrivate.h"
#include <algorithm>

namespace
{
	/** The process's subsystem, and the hooks it has in the process's ticker and world events. */
	struct FGameViewportSubsystemState
	{
		// Weak, so a destroyed subsystem reads as null and Get makes a new one, while bHooked
		// stays set and the old hooks serve the replacement.
		TWeakObjectPtr<UGameViewportSubsystem> Subsystem;
		bool bHooked = false;
	};

	UGameViewportClient* ViewportOf(const UWidget* Widget)
	{
		const UGameInstance* GameInstance = Widget ? Widget->GetGameInstance() : nullptr;
		return GameInstance ? GameInstance->GetGameViewportClient() : nullptr;
	}

	// A viewport widget covers the whole viewport.
	FGeometry ViewportGeometry(const UGameViewportClient* Viewport)
	{
		FVector2D Size = FVector2D::ZeroVector;
		if (Viewport != nullptr)
		{
			Viewport->GetViewportSize(Size);
		}
		// Without a viewport the size stays zero.
		return FGeometry(FVector2D::ZeroVector, Size);
	}
}

UGameViewportSubsystem* UGameViewportSubsystem::Find()
{
	FGameViewportSubsystemState* State = FProcessContext::Current().FindState<FGameViewportSubsystemState>();
	return State ? State->Subsystem.Get() : nullptr;
}

UGameViewportSubsystem* UGameViewportSubsystem::Get(UWorld* World)
{
	(void)World;
	if (UGameViewportSubsystem* Existing = Find())
	{
		return Existing;
	}
	UGameViewportSubsystem* Created = NewObject<UGameViewportSubsystem>(GetTransientPackage());
	FGameViewportSubsystemState& State = FProcessContext::Current().GetState<FGameViewportSubsystemState>();
	State.Subsystem = Created;
	if (!State.bHooked)
	{
		// Hooked once per process, and always reaching for the process's current subsystem.
		State.bHooked = true;
		// A delay of zero runs the ticker each frame, and returning true keeps it registered even
		// while no subsystem exists.
		FTSTicker::GetCoreTicker().AddTicker(TEXT("UMG.ViewportWidgets"), 0.0f, [](float DeltaSeconds)
		{
			if (UGameViewportSubsystem* Subsystem = UGameViewportSubsystem::Find())
			{
				Subsystem->TickWidgets(DeltaSeconds);
			}
			return true;
		});
		FWorldDelegates::OnWorldCleanup.AddLambda([](UWorld* CleanedWorld, bool, bool)
		{
			if (UGameViewportSubsystem* Subsystem = UGameViewportSubsystem::Find())
			{
				Subsystem->HandleWorldCleanup(CleanedWorld);
			}
		});
	}
	return Created;
}

bool UGameViewportSubsystem::IsWidgetAdded(const UWidget* Widget) const
{
	return FindEntry(Widget) != nullptr;
}

bool UGameViewportSubsystem::AddWidget(UWidget* Widget, FGameViewportWidgetSlot Slot)
{
	UUserWidget* UserWidget = Cast<UUserWidget>(Widget);
	if (UserWidget == nullptr)
	{
		UE_LOG(LogUMG, Warning, TEXT("Only user widgets can be added to the viewport; %s is not one."), Widget ? *Widget->GetName() : TEXT("None"));
		return false;
	}
	// This check purges stale entries first, so it may itself notify other widgets that they left.
	if (IsWidgetAdded(UserWidget))
	{
		UE_LOG(LogUMG, Warning, TEXT("The widget '%s' was already added to the screen."), *UserWidget->GetName());
		return false;
	}
	// A widget is shown either inside a parent or directly in the viewport, not both;
	// RemoveFromParent relies on this to pick one path.
	if (UserWidget->GetParent() != nullptr)
	{
		UE_LOG(LogUMG, Warning, TEXT("The widget '%s' already has a parent widget. It can't also be added to the viewport!"), *UserWidget->GetName());
		return false;
	}
	UGameViewportClient* Viewport = ViewportOf(UserWidget);
	if (Viewport == nullptr)
	{
		UE_LOG(LogUMG, Warning, TEXT("Unable to add the widget '%s' to the screen: it has no game viewport."), *UserWidget->GetName());
		return false;
	}

	FEntry Entry;
	Entry.Widget = UserWidget;
	Entry.Viewport = Viewport;
	UWorld* World = UserWidget->GetWorld();
	Entry.World = World;
	// A weak pointer is null both for a world that has gone and for one that was never there. This
	// flag tells them apart, so Purge doesn't throw out a widget that had no world to begin with.
	Entry.bHadWorld = World != nullptr;
	Entry.Slot = Slot;
	Entry.Sequence = NextSequence++;
	// Stored before the widget is told, so its construct code already finds itself in the viewport
	// and may even remove itself. Entries is not touched after that call.
	Entries.Add(Entry);
	UserWidget->OnAddedToScreen();
	return true;
}

void UGameViewportSubsystem::RemoveWidget(UWidget* Widget)
{
	for (int32 Index = 0; Index < Entries.Num(); ++Index)
	{
		// Get(true) also returns an object already marked for destruction, so such a widget can
		// still be matched and taken off.
		if (Entries[Index].Widget.Get(true) == Widget)
		{
			RemoveEntryAt(Index);
			return;
		}
	}
}

FGameViewportWidgetSlot UGameViewportSubsystem::GetWidgetSlot(const UWidget* Widget) const
{
	const FEntry* Entry = FindEntry(Widget);
	return Entry ? Entry->Slot : FGameViewportWidgetSlot();
}

TArray<UUserWidget*> UGameViewportSubsystem::GetWidgetsInViewport(const UGameViewportClient* Viewport) const
{
	TArray<UUserWidget*> Widgets;
	// The order is back to front: lowest ZOrder first, and the earlier added first among equals.
	for (const FEntry& Entry : SortedEntries(Viewport))
	{
		Widgets.Add(Entry.Widget.Get());
	}
	return Widgets;
}

TArray<UUserWidget*> UGameViewportSubsystem::GetWidgetsInViewport(const UWorld* World) const
{
	const UGameInstance* GameInstance = World ? World->GetGameInstance() : nullptr;
	const UGameViewportClient* Viewport = GameInstance ? GameInstance->GetGameViewportClient() : nullptr;
	return Viewport ? GetWidgetsInViewport(Viewport) : TArray<UUserWidget*>();
}

void UGameViewportSubsystem::TickWidgets(float DeltaSeconds)
{
	// A copy: a widget's tick may add or remove widgets; one removed before its turn is skipped.
	TArray<FEntry> Frame = SortedEntries(nullptr);
	for (const FEntry& Entry : Frame)
	{
		UUserWidget* Widget = Entry.Widget.Get();
		// The lookup repeats for each widget because an earlier tick may have removed this one. A
		// widget added during the loop is not in the copy and waits for the next frame.
		if (Widget != nullptr && FindEntry(Widget) != nullptr && Widget->IsVisible())
		{
			Widget->TickFromViewport(ViewportGeometry(Entry.Viewport.Get()), DeltaSeconds);
		}
	}
}

// Const so that const lookups can call it, although it changes Entries and can run widget code.
void UGameViewportSubsystem::Purge() const
{
	// By index, from the end: a widget told that it left may add or remove others.
	for (int32 Index = Entries.Num() - 1; Index >= 0; --Index)
	{
		// Callbacks can shrink the list by more than one. With three entries, removing index 2 may
		// lead a widget to remove the other two, and index 1 is then out of range.
		if (!Entries.IsValidIndex(Index))
		{
			continue;
		}
		const FEntry& Entry = Entries[Index];
		// A lost world counts only for entries that had one and asked for automatic removal; a
		// lost widget or viewport removes the entry regardless.
		const bool bWorldGone = Entry.bHadWorld && Entry.Slot.bAutoRemoveOnWorldRemoved && !Entry.World.IsValid();
		if (!Entry.Widget.IsValid() || !Entry.Viewport.IsValid() || bWorldGone)
		{
			RemoveEntryAt(Index);
		}
	}
}

void UGameViewportSubsystem::RemoveEntryAt(int32 Index) const
{
	UUserWidget* Widget = Entries[Index].Widget.Get(true);
	// The entry goes before the callback runs, so the widget no longer finds itself on screen and
	// can't be removed twice. The pointer is read first because the entry is gone afterwards.
	Entries.RemoveAt(Index);
	if (Widget != nullptr)
	{
		Widget->OnRemovedFromScreen();
	}
}

// The result points into Entries, so it is good only until the list next changes; use it before
// calling anything that may add, remove or purge.
const UGameViewportSubsystem::FEntry* UGameViewportSubsystem::FindEntry(const UWidget* Widget) const
{
	if (Widget == nullptr)
	{
		return nullptr;
	}
	// Has to come before the loop, since purging can change the array being walked.
	Purge();
	for (const FEntry& Entry : Entries)
	{
		if (Entry.Widget.Get() == Widget)
		{
			return &Entry;
		}
	}
	return nullptr;
}

TArray<UGameViewportSubsystem::FEntry> UGameViewportSubsystem::SortedEntries(const UGameViewportClient* Viewport) const
{
	Purge();
	TArray<FEntry> Sorted;
	for (const FEntry& Entry : Entries)
	{
		// A null viewport selects the entries of all viewports, which is how TickWidgets asks for
		// them.
		if (Viewport == nullptr || Entry.Viewport.Get() == Viewport)
		{
			Sorted.Add(Entry);
		}
	}
	std::stable_sort(Sorted.begin(), Sorted.end(), [](const FEntry& A, const FEntry& B)
	{
		// Sequence breaks ties in ZOrder. Entries with (ZOrder, Sequence) of (10, 1), (0, 5) and
		// (0, 2) come out as (0, 2), (0, 5), (10, 1).
		return A.Slot.ZOrder != B.Slot.ZOrder ? A.Slot.ZOrder < B.Slot.ZOrder : A.Sequence < B.Sequence;
	});
	return Sorted;
}

void UGameViewportSubsystem::HandleWorldCleanup(UWorld* World)
{
	for (int32 Index = Entries.Num() - 1; Index >= 0; --Index)
	{
		// Get(true) matches the world even if it is already marked for destruction. Purge would
		// catch it only once the weak pointer stops being valid, so this removes the widgets at
		// cleanup time.
		if (Entries.IsValidIndex(Index) && Entries[Index].Slot.bAutoRemoveOnWorldRemoved && Entries[Index].World.Get(true) == World)
		{
			RemoveEntryAt(Index);
		}
	}
}
