// The little of the Windows API the system uses: the module lookup that tells whether a library is
// loaded in the process without loading it.
#pragma once

#include "CoreTypes.h"

using HMODULE = void*;

/** Non-null exactly when the current process has the library loaded (see FLoadedLibraries). */
CORE_API HMODULE GetModuleHandleW(const TCHAR* ModuleName);
