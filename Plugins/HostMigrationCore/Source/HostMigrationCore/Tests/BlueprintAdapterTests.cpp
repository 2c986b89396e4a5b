// The Blueprint adapter: with nothing overridden it is the Null adapter; each event a Blueprint
// implements changes exactly the answers built on it; AnnounceHost reaches the subsystem.
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HostMigrationAdapter_TestBlueprint.h"
#include "HostMigrationCluster.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationTwoClientWait.h"
#include "Interfaces/OnlineIdentityInterface.h"
#include "Interfaces/OnlineSessionInterface.h"
#include "Online.h"
#include "OnlineSessionInfoNull.h"
#include "OnlineSessionSettings.h"
#include "UObject/BlueprintOverride.h"

#include <gtest/gtest.h>

using namespace HostMigrationTest;

namespace
{
	const TCHAR* const BlueprintSettings = TEXT("AdapterClass=/Script/HostMigrationCoreTests.HostMigrationAdapter_TestBlueprint\n");

	/** Two clients on the test Blueprint adapter; Client2 is the one that migrates, Client1 its first successor. */
	class BlueprintAdapter : public TTwoClientWait<UHostMigrationAdapter_TestBlueprint>
	{
	protected:
		BlueprintAdapter()
			: TTwoClientWait(BlueprintSettings)
		{
		}

		// Overrides are installed on the class, not on one adapter object, so one left behind
		// would change the answers in later tests.
		void TearDown() override
		{
			// The functions are listed from the parent adapter, which declares the events, but
			// cleared on the test class, where the tests install them. Walking the list means a
			// newly added event needs no change here.
			for (UFunction* Function : UHostMigrationAdapter_Blueprint::StaticClass()->GetOwnFunctions())
			{
				UHostMigrationAdapter_TestBlueprint::StaticClass()->ClearBlueprintOverride(Function->GetFName());
			}
		}

		static UClass* Blueprint() { return UHostMigrationAdapter_TestBlueprint::StaticClass(); }
	};
}

TEST_F(BlueprintAdapter, WithNothingOverriddenItAnswersAsTheNullAdapterAndAssumesTheHostAfterTheDelay)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	// The checks below build on these defaults: 7777 is the port in the expected addresses and 4.0
	// the delay that is measured at the end.
	EXPECT_EQ(Adapter->ListenPort, 7777);
	EXPECT_EQ(Adapter->AssumedHostDelay, 4.0f);
	EXPECT_TRUE(Adapter->bTakeOverSession);
	Cluster.On(Me(), [this]
		{
			// Seeded with one entry to show that the call appends: the result must be "kept"
			// followed by the successor's address, not the address alone.
			TArray<FString> Addresses = { TEXT("kept") };
			Adapter->GetDirectConnectAddresses(Successor(0), Addresses);
			EXPECT_EQ(Addresses, (TArray<FString>{ TEXT("kept"), Successor(0).IpAddress + TEXT(":7777") }));
			EXPECT_TRUE(Adapter->IsCandidateAvailable(Successor(0)));
			EXPECT_EQ(Adapter->GetMemberPresence(Successor(0).NetId), EHostMigrationPresence::Unknown);
			EXPECT_EQ(Adapter->GetLocalHostAddress(), FString());
			int32 Beat = -3;
			EXPECT_FALSE(Adapter->GetHeartbeat(Successor(0).NetId, Beat));
			EXPECT_FALSE(Adapter->IsCandidateLoading(Successor(0), 1));
			EXPECT_TRUE(Adapter->IsOnline());
			EXPECT_TRUE(Adapter->CanSeeLobby());
			// The largest finite float is the score for a null argument.
			EXPECT_EQ(Adapter->ScoreCandidate(nullptr), 3.4028235e38f);
		});

	Start();
	ASSERT_EQ(Found->GetState(), EHostMigrationState::WaitingForHost);
	EXPECT_TRUE(Adapter->IsWaitingForHost());
	// Read only once the state is WaitingForHost, so the difference taken below is the adapter's
	// own delay of 4 seconds, with 0.05 allowed for the simulation's steps.
	const double Started = Elapsed();
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Found->GetState() == EHostMigrationState::Reconnecting; }, 10.0)) << Cluster.Describe();
	EXPECT_NEAR(Elapsed() - Started, 4.0, 0.05);
	// Nobody announced a host in this test, so the address can only be the one assumed for the
	// first successor.
	EXPECT_EQ(Found->GetConnectAddress(), Successor(0).IpAddress + TEXT(":7777"));
}

