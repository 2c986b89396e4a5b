// The session adapter's base behaviour, built on the operations a lobby adapter supplies, and the
// Null adapter of direct IP play: its addresses and its assumed-host wait.
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HostMigrationAdapter_Null.h"
#include "HostMigrationAdapter_Scripted.h"
#include "HostMigrationCluster.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationTestMachine.h"
#include "HostMigrationTwoClientWait.h"

#include <gtest/gtest.h>

using namespace HostMigrationTest;

namespace
{
	// Exercises the session adapter from two sides. The fixture tests set answers on a scripted
	// adapter and check what the base class makes of them: a score, availability, direct addresses
	// and the choice among announced hosts. The Null adapter tests first check how an address is
	// formed, then run its timed wait in a simulated cluster, where the subsystem's state shows
	// whether a report arrived. Those waits overlap or get stopped on purpose, so the order of the
	// calls and the simulated seconds between them are part of each check.
	FHostMigrationAnnouncement Announcement(const TCHAR* Key, int32 Epoch, int32 NumPlayers)
	{
		FHostMigrationAnnouncement Host;
		Host.HostKey = Key;
		// The address is built from the key, so an expected "c:7777" also tells which announcement
		// won.
		Host.Address = FString::Printf(TEXT("%s:7777"), Key);
		Host.Epoch = Epoch;
		Host.NumPlayers = NumPlayers;
		return Host;
	}

	/** One machine with a scripted adapter made beside its subsystem's own. */
	class SessionAdapterBase : public ::testing::Test
	{
	protected:
		SessionAdapterBase()
			: Machine(TEXT("AdapterMachine"))
		{
			auto Scope = Machine.Enter();
			Adapter = NewObject<UHostMigrationAdapter_Scripted>(Machine.Subsystem());
			Adapter->Initialize(Machine.Subsystem());
		}

		// Members are built in this order and destroyed in reverse, so the map is there before the
		// machine and outlasts it.
		FScopedMigrationTestMap Map;
		FTestMachine Machine;
		UHostMigrationAdapter_Scripted* Adapter = nullptr;
	};
}

TEST_F(SessionAdapterBase, ScoreIsThePingInMillisecondsAndTheLargestFloatWithoutAPlayer)
{
	auto Scope = Machine.Enter();
	APlayerState* Player = Machine.World()->SpawnActor<APlayerState>();
	// An exact ping of 0 counts as not measured, so the score falls back on the compressed ping,
	// which is stored in units of 4 ms: 25 x 4 = 100.
	Player->SetExactPing(0.0f);
	Player->SetCompressedPing(25);
	EXPECT_EQ(Adapter->ScoreCandidate(Player), 100.0f);
	// An exact ping above 0 wins over the compressed 25 that is still set, so the score is 37.5
	// and not 100.
	Player->SetExactPing(37.5f);
	EXPECT_EQ(Adapter->ScoreCandidate(Player), 37.5f);
	EXPECT_EQ(Adapter->ScoreCandidate(nullptr), 3.4028235e38f);
}

TEST_F(SessionAdapterBase, AvailabilityAndDirectAddressesComeFromTheAdaptersOwnAnswers)
{
	auto Scope = Machine.Enter();
	FHostMigrationCandidate Candidate;
	Candidate.IpAddress = TEXT("10.0.0.7");
	// Only a definite Gone rules a candidate out; an adapter that cannot tell must not cost a
	// candidate its place.
	const struct
	{
		EHostMigrationPresence Presence;
		bool bAvailable;
	} Cases[] = { { EHostMigrationPresence::Unknown, true }, { EHostMigrationPresence::Present, true }, { EHostMigrationPresence::Gone, false } };
	for (const auto& Case : Cases)
	{
		Adapter->Presence = Case.Presence;
		EXPECT_EQ(Adapter->IsCandidateAvailable(Candidate), Case.bAvailable) << (int32)Case.Presence;
	}
	// The array starts with an entry to show that addresses are appended and the caller's own are
	// kept.
	TArray<FString> Addresses = { TEXT("kept") };
	Adapter->GetDirectConnectAddresses(Candidate, Addresses);
	EXPECT_EQ(Addresses, (TArray<FString>{ TEXT("kept"), TEXT("direct:10.0.0.7") }));
	EXPECT_EQ(Adapter->GetWorld(), Machine.World());
	// The class default object was never initialized with a subsystem, so asking it for a world
	// has to give null.
	EXPECT_EQ(GetDefault<UHostMigrationAdapter_Scripted>()->GetWorld(), nullptr);
	EXPECT_EQ(Adapter->GetMigrationSubsystem(), Machine.Subsystem());
}

