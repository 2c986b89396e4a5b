// UE_LOG and the category declaration macros.
//
// A line reads as the engine's does: "LogTandemora: Warning: text", and a line at Log level
// "LogTandemora: text". Each line is kept in the log history of the process that wrote it
// (see Logging/LogCapture.h for how tests read it). Nothing is printed to stdout unless the
// environment variable TANDEMORA_LOG is 1 or FLogOutput::SetEchoEnabled(true) was called; echoed
// lines start with the process name in brackets.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Logging/LogCategory.h"
#include "Logging/LogVerbosity.h"
#include <type_traits>

namespace UE::Logging::Private
{
	/** Writes one formatted line of a category to the current process's log. */
	CORE_API void WriteLogLine(const FLogCategoryBase& Category, ELogVerbosity::Type Verbosity, const FString& Message);
}

/** Switches for the log's echo to stdout (off by default, so test output stays quiet). */
struct CORE_API FLogOutput
{
	static void SetEchoEnabled(bool bEnabled);
	static bool IsEchoEnabled();
};

#define UE_LOG_COMPILED_IN(CategoryName, Verbosity) \
	(((int)ELogVerbosity::Verbosity & (int)ELogVerbosity::VerbosityMask) <= (int)std::remove_reference_t<decltype(CategoryName)>::CompileTimeVerbosity)

#define UE_LOG(CategoryName, Verbosity, Format, ...) \
	do \
	{ \
		if constexpr (UE_LOG_COMPILED_IN(CategoryName, Verbosity)) \
		{ \
			if (!(CategoryName).IsSuppressed(ELogVerbosity::Verbosity)) \
			{ \
				::UE::Logging::Private::WriteLogLine((CategoryName), ELogVerbosity::Verbosity, FString::Printf(Format __VA_OPT__(,) __VA_ARGS__)); \
			} \
		} \
	} while (false)

#define UE_CLOG(Condition, CategoryName, Verbosity, Format, ...) \
	do \
	{ \
		if (Condition) \
		{ \
			UE_LOG(CategoryName, Verbosity, Format __VA_OPT__(,) __VA_ARGS__); \
		} \
	} while (false)

/** True when a line of that level of the category would be written now. */
#define UE_LOG_ACTIVE(CategoryName, Verbosity) \
	(UE_LOG_COMPILED_IN(CategoryName, Verbosity) && !(CategoryName).IsSuppressed(ELogVerbosity::Verbosity))

#define UE_GET_LOG_VERBOSITY(CategoryName) ((CategoryName).GetVerbosity())
#define UE_SET_LOG_VERBOSITY(CategoryName, Verbosity) ((CategoryName).SetVerbosity(ELogVerbosity::Verbosity))

#define DECLARE_LOG_CATEGORY_EXTERN(CategoryName, DefaultVerbosity, CompileTimeVerbosity) \
	extern struct FLogCategory##CategoryName : public FLogCategory<ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity> \
	{ \
		FLogCategory##CategoryName() : FLogCategory(TEXT(#CategoryName)) {} \
	} CategoryName;

#define DEFINE_LOG_CATEGORY(CategoryName) FLogCategory##CategoryName CategoryName;

#define DEFINE_LOG_CATEGORY_STATIC(CategoryName, DefaultVerbosity, CompileTimeVerbosity) \
	static struct FLogCategory##CategoryName : public FLogCategory<ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity> \
	{ \
		FLogCategory##CategoryName() : FLogCategory(TEXT(#CategoryName)) {} \
	} CategoryName;

/** Declares a category as a static member of a class; DEFINE_LOG_CATEGORY_CLASS defines it. */
#define DECLARE_LOG_CATEGORY_CLASS(CategoryName, DefaultVerbosity, CompileTimeVerbosity) \
	static struct FLogCategory##CategoryName : public FLogCategory<ELogVerbosity::DefaultVerbosity, ELogVerbosity::CompileTimeVerbosity> \
	{ \
		FLogCategory##CategoryName() : FLogCategory(TEXT(#CategoryName)) {} \
	} CategoryName;

#define DEFINE_LOG_CATEGORY_CLASS(Class, CategoryName) Class::FLogCategory##CategoryName Class::CategoryName;

/** The engine's catch-all category. */
CORE_API DECLARE_LOG_CATEGORY_EXTERN(LogTemp, Log, All);
