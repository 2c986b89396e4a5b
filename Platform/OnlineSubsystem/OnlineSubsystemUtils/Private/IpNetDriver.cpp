/*
 * Runs the engine's net driver over the simulated packet network. A server binds a listener in
 * InitListen and then takes its waiting connections one at a time through
 * LowLevelAcceptConnection. A client opens one transport in InitConnect and keeps it as
 * ServerConnection. Both sides wrap the transport in the class from GetConnectionClass, and build
 * their addresses through virtual methods that a derived driver can replace. Setup reports failure
 * by returning false with a text in Error.
 */
#include "IpNetDriver.h"

#include "Engine/EngineLogs.h"
#include "IpConnection.h"
#include "Logging/LogText.h"
#include "PacketConnection.h"
#include "PacketListener.h"
#include "PacketNetwork.h"
#include "SimProcess.h"
#include "Simulation.h"

namespace
{
	/** "[host]" for an IPv6 host, the host as it is otherwise. */
	FString BracketHost(const FString& Host)
	{
		// "::1" becomes "[::1]", so the port colon added later can be told from those of the host.
		// A host already in brackets isn't wrapped twice.
		return Host.Contains(TEXT(":")) && !Host.StartsWith(TEXT("[")) ? FString::Printf(TEXT("[%s]"), *Host) : Host;
	}

	/** A clean exit of a process tells the clients of its listen servers that the host closed, before the worlds go. */
	struct FRegisterQuitHook
	{
		FRegisterQuitHook()
		{
			FSimulation::RegisterProcessQuitHook(FName(TEXT("NetDriverShutdown")), [](FSimProcess& Process)
				{
					(void)Process;
					for (UNetDriver* Driver : UNetDriver::GetLiveNetDrivers())
					{
						Driver->Shutdown();
					}
				}, 1000);
		}
	};
	// Its constructor registers the hook during static initialization, before any driver is made.
	const FRegisterQuitHook GRegisterQuitHook;
}

bool UIpNetDriver::IsAvailable() const
{
	return FPacketNetwork::Get() != nullptr;
}

FString UIpNetDriver::GetListenAddress(const FURL& ListenURL, int32 Port) const
{
	// A "multihome" option binds one address of the machine; otherwise every one.
	const TCHAR* Multihome = ListenURL.GetOption(TEXT("multihome="), nullptr);
	// An absent or empty option both fall back to the wildcard. With "multihome=::1" and port 7777
	// the result is "[::1]:7777".
	const FString Host = Multihome != nullptr && *Multihome != 0 ? FString(Multihome) : FString(TEXT("0.0.0.0"));
	return FString::Printf(TEXT("%s:%d"), *BracketHost(Host), Port);
}

FString UIpNetDriver::GetConnectAddress(const FURL& ConnectURL) const
{
	return FString::Printf(TEXT("%s:%d"), *BracketHost(ConnectURL.Host), ConnectURL.Port);
}

FString UIpNetDriver::GetLocalConnectAddress(const FURL& ConnectURL) const
{
	(void)ConnectURL;
	return FString();
}

bool UIpNetDriver::InitListen(FNetworkNotify* InNotify, FURL& ListenURL, bool bReuseAddressAndPort, FString& Error)
{
	FPacketNetwork* Network = FPacketNetwork::Get();
	if (Network == nullptr)
	{
		Error = TEXT("No network to listen on");
		return false;
	}
	// A port of zero or less in the URL means the default port.
	const int32 FirstPort = ListenURL.Port > 0 ? ListenURL.Port : FURL::DefaultPort;
	const int32 Tries = FMath::Clamp(MaxPortCountToTry, 1, 65535);
	// Stops at the highest valid port even with tries left: from 65534 with five tries, just 65534
	// and 65535 are attempted.
	for (int32 Offset = 0; Offset < Tries && FirstPort + Offset <= 65535; ++Offset)
	{
		const FString Address = GetListenAddress(ListenURL, FirstPort + Offset);
		Listener = Network->Listen(Address);
		if (Listener.IsValid())
		{
			ListenPort = FirstPort + Offset;
			// Written back to the caller's URL before the base class sees it, as the bound port
			// may be higher than the one asked for.
			ListenURL.Port = ListenPort;
			return Super::InitListen(InNotify, ListenURL, bReuseAddressAndPort, Error);
		}
	}
	Error = FString::Printf(TEXT("Could not bind a port from %d (%d tried)"), FirstPort, Tries);
	return false;
}