TEST_F(SessionAdapterBase, FindAnnouncedHostTakesTheHighestEpochThenTheMostPlayersAndTheFirstOnTies)
{
	auto Scope = Machine.Enter();
	struct FCase
	{
		const char* Name;
		TArray<FHostMigrationAnnouncement> Hosts;
		bool bCanRead;
		bool bFound;
		const TCHAR* Address;
	};
	// In "Newest", a drops out on epoch 3 although it has more players than b; of the three on
	// epoch 4, c and d tie on 5 players and c comes first.
	const FCase Cases[] = {
		{ "Newest", { Announcement(TEXT("a"), 3, 2), Announcement(TEXT("b"), 4, 1), Announcement(TEXT("c"), 4, 5), Announcement(TEXT("d"), 4, 5) }, true, true, TEXT("c:7777") },
		{ "Single", { Announcement(TEXT("a"), 0, 0) }, true, true, TEXT("a:7777") },
		{ "Empty", {}, true, false, TEXT("untouched") },
		{ "Unreadable", { Announcement(TEXT("a"), 9, 9) }, false, false, TEXT("untouched") },
	};
	for (const FCase& Case : Cases)
	{
		Adapter->Hosts = Case.Hosts;
		Adapter->bCanRead = Case.bCanRead;
		FUniqueNetIdRepl HostId;
		// These starting values must survive a search that finds nothing, so a caller's variables
		// are written on success only.
		FString Address = TEXT("untouched");
		int32 Epoch = -7;
		EXPECT_EQ(Adapter->FindAnnouncedHost(HostId, Address, Epoch), Case.bFound) << Case.Name;
		EXPECT_EQ(Address, Case.Address) << Case.Name;
		// The expected epoch is 4 for the four hosts of "Newest", 4 - 4 = 0 for "Single", and the
		// untouched -7 whenever nothing is found, which is tested first and so covers "Unreadable"
		// with its one host.
		EXPECT_EQ(Epoch, Case.bFound ? 4 - (Case.Hosts.Num() == 1 ? 4 : 0) : -7) << Case.Name;
	}
}

TEST(NullAdapter, ConnectAddressIsTheIpAddressAndPortWithIPv6InBrackets)
{
	const UHostMigrationAdapter_Null* Adapter = GetDefault<UHostMigrationAdapter_Null>();
	// An IPv6 address has colons of its own, so without brackets the port could not be told apart
	// from its last group.
	const struct
	{
		const TCHAR* Ip;
		const TCHAR* Address;
	} Cases[] = { { TEXT("10.0.0.5"), TEXT("10.0.0.5:7777") }, { TEXT(""), TEXT(":7777") }, { TEXT("fe80::1"), TEXT("[fe80::1]:7777") } };
	for (const auto& Case : Cases)
	{
		FHostMigrationCandidate Candidate;
		Candidate.IpAddress = Case.Ip;
		EXPECT_EQ(Adapter->GetConnectAddress(Candidate), Case.Address);
	}
}

// ---------------------------------------------------------------------------------------------
// The Null adapter's assumed-host wait
// ---------------------------------------------------------------------------------------------

namespace
{
	/** Two clients on the Null adapter; Client2 waits for Client1, the first successor. */
	using NullAdapterWait = TTwoClientWait<UHostMigrationAdapter_Null>;
}

