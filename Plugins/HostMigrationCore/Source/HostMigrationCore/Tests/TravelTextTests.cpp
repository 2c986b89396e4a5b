// The check of peer text before it becomes part of a travel URL.
#include "Engine/EngineBaseTypes.h"
#include "HostMigrationTravelText.h"

#include <gtest/gtest.h>

// Runs each address through the parser and the validity check. Rows marked true also state the
// host and port expected; in the rest those columns are unused.
TEST(TravelText, AddressesOfTheAdaptersFormsPassAndNothingThatCouldChangeTheURL)
{
	const struct
	{
		const TCHAR* Address;
		bool bValid;
		// Expected without the square brackets: "[fe80::1]:7777" gives "fe80::1".
		const TCHAR* Host;
		// Zero in a valid row means that the address carries no port, as with a bare "steam."
		// address.
		int32 Port;
	} Cases[] = {
		{ TEXT("10.0.0.5:7777"), true, TEXT("10.0.0.5"), 7777 },
		{ TEXT("game-host.example:17777"), true, TEXT("game-host.example"), 17777 },
		{ TEXT("[fe80::1]:7777"), true, TEXT("fe80::1"), 7777 },
		{ TEXT("[::ffff:10.0.0.5]:7777"), true, TEXT("::ffff:10.0.0.5"), 7777 },
		{ TEXT("steam.76561198000000001:7777"), true, TEXT("steam.76561198000000001"), 7777 },
		{ TEXT("steam.76561198000000001"), true, TEXT("steam.76561198000000001"), 0 },
		{ TEXT("[EOS:0002aeeb5b2d4388a3752dd6d31222ec:GameNetDriver:97]"), true, TEXT("EOS:0002aeeb5b2d4388a3752dd6d31222ec:GameNetDriver:97"), 0 },
		// What a client of an EOS host rejoins: the host of its URL with the URL's port.
		{ TEXT("[EOS:0002aeeb5b2d4388a3752dd6d31222ec]:7777"), true, TEXT("EOS:0002aeeb5b2d4388a3752dd6d31222ec"), 7777 },
		{ TEXT("[EOS:0002aeeb5b2d4388a3752dd6d31222ec:GameSocket:0]:7777"), true, TEXT("EOS:0002aeeb5b2d4388a3752dd6d31222ec:GameSocket:0"), 7777 },
		{ TEXT(""), false, nullptr, 0 },
		{ TEXT(":7777"), false, nullptr, 0 },
		{ TEXT("10.0.0.5"), false, nullptr, 0 },
		{ TEXT("10.0.0.5:"), false, nullptr, 0 },
		{ TEXT("10.0.0.5:0"), false, nullptr, 0 },
		{ TEXT("10.0.0.5:65536"), false, nullptr, 0 },
		{ TEXT("10.0.0.5:07777"), false, nullptr, 0 },
		{ TEXT("10.0.0.5:7777?game=Evil"), false, nullptr, 0 },
		{ TEXT("10.0.0.5:7777#frag"), false, nullptr, 0 },
		{ TEXT("10.0.0.5 :7777"), false, nullptr, 0 },
		{ TEXT("10.0.0.5:7777\n"), false, nullptr, 0 },
		{ TEXT("fe80::1:7777"), false, nullptr, 0 },
		{ TEXT("[fe80::1]"), false, nullptr, 0 },
		{ TEXT("[fe80::1]x7777"), false, nullptr, 0 },
		{ TEXT("[g::1]:7777"), false, nullptr, 0 },
		{ TEXT("/Game/Maps/Arena"), false, nullptr, 0 },
		{ TEXT("host/Game/Maps/Arena:7777"), false, nullptr, 0 },
		{ TEXT("steam.:7777"), false, nullptr, 0 },
		{ TEXT("steam.12ab"), false, nullptr, 0 },
		{ TEXT("[EOS:]"), false, nullptr, 0 },
		{ TEXT("[EOS:abc"), false, nullptr, 0 },
		{ TEXT("[EOS:a]b]"), false, nullptr, 0 },
		{ TEXT("[EOS:0002aeeb5b2d4388a3752dd6d31222ec]:"), false, nullptr, 0 },
		{ TEXT("[EOS:0002aeeb5b2d4388a3752dd6d31222ec]:0"), false, nullptr, 0 },
		{ TEXT("[EOS:0002aeeb5b2d4388a3752dd6d31222ec]7777"), false, nullptr, 0 },
		{ TEXT("[EOS:0002aeeb5b2d4388a3752dd6d31222ec]:7777]"), false, nullptr, 0 },
		{ TEXT("[EOS:0002aeeb5b2d4388a3752dd6d31222ec]/Game/Maps/Arena"), false, nullptr, 0 },
		{ TEXT("[EOS://0]:6"), false, nullptr, 0 },
		{ TEXT("[EOS:0002aeeb5b2d4388a3752dd6d31222ec/Game]:7777"), false, nullptr, 0 },
	};
	for (const auto& Case : Cases)
	{
		FString Host;
		// Starts at -1, so a parser that accepts an address without setting the port fails even
		// where 0 is expected.
		int32 Port = -1;
		// The address is escaped for the message, which keeps a row such as the one ending in a
		// line break readable.
		EXPECT_EQ(HostMigration::ParseTravelAddress(Case.Address, Host, Port), Case.bValid) << *FString(Case.Address).ReplaceCharWithEscapedChar();
		// Both functions must agree on each row, since a caller may use either one.
		EXPECT_EQ(HostMigration::IsValidTravelAddress(Case.Address), Case.bValid);
		if (Case.bValid)
		{
			EXPECT_EQ(Host, Case.Host);
			EXPECT_EQ(Port, Case.Port);
		}
	}
}

