// Log verbosity levels, from the most severe to the most detailed.
#pragma once

#include "CoreTypes.h"

class FString;

namespace ELogVerbosity
{
	enum Type : uint8
	{
		NoLogging = 0,
		/** Logged and counted as an error; the stand-in never aborts the process for it. */
		Fatal,
		Error,
		Warning,
		Display,
		Log,
		Verbose,
		VeryVerbose,

		All = VeryVerbose,
		NumVerbosity,
		VerbosityMask = 0xf,
		SetColor = 0x40,
		BreakOnLog = 0x80
	};
}

/** The level's name as the log line shows it ("Warning", "Log", ...). */
CORE_API const TCHAR* ToString(ELogVerbosity::Type Verbosity);

/** Reads a level name, ignoring case ("verbose", "VeryVerbose", "NoLogging"); unknown text gives NoLogging. */
CORE_API ELogVerbosity::Type ParseLogVerbosityFromString(const FString& VerbosityString);
