// The IP driver's address forms: what it binds, what it connects to, and how a peer's address reads.
#include "IpConnection.h"
#include "IpNetDriver.h"
#include "UObject/Package.h"
#include <gtest/gtest.h>

namespace
{
	// One row of the table: an input address and the exact host and port expected back. An empty
	// port means the address names none.
	struct FSplitCase
	{
		const TCHAR* Address;
		const TCHAR* Host;
		const TCHAR* Port;
	};
}

TEST(IpConnectionAddress, SplitsHostAndPortInEveryForm)
{
	// Brackets come off only as a pair, so the unclosed "[::1" stays whole as the host. A bare
	// "::1" has several colons, and its last one must not be read as the start of a port.
	const FSplitCase Cases[] = {
		{ TEXT("10.0.0.3:50123"), TEXT("10.0.0.3"), TEXT("50123") },
		{ TEXT("[::1]:7777"), TEXT("::1"), TEXT("7777") },
		{ TEXT("[fe80::1%eth0]:7778"), TEXT("fe80::1%eth0"), TEXT("7778") },
		{ TEXT("10.0.0.3"), TEXT("10.0.0.3"), TEXT("") },
		{ TEXT("::1"), TEXT("::1"), TEXT("") },
		{ TEXT("[::1"), TEXT("[::1"), TEXT("") },
		{ TEXT(""), TEXT(""), TEXT("") },
	};
	for (const FSplitCase& Case : Cases)
	{
		FString Host;
		FString Port;
		UIpConnection::SplitAddress(Case.Address, Host, Port);
		EXPECT_EQ(Host, FString(Case.Host)) << Case.Address;
		EXPECT_EQ(Port, FString(Case.Port)) << Case.Address;
	}
}

TEST(IpNetDriverAddress, ConnectsToBracketedIPv6AndListensOnEveryAddress)
{
	UIpNetDriver* Driver = NewObject<UIpNetDriver>(GetTransientPackage());
	FURL V4(nullptr, TEXT("10.0.0.2:7777"), TRAVEL_Absolute);
	EXPECT_EQ(Driver->GetConnectAddress(V4), TEXT("10.0.0.2:7777"));
	// FURL keeps the host without brackets, so GetConnectAddress has to put them back; "::1:7780"
	// would no longer show where the port begins.
	FURL V6(nullptr, TEXT("[::1]:7780"), TRAVEL_Absolute);
	EXPECT_EQ(V6.Host, TEXT("::1"));
	EXPECT_EQ(Driver->GetConnectAddress(V6), TEXT("[::1]:7780"));
	EXPECT_EQ(Driver->GetListenAddress(FURL(), 7777), TEXT("0.0.0.0:7777"));
	FURL Multihome(nullptr, TEXT("/Game/Maps/Arena?listen?multihome=::1"), TRAVEL_Absolute);
	EXPECT_EQ(Driver->GetListenAddress(Multihome, 7777), TEXT("[::1]:7777"));
	// Without a simulation there is no network to run on.
	EXPECT_FALSE(Driver->IsAvailable());
	FString Error;
	FURL ListenURL;
	EXPECT_FALSE(Driver->InitListen(nullptr, ListenURL, false, Error));
	EXPECT_FALSE(Error.IsEmpty());
	EXPECT_EQ(Driver->GetClass()->GetPathName(), TEXT("/Script/OnlineSubsystemUtils.IpNetDriver"));
	EXPECT_FLOAT_EQ(Driver->ConnectionTimeout, 60.0f);
	EXPECT_FLOAT_EQ(Driver->InitialConnectTimeout, 60.0f);
	Driver->ConditionalBeginDestroy();
}
