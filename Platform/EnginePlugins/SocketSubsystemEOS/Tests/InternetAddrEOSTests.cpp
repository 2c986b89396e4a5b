// EOS addresses as players hand them to each other: every accepted form, and the malformed ones.
#include "InternetAddrEOS.h"
#include <gtest/gtest.h>

namespace
{
	// A well-formed product user id: 32 hex digits in lower case. Two refused cases break it by
	// one character, with an added "0" as a 33rd digit or a "g" at the end.
	const TCHAR* const Id = TEXT("0123456789abcdef0123456789abcdef");

	struct FAddressCase
	{
		FString Text;
		bool bAccepted;
		// The full text ToString must give back. It is null in the refused cases, where it is not
		// read.
		const TCHAR* Written;
	};
}

TEST(InternetAddrEOS, ReadsEveryFormInAnyCaseAndRefusesMalformedText)
{
	const FString Upper = FString(Id).ToUpper();
	// A missing socket name reads as GameSocket and a missing channel as 0, but an empty part
	// after a colon is refused. Channels go up to 255 and lose leading zeros, so "007" is written
	// as 7 while "256" is refused. The refused long socket name has 34 characters.
	const FAddressCase Cases[] = {
		{ FString::Printf(TEXT("EOS:%s"), Id), true, TEXT("EOS:0123456789abcdef0123456789abcdef:GameSocket:0") },
		{ FString::Printf(TEXT("[EOS:%s]"), Id), true, TEXT("EOS:0123456789abcdef0123456789abcdef:GameSocket:0") },
		{ FString::Printf(TEXT("eos:%s:Lobby2"), *Upper), true, TEXT("EOS:0123456789abcdef0123456789abcdef:Lobby2:0") },
		{ FString::Printf(TEXT("[EOS:%s:GameSocket:255]"), Id), true, TEXT("EOS:0123456789abcdef0123456789abcdef:GameSocket:255") },
		{ FString::Printf(TEXT("EOS:%s:A:007"), Id), true, TEXT("EOS:0123456789abcdef0123456789abcdef:A:7") },
		{ FString::Printf(TEXT("EOS:%s:GameSocket:256"), Id), false, nullptr },
		{ FString::Printf(TEXT("EOS:%s:GameSocket:-1"), Id), false, nullptr },
		{ FString::Printf(TEXT("EOS:%s:GameSocket:1000"), Id), false, nullptr },
		{ FString::Printf(TEXT("EOS:%s::0"), Id), false, nullptr },
		{ FString::Printf(TEXT("EOS:%s:"), Id), false, nullptr },
		{ FString::Printf(TEXT("EOS:%s:Game_Socket"), Id), false, nullptr },
		{ FString::Printf(TEXT("EOS:%s:%s"), Id, TEXT("S123456789012345678901234567890123")), false, nullptr },
		{ FString::Printf(TEXT("EOS:%s:GameSocket:0:1"), Id), false, nullptr },
		{ FString::Printf(TEXT("EOS:%s0"), Id), false, nullptr },
		{ TEXT("EOS:0123456789abcdef0123456789abcdeg"), false, nullptr },
		{ FString::Printf(TEXT("[EOS:%s"), Id), false, nullptr },
		{ FString::Printf(TEXT("EOS %s"), Id), false, nullptr },
		{ FString::Printf(TEXT("STEAM:%s"), Id), false, nullptr },
		{ TEXT("EOS::GameSocket:0"), false, nullptr },
		{ TEXT("10.0.0.2:7777"), false, nullptr },
		{ TEXT(""), false, nullptr },
		{ TEXT("[]"), false, nullptr },
	};
	for (const FAddressCase& Case : Cases)
	{
		// A new address for each case, so the IsValid check below sees the refused text's effect
		// and not what an earlier case read.
		FInternetAddrEOS Address;
		EXPECT_EQ(Address.SetFromString(Case.Text), Case.bAccepted) << *Case.Text;
		if (Case.bAccepted)
		{
			EXPECT_EQ(Address.ToString(), FString(Case.Written)) << *Case.Text;
			// ToString keeps the case of the socket name, but the wire form is lower case
			// throughout: "Lobby2" becomes "lobby2".
			EXPECT_EQ(Address.ToWireAddress(), FString(Case.Written).ToLower()) << *Case.Text;
		}
		else
		{
			EXPECT_FALSE(Address.IsValid()) << *Case.Text;
		}
	}
}

TEST(InternetAddrEOS, TheSameAddressInAnotherCaseIsTheSameAddress)
{
	FInternetAddrEOS Lower;
	FInternetAddrEOS Upper;
	// The two texts differ in brackets and in the case of prefix, id and socket name, none of
	// which may count in the comparison.
	ASSERT_TRUE(Lower.SetFromString(FString::Printf(TEXT("EOS:%s:gamesocket:3"), Id)));
	ASSERT_TRUE(Upper.SetFromString(FString::Printf(TEXT("[eos:%s:GAMESOCKET:3]"), *FString(Id).ToUpper())));
	EXPECT_TRUE(Lower == Upper);
	EXPECT_EQ(Lower.ToWireAddress(), Upper.ToWireAddress());
	// A refused text leaves what was read before.
	EXPECT_FALSE(Lower.SetFromString(TEXT("EOS:nope")));
	EXPECT_EQ(Lower.GetChannel(), 3);
	// Over-long text is refused before it is looked at.
	EXPECT_FALSE(FInternetAddrEOS::IsEOSAddress(FString::Printf(TEXT("EOS:%s:GameSocket:0%s"), Id, *FString::ChrN(100, ' '))));
}
