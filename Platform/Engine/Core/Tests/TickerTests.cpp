/*
 * Checks when ticker entries fire and what ends them. Most tests build a local FTSTicker, add
 * callbacks that record their calls, advance time by hand with Tick and compare the record. An
 * entry ends when its callback returns false, its handle is removed, its bound object is gone or
 * its ticker object is destroyed. The last test covers the core ticker, which is looked up per
 * process.
 */
#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "Misc/ProcessContext.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
	class FTickTarget : public TSharedFromThis<FTickTarget>
	{
	public:
		int32 Calls = 0;
		bool Tick(float) { ++Calls; return true; }
	};

	class FCountingTickerObject : public FTSTickerObjectBase
	{
	public:
		FCountingTickerObject(FTSTicker& Ticker, int32& InCalls) : FTSTickerObjectBase(0.0f, Ticker), Calls(InCalls) {}
		bool Tick(float) override { ++Calls; return true; }
		// Refers to the test's counter, so the count can still be read once this object is gone.
		int32& Calls;
	};
}

TEST(TickerTests, ZeroDelayFiresOnTheNextTickAndEveryTickAfter)
{
	FTSTicker Ticker;
	std::vector<float> Elapsed;
	Ticker.AddTicker(TEXT("Every"), 0.0f, [&Elapsed](float Delta) { Elapsed.push_back(Delta); return true; });
	EXPECT_TRUE(Elapsed.empty());

	Ticker.Tick(0.25f);
	Ticker.Tick(0.5f);
	EXPECT_EQ(Elapsed, (std::vector<float>{0.25f, 0.5f}));
}

TEST(TickerTests, DelayedEntryFiresWhenDueAndIsRescheduledFromItsFireTime)
{
	struct FCase
	{
		const char* Name;
		float Delay;
		float Step;
		int32 Steps;
		std::vector<int32> FiringSteps; // 1-based tick numbers
		float FirstElapsed;
	};
	// Take delay 0.6 with step 0.5: not due at 0.5, the entry fires at 1.0 and receives 1.0 as
	// elapsed time. The next due time counts from that firing, 1.0 + 0.6 = 1.6, so it fires at 2.0
	// and then 3.0, which are steps 2, 4 and 6. Counting from the due time, 0.6 + 0.6 = 1.2, would
	// fire at step 3 instead.
	const FCase Cases[] = {
		{"delay equal to a step", 0.5f, 0.5f, 4, {1, 2, 3, 4}, 0.5f},
		{"delay of two steps", 1.0f, 0.5f, 6, {2, 4, 6}, 1.0f},
		{"delay between steps rounds up to the next tick", 0.6f, 0.5f, 6, {2, 4, 6}, 1.0f},
		{"step longer than the delay fires once per tick", 0.25f, 1.0f, 3, {1, 2, 3}, 1.0f},
	};

	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTSTicker Ticker;
		// Doubles as the loop counter below and is captured by reference, so the callback records
		// the tick it ran in.
		int32 StepNumber = 0;
		std::vector<int32> Fired;
		std::vector<float> Elapsed;
		Ticker.AddTicker(TEXT("Delayed"), Case.Delay, [&](float Delta) { Fired.push_back(StepNumber); Elapsed.push_back(Delta); return true; });
		for (StepNumber = 1; StepNumber <= Case.Steps; ++StepNumber) { Ticker.Tick(Case.Step); }
		EXPECT_EQ(Fired, Case.FiringSteps);
		ASSERT_FALSE(Elapsed.empty());
		EXPECT_FLOAT_EQ(Elapsed[0], Case.FirstElapsed);
	}
}

TEST(TickerTests, ReturningFalseEndsTheEntryAndEmptiesItsHandle)
{
	FTSTicker Ticker;
	int32 Calls = 0;
	FTSTicker::FDelegateHandle Handle = Ticker.AddTicker(TEXT("Once"), 0.0f, [&Calls](float) { ++Calls; return false; });
	EXPECT_TRUE(Handle.IsValid());
	Ticker.Tick(0.1f);
	Ticker.Tick(0.1f);
	EXPECT_EQ(Calls, 1);
	EXPECT_FALSE(Handle.IsValid());
	EXPECT_EQ(Ticker.GetNumTickers(), 0);
}

