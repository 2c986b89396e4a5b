/*
 * Carries messages between the two ends of one simulated connection, side 0 being the end that
 * connects and side 1 the end that listens. Push stamps an entry with its arrival time and queues
 * it at the receiving side, where it has no effect until Pump runs for that side. Pump applies
 * entries in order up to a horizon, which is the present or, on a blocked link, the moment the
 * block began. ReleaseHeld gives held entries new times once the link is back.
 */
#include "PacketChannel.h"

#include "HAL/PlatformTime.h"
#include "PacketNetwork.h"
#include <algorithm>
#include <utility>

void FPacketChannel::Push(int32 FromSide, EEntryKind Kind, TArray<uint8> Payload, int32 AckCount)
{
	const int32 ToSide = 1 - FromSide;
	FSide& From = Sides[FromSide];
	FSide& To = Sides[ToSide];
	// A vanished sender sends nothing; a request to an address where nothing listened goes nowhere.
	if (!From.bAlive || (ToSide == 1 && !bRouted) || !To.bAlive) { return; }

	const double Now = FPlatformTime::Seconds();
	const double Latency = Network ? Network->GetLatency(From.ProcessId, To.ProcessId) : FPacketNetwork::DefaultLatencySeconds;
	// Reliable and ordered: nothing overtakes what was sent before it, even when the latency drops.
	const double Arrival = std::max(Now + Latency, To.LastScheduledArrival);
	// This keeps Incoming sorted, so the other methods need to look only at its front. A message
	// sent at 10.0 with latency 0.5 is due at 10.5; one sent at 10.1 with latency 0.1 would be due
	// at 10.2 and is moved to 10.5.
	To.LastScheduledArrival = Arrival;

	FEntry Entry;
	Entry.Kind = Kind;
	Entry.Arrival = Arrival;
	Entry.Payload = std::move(Payload);
	Entry.AckCount = AckCount;
	To.Incoming.push_back(std::move(Entry));
}

// Latest arrival time that counts as delivered to this side. Without a network no link can be
// blocked, so it is the present.
double FPacketChannel::Horizon(int32 ToSide) const
{
	const FSide& From = Sides[1 - ToSide];
	const FSide& To = Sides[ToSide];
	return Network ? Network->GetDeliveryHorizon(From.ProcessId, To.ProcessId) : FPlatformTime::Seconds();
}

// Takes nothing out. An entry of the wanted kind that sits behind another one does not count.
bool FPacketChannel::HasArrived(int32 ToSide, EEntryKind Kind) const
{
	const FSide& To = Sides[ToSide];
	return !To.Incoming.empty() && To.Incoming.front().Kind == Kind && To.Incoming.front().Arrival <= Horizon(ToSide);
}

// Does not check the horizon and gives 0.0 for an empty queue, so callers ask HasArrived first.
double FPacketChannel::GetFrontArrival(int32 ToSide) const
{
	const FSide& To = Sides[ToSide];
	return To.Incoming.empty() ? 0.0 : To.Incoming.front().Arrival;
}

void FPacketChannel::Pump(int32 ToSide)
{
	FSide& To = Sides[ToSide];
	if (!To.bAlive) { return; }
	const double Limit = Horizon(ToSide);
	while (!To.Incoming.empty() && To.Incoming.front().Arrival <= Limit)
	{
		// The request is the listener's to take; the server side does not exist before that.
		if (To.Incoming.front().Kind == EEntryKind::Connect && !bAccepted) { break; }

		FEntry Entry = std::move(To.Incoming.front());
		To.Incoming.pop_front();
		// Uses the arrival, not the time of the poll, so a side polled late still reports when the
		// traffic reached it.
		To.LastReceiveTime = std::max(To.LastReceiveTime, Entry.Arrival);
		switch (Entry.Kind)
		{
		case EEntryKind::Connect:
			break;
		case EEntryKind::Accept:
			// A side that closed while its request was under way stays closed when the answer
			// comes in.
			if (To.State == EPacketConnectionState::Connecting) { To.State = EPacketConnectionState::Open; }
			break;
		case EEntryKind::Data:
			// Data that comes in after this side closed itself is thrown away, and so is never
			// acknowledged.
			if (To.CloseReason != EPacketCloseReason::ClosedLocally)
			{
				To.Inbox.push_back(std::move(Entry.Payload));
			}
			break;
		case EEntryKind::Ack:
			To.NumUnacked = std::max(0, To.NumUnacked - Entry.AckCount);
			break;
		case EEntryKind::Close:
			// The first reason stands: a side that closed itself does not become closed by its
			// peer when both close.
			if (To.State != EPacketConnectionState::Closed)
			{
				To.State = EPacketConnectionState::Closed;
				To.CloseReason = EPacketCloseReason::ClosedByPeer;
			}
			break;
		}
	}
}

void FPacketChannel::ReleaseHeld(uint32 ProcessA, uint32 ProcessB, double BlockStart, double Now)
{
	for (int32 ToSide = 0; ToSide < 2; ++ToSide)
	{
		FSide& To = Sides[ToSide];
		const FSide& From = Sides[1 - ToSide];
		const bool bMatches = (From.ProcessId == ProcessA && To.ProcessId == ProcessB) || (From.ProcessId == ProcessB && To.ProcessId == ProcessA);
		if (!bMatches) { continue; }
		const double Latency = Network ? Network->GetLatency(From.ProcessId, To.ProcessId) : FPacketNetwork::DefaultLatencySeconds;
		// With a block from 10.0 to 20.0 and latency 0.5, an entry due at 9.8 keeps its time, one
		// due at 10.2 moves to 20.5, and one due at 25.0 stays. Raising times to a common minimum
		// leaves the queue sorted.
		const double Earliest = Now + Latency;
		for (FEntry& Entry : To.Incoming)
		{
			// What arrived before the link went down was already there; the rest is sent again.
			if (Entry.Arrival > BlockStart) { Entry.Arrival = std::max(Entry.Arrival, Earliest); }
		}
		// The next Push must not overtake the entries that were just moved.
		if (!To.Incoming.empty()) { To.LastScheduledArrival = std::max(To.LastScheduledArrival, To.Incoming.back().Arrival); }
	}
}

// State and close reason stay as they were, and the peer gets no entry, so it can notice only the
// silence.
void FPacketChannel::KillSide(int32 Side)
{
	FSide& S = Sides[Side];
	S.bAlive = false;
	S.Incoming.clear();
	S.Inbox.clear();
}

// Unlike KillSide this keeps the inbox, so messages already taken in can still be received.
void FPacketChannel::CloseSide(int32 Side)
{
	FSide& S = Sides[Side];
	if (!S.bAlive || S.State == EPacketConnectionState::Closed) { return; }
	Push(Side, EEntryKind::Close);
	S.State = EPacketConnectionState::Closed;
	S.CloseReason = EPacketCloseReason::ClosedLocally;
}
