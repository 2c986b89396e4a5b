#include "HAL/LoadedLibraries.h"

#include "Misc/CString.h"
#include "Misc/ProcessContext.h"
#include "Windows/WindowsHWrapper.h"

namespace
{
	/** Taken by every change of any process's list, and by a list made or dropped with its process. */
	uint64 GChangeCount = 0;

	struct FLoadedLibraryState
	{
		TArray<FString> Names;

		FLoadedLibraryState() { ++GChangeCount; }
		~FLoadedLibraryState() { ++GChangeCount; }
		FLoadedLibraryState(const FLoadedLibraryState&) = delete;
		FLoadedLibraryState& operator=(const FLoadedLibraryState&) = delete;

		int32 Find(const TCHAR* LibraryName) const
		{
			for (int32 Index = 0; Index < Names.Num(); ++Index)
			{
				// Asked on every SDK call: compared in place, with no string made for the name.
				if (FCString::Stricmp(*Names[Index], LibraryName) == 0) { return Index; }
			}
			return INDEX_NONE;
		}
	};

	FLoadedLibraryState& GetState() { return FProcessContext::Current().GetState<FLoadedLibraryState>(); }
}

bool FLoadedLibraries::IsLoaded(const TCHAR* LibraryName)
{
	return LibraryName && GetState().Find(LibraryName) != INDEX_NONE;
}

void FLoadedLibraries::SetLoaded(const TCHAR* LibraryName, bool bLoaded)
{
	if (!LibraryName || !*LibraryName) { return; }
	FLoadedLibraryState& State = GetState();
	const int32 Index = State.Find(LibraryName);
	if (bLoaded && Index == INDEX_NONE) { State.Names.Add(LibraryName); ++GChangeCount; }
	else if (!bLoaded && Index != INDEX_NONE) { State.Names.RemoveAt(Index); ++GChangeCount; }
}

uint64 FLoadedLibraries::GetChangeCount()
{
	return GChangeCount;
}

TArray<FString> FLoadedLibraries::GetLoaded()
{
	return GetState().Names;
}

HMODULE GetModuleHandleW(const TCHAR* ModuleName)
{
	// Any stable non-null value will do: callers only test it, and nothing is ever called through it.
	static char LoadedModuleToken;
	return FLoadedLibraries::IsLoaded(ModuleName) ? static_cast<HMODULE>(&LoadedModuleToken) : nullptr;
}
