/*
 * Gives a process its end of a shared channel. The two ends are separate objects over the same
 * FPacketChannel, and the side index picks the half each works on. Nothing runs in the background:
 * Receive and the getters for state, close reason, unacknowledged count and last receive time pump
 * the channel first, so even a const getter can change what the connection knows.
 */
#include "PacketConnection.h"

#include "PacketChannel.h"
#include <utility>

const TCHAR* LexToString(EPacketConnectionState State)
{
	switch (State)
	{
	case EPacketConnectionState::Connecting: return TEXT("Connecting");
	case EPacketConnectionState::Open: return TEXT("Open");
	case EPacketConnectionState::Closed: return TEXT("Closed");
	}
	return TEXT("Unknown");
}

const TCHAR* LexToString(EPacketCloseReason Reason)
{
	switch (Reason)
	{
	case EPacketCloseReason::None: return TEXT("None");
	case EPacketCloseReason::ClosedLocally: return TEXT("ClosedLocally");
	case EPacketCloseReason::ClosedByPeer: return TEXT("ClosedByPeer");
	}
	return TEXT("Unknown");
}

FPacketConnection::FPacketConnection(std::shared_ptr<FPacketChannel> InChannel, int32 InSide)
	: Channel(std::move(InChannel))
	, Side(InSide)
{
}

// The channel itself lives on for as long as the peer or a listener's pending list shares it.
FPacketConnection::~FPacketConnection()
{
	// Like a socket released without a close: the peer hears nothing more.
	Channel->KillSide(Side);
}

// True means the message was taken, not that it will arrive. If nothing listened at the address or
// the peer is gone, the channel drops it silently and it stays counted as unacknowledged.
bool FPacketConnection::Send(TArray<uint8> Payload)
{
	FPacketChannel::FSide& S = Channel->Sides[Side];
	if (!S.bAlive || S.State == EPacketConnectionState::Closed) { return false; }
	Channel->Push(Side, FPacketChannel::EEntryKind::Data, std::move(Payload));
	++S.NumUnacked;
	++S.NumSent;
	return true;
}

int32 FPacketConnection::Receive(TArray<TArray<uint8>>& OutMessages)
{
	Channel->Pump(Side);
	FPacketChannel::FSide& S = Channel->Sides[Side];
	const int32 Count = (int32)S.Inbox.size();
	while (!S.Inbox.empty())
	{
		// Messages are appended; what the caller already had in the array stays.
		OutMessages.Add(std::move(S.Inbox.front()));
		S.Inbox.pop_front();
	}
	S.NumReceived += Count;
	// One acknowledgement covers the whole batch: after five messages it carries 5, which the
	// peer's pump takes off its count. A closed side still hands out its inbox but acknowledges
	// nothing.
	if (Count > 0 && S.State != EPacketConnectionState::Closed)
	{
		Channel->Push(Side, FPacketChannel::EEntryKind::Ack, TArray<uint8>(), Count);
	}
	return Count;
}

// The count falls once the peer has called Receive and its acknowledgement has travelled back, so
// a peer that stops reading shows up here.
int32 FPacketConnection::GetNumUnacked() const
{
	Channel->Pump(Side);
	return Channel->Sides[Side].NumUnacked;
}

double FPacketConnection::GetLastReceiveTime() const
{
	Channel->Pump(Side);
	return Channel->Sides[Side].LastReceiveTime;
}

double FPacketConnection::GetCreationTime() const
{
	return Channel->Sides[Side].CreationTime;
}

void FPacketConnection::Close()
{
	Channel->CloseSide(Side);
}

EPacketConnectionState FPacketConnection::GetState() const
{
	Channel->Pump(Side);
	return Channel->Sides[Side].State;
}

EPacketCloseReason FPacketConnection::GetCloseReason() const
{
	Channel->Pump(Side);
	return Channel->Sides[Side].CloseReason;
}

// On an accepted connection this is the address the client dialled, which differs from the
// listener's own text when that was bound to a wildcard.
const FString& FPacketConnection::GetLocalAddress() const
{
	return Channel->Sides[Side].Address;
}

const FString& FPacketConnection::GetRemoteAddress() const
{
	return Channel->Sides[1 - Side].Address;
}

uint32 FPacketConnection::GetOwnerProcessId() const
{
	return Channel->Sides[Side].ProcessId;
}

// Stays 0 on a client whose address had no listener.
uint32 FPacketConnection::GetRemoteProcessId() const
{
	return Channel->Sides[1 - Side].ProcessId;
}

uint32 FPacketConnection::GetChannelId() const
{
	return Channel->Id;
}

int32 FPacketConnection::GetNumSent() const
{
	return Channel->Sides[Side].NumSent;
}

int32 FPacketConnection::GetNumReceived() const
{
	return Channel->Sides[Side].NumReceived;
}
