/*
 * Pins down how option text is split into values, switches, words, lines and quoted strings, and
 * how each process context keeps its own command line. Parsing functions are run on fixed text and
 * judged by their result, their output and, where they advance a stream pointer, the place it
 * stops. String lookups run from a table through ParseValueTest; the other tests stand alone.
 * FCommandLine's stored text belongs to the current process, so tests that set it first enter an
 * FScopedProcessContext.
 */
#include "CoreMinimal.h"
#include "Misc/CommandLine.h"
#include "Misc/Parse.h"
#include "Misc/ProcessContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	struct FValueCase
	{
		const char* Name;
		// Narrow text goes straight into functions that are given TCHAR text elsewhere, which
		// works because TCHAR is char in this build.
		const char* Stream;
		const char* Match;
		// When true, a comma or closing parenthesis ends an unquoted value: "Key=a,b" gives "a".
		// When false the value is "a,b".
		bool bStopOnSeparator;
		bool bExpectFound;
		// Compared only if the key is found; rows without a match leave it empty.
		const char* Expected;
	};

	class ParseValueTest : public ::testing::TestWithParam<FValueCase>
	{
	};

	TEST_P(ParseValueTest, ReadsTheValueAfterTheKey)
	{
		const FValueCase& Case = GetParam();
		// The marker text tells a key with an empty value, which must overwrite it with "", from a
		// missing key, which must leave the output alone.
		FString Value(TEXT("untouched"));
		const bool bFound = FParse::Value(Case.Stream, Case.Match, Value, Case.bStopOnSeparator);
		EXPECT_EQ(bFound, Case.bExpectFound) << Case.Stream;
		EXPECT_EQ(Value.ToStdString(), bFound ? Case.Expected : "untouched") << Case.Stream;
	}

	// The last argument turns each row's name into a test name, so names must be unique and hold
	// only characters that GoogleTest accepts. In "ListenPort=7777 Port=1" the first "Port=" is
	// the tail of a longer key and is passed over, giving "1". A quote before the whole option
	// protects spaces just as a quote before the value does.
	INSTANTIATE_TEST_SUITE_P(Table, ParseValueTest, ::testing::Values(
		FValueCase{ "DevAuthBeforeAnotherOption", "-TandemoraDevAuth=Player2 -game", "TandemoraDevAuth=", true, true, "Player2" },
		FValueCase{ "KeyLettersInAnyCase", "-tandemoradevauth=Player2", "TandemoraDevAuth=", true, true, "Player2" },
		FValueCase{ "EmptyValueAtTheEnd", "-game -TandemoraDevAuth=", "TandemoraDevAuth=", true, true, "" },
		FValueCase{ "EmptyValueBeforeAnotherOption", "-TandemoraDevAuth= -game", "TandemoraDevAuth=", true, true, "" },
		FValueCase{ "KeyMissing", "-game", "TandemoraDevAuth=", true, false, "" },
		FValueCase{ "QuotedValueWithSpaces", "-ExampleRemoteFile=\"/tmp/a b/cmd.txt\" -x", "ExampleRemoteFile=", true, true, "/tmp/a b/cmd.txt" },
		FValueCase{ "QuotedWholeOption", "\"-ExampleRemoteFile=/tmp/a b/cmd.txt\" -x", "ExampleRemoteFile=", true, true, "/tmp/a b/cmd.txt" },
		FValueCase{ "UnterminatedQuote", "Key=\"unterminated value", "Key=", true, true, "unterminated value" },
		FValueCase{ "CommaStopsTheValue", "Key=a,b", "Key=", true, true, "a" },
		FValueCase{ "CommaKeptWithoutStopOnSeparator", "Key=a,b", "Key=", false, true, "a,b" },
		FValueCase{ "ClosingParenthesisStopsTheValue", "Opt(Key=v)", "Key=", true, true, "v" },
		FValueCase{ "TabStopsTheValue", "Key=v\tNext=w", "Key=", true, true, "v" },
		FValueCase{ "NewlineStopsTheValue", "Key=v\nNext=w", "Key=", true, true, "v" },
		FValueCase{ "KeyInsideALongerKeyIsSkipped", "ListenPort=7777 Port=1", "Port=", true, true, "1" },
		FValueCase{ "KeyOnlyInsideALongerKey", "ListenPort=7777", "Port=", true, false, "" },
		FValueCase{ "IniFileName", "-GameUserSettingsINI=PIEGameUserSettings2.ini", "GameUserSettingsINI=", true, true, "PIEGameUserSettings2.ini" },
		FValueCase{ "ExchangeCodePassword", "AUTH_TYPE=ExchangeCode AUTH_PASSWORD=abc123", "AUTH_PASSWORD=", true, true, "abc123" },
		FValueCase{ "EmptyStream", "", "Key=", true, false, "" }),
		[](const ::testing::TestParamInfo<FValueCase>& Info) { return std::string(Info.param.Name); });

	TEST(ParseTests, ValueStopsWhereParsingEnded)
	{
		const TCHAR* Stream = TEXT("A=1 A=2");
		const TCHAR* GotTo = nullptr;
		FString Value;
		// GotTo is set to where the first value ended. Searching again from there finds "A=2";
		// searching from Stream would find "A=1" once more.
		ASSERT_TRUE(FParse::Value(Stream, TEXT("A="), Value, true, &GotTo));
		EXPECT_EQ(Value.ToStdString(), "1");
		ASSERT_TRUE(FParse::Value(GotTo, TEXT("A="), Value));
		EXPECT_EQ(Value.ToStdString(), "2");
	}

	TEST(ParseTests, ValueIntoCharacterBufferIsBounded)
	{
		TCHAR Buffer[4];
		// Four characters hold three letters and the terminator, so "Abcdefgh" is cut to "Abc" and
		// the call still succeeds.
		ASSERT_TRUE(FParse::Value(TEXT("Name=Abcdefgh"), TEXT("Name="), Buffer, UE_ARRAY_COUNT(Buffer)));
		EXPECT_EQ(std::string(Buffer), "Abc");
		// With size 0 there is no room even for the terminator, so the call fails although the key
		// is present.
		EXPECT_FALSE(FParse::Value(TEXT("Name=Abc"), TEXT("Name="), Buffer, 0));
	}

	TEST(ParseTests, NumbersAreReadAndClampedToTheirType)
	{
		int32 Int = 1;
		EXPECT_TRUE(FParse::Value(TEXT("-Port=7777"), TEXT("Port="), Int));
		EXPECT_EQ(Int, 7777);
		EXPECT_TRUE(FParse::Value(TEXT("Port=-5"), TEXT("Port="), Int));
		EXPECT_EQ(Int, -5);
		// Too large for 32 bits, so the result is clamped to the maximum of 2147483647 and not
		// wrapped.
		EXPECT_TRUE(FParse::Value(TEXT("Port=99999999999"), TEXT("Port="), Int));
		EXPECT_EQ(Int, MAX_int32);
		// A fresh value shows that text without a number, and a key without text, both leave the
		// output untouched.
		Int = 3;
		EXPECT_FALSE(FParse::Value(TEXT("Port=abc"), TEXT("Port="), Int));
		EXPECT_FALSE(FParse::Value(TEXT("Port="), TEXT("Port="), Int));
		EXPECT_EQ(Int, 3);

		uint32 Unsigned = 9;
		// A negative number for an unsigned type is refused, not clamped to 0, and the old value
		// stays.
		EXPECT_FALSE(FParse::Value(TEXT("N=-1"), TEXT("N="), Unsigned));
		EXPECT_EQ(Unsigned, 9u);
		uint8 Byte = 0;
		// 300 is above the uint8 range and becomes 255.
		EXPECT_TRUE(FParse::Value(TEXT("N=300"), TEXT("N="), Byte));
		EXPECT_EQ(Byte, 255);
		int64 Big = 0;
		// This number lies above 2^53 and is odd, so a detour through double would change its last
		// digit.
		EXPECT_TRUE(FParse::Value(TEXT("N=76561198000000001"), TEXT("N="), Big));
		EXPECT_EQ(Big, 76561198000000001ll);

		float Float = 0.0f;
		// The comma ends the value before the number is read.
		EXPECT_TRUE(FParse::Value(TEXT("T=2.5,"), TEXT("T="), Float));
		EXPECT_FLOAT_EQ(Float, 2.5f);
		double Double = 0.0;
		EXPECT_TRUE(FParse::Value(TEXT("T=\"-0.125\""), TEXT("T="), Double));
		EXPECT_DOUBLE_EQ(Double, -0.125);
	}

	TEST(ParseTests, BoolAcceptsTheEngineWordsOnly)
	{
		struct FCase { const char* Stream; bool bFound; bool bValue; };
		const FCase Cases[] = {
			{ "Flag=On", true, true }, { "Flag=TRUE", true, true }, { "Flag=yes", true, true }, { "Flag=1", true, true },
			{ "Flag=off", true, false }, { "Flag=False", true, false }, { "Flag=NO", true, false }, { "Flag=0", true, false },
			{ "Flag=maybe", false, true }, { "Flag=2", false, true }, { "Other=1", false, true },
		};
		for (const FCase& Case : Cases)
		{
			// Starts as true so that the "off" words have to change it, while unknown words and
			// missing keys have to leave it as it is.
			bool bValue = true;
			// Words match in any case, but the only numbers taken are 0 and 1: "Flag=2" counts as
			// not found.
			EXPECT_EQ(FParse::Bool(Case.Stream, TEXT("Flag="), bValue), Case.bFound) << Case.Stream;
			EXPECT_EQ(bValue, Case.bValue) << Case.Stream;
		}
	}

	TEST(ParseTests, NameValue)
	{
		FName Name;
		EXPECT_TRUE(FParse::Value(TEXT("-Driver=GameNetDriver"), TEXT("Driver="), Name));
		EXPECT_EQ(Name, NAME_GameNetDriver);
		// 5000 characters are more than a name can hold; the lookup fails and does not report a
		// shortened name as found.
		const FString Huge = FString(TEXT("N=")) + FString::ChrN(5000, 'x');
		EXPECT_FALSE(FParse::Value(*Huge, TEXT("N="), Name));
	}

	TEST(ParseTests, ParamMatchesWholeSwitchesOnly)
	{
		// A switch needs a dash or slash in front and must end at white space, a quote or the end
		// of the text. "x-log" fails because its dash stands inside a word, "-log=1" because a
		// value follows, and an empty Param matches nothing.
		struct FCase { const char* Stream; const char* Param; bool bExpected; };
		const FCase Cases[] = {
			{ "-game -log", "log", true },
			{ "-LOG", "log", true },
			{ "/log -x", "log", true },
			{ "-log\t-x", "log", true },
			{ "\"-log\"", "log", true },
			{ "-logging", "log", false },
			{ "x-log", "log", false },
			{ "-log=1", "log", false },
			{ "log", "log", false },
			{ "", "log", false },
			{ "-log", "", false },
		};
		for (const FCase& Case : Cases)
		{
			EXPECT_EQ(FParse::Param(Case.Stream, Case.Param), Case.bExpected) << Case.Stream << " / " << Case.Param;
		}
	}

	std::vector<std::string> Tokens(const TCHAR* Text, bool bUseEscape)
	{
		std::vector<std::string> Result;
		const TCHAR* Stream = Text;
		FString Token;
		// Each call moves Stream past the token it read. The loop ends when no token is left, not
		// at an empty one, so an empty pair of quotes still yields a token.
		while (FParse::Token(Stream, Token, bUseEscape))
		{
			Result.push_back(Token.ToStdString());
		}
		return Result;
	}

	TEST(ParseTests, TokenSplitsAtWhiteSpaceAndKeepsQuotedTokensWhole)
	{
		using V = std::vector<std::string>;
		EXPECT_EQ(Tokens(TEXT("a b  \t c"), false), (V{ "a", "b", "c" }));
		EXPECT_EQ(Tokens(TEXT("+tandemora_lobby \"lobby id\" x"), false), (V{ "+tandemora_lobby", "lobby id", "x" }));
		// Quotes around a whole token are removed, but quotes that open inside a token stay part
		// of it.
		EXPECT_EQ(Tokens(TEXT("-Key=\"a b\" c"), false), (V{ "-Key=\"a b\"", "c" }));
		EXPECT_EQ(Tokens(TEXT("\"\" x"), false), (V{ "", "x" }));
		EXPECT_EQ(Tokens(TEXT("\"unterminated text"), false), (V{ "unterminated text" }));
		// With escapes on, a backslash before a quote makes the quote part of the token and does
		// not close it.
		EXPECT_EQ(Tokens(TEXT("\"a \\\"b\\\"\" c"), true), (V{ "a \"b\"", "c" }));
		// The two backslashes in the text become one, so the quote after them is a real closing
		// quote.
		EXPECT_EQ(Tokens(TEXT("\"a\\\\\" c"), true), (V{ "a\\", "c" }));
		EXPECT_EQ(Tokens(TEXT("   "), false), V{});
		EXPECT_EQ(Tokens(TEXT(""), false), V{});
	}

	TEST(ParseTests, TokenIntoBufferAndByValue)
	{
		const TCHAR* Stream = TEXT("first second");
		TCHAR Buffer[4];
		// Only "fir" fits beside the terminator, yet the whole word is consumed: the next token is
		// "second", not "st".
		EXPECT_TRUE(FParse::Token(Stream, Buffer, UE_ARRAY_COUNT(Buffer), false));
		EXPECT_EQ(std::string(Buffer), "fir");
		EXPECT_EQ(FParse::Token(Stream, false).ToStdString(), "second");
		// The overload that returns the token gives an empty string at the end, so its caller
		// cannot tell that from an empty quoted token.
		EXPECT_EQ(FParse::Token(Stream, false).ToStdString(), "");
	}

	TEST(ParseTests, CommandConsumesAWholeWord)
	{
		const TCHAR* Stream = TEXT("  Log LogTemp Verbose");
		// A partial word does not match and leaves the stream usable, so the next call can still
		// match "log". A match also skips the white space that follows.
		EXPECT_FALSE(FParse::Command(&Stream, TEXT("Lo")));
		EXPECT_TRUE(FParse::Command(&Stream, TEXT("log")));
		EXPECT_EQ(std::string(Stream), "LogTemp Verbose");

		const TCHAR* Dotted = TEXT("HostMigration.Debug.Overlay 1");
		// A dot continues the word, so a command never matches just the first part of a dotted
		// name.
		EXPECT_FALSE(FParse::Command(&Dotted, TEXT("HostMigration")));
		EXPECT_EQ(std::string(Dotted), "HostMigration.Debug.Overlay 1");
	}

	TEST(ParseTests, LineReadsUpToLineBreaksAndBars)
	{
		// The pair "\r\n" counts as one break: "b" follows "a" with no empty line between. The
		// final "\n" closes "c" and adds no further line, so the fourth call fails.
		const TCHAR* Stream = TEXT("a\r\nb|c\n");
		FString Line;
		ASSERT_TRUE(FParse::Line(&Stream, Line));
		EXPECT_EQ(Line.ToStdString(), "a");
		ASSERT_TRUE(FParse::Line(&Stream, Line));
		EXPECT_EQ(Line.ToStdString(), "b");
		ASSERT_TRUE(FParse::Line(&Stream, Line));
		EXPECT_EQ(Line.ToStdString(), "c");
		EXPECT_FALSE(FParse::Line(&Stream, Line));

		const TCHAR* Exact = TEXT("b|c");
		// The last argument makes the bar an ordinary character.
		ASSERT_TRUE(FParse::Line(&Exact, Line, true));
		EXPECT_EQ(Line.ToStdString(), "b|c");
	}

	TEST(ParseTests, QuotedString)
	{
		FString Value;
		int32 Read = 0;
		EXPECT_TRUE(FParse::QuotedString(TEXT("\"a\\n\\\"b\\\"\" tail"), Value, &Read));
		EXPECT_EQ(Value.ToStdString(), "a\n\"b\"");
		// Read counts characters of the source text, with both outer quotes and the backslashes:
		// 10 here, although the value has only 5.
		EXPECT_EQ(Read, 10);
		// Both the opening and the closing quote are required.
		EXPECT_FALSE(FParse::QuotedString(TEXT("\"open"), Value));
		EXPECT_FALSE(FParse::QuotedString(TEXT("bare"), Value));
	}

	TEST(CommandLineTests, EachProcessHasItsOwnCommandLine)
	{
		FProcessContext A(TEXT("CommandLineA"));
		FProcessContext B(TEXT("CommandLineB"));
		{
			FScopedProcessContext Scope(A);
			EXPECT_FALSE(FCommandLine::IsInitialized());
			EXPECT_TRUE(FCommandLine::Set(TEXT("-TandemoraDevAuth=Player1")));
			// The text is joined as it is, so the leading space is what separates the two options.
			FCommandLine::Append(TEXT(" -game"));
		}
		{
			FScopedProcessContext Scope(B);
			// A has a command line by now, but B still reads as empty.
			EXPECT_EQ(std::string(FCommandLine::Get()), "");
			FCommandLine::Set(TEXT("-TandemoraDevAuth=Player2"));
		}
		// Declared after A, so it is destroyed first and A is no longer current when it goes away.
		FScopedProcessContext Scope(A);
		EXPECT_TRUE(FCommandLine::IsInitialized());
		EXPECT_EQ(std::string(FCommandLine::Get()), "-TandemoraDevAuth=Player1 -game");
		FString Credential;
		EXPECT_TRUE(FParse::Value(FCommandLine::Get(), TEXT("TandemoraDevAuth="), Credential));
		EXPECT_EQ(Credential.ToStdString(), "Player1");
	}

	TEST(CommandLineTests, AnOverlongCommandLineIsCut)
	{
		FProcessContext Process(TEXT("LongCommandLine"));
		FScopedProcessContext Scope(Process);
		const FString Long = FString::ChrN(FCommandLine::MaxCommandLineSize + 100, 'x');
		// Set reports the cut by returning false but still stores the first MaxCommandLineSize
		// characters. Append then finds no room and adds nothing.
		EXPECT_FALSE(FCommandLine::Set(*Long));
		EXPECT_EQ(FCString::Strlen(FCommandLine::Get()), FCommandLine::MaxCommandLineSize);
		FCommandLine::Append(TEXT(" -more"));
		EXPECT_EQ(FCString::Strlen(FCommandLine::Get()), FCommandLine::MaxCommandLineSize);
	}

	TEST(CommandLineTests, ParseSeparatesTokensAndSwitches)
	{
		TArray<FString> TokensOut;
		TArray<FString> Switches;
		// Words with a leading dash become switches and lose the dash; the rest are tokens and
		// keep a leading plus. Quotes are removed first, so "-Path=a b" in quotes is one switch.
		FCommandLine::Parse(TEXT("MapName -game -Port=7777 +connect_lobby 123 \"-Path=a b\""), TokensOut, Switches);
		// Asserted, since the indexing below would run past the array if the count were wrong.
		ASSERT_EQ(TokensOut.Num(), 3);
		EXPECT_EQ(TokensOut[0].ToStdString(), "MapName");
		EXPECT_EQ(TokensOut[1].ToStdString(), "+connect_lobby");
		EXPECT_EQ(TokensOut[2].ToStdString(), "123");
		ASSERT_EQ(Switches.Num(), 3);
		EXPECT_EQ(Switches[0].ToStdString(), "game");
		EXPECT_EQ(Switches[1].ToStdString(), "Port=7777");
		EXPECT_EQ(Switches[2].ToStdString(), "Path=a b");
	}
}
