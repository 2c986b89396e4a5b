/*
 * Plays the network between simulated processes: it binds listeners, routes requests to them, and
 * decides how long traffic takes and whether it gets through. Listen and Connect act for the
 * current process and return null when refused. Listeners are held by raw pointer and channels
 * weakly, since others own them; a listener takes itself out when it closes, and expired channels
 * are swept out on the next Connect. Latency and blocking belong to a pair of processes, not to a
 * connection, so they cover all channels between the two.
 */
#include "PacketNetwork.h"

#include "HAL/PlatformTime.h"
#include "Misc/ProcessContext.h"
#include "PacketChannel.h"
#include "PacketConnection.h"
#include "PacketListener.h"
#include "Simulation.h"
#include <algorithm>

namespace
{
	// The host keeps its IPv6 brackets, which the loopback and wildcard checks below count on. The
	// port is empty when no separating colon was found.
	struct FAddressParts
	{
		FString Host;
		FString Port;
	};

	// "[::1]:7777" -> "[::1]", "7777"; "10.0.0.2:7777" -> "10.0.0.2", "7777"; other schemes split at the last colon.
	FAddressParts SplitAddress(const FString& Address)
	{
		const std::string& Text = Address.ToStdString();
		FAddressParts Parts;
		size_t Colon = std::string::npos;
		// In a bracketed address only a colon right after the closing bracket starts the port, so
		// "[::1]" alone has none.
		if (!Text.empty() && Text[0] == '[')
		{
			const size_t Close = Text.find(']');
			if (Close != std::string::npos && Close + 1 < Text.size() && Text[Close + 1] == ':') { Colon = Close + 1; }
		}
		else
		{
			Colon = Text.rfind(':');
		}
		if (Colon == std::string::npos) { Parts.Host = Address; return Parts; }
		Parts.Host = FString(Text.substr(0, Colon));
		Parts.Port = FString(Text.substr(Colon + 1));
		return Parts;
	}

	bool IsLoopbackHost(const FString& Host)
	{
		return Host == TEXT("127.0.0.1") || Host == TEXT("localhost") || Host == TEXT("[::1]");
	}

	// An empty host counts too, so ":7777" is a bind on every address.
	bool IsWildcardHost(const FString& Host)
	{
		return Host.IsEmpty() || Host == TEXT("0.0.0.0") || Host == TEXT("[::]");
	}

	// Refuses empty or overlong text, spaces and control characters. The cast keeps bytes from
	// 0x80 up from comparing as negative numbers, so they pass.
	bool IsValidAddress(const FString& Address)
	{
		if (Address.IsEmpty() || Address.Len() > FPacketNetwork::MaxAddressLength) { return false; }
		for (TCHAR C : Address.ToStdString())
		{
			if ((unsigned char)C < 0x21 || (unsigned char)C == 0x7f) { return false; }
		}
		return true;
	}
}

FPacketNetwork::FPacketNetwork() = default;

FPacketNetwork::~FPacketNetwork()
{
	// Endpoints may outlive the network inside processes that are torn down later.
	for (FPacketListener* Listener : Listeners) { Listener->Network = nullptr; }
	Listeners.clear();
	// A channel without a network goes on with the default latency and no blocked links.
	for (const std::weak_ptr<FPacketChannel>& Weak : Channels)
	{
		if (std::shared_ptr<FPacketChannel> Channel = Weak.lock()) { Channel->Network = nullptr; }
	}
}

FPacketNetwork* FPacketNetwork::Get()
{
	FSimulation* Simulation = FSimulation::Get();
	return Simulation ? &Simulation->GetNetwork() : nullptr;
}