TEST(TickerTests, RemovalDuringTick)
{
	struct FCase
	{
		const char* Name;
		int32 Remover;
		int32 Removed;
		std::vector<int32> FirstTick;
		std::vector<int32> SecondTick;
	};
	// Removal acts within the running tick: when entry 0 removes entry 2, entry 2 never runs.
	// Removing itself or an earlier entry shows only in the second tick, as those calls have
	// already been made.
	const FCase Cases[] = {
		{"entry removes itself", 1, 1, {0, 1, 2}, {0, 2}},
		{"entry removes a later one", 0, 2, {0, 1}, {0, 1}},
		{"entry removes an earlier one", 2, 0, {0, 1, 2}, {1, 2}},
	};

	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTSTicker Ticker;
		std::vector<int32> Calls;
		FTSTicker::FDelegateHandle Handles[3];
		for (int32 Index = 0; Index < 3; ++Index)
		{
			// Handles is captured by reference because entry 0 may remove handle 2, which is not
			// filled in until after entry 0 is added. Index is captured by value because the loop
			// changes it.
			Handles[Index] = Ticker.AddTicker(TEXT("Entry"), 0.0f, [&, Index](float) {
				Calls.push_back(Index);
				if (Index == Case.Remover) { FTSTicker::RemoveTicker(Handles[Case.Removed]); }
				return true;
			});
		}
		Ticker.Tick(0.1f);
		EXPECT_EQ(Calls, Case.FirstTick);
		Calls.clear();
		Ticker.Tick(0.1f);
		EXPECT_EQ(Calls, Case.SecondTick);
		EXPECT_FALSE(Handles[Case.Removed].IsValid());
	}
}

TEST(TickerTests, EntryAddedDuringATickFirstFiresOnTheNextTick)
{
	FTSTicker Ticker;
	std::vector<FString> Calls;
	Ticker.AddTicker(TEXT("Adder"), 0.0f, [&](float) {
		Calls.push_back(TEXT("adder"));
		// The adder returns false as well, so it cannot add a second entry on the next tick.
		Ticker.AddTicker(TEXT("Added"), 0.0f, [&Calls](float) { Calls.push_back(TEXT("added")); return false; });
		return false;
	});
	Ticker.Tick(0.1f);
	EXPECT_EQ(Calls, (std::vector<FString>{TEXT("adder")}));
	Ticker.Tick(0.1f);
	EXPECT_EQ(Calls, (std::vector<FString>{TEXT("adder"), TEXT("added")}));
}

TEST(TickerTests, EntryBoundToAGoneObjectIsRemovedWithoutACall)
{
	FTSTicker Ticker;
	TSharedPtr<FTickTarget> Target = MakeShared<FTickTarget>();
	FTSTicker::FDelegateHandle Handle = Ticker.AddTicker(FTickerDelegate::CreateSP(Target.ToSharedRef(), &FTickTarget::Tick), 0.0f);
	Ticker.Tick(0.1f);
	EXPECT_EQ(Target->Calls, 1);

	// Target held the only strong reference, so the object dies here; the entry is dropped at the
	// next tick.
	Target.Reset();
	Ticker.Tick(0.1f);
	EXPECT_FALSE(Handle.IsValid());
	EXPECT_EQ(Ticker.GetNumTickers(), 0);
}

TEST(TickerTests, UnboundDelegateAndStaleHandlesAreHarmless)
{
	// Declared outside the block so that it outlives the ticker it came from.
	FTSTicker::FDelegateHandle Handle;
	{
		FTSTicker Ticker;
		EXPECT_FALSE(Ticker.AddTicker(FTickerDelegate(), 0.0f).IsValid());
		Handle = Ticker.AddTicker(TEXT("Short-lived"), 1.0f, [](float) { return true; });
		EXPECT_TRUE(Handle.IsValid());
	}
	EXPECT_FALSE(Handle.IsValid());
	FTSTicker::RemoveTicker(Handle);
	FTSTicker::RemoveTicker(FTSTicker::FDelegateHandle());
}

TEST(TickerTests, TickerObjectTicksUntilDestroyed)
{
	FTSTicker Ticker;
	int32 Calls = 0;
	{
		FCountingTickerObject Object(Ticker, Calls);
		Ticker.Tick(0.1f);
	}
	Ticker.Tick(0.1f);
	EXPECT_EQ(Calls, 1);
	EXPECT_EQ(Ticker.GetNumTickers(), 0);
}

TEST(TickerTests, CoreTickerBelongsToTheRunningProcess)
{
	FProcessContext A(TEXT("TickerA"));
	FProcessContext B(TEXT("TickerB"));
	int32 CallsA = 0;
	{
		FScopedProcessContext Scope(A);
		// Goes to A's ticker, as A is the current context; B's ticker stays empty and ticking it
		// does not reach this entry.
		FTSTicker::GetCoreTicker().AddTicker(TEXT("A"), 0.0f, [&CallsA](float) { ++CallsA; return true; });
	}
	{
		FScopedProcessContext Scope(B);
		EXPECT_EQ(FTSTicker::GetCoreTicker().GetNumTickers(), 0);
		FTSTicker::GetCoreTicker().Tick(0.1f);
	}
	EXPECT_EQ(CallsA, 0);
	{
		FScopedProcessContext Scope(A);
		FTSTicker::GetCoreTicker().Tick(0.1f);
	}
	EXPECT_EQ(CallsA, 1);
}
