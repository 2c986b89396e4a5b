// Which shared libraries the running process has loaded. The engine asks the operating system;
// here each simulated process keeps its own list, which its options and the tests set, so code
// can tell "the Steam or EOS library is not there" from "it is there but not running".
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

struct FLoadedLibraries
{
	/** True when the current process has the library loaded (names ignore letter case). Never loads it. */
	static CORE_API bool IsLoaded(const TCHAR* LibraryName);
	static CORE_API void SetLoaded(const TCHAR* LibraryName, bool bLoaded);
	/** In the order they were loaded. */
	static CORE_API TArray<FString> GetLoaded();
	/**
	 * Changes whenever any process's list may have changed (a library loaded or unloaded, a
	 * process's list made or dropped). While it stays the same, IsLoaded gives the same answer
	 * for the same name in the same process, so a caller that asks often may keep that answer.
	 */
	static CORE_API uint64 GetChangeCount();
};
