// UGameViewportSubsystem: which user widgets each game viewport shows, in z-order, and the
// per-frame tick of those widgets. One per simulated process; a widget leaves the viewport with
// the world it was added in, as the engine's viewport widgets do when their world goes away.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "GameViewportSubsystem.generated.h"

class UGameViewportClient;
class UUserWidget;
class UWidget;
class UWorld;

/** How a widget sits in the viewport. */
struct FGameViewportWidgetSlot
{
	/** Higher is drawn above lower; equal z-orders stack in the order they were added. */
	int32 ZOrder = 0;
	/** Take the widget off when the world it was added in goes away. */
	bool bAutoRemoveOnWorldRemoved = true;
};

UCLASS(Transient)
class UMG_API UGameViewportSubsystem : public UObject
{
	GENERATED_BODY()

public:
	/** The current process's subsystem (made on first use). The world is accepted as the engine's callers pass it. */
	static UGameViewportSubsystem* Get(UWorld* World = nullptr);
	/** The current process's subsystem when it has one; never makes it. */
	static UGameViewportSubsystem* Find();

	bool IsWidgetAdded(const UWidget* Widget) const;
	/**
	 * Puts a user widget in the viewport of its world's game instance. False (logged) when it is
	 * already there, is not a user widget, or there is no game viewport.
	 */
	bool AddWidget(UWidget* Widget, FGameViewportWidgetSlot Slot);
	void RemoveWidget(UWidget* Widget);
	/** The slot of a widget in the viewport; the default slot when it is not there. */
	FGameViewportWidgetSlot GetWidgetSlot(const UWidget* Widget) const;

	/** The widgets the viewport shows, from the bottom to the top. */
	TArray<UUserWidget*> GetWidgetsInViewport(const UGameViewportClient* Viewport) const;
	/** The same for the viewport of the world's game instance. */
	TArray<UUserWidget*> GetWidgetsInViewport(const UWorld* World) const;

	/** Ticks every visible widget on screen, bottom to top (the frame does this through the core ticker). */
	void TickWidgets(float DeltaSeconds);

private:
	struct FEntry
	{
		TWeakObjectPtr<UUserWidget> Widget;
		TWeakObjectPtr<UGameViewportClient> Viewport;
		TWeakObjectPtr<UWorld> World;
		FGameViewportWidgetSlot Slot;
		uint64 Sequence = 0;
		bool bHadWorld = false;
	};

	/** Takes off widgets that are gone or whose world is gone (running their NativeDestruct). */
	void Purge() const;
	const FEntry* FindEntry(const UWidget* Widget) const;
	TArray<FEntry> SortedEntries(const UGameViewportClient* Viewport) const;
	void HandleWorldCleanup(UWorld* World);
	/** Takes the widget off at Index and tells it that it left the screen. */
	void RemoveEntryAt(int32 Index) const;

	mutable TArray<FEntry> Entries;
	uint64 NextSequence = 1;
};
