// The packet network as net drivers see it: latency, order, acknowledgements, held traffic,
// partitions, and how a close differs from a crash.
#include "CoreMinimal.h"
#include "PacketConnection.h"
#include "PacketListener.h"
#include "PacketNetwork.h"
#include "SimTestUtil.h"
#include "Simulation.h"

#include <gtest/gtest.h>
#include <algorithm>

using namespace SimTest;

namespace
{
	class PacketNetworkTest : public ::testing::Test
	{
	protected:
		FSimulation Sim{ 1 };
		FSimProcess& Host = Sim.AddProcess(TEXT("Host"));
		FSimProcess& Client = Sim.AddProcess(TEXT("Client"));
	};

	TArray<FString> Texts(std::initializer_list<const TCHAR*> Items)
	{
		TArray<FString> Result;
		for (const TCHAR* Item : Items) { Result.Add(FString(Item)); }
		return Result;
	}
}

TEST_F(PacketNetworkTest, MessagesArriveInOrderExactlyOneLatencyLater)
{
	for (double Latency : { FPacketNetwork::DefaultLatencySeconds, 0.050, 0.250 })
	{
		SCOPED_TRACE(Latency);
		FSimulation Local(1);
		FSimProcess& A = Local.AddProcess(TEXT("Host"));
		FSimProcess& B = Local.AddProcess(TEXT("Client"));
		// The default is not set explicitly, so the first pass measures what a link has when
		// nobody configures it.
		if (Latency != FPacketNetwork::DefaultLatencySeconds) { Local.SetLatency(A, B, Latency); }
		FLink Link = OpenLink(Local, A, B);
		ASSERT_TRUE(Link.Server);

		const double Sent = Local.Now();
		for (const TCHAR* Word : { TEXT("one"), TEXT("two"), TEXT("three") }) { ASSERT_TRUE(Link.Client->Send(Payload(Word))); }
		// The two runs bracket the arrival. With a latency of 0.050 the inbox is empty 0.049 s
		// after sending and holds all three messages at 0.051 s.
		Local.RunFor(Latency - 0.001);
		EXPECT_TRUE(ReceiveTexts(*Link.Server).IsEmpty());
		Local.RunFor(0.002);
		EXPECT_EQ(ReceiveTexts(*Link.Server), Texts({ TEXT("one"), TEXT("two"), TEXT("three") }));
		// The receive time is the moment of arrival, not of reading: the messages are read about 1
		// ms after this time.
		EXPECT_DOUBLE_EQ(Link.Server->GetLastReceiveTime(), Sent + Latency);
	}
}

TEST_F(PacketNetworkTest, ConnectionOpensAfterTheRequestAndTheAnswerHaveTravelled)
{
	const double Latency = 0.080;
	Sim.SetLatency(Host, Client, Latency);
	TSharedPtr<FPacketListener> Listener = Listen(Host);
	ASSERT_TRUE(Listener);
	TSharedPtr<FPacketConnection> Connection = Connect(Client, TEXT("10.0.0.2:7777"));
	ASSERT_TRUE(Connection);
	EXPECT_EQ(Connection->GetState(), EPacketConnectionState::Connecting);

	// The request needs one latency to reach the listener: nothing is pending at 0.079 s, and one
	// connection is at 0.081 s.
	Sim.RunFor(Latency - 0.001);
	EXPECT_EQ(Listener->GetNumPending(), 0);
	Sim.RunFor(0.002);
	ASSERT_EQ(Listener->GetNumPending(), 1);

	// The answer leaves when the host accepts, not when the request arrives, so the second latency
	// is counted from here. The client therefore opens about 0.161 s after it connected.
	const double Accepted = Sim.Now();
	TSharedPtr<FPacketConnection> Server = Listener->AcceptPending();
	ASSERT_TRUE(Server);
	EXPECT_TRUE(Server->IsOpen());
	// A pending connection is handed out once; with none left the result is null, which is what
	// ends accept loops.
	EXPECT_FALSE(Listener->AcceptPending());
	Sim.RunFor(Latency - 0.001);
	EXPECT_EQ(Connection->GetState(), EPacketConnectionState::Connecting);
	Sim.RunFor(0.002);
	EXPECT_TRUE(Connection->IsOpen());
	// The answer counts as something heard, although no message has been sent yet.
	EXPECT_DOUBLE_EQ(Connection->GetLastReceiveTime(), Accepted + Latency);

	// Each side sees the other's address: the client's is its host with an ephemeral port.
	EXPECT_EQ(Connection->GetRemoteAddress(), FString(TEXT("10.0.0.2:7777")));
	EXPECT_EQ(Server->GetRemoteAddress(), Connection->GetLocalAddress());
	EXPECT_TRUE(Connection->GetLocalAddress().StartsWith(TEXT("10.0.0.3:")));
	const int32 Port = FCString::Atoi(*Connection->GetLocalAddress().RightChop(9));
	EXPECT_GE(Port, FPacketNetwork::EphemeralPortFirst);
	EXPECT_LT(Port, FPacketNetwork::EphemeralPortFirst + FPacketNetwork::EphemeralPortCount);
	EXPECT_EQ(Server->GetRemoteProcessId(), Client.GetProcessId());
}

