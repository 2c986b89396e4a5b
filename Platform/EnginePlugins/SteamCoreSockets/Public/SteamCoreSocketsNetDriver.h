// USteamCoreSocketsNetDriver ("/Script/SteamCoreSockets.SteamCoreSocketsNetDriver"): the sockets
// driver of the SteamCore PRO plug-in. It speaks the same Steam addresses as the engine's Steam
// sockets driver ("steam.<Steam id>:<port>" on the packet network), and is available only when
// Engine.ini has [OnlineSubsystemSteamCore] bUseSteamNetworking=true and bAllowP2PPacketRelay=true
// and Steam runs in the process with a logged-on user.
#pragma once

#include "CoreMinimal.h"
#include "IpNetDriver.h"
#include "SteamCoreSocketsNetDriver.generated.h"

UCLASS(transient, config = Engine)
class STEAMCORESOCKETS_API USteamCoreSocketsNetDriver : public UIpNetDriver
{
	GENERATED_BODY()

public:
	USteamCoreSocketsNetDriver() = default;

	/** Both settings of [OnlineSubsystemSteamCore] that let the plug-in relay packets over Steam. */
	static bool IsSteamNetworkingConfigured();

	virtual bool IsAvailable() const override;
	virtual bool InitConnect(FNetworkNotify* InNotify, const FURL& ConnectURL, FString& Error) override;
	virtual bool InitListen(FNetworkNotify* InNotify, FURL& ListenURL, bool bReuseAddressAndPort, FString& Error) override;
	virtual FString GetListenAddress(const FURL& ListenURL, int32 Port) const override;
	virtual FString GetConnectAddress(const FURL& ConnectURL) const override;
	/** A client connects from its own Steam identity ("steam.<id>:<port>"). */
	virtual FString GetLocalConnectAddress(const FURL& ConnectURL) const override;
	/** Refuses a player id that is not the Steam user the connection comes from. */
	virtual EPeerPlayerIdApproval ApprovePeerPlayerId(UNetConnection* Connection, const FUniqueNetIdRepl& PlayerId, FString& OutReason, FString& OutError) override;
};
