/*
 * Converts between calendar dates, Unix times, text and a tick count that starts at 0001-01-01.
 * Calendar fields become ticks through DaysFromCivil in the constructor, and GetDate reverses that
 * through CivilFromDays; the getters and the formatter build on GetDate. The constructor does not
 * check its fields, so both parsers call Validate before using it. Conversions from Unix time
 * clamp to the representable range, while the parsers reject bad input and leave their output
 * untouched.
 */
#include "Misc/DateTime.h"

#include "HAL/PlatformTime.h"
#include <cmath>
#include <cstdio>

namespace
{
	// Days from 0001-01-01 to 1970-01-01.
	constexpr int64 DaysToUnixEpoch = 719162;
	constexpr int64 UnixEpochTicks = DaysToUnixEpoch * ETimespan::TicksPerDay;

	// Civil date <-> day count since 1970-01-01 in the proleptic Gregorian calendar
	// (the era-based algorithm: 400-year eras of 146097 days, years starting in March).
	int64 DaysFromCivil(int64 Year, int64 Month, int64 Day)
	{
		// January and February count as the end of the previous year, which puts the leap day last
		// and keeps the month lengths before it regular.
		Year -= Month <= 2 ? 1 : 0;
		// C++ division truncates toward zero, so negative years are shifted to round down: year -1
		// gives era -1 and year 399 of that era.
		const int64 Era = (Year >= 0 ? Year : Year - 399) / 400;
		const int64 YearOfEra = Year - Era * 400;
		// Counts days from 1 March; (153 * m + 2) / 5 yields the month starts 0, 31, 61 and so on,
		// up to 306 for January.
		const int64 DayOfYear = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
		const int64 DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
		// 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 the year is 1969,
		// era 4, year 369 of the era and day 135080, and 4 * 146097 + 135080 - 719468 is 0.
		return Era * 146097 + DayOfEra - 719468;
	}

	void CivilFromDays(int64 Days, int32& OutYear, int32& OutMonth, int32& OutDay)
	{
		Days += 719468;
		const int64 Era = (Days >= 0 ? Days : Days - 146096) / 146097;
		const int64 DayOfEra = Days - Era * 146097;
		// Takes the leap days out before dividing by 365. The last term matters only on day
		// 146096, the final day of an era, where the quotient would otherwise reach 400 instead of
		// 399.
		const int64 YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
		const int64 DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
		// Inverts the month formula: day 306 gives index 10, which becomes January, and the day of
		// the month comes out as 1.
		const int64 MonthIndex = (5 * DayOfYear + 2) / 153;
		const int64 Day = DayOfYear - (153 * MonthIndex + 2) / 5 + 1;
		const int64 Month = MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9;
		// January and February go back to the calendar year they were taken from.
		OutYear = (int32)(YearOfEra + Era * 400 + (Month <= 2 ? 1 : 0));
		OutMonth = (int32)Month;
		OutDay = (int32)Day;
	}

	// ToString indexes these names with the value of GetDayOfWeek, so their order must match its
	// numbering, with Monday at 0.
	const TCHAR* const DayNames[] = {TEXT("Monday"), TEXT("Tuesday"), TEXT("Wednesday"), TEXT("Thursday"), TEXT("Friday"), TEXT("Saturday"), TEXT("Sunday")};
	const TCHAR* const DayAbbreviations[] = {TEXT("Mon"), TEXT("Tue"), TEXT("Wed"), TEXT("Thu"), TEXT("Fri"), TEXT("Sat"), TEXT("Sun")};
	const TCHAR* const MonthNames[] = {TEXT("January"), TEXT("February"), TEXT("March"), TEXT("April"), TEXT("May"), TEXT("June"),
		TEXT("July"), TEXT("August"), TEXT("September"), TEXT("October"), TEXT("November"), TEXT("December")};
	const TCHAR* const MonthAbbreviations[] = {TEXT("Jan"), TEXT("Feb"), TEXT("Mar"), TEXT("Apr"), TEXT("May"), TEXT("Jun"),
		TEXT("Jul"), TEXT("Aug"), TEXT("Sep"), TEXT("Oct"), TEXT("Nov"), TEXT("Dec")};

