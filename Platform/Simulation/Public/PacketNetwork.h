// FPacketNetwork: the wire between simulated processes. Net drivers bind endpoints by address text
// (an IP driver's "10.0.0.2:7777" or "[::1]:7777", later "steam.<id>:<port>" or
// "EOS:<puid>:<socket>:<channel>") and exchange reliable, ordered messages over connections.
//
// Links are between processes (by process-context id): each pair has a latency, and its traffic can
// be held back (DropLink, Partition). Held traffic is delivered in order once the link is restored,
// one latency after the restore, as retransmission would. A crashed process's endpoints vanish
// without a word; a process that quits closes its connections with a close message.
//
// Connecting to an address where nothing listens gets no answer, as with the engine's IP driver:
// the client stays Connecting and its driver times out. Address lookup: an exact bound address;
// a loopback host ("127.0.0.1", "localhost", "[::1]") reaches a listener of the same process on
// that port; "0.0.0.0:<port>" or "[::]:<port>" listens on the owner's host address.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"
#include <memory>
#include <utility>
#include <vector>

class FPacketChannel;
class FPacketConnection;
class FPacketListener;

class FPacketNetwork
{
public:
	/** Latency of a link nobody configured. */
	static constexpr double DefaultLatencySeconds = 0.010;
	/** Ephemeral ports for client sides, as an operating system hands them out. */
	static constexpr int32 EphemeralPortFirst = 49152;
	static constexpr int32 EphemeralPortCount = 16384;
	/** Longest address text accepted; longer ones are refused. */
	static constexpr int32 MaxAddressLength = 256;

	FPacketNetwork();
	~FPacketNetwork();
	FPacketNetwork(const FPacketNetwork&) = delete;
	FPacketNetwork& operator=(const FPacketNetwork&) = delete;

	/** The network of the running simulation, or null when none runs. */
	static FPacketNetwork* Get();

	// --- Endpoints (owned by the current process) -------------------------------------------

	/** Binds an address for incoming connections. Null when the address is in use or malformed. */
	TSharedPtr<FPacketListener> Listen(const FString& Address);

	/**
	 * Asks to connect to RemoteAddress from LocalAddress (empty: the process's host address and a
	 * free ephemeral port). Always returns a connection (null only for a malformed or taken local
	 * address); it opens when the listener accepts and its answer arrives.
	 */
	TSharedPtr<FPacketConnection> Connect(const FString& RemoteAddress, const FString& LocalAddress = FString());

	/** True when a live listener is bound at exactly this address. */
	bool IsBound(const FString& Address) const;

	// --- Hosts ------------------------------------------------------------------------------

	/** The host address ("10.0.0.2") of a process, used for its client sides and wildcard listeners. */
	void SetHostAddress(uint32 ProcessId, const FString& Host);
	FString GetHostAddress(uint32 ProcessId) const;

	/** Draws ephemeral ports (the simulation's seeded source); without one, ports count up. */
	void SetRandomSource(TFunction<uint32(uint32 Range)> InRandom) { Random = std::move(InRandom); }

	// --- Links and faults -------------------------------------------------------------------

	void SetDefaultLatency(double Seconds);
	double GetDefaultLatency() const { return DefaultLatency; }
	/** One-way latency between two processes (either order), for messages sent from now on. */
	void SetLatency(uint32 ProcessA, uint32 ProcessB, double Seconds);
	double GetLatency(uint32 ProcessA, uint32 ProcessB) const;

	/** Holds back (true) or restores (false) all traffic between two processes. */
	void DropLink(uint32 ProcessA, uint32 ProcessB, bool bDrop);
	/** Holds back traffic between every process of one set and every process of the other, until Heal. */
	void Partition(const TArray<uint32>& SetA, const TArray<uint32>& SetB);
	/** Ends every partition (links dropped with DropLink stay dropped). */
	void Heal();
	bool IsLinkBlocked(uint32 ProcessA, uint32 ProcessB) const;

	/** The process vanished: its endpoints stop answering, nothing it sends goes anywhere. */
	void OnProcessCrashed(uint32 ProcessId);
	/** The process exited cleanly: its open connections send their close messages, its listeners unbind. */
	void OnProcessQuit(uint32 ProcessId);
	bool IsProcessAlive(uint32 ProcessId) const;

	// --- Internal: used by connections and listeners ----------------------------------------

	/** Latest arrival time that traffic from one process to another may have by now (held traffic waits). */
	double GetDeliveryHorizon(uint32 FromProcess, uint32 ToProcess) const;
	void Unbind(FPacketListener& Listener);

private:
	struct FLinkState
	{
		double Latency = -1.0; // below 0: the network's default
		bool bDropped = false;
		bool bPartitioned = false;
		bool bBlocked = false;
		double BlockStart = 0.0;
	};

	static uint64 LinkKey(uint32 A, uint32 B);
	FLinkState& FindOrAddLink(uint32 A, uint32 B);
	const FLinkState* FindLink(uint32 A, uint32 B) const;
	/** Applies a change of a link's drop or partition flag: starts holding, or releases held traffic. */
	void UpdateBlocked(uint64 Key, FLinkState& Link);
	FPacketListener* Resolve(const FString& Address, uint32 FromProcess) const;
	FString AllocateLocalAddress(uint32 ProcessId);
	bool IsLocalAddressInUse(const FString& Address) const;
	void CompactChannels();

	double DefaultLatency = DefaultLatencySeconds;
	TMap<uint64, FLinkState> Links;
	TMap<uint32, FString> Hosts;
	TArray<uint32> DeadProcesses;
	/** Bound listeners in bind order (the listener objects unbind themselves when destroyed). */
	std::vector<FPacketListener*> Listeners;
	/** Every channel in creation order; a channel lives as long as one of its sides' objects. */
	std::vector<std::weak_ptr<FPacketChannel>> Channels;
	uint32 NextChannelId = 1;
	uint32 NextPortCounter = 0;
	TFunction<uint32(uint32)> Random;
};
