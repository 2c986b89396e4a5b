// The shared state of one connection: two sides, each with the traffic in flight towards it.
// Arrivals are computed when a message is sent and taken in when a side is polled, so a side that
// is never polled (a crashed process) never acknowledges anything.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "PacketConnection.h"
#include <deque>

class FPacketNetwork;

class FPacketChannel
{
public:
	enum class EEntryKind : uint8
	{
		Connect,
		Accept,
		Data,
		Ack,
		Close,
	};

	struct FEntry
	{
		EEntryKind Kind = EEntryKind::Data;
		double Arrival = 0.0;
		TArray<uint8> Payload;
		int32 AckCount = 0;
	};

	struct FSide
	{
		uint32 ProcessId = 0;
		FString Address;
		EPacketConnectionState State = EPacketConnectionState::Connecting;
		EPacketCloseReason CloseReason = EPacketCloseReason::None;
		/** False once its process crashed or quit, or its connection object went away. */
		bool bAlive = true;
		/** Traffic in flight towards this side, in arrival order. */
		std::deque<FEntry> Incoming;
		double LastScheduledArrival = 0.0;
		/** Messages that have arrived and wait for Receive. */
		std::deque<TArray<uint8>> Inbox;
		int32 NumUnacked = 0;
		double CreationTime = 0.0;
		double LastReceiveTime = 0.0;
		int32 NumSent = 0;
		int32 NumReceived = 0;
	};

	FPacketChannel(FPacketNetwork* InNetwork, uint32 InId) : Network(InNetwork), Id(InId) {}

	/** Sends an entry from one side to the other; dropped when the sender is gone or the target unknown. */
	void Push(int32 FromSide, EEntryKind Kind, TArray<uint8> Payload = TArray<uint8>(), int32 AckCount = 0);

	/** Takes in every entry that has arrived at a side by now. */
	void Pump(int32 ToSide);

	/** Arrival of the oldest entry in flight towards a side, if it has arrived by now. */
	bool HasArrived(int32 ToSide, EEntryKind Kind) const;
	double GetFrontArrival(int32 ToSide) const;

	/** A blocked link between the two processes was restored: traffic held since BlockStart arrives one latency after now. */
	void ReleaseHeld(uint32 ProcessA, uint32 ProcessB, double BlockStart, double Now);

	/** The side's process is gone: it sends and hears nothing from now on. */
	void KillSide(int32 Side);
	/** Closes a side with a close message to its peer, if it is still open. */
	void CloseSide(int32 Side);

	FPacketNetwork* Network;
	uint32 Id;
	FSide Sides[2];
	/** The client's target process is known (a listener was bound at the address when it connected). */
	bool bRouted = false;
	/** The listener accepted it: the server side exists. */
	bool bAccepted = false;

private:
	double Horizon(int32 ToSide) const;
};
