// The clock and the frame: which phases run in which order, how often each process runs, and
// how RunFor, RunUntil and scheduled events move time.
#include "CoreMinimal.h"
#include "Async/Async.h"
#include "Containers/Ticker.h"
#include "HAL/PlatformTime.h"
#include "Misc/CoreDelegates.h"
#include "Misc/ThreadPhase.h"
#include "Simulation.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
	using FEvents = std::vector<std::string>;

	// Adds one local hook per phase. The hooks keep a reference to Events, so it must live as long
	// as Sim still runs frames.
	void RecordPhases(FSimulation& Sim, FEvents& Events)
	{
		for (int32 Phase = 0; Phase < (int32)ESimFramePhase::Num; ++Phase)
		{
			const ESimFramePhase Which = (ESimFramePhase)Phase;
			// An entry reads like "Game:World"; the suffix appears when the hook finds itself off
			// the game thread. Which is captured by value because the loop variable is gone by the
			// time the hook runs.
			Sim.AddFrameHook(Which, FName(FString::Printf(TEXT("Test.%s"), LexToString(Which))), [&Events, Which](FSimProcess& Process, float) {
				Events.push_back((Process.GetName() + TEXT(":") + LexToString(Which) + (IsInGameThread() ? TEXT("") : TEXT("(online thread)"))).ToStdString());
			});
		}
	}
}

TEST(SimulationFrameTest, PhasesRunInTheEngineOrderWithTheirBuiltInsFirst)
{
	FSimulation Sim(1);
	FEvents Events;
	FSimProcess& Process = Sim.AddProcess(TEXT("Game"));
	RecordPhases(Sim, Events);
	Process.Execute([&] {
		FCoreDelegates::OnBeginFrame.AddLambda([&] { Events.push_back("OnBeginFrame"); });
		FCoreDelegates::OnEndFrame.AddLambda([&] { Events.push_back("OnEndFrame"); });
		AsyncTask(ENamedThreads::GameThread, [&] { Events.push_back("GameThreadTask"); });
		// Returning false removes the ticker after its first run.
		FTSTicker::GetCoreTicker().AddTicker(TEXT("Test"), 0.0f, [&](float) { Events.push_back("CoreTicker"); return false; });
	});

	Sim.Step();
	// In each phase with a built-in entry, that entry comes before the hook's, except in EndFrame,
	// where the hook runs before OnEndFrame.
	const FEvents Expected = {
		"OnBeginFrame", "Game:BeginFrame",
		"GameThreadTask", "Game:GameThreadTasks",
		"Game:SteamOnlineThread(online thread)",
		"Game:EOSPlatformTick",
		"CoreTicker", "Game:CoreTicker",
		"Game:OnlineSubsystemTick",
		"Game:World",
		"Game:Travel",
		"Game:EndFrame", "OnEndFrame",
	};
	EXPECT_EQ(Events, Expected);
	// The SteamOnlineThread phase made the hook see another thread; this checks that the change
	// does not outlast the step.
	EXPECT_TRUE(IsInGameThread());
}

TEST(SimulationFrameTest, GlobalHooksRunForEveryProcessBeforeLocalOnesInOrderThenByRegistration)
{
	FEvents Events;
	// Order 10 is registered before order -10, so registration order alone would put "late" first.
	// The expected list shows that the lower number wins.
	FSimulation::RegisterFrameHook(ESimFramePhase::World, TEXT("Test.GlobalLate"), [&](FSimProcess& P, float) { Events.push_back((P.GetName() + TEXT(":late")).ToStdString()); }, 10);
	FSimulation::RegisterFrameHook(ESimFramePhase::World, TEXT("Test.GlobalEarly"), [&](FSimProcess& P, float) { Events.push_back((P.GetName() + TEXT(":early")).ToStdString()); }, -10);
	{
		FSimulation Sim(1);
		Sim.AddProcess(TEXT("A"));
		Sim.AddProcess(TEXT("B"));
		Sim.AddFrameHook(ESimFramePhase::World, TEXT("Test.Local"), [&](FSimProcess& P, float) { Events.push_back((P.GetName() + TEXT(":local")).ToStdString()); });
		Sim.Step();
	}
	// Global hooks belong to no single simulation and outlive Sim. They refer to the local Events,
	// so leaving them registered would let a later test write to a dead vector.
	FSimulation::UnregisterFrameHook(ESimFramePhase::World, TEXT("Test.GlobalLate"));
	FSimulation::UnregisterFrameHook(ESimFramePhase::World, TEXT("Test.GlobalEarly"));
	// One process finishes its hooks for the phase before the next process starts: A's three
	// entries, then B's.
	const FEvents Expected = { "A:early", "A:late", "A:local", "B:early", "B:late", "B:local" };
	EXPECT_EQ(Events, Expected);
}

