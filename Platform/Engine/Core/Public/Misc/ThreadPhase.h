// Which "thread" the frame is on. The simulation runs everything on one OS thread, but the Steam
// stand-in delivers its callbacks in a separate online-thread phase of each frame; during that
// phase IsInGameThread() is false, so code must hand work to the game thread as it would in the
// engine (AsyncTask(ENamedThreads::GameThread, ...)).
#pragma once

#include "CoreTypes.h"

struct FThreadPhase
{
	/** Marks the start (true) or end (false) of the online-thread phase. */
	static CORE_API void SetOnlineThread(bool bInOnlineThread);
	static CORE_API bool IsOnlineThread();
};

/** Enters the online-thread phase for a scope, restoring the previous phase after. */
struct FScopedOnlineThreadPhase
{
	FScopedOnlineThreadPhase() : bPrevious(FThreadPhase::IsOnlineThread()) { FThreadPhase::SetOnlineThread(true); }
	~FScopedOnlineThreadPhase() { FThreadPhase::SetOnlineThread(bPrevious); }
	FScopedOnlineThreadPhase(const FScopedOnlineThreadPhase&) = delete;
	FScopedOnlineThreadPhase& operator=(const FScopedOnlineThreadPhase&) = delete;

private:
	bool bPrevious;
};

/** True everywhere except during the online-thread phase. */
CORE_API bool IsInGameThread();
