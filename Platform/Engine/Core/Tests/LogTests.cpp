/*
 * Exercises the logging macros, captures, history, output devices and the escaping of text for the
 * log. A written line goes to the process whose scope is active, and most tests open a capture in
 * that process, log, and compare what it collected. Verbosity is held per process as well, below a
 * limit fixed when a category is compiled. The last two tests need no process: they feed tables of
 * awkward text to the escaping function and compare the visible result.
 */
#include "CoreMinimal.h"
#include "Logging/LogCapture.h"
#include "Logging/LogMacros.h"
#include "Logging/LogText.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/ProcessContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

DEFINE_LOG_CATEGORY_STATIC(LogTandemoraTest, Log, All);
// The second argument is the starting verbosity and the third the highest level compiled in. This
// category starts at Warning and can be raised as far as Verbose.
DEFINE_LOG_CATEGORY_STATIC(LogQuietTest, Warning, Verbose);
DEFINE_LOG_CATEGORY_STATIC(LogCompiledToWarning, Log, Warning);

namespace
{
	// Standard strings let the test framework compare whole lists and print them when they differ.
	std::vector<std::string> ToStd(const TArray<FString>& Values)
	{
		std::vector<std::string> Result;
		for (const FString& Value : Values)
		{
			Result.push_back(Value.ToStdString());
		}
		return Result;
	}

	class LogTest : public ::testing::Test
	{
	protected:
		// The context is declared first, so it outlives the scope that makes it current.
		FProcessContext Process{ TEXT("LogTest") };
		FScopedProcessContext Scope{ Process };
	};

	TEST_F(LogTest, LinesHaveTheEngineShape)
	{
		FScopedLogCapture Capture(TEXT("LogTandemoraTest"));
		// The lines below still have to be reached, so Fatal must write its line and let the test
		// go on.
		UE_LOG(LogTandemoraTest, Fatal, TEXT("fatal %d"), 1);
		UE_LOG(LogTandemoraTest, Error, TEXT("error %s"), "two");
		UE_LOG(LogTandemoraTest, Warning, TEXT("Lobby %s is full (%u/%u)"), "L1", 4u, 4u);
		UE_LOG(LogTandemoraTest, Display, TEXT("display"));
		UE_LOG(LogTandemoraTest, Log, TEXT("Launched with a join request for lobby %s, joining after login"), "abc");
		UE_LOG(LogTandemoraTest, Verbose, TEXT("not shown by default"));
		// A line at Log names just its category, while other levels are named after it. The
		// Verbose line is missing, as it lies beyond the default of Log.
		EXPECT_EQ(ToStd(Capture.Lines()), (std::vector<std::string>{
			"LogTandemoraTest: Fatal: fatal 1",
			"LogTandemoraTest: Error: error two",
			"LogTandemoraTest: Warning: Lobby L1 is full (4/4)",
			"LogTandemoraTest: Display: display",
			"LogTandemoraTest: Launched with a join request for lobby abc, joining after login" }));
		// Messages are the same entries in the same order, without the category and level in
		// front.
		EXPECT_EQ(ToStd(Capture.Messages())[2], "Lobby L1 is full (4/4)");
		EXPECT_EQ(Capture.CountAtVerbosity(ELogVerbosity::Warning), 1);
		for (const FLogLine& Line : Capture.Entries())
		{
			EXPECT_EQ(Line.ProcessName.ToStdString(), "LogTest");
		}
	}

