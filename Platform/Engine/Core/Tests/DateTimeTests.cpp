/*
 * Checks dates and time spans: building, formatting, parsing, Unix conversion and behaviour at the
 * limits of the range. Tables pair calendar fields or input text with the expected results, and
 * several are checked in both directions. The tests of the current time and of sleeping depend on
 * a virtual clock instead of the machine's time, which is what lets them compare exact values.
 * That clock is shared state, so the test that advances it resets it before and after.
 */
#include "CoreMinimal.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Misc/DateTime.h"
#include "Misc/ProcessContext.h"
#include "Misc/Timespan.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

TEST(DateTimeTests, CalendarDatesFormatAndConvertToUnixTime)
{
	struct FCase
	{
		int32 Year, Month, Day, Hour, Minute, Second, Millisecond;
		const char* Default;
		const char* Iso;
		// Whole seconds, rounded down and not towards zero: half a second before 1970 gives -1.
		int64 Unix;
		EDayOfWeek Weekday;
	};
	const FCase Cases[] = {
		{1970, 1, 1, 0, 0, 0, 0, "1970.01.01-00.00.00", "1970-01-01T00:00:00.000Z", 0, EDayOfWeek::Thursday},
		{2026, 1, 1, 0, 0, 0, 0, "2026.01.01-00.00.00", "2026-01-01T00:00:00.000Z", 1767225600, EDayOfWeek::Thursday},
		{2000, 2, 29, 12, 34, 56, 789, "2000.02.29-12.34.56", "2000-02-29T12:34:56.789Z", 951827696, EDayOfWeek::Tuesday},
		{1969, 12, 31, 23, 59, 59, 500, "1969.12.31-23.59.59", "1969-12-31T23:59:59.500Z", -1, EDayOfWeek::Wednesday},
		{1, 1, 1, 0, 0, 0, 0, "0001.01.01-00.00.00", "0001-01-01T00:00:00.000Z", -62135596800, EDayOfWeek::Monday},
		{9999, 12, 31, 23, 59, 59, 999, "9999.12.31-23.59.59", "9999-12-31T23:59:59.999Z", 253402300799, EDayOfWeek::Friday},
	};

	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Default);
		const FDateTime Date(Case.Year, Case.Month, Case.Day, Case.Hour, Case.Minute, Case.Second, Case.Millisecond);
		EXPECT_EQ(Date.ToString(), Case.Default);
		EXPECT_EQ(Date.ToIso8601(), Case.Iso);
		EXPECT_EQ(Date.ToUnixTimestamp(), Case.Unix);
		EXPECT_EQ(Date.GetDayOfWeek(), Case.Weekday);
		EXPECT_EQ(Date.GetYear(), Case.Year);
		EXPECT_EQ(Date.GetMonth(), Case.Month);
		EXPECT_EQ(Date.GetDay(), Case.Day);
		EXPECT_EQ(Date.GetMillisecond(), Case.Millisecond);
		// The timestamp has no fraction, so the expected date is built without the milliseconds.
		// For 1969, -1 leads back to 23:59:59 exactly.
		EXPECT_EQ(FDateTime::FromUnixTimestamp(Case.Unix), FDateTime(Case.Year, Case.Month, Case.Day, Case.Hour, Case.Minute, Case.Second));
	}
}

TEST(DateTimeTests, CustomFormatSpecifiers)
{
	const FDateTime Date(2024, 3, 5, 14, 7, 9, 42);
	// The day of the year is padded to three digits: 31 + 29 + 5 = 65 in the leap year 2024,
	// printed as 065. %e is the day without padding.
	EXPECT_EQ(Date.ToString(TEXT("%a %A %w|%y %Y|%b %B %m|%d %e %j")), TEXT("Tue Tuesday 1|24 2024|Mar March 03|05 5 065"));
	EXPECT_EQ(Date.ToString(TEXT("%H %I %l %p|%M %S %s|100%% %q")), TEXT("14 02 2 PM|07 09 042|100% q"));
	// Midnight is hour 0 but reads as 12 on a 12-hour clock.
	EXPECT_EQ(FDateTime(2024, 3, 5, 0, 0, 0).ToString(TEXT("%I %l %p")), TEXT("12 12 AM"));
	EXPECT_EQ(Date.ToString(TEXT("trailing %")), TEXT("trailing %"));
}

