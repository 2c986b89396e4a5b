// UNetDriverEOSBase ("/Script/SocketSubsystemEOS.NetDriverEOSBase"): the IP driver over the
// packet network, with EOS peer-to-peer addresses when bIsUsingP2PSockets is on.
//
// The switch is read from the class default object when the driver starts (an online backend
// turns it on there before the game's next listen or connect). Off: the driver is the IP driver,
// with "host:port" addresses. On: it needs the "EOS" socket subsystem and its logged-in Connect
// user, and fails to start with a clear error without them. A listen binds
// "EOS:<puid>:GameSocket:0" and reports it through LowLevelGetNetworkNumber; a connect takes
// "EOS:<puid>[:<socket>[:<channel>]]" (FInternetAddrEOS), so "[EOS:<puid>]" reaches a default
// listen. Clients connect from "EOS:<own puid>:<socket>:<n>", which is what the host's pre-login
// sees as their address.
#pragma once

#include "CoreMinimal.h"
#include "InternetAddrEOS.h"
#include "IpNetDriver.h"
#include "NetDriverEOSBase.generated.h"

class FSocketEOS;

UCLASS(transient, config = Engine)
class SOCKETSUBSYSTEMEOS_API UNetDriverEOSBase : public UIpNetDriver
{
	GENERATED_BODY()

public:
	UNetDriverEOSBase() = default;
	/** A process that goes without a shut-down frees its objects as they are: the socket goes with the driver. */
	virtual ~UNetDriverEOSBase() override;

	/** Peer-to-peer over EOS addresses (on) or plain IP (off); read from the class default object. */
	UPROPERTY(Config)
	bool bIsUsingP2PSockets = true;

	virtual bool InitConnect(FNetworkNotify* InNotify, const FURL& ConnectURL, FString& Error) override;
	virtual bool InitListen(FNetworkNotify* InNotify, FURL& ListenURL, bool bReuseAddressAndPort, FString& Error) override;
	/** "EOS:<puid>:<socket>:<channel>" when peer-to-peer, else the IP driver's address. */
	virtual FString LowLevelGetNetworkNumber() override;
	virtual void LowLevelDestroy() override;

	virtual FString GetListenAddress(const FURL& ListenURL, int32 Port) const override;
	virtual FString GetConnectAddress(const FURL& ConnectURL) const override;
	virtual FString GetLocalConnectAddress(const FURL& ConnectURL) const override;
	/**
	 * Peer-to-peer: refuses a connection from anything but an EOS user, and a claim that is not
	 * that user. A product user id (the id's text, or the part after its "|": an account id and a
	 * product user id) must be the peer's (letter case ignored). A Steam or Epic account (an id of
	 * type STEAM, or the text "Steam:<id>" / "Epic:<id>") must be linked to the peer: the hello is
	 * held while EOS Connect is asked which product user the account maps to. No id, or one that
	 * names no account EOS can map, is left to the game's pre-login.
	 */
	virtual EPeerPlayerIdApproval ApprovePeerPlayerId(UNetConnection* Connection, const FUniqueNetIdRepl& PlayerId, FString& OutReason, FString& OutError) override;

	/** Whether this driver runs peer-to-peer (fixed when it starts). */
	bool IsUsingP2P() const { return bUsingP2P; }
	/** The switch as the class default object has it now. */
	bool IsP2PEnabledByDefault() const;

private:
	/** Finds the "EOS" subsystem and its user and makes this driver's socket; false with Error. */
	bool StartP2P(const FString& Purpose, FString& Error);
	void DestroyP2PSocket();
	/** Whether EOS Connect maps the account (an EOS_EExternalAccountType and its id) to the peer; Pending while it is asked. */
	EPeerPlayerIdApproval CheckAccountOfPeer(UNetConnection* Connection, const FString& PeerUserId, int32 AccountType, const FString& Account, FString& OutReason);

	/** Host: an account claim being checked with EOS Connect for a connection (the query's token and the claim). */
	struct FAccountCheck
	{
		uint64 Token = 0;
		FString Claim;
	};
	TMap<UNetConnection*, FAccountCheck> AccountChecks;

	bool bUsingP2P = false;
	FString LocalUserId;
	FInternetAddrEOS LocalAddress;
	FInternetAddrEOS RemoteAddress;
	FSocketEOS* Socket = nullptr;
};
