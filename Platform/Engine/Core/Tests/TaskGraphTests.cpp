/*
 * Checks when queued tasks run and on whose queue. AsyncTask and graph tasks only join the queue
 * of the current process; the lambdas run when a test drains that queue itself. The fixture gives
 * each test its own process context, so the queue starts empty, and a test queues, checks that
 * nothing has run yet, drains, then checks the result.
 */
#include "CoreMinimal.h"
#include "Async/Async.h"
#include "Async/TaskGraphInterfaces.h"
#include "Misc/ProcessContext.h"
#include "Misc/ThreadPhase.h"
#include "Templates/UniquePtr.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
	void DrainGameThread() { FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread); }

	class TaskGraphTests : public ::testing::Test
	{
	protected:
		FProcessContext Process{TEXT("TaskGraph")};
		FScopedProcessContext Scope{Process};
	};
}

TEST_F(TaskGraphTests, TasksWaitForTheDrainAndRunInQueueOrder)
{
	std::vector<int32> Order;
	AsyncTask(ENamedThreads::GameThread, [&Order]() { Order.push_back(1); });
	// A background task joins the same queue, so the count below is 2 and queueing order alone
	// decides who runs first.
	AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask, [&Order]() { Order.push_back(2); });
	EXPECT_TRUE(Order.empty());
	EXPECT_EQ(FTaskGraphInterface::Get().GetNumQueuedTasks(ENamedThreads::GameThread), 2);

	DrainGameThread();
	EXPECT_EQ(Order, (std::vector<int32>{1, 2}));
	EXPECT_EQ(FTaskGraphInterface::Get().GetNumQueuedTasks(ENamedThreads::GameThread), 0);
}

TEST_F(TaskGraphTests, TasksQueuedWhileDrainingRunInTheSameDrain)
{
	std::vector<int32> Order;
	AsyncTask(ENamedThreads::GameThread, [&Order]() {
		Order.push_back(1);
		// Joins the queue behind 2, which is already waiting when the drain starts, hence 1, 2, 3.
		AsyncTask(ENamedThreads::GameThread, [&Order]() { Order.push_back(3); });
	});
	AsyncTask(ENamedThreads::GameThread, [&Order]() { Order.push_back(2); });
	DrainGameThread();
	EXPECT_EQ(Order, (std::vector<int32>{1, 2, 3}));
}

TEST_F(TaskGraphTests, TaskMayOwnMoveOnlyState)
{
	int32 Seen = 0;
	// The captured pointer makes the lambda move-only, so this compiles only if AsyncTask never
	// copies its callable.
	AsyncTask(ENamedThreads::GameThread, [Value = MakeUnique<int32>(5), &Seen]() { Seen = *Value; });
	DrainGameThread();
	EXPECT_EQ(Seen, 5);
}

TEST_F(TaskGraphTests, EachProcessHasItsOwnQueue)
{
	FProcessContext Other(TEXT("Other"));
	std::vector<FString> Ran;
	AsyncTask(ENamedThreads::GameThread, [&Ran]() { Ran.push_back(TEXT("mine")); });
	{
		// Draining in this scope leaves "mine" queued until the fixture's context is current
		// again.
		FScopedProcessContext OtherScope(Other);
		AsyncTask(ENamedThreads::GameThread, [&Ran]() { Ran.push_back(TEXT("other")); });
		DrainGameThread();
		EXPECT_EQ(Ran, (std::vector<FString>{TEXT("other")}));
	}
	DrainGameThread();
	EXPECT_EQ(Ran, (std::vector<FString>{TEXT("other"), TEXT("mine")}));
}

TEST_F(TaskGraphTests, OnlineThreadPhaseHandsWorkToTheGameThread)
{
	EXPECT_TRUE(IsInGameThread());
	bool bRanOnGameThread = false;
	{
		FScopedOnlineThreadPhase OnlineThread;
		EXPECT_FALSE(IsInGameThread());
		// IsInGameThread is read when the lambda runs, not when it is queued.
		AsyncTask(ENamedThreads::GameThread, [&bRanOnGameThread]() { bRanOnGameThread = IsInGameThread(); });
	}
	EXPECT_TRUE(IsInGameThread());
	DrainGameThread();
	EXPECT_TRUE(bRanOnGameThread);
}

TEST_F(TaskGraphTests, GraphTaskCompletesWhenItRuns)
{
	int32 Runs = 0;
	FGraphEventRef Event = FFunctionGraphTask::CreateAndDispatchWhenReady([&Runs]() { ++Runs; }, 0, nullptr, ENamedThreads::GameThread);
	EXPECT_FALSE(Event->IsComplete());
	DrainGameThread();
	EXPECT_TRUE(Event->IsComplete());
	EXPECT_EQ(Runs, 1);
}