TEST(DateTimeTests, LimitsAndCalendarRules)
{
	EXPECT_EQ(FDateTime::MinValue().GetTicks(), 0);
	EXPECT_EQ(FDateTime::MaxValue().ToString(), TEXT("9999.12.31-23.59.59"));
	// The maximum is the last tick of year 9999. Adding to it is not clamped, so one more tick
	// gives year 10000.
	EXPECT_EQ((FDateTime::MaxValue() + FTimespan(1)).GetYear(), 10000);
	EXPECT_EQ(FDateTime::DaysInMonth(2000, 2), 29);
	// Years divisible by 100 are leap years only if 400 divides them too: 2000 is one and 1900 is
	// not. A month outside 1 to 12 has 0 days.
	EXPECT_EQ(FDateTime::DaysInMonth(1900, 2), 28);
	EXPECT_EQ(FDateTime::DaysInMonth(2023, 13), 0);
	EXPECT_FALSE(FDateTime::Validate(2023, 2, 29, 0, 0, 0, 0));
	EXPECT_TRUE(FDateTime::Validate(2024, 2, 29, 23, 59, 59, 999));
}

TEST(DateTimeTests, UnixConversionClampsInsteadOfOverflowing)
{
	EXPECT_EQ(FDateTime::FromUnixTimestamp(std::numeric_limits<int64>::max()).GetYear(), 9999);
	EXPECT_EQ(FDateTime::FromUnixTimestamp(std::numeric_limits<int64>::min()), FDateTime::MinValue());
	EXPECT_EQ(FDateTime::FromUnixTimestampDecimal(1e300).GetYear(), 9999);
	// NaN compares false with any limit, so range checks alone would not catch it. It gives the
	// start of 1970.
	EXPECT_EQ(FDateTime::FromUnixTimestampDecimal(std::nan("")), FDateTime(1970, 1, 1));
	EXPECT_EQ(FDateTime::FromUnixTimestampDecimal(1.25).GetMillisecond(), 250);
}

TEST(DateTimeTests, UtcNowFollowsTheVirtualClock)
{
	// Another test may have moved the shared clock, and the first expectation needs its start
	// time.
	FVirtualClock::Get().Reset();
	const FDateTime Start = FDateTime::UtcNow();
	EXPECT_EQ(Start.ToString(), TEXT("2026.01.01-00.00.00"));
	EXPECT_EQ(Start.ToUnixTimestamp(), (int64)FVirtualClock::StartUnixSeconds);

	FVirtualClock::Get().Advance(90.5);
	const FDateTime Later = FDateTime::Now();
	// 90.5 seconds are 1 minute and 30.5 seconds after the start, and the half second is kept.
	EXPECT_EQ(Later.ToIso8601(), TEXT("2026-01-01T00:01:30.500Z"));
	EXPECT_DOUBLE_EQ((Later - Start).GetTotalSeconds(), 90.5);
	FVirtualClock::Get().Reset();
}

TEST(DateTimeTests, ParseIso8601)
{
	struct FCase
	{
		const char* Text;
		bool bValid;
		const char* Utc; // ToIso8601 of the result
	};
	// Text without a zone is read as UTC. An offset is subtracted to reach UTC: 01:00 at +02:00 is
	// 23:00 the day before, and 23:30 at -0100 is 00:30 the day after. The year 1 entry is a
	// well-formed date, but subtracting its hour would go below the minimum, so it is refused.
	const FCase Cases[] = {
		{"2026-01-01", true, "2026-01-01T00:00:00.000Z"},
		{"2026-01-01T10:20", true, "2026-01-01T10:20:00.000Z"},
		{"2026-01-01T10:20:30Z", true, "2026-01-01T10:20:30.000Z"},
		{"2026-01-01T10:20:30.5Z", true, "2026-01-01T10:20:30.500Z"},
		{"2026-01-01T10:20:30.123456Z", true, "2026-01-01T10:20:30.123Z"},
		{"2026-01-01T01:00:00+02:00", true, "2025-12-31T23:00:00.000Z"},
		{"2026-01-01T23:30:00-0100", true, "2026-01-02T00:30:00.000Z"},
		{"2026-13-01", false, ""},
		{"2023-02-29", false, ""},
		{"2026-01-01T24:00:00Z", false, ""},
		{"2026-01-01T10:20:30.Z", false, ""},
		{"2026-01-0", false, ""},
		{"2026-01-01Tjunk", false, ""},
		{"2026-01-01T10:20:30Z trailing", false, ""},
		{"0001-01-01T00:00:00+01:00", false, ""},
		{"", false, ""},
	};

	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Text);
		// A recognisable start value of 123 ticks. A failed parse must leave the output as it was,
		// which the else branch checks.
		FDateTime Parsed(123);
		EXPECT_EQ(FDateTime::ParseIso8601(Case.Text, Parsed), Case.bValid);
		if (Case.bValid) { EXPECT_EQ(Parsed.ToIso8601(), Case.Utc); }
		else { EXPECT_EQ(Parsed.GetTicks(), 123); }
	}
	FDateTime Unused;
	EXPECT_FALSE(FDateTime::ParseIso8601(nullptr, Unused));
}