TEST_F(PacketNetworkTest, LowerLatencyNeverLetsALaterMessageOvertake)
{
	Sim.SetLatency(Host, Client, 0.200);
	FLink Link = OpenLink(Sim, Host, Client);
	ASSERT_TRUE(Link.Server);
	// A message keeps the latency in force when it was sent. "slow" is due after 0.200 s, and the
	// change below does not bring it forward.
	Link.Client->Send(Payload(TEXT("slow")));
	Sim.SetLatency(Host, Client, 0.010);
	Link.Client->Send(Payload(TEXT("fast")));
	// On its own latency "fast" would be due after 0.010 s, but at 0.050 s it is still waiting
	// behind "slow". At 0.250 s both are there, in the order of sending.
	Sim.RunFor(0.050);
	EXPECT_TRUE(ReceiveTexts(*Link.Server).IsEmpty());
	Sim.RunFor(0.200);
	EXPECT_EQ(ReceiveTexts(*Link.Server), Texts({ TEXT("slow"), TEXT("fast") }));
}

TEST_F(PacketNetworkTest, UnacknowledgedCountRisesWithLatencyAndFallsWhenSendingStops)
{
	struct FResult
	{
		int32 Peak = 0;
		bool bDrained = false;
		double DrainSeconds = 0.0;
	};
	// Runs one client that sends a message per frame for a second, then stops it and times how
	// long the unacknowledged count takes to reach zero. Each call has its own simulation, so the
	// two latencies do not affect each other.
	auto Measure = [](double Latency) {
		FSimulation Local(1);
		FSimProcess& A = Local.AddProcess(TEXT("Host"));
		FSimProcess& B = Local.AddProcess(TEXT("Client"));
		Local.SetLatency(A, B, Latency);
		FLink Link = OpenLink(Local, A, B);
		bool bSending = true;
		FResult Result;
		// The host's net driver receives each frame; the client sends one message a frame.
		Local.AddFrameHook(ESimFramePhase::World, TEXT("Test.Traffic"), [&](FSimProcess& Process, float) {
			// Reading is what acknowledges a message. If the host did not read here, the client's
			// count would keep rising and would not drain.
			if (&Process == &A) { ReceiveTexts(*Link.Server); }
			else if (bSending)
			{
				Link.Client->Send(Payload(TEXT("tick")));
				// Sampled right after a send, when the client's count is at its highest for that
				// frame.
				Result.Peak = std::max(Result.Peak, Link.Client->GetNumUnacked());
			}
		});
		Local.RunFor(1.0);
		bSending = false;
		const double Stopped = Local.Now();
		// The hook keeps running during the drain, so the host goes on reading while bSending
		// holds the client back.
		Result.bDrained = Local.RunUntil([&] { return Link.Client->GetNumUnacked() == 0; }, 2.0);
		Result.DrainSeconds = Local.Now() - Stopped;
		return Result;
	};

	const FResult Near = Measure(0.010);
	const FResult Far = Measure(0.150);
	// Outstanding messages cover one round trip (plus the host's frame): about 2 * latency * 60.
	EXPECT_LE(Near.Peak, 3);
	// At 0.150 s the estimate is 2 * 0.150 * 60 = 18, and the bounds leave room for where the
	// frames fall. At 0.010 s it is 1.2, hence the limit of 3 above.
	EXPECT_GE(Far.Peak, 17);
	EXPECT_LE(Far.Peak, 21);
	EXPECT_TRUE(Near.bDrained);
	EXPECT_TRUE(Far.bDrained);
	// The last message needs one round trip, 0.300 s, and three frames are allowed for reading and
	// rounding, which makes 0.350 s.
	EXPECT_LE(Far.DrainSeconds, 2 * 0.150 + 3.0 / 60.0);
}

