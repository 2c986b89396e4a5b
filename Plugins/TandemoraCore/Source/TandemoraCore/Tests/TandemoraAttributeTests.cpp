/*
 * Pins down how a tagged attribute converts between its string, int, float and bool forms, how the
 * attribute map stores and finds entries when letter case differs, and what the records hold by
 * default and after a copy or a move. Small makers build an attribute with one type and one filled
 * value, and tables of those feed the conversion and equality checks. The map tests go through
 * AttributeMapAdd and the find helpers, one of which takes a hash that the caller has computed.
 * Each test builds its own data, so their order does not matter.
 */
#include "TandemoraTypes.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
	// These makers set only the type and the field it selects. The other value fields keep their
	// defaults, so a test that needs a leftover value has to plant it by hand.
	FTandemoraAttribute Str(const TCHAR* Value) { FTandemoraAttribute A; A.Type = ETandemoraAttributeType::String; A.StringValue = Value; return A; }
	FTandemoraAttribute Int(int64 Value) { FTandemoraAttribute A; A.Type = ETandemoraAttributeType::Int; A.IntValue = Value; return A; }
	FTandemoraAttribute Flt(double Value) { FTandemoraAttribute A; A.Type = ETandemoraAttributeType::Float; A.FloatValue = Value; return A; }
	FTandemoraAttribute Bool(bool bValue) { FTandemoraAttribute A; A.Type = ETandemoraAttributeType::Bool; A.bBoolValue = bValue; return A; }

	constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
	constexpr double Inf = std::numeric_limits<double>::infinity();
	// 2^63 is exact as a double and is one more than MAX_int64, so it is the first positive value
	// that no longer fits. Its negative is MIN_int64 itself and still fits.
	constexpr double TwoPow63 = 9223372036854775808.0;
}

TEST(TandemoraAttribute, AsInt64Table)
{
	// Many rows sit where a plain cast from double would be undefined. Doubles just below 2^63 are
	// 1024 apart, so the largest of them is 9223372036854774784 and must convert exactly, while
	// the next one, 2^63, clamps to MAX_int64. Text is read as a leading whole number after blanks
	// and a sign: " 42abc" gives 42, and text without leading digits gives 0.
	const struct
	{
		const char* Name;
		FTandemoraAttribute Value;
		int64 Expected;
	} Cases[] = {
		{ "int", Int(-42), -42 },
		{ "float truncates toward zero (negative)", Flt(-2.7), -2 },
		{ "float truncates toward zero (positive)", Flt(2.7), 2 },
		{ "largest double below 2^63", Flt(9223372036854774784.0), 9223372036854774784LL },
		{ "2^63 saturates", Flt(TwoPow63), MAX_int64 },
		{ "huge saturates", Flt(1e300), MAX_int64 },
		{ "+inf saturates", Flt(Inf), MAX_int64 },
		{ "-2^63 is exact", Flt(-TwoPow63), MIN_int64 },
		{ "tiny saturates", Flt(-1e300), MIN_int64 },
		{ "-inf saturates", Flt(-Inf), MIN_int64 },
		{ "NaN gives zero", Flt(NaN), 0 },
		{ "bool true", Bool(true), 1 },
		{ "bool false", Bool(false), 0 },
		{ "leading blank then digits", Str(" 42abc"), 42 },
		{ "tab and sign", Str("\t-17"), -17 },
		{ "plus sign", Str("+5"), 5 },
		{ "letters only", Str("abc"), 0 },
		{ "empty", Str(""), 0 },
		{ "decimal text stops at the point", Str("3.9"), 3 },
		{ "overflow saturates", Str("99999999999999999999"), MAX_int64 },
		{ "underflow saturates", Str("-99999999999999999999"), MIN_int64 },
	};
	for (const auto& Case : Cases)
	{
		// Names the row in a failure message; without it every row would fail with the same
		// location.
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(Case.Value.AsInt64(), Case.Expected);
	}
}

TEST(TandemoraAttribute, AsBoolTable)
{
	// A float is true for any nonzero value, so 0.1 is true, but the text "0.5" is false while
	// "2.5" is true: for text the whole part decides. Words such as "on" and "No" are matched in
	// any letter case, and other text counts as false.
	const struct
	{
		FTandemoraAttribute Value;
		bool bExpected;
	} Cases[] = {
		{ Int(0), false }, { Int(-3), true },
		{ Flt(0.0), false }, { Flt(0.1), true },
		{ Bool(true), true }, { Bool(false), false },
		{ Str("True"), true }, { Str("YES"), true }, { Str("on"), true },
		{ Str("false"), false }, { Str("No"), false }, { Str("OFF"), false },
		{ Str("7"), true }, { Str("0"), false }, { Str("2.5"), true }, { Str("0.5"), false },
		{ Str("abc"), false }, { Str(""), false },
	};
	for (const auto& Case : Cases)
	{
		// These rows have no name, so the text form of the value identifies them.
		SCOPED_TRACE(Case.Value.ToString().ToStdString());
		EXPECT_EQ(Case.Value.AsBool(), Case.bExpected);
	}
}