TEST(DateTimeTests, ParseReadsTheDefaultTextForm)
{
	const FDateTime Original(2025, 6, 7, 8, 9, 10);
	FDateTime Parsed;
	// The round trip is exact because the date has no milliseconds, which the default text form
	// leaves out.
	ASSERT_TRUE(FDateTime::Parse(Original.ToString(), Parsed));
	EXPECT_EQ(Parsed, Original);
	EXPECT_TRUE(FDateTime::Parse(TEXT("2025.06.07"), Parsed));
	EXPECT_EQ(Parsed, FDateTime(2025, 6, 7));
	// The time part may be absent, but once started it needs its seconds. The next line has the
	// right form but names a day that February lacks.
	EXPECT_FALSE(FDateTime::Parse(TEXT("2025.06.07-08.09"), Parsed));
	EXPECT_FALSE(FDateTime::Parse(TEXT("2025.02.30"), Parsed));
}

TEST(DateTimeTests, TimespanConversionsAndText)
{
	// A tick is 100 nanoseconds, so one second has 10,000,000 of them and 1.5 seconds have
	// 15,000,000.
	EXPECT_EQ(FTimespan::FromSeconds(1.5).GetTicks(), 15000000);
	EXPECT_EQ(FTimespan::FromMilliseconds(2.5).GetTicks(), 25000);
	EXPECT_DOUBLE_EQ(FTimespan::FromMinutes(1.5).GetTotalSeconds(), 90.0);
	EXPECT_EQ(FTimespan(1, 2, 3, 4).ToString(), TEXT("1.02:03:04.000"));
	// 61001 milliseconds are 1 minute and 1.001 seconds. The sign comes first, and the day part is
	// left out when it is zero.
	EXPECT_EQ((-FTimespan::FromMilliseconds(61001)).ToString(), TEXT("-00:01:01.001"));
	// A double can hold values that no tick count can express. NaN becomes zero, and values too
	// large either way stop at the nearest limit instead of overflowing in the conversion.
	EXPECT_EQ(FTimespan::FromSeconds(std::nan("")), FTimespan::Zero());
	EXPECT_EQ(FTimespan::FromSeconds(1e300), FTimespan::MaxValue());
	EXPECT_EQ(FTimespan::FromSeconds(-1e300), FTimespan::MinValue());
	EXPECT_FALSE(FTimespan::MinValue().ToString().IsEmpty());
	EXPECT_LT(FTimespan::FromSeconds(1), FTimespan::FromSeconds(2));

	const FDateTime Start(2026, 1, 1);
	EXPECT_EQ((Start + FTimespan::FromDays(31)).ToString(), TEXT("2026.02.01-00.00.00"));
	EXPECT_EQ((Start - FTimespan::FromHours(1)).ToString(), TEXT("2025.12.31-23.00.00"));
}

TEST(DateTimeTests, PlatformProcessNamesTheRunningProcessAndSleepsInstantly)
{
	FProcessContext Process(TEXT("Host-1"));
	FScopedProcessContext Scope(Process);
	EXPECT_STREQ(FPlatformProcess::ComputerName(), "Host-1");
	EXPECT_STREQ(FPlatformProcess::UserName(false), "Host-1");
	// By default the user name drops the hyphen, turning Host-1 into Host1. Passing false keeps
	// the context's name unchanged.
	EXPECT_STREQ(FPlatformProcess::UserName(), "Host1");

	const double Before = FPlatformTime::Seconds();
	// Returns without moving the clock, so the two readings can be compared for exact equality.
	FPlatformProcess::Sleep(5.0f);
	EXPECT_EQ(FPlatformTime::Seconds(), Before);
}
