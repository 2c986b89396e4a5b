// Small helpers shared by the simulation's tests: text payloads and a host/client link.
#pragma once

#include "CoreMinimal.h"
#include "PacketConnection.h"
#include "PacketListener.h"
#include "PacketNetwork.h"
#include "Simulation.h"
#include <string>

namespace SimTest
{
	// The array holds no terminating zero: "abc" gives three bytes, and an empty text gives an
	// empty array.
	inline TArray<uint8> Payload(const FString& Text)
	{
		const std::string& Bytes = Text.ToStdString();
		return TArray<uint8>(reinterpret_cast<const uint8*>(Bytes.data()), (int32)Bytes.size());
	}

	inline FString Text(const TArray<uint8>& Bytes)
	{
		// The length comes from the array, so the bytes need no terminating zero.
		return FString(std::string(reinterpret_cast<const char*>(Bytes.GetData()), (size_t)Bytes.Num()));
	}

	// Makes one Receive call and turns each message into its own text, so message boundaries stay
	// visible. It does not step the simulation.
	inline TArray<FString> ReceiveTexts(FPacketConnection& Connection)
	{
		TArray<TArray<uint8>> Messages;
		Connection.Receive(Messages);
		TArray<FString> Texts;
		for (const TArray<uint8>& Message : Messages) { Texts.Add(Text(Message)); }
		return Texts;
	}

	inline TSharedPtr<FPacketListener> Listen(FSimProcess& Process, int32 Port = 7777)
	{
		return Process.Execute([&] { return FPacketNetwork::Get()->Listen(FString::Printf(TEXT("%s:%d"), *Process.GetHostAddress(), Port)); });
	}

	inline TSharedPtr<FPacketConnection> Connect(FSimProcess& Process, const FString& Address)
	{
		// The connection may not be open yet when this returns; OpenLink runs the simulation until
		// it is.
		return Process.Execute([&] { return FPacketNetwork::Get()->Connect(Address); });
	}

	/** Both sides of one accepted connection. */
	struct FLink
	{
		TSharedPtr<FPacketListener> Listener;
		TSharedPtr<FPacketConnection> Client;
		TSharedPtr<FPacketConnection> Server;
	};

	/** Listens on the host, connects the client and runs until both sides are open. */
	inline FLink OpenLink(FSimulation& Sim, FSimProcess& Host, FSimProcess& Client, int32 Port = 7777)
	{
		FLink Link;
		Link.Listener = Listen(Host, Port);
		Link.Client = Connect(Client, FString::Printf(TEXT("%s:%d"), *Host.GetHostAddress(), Port));
		// The result of the wait is dropped: after 5 s without success the link comes back
		// incomplete, so callers must check its sides.
		Sim.RunUntil([&] {
			// Once a server side is held, AcceptPending is not asked again, so a later answer
			// cannot overwrite it.
			if (!Link.Server && Link.Listener) { Link.Server = Link.Listener->AcceptPending(); }
			return Link.Server && Link.Client && Link.Client->IsOpen();
		}, 5.0);
		return Link;
	}
}
