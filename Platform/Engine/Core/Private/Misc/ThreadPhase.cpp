/*
 * Records in one flag, shared by all threads, whether the online phase is running; relaxed access
 * orders no other data.
 */
#include "Misc/ThreadPhase.h"

#include <atomic>

namespace
{
	std::atomic<bool> GIsOnlineThreadPhase{false};
}

void FThreadPhase::SetOnlineThread(bool bInOnlineThread)
{
	GIsOnlineThreadPhase.store(bInOnlineThread, std::memory_order_relaxed);
}

bool FThreadPhase::IsOnlineThread()
{
	return GIsOnlineThreadPhase.load(std::memory_order_relaxed);
}

bool IsInGameThread()
{
	return !FThreadPhase::IsOnlineThread();
}
