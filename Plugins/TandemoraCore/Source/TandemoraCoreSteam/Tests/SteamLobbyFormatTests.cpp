// The lobby data format's pure parts: type lists, values and the accepted match addresses.
#include "TandemoraBackend_Steam.h"
#include "TandemoraSteamText.h"

#include <cmath>
#include <string>
#include <gtest/gtest.h>

namespace
{
	// Encodes a parsed type list back to text, so a case can state its expected map as one string.
	// Order counts as well: the text has to list the entries as the case does.
	FString Describe(const TMap<FString, ETandemoraAttributeType>& Types)
	{
		return UTandemoraBackend_Steam::EncodeAttributeTypes(Types);
	}
}

// An entry is kept when exactly one character follows its last equals sign. "a=b=i" gives the key
// "a=b" of type i, while "a=i=" has nothing after its last sign and is dropped. An empty key is
// kept, so "=i" survives.
TEST(SteamLobbyFormat, TypeListsSplitAtTheLastEqualsSignAndSkipWhatIsMalformed)
{
	struct FCase
	{
		const TCHAR* Text;
		const TCHAR* Parsed;
	};
	// An unknown single letter reads as a string, so "odd=q" becomes "odd=s", but a longer type
	// such as "int" or "ii" drops its entry. Keys that differ in case alone are one key, and for a
	// repeated key the later type counts: "k=i;k=b" ends as "k=b".
	const FCase Cases[] = {
		{TEXT("mode=s;level=i;ranked=b"), TEXT("mode=s;level=i;ranked=b")},
		{TEXT("a=b=i"), TEXT("a=b=i")},
		{TEXT("x=int;nothing;y=f"), TEXT("y=f")},
		{TEXT(";;mode=s;;"), TEXT("mode=s")},
		{TEXT("odd=q"), TEXT("odd=s")},
		{TEXT("Mode=i;mode=f"), TEXT("mode=f")},
		{TEXT(""), TEXT("")},
		{TEXT("=i"), TEXT("=i")},
		{TEXT("=="), TEXT("")},
		{TEXT("a=="), TEXT("")},
		{TEXT("==i"), TEXT("==i")},
		{TEXT("a="), TEXT("")},
		{TEXT("i"), TEXT("")},
		{TEXT(";=;"), TEXT("")},
		{TEXT("a=i;"), TEXT("a=i")},
		{TEXT("a=ii;b=f"), TEXT("b=f")},
		{TEXT("a=i=;b=b"), TEXT("b=b")},
		{TEXT("a;=f"), TEXT("=f")},
		{TEXT("k=i;k=b;j=f"), TEXT("k=b;j=f")},
		{TEXT("x y=i;tdc_name=s"), TEXT("x y=i;tdc_name=s")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Describe(UTandemoraBackend_Steam::ParseAttributeTypes(Case.Text)), FString(Case.Parsed)) << Case.Text;
	}
}

TEST(SteamLobbyFormat, SteamIdsReadAsTheirDecimalDigits)
{
	struct FCase
	{
		uint64 Id;
		const TCHAR* Text;
	};
	// The values sit where a digit is gained (9 to 10) and above the signed 64-bit maximum of
	// 9223372036854775807, where a signed conversion would turn negative. The last is the largest
	// uint64.
	const FCase Cases[] = {
		{0ull, TEXT("0")},
		{1ull, TEXT("1")},
		{9ull, TEXT("9")},
		{10ull, TEXT("10")},
		{100ull, TEXT("100")},
		{109951162777600ull, TEXT("109951162777600")},
		{76561197960266729ull, TEXT("76561197960266729")},
		{9999999999999999999ull, TEXT("9999999999999999999")},
		{10000000000000000000ull, TEXT("10000000000000000000")},
		{18446744073709551615ull, TEXT("18446744073709551615")},
	};
	for (const FCase& Case : Cases)
	{
		const FString Text = TandemoraSteam::SteamIdToString(Case.Id);
		EXPECT_EQ(Text, FString(Case.Text)) << Case.Text;
		// The standard library's conversion is an independent check on the expected text, and
		// parsing the text again has to give back the same id.
		EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Text)), std::to_string(Case.Id)) << Case.Text;
		EXPECT_EQ(TandemoraSteam::ParseSteamId(Text), Case.Id) << Case.Text;
	}
}

TEST(SteamLobbyFormat, ValuesReadAsTheirListedType)
{
	const FTandemoraAttribute Int = UTandemoraBackend_Steam::ParseAttributeValue(TEXT("-42"), ETandemoraAttributeType::Int);
	EXPECT_EQ(Int.Type, ETandemoraAttributeType::Int);
	EXPECT_EQ(Int.IntValue, -42);
	// Integer text is read up to its first non-digit, so "12abc" gives 12 and text without leading
	// digits gives 0 instead of an error.
	EXPECT_EQ(UTandemoraBackend_Steam::ParseAttributeValue(TEXT("12abc"), ETandemoraAttributeType::Int).IntValue, 12);
	EXPECT_EQ(UTandemoraBackend_Steam::ParseAttributeValue(TEXT("abc"), ETandemoraAttributeType::Int).IntValue, 0);

	const FTandemoraAttribute Float = UTandemoraBackend_Steam::ParseAttributeValue(TEXT("0.10000000000000001"), ETandemoraAttributeType::Float);
	EXPECT_EQ(Float.Type, ETandemoraAttributeType::Float);
	// Seventeen significant digits identify a double uniquely, which is why exact equality can be
	// asked for here.
	EXPECT_EQ(Float.FloatValue, 0.1);

	EXPECT_TRUE(UTandemoraBackend_Steam::ParseAttributeValue(TEXT("1"), ETandemoraAttributeType::Bool).bBoolValue);
	// A bool is stored as "1"; the word "true" does not count as true.
	EXPECT_FALSE(UTandemoraBackend_Steam::ParseAttributeValue(TEXT("true"), ETandemoraAttributeType::Bool).bBoolValue);

	const FTandemoraAttribute Text = UTandemoraBackend_Steam::ParseAttributeValue(TEXT("Åsa's 1"), ETandemoraAttributeType::String);
	EXPECT_EQ(Text.Type, ETandemoraAttributeType::String);
	EXPECT_EQ(Text.StringValue, FString(TEXT("Åsa's 1")));
	// The text ends in a digit, yet the integer field stays 0: a string value is not also read as
	// a number.
	EXPECT_EQ(Text.IntValue, 0);
}

