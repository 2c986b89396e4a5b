#include "SteamSocketsNetDriver.h"

#include "SteamP2PAddress.h"

bool USteamSocketsNetDriver::IsAvailable() const
{
	return Super::IsAvailable() && FSteamP2PAddress::IsSteamUp();
}

bool USteamSocketsNetDriver::InitListen(FNetworkNotify* InNotify, FURL& ListenURL, bool bReuseAddressAndPort, FString& Error)
{
	return FSteamP2PAddress::CanOpen(IsAvailable(), nullptr, Error) && Super::InitListen(InNotify, ListenURL, bReuseAddressAndPort, Error);
}

bool USteamSocketsNetDriver::InitConnect(FNetworkNotify* InNotify, const FURL& ConnectURL, FString& Error)
{
	return FSteamP2PAddress::CanOpen(IsAvailable(), &ConnectURL.Host, Error) && Super::InitConnect(InNotify, ConnectURL, Error);
}

FString USteamSocketsNetDriver::GetListenAddress(const FURL& ListenURL, int32 Port) const
{
	(void)ListenURL;
	return FSteamP2PAddress::ListenAddress(Port);
}

FString USteamSocketsNetDriver::GetConnectAddress(const FURL& ConnectURL) const
{
	return FSteamP2PAddress::ConnectAddress(ConnectURL.Host, ConnectURL.Port);
}