TEST_F(PacketNetworkTest, DroppedLinkHoldsTrafficAndDeliversItInOrderOnceRestored)
{
	const double Latency = 0.050;
	Sim.SetLatency(Host, Client, Latency);
	FLink Link = OpenLink(Sim, Host, Client);
	ASSERT_TRUE(Link.Server);

	// Already arrived before the drop: still readable while the link is down.
	Link.Client->Send(Payload(TEXT("early")));
	// Long enough for "early" to arrive, but it is deliberately left unread until the link is
	// down.
	Sim.RunFor(Latency + 0.001);
	Link.Client->Send(Payload(TEXT("in-flight")));
	// "in-flight" has covered 20 ms of its 50 ms when the link drops, so the test also shows that
	// a drop stops messages already travelling.
	Sim.RunFor(0.020);
	Sim.DropLink(Client, Host, true);
	// The processes are named in the opposite order to the DropLink call: a link has no direction.
	EXPECT_TRUE(Sim.GetNetwork().IsLinkBlocked(Host.GetProcessId(), Client.GetProcessId()));
	Link.Client->Send(Payload(TEXT("during-1")));
	Link.Client->Send(Payload(TEXT("during-2")));
	Link.Server->Send(Payload(TEXT("to-client")));

	EXPECT_EQ(ReceiveTexts(*Link.Server), Texts({ TEXT("early") }));
	const double LastHeard = Link.Server->GetLastReceiveTime();
	// Three seconds is many times the latency, so the silence comes from the block in both
	// directions and not from a slow link.
	Sim.RunFor(3.0);
	EXPECT_TRUE(ReceiveTexts(*Link.Server).IsEmpty());
	EXPECT_TRUE(ReceiveTexts(*Link.Client).IsEmpty());
	EXPECT_DOUBLE_EQ(Link.Server->GetLastReceiveTime(), LastHeard);
	// "early" was read after the drop, so its acknowledgement is held too.
	EXPECT_EQ(Link.Client->GetNumUnacked(), 4);

	const double Restored = Sim.Now();
	Sim.DropLink(Client, Host, false);
	// Held messages start a full latency again when the link returns. "in-flight" had 30 ms left
	// at the drop, yet nothing has arrived 49 ms after the restore.
	Sim.RunFor(Latency - 0.001);
	EXPECT_TRUE(ReceiveTexts(*Link.Server).IsEmpty());
	Sim.RunFor(0.002);
	EXPECT_EQ(ReceiveTexts(*Link.Server), Texts({ TEXT("in-flight"), TEXT("during-1"), TEXT("during-2") }));
	EXPECT_EQ(ReceiveTexts(*Link.Client), Texts({ TEXT("to-client") }));
	// All the held messages share one arrival time, counted from the restore and not from when
	// each was sent.
	EXPECT_DOUBLE_EQ(Link.Server->GetLastReceiveTime(), Restored + Latency);
	// The reads above send the acknowledgements on their way, and these need another trip before
	// the count falls to zero.
	EXPECT_TRUE(Sim.RunUntil([&] { return Link.Client->GetNumUnacked() == 0; }, 1.0));
}