TEST(SimulationFrameTest, EachProcessRunsAtItsOwnFrameRateInCreationOrder)
{
	FSimulation Sim(1);
	FSimProcessOptions Slow;
	Slow.FrameRate = 30.0f;
	FSimProcess& Fast = Sim.AddProcess(TEXT("Fast"));
	FSimProcess& Slower = Sim.AddProcess(TEXT("Slow"), Slow);
	FEvents Order;
	float SlowDelta = 0.0f;
	Sim.AddFrameHook(ESimFramePhase::BeginFrame, TEXT("Test.Order"), [&](FSimProcess& P, float Delta) {
		Order.push_back(P.GetName().ToStdString());
		if (&P == &Slower) { SlowDelta = Delta; }
	});

	Sim.RunFor(1.0);
	// Frames at 0, 1/60, ..., 1 s: both ends included.
	EXPECT_EQ(Fast.GetFrameNumber(), 61u);
	// At 30 frames a second the frames fall at 0, 1/30, ..., 1 s: 30 intervals and 31 frames.
	EXPECT_EQ(Slower.GetFrameNumber(), 31u);
	EXPECT_NEAR(SlowDelta, 1.0f / 30.0f, 1e-6f);
	ASSERT_GE(Order.size(), 3u);
	// Both processes are due at time 0 and run in creation order. The next frame, at 1/60 s, is
	// due for Fast alone, since Slow waits until 1/30 s.
	EXPECT_EQ(Order[0], "Fast");
	EXPECT_EQ(Order[1], "Slow");
	EXPECT_EQ(Order[2], "Fast");

	// A new rate applies from the next frame.
	Slower.SetFrameRate(10.0f);
	const uint64 Before = Slower.GetFrameNumber();
	Sim.RunFor(1.0);
	// This gives 10 and not 11 because the frame at the starting instant was already counted in
	// the first run.
	EXPECT_EQ(Slower.GetFrameNumber() - Before, 10u);
}

TEST(SimulationClockTest, ANewSimulationStartsTheClockAwayFromZero)
{
	// Leaves the clock at an odd value, so the check below passes only if the new simulation sets
	// it back to StartSeconds.
	FVirtualClock::Get().Set(42.0);
	FSimulation Sim(1);
	EXPECT_EQ(Sim.Now(), FVirtualClock::StartSeconds);
	EXPECT_GT(FPlatformTime::Seconds(), 0.0);
	EXPECT_EQ(Sim.GetElapsed(), 0.0);
	EXPECT_EQ(FSimulation::Get(), &Sim);
}

TEST(SimulationClockTest, RunUntilStopsWhenTheConditionHoldsOrAtTheTimeout)
{
	FSimulation Sim(1);
	FSimProcess& Process = Sim.AddProcess(TEXT("Game"));

	EXPECT_TRUE(Sim.RunUntil([&] { return Process.GetFrameNumber() == 10; }, 5.0));
	// The first frame runs at time 0, so the tenth runs at 9/60 = 0.15 s, and the clock stops
	// there instead of going on to the timeout.
	EXPECT_NEAR(Sim.GetElapsed(), 9.0 / 60.0, 1e-9);

	const double Before = Sim.Now();
	EXPECT_FALSE(Sim.RunUntil([] { return false; }, 2.5));
	EXPECT_DOUBLE_EQ(Sim.Now(), Before + 2.5);

	// Nothing left to run: time still reaches the deadline.
	Sim.CrashProcess(Process);
	const double Crashed = Sim.Now();
	EXPECT_FALSE(Sim.RunUntil([] { return false; }, 30.0));
	EXPECT_DOUBLE_EQ(Sim.Now(), Crashed + 30.0);
}

TEST(SimulationClockTest, ScheduledEventsRunAtTheirTimeInOrderAndOnlyInLiveProcesses)
{
	FSimulation Sim(1);
	FSimProcess& A = Sim.AddProcess(TEXT("A"));
	FSimProcess& B = Sim.AddProcess(TEXT("B"));
	FEvents Events;
	// Builds an event that notes its label, the milliseconds since the start and, if there is one,
	// the current process, as in "first@100:A". Adding 0.5 rounds to the nearest millisecond,
	// since the cast alone would cut 99.9999 down to 99.
	auto Mark = [&](const char* Text) { return [&Events, Text] {
		const FSimProcess* Current = FSimProcess::Current();
		Events.push_back(std::string(Text) + "@" + std::to_string((int)((FPlatformTime::Seconds() - FVirtualClock::StartSeconds) * 1000.0 + 0.5))
			+ (Current ? ":" + Current->GetName().ToStdString() : std::string()));
	}; };
	// "second" and "third" share 0.250 s, so the order of scheduling decides between them; "first"
	// is scheduled later than "second" but is due earlier.
	Sim.Schedule(0.250, Mark("second"));
	Sim.Schedule(0.100, Mark("first"), &A);
	Sim.Schedule(0.250, Mark("third"));
	Sim.Schedule(0.300, Mark("never"), &B);
	const uint64 Cancelled = Sim.Schedule(0.200, Mark("cancelled"));
	EXPECT_TRUE(Sim.CancelScheduled(Cancelled));
	// The first cancel already removed the event, so a second one finds nothing and returns false.
	EXPECT_FALSE(Sim.CancelScheduled(Cancelled));
	// Not tied to a process. It crashes B at 0.280 s, so the event tied to B at 0.300 s must not
	// run.
	Sim.Schedule(0.280, [&] { Sim.CrashProcess(B); });

	Sim.RunFor(1.0);
	const FEvents Expected = { "first@100:A", "second@250", "third@250" };
	EXPECT_EQ(Events, Expected);
}
