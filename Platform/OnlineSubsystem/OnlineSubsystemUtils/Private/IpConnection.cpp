/*
 * Presents one side of a packet-network connection to the engine's net connection interface. The
 * shared transport handed to InitTransport does the work: sends, receives, counts and times are
 * passed on to it. Without a transport the calls still return, with empty, zero or closed results.
 * Transport states are translated to the engine's own, and addresses are split as text, which the
 * driver also uses.
 */
#include "IpConnection.h"

#include "PacketConnection.h"

void UIpConnection::InitTransport(TSharedPtr<FPacketConnection> InTransport)
{
	Transport = InTransport;
}

void UIpConnection::SplitAddress(const FString& Address, FString& OutHost, FString& OutPort)
{
	OutHost.Empty();
	OutPort.Empty();
	if (Address.StartsWith(TEXT("[")))
	{
		const int32 Close = Address.Find(TEXT("]"));
		if (Close == INDEX_NONE)
		{
			OutHost = Address;
			return;
		}
		// For "[::1]:7777" Close is 4, so three characters from index 1 give "::1", and the port
		// starts at index 6.
		OutHost = Address.Mid(1, Close - 1);
		if (Close + 1 < Address.Len() && Address[Close + 1] == ':')
		{
			OutPort = Address.Mid(Close + 2);
		}
		return;
	}
	FString Left;
	FString Right;
	if (Address.Split(TEXT(":"), &Left, &Right, ESearchCase::CaseSensitive, ESearchDir::FromEnd) && !Left.Contains(TEXT(":")))
	{
		OutHost = Left;
		OutPort = Right;
		return;
	}
	OutHost = Address;
}

FString UIpConnection::LowLevelGetRemoteAddress(bool bAppendPort)
{
	if (!Transport.IsValid())
	{
		return FString();
	}
	const FString& Address = Transport->GetRemoteAddress();
	if (bAppendPort)
	{
		return Address;
	}
	FString Host;
	FString Port;
	SplitAddress(Address, Host, Port);
	return Host;
}

bool UIpConnection::LowLevelSendMessage(TArray<uint8> Message)
{
	return Transport.IsValid() && Transport->Send(MoveTemp(Message));
}

int32 UIpConnection::LowLevelReceiveMessages(TArray<TArray<uint8>>& OutMessages)
{
	return Transport.IsValid() ? Transport->Receive(OutMessages) : 0;
}

int32 UIpConnection::LowLevelGetNumUnacked() const
{
	return Transport.IsValid() ? Transport->GetNumUnacked() : 0;
}

double UIpConnection::LowLevelGetLastReceiveTime() const
{
	return Transport.IsValid() ? Transport->GetLastReceiveTime() : LastReceiveTime;
}

ENetTransportState UIpConnection::LowLevelGetTransportState() const
{
	if (!Transport.IsValid())
	{
		return ENetTransportState::ClosedLocally;
	}
	switch (Transport->GetState())
	{
	case EPacketConnectionState::Connecting: return ENetTransportState::Connecting;
	case EPacketConnectionState::Open: return ENetTransportState::Open;
	default: break;
	}
	// Neither connecting nor open: the close reason tells who ended it, and any reason but the
	// peer's counts as local.
	return Transport->GetCloseReason() == EPacketCloseReason::ClosedByPeer ? ENetTransportState::ClosedByPeer : ENetTransportState::ClosedLocally;
}

void UIpConnection::LowLevelClose()
{
	if (Transport.IsValid() && !Transport->IsClosed())
	{
		Transport->Close();
	}
}