TSharedPtr<FPacketListener> FPacketNetwork::Listen(const FString& Address)
{
	if (!IsValidAddress(Address)) { return nullptr; }
	const uint32 Owner = FProcessContext::Current().GetId();
	// Code of a crashed or quit process may still run during its teardown, and must not bind anew.
	if (!IsProcessAlive(Owner)) { return nullptr; }
	// A wildcard or loopback bind belongs to one machine: another machine's bind of the same text
	// is no conflict, as two hosts' sockets on 0.0.0.0:7777 are not.
	const FAddressParts Parts = SplitAddress(Address);
	const bool bMachineLocal = IsWildcardHost(Parts.Host) || IsLoopbackHost(Parts.Host);
	for (const FPacketListener* Bound : Listeners)
	{
		if (Bound->GetAddress() == Address && (!bMachineLocal || GetHostAddress(Bound->GetOwnerProcessId()) == GetHostAddress(Owner)))
		{
			return nullptr;
		}
	}
	TSharedPtr<FPacketListener> Listener = MakeShared<FPacketListener>(*this, Address, Owner, FPlatformTime::Seconds());
	// The caller owns the listener; its Close has to take this pointer out before the object is
	// freed.
	Listeners.push_back(Listener.Get());
	return Listener;
}

bool FPacketNetwork::IsBound(const FString& Address) const
{
	for (const FPacketListener* Listener : Listeners)
	{
		if (Listener->GetAddress() == Address) { return true; }
	}
	return false;
}

FPacketListener* FPacketNetwork::Resolve(const FString& Address, uint32 FromProcess) const
{
	for (FPacketListener* Listener : Listeners)
	{
		if (Listener->GetAddress() == Address) { return Listener; }
	}
	const FAddressParts Target = SplitAddress(Address);
	if (Target.Port.IsEmpty()) { return nullptr; }
	for (FPacketListener* Listener : Listeners)
	{
		const FAddressParts Bound = SplitAddress(Listener->GetAddress());
		if (Bound.Port != Target.Port) { continue; }
		if (IsLoopbackHost(Target.Host) && Listener->GetOwnerProcessId() == FromProcess) { return Listener; }
		if (IsWildcardHost(Bound.Host) && GetHostAddress(Listener->GetOwnerProcessId()) == Target.Host) { return Listener; }
	}
	return nullptr;
}

// An address where nothing listens still gives a connection, which stays in Connecting until it is
// closed. Null means a malformed address, a local address in use or a dead caller.
TSharedPtr<FPacketConnection> FPacketNetwork::Connect(const FString& RemoteAddress, const FString& LocalAddress)
{
	const uint32 Owner = FProcessContext::Current().GetId();
	if (!IsValidAddress(RemoteAddress) || !IsProcessAlive(Owner)) { return nullptr; }
	FString Local = LocalAddress;
	if (Local.IsEmpty()) { Local = AllocateLocalAddress(Owner); }
	else if (!IsValidAddress(Local) || IsLocalAddressInUse(Local)) { return nullptr; }

	CompactChannels();
	std::shared_ptr<FPacketChannel> Channel = std::make_shared<FPacketChannel>(this, NextChannelId++);
	const double Now = FPlatformTime::Seconds();
	FPacketChannel::FSide& Client = Channel->Sides[0];
	Client.ProcessId = Owner;
	Client.Address = Local;
	Client.CreationTime = Now;
	Client.LastReceiveTime = Now;
	FPacketChannel::FSide& Server = Channel->Sides[1];
	Server.Address = RemoteAddress;

	if (FPacketListener* Listener = Resolve(RemoteAddress, Owner))
	{
		// Both must be set before the push below: the latency depends on the process id, and an
		// unrouted request is dropped.
		Server.ProcessId = Listener->GetOwnerProcessId();
		Channel->bRouted = true;
		Listener->Pending.push_back(Channel);
	}
	Channel->Push(0, FPacketChannel::EEntryKind::Connect);
	// Held weakly; the connection objects and the listener's pending list keep the channel alive.
	Channels.push_back(Channel);
	return MakeShared<FPacketConnection>(Channel, 0);
}

// Connections already accepted have left Pending and carry on without the listener.
void FPacketNetwork::Unbind(FPacketListener& Listener)
{
	Listeners.erase(std::remove(Listeners.begin(), Listeners.end(), &Listener), Listeners.end());
	// Requests nobody accepted get no answer: their server side never comes to be.
	for (const std::shared_ptr<FPacketChannel>& Channel : Listener.Pending) { Channel->KillSide(1); }
	Listener.Pending.clear();
}

void FPacketNetwork::SetHostAddress(uint32 ProcessId, const FString& Host)
{
	Hosts.Add(ProcessId, Host);
}