// The parser is only useful if the engine reads the same text the same way; otherwise the host
// that was checked and the host travelled to could differ.
TEST(TravelText, AnAcceptedHostAndPortAreWhatTheEnginesURLReadsBack)
{
	for (const TCHAR* Address : { TEXT("10.0.0.5:7777"), TEXT("[fe80::1]:7777"), TEXT("steam.76561198000000001:7777"), TEXT("[EOS:0002aeeb5b2d4388a3752dd6d31222ec]:7777") })
	{
		FString Host;
		int32 Port = 0;
		ASSERT_TRUE(HostMigration::ParseTravelAddress(Address, Host, Port));
		// No base URL and an absolute travel, so the host and port can come only from the address
		// itself or the engine's defaults.
		const FURL URL(nullptr, Address, TRAVEL_Absolute);
		EXPECT_EQ(URL.Host, Host) << Address;
		EXPECT_EQ(URL.Port, Port) << Address;
	}
}

// Options are filtered one by one, so a refused option does not take its neighbours with it,
// whereas a map path is accepted or refused as a whole.
TEST(TravelText, OnlyPlainOptionsAreKept)
{
	EXPECT_EQ(HostMigration::FilterHostURLOptions(TEXT("?Game=Arena?MaxPlayers=8?bLan")), TEXT("?Game=Arena?MaxPlayers=8?bLan"));
	// Four pieces go: "Name=A B" has a space, "x=1#y" a "#", "=v" no name, and the doubled "?"
	// encloses an empty option. "Game=Arena" and "Team=2" stay, in their old order.
	EXPECT_EQ(HostMigration::FilterHostURLOptions(TEXT("?Game=Arena?Name=A B?x=1#y?=v??Team=2")), TEXT("?Game=Arena?Team=2"));
	EXPECT_EQ(HostMigration::FilterHostURLOptions(TEXT("")), TEXT(""));
	// Options that do not start with "?" are not options.
	EXPECT_EQ(HostMigration::FilterHostURLOptions(TEXT("Game=Arena")), TEXT(""));
	EXPECT_TRUE(HostMigration::IsValidTravelMapPath(TEXT("/Game/Maps/Arena")));
	// In turn: empty, a lone slash, no leading slash, an option, an address in front of the path,
	// and a space.
	for (const TCHAR* Bad : { TEXT(""), TEXT("/"), TEXT("Game/Maps/Arena"), TEXT("/Game/Maps/Arena?listen"), TEXT("10.0.0.5:7777/Game/Maps/Arena"), TEXT("/Game/Maps/A rena") })
	{
		EXPECT_FALSE(HostMigration::IsValidTravelMapPath(Bad)) << Bad;
	}
}