TEST(TandemoraAttribute, AsDoubleTable)
{
	// Text is parsed up to the first character that does not fit, so "2.5x" gives 2.5. The
	// expected values are exact in binary, which is why a plain equality check is enough.
	const struct
	{
		FTandemoraAttribute Value;
		double Expected;
	} Cases[] = {
		{ Int(-3), -3.0 }, { Flt(2.25), 2.25 }, { Bool(true), 1.0 }, { Bool(false), 0.0 },
		{ Str("2.5x"), 2.5 }, { Str(" -1e3"), -1000.0 }, { Str("abc"), 0.0 }, { Str(""), 0.0 },
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Value.ToString().ToStdString());
		EXPECT_EQ(Case.Value.AsDouble(), Case.Expected);
	}
}

TEST(TandemoraAttribute, ToStringTable)
{
	// A float keeps at least one decimal, so 1.0 prints as "1.0" and cannot be mistaken for the
	// int "1", and negative zero loses its sign. MIN_int64 is listed because its magnitude does
	// not fit in an int64: negating it before printing would overflow.
	const struct
	{
		FTandemoraAttribute Value;
		const char* Expected;
	} Cases[] = {
		{ Flt(1.0), "1.0" }, { Flt(2.5), "2.5" }, { Flt(0.125), "0.125" }, { Flt(-0.0), "0.0" }, { Flt(-3.75), "-3.75" },
		{ Int(-5), "-5" }, { Int(MIN_int64), "-9223372036854775808" },
		{ Bool(true), "true" }, { Bool(false), "false" },
		{ Str("Hello World"), "Hello World" },
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(Case.Value.ToString().ToStdString(), Case.Expected);
	}
}

TEST(TandemoraAttribute, EqualityComparesOnlyTheSelectedValue)
{
	FTandemoraAttribute IntWithStaleText = Int(3);
	// Plants text in an int attribute. Equality may look only at the field that Type selects, so
	// this must still equal a plain Int(3).
	IntWithStaleText.StringValue = TEXT("left over");
	// The type is compared before the value, without conversion: Int(1) and Bool(true) differ
	// although both read as 1. Floats follow number rules, so 0.0 equals -0.0 and a NaN attribute
	// does not even equal a copy of itself.
	const struct
	{
		const char* Name;
		FTandemoraAttribute A;
		FTandemoraAttribute B;
		bool bEqual;
	} Cases[] = {
		{ "types differ", Int(1), Bool(true), false },
		{ "int and its text", Int(1), Str("1"), false },
		{ "strings ignore case", Str("Arena"), Str("aRENA"), true },
		{ "strings differ", Str("a"), Str("b"), false },
		{ "unselected fields ignored", IntWithStaleText, Int(3), true },
		{ "floats as numbers", Flt(0.0), Flt(-0.0), true },
		{ "NaN equals nothing", Flt(NaN), Flt(NaN), false },
		{ "bools", Bool(false), Bool(false), true },
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(Case.A == Case.B, Case.bEqual);
		// Checked beside == so that the two operators stay exact opposites, also for NaN, where !=
		// must be true.
		EXPECT_EQ(Case.A != Case.B, !Case.bEqual);
	}
}

TEST(TandemoraAttributeMap, AddingAKeyInOtherCaseReplacesTheEntryInPlace)
{
	FTandemoraAttributeMap Map;
	EXPECT_FALSE(AttributeMapAdd(Map, TEXT("tdc_jip"), Str("1")));
	EXPECT_FALSE(AttributeMapAdd(Map, TEXT("mode"), Str("ctf")));
	// The result is true when an existing entry was replaced and false when a new one was added.
	// Replacing also takes over the new spelling of the key.
	EXPECT_TRUE(AttributeMapAdd(Map, TEXT("TDC_JIP"), Str("0")));

	ASSERT_EQ(Map.Num(), 2);
	// The replaced entry must still come before "mode", so replacing does not move it to the end.
	auto It = Map.CreateConstIterator();
	EXPECT_EQ(It.Key().ToStdString(), "TDC_JIP");
	EXPECT_EQ(It.Value().StringValue.ToStdString(), "0");
	++It;
	EXPECT_EQ(It.Key().ToStdString(), "mode");
}

TEST(TandemoraAttributeMap, FindByKeyAndHashIgnoresCase)
{
	FTandemoraAttributeMap Map;
	AttributeMapAdd(Map, TEXT("first"), Int(1));
	AttributeMapAdd(Map, TEXT("Second"), Int(2));

	const FString Key = TEXT("SECOND");
	// The hash of an FString ignores case, so "SECOND" and "second" hash alike and lead to the
	// same index.
	const int32 Index = AttributeMapFindIndex(Map, GetTypeHash(Key), Key);
	EXPECT_NE(Index, INDEX_NONE);
	EXPECT_EQ(Index, AttributeMapFindIndex(Map, GetTypeHash(FString(TEXT("second"))), TEXT("second")));
	EXPECT_NE(Index, AttributeMapFindIndex(Map, GetTypeHash(FString(TEXT("first"))), TEXT("first")));
	// The key is present but the hash is not its own, so nothing is found. The lookup relies on
	// the hash it is given, and callers must pass the one that belongs to the key.
	EXPECT_EQ(AttributeMapFindIndex(Map, GetTypeHash(Key) + 1, Key), INDEX_NONE);
	EXPECT_EQ(AttributeMapFindIndex(Map, GetTypeHash(FString(TEXT("third"))), TEXT("third")), INDEX_NONE);

	const FTandemoraAttribute* Found = AttributeMapFind(Map, TEXT("sEcOnD"));
	ASSERT_NE(Found, nullptr);
	EXPECT_EQ(Found->IntValue, 2);
	EXPECT_EQ(AttributeMapFind(Map, TEXT("third")), nullptr);
}