FString FPacketNetwork::GetHostAddress(uint32 ProcessId) const
{
	const FString* Found = Hosts.Find(ProcessId);
	return Found ? *Found : FString(TEXT("127.0.0.1"));
}

// Looks at bound addresses and at the client ends of channels. A closed connection still occupies
// its address until its object goes away or its process ends.
bool FPacketNetwork::IsLocalAddressInUse(const FString& Address) const
{
	if (IsBound(Address)) { return true; }
	for (const std::weak_ptr<FPacketChannel>& Weak : Channels)
	{
		std::shared_ptr<FPacketChannel> Channel = Weak.lock();
		if (Channel && Channel->Sides[0].bAlive && Channel->Sides[0].Address == Address) { return true; }
	}
	return false;
}

FString FPacketNetwork::AllocateLocalAddress(uint32 ProcessId)
{
	const FString Host = GetHostAddress(ProcessId);
	// An IPv6 host needs brackets here, or the port could not be told from the host.
	const bool bBracket = Host.Contains(TEXT(":")) && !Host.StartsWith(TEXT("["));
	const FString Prefix = bBracket ? FString::Printf(TEXT("[%s]"), *Host) : Host;
	FString Candidate;
	for (int32 Attempt = 0; Attempt < EphemeralPortCount; ++Attempt)
	{
		// The modulo keeps the offset in range whatever Random returns. Without Random the counter
		// walks through the ports in turn, which gives the same sequence on each run.
		const uint32 Offset = Random ? Random((uint32)EphemeralPortCount) % (uint32)EphemeralPortCount : (NextPortCounter++ % (uint32)EphemeralPortCount);
		Candidate = FString::Printf(TEXT("%s:%d"), *Prefix, EphemeralPortFirst + (int32)Offset);
		if (!IsLocalAddressInUse(Candidate)) { return Candidate; }
	}
	return Candidate;
}

void FPacketNetwork::CompactChannels()
{
	Channels.erase(std::remove_if(Channels.begin(), Channels.end(), [](const std::weak_ptr<FPacketChannel>& Weak) { return Weak.expired(); }), Channels.end());
}

// Gives both directions the same key, with the smaller id in the upper half: (7, 3) and (3, 7)
// both become 0x0000000300000007. UpdateBlocked takes the ids out again in that layout.
uint64 FPacketNetwork::LinkKey(uint32 A, uint32 B)
{
	const uint32 Low = std::min(A, B);
	const uint32 High = std::max(A, B);
	return ((uint64)Low << 32) | (uint64)High;
}

FPacketNetwork::FLinkState& FPacketNetwork::FindOrAddLink(uint32 A, uint32 B)
{
	return Links.FindOrAdd(LinkKey(A, B));
}

const FPacketNetwork::FLinkState* FPacketNetwork::FindLink(uint32 A, uint32 B) const
{
	return Links.Find(LinkKey(A, B));
}

void FPacketNetwork::SetDefaultLatency(double Seconds)
{
	DefaultLatency = Seconds > 0.0 ? Seconds : 0.0;
}

// Applies to what is sent from now on; entries in flight keep the arrival they were given, unless
// a block is lifted.
void FPacketNetwork::SetLatency(uint32 ProcessA, uint32 ProcessB, double Seconds)
{
	// Clamped because GetLatency reads a negative value as a link with no latency of its own.
	FindOrAddLink(ProcessA, ProcessB).Latency = Seconds > 0.0 ? Seconds : 0.0;
}

double FPacketNetwork::GetLatency(uint32 ProcessA, uint32 ProcessB) const
{
	const FLinkState* Link = FindLink(ProcessA, ProcessB);
	return Link && Link->Latency >= 0.0 ? Link->Latency : DefaultLatency;
}

// A link is blocked while it is dropped, partitioned or both, so lifting one cause does not free
// it if the other remains. Only a real change acts, which keeps BlockStart at the first moment
// when a second cause joins later.
void FPacketNetwork::UpdateBlocked(uint64 Key, FLinkState& Link)
{
	const bool bBlocked = Link.bDropped || Link.bPartitioned;
	if (bBlocked == Link.bBlocked) { return; }
	const double Now = FPlatformTime::Seconds();
	Link.bBlocked = bBlocked;
	if (bBlocked)
	{
		Link.BlockStart = Now;
		return;
	}
	const uint32 A = (uint32)(Key >> 32);
	const uint32 B = (uint32)(Key & 0xffffffffu);
	for (const std::weak_ptr<FPacketChannel>& Weak : Channels)
	{
		if (std::shared_ptr<FPacketChannel> Channel = Weak.lock()) { Channel->ReleaseHeld(A, B, Link.BlockStart, Now); }
	}
}

