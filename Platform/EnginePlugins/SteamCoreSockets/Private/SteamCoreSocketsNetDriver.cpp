/*
 * Turns the IP net driver into one that runs over Steam, for a plug-in that must be switched on in
 * the configuration. Opening first passes a check of settings and Steam state, and only then goes
 * on to the IP driver, which gets Steam addresses from the overridden address methods. When a
 * player joins, the claimed id is compared with the Steam user in the connection's address before
 * the base class has its say.
 */
#include "SteamCoreSocketsNetDriver.h"

#include "Misc/ConfigCacheIni.h"
#include "Engine/NetConnection.h"
#include "GameFramework/OnlineReplStructs.h"
#include "SteamP2PAddress.h"

bool USteamCoreSocketsNetDriver::IsSteamNetworkingConfigured()
{
	// Both settings count as off when absent, and without a loaded configuration the answer is
	// false.
	return GConfig != nullptr
		&& GConfig->GetBoolOrDefault(TEXT("OnlineSubsystemSteamCore"), TEXT("bUseSteamNetworking"), false, GEngineIni)
		&& GConfig->GetBoolOrDefault(TEXT("OnlineSubsystemSteamCore"), TEXT("bAllowP2PPacketRelay"), false, GEngineIni);
}

bool USteamCoreSocketsNetDriver::IsAvailable() const
{
	return Super::IsAvailable() && IsSteamNetworkingConfigured() && FSteamP2PAddress::IsSteamUp();
}

bool USteamCoreSocketsNetDriver::InitListen(FNetworkNotify* InNotify, FURL& ListenURL, bool bReuseAddressAndPort, FString& Error)
{
	// The null stands for the host text, which a listening driver does not have. If CanOpen
	// refuses, Super is not called and Error is what CanOpen left.
	return FSteamP2PAddress::CanOpen(IsAvailable(), nullptr, Error) && Super::InitListen(InNotify, ListenURL, bReuseAddressAndPort, Error);
}

bool USteamCoreSocketsNetDriver::InitConnect(FNetworkNotify* InNotify, const FURL& ConnectURL, FString& Error)
{
	return FSteamP2PAddress::CanOpen(IsAvailable(), &ConnectURL.Host, Error) && Super::InitConnect(InNotify, ConnectURL, Error);
}

FString USteamCoreSocketsNetDriver::GetListenAddress(const FURL& ListenURL, int32 Port) const
{
	(void)ListenURL;
	return FSteamP2PAddress::ListenAddress(Port);
}

FString USteamCoreSocketsNetDriver::GetConnectAddress(const FURL& ConnectURL) const
{
	return FSteamP2PAddress::ConnectAddress(ConnectURL.Host, ConnectURL.Port);
}

FString USteamCoreSocketsNetDriver::GetLocalConnectAddress(const FURL& ConnectURL) const
{
	(void)ConnectURL;
	return FSteamP2PAddress::ClientAddress();
}

EPeerPlayerIdApproval USteamCoreSocketsNetDriver::ApprovePeerPlayerId(UNetConnection* Connection, const FUniqueNetIdRepl& PlayerId, FString& OutReason, FString& OutError)
{
	// ToString is called only on a valid id; without one the check gets false and an empty text.
	if (!FSteamP2PAddress::IsClaimOfPeer(Connection->LowLevelGetRemoteAddress(true), PlayerId.IsValid(), PlayerId.GetType(), PlayerId.IsValid() ? PlayerId.ToString() : FString(), OutReason))
	{
		OutError = FSteamP2PAddress::ClaimRefusedText();
		return EPeerPlayerIdApproval::Refused;
	}
	// Passing the Steam check is not yet an approval: the base class decides the rest.
	return Super::ApprovePeerPlayerId(Connection, PlayerId, OutReason, OutError);
}
