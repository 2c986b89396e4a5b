/*
 * Queues game-thread tasks and runs them, in order, when the queue is drained. Both queueing and
 * draining look up the queue of the current process context, so a task belongs to whichever
 * process is current when it is queued, and runs only when that process drains. The named thread
 * is ignored throughout.
 */
#include "Async/Async.h"
#include "Async/TaskGraphInterfaces.h"

#include "Misc/ProcessContext.h"
#include <utility>

namespace
{
	// Depth of ProcessUntilIdle calls of any queue, for IsThreadProcessingTasks.
	int32 GProcessingDepth = 0;
}

void FGameThreadTaskQueue::Enqueue(TUniqueFunction<void()> Task)
{
	if (Task.IsSet()) { Tasks.push_back(std::move(Task)); }
}

int32 FGameThreadTaskQueue::ProcessUntilIdle()
{
	int32 Ran = 0;
	// A count and not a flag, because a task may drain again: the depth goes 1, 2, 1, 0, and the
	// outer drain still counts as processing after the inner one ends.
	++GProcessingDepth;
	while (!Tasks.empty())
	{
		// Taken off the queue before it runs, so a task may queue more (they run in this drain).
		TUniqueFunction<void()> Task = std::move(Tasks.front());
		Tasks.pop_front();
		Task();
		++Ran;
	}
	--GProcessingDepth;
	return Ran;
}

FTaskGraphInterface& FTaskGraphInterface::Get()
{
	static FTaskGraphInterface Instance;
	return Instance;
}

void FTaskGraphInterface::QueueTask(TUniqueFunction<void()> Task, ENamedThreads::Type)
{
	FProcessContext::Current().GetState<FGameThreadTaskQueue>().Enqueue(std::move(Task));
}

void FTaskGraphInterface::ProcessThreadUntilIdle(ENamedThreads::Type)
{
	FProcessContext::Current().GetState<FGameThreadTaskQueue>().ProcessUntilIdle();
}

int32 FTaskGraphInterface::GetNumQueuedTasks(ENamedThreads::Type) const
{
	// Only looks for the queue; a process that has none counts as zero tasks.
	FGameThreadTaskQueue* Queue = FProcessContext::Current().FindState<FGameThreadTaskQueue>();
	return Queue ? Queue->Num() : 0;
}

bool FTaskGraphInterface::IsThreadProcessingTasks(ENamedThreads::Type) const
{
	return GProcessingDepth > 0;
}

void AsyncTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Function)
{
	FTaskGraphInterface::Get().QueueTask(std::move(Function), Thread);
}
