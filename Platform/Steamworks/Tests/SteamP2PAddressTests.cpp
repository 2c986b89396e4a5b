// The Steam peer-to-peer drivers' addresses: the connect address made from a host, and the Steam id
// read back from a peer's address.
#include "SteamP2PAddress.h"

#include <gtest/gtest.h>

TEST(SteamP2PAddress, AConnectAddressIsMadeOnlyForAHostThatNamesASteamId)
{
	struct FCase { const TCHAR* Host; const TCHAR* Expected; };
	const FCase Cases[] = {
		{ TEXT("steam.76561198000000001"), TEXT("steam.76561198000000001:7777") },
		{ TEXT("STEAM.76561198000000001"), TEXT("steam.76561198000000001:7777") },
		{ TEXT("76561198000000001"), TEXT("steam.76561198000000001:7777") },
		{ TEXT("18446744073709551615"), TEXT("steam.18446744073709551615:7777") },
		// No Steam id: zero, past 64 bits, not decimal, nothing.
		{ TEXT("steam.0"), TEXT("") },
		{ TEXT("00000000000000000000"), TEXT("") },
		{ TEXT("18446744073709551616"), TEXT("") },
		{ TEXT("99999999999999999999"), TEXT("") },
		{ TEXT("steam.7656119800000000a"), TEXT("") },
		{ TEXT("steam.-1"), TEXT("") },
		{ TEXT("steam."), TEXT("") },
		{ TEXT(""), TEXT("") },
	};
	for (const FCase& Case : Cases)
	{
		const FString Address = FSteamP2PAddress::ConnectAddress(Case.Host, 7777);
		EXPECT_EQ(Address, FString(Case.Expected)) << Case.Host;
		if (!Address.IsEmpty())
		{
			EXPECT_NE(FSteamP2PAddress::SteamIdOfAddress(Address), 0u) << Case.Host;
		}
	}
}