	TEST_F(LogTest, VerbosityChangesApplyToTheCurrentProcessOnly)
	{
		EXPECT_EQ(UE_GET_LOG_VERBOSITY(LogTandemoraTest), ELogVerbosity::Log);
		EXPECT_FALSE(UE_LOG_ACTIVE(LogTandemoraTest, Verbose));
		UE_SET_LOG_VERBOSITY(LogTandemoraTest, VeryVerbose);
		EXPECT_TRUE(UE_LOG_ACTIVE(LogTandemoraTest, VeryVerbose));
		{
			FProcessContext Other(TEXT("LogOther"));
			FScopedProcessContext OtherScope(Other);
			// The raised level belongs to the fixture's process; Other still starts from the
			// category's default.
			EXPECT_FALSE(UE_LOG_ACTIVE(LogTandemoraTest, Verbose));
		}
		FScopedLogCapture Capture(TEXT("LogTandemoraTest"));
		UE_LOG(LogTandemoraTest, VeryVerbose, TEXT("very verbose"));
		EXPECT_TRUE(Capture.Contains(TEXT("LogTandemoraTest: VeryVerbose: very verbose")));
		// Returns the category to its default of Log, so Verbose is off again.
		LogTandemoraTest.ResetVerbosity();
		EXPECT_FALSE(UE_LOG_ACTIVE(LogTandemoraTest, Verbose));
	}

	TEST_F(LogTest, DefaultAndCompileTimeVerbosity)
	{
		FScopedLogCapture Capture;
		UE_LOG(LogQuietTest, Log, TEXT("quiet log"));
		UE_LOG(LogQuietTest, Warning, TEXT("quiet warning"));
		// All asks for more than the compiled limit and is cut down to Verbose. That is why the
		// VeryVerbose line below stays out while the Verbose one is kept.
		UE_SET_LOG_VERBOSITY(LogQuietTest, All);
		EXPECT_EQ(UE_GET_LOG_VERBOSITY(LogQuietTest), ELogVerbosity::Verbose); // never beyond what is compiled in
		UE_LOG(LogQuietTest, VeryVerbose, TEXT("compiled out"));
		UE_LOG(LogQuietTest, Verbose, TEXT("quiet verbose"));

		// A category compiled up to Warning starts there, whatever its default says.
		EXPECT_EQ(UE_GET_LOG_VERBOSITY(LogCompiledToWarning), ELogVerbosity::Warning);
		UE_LOG(LogCompiledToWarning, Log, TEXT("compiled out too"));
		UE_LOG(LogCompiledToWarning, Error, TEXT("kept"));
		// The capture has no category filter, so it gathers lines from both categories in the
		// order they were written.
		EXPECT_EQ(ToStd(Capture.Messages()), (std::vector<std::string>{ "quiet warning", "quiet verbose", "kept" }));
	}

	TEST_F(LogTest, ACaptureCanRaiseItsCategoryWhileItLives)
	{
		{
			// The second argument raises the category to Verbose for the capture's lifetime.
			// VeryVerbose stays beyond it, and the check after the block shows the old level is
			// back.
			FScopedLogCapture Capture(TEXT("LogTandemoraTest"), ELogVerbosity::Verbose);
			UE_LOG(LogTandemoraTest, Verbose, TEXT("UHostMigrationSettings::UHostMigrationSettings"));
			UE_LOG(LogTandemoraTest, VeryVerbose, TEXT("still hidden"));
			EXPECT_EQ(ToStd(Capture.Messages()), std::vector<std::string>{ "UHostMigrationSettings::UHostMigrationSettings" });
		}
		EXPECT_FALSE(UE_LOG_ACTIVE(LogTandemoraTest, Verbose));
	}

	TEST_F(LogTest, CapturesSeeOnlyTheirProcessAndCategory)
	{
		// Both captures belong to the process that is current here. The line written later under
		// Other reaches neither, not even the one without a category.
		FScopedLogCapture Category(TEXT("LogTandemoraTest"));
		FScopedLogCapture Everything;
		UE_LOG(LogTandemoraTest, Log, TEXT("mine"));
		UE_LOG(LogTemp, Log, TEXT("temp"));
		{
			FProcessContext Other(TEXT("LogElsewhere"));
			FScopedProcessContext OtherScope(Other);
			UE_LOG(LogTandemoraTest, Log, TEXT("elsewhere"));
			// The history follows the current process, so the same call gives Other's lines in
			// this block and the fixture's after it. It holds lines without a capture having been
			// opened in that process.
			EXPECT_TRUE(FLogHistory::Get().Contains(TEXT("elsewhere")));
			EXPECT_FALSE(FLogHistory::Get().Contains(TEXT("mine")));
		}
		EXPECT_EQ(ToStd(Category.Messages()), std::vector<std::string>{ "mine" });
		EXPECT_EQ(ToStd(Everything.Messages()), (std::vector<std::string>{ "mine", "temp" }));
		EXPECT_EQ(ToStd(FLogHistory::Get().Lines(TEXT("LogTemp"))), std::vector<std::string>{ "LogTemp: temp" });
		Everything.Clear();
		EXPECT_EQ(Everything.Num(), 0);
	}