TEST_F(BlueprintAdapter, WithNothingOverriddenPublishingHostReadyTakesOverTheSession)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	Cluster.On(Me(), [this]
		{
			IOnlineSubsystem* Online = IOnlineSubsystem::Get();
			// A failed ASSERT inside the lambda returns from the lambda only, not from the test.
			ASSERT_NE(Online, nullptr);
			const IOnlineSessionPtr Sessions = Online->GetSessionInterface();
			FOnlineSessionSearchResult Result;
			// The session starts out owned by a different id, so the comparison with the local
			// player's id at the end shows that PublishHostReady changed the owner.
			Result.Session.OwningUserId = Online->GetIdentityInterface()->CreateUniquePlayerId(TEXT("OldHost"));
			Result.Session.SessionSettings.NumPublicConnections = 4;
			Result.Session.SessionInfo = MakeShared<FOnlineSessionInfoNull>(TEXT("10.0.0.9"), TEXT("Session-1"));
			ASSERT_TRUE(Sessions->JoinSession(0, NAME_GameSession, Result));
			Adapter->PublishHostReady(1, 2);
			const FNamedOnlineSession* Taken = Sessions->GetNamedSession(NAME_GameSession);
			ASSERT_NE(Taken, nullptr);
			EXPECT_TRUE(*Taken->OwningUserId == *Online->GetIdentityInterface()->GetUniquePlayerId(0));
		});
}

TEST_F(BlueprintAdapter, AConnectAddressOverrideIsTheDirectAddressAndTheAssumedHostsAddress)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	// One override feeds two answers: the direct address list, and the address used when the
	// assumed host's delay runs out. Port 9100 differs from the default 7777, so a fall back to
	// the default would fail both checks.
	BLUEPRINT_EVENT_OVERRIDE(Blueprint(), &UHostMigrationAdapter_Blueprint::BP_GetConnectAddress,
		[](const UHostMigrationAdapter_Blueprint*, const FHostMigrationCandidate& Candidate) { return Candidate.IpAddress + TEXT(":9100"); });
	Cluster.On(Me(), [this]
		{
			TArray<FString> Addresses;
			Adapter->GetDirectConnectAddresses(Successor(0), Addresses);
			EXPECT_EQ(Addresses, (TArray<FString>{ Successor(0).IpAddress + TEXT(":9100") }));
		});
	Start();
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Found->GetState() == EHostMigrationState::Reconnecting; }, 10.0)) << Cluster.Describe();
	EXPECT_EQ(Found->GetConnectAddress(), Successor(0).IpAddress + TEXT(":9100"));
}

TEST_F(BlueprintAdapter, ABlueprintThatPublishesNoHostsStartsNoAssumedHostWaitAndFindsNone)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	int32 Reads = 0;
	// Answers true without adding an announcement. Merely implementing this event keeps the
	// adapter from starting its assumed-host delay, which is why IsWaitingForHost is false below
	// although the subsystem's state is WaitingForHost.
	BLUEPRINT_EVENT_OVERRIDE(Blueprint(), &UHostMigrationAdapter_Blueprint::BP_GetAnnouncedHosts,
		[&Reads](const UHostMigrationAdapter_Blueprint*, TArray<FHostMigrationAnnouncement>&) { ++Reads; return true; });
	Start();
	EXPECT_EQ(Found->GetState(), EHostMigrationState::WaitingForHost);
	EXPECT_FALSE(Adapter->IsWaitingForHost());
	// Shows that the event was really consulted during Start, so the missing wait is a result of
	// its answer.
	EXPECT_GE(Reads, 1);
	// Six seconds is longer than the default delay of 4, so a wait started by mistake would have
	// moved the state to Reconnecting by now.
	Cluster.Sim().RunFor(6.0);
	EXPECT_EQ(Found->GetState(), EHostMigrationState::WaitingForHost) << Cluster.Describe();
	Cluster.On(Me(), [this]
		{
			FUniqueNetIdRepl HostId;
			FString Address = TEXT("untouched");
			int32 Epoch = -1;
			EXPECT_FALSE(Adapter->FindAnnouncedHost(HostId, Address, Epoch));
		});

	// Its backend reports the host as an event instead.
	Cluster.On(Me(), [this] { Adapter->AnnounceHost(Successor(0).NetId, TEXT("10.1.2.3:7777"), Found->GetNewEpoch()); });
	// No simulated time is run between the announcement and this check, so the announcement must
	// take effect at once.
	EXPECT_EQ(Found->GetState(), EHostMigrationState::Reconnecting) << Cluster.Describe();
	EXPECT_EQ(Found->GetConnectAddress(), TEXT("10.1.2.3:7777"));
}

