// FTimespan: a signed length of time in 100-nanosecond ticks, as the engine counts it.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Serialization/Archive.h"

namespace ETimespan
{
	inline constexpr int64 TicksPerMicrosecond = 10;
	inline constexpr int64 TicksPerMillisecond = 10000;
	inline constexpr int64 TicksPerSecond = 10000000;
	inline constexpr int64 TicksPerMinute = 600000000;
	inline constexpr int64 TicksPerHour = 36000000000;
	inline constexpr int64 TicksPerDay = 864000000000;
	inline constexpr int64 TicksPerWeek = 6048000000000;
	// A year here is a flat 365 days with no leap day. TicksPerDay is int64, so the product is
	// computed in 64 bits.
	inline constexpr int64 TicksPerYear = 365 * TicksPerDay;
	inline constexpr int64 NanosecondsPerTick = 100;
	inline constexpr int64 MaxTicks = MAX_int64;
	inline constexpr int64 MinTicks = MIN_int64;
}

// Everything is held in one signed tick count. Integer operations act on it directly, while
// anything involving a double passes through FromTicksChecked before it becomes ticks again.
class FTimespan
{
public:
	constexpr FTimespan() = default;
	// Explicit, so a bare number is not silently taken as a length: FTimespan(5) is 500
	// nanoseconds, not 5 seconds.
	constexpr explicit FTimespan(int64 InTicks) : Ticks(InTicks) {}
	// With three arguments the first is hours; a fourth makes the first days.
	FTimespan(int32 Hours, int32 Minutes, int32 Seconds) : FTimespan(0, Hours, Minutes, Seconds) {}
	FTimespan(int32 Days, int32 Hours, int32 Minutes, int32 Seconds, int32 FractionNano = 0);

	// Arithmetic
	constexpr FTimespan operator+(const FTimespan& Other) const { return FTimespan(Ticks + Other.Ticks); }
	constexpr FTimespan operator-(const FTimespan& Other) const { return FTimespan(Ticks - Other.Ticks); }
	constexpr FTimespan operator-() const { return FTimespan(-Ticks); }
	// The ticks pass through a double, which holds integers exactly only up to 2^53, so spans
	// beyond roughly 28.5 years may lose single ticks even when Scalar is 1.
	FTimespan operator*(double Scalar) const { return FromTicksChecked((double)Ticks * Scalar); }
	// A zero Scalar gives infinity or NaN rather than an integer trap, and FromTicksChecked
	// receives that value.
	FTimespan operator/(double Scalar) const { return FromTicksChecked((double)Ticks / Scalar); }
	// A zero modulus gives zero, avoiding an integer division by zero. Otherwise the result takes
	// the sign of the left operand: -7 s % 3 s is -1 s.
	constexpr FTimespan operator%(const FTimespan& Other) const { return FTimespan(Other.Ticks == 0 ? 0 : Ticks % Other.Ticks); }
	FTimespan& operator+=(const FTimespan& Other) { Ticks += Other.Ticks; return *this; }
	FTimespan& operator-=(const FTimespan& Other) { Ticks -= Other.Ticks; return *this; }
	FTimespan& operator*=(double Scalar) { *this = *this * Scalar; return *this; }
	constexpr auto operator<=>(const FTimespan&) const = default;

	// Components (of the absolute value for hours and below, signed for days, as the engine does)
	int32 GetDays() const { return (int32)(Ticks / ETimespan::TicksPerDay); }
	// Division truncates toward zero and the remainder keeps the sign, so a span of -90 minutes
	// gives -1 here and -30 from GetMinutes.
	int32 GetHours() const { return (int32)((Ticks / ETimespan::TicksPerHour) % 24); }
	int32 GetMinutes() const { return (int32)((Ticks / ETimespan::TicksPerMinute) % 60); }
	int32 GetSeconds() const { return (int32)((Ticks / ETimespan::TicksPerSecond) % 60); }
	// Each fraction getter returns the whole sub-second part in its own unit, not the next three
	// digits: 12345678 ticks give 234 milli, 234567 micro and 234567800 nano.
	int32 GetFractionMilli() const { return (int32)((Ticks % ETimespan::TicksPerSecond) / ETimespan::TicksPerMillisecond); }
	int32 GetFractionMicro() const { return (int32)((Ticks % ETimespan::TicksPerSecond) / ETimespan::TicksPerMicrosecond); }
	// The largest result is 9999999 * 100 = 999999900, which fits in int32.
	int32 GetFractionNano() const { return (int32)((Ticks % ETimespan::TicksPerSecond) * ETimespan::NanosecondsPerTick); }
	constexpr int64 GetTicks() const { return Ticks; }
	FTimespan GetDuration() const { return FTimespan(Ticks >= 0 ? Ticks : -Ticks); }

	// The total getters express the whole span in one unit: 36 hours is 1.5 here, while GetDays
	// gives 1 and GetHours 12.
	double GetTotalDays() const { return (double)Ticks / ETimespan::TicksPerDay; }
	double GetTotalHours() const { return (double)Ticks / ETimespan::TicksPerHour; }
	double GetTotalMinutes() const { return (double)Ticks / ETimespan::TicksPerMinute; }
	double GetTotalSeconds() const { return (double)Ticks / ETimespan::TicksPerSecond; }
	double GetTotalMilliseconds() const { return (double)Ticks / ETimespan::TicksPerMillisecond; }
	double GetTotalMicroseconds() const { return (double)Ticks / ETimespan::TicksPerMicrosecond; }

	bool IsZero() const { return Ticks == 0; }

	/** "[-][d.]hh:mm:ss.fff", days only when there are any. */
	FString ToString() const;

	// Creation; out-of-range or NaN inputs saturate (NaN gives zero) instead of overflowing.
	static FTimespan FromDays(double Days) { return FromTicksChecked(Days * ETimespan::TicksPerDay); }
	static FTimespan FromHours(double Hours) { return FromTicksChecked(Hours * ETimespan::TicksPerHour); }
	static FTimespan FromMinutes(double Minutes) { return FromTicksChecked(Minutes * ETimespan::TicksPerMinute); }
	static FTimespan FromSeconds(double Seconds) { return FromTicksChecked(Seconds * ETimespan::TicksPerSecond); }
	static FTimespan FromMilliseconds(double Milliseconds) { return FromTicksChecked(Milliseconds * ETimespan::TicksPerMillisecond); }
	static FTimespan FromMicroseconds(double Microseconds) { return FromTicksChecked(Microseconds * ETimespan::TicksPerMicrosecond); }
	static constexpr FTimespan Zero() { return FTimespan(0); }
	static constexpr FTimespan MaxValue() { return FTimespan(ETimespan::MaxTicks); }
	static constexpr FTimespan MinValue() { return FTimespan(ETimespan::MinTicks); }
	// Dividing as doubles keeps the fraction: 90 minutes over 1 hour is 1.5.
	static double Ratio(FTimespan Dividend, FTimespan Divisor) { return (double)Dividend.Ticks / (double)Divisor.Ticks; }

	friend uint32 GetTypeHash(const FTimespan& T) { return GetTypeHash(T.Ticks); }
	// Archived as its int64 ticks.
	friend FArchive& operator<<(FArchive& Ar, FTimespan& T) { return Ar << T.Ticks; }

private:
	// Converting an out-of-range double to int64 is undefined in C++, so double results must come
	// through here rather than be cast directly.
	static FTimespan FromTicksChecked(double InTicks);

	int64 Ticks = 0;
};

inline FTimespan operator*(double Scalar, const FTimespan& Timespan) { return Timespan * Scalar; }