TEST_F(NullAdapterWait, AfterTheDelayTheCandidateIsReportedAsHostAtItsDirectAddress)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	Start();
	ASSERT_EQ(Found->GetState(), EHostMigrationState::WaitingForHost);
	const double Started = Elapsed();
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Found->GetState() == EHostMigrationState::Reconnecting; }, 10.0)) << Cluster.Describe();
	// The clock is simulated, so the 0.05 s of slack only has to cover whole frames around the 4 s
	// delay.
	EXPECT_NEAR(Elapsed() - Started, 4.0, 0.05);
	EXPECT_EQ(Found->GetConnectAddress(), Successor(0).IpAddress + TEXT(":7777"));
	EXPECT_EQ(Found->GetKnownHostId(), Successor(0).NetId);
	EXPECT_FALSE(Adapter->IsWaitingForHost());
}

TEST_F(NullAdapterWait, OnlyTheLastOfTwoWaitsIsPendingAndAStoppedOneReportsNothing)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	// The election waits for the first successor; that wait stopped 2 s on reports nothing.
	Start();
	Cluster.Sim().RunFor(2.0);
	Cluster.On(Me(), [this] { Adapter->StopWaitingForHost(); });
	// This runs to 5 s after the start, past the 4 s at which the stopped wait would have
	// reported.
	Cluster.Sim().RunFor(3.0);
	EXPECT_EQ(Found->GetState(), EHostMigrationState::WaitingForHost);
	EXPECT_FALSE(Me().LogContains(TEXT("is hosting epoch")));

	// A wait for the second successor, then one for the first a second on: only the last is
	// reported, 4 s after it began (before the election's own 12 s are up).
	Cluster.On(Me(), [this] { Adapter->BeginWaitingForHost(Successor(1), 1); });
	// The second between the two waits tells them apart: a first wait still pending would report 3
	// s after Last, with the second successor's address.
	Cluster.Sim().RunFor(1.0);
	Cluster.On(Me(), [this] { Adapter->BeginWaitingForHost(Successor(0), 1); });
	const double Last = Elapsed();
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Found->GetState() != EHostMigrationState::WaitingForHost; }, 10.0)) << Cluster.Describe();
	EXPECT_NEAR(Elapsed() - Last, 4.0, 0.05);
	EXPECT_EQ(Found->GetConnectAddress(), Successor(0).IpAddress + TEXT(":7777"));
	EXPECT_EQ(Me().CountLogLines(TEXT("is hosting epoch")), 1);
}

TEST_F(NullAdapterWait, WithNoDelayTheReportComesOnTheNextTick)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	Adapter->AssumedHostDelay = 0.0f;
	Start();
	// Even with a delay of 0 the report does not come from inside the call that begins the wait,
	// so the state is still unchanged here.
	EXPECT_EQ(Found->GetState(), EHostMigrationState::WaitingForHost);
	Cluster.Sim().RunFor(0.05);
	EXPECT_EQ(Found->GetState(), EHostMigrationState::Reconnecting);
}

TEST_F(NullAdapterWait, AWaitWhoseAdapterIsGoneDoesNothing)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	Cluster.On(Me(), [this]
		{
			// The state is set by hand so that a late report would show, by moving it on from
			// WaitingForHost.
			Found->SetState(EHostMigrationState::WaitingForHost);
			UHostMigrationAdapter_Null* Other = NewObject<UHostMigrationAdapter_Null>(Found);
			Other->Initialize(Found);
			Other->BeginWaitingForHost(Successor(0), 1);
			// Destruction begins at once, without a garbage collection, while the wait is still
			// pending; the 5 s run below goes past its 4 s delay.
			Other->ConditionalBeginDestroy();
		});
	Cluster.Sim().RunFor(5.0);
	EXPECT_EQ(Found->GetState(), EHostMigrationState::WaitingForHost);
}
