/*
 * Feeds address text to the FURL constructor and checks the parts it is split into, the text it is
 * turned back into and the input it marks as not valid. A null base is passed where no earlier
 * address should matter; the relative travel test passes a real one to see what is carried over.
 * Expectations in the address loops stream the input text, so a failing row can be told from its
 * neighbours. The last test compares failure enumerators with their names.
 */
#include "Engine/EngineBaseTypes.h"
#include <gtest/gtest.h>

TEST(URLTest, ReadsMapsAddressesAndOptions)
{
	struct FCase
	{
		const TCHAR* Text;
		const TCHAR* Host;
		int32 Port;
		// Null means the row makes no claim about the map, for addresses that name a host alone.
		const TCHAR* Map;
		bool bLocal;
	};
	const FCase Cases[] = {
		{TEXT("/Game/Maps/Arena?listen"), TEXT(""), FURL::DefaultPort, TEXT("/Game/Maps/Arena"), true},
		{TEXT("127.0.0.1:7778"), TEXT("127.0.0.1"), 7778, nullptr, false},
		{TEXT("[::1]:7779/Game/Maps/Arena"), TEXT("::1"), 7779, TEXT("/Game/Maps/Arena"), false},
		{TEXT("steam.76561198000000001:7777"), TEXT("steam.76561198000000001"), 7777, nullptr, false},
		{TEXT("EOS:0002abc:GameNetDriver:97"), TEXT("EOS:0002abc:GameNetDriver:97"), FURL::DefaultPort, nullptr, false},
		{TEXT("Arena"), TEXT(""), FURL::DefaultPort, TEXT("Arena"), true},
	};
	for (const FCase& Case : Cases)
	{
		const FURL URL(nullptr, Case.Text, TRAVEL_Absolute);
		EXPECT_TRUE(URL.Valid) << Case.Text;
		EXPECT_EQ(URL.Host, FString(Case.Host)) << Case.Text;
		EXPECT_EQ(URL.Port, Case.Port) << Case.Text;
		if (Case.Map != nullptr)
		{
			EXPECT_EQ(URL.Map, FString(Case.Map)) << Case.Text;
		}
		EXPECT_EQ(URL.IsLocalInternal(), Case.bLocal) << Case.Text;
	}
}

TEST(URLTest, OptionsAndTextForm)
{
	FURL URL(nullptr, TEXT("/Game/Maps/Arena?listen?Name=Ann?game=/Script/Game.Mode"), TRAVEL_Absolute);
	// The option was written in lower case, so this also checks that option names match without
	// letter case.
	EXPECT_TRUE(URL.HasOption(TEXT("LISTEN")));
	EXPECT_STREQ(URL.GetOption(TEXT("Name="), TEXT("")), TEXT("Ann"));
	EXPECT_STREQ(URL.GetOption(TEXT("Missing="), TEXT("dflt")), TEXT("dflt"));
	// Adding an option whose key is already there replaces its value: Name=Ann becomes Name=Bea,
	// and the text form below shows a single Name, still ahead of game.
	URL.AddOption(TEXT("Name=Bea"));
	EXPECT_STREQ(URL.GetOption(TEXT("Name="), TEXT("")), TEXT("Bea"));
	URL.RemoveOption(TEXT("listen"));
	EXPECT_EQ(URL.ToString(), FString(TEXT("/Game/Maps/Arena?Name=Bea?game=/Script/Game.Mode")));

	const FURL Remote(nullptr, TEXT("[2001:db8::1]:7000/Game/Maps/Arena"), TRAVEL_Absolute);
	EXPECT_EQ(Remote.GetHostPortString(), FString(TEXT("[2001:db8::1]:7000")));
	// The address names no map, so the expected text is built from whatever map the URL filled in.
	// RightChop(1) drops that map's first character because the slash is already in the literal
	// before it.
	EXPECT_EQ(FURL(nullptr, TEXT("10.0.0.1"), TRAVEL_Absolute).ToString(), FString(TEXT("10.0.0.1/")) + FURL(nullptr, TEXT("10.0.0.1"), TRAVEL_Absolute).Map.RightChop(1));
}

