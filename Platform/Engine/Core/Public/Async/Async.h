// AsyncTask: run a function later on a named thread. In the simulation every named thread is the
// current process's game-thread queue, drained once per frame of that process.
#pragma once

#include "CoreTypes.h"
#include "Async/TaskGraphInterfaces.h"
#include "Templates/Function.h"

/** Queues Function for the given thread of the current process. */
CORE_API void AsyncTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Function);