TEST(TandemoraAttributeMap, AnEntryAddedAfterARemovalTakesTheFreedPlace)
{
	FTandemoraAttributeMap Map;
	AttributeMapAdd(Map, TEXT("a"), Int(1));
	AttributeMapAdd(Map, TEXT("b"), Int(2));
	Map.Remove(TEXT("a"));
	// The removal leaves a hole in the first place and this entry fills it, so the keys come out
	// as c, b. After a removal the map no longer lists its entries in the order they were added.
	AttributeMapAdd(Map, TEXT("c"), Int(3));

	TArray<FString> Keys;
	Map.GetKeys(Keys);
	ASSERT_EQ(Keys.Num(), 2);
	EXPECT_EQ(Keys[0].ToStdString(), "c");
	EXPECT_EQ(Keys[1].ToStdString(), "b");
}

TEST(TandemoraRecords, CopyKeepsAndMoveEmptiesTheSourceMaps)
{
	FTandemoraLobby Lobby;
	Lobby.LobbyId = TEXT("L1");
	AttributeMapAdd(Lobby.Attributes, TEXT("mode"), Str("ctf"));
	FTandemoraLobbyMember Member;
	// Gives the member a map of its own, so that the move is also checked one level down.
	AttributeMapAdd(Member.Attributes, TEXT("team"), Int(1));
	Lobby.Members.Add(Member);

	const FTandemoraLobby Copy = Lobby;
	EXPECT_EQ(Copy.Attributes.Num(), 1);
	EXPECT_EQ(Lobby.Attributes.Num(), 1);

	// Must hand over the map and the members instead of copying them. The source is read again
	// below on purpose, to show that both were left empty.
	FTandemoraLobby Moved = std::move(Lobby);
	EXPECT_EQ(Moved.Attributes.Num(), 1);
	ASSERT_EQ(Moved.Members.Num(), 1);
	EXPECT_EQ(Moved.Members[0].Attributes.Num(), 1);
	EXPECT_EQ(Lobby.Attributes.Num(), 0);
	EXPECT_EQ(Lobby.Members.Num(), 0);
}

TEST(TandemoraRecords, Defaults)
{
	// Settings start out usable, with four members, public and the bucket "default", while a lobby
	// record starts with no capacity. Joining in progress is allowed by default in both.
	const FTandemoraLobbySettings Settings;
	EXPECT_EQ(Settings.MaxMembers, 4);
	EXPECT_EQ(Settings.Bucket.ToStdString(), "default");
	EXPECT_TRUE(Settings.bAllowJoinInProgress);
	EXPECT_FALSE(Settings.bVoiceChat);
	EXPECT_FALSE(Settings.bSamePlatformOnly);
	EXPECT_EQ(Settings.Visibility, ETandemoraLobbyVisibility::Public);

	const FTandemoraLobbySearch Search;
	EXPECT_EQ(Search.Bucket.ToStdString(), "default");
	EXPECT_EQ(Search.MaxResults, 20);
	EXPECT_FALSE(Search.bIncludeUnjoinable);

	const FTandemoraLobby Lobby;
	EXPECT_TRUE(Lobby.bAllowJoinInProgress);
	EXPECT_FALSE(Lobby.bTandemora);
	EXPECT_FALSE(Lobby.bVoiceChat);
	EXPECT_EQ(Lobby.MaxMembers, 0);
	EXPECT_EQ(Lobby.RequiredPlatform, ETandemoraPlatform::Unknown);

	const FTandemoraAttribute Attribute;
	EXPECT_EQ(Attribute.Type, ETandemoraAttributeType::String);
	EXPECT_EQ(Attribute.IntValue, 0);

	const FTandemoraError Error;
	EXPECT_EQ(Error.Result, ETandemoraResult::Success);
	EXPECT_TRUE(Error.Message.IsEmpty());

	const FTandemoraSanction Sanction;
	// The default expiry is the zero date, and permanence is a flag of its own that stays false
	// beside it.
	EXPECT_EQ(Sanction.TimeExpires, FDateTime());
	EXPECT_FALSE(Sanction.bPermanent);
}

TEST(TandemoraRecords, NotSupportedErrorCarriesItsMessage)
{
	// The given operation name becomes the message unchanged.
	const FTandemoraError Error = MakeNotSupportedError(TEXT("CreateLobby"));
	EXPECT_EQ(Error.Result, ETandemoraResult::NotSupported);
	EXPECT_EQ(Error.Message.ToStdString(), "CreateLobby");
}