	TEST_F(LogTest, ConditionalLogging)
	{
		FScopedLogCapture Capture(TEXT("LogTandemoraTest"));
		int32 Evaluations = 0;
		// The increment makes Evaluations 1, and 1 > 5 is false. The next condition and the final
		// check both rely on the macro evaluating its condition exactly once.
		UE_CLOG(++Evaluations > 5, LogTandemoraTest, Warning, TEXT("not written"));
		UE_CLOG(Evaluations == 1, LogTandemoraTest, Warning, TEXT("written %d"), Evaluations);
		EXPECT_EQ(ToStd(Capture.Messages()), std::vector<std::string>{ "written 1" });
		EXPECT_EQ(Evaluations, 1);
	}

	TEST_F(LogTest, GLogTextBecomesLinesOfTheProcess)
	{
		FScopedLogCapture Capture;
		GLog->Log(TEXT("Remote command: plain text"));
		GLog->Logf(ELogVerbosity::Warning, TEXT("%d things"), 3);
		// Text sent straight to GLog has no category, and the line shows no level either, even for
		// the Warning. The level is still stored in the entry.
		EXPECT_EQ(ToStd(Capture.Lines()), (std::vector<std::string>{ "Remote command: plain text", "3 things" }));
		EXPECT_TRUE(Capture.Entries()[0].Category.IsNone());
		EXPECT_EQ(Capture.Entries()[1].Verbosity, ELogVerbosity::Warning);
	}

	TEST_F(LogTest, AddedOutputDevicesSeeEveryLine)
	{
		FStringOutputDevice Device;
		// Makes the device end each line with a newline. The device gets the bare message, without
		// the category or level.
		Device.SetAutoEmitLineTerminator(true);
		GLog->AddOutputDevice(&Device);
		UE_LOG(LogTandemoraTest, Warning, TEXT("to the device"));
		// GLog was given the address of a local, so it must be taken out before the test returns.
		GLog->RemoveOutputDevice(&Device);
		UE_LOG(LogTandemoraTest, Warning, TEXT("after removal"));
		EXPECT_EQ(Device.ToStdString(), "to the device\n");
	}

	TEST(LogProcessTests, ACaptureMayOutliveItsProcess)
	{
		// Held by pointer so that the test can end the process before the capture, the reverse of
		// the usual order.
		auto Process = std::make_unique<FProcessContext>(TEXT("ShortLived"));
		std::unique_ptr<FScopedLogCapture> Capture;
		{
			FScopedProcessContext Scope(*Process);
			Capture = std::make_unique<FScopedLogCapture>(TEXT("LogTandemoraTest"), ELogVerbosity::VeryVerbose);
			UE_LOG(LogTandemoraTest, Log, TEXT("before the end"));
		}
		// The scope has closed by now; it must not outlast the process it made current.
		Process.reset();
		EXPECT_TRUE(Capture->Contains(TEXT("before the end")));
		// This capture raised the verbosity, so its end normally puts a level back. Here the
		// process that held it is already gone, and destruction must cope.
		Capture.reset();
	}

	TEST(LogProcessTests, EchoPrintsLinesWithTheirProcessOnlyWhenSwitchedOn)
	{
		// The echo switch is shared by the whole program, so its old value is saved here and put
		// back before the last check.
		const bool bWasEchoing = FLogOutput::IsEchoEnabled();
		FProcessContext Process(TEXT("EchoProcess"));
		FScopedProcessContext Scope(Process);

		FLogOutput::SetEchoEnabled(false);
		testing::internal::CaptureStdout();
		UE_LOG(LogTandemoraTest, Warning, TEXT("silent"));
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

		FLogOutput::SetEchoEnabled(true);
		testing::internal::CaptureStdout();
		UE_LOG(LogTandemoraTest, Warning, TEXT("echoed"));
		// The output has to be collected before anything else prints, and doing so also ends the
		// redirection of stdout.
		const std::string Printed = testing::internal::GetCapturedStdout();
		FLogOutput::SetEchoEnabled(bWasEchoing);
		EXPECT_EQ(Printed, "[EchoProcess] LogTandemoraTest: Warning: echoed\n");
	}