	void AppendNumber(FString& Out, const char* Format, int32 Value)
	{
		// Room enough for any int32 in decimal, whose longest form is 11 characters plus the
		// terminator.
		char Buffer[16];
		std::snprintf(Buffer, sizeof(Buffer), Format, Value);
		Out.Append(Buffer);
	}

	/** Reads exactly Count decimal digits at Cursor; advances past them on success. */
	bool ReadDigits(const TCHAR*& Cursor, int32 Count, int32& OutValue)
	{
		int32 Value = 0;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const TCHAR C = Cursor[Index];
			// The terminator fails this test too, so a short string is never read past its end. On
			// failure Cursor and OutValue keep their values.
			if (C < '0' || C > '9') { return false; }
			Value = Value * 10 + (C - '0');
		}
		Cursor += Count;
		OutValue = Value;
		return true;
	}

	bool ReadChar(const TCHAR*& Cursor, TCHAR Expected)
	{
		// A mismatch leaves Cursor in place, which lets the parsers use this to probe for optional
		// parts.
		if (*Cursor != Expected) { return false; }
		++Cursor;
		return true;
	}
}

// Fields are summed without a range check, so an hour of 24 lands on midnight of the next day.
FDateTime::FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond)
{
	const int64 Days = DaysFromCivil(Year, Month, Day) + DaysToUnixEpoch;
	Ticks = Days * ETimespan::TicksPerDay + Hour * ETimespan::TicksPerHour + Minute * ETimespan::TicksPerMinute
		+ Second * ETimespan::TicksPerSecond + Millisecond * ETimespan::TicksPerMillisecond;
}

void FDateTime::GetDate(int32& OutYear, int32& OutMonth, int32& OutDay) const
{
	CivilFromDays(Ticks / ETimespan::TicksPerDay - DaysToUnixEpoch, OutYear, OutMonth, OutDay);
}

int32 FDateTime::GetYear() const { int32 Y, M, D; GetDate(Y, M, D); return Y; }
int32 FDateTime::GetMonth() const { int32 Y, M, D; GetDate(Y, M, D); return M; }
int32 FDateTime::GetDay() const { int32 Y, M, D; GetDate(Y, M, D); return D; }

int32 FDateTime::GetDayOfYear() const
{
	int32 Y, M, D;
	GetDate(Y, M, D);
	// Both counts use the same year, so leap days need no special case: 1 March is day 61 in a
	// leap year and 60 otherwise.
	return (int32)(DaysFromCivil(Y, M, D) - DaysFromCivil(Y, 1, 1)) + 1;
}

int32 FDateTime::DaysInMonth(int32 Year, int32 Month)
{
	static const int32 Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	if (Month < 1 || Month > 12) { return 0; }
	return (Month == 2 && IsLeapYear(Year)) ? 29 : Days[Month - 1];
}

bool FDateTime::Validate(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond)
{
	// The month is tested before DaysInMonth is called, and 29 February passes only in leap years.
	// A leap second written as 60 is refused.
	return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 && Day <= DaysInMonth(Year, Month)
		&& Hour >= 0 && Hour <= 23 && Minute >= 0 && Minute <= 59 && Second >= 0 && Second <= 59
		&& Millisecond >= 0 && Millisecond <= 999;
}

FString FDateTime::ToString() const
{
	// Parse reads this form back, to whole seconds: the milliseconds are not written.
	return ToString(TEXT("%Y.%m.%d-%H.%M.%S"));
}