TEST(URLTest, TextFormReadsBackAsTheSameAddress)
{
	struct FCase
	{
		const TCHAR* Text;
		const TCHAR* Expected;
	};
	// Rows without a port expect none in the text form, while ports such as 7000 and 7778 are
	// written out. IPv6 hosts get their brackets back, since their colons would otherwise run into
	// the port.
	const FCase Cases[] = {
		{TEXT("[2001:db8::1]:7000/Game/Maps/Arena"), TEXT("[2001:db8::1]:7000/Game/Maps/Arena")},
		{TEXT("[::1]/Game/Maps/Arena?listen"), TEXT("[::1]/Game/Maps/Arena?listen")},
		{TEXT("10.0.0.2:7778/Game/Maps/Arena"), TEXT("10.0.0.2:7778/Game/Maps/Arena")},
		{TEXT("EOS:0002abc:GameNetDriver:97/Game/Maps/Arena"), TEXT("EOS:0002abc:GameNetDriver:97/Game/Maps/Arena")},
	};
	for (const FCase& Case : Cases)
	{
		const FURL URL(nullptr, Case.Text, TRAVEL_Absolute);
		EXPECT_EQ(URL.ToString(), FString(Case.Expected)) << Case.Text;
		// Parsing the produced text again catches a form that looks right but reads back as
		// another host or port.
		const FURL Again(nullptr, *URL.ToString(), TRAVEL_Absolute);
		EXPECT_EQ(Again.Host, URL.Host) << Case.Text;
		EXPECT_EQ(Again.Port, URL.Port) << Case.Text;
	}
	// Unlike ToString, the host and port string includes the default port, so 7777 follows the 97
	// that belongs to the host.
	EXPECT_EQ(FURL(nullptr, TEXT("EOS:0002abc:GameNetDriver:97"), TRAVEL_Absolute).GetHostPortString(), FString(TEXT("EOS:0002abc:GameNetDriver:97:7777")));
}

TEST(URLTest, RejectsWhatItCannotRead)
{
	// One row for each kind of bad input: a port above 65535, an opening bracket that is not
	// closed, and a space in the map name.
	const TCHAR* Cases[] = {TEXT("10.0.0.1:99999"), TEXT("[::1"), TEXT("/Game/Maps/A map")};
	for (const TCHAR* Text : Cases)
	{
		EXPECT_FALSE(FURL(nullptr, Text, TRAVEL_Absolute).Valid) << Text;
	}
	// One character over the limit, so the length alone is enough for the text to be refused.
	EXPECT_FALSE(FURL(nullptr, *FString::ChrN(FURL::MaxURLLength + 1, 'a'), TRAVEL_Absolute).Valid);
}

TEST(URLTest, RelativeTravelKeepsTheHostAndOptions)
{
	const FURL Base(nullptr, TEXT("10.0.0.1:7777/Game/Maps/Arena?Name=Ann"), TRAVEL_Absolute);
	const FURL Next(&Base, TEXT("/Game/Maps/Second"), TRAVEL_Relative);
	EXPECT_EQ(Next.Host, FString(TEXT("10.0.0.1")));
	EXPECT_EQ(Next.Map, FString(TEXT("/Game/Maps/Second")));
	EXPECT_TRUE(Next.HasOption(TEXT("Name")));
	// Same base and text as Next, so the travel type alone decides that the host and the Name
	// option are dropped.
	const FURL Absolute(&Base, TEXT("/Game/Maps/Second"), TRAVEL_Absolute);
	EXPECT_TRUE(Absolute.Host.IsEmpty());
	EXPECT_FALSE(Absolute.HasOption(TEXT("Name")));
}

TEST(URLTest, FailureNamesAreTheEngines)
{
	// Listeners log and match these names, so each must be the enumerator's own.
	const TPair<ENetworkFailure::Type, const TCHAR*> NetCases[] = {
		{ENetworkFailure::NetDriverAlreadyExists, TEXT("NetDriverAlreadyExists")},
		{ENetworkFailure::NetDriverCreateFailure, TEXT("NetDriverCreateFailure")},
		{ENetworkFailure::NetDriverListenFailure, TEXT("NetDriverListenFailure")},
		{ENetworkFailure::ConnectionLost, TEXT("ConnectionLost")},
		{ENetworkFailure::ConnectionTimeout, TEXT("ConnectionTimeout")},
		{ENetworkFailure::FailureReceived, TEXT("FailureReceived")},
		{ENetworkFailure::OutdatedClient, TEXT("OutdatedClient")},
		{ENetworkFailure::OutdatedServer, TEXT("OutdatedServer")},
		{ENetworkFailure::PendingConnectionFailure, TEXT("PendingConnectionFailure")},
		{ENetworkFailure::NetGuidMismatch, TEXT("NetGuidMismatch")},
		{ENetworkFailure::NetChecksumMismatch, TEXT("NetChecksumMismatch")},
	};
	for (const auto& Case : NetCases)
	{
		EXPECT_STREQ(ENetworkFailure::ToString(Case.Key), Case.Value);
	}
	EXPECT_STREQ(ETravelFailure::ToString(ETravelFailure::PackageMissing), TEXT("PackageMissing"));
	EXPECT_STREQ(ETravelFailure::ToString(ETravelFailure::ClientTravelFailure), TEXT("ClientTravelFailure"));
}