	TEST(LogProcessTests, VerbosityNamesRoundTrip)
	{
		for (ELogVerbosity::Type Level : { ELogVerbosity::Fatal, ELogVerbosity::Error, ELogVerbosity::Warning, ELogVerbosity::Display,
				 ELogVerbosity::Log, ELogVerbosity::Verbose, ELogVerbosity::VeryVerbose })
		{
			// Lower case on the way in shows that parsing ignores case.
			EXPECT_EQ(ParseLogVerbosityFromString(FString(ToString(Level)).ToLower()), Level);
		}
		EXPECT_EQ(ParseLogVerbosityFromString(TEXT("All")), ELogVerbosity::VeryVerbose);
		// An unknown name gives NoLogging, not a default level.
		EXPECT_EQ(ParseLogVerbosityFromString(TEXT("bogus")), ELogVerbosity::NoLogging);
		// The search ignores case and returns the category object itself, so addresses are
		// compared.
		EXPECT_EQ(FLogCategoryBase::FindCategory(TEXT("logtandemoratest")), &LogTandemoraTest);
	}
}

TEST(LogText, EscapesWhatActsOnTheLogAndKeepsAllElse)
{
	// Text is an FString and not a plain pointer, so that a row can hold a NUL in the middle,
	// given with its length.
	struct FCase
	{
		const char* Name;
		FString Text;
		const char* Shown;
	};
	const FCase Cases[] = {
		{ "plain text and UTF-8 letters stay", FString(TEXT("Åsa 😀 ok")), "Åsa 😀 ok" },
		{ "line breaks and tabs by their letters", FString(TEXT("a\r\nb\tc\vd\fe")), "a\\r\\nb\\tc\\vd\\fe" },
		{ "other C0 controls and DEL", FString(TEXT("\x1B[2J\x07\x7F")), "\\x1B[2J\\x07\\x7F" },
		{ "NUL and what follows it", FString(3, "a\0b"), "a\\x00b" },
		{ "C1 in UTF-8", FString(TEXT("\xC2\x85\xC2\x9B\xC2\xA0")), "\\u0085\\u009B\xC2\xA0" },
		{ "line separators and bidirectional controls", FString(TEXT("\xE2\x80\xA8\xE2\x80\xAE\xE2\x81\xA6")), "\\u2028\\u202E\\u2066" },
		{ "a lone C1 byte", FString(TEXT("a\x9B" "b")), "a\\x9Bb" },
		{ "each end of every hidden range", FString(TEXT("\xC2\x80" "\xC2\x9F" "\xE2\x80\xA9" "\xE2\x80\xAA" "\xE2\x81\xA9")),
			"\\u0080\\u009F\\u2029\\u202A\\u2069" },
		{ "the letters beside them stay", FString(TEXT("\xE2\x80\xA7" "\xE2\x80\xAF" "\xE2\x81\xA5" "\xE2\x81\xAA")),
			"\xE2\x80\xA7" "\xE2\x80\xAF" "\xE2\x81\xA5" "\xE2\x81\xAA" },
		{ "a letter that ends the text", FString(TEXT("a\xC3\x85")), "a\xC3\x85" },
		{ "overlong three- and four-byte forms", FString(TEXT("\xE0\x9F\xBF" "\xF0\x8F\xBF\xBF")), "\\xE0\\x9F\\xBF\\xF0\\x8F\\xBF\\xBF" },
		{ "a lead byte before no continuation", FString(TEXT("\xE2\x80\xC0")), "\\xE2\\x80\\xC0" },
		{ "an overlong NUL", FString(TEXT("\xC0\x80")), "\\xC0\\x80" },
		{ "a surrogate", FString(TEXT("\xED\xA0\x80")), "\\xED\\xA0\\x80" },
		{ "a sequence cut at the end", FString(TEXT("a\xE2\x80")), "a\\xE2\\x80" },
		{ "past U+10FFFF", FString(TEXT("\xF4\x90\x80\x80")), "\\xF4\\x90\\x80\\x80" },
		{ "a typed backslash shows doubled, apart from an escape", FString(TEXT("a\\nb\n\\")), "a\\\\nb\\n\\\\" },
		{ "the bidirectional marks", FString(TEXT("\xE2\x80\x8E" "\xE2\x80\x8F" "\xD8\x9C")), "\\u200E\\u200F\\u061C" },
		{ "the letters beside the marks stay", FString(TEXT("\xE2\x80\x8D" "\xE2\x80\x90" "\xD8\x9B" "\xD8\x9D")),
			"\xE2\x80\x8D" "\xE2\x80\x90" "\xD8\x9B" "\xD8\x9D" },
	};
	for (const FCase& Case : Cases)
	{
		// Puts the row's name in a failure message, since all rows share one check.
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(std::string(*EscapeForLog(Case.Text)), std::string(Case.Shown));
	}
}

