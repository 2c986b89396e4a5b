/*
 * Turns printf-style calls into one finished string and passes it to the device's Serialize, with
 * NAME_None when the caller gives no category. FStringOutputDevice's Serialize collects the text
 * in the string itself.
 */
#include "Misc/OutputDevice.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace
{
	FString FormatV(const TCHAR* Fmt, va_list Args)
	{
		if (!Fmt)
		{
			return FString();
		}
		va_list Copy;
		// The measuring pass uses up its argument list, so it runs on a copy and leaves Args
		// intact for the writing pass.
		va_copy(Copy, Args);
		const int Needed = std::vsnprintf(nullptr, 0, Fmt, Copy);
		va_end(Copy);
		if (Needed <= 0)
		{
			return FString();
		}
		// Needed leaves out the terminator: "abc" measures 3 and takes 4 bytes.
		std::vector<char> Buffer((size_t)Needed + 1);
		std::vsnprintf(Buffer.data(), Buffer.size(), Fmt, Args);
		return FString(Needed, Buffer.data());
	}
}

void FOutputDevice::Logf(const TCHAR* Fmt, ...)
{
	va_list Args;
	va_start(Args, Fmt);
	const FString Text = FormatV(Fmt, Args);
	va_end(Args);
	Serialize(*Text, ELogVerbosity::Log, NAME_None);
}

void FOutputDevice::Logf(ELogVerbosity::Type Verbosity, const TCHAR* Fmt, ...)
{
	va_list Args;
	va_start(Args, Fmt);
	const FString Text = FormatV(Fmt, Args);
	va_end(Args);
	Serialize(*Text, Verbosity, NAME_None);
}

void FOutputDevice::CategorizedLogf(const FName& Category, ELogVerbosity::Type Verbosity, const TCHAR* Fmt, ...)
{
	va_list Args;
	va_start(Args, Fmt);
	const FString Text = FormatV(Fmt, Args);
	va_end(Args);
	Serialize(*Text, Verbosity, Category);
}

void FStringOutputDevice::Serialize(const TCHAR* V, ELogVerbosity::Type, const FName&)
{
	Append(V);
	if (bAutoEmitLineTerminator)
	{
		AppendChar('\n');
	}
}
