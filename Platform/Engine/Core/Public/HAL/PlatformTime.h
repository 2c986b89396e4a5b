// Time as the game sees it. Every clock reads the virtual clock, which the simulation (or a test)
// advances; nothing here reads the wall clock, so runs repeat exactly.
#pragma once

#include "CoreTypes.h"

class FVirtualClock
{
public:
	// Starts well away from zero, so that code treating 0 as "never" shows its fault.
	static constexpr double StartSeconds = 1000000.0;
	// The wall-time view: the clock's start is 2026-01-01T00:00:00Z.
	static constexpr double StartUnixSeconds = 1767225600.0;

	static FVirtualClock& Get();

	double Now() const { return Seconds; }
	void Set(double InSeconds) { Seconds = InSeconds; }
	void Advance(double DeltaSeconds) { if (DeltaSeconds > 0) { Seconds += DeltaSeconds; } }
	void Reset() { Seconds = StartSeconds; }
	// Seconds since the Unix epoch in the virtual wall-time view.
	double WallSeconds() const { return StartUnixSeconds + (Seconds - StartSeconds); }

private:
	double Seconds = StartSeconds;
};

struct FPlatformTime
{
	static double Seconds() { return FVirtualClock::Get().Now(); }
	// 100 ns cycles of the virtual clock.
	static uint64 Cycles64() { return (uint64)(FVirtualClock::Get().Now() * 10000000.0); }
	static uint32 Cycles() { return (uint32)Cycles64(); }
	static double GetSecondsPerCycle() { return 1.0 / 10000000.0; }
	static double GetSecondsPerCycle64() { return 1.0 / 10000000.0; }
	static double ToMilliseconds64(uint64 Cycles) { return (double)Cycles / 10000.0; }
	static double ToSeconds64(uint64 Cycles) { return (double)Cycles / 10000000.0; }
	static float ToMilliseconds(uint32 Cycles) { return (float)((double)Cycles / 10000.0); }
	static float ToSeconds(uint32 Cycles) { return (float)((double)Cycles / 10000000.0); }
};
