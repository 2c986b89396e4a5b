#include "NetDriverEOSBase.h"

#include "EOSShared.h"
#include "Engine/EngineLogs.h"
#include "Engine/NetConnection.h"
#include "GameFramework/OnlineReplStructs.h"
#include "Misc/ProcessContext.h"
#include "PacketNetwork.h"
#include "SocketEOS.h"
#include "SocketSubsystemEOS.h"

namespace
{
	/** Outside text for a log line: bounded, with anything unprintable shown as '?'. */
	FString Printable(const FString& Text)
	{
		FString Result = Text.Left(FInternetAddrEOS::MaxTextLength);
		for (int32 Index = 0; Index < Result.Len(); ++Index)
		{
			const unsigned char Ch = (unsigned char)Result[Index];
			if (Ch < 0x20 || Ch >= 0x7f)
			{
				Result[Index] = '?';
			}
		}
		return Result;
	}

	/** Channels handed to the client sides of one process, so that two connections never share a local address. */
	struct FEOSClientChannels
	{
		uint32 Next = 0;
	};
}

bool UNetDriverEOSBase::IsP2PEnabledByDefault() const
{
	const UNetDriverEOSBase* Default = GetDefault<UNetDriverEOSBase>(GetClass());
	return Default != nullptr && Default->bIsUsingP2PSockets;
}

bool UNetDriverEOSBase::StartP2P(const FString& Purpose, FString& Error)
{
	FSocketSubsystemEOS* Subsystem = FSocketSubsystemEOS::GetRegistered();
	if (Subsystem == nullptr)
	{
		Error = FString::Printf(TEXT("EOS P2P %s needs the EOS socket subsystem, and none is registered as \"EOS\""), *Purpose);
		return false;
	}
	LocalUserId = UE::EOSShared::ProductUserIdToString(Subsystem->GetLocalUserId());
	if (LocalUserId.IsEmpty())
	{
		Error = FString::Printf(TEXT("EOS P2P %s needs a logged-in EOS Connect user, and the EOS socket subsystem has none"), *Purpose);
		return false;
	}
	DestroyP2PSocket();
	Socket = static_cast<FSocketEOS*>(Subsystem->CreateSocket(FName(TEXT("EOSSocket")), FString::Printf(TEXT("%s %s"), *GetNetDriverName().ToString(), *Purpose)));
	if (Socket == nullptr)
	{
		Error = FString::Printf(TEXT("EOS P2P %s: the EOS socket subsystem made no socket"), *Purpose);
		return false;
	}
	return true;
}

void UNetDriverEOSBase::DestroyP2PSocket()
{
	if (Socket == nullptr)
	{
		return;
	}
	if (FSocketSubsystemEOS* Subsystem = Socket->GetSubsystem())
	{
		Subsystem->DestroySocket(Socket);
	}
	else
	{
		// Its subsystem was deleted under it (recorded there); the socket is ours to free.
		delete Socket;
	}
	Socket = nullptr;
}

bool UNetDriverEOSBase::InitListen(FNetworkNotify* InNotify, FURL& ListenURL, bool bReuseAddressAndPort, FString& Error)
{
	bUsingP2P = IsP2PEnabledByDefault();
	if (!bUsingP2P)
	{
		return Super::InitListen(InNotify, ListenURL, bReuseAddressAndPort, Error);
	}
	if (!StartP2P(TEXT("listen"), Error))
	{
		UE_LOG(LogNet, Warning, TEXT("%s"), *Error);
		return false;
	}
	LocalAddress = FInternetAddrEOS(LocalUserId, FInternetAddrEOS::DefaultSocketName, FInternetAddrEOS::DefaultChannel);
	Socket->SetLocalAddress(LocalAddress);
	FPacketNetwork* Network = FPacketNetwork::Get();
	if (Network != nullptr && Network->IsBound(LocalAddress.ToWireAddress()))
	{
		Error = FString::Printf(TEXT("EOS P2P listen: %s is in use"), *LocalAddress.ToString());
		DestroyP2PSocket();
		return false;
	}
	if (!Super::InitListen(InNotify, ListenURL, bReuseAddressAndPort, Error))
	{
		DestroyP2PSocket();
		return false;
	}
	UE_LOG(LogNet, Log, TEXT("EOS P2P listening at %s"), *LocalAddress.ToString());
	return true;
}

