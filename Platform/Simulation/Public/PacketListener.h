// FPacketListener: an address bound for incoming connections (a listen server's net driver).
// Incoming connections wait until the owner accepts them in its receive phase. Destroying the
// listener unbinds its address, as closing a socket would; connections already accepted live on.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/SharedPointer.h"
#include <memory>
#include <vector>

class FPacketChannel;
class FPacketConnection;
class FPacketNetwork;

class FPacketListener
{
public:
	FPacketListener(FPacketNetwork& InNetwork, const FString& InAddress, uint32 InOwnerProcessId, double InBindTime);
	~FPacketListener();
	FPacketListener(const FPacketListener&) = delete;
	FPacketListener& operator=(const FPacketListener&) = delete;

	/** The next connection whose request has arrived (earliest first), now open on this side; null when none. */
	TSharedPtr<FPacketConnection> AcceptPending();

	/** Requests that have arrived and wait to be accepted. */
	int32 GetNumPending() const;

	/** Unbinds the address; requests not yet accepted get no answer. */
	void Close();

	bool IsListening() const { return Network != nullptr; }
	const FString& GetAddress() const { return Address; }
	uint32 GetOwnerProcessId() const { return OwnerProcessId; }
	double GetBindTime() const { return BindTime; }

private:
	friend class FPacketNetwork;

	/** Index into Pending of the earliest arrived request, or -1. */
	int32 FindArrived() const;

	FPacketNetwork* Network;
	FString Address;
	uint32 OwnerProcessId;
	double BindTime;
	/** Requests routed here, in the order they were made. */
	std::vector<std::shared_ptr<FPacketChannel>> Pending;
};