TEST(PacketNetworkPartitionTest, PartitionHoldsOnlyTheLinksAcrossItUntilHealed)
{
	FSimulation Sim(1);
	FSimProcess& Host = Sim.AddProcess(TEXT("Host"));
	FSimProcess& Near = Sim.AddProcess(TEXT("Near"));
	FSimProcess& Far = Sim.AddProcess(TEXT("Far"));
	FSimProcess& Dropped = Sim.AddProcess(TEXT("Dropped"));
	// The three listeners are on one host, and an address can be bound once, so each link needs
	// its own port.
	FLink ToNear = OpenLink(Sim, Host, Near, 7777);
	FLink ToFar = OpenLink(Sim, Host, Far, 7778);
	FLink ToDropped = OpenLink(Sim, Host, Dropped, 7779);
	ASSERT_TRUE(ToNear.Server && ToFar.Server && ToDropped.Server);

	// This link is now blocked twice, by its own drop and by the partition below. Near is in
	// neither group, so its link stays open.
	Sim.DropLink(Host, Dropped, true);
	Sim.Partition({ &Host }, { &Far, &Dropped });
	for (FLink* Link : { &ToNear, &ToFar, &ToDropped }) { Link->Client->Send(Payload(TEXT("hello"))); }
	Sim.RunFor(1.0);
	EXPECT_EQ(ReceiveTexts(*ToNear.Server), Texts({ TEXT("hello") }));
	EXPECT_TRUE(ReceiveTexts(*ToFar.Server).IsEmpty());
	EXPECT_TRUE(ReceiveTexts(*ToDropped.Server).IsEmpty());

	// Healing ends the partition; a link dropped on its own stays dropped.
	Sim.Heal();
	Sim.RunFor(1.0);
	EXPECT_EQ(ReceiveTexts(*ToFar.Server), Texts({ TEXT("hello") }));
	EXPECT_TRUE(ReceiveTexts(*ToDropped.Server).IsEmpty());
	// The message was sent while both blocks were in place and is delivered once the second of
	// them is gone too.
	Sim.DropLink(Host, Dropped, false);
	Sim.RunFor(1.0);
	EXPECT_EQ(ReceiveTexts(*ToDropped.Server), Texts({ TEXT("hello") }));
}

TEST_F(PacketNetworkTest, ConnectingWhereNothingListensGetsNoAnswer)
{
	TSharedPtr<FPacketConnection> Connection = Connect(Client, TEXT("10.0.0.9:7777"));
	ASSERT_TRUE(Connection);
	// Sending is accepted while the connection is still waiting for its answer, so a true result
	// does not mean that there is a peer.
	EXPECT_TRUE(Connection->Send(Payload(TEXT("anyone?"))));
	Sim.RunFor(30.0);
	// The network reports neither refusal nor timeout, even after 30 seconds. Code that wants to
	// give up must measure the silence itself.
	EXPECT_EQ(Connection->GetState(), EPacketConnectionState::Connecting);
	EXPECT_EQ(Connection->GetCloseReason(), EPacketCloseReason::None);
	// With nothing heard yet, the last receive time equals the creation time, so silence can be
	// measured from the start without a special case. The remote process id stays 0 until a peer
	// is known.
	EXPECT_DOUBLE_EQ(Connection->GetLastReceiveTime(), Connection->GetCreationTime());
	EXPECT_EQ(Connection->GetRemoteProcessId(), 0u);
}

namespace
{
	enum class EPeerEnd : uint8 { Close, Quit, Crash };

	// How the host's side ends, and what the client must then see on its own end of the
	// connection.
	struct FPeerEndCase
	{
		EPeerEnd End;
		const TCHAR* Name;
		EPacketConnectionState ExpectedState;
		EPacketCloseReason ExpectedReason;
	};
}