TEST(SteamLobbyFormat, OnlySteamAddressesAreTakenAsMatchAddresses)
{
	struct FCase
	{
		const TCHAR* Address;
		bool bAccepted;
	};
	// Both numbers must be in canonical decimal form and in range: the id from 1 to the uint64
	// maximum, the port from 1 to 65535, neither with a leading zero. Nothing may follow the port,
	// so a travel option, a fragment or a space refuses the whole address instead of being cut
	// off. The prefix has to be lower case.
	const FCase Cases[] = {
		{TEXT("steam.76561197960266729:7777"), true},
		{TEXT("steam.1:1"), true},
		{TEXT("steam.18446744073709551615:65535"), true},
		{TEXT("steam.18446744073709551616:7777"), false},
		{TEXT("steam.76561197960266729:0"), false},
		{TEXT("steam.76561197960266729:65536"), false},
		{TEXT("steam.76561197960266729:07777"), false},
		{TEXT("steam.0:7777"), false},
		{TEXT("steam.076561197960266729:7777"), false},
		{TEXT("steam.76561197960266729"), false},
		{TEXT("steam.76561197960266729:7777?game=/Script/Evil.Mode"), false},
		{TEXT("steam.76561197960266729:7777#x"), false},
		{TEXT("steam.76561197960266729:7777 -exec"), false},
		{TEXT("steam.76561197960266729:77\n77"), false},
		{TEXT("steam.-5:7777"), false},
		{TEXT("steam.:7777"), false},
		{TEXT("10.0.0.2:7777"), false},
		{TEXT("STEAM.76561197960266729:7777"), false},
		{TEXT(""), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(UTandemoraBackend_Steam::IsSteamMatchAddress(Case.Address), Case.bAccepted) << Case.Address;
	}
}

TEST(SteamLobbyFormat, LobbyIdsAreSteamLobbyAccountsInDecimal)
{
	// The class default object is enough, since the check needs no initialized backend.
	const UTandemoraBackend_Steam* Backend = GetDefault<UTandemoraBackend_Steam>();
	// A Steam id holds the universe from bit 56, the account type from bit 52, the instance from
	// bit 32 and the account number below. Lobby and Chat share the chat type and differ only in
	// the instance flag at bit 50, so the type alone does not make an id a lobby.
	const uint64 Lobby = (uint64(1) << 56) | (uint64(8) << 52) | (uint64(1u << 18) << 32) | 5;
	const uint64 Chat = (uint64(1) << 56) | (uint64(8) << 52) | 5;
	const uint64 Individual = (uint64(1) << 56) | (uint64(1) << 52) | (uint64(1) << 32) | 1001;
	EXPECT_TRUE(Backend->OwnsLobbyId(FString::Printf(TEXT("%llu"), (unsigned long long)Lobby)));
	EXPECT_FALSE(Backend->OwnsLobbyId(FString::Printf(TEXT("%llu"), (unsigned long long)Chat)));
	EXPECT_FALSE(Backend->OwnsLobbyId(FString::Printf(TEXT("%llu"), (unsigned long long)Individual)));
	EXPECT_FALSE(Backend->OwnsLobbyId(FString::Printf(TEXT("%lluA"), (unsigned long long)Lobby)));
	EXPECT_FALSE(Backend->OwnsLobbyId(FString::Printf(TEXT(" %llu"), (unsigned long long)Lobby)));
	EXPECT_FALSE(Backend->OwnsLobbyId(TEXT("")));
	EXPECT_FALSE(Backend->OwnsLobbyId(TEXT("ABC")));
}

TEST(SteamLobbyFormat, ASearchAsksSteamForFourTimesItsResultsUpToTwoHundred)
{
	// Five results ask for 20, and 60 would ask for 240 but stop at 200. Above 200 results the
	// count itself is asked for, so 300 stays 300. MAX_int32 must not overflow when multiplied,
	// and a negative count asks for nothing.
	const TPair<int32, int32> Cases[] = {{5, 20}, {1, 4}, {50, 200}, {60, 200}, {300, 300}, {MAX_int32, MAX_int32}, {0, 0}, {-5, 0}, {MIN_int32, 0}};
	for (const TPair<int32, int32>& Case : Cases)
	{
		EXPECT_EQ(UTandemoraBackend_Steam::LobbyListRequestCount(Case.Key), Case.Value) << Case.Key;
	}
}