bool UNetDriverEOSBase::InitConnect(FNetworkNotify* InNotify, const FURL& ConnectURL, FString& Error)
{
	bUsingP2P = IsP2PEnabledByDefault();
	if (!bUsingP2P)
	{
		return Super::InitConnect(InNotify, ConnectURL, Error);
	}
	FInternetAddrEOS Remote;
	if (!Remote.SetFromString(ConnectURL.Host))
	{
		Error = FString::Printf(TEXT("EOS P2P connect: '%s' is not an EOS address (EOS:<product user id>[:<socket>[:<channel>]])"), *Printable(ConnectURL.Host));
		UE_LOG(LogNet, Warning, TEXT("%s"), *Error);
		return false;
	}
	if (!StartP2P(TEXT("connect"), Error))
	{
		UE_LOG(LogNet, Warning, TEXT("%s"), *Error);
		return false;
	}
	RemoteAddress = Remote;
	FEOSClientChannels& Channels = FProcessContext::Current().GetState<FEOSClientChannels>();
	LocalAddress = FInternetAddrEOS(LocalUserId, Remote.GetSocketName(), (uint8)(Channels.Next++ % (FInternetAddrEOS::MaxChannel + 1)));
	Socket->SetLocalAddress(LocalAddress);
	if (!Super::InitConnect(InNotify, ConnectURL, Error))
	{
		DestroyP2PSocket();
		return false;
	}
	return true;
}

FString UNetDriverEOSBase::GetListenAddress(const FURL& ListenURL, int32 Port) const
{
	return bUsingP2P ? LocalAddress.ToWireAddress() : Super::GetListenAddress(ListenURL, Port);
}

FString UNetDriverEOSBase::GetConnectAddress(const FURL& ConnectURL) const
{
	return bUsingP2P ? RemoteAddress.ToWireAddress() : Super::GetConnectAddress(ConnectURL);
}

FString UNetDriverEOSBase::GetLocalConnectAddress(const FURL& ConnectURL) const
{
	return bUsingP2P ? LocalAddress.ToWireAddress() : Super::GetLocalConnectAddress(ConnectURL);
}

FString UNetDriverEOSBase::LowLevelGetNetworkNumber()
{
	if (!bUsingP2P)
	{
		return Super::LowLevelGetNetworkNumber();
	}
	return IsNetResourceValid() ? LocalAddress.ToString() : FString();
}

void UNetDriverEOSBase::LowLevelDestroy()
{
	Super::LowLevelDestroy();
	DestroyP2PSocket();
}

bool UNetDriverEOSBase::ApprovePeerPlayerId(UNetConnection* Connection, const FUniqueNetIdRepl& PlayerId, FString& OutReason, FString& OutError)
{
	if (!bUsingP2P)
	{
		return Super::ApprovePeerPlayerId(Connection, PlayerId, OutReason, OutError);
	}
	const FString RemoteText = Connection->LowLevelGetRemoteAddress(true);
	FInternetAddrEOS Peer;
	if (!Peer.SetFromString(RemoteText))
	{
		OutReason = FString::Printf(TEXT("the connection does not come from an EOS user (%s)"), *Printable(RemoteText));
		OutError = TEXT("The player id does not match the EOS user of the connection");
		return false;
	}
	if (!PlayerId.IsValid())
	{
		// A game whose default online service gives no net ids sends none; the transport still
		// names the peer, and there is no claim to be false.
		return Super::ApprovePeerPlayerId(Connection, PlayerId, OutReason, OutError);
	}
	const FString ClaimText = PlayerId.ToString();
	FString ClaimedUser;
	if (!ClaimText.Split(TEXT("|"), nullptr, &ClaimedUser, ESearchCase::CaseSensitive, ESearchDir::FromStart))
	{
		ClaimedUser = ClaimText;
	}
	// Only a claim of a product user id can be held against the transport; an id of another
	// platform's account (a Steam id) names a user this transport cannot tell.
	FInternetAddrEOS Claimed;
	if (!Claimed.SetFromString(FString(TEXT("EOS:")) + ClaimedUser))
	{
		return Super::ApprovePeerPlayerId(Connection, PlayerId, OutReason, OutError);
	}
	if (Claimed.GetProductUserId() != Peer.GetProductUserId())
	{
		OutReason = FString::Printf(TEXT("EOS user %s claims the player id %s \"%s\", which is not that user"), *Peer.GetProductUserId(), *Printable(PlayerId.GetType().ToString()), *Printable(ClaimText));
		OutError = TEXT("The player id does not match the EOS user of the connection");
		return false;
	}
	return Super::ApprovePeerPlayerId(Connection, PlayerId, OutReason, OutError);
}