TEST(LogText, ShowsAtMostItsBoundOfCharactersAndSaysWhatIsCut)
{
	struct FCase
	{
		const char* Name;
		FString Text;
		int32 MaxChars;
		FString Shown;
	};
	// Built from the constant, so these rows hold for another bound too.
	const FString Bound = FString::ChrN(MaxLogTextChars, 'a');
	// The limit counts shown units: a whole letter, an escape or a stray byte is one. The rest is
	// counted in source bytes, so three two-byte letters with a limit of 2 leave 2 bytes. The cut
	// mark starts with a single backslash, which typed text cannot produce because its own are
	// doubled.
	const FCase Cases[] = {
		{ "a text of the bound is whole", Bound, MaxLogTextChars, Bound },
		{ "one more is cut and counted", Bound + TEXT("b"), MaxLogTextChars, Bound + TEXT("\\...(1 more byte)") },
		{ "an escape is one character", FString(TEXT("\n\n\n\n")), 2, FString(TEXT("\\n\\n\\...(2 more bytes)")) },
		{ "a letter is never cut inside", FString(TEXT("\xC3\xA9\xC3\xA9\xC3\xA9")), 2, FString(TEXT("\xC3\xA9\xC3\xA9\\...(2 more bytes)")) },
		{ "a stray byte is one character", FString(TEXT("\xFF\xFF" "a")), 2, FString(TEXT("\\xFF\\xFF\\...(1 more byte)")) },
		{ "a typed cut shows its backslash doubled", FString(TEXT("a\\...(9 more bytes)")), MaxLogTextChars, FString(TEXT("a\\\\...(9 more bytes)")) },
		{ "no room shows only the cut", FString(TEXT("abc")), 0, FString(TEXT("\\...(3 more bytes)")) },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(std::string(*EscapeForLog(Case.Text, Case.MaxChars)), std::string(*Case.Shown));
	}
	// The default is the bound, and a long text of control bytes stays one short line.
	EXPECT_EQ(std::string(*EscapeForLog(Bound + TEXT("b"))), std::string(*(Bound + TEXT("\\...(1 more byte)"))));
	// The flood is 262144 bytes. The expected text counts 261888 as cut, which leaves 256 shown,
	// so that number must change together with MaxLogTextChars.
	const FString Flood = FString::ChrN(256 * 1024, '\x01');
	// One x for each shown byte is swapped for the four characters of its escape, which gives the
	// whole visible part.
	const FString FloodShown = FString::ChrN(MaxLogTextChars, 'x').Replace(TEXT("x"), TEXT("\\x01"), ESearchCase::CaseSensitive) + TEXT("\\...(261888 more bytes)");
	EXPECT_EQ(std::string(*EscapeForLog(Flood)), std::string(*FloodShown));
}