bool UIpNetDriver::InitConnect(FNetworkNotify* InNotify, const FURL& ConnectURL, FString& Error)
{
	FPacketNetwork* Network = FPacketNetwork::Get();
	if (Network == nullptr)
	{
		Error = TEXT("No network to connect on");
		return false;
	}
	// Checked first, since an empty host would otherwise give an address of just ":port".
	if (ConnectURL.Host.IsEmpty())
	{
		Error = TEXT("No host to connect to");
		return false;
	}
	TSharedPtr<FPacketConnection> Transport = Network->Connect(GetConnectAddress(ConnectURL), GetLocalConnectAddress(ConnectURL));
	if (!Transport.IsValid())
	{
		Error = FString::Printf(TEXT("Cannot connect to %s"), *GetConnectAddress(ConnectURL));
		return false;
	}
	UIpConnection* Connection = NewObject<UIpConnection>(this, GetConnectionClass());
	// The connection gets its transport before it is published as ServerConnection, so its
	// low-level calls already have something to work on.
	Connection->InitTransport(Transport);
	Connection->Driver = this;
	Connection->URL = ConnectURL;
	Connection->SetConnectionState(USOCK_Pending);
	// All three times start at the creation of the transport, so idle time is counted from there
	// and not from zero.
	Connection->ConnectTime = Transport->GetCreationTime();
	Connection->LastReceiveTime = Connection->ConnectTime;
	Connection->LastSendTime = Connection->ConnectTime;
	// Set before the base class is called, so the connection is in place when its InitConnect
	// runs.
	ServerConnection = Connection;
	UE_LOG(LogNet, Log, TEXT("Connecting to %s from %s"), *EscapeForLog(Transport->GetRemoteAddress()), *Transport->GetLocalAddress());
	return Super::InitConnect(InNotify, ConnectURL, Error);
}

// Hands out at most one waiting connection a call, and null when there is none or this driver
// doesn't listen. Only the transport is set here; the driver, URL and state that InitConnect fills
// in are left alone.
UNetConnection* UIpNetDriver::LowLevelAcceptConnection()
{
	if (!Listener.IsValid())
	{
		return nullptr;
	}
	TSharedPtr<FPacketConnection> Transport = Listener->AcceptPending();
	if (!Transport.IsValid())
	{
		return nullptr;
	}
	UIpConnection* Connection = NewObject<UIpConnection>(this, GetConnectionClass());
	Connection->InitTransport(Transport);
	return Connection;
}

UClass* UIpNetDriver::GetConnectionClass() const
{
	return UIpConnection::StaticClass();
}

FString UIpNetDriver::LowLevelGetNetworkNumber()
{
	if (Listener.IsValid())
	{
		FString Host;
		FString Port;
		UIpConnection::SplitAddress(Listener->GetAddress(), Host, Port);
		if (Host == TEXT("0.0.0.0") || Host == TEXT("::"))
		{
			if (FPacketNetwork* Network = FPacketNetwork::Get())
			{
				Host = Network->GetHostAddress(Listener->GetOwnerProcessId());
			}
		}
		return FString::Printf(TEXT("%s:%s"), *BracketHost(Host), *Port);
	}
	// Not listening: a client reports the local end of its own transport, or an empty text when it
	// has none.
	if (UIpConnection* Connection = Cast<UIpConnection>(ServerConnection))
	{
		if (FPacketConnection* Transport = Connection->GetTransport())
		{
			return Transport->GetLocalAddress();
		}
	}
	return FString();
}

void UIpNetDriver::LowLevelDestroy()
{
	// Closes the listener before letting go of it, as others may share it. A second call finds
	// nothing to close.
	if (Listener.IsValid())
	{
		Listener->Close();
		Listener.Reset();
	}
}