FString FDateTime::ToString(const TCHAR* Format) const
{
	FString Result;
	if (!Format) { return Result; }
	int32 Year, Month, Day;
	GetDate(Year, Month, Day);
	const int32 Weekday = (int32)GetDayOfWeek();

	for (const TCHAR* Cursor = Format; *Cursor; ++Cursor)
	{
		// A lone '%' at the end is written as it is. Stepping over it would put Cursor on the
		// terminator, and the loop would then run past the string.
		if (*Cursor != '%' || Cursor[1] == '\0')
		{
			Result.AppendChar(*Cursor);
			continue;
		}
		++Cursor;
		switch (*Cursor)
		{
		case 'a': Result.Append(DayAbbreviations[Weekday]); break;
		case 'A': Result.Append(DayNames[Weekday]); break;
		case 'w': AppendNumber(Result, "%d", Weekday); break;
		case 'y': AppendNumber(Result, "%02d", Year % 100); break;
		case 'Y': AppendNumber(Result, "%04d", Year); break;
		case 'b': Result.Append(MonthAbbreviations[Month - 1]); break;
		case 'B': Result.Append(MonthNames[Month - 1]); break;
		case 'm': AppendNumber(Result, "%02d", Month); break;
		case 'd': AppendNumber(Result, "%02d", Day); break;
		case 'e': AppendNumber(Result, "%d", Day); break;
		case 'j': AppendNumber(Result, "%03d", GetDayOfYear()); break;
		case 'H': AppendNumber(Result, "%02d", GetHour()); break;
		case 'I': AppendNumber(Result, "%02d", GetHour12()); break;
		case 'l': AppendNumber(Result, "%d", GetHour12()); break;
		case 'p': Result.Append(IsMorning() ? TEXT("AM") : TEXT("PM")); break;
		case 'M': AppendNumber(Result, "%02d", GetMinute()); break;
		case 'S': AppendNumber(Result, "%02d", GetSecond()); break;
		case 's': AppendNumber(Result, "%03d", GetMillisecond()); break;
		// An unknown letter is written without its '%', which also makes "%%" a plain '%'.
		default: Result.AppendChar(*Cursor); break;
		}
	}
	return Result;
}

FString FDateTime::ToIso8601() const
{
	return ToString(TEXT("%Y-%m-%dT%H:%M:%S.%sZ"));
}

int64 FDateTime::ToUnixTimestamp() const
{
	const int64 Relative = Ticks - UnixEpochTicks;
	// Round toward minus infinity so that times before 1970 land on the second they belong to.
	int64 Seconds = Relative / ETimespan::TicksPerSecond;
	// Half a second before 1970 divides to 0 with a negative remainder, so the result becomes -1.
	if (Relative % ETimespan::TicksPerSecond < 0) { --Seconds; }
	return Seconds;
}

double FDateTime::ToUnixTimestampDecimal() const
{
	return (double)(Ticks - UnixEpochTicks) / (double)ETimespan::TicksPerSecond;
}

FDateTime FDateTime::FromUnixTimestamp(int64 UnixTime)
{
	// Clamped to the representable range, so a hostile timestamp cannot overflow the ticks.
	const int64 MinSeconds = -UnixEpochTicks / ETimespan::TicksPerSecond;
	const int64 MaxSeconds = (MaxValue().GetTicks() - UnixEpochTicks) / ETimespan::TicksPerSecond;
	// Clamping has to come before the multiplication below, which could overflow for an extreme
	// input.
	if (UnixTime < MinSeconds) { UnixTime = MinSeconds; }
	if (UnixTime > MaxSeconds) { UnixTime = MaxSeconds; }
	return FDateTime(UnixEpochTicks + UnixTime * ETimespan::TicksPerSecond);
}

FDateTime FDateTime::FromUnixTimestampDecimal(double UnixTime)
{
	const FTimespan Offset = FTimespan::FromSeconds(UnixTime);
	const int64 MinOffset = -UnixEpochTicks;
	const int64 MaxOffset = MaxValue().GetTicks() - UnixEpochTicks;
	int64 OffsetTicks = Offset.GetTicks();
	// The offset is clamped rather than the sum, so adding the epoch cannot overflow. The lower
	// limit lands on tick 0.
	if (OffsetTicks < MinOffset) { OffsetTicks = MinOffset; }
	if (OffsetTicks > MaxOffset) { OffsetTicks = MaxOffset; }
	return FDateTime(UnixEpochTicks + OffsetTicks);
}

FDateTime FDateTime::UtcNow()
{
	// The time comes from the virtual clock's wall seconds, taken as seconds since 1970.
	return FromUnixTimestampDecimal(FVirtualClock::Get().WallSeconds());
}

