// Reading the log back: every process keeps the lines it wrote, and a test can capture the
// lines of one process (and optionally one category) while a scope is open.
//
//   FScopedLogCapture Capture(TEXT("LogTandemora"));
//   ... code under test ...
//   EXPECT_TRUE(Capture.Contains(TEXT("LogTandemora: Warning: Lobby is full")));
//
// A capture belongs to the process that was current when it was created and sees only that
// process's lines. Passing a verbosity makes the category at least that detailed in the process
// while the capture lives (so a test can read Verbose traces without changing global state).
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Logging/LogVerbosity.h"
#include "UObject/NameTypes.h"
#include <memory>
#include <mutex>

/** One line as a process logged it. */
struct CORE_API FLogLine
{
	/** Name of the process that wrote the line. */
	FString ProcessName;
	/** The category; NAME_None for text written straight to an output device. */
	FName Category;
	ELogVerbosity::Type Verbosity = ELogVerbosity::Log;
	FString Message;

	/** The engine's shape: "LogX: Warning: text", "LogX: text" at Log level, the bare text without a category. */
	FString ToString() const;
};

/** The log history of one process: the most recent lines, oldest first. */
class CORE_API FLogHistory
{
public:
	/** Lines beyond this many drop the oldest, so a long simulation's memory stays bounded. */
	static constexpr int32 MaxLines = 50000;

	/** The current process's history. */
	static FLogHistory& Get();

	TArray<FLogLine> GetEntries() const;
	/** Formatted lines (see FLogLine::ToString), optionally only those of one category. */
	TArray<FString> Lines(const TCHAR* Category = nullptr) const;
	/** True when any formatted line contains the text (ignoring case). */
	bool Contains(const FString& Text) const;
	void Clear();

	// Internal: appended to by the log.
	void Append(const FLogLine& Line);

private:
	mutable std::mutex Mutex;
	TArray<FLogLine> Entries;
};

namespace UE::Logging::Private
{
	struct FCaptureSink;
}

/** Captures the lines of the current process (and of one category, if given) while it lives. */
class CORE_API FScopedLogCapture
{
public:
	explicit FScopedLogCapture(const TCHAR* Category = nullptr, ELogVerbosity::Type AtLeastVerbosity = ELogVerbosity::NoLogging);
	~FScopedLogCapture();

	FScopedLogCapture(const FScopedLogCapture&) = delete;
	FScopedLogCapture& operator=(const FScopedLogCapture&) = delete;

	TArray<FLogLine> Entries() const;
	/** Formatted lines: "LogX: Warning: text". */
	TArray<FString> Lines() const;
	/** Message texts only, without category and level. */
	TArray<FString> Messages() const;
	/** True when any formatted line contains the text (ignoring case). */
	bool Contains(const FString& Text) const;
	/** How many formatted lines contain the text (ignoring case). */
	int32 Count(const FString& Text) const;
	/** How many lines of exactly this level were captured. */
	int32 CountAtVerbosity(ELogVerbosity::Type Verbosity) const;
	int32 Num() const;
	void Clear();

private:
	std::shared_ptr<UE::Logging::Private::FCaptureSink> Sink;
};

using FLogCapture = FScopedLogCapture;
