/*
 * Fixes how strings, C string helpers, names and localized text behave at their edges: letter
 * case, slices out of range, splitting, number formatting and UTF-16 conversion. Strings hold
 * UTF-8 in plain char literals. FString's == ignores case, so results where case matters are
 * checked with Equals.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>

TEST(StringTests, ComparisonIgnoresCaseByDefaultWhereTheEngineDoes)
{
	EXPECT_TRUE(FString("Abc") == FString("aBC"));
	EXPECT_FALSE(FString("Abc").Equals("aBC"));
	EXPECT_TRUE(FString("Abc").Equals("aBC", ESearchCase::IgnoreCase));
	EXPECT_TRUE(FString("LobbyId").StartsWith("lobby"));
	EXPECT_FALSE(FString("LobbyId").StartsWith("lobby", ESearchCase::CaseSensitive));
	EXPECT_TRUE(FString("steam.123").EndsWith(".123"));
	EXPECT_EQ(FString("Hello World").Find("WORLD"), 6);
	// Searching from the end still returns an index counted from the start.
	EXPECT_EQ(FString("a.b.c").Find(".", ESearchCase::IgnoreCase, ESearchDir::FromEnd), 3);
	// Strings that compare equal must hash alike, or a map would miss a key written in another
	// case.
	EXPECT_EQ(GetTypeHash(FString("KEY")), GetTypeHash(FString("key")));
	// By character code "B" (66) would sort before "a" (97); ignoring case puts apple first.
	EXPECT_LT(FString("apple"), FString("Banana"));
}

TEST(StringTests, Slicing)
{
	const FString S("abcdef");
	EXPECT_EQ(S.Left(2), "ab");
	// Counts out of range are limited, not treated as errors: negative gives an empty string, too
	// large the whole one.
	EXPECT_EQ(S.Left(-1), "");
	EXPECT_EQ(S.Right(2), "ef");
	EXPECT_EQ(S.Right(99), "abcdef");
	EXPECT_EQ(S.Mid(2, 2), "cd");
	EXPECT_EQ(S.Mid(4), "ef");
	EXPECT_EQ(S.Mid(10, 2), "");
	// The range covers positions -2 to 1. Only 0 and 1 exist, so the result is "ab" and not four
	// characters from the start.
	EXPECT_EQ(S.Mid(-2, 4), "ab");
	EXPECT_EQ(S.LeftChop(2), "abcd");
	EXPECT_EQ(S.RightChop(2), "cdef");
	FString L, R;
	// The first "=" splits the text here; searching from the end, further down, uses the last one
	// and leaves "key=value" on the left.
	EXPECT_TRUE(FString("key=value=x").Split("=", &L, &R));
	EXPECT_EQ(L, "key");
	EXPECT_EQ(R, "value=x");
	EXPECT_TRUE(FString("key=value=x").Split("=", &L, &R, ESearchCase::IgnoreCase, ESearchDir::FromEnd));
	EXPECT_EQ(L, "key=value");
	EXPECT_FALSE(FString("novalue").Split("=", &L, &R));
}

TEST(StringTests, ParseIntoArrayDropsEmptyPieces)
{
	TArray<FString> Parts;
	// The text has five pieces, three of them empty. They are dropped by default, leaving 2, and
	// kept when the third argument is false.
	EXPECT_EQ(FString(",a,,b,").ParseIntoArray(Parts, ","), 2);
	EXPECT_EQ(Parts, (TArray<FString>{ "a", "b" }));
	EXPECT_EQ(FString(",a,,b,").ParseIntoArray(Parts, ",", false), 5);
	EXPECT_EQ(FString("one two\tthree").ParseIntoArrayWS(Parts), 3);
	EXPECT_EQ(FString("l1\r\nl2\n\nl3").ParseIntoArrayLines(Parts), 3);
	EXPECT_EQ(FString("").ParseIntoArray(Parts, ","), 0);
}

TEST(StringTests, ParseIntoArraySplitsAtTheFirstListedDelimiterThatMatchesWhole)
{
	// Reused between calls; each call replaces the previous contents, as the single piece "x:"
	// after three pieces shows.
	TArray<FString> Parts;
	// A delimiter longer than one character matches only whole; a partial one stays in the piece.
	EXPECT_EQ(FString("a::b:c::").ParseIntoArray(Parts, "::", false), 3);
	// The breaks are at positions 1 and 6; the empty last piece is what follows the closing "::".
	EXPECT_EQ(Parts, (TArray<FString>{ "a", "b:c", "" }));
	EXPECT_EQ(FString("x:").ParseIntoArray(Parts, "::", false), 1);
	EXPECT_EQ(Parts, (TArray<FString>{ "x:" }));
	// "\r\n" is listed before "\r", so a Windows line end is one break, a lone "\r" another.
	EXPECT_EQ(FString("a\r\n\rb").ParseIntoArrayLines(Parts, false), 3);
	EXPECT_EQ(Parts, (TArray<FString>{ "a", "", "b" }));
	// More delimiters than fit the inline list, empty and missing ones among them.
	const TCHAR* Many[] = { "", nullptr, "1", "2", "3", "4", "5", "6", "7", "8", "9" };
	// "9" is the last of the 11 entries, so splitting there proves that the empty and null entries
	// neither end the list nor match anything.
	EXPECT_EQ(FString("a9b1c").ParseIntoArray(Parts, Many, 11, true), 3);
	EXPECT_EQ(Parts, (TArray<FString>{ "a", "b", "c" }));
}

TEST(StringTests, TransformsAndPredicates)
{
	EXPECT_EQ(FString("  x y \t").TrimStartAndEnd(), "x y");
	EXPECT_EQ(FString("aXbxc").Replace("x", "-"), "a-b-c");
	EXPECT_EQ(FString("aXbxc").Replace("x", "-", ESearchCase::CaseSensitive), "aXb-c");
	// With == this would pass even if no letter had changed.
	EXPECT_TRUE(FString("aBc").ToUpper().Equals("ABC"));
	EXPECT_TRUE(FString("aBc").ToLower().Equals("abc"));
	EXPECT_EQ(FString::Join(TArray<FString>{ "a", "b", "c" }, ", "), "a, b, c");
	EXPECT_EQ(FString::FromInt(-42), "-42");
	EXPECT_EQ(FString("\"quoted\"").TrimQuotes(), "quoted");
	EXPECT_TRUE(FString("TRUE").ToBool());
	// A number other than zero counts as true, unlike in FParse::Bool, which refuses "2".
	EXPECT_TRUE(FString("2").ToBool());
	EXPECT_FALSE(FString("off").ToBool());
}

TEST(StringTests, IsNumeric)
{
	struct FCase { const char* Text; bool bNumeric; };
	// One leading sign and one dot are allowed and at least one digit is needed. Exponents and
	// spaces are not accepted, while ".5" is.
	const FCase Cases[] = { { "12", true }, { "-1.5", true }, { "+3", true }, { "1.2.3", false }, { "", false }, { "-", false }, { "1e5", false }, { " 1", false }, { ".5", true } };
	for (const FCase& C : Cases) { EXPECT_EQ(FString(C.Text).IsNumeric(), C.bNumeric) << C.Text; }
}

TEST(StringTests, PrintfAndSanitizeFloat)
{
	EXPECT_EQ(FString::Printf("%s:%d:%u:%lld:%llu:%x", "a", -1, 2u, -3ll, 4ull, 255u), "a:-1:2:-3:4:ff");
	// 17 significant digits tell any two doubles apart, so this shows that no precision is lost on
	// the way.
	EXPECT_EQ(FString::Printf("%.17g", 0.1), "0.10000000000000001");
	// Long enough to show that the output is not cut at a small fixed buffer.
	const FString Long = FString::Printf("%s", *FString::ChrN(2000, 'z'));
	EXPECT_EQ(Long.Len(), 2000);
	struct FCase { double Value; const char* Text; };
	// Extra zeros are trimmed, but one digit stays after the dot. Negative zero loses its sign,
	// and 1e-9 is too small to show.
	const FCase Cases[] = { { 2.5, "2.5" }, { 3.0, "3.0" }, { 0.125, "0.125" }, { -0.0, "0.0" }, { -1.25, "-1.25" }, { 1e-9, "0.0" } };
	for (const FCase& C : Cases) { EXPECT_EQ(FString::SanitizeFloat(C.Value), C.Text) << C.Value; }
	// The second argument is the least number of digits after the dot, so 0 allows a bare "3".
	EXPECT_EQ(FString::SanitizeFloat(3.0, 0), "3");
}

TEST(StringTests, Utf16Conversion)
{
	const FString Mixed("a\xC3\xA9\xF0\x9F\x98\x80"); // a, e-acute, an emoji outside the BMP
	const std::u16string Units = FStringConv::ToUtf16(Mixed);
	// "a" and the accented letter take one unit each and the emoji a surrogate pair: 1 + 1 + 2 =
	// 4, from seven bytes of UTF-8.
	ASSERT_EQ(Units.size(), 4u);
	EXPECT_EQ(FStringConv::Utf16Length(Mixed), 4);
	EXPECT_EQ(FStringConv::FromUtf16(Units.data(), (int32)Units.size()), Mixed);
	// Never cut inside a character: the emoji is two units and does not fit in three.
	EXPECT_EQ(FStringConv::TruncateUtf16(Mixed, 3), FString("a\xC3\xA9"));
	// 0xD800 is half of a surrogate pair. Without its partner it becomes U+FFFD, the bytes EF BF
	// BD, and the letters around it survive.
	const char16_t Lone[] = { u'x', 0xD800, u'y' };
	EXPECT_EQ(FStringConv::FromUtf16(Lone, 3), FString("x\xEF\xBF\xBDy"));
	// The byte FF cannot occur in UTF-8; it still produces one unit and does not vanish.
	EXPECT_EQ(FStringConv::ToUtf16(FString("\xFF")).size(), 1u);
}

TEST(StringTests, CStringRuntimeSemantics)
{
	EXPECT_EQ(FCString::Atoi("  42abc"), 42);
	// Clamped to the largest int32 and not wrapped.
	EXPECT_EQ(FCString::Atoi("99999999999"), MAX_int32);
	EXPECT_EQ(FCString::Atoi("x"), 0);
	EXPECT_EQ(FCString::Atoi64("-9000000000"), -9000000000ll);
	EXPECT_DOUBLE_EQ(FCString::Atod("2.5e1x"), 25.0);
	TCHAR* End = nullptr;
	const TCHAR* Text = "123 rest";
	EXPECT_EQ(FCString::Strtoi64(Text, &End, 10), 123);
	// End is left at the first character that was not read, the space at index 3.
	EXPECT_EQ(End, Text + 3);
	EXPECT_TRUE(FCString::ToBool("Yes"));
	EXPECT_TRUE(FCString::ToBool("1"));
	EXPECT_FALSE(FCString::ToBool("nope"));
	// The result is -1, 0 or 1, not a character difference. A string that is the start of another
	// sorts before it, and null equals the empty string.
	EXPECT_EQ(FCString::Stricmp("ABC", "abd"), -1);
	EXPECT_EQ(FCString::Stricmp("Steam_API64.DLL", "steam_api64.dll"), 0);
	EXPECT_EQ(FCString::Stricmp("ab", "ABC"), -1);
	EXPECT_EQ(FCString::Stricmp("abc", "AB"), 1);
	EXPECT_EQ(FCString::Stricmp(nullptr, ""), 0);
}

TEST(StringTests, NamesIgnoreCaseAndKeepFirstSpelling)
{
	const FName A("GameNetDriver");
	const FName B("gamenetdriver");
	EXPECT_EQ(A, B);
	EXPECT_EQ(A, NAME_GameNetDriver);
	EXPECT_EQ(B.ToString(), "GameNetDriver");
	EXPECT_TRUE(FName().IsNone());
	EXPECT_EQ(FName(""), NAME_None);
	EXPECT_EQ(FName("None"), NAME_None);
	// FNAME_Find looks a name up without adding it. The check holds only while nothing else in the
	// process creates this name.
	EXPECT_EQ(FName("NeverSeenBefore123", FNAME_Find), NAME_None);
}

TEST(StringTests, TextFormatAndLocalizedKeys)
{
	const FText Service = NSLOCTEXT("OnlineSubsystemTandemora", "OnlineServiceName", "Tandemora");
	EXPECT_EQ(Service.ToString(), "Tandemora");
	EXPECT_EQ(Service.GetNamespace(), "OnlineSubsystemTandemora");
	EXPECT_EQ(Service.GetKey(), "OnlineServiceName");
	EXPECT_EQ(FText::Format(FText::FromString("{0} joined {1} ({0})"), FText::FromString("Ann"), FString("Arena")).ToString(), "Ann joined Arena (Ann)");
	// No argument has index 3, so "{3}" stays as text. The backtick makes the next brace literal
	// and is itself removed, leaving "{0}".
	EXPECT_EQ(FText::Format(FText::FromString("{3} `{0}"), FText::FromString("x")).ToString(), "{3} {0}");
	// The first index is 2^32, which would wrap to 0 in 32 bits and wrongly insert "x"; the second
	// does not fit 64 bits either. Both stay as text.
	EXPECT_EQ(FText::Format(FText::FromString("{4294967296}{99999999999999999999}"), FText::FromString("x")).ToString(), "{4294967296}{99999999999999999999}");
	EXPECT_TRUE(FText().IsEmpty());
}
