// The task graph, reduced to what a single-threaded simulation needs: each simulated process has
// one game-thread queue. Tasks for any named thread go to the queue of the process that is
// current when they are queued, and run when that process drains it in its frame
// (FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread)).
#pragma once

#include "CoreTypes.h"
#include "Misc/ThreadPhase.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"
#include <deque>
#include <utility>

namespace ENamedThreads
{
	enum Type : int32
	{
		UnusedAnchor = -1,
		RHIThread = 0,
		GameThread,
		ActualRenderingThread,
		AnyThread,
		GameThread_Local,
		AnyHiPriThreadNormalTask,
		AnyHiPriThreadHiPriTask,
		AnyNormalThreadNormalTask,
		AnyNormalThreadHiPriTask,
		AnyBackgroundThreadNormalTask,
		AnyBackgroundHiPriTask,
	};
}

/** A process's queue of tasks for the game thread (per-process state). */
class FGameThreadTaskQueue
{
public:
	void Enqueue(TUniqueFunction<void()> Task);

	/** Runs tasks in queue order until none is left, including those queued meanwhile; returns how many ran. */
	int32 ProcessUntilIdle();

	int32 Num() const { return (int32)Tasks.size(); }

private:
	std::deque<TUniqueFunction<void()>> Tasks;
};

class FTaskGraphInterface
{
public:
	static CORE_API FTaskGraphInterface& Get();

	/** Queues a task on the current process's queue. Every named thread maps to that queue. */
	void QueueTask(TUniqueFunction<void()> Task, ENamedThreads::Type Thread);

	/** Runs the current process's queued tasks until it is empty. */
	void ProcessThreadUntilIdle(ENamedThreads::Type CurrentThread);

	/** Tasks waiting in the current process's queue. */
	int32 GetNumQueuedTasks(ENamedThreads::Type Thread) const;

	bool IsThreadProcessingTasks(ENamedThreads::Type Thread) const;
};

/** Completion state of a dispatched task. */
class FGraphEvent
{
public:
	bool IsComplete() const { return bComplete; }
	void DispatchSubsequents() { bComplete = true; }

private:
	bool bComplete = false;
};

using FGraphEventRef = TSharedPtr<FGraphEvent, ESPMode::ThreadSafe>;

/** The engine's other way to queue a function for a named thread; same queue as AsyncTask. */
class FFunctionGraphTask
{
public:
	/** The stat id and prerequisites are accepted for source compatibility and ignored. */
	template <typename StatIdType = int32>
	static FGraphEventRef CreateAndDispatchWhenReady(TUniqueFunction<void()> Function, const StatIdType& = StatIdType(),
		const void* Prerequisites = nullptr, ENamedThreads::Type Thread = ENamedThreads::AnyThread)
	{
		(void)Prerequisites;
		FGraphEventRef Event = MakeShared<FGraphEvent, ESPMode::ThreadSafe>();
		FTaskGraphInterface::Get().QueueTask(
			[Event, Task = std::move(Function)]() {
				Task();
				Event->DispatchSubsequents();
			},
			Thread);
		return Event;
	}
};
