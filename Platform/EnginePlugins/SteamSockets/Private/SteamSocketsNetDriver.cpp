/*
 * Runs the IP net driver over Steam addresses, needing only that Steam is up. Listening and
 * connecting first go through a shared check that can refuse with an error; after it the base
 * class does the work with the listen, connect and client addresses supplied here. A joining
 * player's id is held against the connection's remote address before the base class may approve
 * it.
 */
#include "SteamSocketsNetDriver.h"

#include "Engine/NetConnection.h"
#include "GameFramework/OnlineReplStructs.h"
#include "SteamP2PAddress.h"

bool USteamSocketsNetDriver::IsAvailable() const
{
	return Super::IsAvailable() && FSteamP2PAddress::IsSteamUp();
}

bool USteamSocketsNetDriver::InitListen(FNetworkNotify* InNotify, FURL& ListenURL, bool bReuseAddressAndPort, FString& Error)
{
	// The order matters: the base class must not start a driver while Steam is unavailable, and &&
	// skips it then.
	return FSteamP2PAddress::CanOpen(IsAvailable(), nullptr, Error) && Super::InitListen(InNotify, ListenURL, bReuseAddressAndPort, Error);
}

bool USteamSocketsNetDriver::InitConnect(FNetworkNotify* InNotify, const FURL& ConnectURL, FString& Error)
{
	// The host text goes into the check as well, so a connect can be refused because of its
	// address.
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

FString USteamSocketsNetDriver::GetLocalConnectAddress(const FURL& ConnectURL) const
{
	(void)ConnectURL;
	return FSteamP2PAddress::ClientAddress();
}

EPeerPlayerIdApproval USteamSocketsNetDriver::ApprovePeerPlayerId(UNetConnection* Connection, const FUniqueNetIdRepl& PlayerId, FString& OutReason, FString& OutError)
{
	// The two outputs differ: OutReason is filled by the check itself, OutError with a fixed
	// refusal text.
	if (!FSteamP2PAddress::IsClaimOfPeer(Connection->LowLevelGetRemoteAddress(true), PlayerId.IsValid(), PlayerId.GetType(), PlayerId.IsValid() ? PlayerId.ToString() : FString(), OutReason))
	{
		OutError = FSteamP2PAddress::ClaimRefusedText();
		return EPeerPlayerIdApproval::Refused;
	}
	return Super::ApprovePeerPlayerId(Connection, PlayerId, OutReason, OutError);
}
