// USteamSocketsNetDriver ("/Script/SteamSockets.SteamSocketsNetDriver"): the engine's Steam
// sockets driver. It is the IP driver on the packet network with Steam addresses: a listen server
// binds "steam.<local Steam id>:<port>", a client connects to the URL "steam.<id>:<port>". It is
// available while Steam runs in the process with a logged-on user (the engine's Steam online
// subsystem starts it).
#pragma once

#include "CoreMinimal.h"
#include "IpNetDriver.h"
#include "SteamSocketsNetDriver.generated.h"

UCLASS(transient, config = Engine)
class STEAMSOCKETS_API USteamSocketsNetDriver : public UIpNetDriver
{
	GENERATED_BODY()

public:
	USteamSocketsNetDriver() = default;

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