TEST(PacketNetworkPeerEndTest, ClientTellsAHostThatClosedOrQuitFromOneThatCrashed)
{
	// Quitting a process looks like closing the connection. A crash sends nothing, so the client's
	// end stays Open with no reason.
	const FPeerEndCase Cases[] = {
		{ EPeerEnd::Close, TEXT("close"), EPacketConnectionState::Closed, EPacketCloseReason::ClosedByPeer },
		{ EPeerEnd::Quit, TEXT("quit"), EPacketConnectionState::Closed, EPacketCloseReason::ClosedByPeer },
		{ EPeerEnd::Crash, TEXT("crash"), EPacketConnectionState::Open, EPacketCloseReason::None },
	};
	for (const FPeerEndCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSimulation Sim(1);
		FSimProcess& Host = Sim.AddProcess(TEXT("Host"));
		FSimProcess& Client = Sim.AddProcess(TEXT("Client"));
		FLink Link = OpenLink(Sim, Host, Client);
		ASSERT_TRUE(Link.Server);

		// Sent before the end: already on the wire, so it arrives in every case.
		Link.Server->Send(Payload(TEXT("last words")));
		const double Sent = Sim.Now();
		switch (Case.End)
		{
		case EPeerEnd::Close: Link.Server->Close(); break;
		case EPeerEnd::Quit: Sim.QuitProcess(Host); break;
		case EPeerEnd::Crash: Sim.CrashProcess(Host); break;
		}
		// The end that closes records ClosedLocally while its peer records ClosedByPeer. A crash
		// closes nothing in an orderly way, so no reason is checked for it.
		if (Case.End != EPeerEnd::Crash) { EXPECT_EQ(Link.Server->GetCloseReason(), EPacketCloseReason::ClosedLocally); }
		EXPECT_FALSE(Link.Server->Send(Payload(TEXT("after the end"))));

		Sim.RunFor(2.0);
		// The message is read two seconds after the host's end, so a close that follows a message
		// must not discard it.
		EXPECT_EQ(ReceiveTexts(*Link.Client), Texts({ TEXT("last words") }));
		EXPECT_EQ(Link.Client->GetState(), Case.ExpectedState);
		EXPECT_EQ(Link.Client->GetCloseReason(), Case.ExpectedReason);

		if (Case.End == EPeerEnd::Crash)
		{
			// Only silence: the client still sends, nothing is acknowledged, nothing is heard.
			EXPECT_DOUBLE_EQ(Link.Client->GetLastReceiveTime(), Sent + FPacketNetwork::DefaultLatencySeconds);
			EXPECT_TRUE(Link.Client->Send(Payload(TEXT("are you there"))));
			Sim.RunFor(2.0);
			// Just "are you there" is outstanding. The last receive time still stands at the
			// arrival of "last words", which is the sign a timeout would go by.
			EXPECT_EQ(Link.Client->GetNumUnacked(), 1);
			EXPECT_DOUBLE_EQ(Link.Client->GetLastReceiveTime(), Sent + FPacketNetwork::DefaultLatencySeconds);
		}
		else
		{
			// A client that has learned of the close can no longer send, unlike the client of a
			// crashed host above.
			EXPECT_FALSE(Link.Client->Send(Payload(TEXT("bye"))));
		}

		// The host's address is no longer listening (its listener closed or vanished).
		if (Case.End != EPeerEnd::Close)
		{
			TSharedPtr<FPacketConnection> Again = Connect(Client, TEXT("10.0.0.2:7777"));
			Sim.RunFor(2.0);
			EXPECT_EQ(Again->GetState(), EPacketConnectionState::Connecting);
		}
	}
}

TEST_F(PacketNetworkTest, CrashedHostsEndpointsIgnoreEverythingAfterwards)
{
	FLink Link = OpenLink(Sim, Host, Client);
	ASSERT_TRUE(Link.Server);
	// Link still holds the host's connection and listener, so the objects outlive the crash. They
	// must turn inert: no message is delivered to them, and the address is free.
	Sim.CrashProcess(Host);
	Link.Client->Send(Payload(TEXT("hello?")));
	Sim.RunFor(1.0);
	EXPECT_TRUE(ReceiveTexts(*Link.Server).IsEmpty());
	EXPECT_FALSE(Link.Listener->IsListening());
	EXPECT_FALSE(Sim.GetNetwork().IsBound(TEXT("10.0.0.2:7777")));
	// A crashed process cannot open endpoints either.
	EXPECT_FALSE(Host.Execute([] { return FPacketNetwork::Get()->Listen(TEXT("10.0.0.2:7777")); }));
}

