/*
 * Turns connection requests that have reached a bound address into server-side connections.
 * FPacketNetwork::Connect puts the channel into Pending at once, but it counts only when its
 * Connect entry has arrived, so AcceptPending returns null until then. Accepting opens the server
 * side and sends an answer, and the client opens when it pumps that answer.
 */
#include "PacketListener.h"

#include "HAL/PlatformTime.h"
#include "PacketChannel.h"
#include "PacketConnection.h"
#include "PacketNetwork.h"

FPacketListener::FPacketListener(FPacketNetwork& InNetwork, const FString& InAddress, uint32 InOwnerProcessId, double InBindTime)
	: Network(&InNetwork)
	, Address(InAddress)
	, OwnerProcessId(InOwnerProcessId)
	, BindTime(InBindTime)
{
}

FPacketListener::~FPacketListener()
{
	Close();
}

// The null pointer marks the listener as closed, so a second call, such as the destructor's, does
// nothing. A network that is destroyed first sets it as well.
void FPacketListener::Close()
{
	if (Network)
	{
		Network->Unbind(*this);
		Network = nullptr;
	}
}

int32 FPacketListener::FindArrived() const
{
	int32 Best = -1;
	double BestArrival = 0.0;
	for (int32 Index = 0; Index < (int32)Pending.size(); ++Index)
	{
		const FPacketChannel& Channel = *Pending[Index];
		if (!Channel.Sides[1].bAlive || !Channel.HasArrived(1, FPacketChannel::EEntryKind::Connect)) { continue; }
		// Earliest arrival first; equal arrivals in the order they were made.
		const double Arrival = Channel.GetFrontArrival(1);
		if (Best < 0 || Arrival < BestArrival)
		{
			Best = Index;
			BestArrival = Arrival;
		}
	}
	return Best;
}

TSharedPtr<FPacketConnection> FPacketListener::AcceptPending()
{
	if (!Network) { return nullptr; }
	const int32 Index = FindArrived();
	if (Index < 0) { return nullptr; }

	// This copy keeps the channel alive when it leaves Pending.
	std::shared_ptr<FPacketChannel> Channel = Pending[Index];
	Pending.erase(Pending.begin() + Index);

	FPacketChannel::FSide& Server = Channel->Sides[1];
	Server.CreationTime = FPlatformTime::Seconds();
	// Read before the pump removes the request; afterwards the front is some other entry or none.
	Server.LastReceiveTime = Channel->GetFrontArrival(1);
	Server.State = EPacketConnectionState::Open;
	// Must be set before the pump, which otherwise stops at the Connect entry.
	Channel->bAccepted = true;
	// Takes the request itself, then whatever else has arrived behind it.
	Channel->Pump(1);
	Channel->Push(1, FPacketChannel::EEntryKind::Accept);
	return MakeShared<FPacketConnection>(Channel, 1);
}

int32 FPacketListener::GetNumPending() const
{
	if (!Network) { return 0; }
	int32 Count = 0;
	for (const std::shared_ptr<FPacketChannel>& Channel : Pending)
	{
		if (Channel->Sides[1].bAlive && Channel->HasArrived(1, FPacketChannel::EEntryKind::Connect)) { ++Count; }
	}
	return Count;
}