void FPacketNetwork::DropLink(uint32 ProcessA, uint32 ProcessB, bool bDrop)
{
	FLinkState& Link = FindOrAddLink(ProcessA, ProcessB);
	Link.bDropped = bDrop;
	UpdateBlocked(LinkKey(ProcessA, ProcessB), Link);
}

// Cuts the pairs across the two sets; links within a set stay up. Calls add to each other until
// Heal.
void FPacketNetwork::Partition(const TArray<uint32>& SetA, const TArray<uint32>& SetB)
{
	for (uint32 A : SetA)
	{
		for (uint32 B : SetB)
		{
			if (A == B) { continue; }
			FLinkState& Link = FindOrAddLink(A, B);
			Link.bPartitioned = true;
			UpdateBlocked(LinkKey(A, B), Link);
		}
	}
}

// Undoes partitions only. A link cut by DropLink stays cut until DropLink restores it.
void FPacketNetwork::Heal()
{
	for (TPair<uint64, FLinkState>& Pair : Links)
	{
		if (!Pair.Value.bPartitioned) { continue; }
		Pair.Value.bPartitioned = false;
		UpdateBlocked(Pair.Key, Pair.Value);
	}
}

bool FPacketNetwork::IsLinkBlocked(uint32 ProcessA, uint32 ProcessB) const
{
	const FLinkState* Link = FindLink(ProcessA, ProcessB);
	return Link && Link->bBlocked;
}

// Sending over a blocked link still works, but the traffic waits. With a block from 10.0, an entry
// due at 9.9 is delivered and one due at 10.1 is held.
double FPacketNetwork::GetDeliveryHorizon(uint32 FromProcess, uint32 ToProcess) const
{
	const FLinkState* Link = FindLink(FromProcess, ToProcess);
	return Link && Link->bBlocked ? Link->BlockStart : FPlatformTime::Seconds();
}

void FPacketNetwork::OnProcessCrashed(uint32 ProcessId)
{
	DeadProcesses.AddUnique(ProcessId);
	// Collected first, because Close calls Unbind, which erases from Listeners and would break a
	// loop over it.
	std::vector<FPacketListener*> Owned;
	for (FPacketListener* Listener : Listeners)
	{
		if (Listener->GetOwnerProcessId() == ProcessId) { Owned.push_back(Listener); }
	}
	for (FPacketListener* Listener : Owned) { Listener->Close(); }
	for (const std::weak_ptr<FPacketChannel>& Weak : Channels)
	{
		std::shared_ptr<FPacketChannel> Channel = Weak.lock();
		if (!Channel) { continue; }
		for (int32 Side = 0; Side < 2; ++Side)
		{
			if (Channel->Sides[Side].ProcessId == ProcessId) { Channel->KillSide(Side); }
		}
	}
}

// Close messages have to be queued before the process is marked as crashed, since a dead side
// sends nothing.
void FPacketNetwork::OnProcessQuit(uint32 ProcessId)
{
	for (const std::weak_ptr<FPacketChannel>& Weak : Channels)
	{
		std::shared_ptr<FPacketChannel> Channel = Weak.lock();
		if (!Channel) { continue; }
		for (int32 Side = 0; Side < 2; ++Side)
		{
			// A server side that was not accepted does not exist yet, so it says no goodbye.
			const bool bExists = Side == 0 || Channel->bAccepted;
			if (bExists && Channel->Sides[Side].ProcessId == ProcessId) { Channel->CloseSide(Side); }
		}
	}
	// What is left (unanswered requests, listeners) goes silent with the process.
	OnProcessCrashed(ProcessId);
}

// An id never reported as crashed or quit counts as alive, even one the network has not met.
bool FPacketNetwork::IsProcessAlive(uint32 ProcessId) const
{
	return !DeadProcesses.Contains(ProcessId);
}