namespace
{
	// One listener and one attempt to reach it. bFromHostItself chooses which process connects,
	// which matters for loopback addresses.
	struct FAddressCase
	{
		const TCHAR* ListenAddress;
		const TCHAR* ConnectAddress;
		bool bFromHostItself;
		bool bReaches;
	};
}

TEST(PacketNetworkAddressTest, AddressesResolveLikeSockets)
{
	const FAddressCase Cases[] = {
		{ TEXT("10.0.0.2:7777"), TEXT("10.0.0.2:7777"), false, true },
		{ TEXT("0.0.0.0:7777"), TEXT("10.0.0.2:7777"), false, true },
		{ TEXT("[::]:7777"), TEXT("10.0.0.2:7777"), false, true },
		{ TEXT("10.0.0.2:7777"), TEXT("10.0.0.2:7778"), false, false },
		{ TEXT("0.0.0.0:7777"), TEXT("10.0.0.3:7777"), false, false },
		{ TEXT("0.0.0.0:7777"), TEXT("127.0.0.1:7777"), true, true },
		{ TEXT("10.0.0.2:7777"), TEXT("[::1]:7777"), true, true },
		{ TEXT("0.0.0.0:7777"), TEXT("127.0.0.1:7777"), false, false },
		{ TEXT("steam.76561198000000001:7777"), TEXT("steam.76561198000000001:7777"), false, true },
		{ TEXT("EOS:0002aabbccdd:GameNetDriver:97"), TEXT("EOS:0002aabbccdd:GameNetDriver:97"), false, true },
		{ TEXT("EOS:0002aabbccdd:GameNetDriver:97"), TEXT("EOS:0002aabbccdd:GameNetDriver:98"), false, false },
	};
	for (const FAddressCase& Case : Cases)
	{
		SCOPED_TRACE(FString::Printf(TEXT("%s <- %s"), Case.ListenAddress, Case.ConnectAddress).ToStdString());
		FSimulation Sim(1);
		FSimProcess& Host = Sim.AddProcess(TEXT("Host"));
		FSimProcess& Client = Sim.AddProcess(TEXT("Client"));
		// Listen runs inside Execute so that Host is the current process and becomes the
		// listener's owner.
		TSharedPtr<FPacketListener> Listener = Host.Execute([&] { return FPacketNetwork::Get()->Listen(Case.ListenAddress); });
		ASSERT_TRUE(Listener);
		TSharedPtr<FPacketConnection> Connection = Connect(Case.bFromHostItself ? Host : Client, Case.ConnectAddress);
		ASSERT_TRUE(Connection);
		Sim.RunFor(1.0);
		// Nobody accepts here, so a request that got through is still pending and can be counted.
		EXPECT_EQ(Listener->GetNumPending(), Case.bReaches ? 1 : 0);
	}
}

TEST_F(PacketNetworkTest, AnAddressIsBoundOnceAndBadAddressesAreRefused)
{
	TSharedPtr<FPacketListener> First = Listen(Host);
	ASSERT_TRUE(First);
	// A bound address is refused to another process and equally to the one that already has it.
	EXPECT_FALSE(Client.Execute([] { return FPacketNetwork::Get()->Listen(TEXT("10.0.0.2:7777")); }));
	EXPECT_FALSE(Host.Execute([] { return FPacketNetwork::Get()->Listen(TEXT("10.0.0.2:7777")); }));
	// This was the last reference, so the listener is destroyed and its address released;
	// listening there again must then succeed.
	First.Reset();
	EXPECT_TRUE(Listen(Host));

	// Empty, containing a space, and one character over the limit. A bad address gives null at
	// once, while a valid one where nothing listens gives a connection that stays Connecting.
	for (const FString& Bad : { FString(), FString(TEXT("has space:7777")), FString::ChrN(FPacketNetwork::MaxAddressLength + 1, 'a') })
	{
		EXPECT_FALSE(Host.Execute([&] { return FPacketNetwork::Get()->Listen(Bad); }));
		EXPECT_FALSE(Client.Execute([&] { return FPacketNetwork::Get()->Connect(Bad); }));
	}
}
