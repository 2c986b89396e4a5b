// FPacketConnection: one side of a reliable, ordered message stream between two endpoints of the
// packet network. Net drivers build their connections on it.
//
// Delivery is polled: messages travel with the link's latency and become readable when the owner
// calls Receive (its net driver's receive phase), which also acknowledges them; the acknowledgement
// travels back with the latency. Nothing here times out: a driver measures silence with
// GetLastReceiveTime() against its own time-out, as the engine's drivers do.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include <memory>

class FPacketChannel;

/** Where a connection side stands. */
enum class EPacketConnectionState : uint8
{
	/** The client asked to connect and has heard nothing yet (also forever, when nothing listens there). */
	Connecting,
	/** Both sides may exchange messages. */
	Open,
	/** Closed by this side or by a close message from the peer. */
	Closed,
};

/** Why a connection side is closed. A peer that crashed sends nothing, so it leaves no reason: only silence. */
enum class EPacketCloseReason : uint8
{
	None,
	/** This side called Close (or its process quit). */
	ClosedLocally,
	/** The peer's close message arrived. */
	ClosedByPeer,
};

const TCHAR* LexToString(EPacketConnectionState State);
const TCHAR* LexToString(EPacketCloseReason Reason);

class FPacketConnection
{
public:
	FPacketConnection(std::shared_ptr<FPacketChannel> InChannel, int32 InSide);
	~FPacketConnection();
	FPacketConnection(const FPacketConnection&) = delete;
	FPacketConnection& operator=(const FPacketConnection&) = delete;

	/** Queues a message for the peer. False when this side is closed or its process is gone. */
	bool Send(TArray<uint8> Payload);

	/** Appends the messages that have arrived, in order, and acknowledges them. Returns how many. */
	int32 Receive(TArray<TArray<uint8>>& OutMessages);

	/** Messages this side sent whose acknowledgement has not come back yet. */
	int32 GetNumUnacked() const;

	/** Arrival time of the last thing heard from the peer (message, acknowledgement, accept or close); the creation time before that. */
	double GetLastReceiveTime() const;

	/** When this side was created (the connect call, or the accept). */
	double GetCreationTime() const;

	/** Sends a close message after everything queued and closes this side. */
	void Close();

	EPacketConnectionState GetState() const;
	bool IsOpen() const { return GetState() == EPacketConnectionState::Open; }
	bool IsClosed() const { return GetState() == EPacketConnectionState::Closed; }
	EPacketCloseReason GetCloseReason() const;

	/** This side's address, e.g. "10.0.0.3:50123", and the peer's, e.g. "10.0.0.2:7777". */
	const FString& GetLocalAddress() const;
	const FString& GetRemoteAddress() const;

	/** True for the side that asked to connect. */
	bool IsClientSide() const { return Side == 0; }

	/** Id of the process context that owns this side. */
	uint32 GetOwnerProcessId() const;
	/** Id of the peer's process context; 0 while a client's target is unknown (nothing listened there). */
	uint32 GetRemoteProcessId() const;

	/** Unique per network, stable across runs with the same steps (for logs and traces). */
	uint32 GetChannelId() const;

	/** Messages sent and received over this side's life (statistics for tests and logs). */
	int32 GetNumSent() const;
	int32 GetNumReceived() const;

private:
	std::shared_ptr<FPacketChannel> Channel;
	int32 Side;
};
