// FDateTime: a date and time in 100-nanosecond ticks since 0001-01-01 00:00:00 (proleptic
// Gregorian calendar, no time zone). UtcNow() and Now() read the virtual clock's wall-time view,
// so they advance with the simulation and repeat from run to run; local time is UTC here.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Misc/Timespan.h"
#include "Serialization/Archive.h"

enum class EDayOfWeek : uint8 { Monday = 0, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday };

enum class EMonthOfYear : uint8
{
	January = 1, February, March, April, May, June, July, August, September, October, November, December
};

class FDateTime
{
public:
	constexpr FDateTime() = default;
	constexpr explicit FDateTime(int64 InTicks) : Ticks(InTicks) {}
	/** Arguments should pass Validate; out-of-range ones give an unspecified but harmless value. */
	FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour = 0, int32 Minute = 0, int32 Second = 0, int32 Millisecond = 0);

	// Arithmetic
	FDateTime operator+(const FTimespan& Span) const { return FDateTime(Ticks + Span.GetTicks()); }
	FDateTime operator-(const FTimespan& Span) const { return FDateTime(Ticks - Span.GetTicks()); }
	FTimespan operator-(const FDateTime& Other) const { return FTimespan(Ticks - Other.Ticks); }
	FDateTime& operator+=(const FTimespan& Span) { Ticks += Span.GetTicks(); return *this; }
	FDateTime& operator-=(const FTimespan& Span) { Ticks -= Span.GetTicks(); return *this; }
	constexpr auto operator<=>(const FDateTime&) const = default;

	// Components
	FDateTime GetDate() const { return FDateTime(Ticks - Ticks % ETimespan::TicksPerDay); }
	void GetDate(int32& OutYear, int32& OutMonth, int32& OutDay) const;
	int32 GetYear() const;
	int32 GetMonth() const;
	EMonthOfYear GetMonthOfYear() const { return (EMonthOfYear)GetMonth(); }
	int32 GetDay() const;
	EDayOfWeek GetDayOfWeek() const { return (EDayOfWeek)((((Ticks / ETimespan::TicksPerDay) % 7) + 7) % 7); }
	int32 GetDayOfYear() const;
	int32 GetHour() const { return (int32)((Ticks / ETimespan::TicksPerHour) % 24); }
	int32 GetHour12() const { const int32 H = GetHour() % 12; return H == 0 ? 12 : H; }
	int32 GetMinute() const { return (int32)((Ticks / ETimespan::TicksPerMinute) % 60); }
	int32 GetSecond() const { return (int32)((Ticks / ETimespan::TicksPerSecond) % 60); }
	int32 GetMillisecond() const { return (int32)((Ticks / ETimespan::TicksPerMillisecond) % 1000); }
	constexpr int64 GetTicks() const { return Ticks; }
	FTimespan GetTimeOfDay() const { return FTimespan(Ticks % ETimespan::TicksPerDay); }
	bool IsAfternoon() const { return GetHour() >= 12; }
	bool IsMorning() const { return GetHour() < 12; }

	// Text
	/** "%Y.%m.%d-%H.%M.%S", e.g. "2026.01.01-00.00.00". */
	FString ToString() const;
	/**
	 * Formats with: %a %A weekday name, %w weekday number (Monday 0), %y %Y year, %b %B month name,
	 * %m month, %d %e day, %j day of year, %H %I %l hour, %p AM/PM, %M minute, %S second,
	 * %s millisecond, %% a percent sign. Other characters are copied.
	 */
	FString ToString(const TCHAR* Format) const;
	/** "YYYY-MM-DDTHH:MM:SS.sssZ". */
	FString ToIso8601() const;
	/** Whole seconds since 1970-01-01T00:00:00Z (rounded down). */
	int64 ToUnixTimestamp() const;
	double ToUnixTimestampDecimal() const;

	// Calendar helpers
	static int32 DaysInMonth(int32 Year, int32 Month);
	static int32 DaysInYear(int32 Year) { return IsLeapYear(Year) ? 366 : 365; }
	static bool IsLeapYear(int32 Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }
	static bool Validate(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond);

	// Creation
	static FDateTime FromUnixTimestamp(int64 UnixTime);
	static FDateTime FromUnixTimestampDecimal(double UnixTime);
	static constexpr FDateTime MaxValue() { return FDateTime(3652059 * ETimespan::TicksPerDay - 1); }
	static constexpr FDateTime MinValue() { return FDateTime(0); }
	static FDateTime UtcNow();
	static FDateTime Now() { return UtcNow(); }
	static FDateTime Today() { return Now().GetDate(); }

	/** Reads the ToString() form "YYYY.MM.DD-HH.MM.SS" (time part optional). */
	static bool Parse(const FString& DateTimeString, FDateTime& OutDateTime);
	/** Reads "YYYY-MM-DD[THH:MM[:SS[.fff]]][Z|+HH:MM|-HH:MM]", converting an offset to UTC. */
	static bool ParseIso8601(const TCHAR* DateTimeString, FDateTime& OutDateTime);

	friend uint32 GetTypeHash(const FDateTime& D) { return GetTypeHash(D.Ticks); }
	// Archived as its int64 ticks.
	friend FArchive& operator<<(FArchive& Ar, FDateTime& D) { return Ar << D.Ticks; }

private:
	int64 Ticks = 0;
};
