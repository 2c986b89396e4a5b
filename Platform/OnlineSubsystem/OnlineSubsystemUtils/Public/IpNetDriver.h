// UIpNetDriver: the engine's IP net driver ("/Script/OnlineSubsystemUtils.IpNetDriver"), here over
// the simulation's packet network. Addresses are "host:port", an IPv6 host in brackets
// ("[::1]:7777"). A listen side binds every address of its machine at the URL's port (the next
// free one when it is taken); a client connects to the URL's host and port.
//
// Drivers of other transports that use the packet network (Steam sockets, EOS) derive from it and
// change only the address format (GetListenAddress, GetConnectAddress, GetLocalConnectAddress).
#pragma once

#include "CoreMinimal.h"
#include "Engine/NetDriver.h"
#include "IpNetDriver.generated.h"

class FPacketListener;
class UIpConnection;

UCLASS(transient, config = Engine)
class ONLINESUBSYSTEMUTILS_API UIpNetDriver : public UNetDriver
{
	GENERATED_BODY()

public:
	UIpNetDriver() = default;

	virtual bool IsAvailable() const override;
	virtual bool InitConnect(FNetworkNotify* InNotify, const FURL& ConnectURL, FString& Error) override;
	virtual bool InitListen(FNetworkNotify* InNotify, FURL& ListenURL, bool bReuseAddressAndPort, FString& Error) override;
	/** The listen address ("10.0.0.2:7777"), or a client's own address. */
	virtual FString LowLevelGetNetworkNumber() override;
	virtual void LowLevelDestroy() override;

	/** The address a listen side binds for Port ("0.0.0.0:7777": every address of this machine). */
	virtual FString GetListenAddress(const FURL& ListenURL, int32 Port) const;
	/** The address a client connects to ("10.0.0.2:7777", "[::1]:7777"). */
	virtual FString GetConnectAddress(const FURL& ConnectURL) const;
	/** The address a client connects from; empty: its machine's host address and a free port. */
	virtual FString GetLocalConnectAddress(const FURL& ConnectURL) const;

protected:
	virtual UNetConnection* LowLevelAcceptConnection() override;
	/** The connection class this driver makes. */
	virtual UClass* GetConnectionClass() const;

private:
	TSharedPtr<FPacketListener> Listener;
	int32 ListenPort = 0;
};