bool FDateTime::Parse(const FString& DateTimeString, FDateTime& OutDateTime)
{
	const TCHAR* Cursor = *DateTimeString;
	int32 Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
	if (!ReadDigits(Cursor, 4, Year) || !ReadChar(Cursor, '.') || !ReadDigits(Cursor, 2, Month)
		|| !ReadChar(Cursor, '.') || !ReadDigits(Cursor, 2, Day))
	{
		return false;
	}
	// The time is optional and defaults to midnight, but once the '-' is there all three fields
	// must follow.
	if (ReadChar(Cursor, '-'))
	{
		if (!ReadDigits(Cursor, 2, Hour) || !ReadChar(Cursor, '.') || !ReadDigits(Cursor, 2, Minute)
			|| !ReadChar(Cursor, '.') || !ReadDigits(Cursor, 2, Second))
		{
			return false;
		}
	}
	// Text left over after the last field makes the whole string invalid.
	if (*Cursor != '\0' || !Validate(Year, Month, Day, Hour, Minute, Second, 0)) { return false; }
	OutDateTime = FDateTime(Year, Month, Day, Hour, Minute, Second);
	return true;
}

bool FDateTime::ParseIso8601(const TCHAR* DateTimeString, FDateTime& OutDateTime)
{
	if (!DateTimeString) { return false; }
	const TCHAR* Cursor = DateTimeString;
	int32 Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
	if (!ReadDigits(Cursor, 4, Year) || !ReadChar(Cursor, '-') || !ReadDigits(Cursor, 2, Month)
		|| !ReadChar(Cursor, '-') || !ReadDigits(Cursor, 2, Day))
	{
		return false;
	}

	int64 OffsetMinutes = 0;
	// Seconds, fraction and zone are optional, and a zone is accepted only after a time. Without
	// one the time is taken as UTC.
	if (ReadChar(Cursor, 'T'))
	{
		if (!ReadDigits(Cursor, 2, Hour) || !ReadChar(Cursor, ':') || !ReadDigits(Cursor, 2, Minute)) { return false; }
		if (ReadChar(Cursor, ':'))
		{
			if (!ReadDigits(Cursor, 2, Second)) { return false; }
			if (ReadChar(Cursor, '.'))
			{
				// Up to three digits count as milliseconds; further precision is read and dropped.
				int32 Digits = 0;
				while (*Cursor >= '0' && *Cursor <= '9')
				{
					if (Digits < 3) { Millisecond = Millisecond * 10 + (*Cursor - '0'); }
					++Digits;
					++Cursor;
				}
				if (Digits == 0) { return false; }
				// Scales short fractions to milliseconds: ".5" reads as 5 and becomes 500, while
				// ".123456" stays at 123.
				for (int32 Pad = Digits; Pad < 3; ++Pad) { Millisecond *= 10; }
			}
		}
		if (ReadChar(Cursor, 'Z') || ReadChar(Cursor, 'z'))
		{
		}
		else if (*Cursor == '+' || *Cursor == '-')
		{
			const int64 Sign = *Cursor == '-' ? -1 : 1;
			++Cursor;
			int32 OffsetHours = 0, OffsetMins = 0;
			if (!ReadDigits(Cursor, 2, OffsetHours)) { return false; }
			// The colon may be missing, so "+05:30" and "+0530" both give 330 minutes.
			ReadChar(Cursor, ':');
			if (!ReadDigits(Cursor, 2, OffsetMins) || OffsetHours > 23 || OffsetMins > 59) { return false; }
			OffsetMinutes = Sign * (OffsetHours * 60 + OffsetMins);
		}
	}
	if (*Cursor != '\0' || !Validate(Year, Month, Day, Hour, Minute, Second, Millisecond)) { return false; }

	const FDateTime Local(Year, Month, Day, Hour, Minute, Second, Millisecond);
	// The offset says how far local time is ahead of UTC, so it is subtracted: 12:00+02:00 is
	// 10:00 UTC.
	const int64 UtcTicks = Local.GetTicks() - OffsetMinutes * ETimespan::TicksPerMinute;
	// Checked again because the offset can push a valid local date past either end of the range.
	if (UtcTicks < MinValue().GetTicks() || UtcTicks > MaxValue().GetTicks()) { return false; }
	OutDateTime = FDateTime(UtcTicks);
	return true;
}
