// FCommandLine: the command line of the current process. Each simulated process has its own.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

struct CORE_API FCommandLine
{
	/** Longer command lines are cut to this many characters (and Set reports false). */
	static constexpr int32 MaxCommandLineSize = 16384;

	static const TCHAR* Get();
	static bool IsInitialized();
	static bool Set(const TCHAR* NewCommandLine);
	/** Appends the text as given (the caller adds the separating space, as in the engine). */
	static void Append(const TCHAR* AppendString);

	/** Splits a command line into tokens and switches ("-Name" or "-Name=Value", without the dash). */
	static void Parse(const TCHAR* CmdLine, TArray<FString>& Tokens, TArray<FString>& Switches);
};
