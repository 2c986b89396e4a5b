/*
 * Builds time spans from calendar-like parts or a floating-point tick count, and prints them as
 * text.
 */
#include "Misc/Timespan.h"

#include <cmath>
#include <cstdio>

// Parts are simply summed, so 90 minutes equals 1 hour 30; nanoseconds short of a whole tick are
// dropped.
FTimespan::FTimespan(int32 Days, int32 Hours, int32 Minutes, int32 Seconds, int32 FractionNano)
	: Ticks(Days * ETimespan::TicksPerDay + Hours * ETimespan::TicksPerHour + Minutes * ETimespan::TicksPerMinute
		+ Seconds * ETimespan::TicksPerSecond + FractionNano / ETimespan::NanosecondsPerTick)
{
}

FTimespan FTimespan::FromTicksChecked(double InTicks)
{
	// NaN would fail both range checks below, and converting it to an integer is undefined.
	if (std::isnan(InTicks)) { return FTimespan(0); }
	// 2^63 as a double; anything at or beyond it saturates.
	constexpr double Limit = 9223372036854775808.0;
	if (InTicks >= Limit) { return MaxValue(); }
	if (InTicks <= -Limit) { return MinValue(); }
	// Rounds to the nearest tick with halves going up: 2.5 gives 3 and -2.5 gives -2.
	return FTimespan((int64)std::floor(InTicks + 0.5));
}

FString FTimespan::ToString() const
{
	// Work on the magnitude in unsigned space so that MinValue() does not overflow.
	const bool bNegative = Ticks < 0;
	const uint64 Magnitude = bNegative ? (uint64)0 - (uint64)Ticks : (uint64)Ticks;
	const uint64 Days = Magnitude / (uint64)ETimespan::TicksPerDay;
	const uint64 Hours = (Magnitude / (uint64)ETimespan::TicksPerHour) % 24;
	const uint64 Minutes = (Magnitude / (uint64)ETimespan::TicksPerMinute) % 60;
	const uint64 Seconds = (Magnitude / (uint64)ETimespan::TicksPerSecond) % 60;
	// Cut off, not rounded, so 59.9996 seconds shows 59.999 and never has to carry into the
	// minutes.
	const uint64 Millis = (Magnitude % (uint64)ETimespan::TicksPerSecond) / (uint64)ETimespan::TicksPerMillisecond;

	char Buffer[64];
	if (Days > 0)
	{
		std::snprintf(Buffer, sizeof(Buffer), "%s%llu.%02llu:%02llu:%02llu.%03llu", bNegative ? "-" : "", Days, Hours, Minutes, Seconds, Millis);
	}
	else
	{
		std::snprintf(Buffer, sizeof(Buffer), "%s%02llu:%02llu:%02llu.%03llu", bNegative ? "-" : "", Hours, Minutes, Seconds, Millis);
	}
	return FString(Buffer);
}