TEST(BlueprintAdapterAnnouncement, AHostItReportsIsFollowedOnlyOnceTheElectionHasReachedIt)
{
	// Client3 migrates with the successor list Client1, Client2, Client3 and waits for Client1.
	FHostMigrationCluster Cluster(3, BlueprintSettings, /*bTestLobby*/ false);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	const float Pings[] = { 10.0f, 20.0f, 30.0f };
	// The pings rise with the client index and are set on the host's player states before the
	// sync, so the election order is fixed: 10 puts the first client ahead and 30 puts the
	// migrating one last.
	for (int32 Index = 0; Index < 3; ++Index)
	{
		Cluster.HostControllerOf(Cluster.Client(Index))->PlayerState->SetExactPing(Pings[Index]);
	}
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	FSimProcess& Me = Cluster.Client(2);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Me);
	UHostMigrationAdapter_TestBlueprint* Adapter = Cast<UHostMigrationAdapter_TestBlueprint>(Found->GetAdapter());
	ASSERT_NE(Adapter, nullptr);
	// A copy taken before StartMigration, so the announcements below name the same successors
	// whatever the migration does to the stored info.
	const TArray<FHostMigrationCandidate> Successors = Found->GetMigrationInfo().Successors;
	ASSERT_EQ(Successors.Num(), 3);
	Cluster.On(Me, [&] { Found->StartMigration(); });
	ASSERT_EQ(Found->GetState(), EHostMigrationState::WaitingForHost);

	// The second successor, reported by the backend before the walk reached it, is not followed.
	Cluster.On(Me, [&] { Adapter->AnnounceHost(Successors[1].NetId, TEXT("10.1.2.4:7777"), Found->GetNewEpoch()); });
	// The announcement carries the current new epoch, so a stale epoch cannot be the cause of the
	// refusal; the log line ties it to the successor's place in the list.
	EXPECT_EQ(Found->GetState(), EHostMigrationState::WaitingForHost) << Cluster.Describe();
	EXPECT_TRUE(Me.LogContains(FString::Printf(TEXT("Ignoring the announced host %s: a successor the election has not reached"), *Successors[1].NetId.ToString())));
	// The one it waits for is.
	Cluster.On(Me, [&] { Adapter->AnnounceHost(Successors[0].NetId, TEXT("10.1.2.3:7777"), Found->GetNewEpoch()); });
	EXPECT_EQ(Found->GetState(), EHostMigrationState::Reconnecting) << Cluster.Describe();
	EXPECT_EQ(Found->GetConnectAddress(), TEXT("10.1.2.3:7777"));
}

TEST_F(BlueprintAdapter, APresenceOverrideDecidesAvailabilityAndAGoneCandidateIsSkipped)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	// Captured by value, so the override keeps its own copy of the id and does not depend on the
	// successor list once the migration starts.
	const FUniqueNetIdRepl GoneId = Successor(0).NetId;
	// Gone has to be answered explicitly to rule a candidate out: the default answer Unknown still
	// counts as available, as the first test shows.
	BLUEPRINT_EVENT_OVERRIDE(Blueprint(), &UHostMigrationAdapter_Blueprint::BP_GetMemberPresence,
		[GoneId](const UHostMigrationAdapter_Blueprint*, const FUniqueNetIdRepl& PlayerId)
		{ return PlayerId == GoneId ? EHostMigrationPresence::Gone : EHostMigrationPresence::Present; });
	Cluster.On(Me(), [this]
		{
			EXPECT_FALSE(Adapter->IsCandidateAvailable(Successor(0)));
			EXPECT_TRUE(Adapter->IsCandidateAvailable(Successor(1)));
		});
	// The first successor is gone, so this machine, the second, takes over.
	Start();
	// Index 1 right after Start shows that the gone entry was passed over immediately, without
	// sitting through the assumed-host delay for it first.
	EXPECT_EQ(Found->GetCandidateIndex(), 1) << Cluster.Describe();
	EXPECT_EQ(Found->GetState(), EHostMigrationState::BecomingHost) << Cluster.Describe();
}

TEST(BlueprintAdapterAlone, CallsIntoASubsystemThatIsGoneDoNothing)
{
	// Created without an outer, so it lands in the transient package and has no subsystem to find.
	// Both calls must cope with the null lookup instead of dereferencing it.
	UHostMigrationAdapter_TestBlueprint* Orphan = NewObject<UHostMigrationAdapter_TestBlueprint>();
	Orphan->AnnounceHost(FUniqueNetIdRepl(), TEXT("10.0.0.1:7777"), 3);
	Orphan->RefreshHostAnnouncement();
	EXPECT_EQ(Orphan->GetMigrationSubsystem(), nullptr);
}
