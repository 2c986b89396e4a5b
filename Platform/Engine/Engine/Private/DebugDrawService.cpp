/*
 * Keeps draw callbacks under channel names and runs those of one channel when Draw is called. The
 * list belongs to the current process context, so contexts do not see each other's callbacks. The
 * delegate's own handle identifies an entry from Register to Unregister.
 */
#include "Debug/DebugDrawService.h"
#include "Misc/ProcessContext.h"

namespace
{
	struct FDebugDrawEntry
	{
		FName Channel;
		FDebugDrawDelegate Delegate;
		FDelegateHandle Handle;
	};

	/** The registrations of one process. */
	struct FDebugDrawRegistry
	{
		TArray<FDebugDrawEntry> Entries;

		bool Contains(FDelegateHandle Handle) const
		{
			return Entries.ContainsByPredicate([&](const FDebugDrawEntry& E) { return E.Handle == Handle; });
		}
	};

	FDebugDrawRegistry& Registry()
	{
		return FProcessContext::Current().GetState<FDebugDrawRegistry>();
	}
}

FDelegateHandle UDebugDrawService::Register(const TCHAR* Name, const FDebugDrawDelegate& NewDelegate)
{
	if (Name == nullptr || !NewDelegate.IsBound())
	{
		// The invalid handle returned here is ignored by Unregister, so callers can pass it back
		// unchecked.
		return FDelegateHandle();
	}
	FDebugDrawEntry Entry;
	Entry.Channel = FName(Name);
	Entry.Delegate = NewDelegate;
	Entry.Handle = NewDelegate.GetHandle();
	Registry().Entries.Add(std::move(Entry));
	return NewDelegate.GetHandle();
}

void UDebugDrawService::Unregister(FDelegateHandle HandleToRemove)
{
	if (!HandleToRemove.IsValid())
	{
		return;
	}
	// Registering one delegate under two names makes two entries with the same handle, and both go
	// here.
	Registry().Entries.RemoveAll([&](const FDebugDrawEntry& E) { return E.Handle == HandleToRemove; });
}

void UDebugDrawService::Draw(UCanvas* Canvas, APlayerController* PlayerController, const TCHAR* ShowFlag)
{
	if (ShowFlag == nullptr)
	{
		return;
	}
	const FName Channel(ShowFlag);
	// A copy: draws may register or unregister while the frame is drawn.
	const TArray<FDebugDrawEntry> Frame = Registry().Entries;
	for (const FDebugDrawEntry& Entry : Frame)
	{
		// The live list is checked again because an earlier callback may have unregistered this
		// one. Callbacks added meanwhile wait for the next Draw.
		if (Entry.Channel == Channel && Registry().Contains(Entry.Handle))
		{
			Entry.Delegate.ExecuteIfBound(Canvas, PlayerController);
		}
	}
}

int32 UDebugDrawService::GetNumRegistered(const TCHAR* Name)
{
	if (Name == nullptr)
	{
		return 0;
	}
	const FName Channel(Name);
	int32 Count = 0;
	for (const FDebugDrawEntry& Entry : Registry().Entries)
	{
		Count += Entry.Channel == Channel ? 1 : 0;
	}
	return Count;
}
