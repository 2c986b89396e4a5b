// The election: the successor list the host builds, and what a client that lost its host does
// from that list and the lobby's announcements. The host here stays up; each case starts the
// election on a client directly, as host-loss handling does.
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "GameMapsSettings.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationAdapter_TestLobby.h"
#include "HostMigrationCluster.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"

#include <gtest/gtest.h>

namespace
{
	// Keeps the order of the list, so that one comparison with the expected names checks both who
	// is a candidate and who comes first.
	TArray<FString> SuccessorNames(const FHostMigrationInfo& Info)
	{
		TArray<FString> Names;
		for (const FHostMigrationCandidate& Candidate : Info.Successors)
		{
			Names.Add(Candidate.NetId.ToString());
		}
		return Names;
	}

	// Finds the player state in the host's process, not the client's own copy, because the host
	// ranks its clients by what it measured itself. The index counts from 0, so 0 is Client1. The
	// result is null while the host has no controller for that client.
	APlayerState* HostPlayerStateOf(FHostMigrationCluster& Cluster, int32 ClientIndex)
	{
		APlayerController* Controller = Cluster.HostControllerOf(Cluster.Client(ClientIndex));
		return Controller ? Controller->PlayerState : nullptr;
	}

	/** Sets the exact pings the host measured for each client (0: none measured). */
	void SetPings(FHostMigrationCluster& Cluster, const TArray<float>& Pings)
	{
		// The position in the array is the client index, so { 10, 20, 30 } gives Client1 a ping of
		// 10. The player state is used without a null check, so call this after the clients have
		// joined.
		for (int32 Index = 0; Index < Pings.Num(); ++Index)
		{
			HostPlayerStateOf(Cluster, Index)->SetExactPing(Pings[Index]);
		}
	}

	// One row of the table: the pings to set, an optional change to the host's players made after
	// that, and the names the host must then list, first candidate first.
	struct FSuccessorCase
	{
		const char* Name;
		TArray<float> Pings;
		// Runs after the pings are set, so it can override what they would give. Null when the
		// pings alone make the case.
		TFunction<void(FHostMigrationCluster&)> Change;
		TArray<FString> Expected;
	};

	class SuccessorList : public ::testing::TestWithParam<FSuccessorCase>
	{
	};
}

TEST_P(SuccessorList, HoldsTheRemotePlayersByScoreInPlayerOrderOnTies)
{
	const FSuccessorCase& Case = GetParam();
	FHostMigrationCluster Cluster(3, TEXT("SnapshotInterval=1000"));
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	SetPings(Cluster, Case.Pings);
	// An empty TFunction must not be called, so the rows that pass nullptr are skipped here.
	if (Case.Change)
	{
		Case.Change(Cluster);
	}
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	// WorldOf takes no argument: it answers for the process that On has made current. It therefore
	// has to be called inside the lambda, or the list would not be built from the host's world.
	Cluster.On(Cluster.Host(), [&] { Host->BuildInfo(FHostMigrationCluster::WorldOf()); });
	EXPECT_EQ(SuccessorNames(Host->GetMigrationInfo()), Case.Expected);
	EXPECT_EQ(Host->GetMigrationInfo().MapPath, FHostMigrationCluster::MapPath);
	EXPECT_EQ(Host->GetMigrationInfo().HostId.ToString(), TEXT("Host"));
	for (const FHostMigrationCandidate& Candidate : Host->GetMigrationInfo().Successors)
	{
		// A candidate's address is stored without a port, hence no colon. An empty one would leave
		// a client that cannot see the lobby with nothing to connect to when it tries the
		// candidate directly.
		EXPECT_FALSE(Candidate.IpAddress.IsEmpty());
		EXPECT_FALSE(Candidate.IpAddress.Contains(TEXT(":")));
	}
}

// A lower ping ranks higher: 50, 20 and 30 ms for Client1 to Client3 give the order Client2 (20),
// Client3 (30), Client1 (50). Equal pings fall back to the order of the players, so the list does
// not change from one build to the next without a reason.
INSTANTIATE_TEST_SUITE_P(Cases, SuccessorList,
	::testing::Values(FSuccessorCase{ "ByPing", { 50.0f, 20.0f, 30.0f }, nullptr, { TEXT("Client2"), TEXT("Client3"), TEXT("Client1") } },
		FSuccessorCase{ "TiesKeepPlayerOrder", { 40.0f, 40.0f, 40.0f }, nullptr, { TEXT("Client1"), TEXT("Client2"), TEXT("Client3") } },
		// A measured 0 leaves the compressed ping: 25 x 4 = 100 ms, behind 60 ms.
		FSuccessorCase{ "ExactZeroUsesTheCompressedPing", { 0.0f, 60.0f, 120.0f },
			[](FHostMigrationCluster& Cluster) { HostPlayerStateOf(Cluster, 0)->SetCompressedPing(25); },
			{ TEXT("Client2"), TEXT("Client1"), TEXT("Client3") } },
		FSuccessorCase{ "BotsAndPlayersWithoutIdsLeftOut", { 10.0f, 20.0f, 30.0f },
			[](FHostMigrationCluster& Cluster)
			{
				// Client1 has the best ping, 10 ms, and would lead the list if bots were counted.
				// Client3 keeps a valid ping but gets an id that identifies nobody, so other
				// machines could not match it to a lobby member. That leaves Client2 alone.
				HostPlayerStateOf(Cluster, 0)->SetIsABot(true);
				HostPlayerStateOf(Cluster, 2)->SetUniqueId(FUniqueNetIdRepl());
			},
			{ TEXT("Client2") } }),
	[](const ::testing::TestParamInfo<FSuccessorCase>& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------------------------
// Outcomes
// ---------------------------------------------------------------------------------------------

namespace
{
	/** Three clients holding the host's state, with the successor order Client1, Client2, Client3. */
	class Election : public ::testing::Test
	{
	public:
		// An ASSERT cannot be used in a constructor, since it returns from the function on
		// failure. The setup therefore gathers its result in bReady, and each test asserts that
		// first. The pings are set before the sync, so that the list the clients receive is
		// already ranked by them.
		explicit Election(const FString& Settings = FString())
			: Cluster(3, Settings)
		{
			bReady = Cluster.JoinAll();
			SetPings(Cluster, { 10.0f, 20.0f, 30.0f });
			bReady = bReady && Cluster.RunUntilSynced(10.0);
			for (FSimProcess* Client : Cluster.Clients())
			{
				// Being synced is not enough for these tests: a client that held a shorter list
				// would elect from that one, and the expected outcomes assume all three
				// candidates.
				bReady = bReady && Cluster.Subsystem(*Client)->GetMigrationInfo().Successors.Num() == 3;
			}
		}

		// The machine under test is Client2, the middle candidate. It has Client1 to wait for and
		// Client3 behind it, so one fixture covers waiting, taking over and ignoring a later
		// candidate.
		FSimProcess& Me() { return Cluster.Client(1); }
		UHostMigrationSubsystem* Subsystem() { return Cluster.Subsystem(Me()); }
		// SubsystemOf takes no argument and finds the subsystem of the current process, so the
		// call has to go through On. StartMigration decides at once, and the tests read the new
		// state straight after it without running the simulation.
		void Start() { Cluster.On(Me(), [] { FHostMigrationCluster::SubsystemOf()->StartMigration(); }); }
		int32 Epoch() { return Subsystem()->GetEpoch(); }

		// Changes the member's presence and nothing else. The process itself keeps running: the
		// election sees a candidate that has left the lobby, not one that crashed.
		void Gone(const TCHAR* Key)
		{
			Cluster.Lobby().Set(Key, [](FHostMigrationTestLobby::FMember& Member) { Member.Presence = EHostMigrationPresence::Gone; });
		}
		// Writes the announcement straight onto the lobby board. No process becomes a host through
		// it, so a client that follows it is left connecting to an address the test made up. The
		// epoch is the one the member claims, whatever the match is at.
		void Announce(const TCHAR* Key, int32 Epoch, const FString& Address = TEXT("10.0.0.9:7777"))
		{
			Cluster.Lobby().Set(Key, [&](FHostMigrationTestLobby::FMember& Member)
				{
					Member.Address = Address;
					Member.Epoch = Epoch;
					Member.NumPlayers = 2;
				});
		}

		// Public, because the case tables are made of free lambdas that receive the fixture and
		// change the lobby or a client's state through it.
		FHostMigrationCluster Cluster;
		bool bReady = false;
	};

	// One row of the table. A null LogLine leaves the log unchecked. Target is read for the two
	// outcomes that point at another machine and stays null for the rest.
	struct FOutcomeCase
	{
		const char* Name;
		TFunction<void(Election&)> Setup;
		EHostMigrationState Expected;
		const TCHAR* LogLine;
		/** Reconnecting: the address; WaitingForHost: the candidate waited for. */
		const TCHAR* Target;
	};

	// Combines the shared fixture with a parameter, so the rows start from the same synced match.
	// Each row gets a new cluster, and nothing a Setup changes reaches the next one.
	class ElectionOutcome : public Election, public ::testing::WithParamInterface<FOutcomeCase>
	{
	};
}

TEST_P(ElectionOutcome, FollowsHostsItCanOrElectsFromTheList)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	const FOutcomeCase& Case = GetParam();
	// Setup has to come before Start. The first decision is made inside StartMigration, and no
	// simulated time passes before the checks, so a lobby change made later would not be seen.
	Case.Setup(*this);
	Start();
	UHostMigrationSubsystem* Found = Subsystem();
	EXPECT_EQ(Found->GetState(), Case.Expected) << Cluster.Describe();
	if (Case.LogLine != nullptr)
	{
		EXPECT_TRUE(Me().LogContains(Case.LogLine)) << Case.LogLine;
	}
	if (Case.Expected == EHostMigrationState::Reconnecting)
	{
		EXPECT_EQ(Found->GetConnectAddress(), Case.Target);
	}
	if (Case.Expected == EHostMigrationState::WaitingForHost)
	{
		// The adapter records its calls as text. The 1 is the epoch being elected: the match plays
		// at epoch 0 and the election aims for the next one.
		EXPECT_TRUE(Cluster.Adapter(Me())->Calls.Contains(FString::Printf(TEXT("BeginWaitingForHost %s 1"), Case.Target)));
	}
	if (Case.Expected == EHostMigrationState::BecomingHost)
	{
		// The travel is still queued, because the simulation has not run on since the election
		// started. The snapshot carries no further options in this case, so the URL is the map
		// path and ?listen, which opens the map as a listen server.
		EXPECT_EQ(Found->GetQueuedTravelURL(), FString(FHostMigrationCluster::MapPath) + TEXT("?listen"));
		// The snapshot to restore is stamped with the new epoch, 1, although it was received at
		// epoch 0. State restored under the old number could not be told from the lost host's.
		EXPECT_EQ(Found->GetMatchState().RestoreSnapshot->Epoch, 1);
		EXPECT_TRUE(Cluster.Adapter(Me())->Calls.Contains(TEXT("PublishHostLoading 1")));
	}
}

// The rows are seen from Client2, with Client1 ahead of it and epoch 1 being elected. Who
// announces is judged before what is announced: Client3 is passed over at epochs 0, 1 and 4 alike,
// while Client1 is followed even at 4.
INSTANTIATE_TEST_SUITE_P(Cases, ElectionOutcome,
	::testing::Values(
		FOutcomeCase{ "NoSnapshot", [](Election& E) { E.Cluster.State(E.Me()).ReceivedSnapshot.MapPath.Empty(); }, EHostMigrationState::Failed,
			TEXT("Host migration failed: no snapshot or successor list to migrate with"), nullptr },
		FOutcomeCase{ "AnotherCandidateFirst", [](Election&) {}, EHostMigrationState::WaitingForHost, TEXT("Waiting for Client1 to host epoch 1"), TEXT("Client1") },
		FOutcomeCase{ "SelfFirstAfterUnavailableCandidates", [](Election& E) { E.Gone(TEXT("Client1")); }, EHostMigrationState::BecomingHost,
			TEXT("Candidate Client1 unavailable, skipping"), nullptr },
		FOutcomeCase{ "NoneAvailable",
			[](Election& E)
			{
				// Client2 is the machine that elects, and its own entry is tested like the others.
				// Marked as gone, it does not take over, so the walk runs off the end of the list
				// and the migration fails.
				E.Gone(TEXT("Client1"));
				E.Gone(TEXT("Client2"));
				E.Gone(TEXT("Client3"));
			},
			EHostMigrationState::Failed, TEXT("Host migration failed: no successor candidates left"), nullptr },
		// A candidate after the one the walk has reached has jumped the list, whatever it claims.
		FOutcomeCase{ "HigherEpochAnnounced", [](Election& E) { E.Announce(TEXT("Client3"), 4); }, EHostMigrationState::WaitingForHost, nullptr, TEXT("Client1") },
		FOutcomeCase{ "EqualEpochAnnounced", [](Election& E) { E.Announce(TEXT("Client3"), 1); }, EHostMigrationState::WaitingForHost, nullptr, TEXT("Client1") },
		FOutcomeCase{ "HigherEpochOfTheAwaitedCandidate", [](Election& E) { E.Announce(TEXT("Client1"), 4); }, EHostMigrationState::Reconnecting,
			TEXT("Client1 is hosting epoch 4 at 10.0.0.9:7777"), TEXT("10.0.0.9:7777") },
		FOutcomeCase{ "ALaterCandidateDoesNotStopThisMachineHosting",
			[](Election& E)
			{
				// With Client1 gone the walk reaches this machine's own entry and stops there.
				// Client3 comes after it, so its claim to epoch 1 is not followed, even though it
				// was on the board first.
				E.Gone(TEXT("Client1"));
				E.Announce(TEXT("Client3"), 1);
			},
			EHostMigrationState::BecomingHost, TEXT("Candidate Client1 unavailable, skipping"), nullptr },
		FOutcomeCase{ "LowerEpochIgnored", [](Election& E) { E.Announce(TEXT("Client3"), 0); }, EHostMigrationState::WaitingForHost, nullptr, TEXT("Client1") },
		FOutcomeCase{ "OwnAnnouncementIgnored", [](Election& E) { E.Announce(TEXT("Client2"), 1); }, EHostMigrationState::WaitingForHost, nullptr, TEXT("Client1") },
		FOutcomeCase{ "NonCandidateIgnored", [](Election& E) { E.Announce(TEXT("Stranger"), 5); }, EHostMigrationState::WaitingForHost, nullptr, TEXT("Client1") },
		FOutcomeCase{ "NonCandidateAtTheElectionsEpochIgnored", [](Election& E) { E.Announce(TEXT("Stranger"), 1); }, EHostMigrationState::WaitingForHost, nullptr,
			TEXT("Client1") },
		// The lost host may announce the new epoch itself.
		FOutcomeCase{ "LostHostFollowed",
			[](Election& E)
			{
				// The host is not in its own successor list, so by the list alone its announcement
				// would look like that of a stranger, which is ignored. Recording it as the lost
				// host is what sets it apart.
				E.Cluster.State(E.Me()).LostHostId = E.Subsystem()->GetMigrationInfo().HostId;
				E.Announce(TEXT("Host"), 1);
			},
			EHostMigrationState::Reconnecting, nullptr, TEXT("10.0.0.9:7777") },
		FOutcomeCase{ "UnsafeAddressRefused", [](Election& E) { E.Announce(TEXT("Client1"), 1, TEXT("10.0.0.9:7777?game=Evil")); }, EHostMigrationState::WaitingForHost,
			TEXT("is not an address to travel to"), TEXT("Client1") },
		// Of two announcements the awaited candidate's: a later candidate's more players reorder nothing.
		FOutcomeCase{ "BetterOfTwoAnnouncements",
			[](Election& E)
			{
				E.Announce(TEXT("Client1"), 1, TEXT("10.0.0.3:7777"));
				// Set directly, because Announce always claims 2 players and this case needs
				// Client3 to claim more than Client1 does.
				E.Cluster.Lobby().Set(TEXT("Client3"), [](FHostMigrationTestLobby::FMember& Member)
					{
						Member.Address = TEXT("10.0.0.5:7777");
						Member.Epoch = 1;
						Member.NumPlayers = 3;
					});
			},
			EHostMigrationState::Reconnecting, nullptr, TEXT("10.0.0.3:7777") }),
	[](const ::testing::TestParamInfo<FOutcomeCase>& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------------------------
// The host in the lobby
// ---------------------------------------------------------------------------------------------

TEST_F(Election, FindHostInLobbyNamesTheHostTheMatchPlaysOnNotTheBestClaim)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	// The address this client is really connected to. It must not be empty, or the comparisons
	// below would also hold for a lookup that found nothing.
	const FString HostAddress = Subsystem()->GetHostAddress();
	ASSERT_FALSE(HostAddress.IsEmpty());
	// The host's own announcement, as the lobby shows it: one player.
	Cluster.Lobby().Set(TEXT("Host"), [&](FHostMigrationTestLobby::FMember& Member)
		{
			Member.Address = HostAddress;
			Member.Epoch = 0;
			Member.NumPlayers = 1;
		});
	// Client3, a client of the same host, claims more players at a newer epoch: the largest there is,
	// then one within what the match can reach.
	for (const int32 Forged : { MAX_int32, 1 })
	{
		// Names the forged epoch in a failure message, since both rounds run the same checks.
		SCOPED_TRACE(Forged);
		Cluster.Lobby().Set(TEXT("Client3"), [Forged](FHostMigrationTestLobby::FMember& Member)
			{
				Member.Address = TEXT("10.0.0.9:7777");
				Member.Epoch = Forged;
				Member.NumPlayers = 99;
			});
		FString Address;
		// Starts at -1 because the right answer is 0: a lookup that returned true without filling
		// in the epoch would otherwise pass unnoticed.
		int32 Found = -1;
		EXPECT_TRUE(Cluster.On(Me(), [&] { return Subsystem()->FindHostInLobby(Address, Found); }));
		EXPECT_EQ(Address, HostAddress);
		EXPECT_EQ(Found, 0);
	}
	// The host this machine plays on, announcing text that is no address to travel to, is not named.
	Cluster.Lobby().Set(TEXT("Client3"), [](FHostMigrationTestLobby::FMember& Member) { Member.Address.Empty(); });
	// Set edits the member in place, so the epoch of 0 and the single player from the first
	// announcement still stand and only the address is at fault. Client3's address was emptied
	// first, which leaves no other host to name: the lookup has to fail.
	Cluster.Lobby().Set(TEXT("Host"), [&](FHostMigrationTestLobby::FMember& Member) { Member.Address = HostAddress + TEXT("?game=Evil"); });
	{
		FString Address;
		int32 Found = -1;
		EXPECT_FALSE(Cluster.On(Me(), [&] { return Subsystem()->FindHostInLobby(Address, Found); })) << *Address;
	}
	Cluster.Lobby().Set(TEXT("Host"), [&](FHostMigrationTestLobby::FMember& Member) { Member.Address = HostAddress; });
	// The host itself names its own match.
	FString Address;
	int32 Found = -1;
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	EXPECT_TRUE(Cluster.On(Cluster.Host(), [&] { return Host->FindHostInLobby(Address, Found); }));
	EXPECT_EQ(Address, HostAddress);
}

TEST_F(Election, TheLobbyGoesOnlyToAHostThisMachineIsConnectedToAndPlaysOn)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	EXPECT_EQ(Cluster.On(Cluster.Host(), [&] { return Host->GetLobbyHostKey(); }), TEXT("Host")) << "a host names itself";
	EXPECT_EQ(Cluster.On(Me(), [&] { return Subsystem()->GetLobbyHostKey(); }), TEXT("Host")) << "a client names the host it plays on";
	// The awaited candidate announces an address where nobody listens: followed, but not yet reached.
	Announce(TEXT("Client1"), 1);
	Start();
	// Both checks set the scene: the client already knows Client1 as its host while it is still
	// connecting. A key taken from the known host alone would hand the lobby over too early.
	ASSERT_EQ(Subsystem()->GetState(), EHostMigrationState::Reconnecting);
	ASSERT_EQ(Subsystem()->GetKnownHostId().ToString(), TEXT("Client1"));
	// The runs add up, so the checks fall 0, 20 and 80 seconds after the election starts. The key
	// must stay empty throughout, whatever the connection attempts have led to by then.
	for (const double Seconds : { 0.0, 20.0, 60.0 })
	{
		Cluster.Sim().RunFor(Seconds);
		EXPECT_EQ(Cluster.On(Me(), [&] { return Subsystem()->GetLobbyHostKey(); }), FString()) << Seconds << " s on";
	}
}

// ---------------------------------------------------------------------------------------------
// Waits
// ---------------------------------------------------------------------------------------------

namespace
{
	// One row of the table: the settings, what Client1 shows while it is waited for, and the
	// bounds, in simulated seconds, for how long Client2 may stay in WaitingForHost.
	struct FWaitCase
	{
		const char* Name;
		const TCHAR* Settings;
		/** Client1 keeps reporting that it loads the map for the new epoch. */
		bool bCandidateLoading;
		double EarliestSeconds;
		double LatestSeconds;
	};

	class ElectionWait : public ::testing::TestWithParam<FWaitCase>
	{
	};
}

TEST_P(ElectionWait, TheNextCandidateIsTriedOnceTheWaitIsOver)
{
	const FWaitCase& Case = GetParam();
	// Two clients are enough: Client2 is next after Client1, so the end of the wait shows as
	// Client2 becoming the host itself.
	FHostMigrationCluster Cluster(2, Case.Settings);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	SetPings(Cluster, { 10.0f, 20.0f });
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	if (Case.bCandidateLoading)
	{
		// The flag names epoch 1, the one being elected. Nothing in the test clears it, so Client1
		// looks busy until the limit on loading runs out.
		Cluster.Lobby().Set(TEXT("Client1"), [](FHostMigrationTestLobby::FMember& Member) { Member.LoadingEpoch = 1; });
	}
	FSimProcess& Me = Cluster.Client(1);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Me);
	const double Start = Cluster.Sim().GetElapsed();
	Cluster.On(Me, [] { FHostMigrationCluster::SubsystemOf()->StartMigration(); });
	// Without this the RunUntil below would return at once for a client that never waited, and the
	// time measured would be close to 0. Its limit of 200 seconds lies well above the longest wait
	// in the table.
	ASSERT_EQ(Found->GetState(), EHostMigrationState::WaitingForHost);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Found->GetState() != EHostMigrationState::WaitingForHost; }, 200.0)) << Cluster.Describe();
	const double Waited = Cluster.Sim().GetElapsed() - Start;
	EXPECT_EQ(Found->GetState(), EHostMigrationState::BecomingHost);
	EXPECT_GE(Waited, Case.EarliestSeconds);
	EXPECT_LE(Waited, Case.LatestSeconds);
	EXPECT_TRUE(Me.LogContains(TEXT("Candidate timed out")));
	// The line is expected only where loading really lengthens the wait. LoadingCandidate waits up
	// to 90.55 s, above the 20 used here to tell the cases apart. NoExtensionWhenLoadTimeIsShorter
	// also has the flag up but ends by 12.55 s, so it must not log it.
	EXPECT_EQ(Me.LogContains(TEXT("Client1 is still loading the map; waiting up to")), Case.bCandidateLoading && Case.LatestSeconds > 20.0);
}

// A silent candidate is given 12 s and a loading one 90 s. With MaxCandidateLoadTime=5 the wait is
// still 12 s, so a short load time never cuts the ordinary timeout. The upper bounds leave 0.55 s
// for the election to notice that the time is up.
INSTANTIATE_TEST_SUITE_P(Cases, ElectionWait,
	::testing::Values(FWaitCase{ "SilentCandidate", TEXT(""), false, 12.0, 12.55 }, FWaitCase{ "LoadingCandidate", TEXT(""), true, 90.0, 90.55 },
		FWaitCase{ "NoExtensionWhenLoadTimeIsShorter", TEXT("MaxCandidateLoadTime=5"), true, 12.0, 12.55 },
		FWaitCase{ "ShorterTimeout", TEXT("CandidateTimeout=3"), false, 3.0, 3.55 }),
	[](const ::testing::TestParamInfo<FWaitCase>& Info) { return std::string(Info.param.Name); });

TEST(ElectionWaitMap, TheFirstWaitOfAMigrationMovesThePlayerToTheWaitMap)
{
	// A wait map that exists: one that does not is replaced at the start.
	struct FLounge
	{
		// The registry is shared by the whole test program, so the destructor takes the map out
		// again and later tests do not find it. Lounge is declared before the cluster and is
		// therefore destroyed after it: the map exists for as long as any process could travel
		// there.
		FLounge() { FMapRegistry::Get().Register(TEXT("/Game/Maps/Lounge"), FMapDefinition()); }
		~FLounge() { FMapRegistry::Get().Unregister(TEXT("/Game/Maps/Lounge")); }
	} Lounge;
	// The setting is written as an object path, with the asset name after the dot. The queued
	// travel below has to be the package path without it, /Game/Maps/Lounge.
	FHostMigrationCluster Cluster(2, TEXT("ClientWaitMap=/Game/Maps/Lounge.Lounge"));
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	SetPings(Cluster, { 10.0f, 20.0f });
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Cluster.Client(1));
	Cluster.On(Cluster.Client(1), [&] { Found->StartMigration(); });
	EXPECT_EQ(Found->GetState(), EHostMigrationState::WaitingForHost);
	EXPECT_EQ(Found->GetQueuedTravelURL(), TEXT("/Game/Maps/Lounge"));
}

// ---------------------------------------------------------------------------------------------
// Becoming the host
// ---------------------------------------------------------------------------------------------

TEST(BecomeHost, TravelsWithTheKeptOptionsAtTheNewEpochAndAgesTheInactivePlayers)
{
	// With one client the list holds just that client, so it takes over at once and no wait comes
	// between the start and the checks.
	FHostMigrationCluster Cluster(1);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	FSimProcess& Me = Cluster.Client(0);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Me);
	FHostMigrationSubsystemState& State = Cluster.State(Me);
	// Three options, split at each question mark. The middle one has to be dropped as a whole and
	// named in the log, and the two around it must survive in their order.
	State.ReceivedSnapshot.HostURLOptions = TEXT("?Game=Arena?Evil=1#x?MaxPlayers=8");
	State.ReceivedSnapshot.InactivePlayers.SetNum(2);
	State.ReceivedSnapshot.InactivePlayers[0].SecondsLeft = 100.0f;
	State.ReceivedSnapshot.InactivePlayers[1].SecondsLeft = 3.0f;
	// Makes the inactive list 10 seconds old. The clock is read inside On so that it is the
	// client's own, the one the age is measured against when the snapshot is prepared.
	State.InactiveListTime = Cluster.On(Me, [] { return FPlatformTime::Seconds(); }) - 10.0;
	// The info is copied, changed and set back. At epoch 6 the election must go for 7, which shows
	// that the new epoch is counted from the match and is not simply 1.
	FHostMigrationInfo Info = Found->GetMigrationInfo();
	Info.Epoch = 6;
	Found->SetMigrationInfo(Info);
	Cluster.On(Me, [&] { Found->StartMigration(); });
	ASSERT_EQ(Found->GetState(), EHostMigrationState::BecomingHost);
	EXPECT_EQ(Found->GetQueuedTravelURL(), FString(FHostMigrationCluster::MapPath) + TEXT("?listen?Game=Arena?MaxPlayers=8"));
	EXPECT_TRUE(Me.LogContains(TEXT("Dropping the host URL option '?Evil=1#x'")));
	EXPECT_TRUE(Me.LogContains(*FString::Printf(TEXT("Becoming host for epoch 7 on %s"), FHostMigrationCluster::MapPath)));
	const FHostMigrationSnapshot& Restore = *State.RestoreSnapshot;
	EXPECT_EQ(Restore.Epoch, 7);
	// 100 s less the 10 s of age leaves 90, with a small tolerance for time that passes during the
	// call. The second player would be at 3 - 10 = -7 and is raised to 1 s, so that nobody's time
	// is already over when the new host starts. That value is a limit, hence the exact comparison.
	EXPECT_NEAR(Restore.InactivePlayers[0].SecondsLeft, 90.0f, 0.01f);
	EXPECT_EQ(Restore.InactivePlayers[1].SecondsLeft, 1.0f);
	EXPECT_TRUE(Found->IsRestorePending());
}

TEST(BecomeHost, AMapPathThatIsNoPlaceToTravelCountsAsNoSnapshot)
{
	FHostMigrationCluster Cluster(1);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	FSimProcess& Me = Cluster.Client(0);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Me);
	// A path that starts with an address would make the travel a connection to that machine
	// instead of opening a map. It has to end in the same failure as an empty path.
	Cluster.State(Me).ReceivedSnapshot.MapPath = TEXT("127.0.0.1:7777/Game/Maps/Arena");
	Cluster.On(Me, [&] { Found->StartMigration(); });
	EXPECT_EQ(Found->GetState(), EHostMigrationState::Failed);
	EXPECT_TRUE(Me.LogContains(TEXT("Host migration failed: no snapshot or successor list to migrate with")));
	// A failed migration still has to take the player somewhere: the game's default map is queued,
	// not the refused path.
	EXPECT_EQ(Found->GetQueuedTravelURL(), Cluster.On(Me, [] { return UGameMapsSettings::GetGameDefaultMap(); }));
}

TEST(BecomeHost, EpochSaturatesAtTheLargest)
{
	FHostMigrationCluster Cluster(1);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Cluster.Client(0));
	FHostMigrationInfo Info = Found->GetMigrationInfo();
	// One more than MAX_int32 would overflow, and a wrapped epoch would be negative and rank below
	// every earlier one. The new epoch therefore stays at the largest value, both in the subsystem
	// and in the snapshot to restore.
	Info.Epoch = MAX_int32;
	Found->SetMigrationInfo(Info);
	Cluster.On(Cluster.Client(0), [&] { Found->StartMigration(); });
	EXPECT_EQ(Found->GetNewEpoch(), MAX_int32);
	EXPECT_EQ(Cluster.State(Cluster.Client(0)).RestoreSnapshot->Epoch, MAX_int32);
}

// ---------------------------------------------------------------------------------------------
// Under loss: the first candidate is lost with the host
// ---------------------------------------------------------------------------------------------

namespace
{
	/** How Client1, the first candidate, goes with the host. */
	enum class ECandidateLoss : uint8
	{
		/** Crashes with it: the board keeps it Present, silent. */
		Crash,
		/** Quits with it: the board drops it at once. */
		Quit,
		/** Crashes while it loads the map as the new host: the board keeps its loading flag. */
		CrashWhileLoading,
	};

	// One row of the table: how Client1 is lost, how long Client2 may then take to start hosting,
	// and what the logs must show. The successor is Client2 and the follower is Client3.
	struct FUnderLossCase
	{
		const char* Name;
		ECandidateLoss Loss;
		/** Client3 cannot see the lobby. */
		bool bLastCannotSeeLobby;
		/** Seconds from Client2 leaving Running to its becoming the host. */
		double EarliestSeconds;
		double LatestSeconds;
		const TCHAR* SuccessorLine;
		// All of these must appear in Client3's log. The order in which they were logged is not
		// checked.
		TArray<const TCHAR*> FollowerLines;
		/** Never in the follower's log. */
		const TCHAR* FollowerNever;
	};

	class ElectionUnderLoss : public ::testing::TestWithParam<FUnderLossCase>
	{
	};

	// GoogleTest finds this by the type of its argument and uses it to print a case. Without it a
	// failure would show the raw bytes of the struct. It has to stay in the namespace of
	// FUnderLossCase to be found.
	void PrintTo(const FUnderLossCase& Case, std::ostream* Out) { *Out << Case.Name; }
}

TEST_P(ElectionUnderLoss, TheNextCandidateHostsWithinItsWaitAndTheOthersFollowIt)
{
	const FUnderLossCase& Case = GetParam();
	FHostMigrationCluster Cluster(3);
	ASSERT_TRUE(Cluster.StartMatch({ 10.0f, 20.0f, 30.0f })) << Cluster.Describe();
	Cluster.Sim().RunFor(2.0);
	FSimProcess& First = Cluster.Client(0);
	FSimProcess& Successor = Cluster.Client(1);
	FSimProcess& Follower = Cluster.Client(2);
	if (Case.bLastCannotSeeLobby)
	{
		// Hidden before the crash, so that Client3 has no view of the lobby from the start of its
		// election and must go by the addresses in its successor list.
		Cluster.Lobby().SetHidden(TEXT("Client3"), true);
	}
	UHostMigrationSubsystem* Next = Cluster.Subsystem(Successor);
	UHostMigrationSubsystem* Last = Cluster.Subsystem(Follower);
	// The limit on the whole recovery further down counts from here, before the crash, and so
	// includes the time it takes to notice the loss.
	const double Lost = Cluster.Sim().GetElapsed();
	Cluster.Sim().CrashProcess(Cluster.Host());
	switch (Case.Loss)
	{
	case ECandidateLoss::Crash: Cluster.Sim().CrashProcess(First); break;
	case ECandidateLoss::Quit: Cluster.Sim().QuitProcess(First); break;
	case ECandidateLoss::CrashWhileLoading:
	{
		// Its take-over load never ends; it dies with its loading flag up.
		Cluster.Sim().SetMapLoadDelay(First, 1000.0);
		UHostMigrationAdapter_TestLobby* FirstAdapter = Cluster.Adapter(First);
		ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return FirstAdapter->Calls.Contains(TEXT("PublishHostLoading 1")); }, 90.0)) << Cluster.Describe();
		Cluster.Sim().CrashProcess(First);
		break;
	}
	}
	// The wait is timed from the moment Client2 stops running the match, not from the crash. How
	// long it takes to notice a dead host is a separate matter and would blur the bounds.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Next->GetState() != EHostMigrationState::Running; }, 90.0)) << Cluster.Describe();
	const double Started = Cluster.Sim().GetElapsed();
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Next->GetState() == EHostMigrationState::BecomingHost; }, 200.0)) << Cluster.Describe();
	const double Waited = Cluster.Sim().GetElapsed() - Started;
	EXPECT_GE(Waited, Case.EarliestSeconds);
	EXPECT_LE(Waited, Case.LatestSeconds);
	EXPECT_TRUE(Successor.LogContains(Case.SuccessorLine)) << TCHAR_TO_UTF8(Case.SuccessorLine);
	EXPECT_EQ(Next->GetNewEpoch(), 1);

	// One host: the second candidate, serving the last player.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&]
		{
			// Both being in Running is not enough, since each could be in a match of its own. The
			// new host must also count exactly one remote player, which is Client3, as Client1 is
			// dead.
			return Next->GetState() == EHostMigrationState::Running && Last->GetState() == EHostMigrationState::Running
				&& Cluster.On(Successor, [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); }) == 1;
		}, 250.0 - (Cluster.Sim().GetElapsed() - Lost))) << Cluster.Describe();
	EXPECT_EQ(Next->GetEpoch(), 1);
	// A player who returns after the grace period hears of the epoch with the host's next send.
	EXPECT_TRUE(Cluster.Sim().RunUntil([&] { return Last->GetEpoch() == 1; }, 3.5)) << Cluster.Describe();
	// Shows that Client3 really plays as a client and did not end up hosting or playing alone.
	EXPECT_EQ(Cluster.On(Follower, [] { return FHostMigrationCluster::WorldOf()->GetNetMode(); }), NM_Client);
	for (const TCHAR* Line : Case.FollowerLines)
	{
		EXPECT_TRUE(Follower.LogContains(Line)) << TCHAR_TO_UTF8(Line);
	}
	if (Case.FollowerNever != nullptr)
	{
		EXPECT_FALSE(Follower.LogContains(Case.FollowerNever)) << TCHAR_TO_UTF8(Case.FollowerNever);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, ElectionUnderLoss,
	::testing::Values(
		// The board keeps a crashed candidate Present: it is waited for CandidateTimeout, then skipped.
		FUnderLossCase{ "CandidateOneCrashesToo", ECandidateLoss::Crash, false, 12.0, 12.55, TEXT("Waiting for Client1 to host epoch 1"),
			{ TEXT("Candidate timed out"), TEXT("Client2 is hosting epoch 1 at 10.0.0.4:7777") }, nullptr },
		FUnderLossCase{ "CandidateOneQuitsToo", ECandidateLoss::Quit, false, 0.0, 0.05, TEXT("Candidate Client1 unavailable, skipping"),
			{ TEXT("Candidate Client1 unavailable, skipping"), TEXT("Client2 is hosting epoch 1 at 10.0.0.4:7777") }, TEXT("Candidate timed out") },
		// Its loading flag stays up after it died: it holds the election for MaxCandidateLoadTime, no longer.
		FUnderLossCase{ "CandidateOneCrashesWhileLoading", ECandidateLoss::CrashWhileLoading, false, 90.0, 90.55, TEXT("Client1 is still loading the map; waiting up to"),
			{ TEXT("Client1 is still loading the map; waiting up to"), TEXT("Client2 is hosting epoch 1 at 10.0.0.4:7777") }, nullptr },
		// Without the lobby, each candidate gets one attempt per direct address once its wait is over.
		FUnderLossCase{ "CandidateOneCrashesTooAndTheLastCannotSeeTheLobby", ECandidateLoss::Crash, true, 12.0, 12.55, TEXT("Waiting for Client1 to host epoch 1"),
			{ TEXT("Not in the lobby, so Client1 cannot be seen there; connecting to it directly (10.0.0.3:7777)"), TEXT("Connecting to 10.0.0.3:7777 (attempt 1)"),
				TEXT("Could not connect to 10.0.0.3:7777 after 1 attempts; trying the next candidate"),
				TEXT("Not in the lobby, so Client2 cannot be seen there; connecting to it directly (10.0.0.4:7777)"), TEXT("Connected to 10.0.0.4:7777") },
			TEXT("Connecting to 10.0.0.3:7777 (attempt 2)") }),
	[](const ::testing::TestParamInfo<FUnderLossCase>& Info) { return std::string(Info.param.Name); });

TEST(DirectConnection, ARefusedAddressIsGivenUpAtOnceWithNoRetriesAllowed)
{
	// MaxReconnectAttempts 0 still gives every address one attempt; one that cannot be travelled to gets none.
	FHostMigrationCluster Cluster(2, TEXT("MaxReconnectAttempts=0"));
	// The address is changed after the match has started, since it is the host that sends the
	// list. Client2 then loses both the host and Client1, and is itself the next candidate after
	// the bad address.
	ASSERT_TRUE(Cluster.StartMatch({ 10.0f, 20.0f })) << Cluster.Describe();
	FSimProcess& Last = Cluster.Client(1);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Last);
	Cluster.Lobby().SetHidden(TEXT("Client2"), true);
	// The first candidate's address, as the host named it, is no address to travel to.
	FHostMigrationInfo Info = Found->GetMigrationInfo();
	// These two checks guard the lines below: the address to spoil must be that of Client1, the
	// first candidate, and not Client2's own.
	ASSERT_EQ(Info.Successors.Num(), 2);
	ASSERT_EQ(Info.Successors[0].NetId.ToString(), TEXT("Client1"));
	Info.Successors[0].IpAddress = TEXT("10.0.0.3?game=Other");
	Found->SetMigrationInfo(Info);
	Cluster.Sim().CrashProcess(Cluster.Host());
	Cluster.Sim().CrashProcess(Cluster.Client(0));
	// The limit covers noticing the loss and waiting for Client1 first, because a direct
	// connection is tried only once that wait is over. After the refusal 10 s are enough, as no
	// retry may follow.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Last.LogContains(TEXT("Not connecting to")); }, 90.0)) << Cluster.Describe();
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Found->GetState() == EHostMigrationState::BecomingHost; }, 10.0)) << Cluster.Describe();
	// Exactly one line: a refused address must not be tried again. The line that gives it up still
	// speaks of 1 attempts, although no connection was opened.
	EXPECT_EQ(Last.CountLogLines(TEXT("Not connecting to")), 1);
	EXPECT_TRUE(Last.LogContains(TEXT("after 1 attempts; trying the next candidate")));
}

TEST(CompetingHosts, MorePlayersRankFirstThenTheEarlierCandidateThenTheHigherEpochThenTheSmallerKey)
{
	FHostMigrationCluster Cluster(3);
	ASSERT_TRUE(Cluster.StartMatch({ 10.0f, 20.0f, 30.0f })) << Cluster.Describe();
	// Client3 has lost its host: the candidate order is the successor list, Client1 first.
	UHostMigrationSubsystem* Judge = Cluster.Subsystem(Cluster.Client(2));
	Cluster.On(Cluster.Client(2), [&] { Judge->StartMigration(); });
	// Builds an announcement with epoch 1 and 2 players unless told otherwise, so a row names just
	// the values that decide it. The address is the same for all and takes no part in the ranking.
	auto Host = [](const TCHAR* Key, int32 Epoch = 1, int32 NumPlayers = 2)
	{
		FHostMigrationAnnouncement Announcement;
		Announcement.HostKey = Key;
		Announcement.Address = TEXT("10.0.0.9:7777");
		Announcement.Epoch = Epoch;
		Announcement.NumPlayers = NumPlayers;
		return Announcement;
	};
	// The rows pit one rule against the next. Aaron would come before Client3 by key, so that row
	// shows that being listed counts first. alpha against Beta shows that case is ignored: by
	// character code B (66) would come before a (97).
	const struct
	{
		const char* Name;
		FHostMigrationAnnouncement Better;
		FHostMigrationAnnouncement Worse;
	} Cases[] = {
		{ "more players before a higher epoch", Host(TEXT("Client1"), 1, 3), Host(TEXT("Client3"), 2, 1) },
		{ "more players", Host(TEXT("Client3"), 1, 3), Host(TEXT("Client1"), 1, 2) },
		{ "a tie goes to the earlier candidate", Host(TEXT("Client1")), Host(TEXT("Client2")) },
		{ "a tie goes to the earlier candidate, any case", Host(TEXT("client2")), Host(TEXT("CLIENT3")) },
		{ "the earlier candidate before a higher epoch", Host(TEXT("Client1"), 1), Host(TEXT("Client2"), 2) },
		{ "a listed host before an unlisted one", Host(TEXT("Client3")), Host(TEXT("Aaron")) },
		{ "a listed host before an unlisted one of a higher epoch", Host(TEXT("Client3"), 1), Host(TEXT("Aaron"), 3) },
		{ "of one place in the list, the higher epoch", Host(TEXT("Beta"), 2), Host(TEXT("alpha"), 1) },
		{ "two unlisted by key, case ignored", Host(TEXT("alpha")), Host(TEXT("Beta")) },
	};
	for (const auto& Case : Cases)
	{
		// Both directions are checked, because two hosts that compare each other must agree on who
		// gives way. If each found itself better, neither would yield, and if neither did, the tie
		// would stand.
		EXPECT_TRUE(Judge->IsBetterHost(Case.Better, Case.Worse)) << Case.Name;
		EXPECT_FALSE(Judge->IsBetterHost(Case.Worse, Case.Better)) << Case.Name;
	}
	EXPECT_FALSE(Judge->IsBetterHost(Host(TEXT("Client2")), Host(TEXT("client2")))) << "never above itself";
}

TEST(CompetingHosts, ARivalCountsOnlyThePlayersOfThisMatchItCouldHave)
{
	FHostMigrationCluster Cluster(3);
	ASSERT_TRUE(Cluster.StartMatch({ 10.0f, 20.0f, 30.0f })) << Cluster.Describe();
	// Client2 judges a rival with the successor list Client1, Client2, Client3.
	FSimProcess& Judge = Cluster.Client(1);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Judge);
	ASSERT_EQ(SuccessorNames(Found->GetMigrationInfo()), (TArray<FString>{ TEXT("Client1"), TEXT("Client2"), TEXT("Client3") }));
	// A copy, because the lambdas in the table use it later, after a case may have changed the
	// subsystem's state.
	const FUniqueNetIdRepl Client1 = Found->GetMigrationInfo().Successors[0].NetId;
	// Client2 judges, so at most Client1 and Client3 are left for a rival to serve, which is the 2
	// for a stranger. If Client3 is the rival, Client1 alone remains, and each of the next three
	// rows takes Client1 away for another reason and comes to 0.
	const struct
	{
		const char* Name;
		const TCHAR* Rival;
		TFunction<void(TArray<FUniqueNetIdRepl>& Served)> Setup;
		int32 Expected;
	} Cases[] = {
		{ "a stranger could have the two others", TEXT("Stranger"), [](TArray<FUniqueNetIdRepl>&) {}, 2 },
		{ "a listed rival is not its own player", TEXT("Client3"), [](TArray<FUniqueNetIdRepl>&) {}, 1 },
		{ "nor one this host serves", TEXT("Client3"), [&](TArray<FUniqueNetIdRepl>& Served) { Served.Add(Client1); }, 0 },
		{ "nor the lost host", TEXT("Client3"), [&](TArray<FUniqueNetIdRepl>&) { Cluster.State(Judge).LostHostId = Client1; }, 0 },
		{ "nor one that left the lobby", TEXT("Client3"),
			[&](TArray<FUniqueNetIdRepl>&) { Cluster.Lobby().Set(TEXT("Client1"), [](FHostMigrationTestLobby::FMember& Member) { Member.Presence = EHostMigrationPresence::Gone; }); }, 0 },
		// The election's list and the successor list then name the same players: each counts once.
		{ "during an election each player once", TEXT("Stranger"), [&](TArray<FUniqueNetIdRepl>&) { Cluster.On(Judge, [&] { Found->StartMigration(); }); }, 2 },
	};
	for (const auto& Case : Cases)
	{
		TArray<FUniqueNetIdRepl> Served;
		Case.Setup(Served);
		EXPECT_EQ(Cluster.On(Judge, [&] { return Found->CountPlayersARivalCouldServe(Case.Rival, Served); }), Case.Expected) << Case.Name;
		// Undoes what the rows above may have set, so that each starts from the same match. A
		// started election is not undone here, so the row that starts one has to stay last.
		Cluster.State(Judge).LostHostId = FUniqueNetIdRepl();
		Cluster.Lobby().Set(TEXT("Client1"), [](FHostMigrationTestLobby::FMember& Member) { Member.Presence = EHostMigrationPresence::Present; });
	}
}

TEST(CompetingHosts, OnlyAPlayerOfThisMatchCompetes)
{
	FHostMigrationCluster Cluster(3);
	ASSERT_TRUE(Cluster.StartMatch({ 10.0f, 20.0f, 30.0f })) << Cluster.Describe();
	FSimProcess& Judge = Cluster.Client(1);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Judge);
	// A lobby member that never played here claims the same as Client3, and one member says it plays on each.
	for (const TCHAR* Rival : { TEXT("Stranger"), TEXT("Client3") })
	{
		// Both rivals claim 99 players at epoch 1, so nothing in their own announcements tells
		// them apart. The difference has to come from the successor list, which holds Client3 and
		// not Stranger.
		Cluster.Lobby().Set(Rival, [](FHostMigrationTestLobby::FMember& Member)
			{
				Member.Address = TEXT("10.0.0.9:7777");
				Member.Epoch = 1;
				Member.NumPlayers = 99;
			});
	}
	// The returned lambda keeps the pointer, not the text, so the rival has to be a string literal
	// or something else that outlives the call.
	const auto PlaysOn = [](const TCHAR* Rival) { return [Rival](FHostMigrationTestLobby::FMember& Member) { Member.PlaysOn = Rival; Member.PlaysOnEpoch = 1; }; };
	Cluster.Lobby().Set(TEXT("Client1"), PlaysOn(TEXT("Client3")));
	Cluster.Lobby().Set(TEXT("Guest"), PlaysOn(TEXT("Stranger")));
	Cluster.On(Judge, [&] { Found->CheckForCompetingHosts(FHostMigrationCluster::WorldOf()); });
	// The warning counts 1 player, Client1, which says it plays on Client3, and not the 99
	// claimed. Guest says the same of Stranger, yet that makes no competitor of it.
	EXPECT_TRUE(Judge.LogContains(TEXT("Competing host Client3 at 10.0.0.9:7777 (epoch 1, 1 players)"))) << Cluster.Describe();
	EXPECT_FALSE(Judge.LogContains(TEXT("Competing host Stranger")));
}

TEST(CompetingHosts, ARivalIsJudgedByThePlayersThatSayTheyPlayOnItNeverByItsClaim)
{
	FHostMigrationCluster Cluster(3);
	ASSERT_TRUE(Cluster.StartMatch({ 10.0f, 20.0f, 30.0f })) << Cluster.Describe();
	// Client2, a client of epoch 0 with no players of its own, judges each rival as a host would.
	FSimProcess& Judge = Cluster.Client(1);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Judge);
	using FMember = FHostMigrationTestLobby::FMember;
	// Captures by value, as the lambda that is returned runs after this one has ended. PlaysOn
	// below does the same.
	const auto Announce = [](int32 Epoch, int32 Claimed) { return [=](FMember& Member) { Member.Address = TEXT("10.0.0.9:7777"); Member.Epoch = Epoch; Member.NumPlayers = Claimed; }; };
	const auto PlaysOn = [](const TCHAR* Host, int32 Epoch) { return [=](FMember& Member) { Member.PlaysOn = Host; Member.PlaysOnEpoch = Epoch; }; };
	// The players counted for a rival are members that name it and its epoch. In the second row
	// Client1 names Client3 at epoch 0, which makes 1 against our 0 and gives a warning. In the
	// third the rival announces epoch 1 while Client1 still says 0, so it counts for nobody and
	// there is none.
	const struct
	{
		const char* Name;
		const TCHAR* Rival;
		TFunction<void(FMember&)> Rivals;
		/** Client1's own value, when it is set. */
		TFunction<void(FMember&)> Client1;
		/** The warning the check gives, or null for none. */
		const TCHAR* Competing;
		/** Client3 is a player the judge awaits, as it would after a take-over, with this of its own values. */
		TFunction<void(FMember&)> AwaitedClient3 = nullptr;
	} Cases[] = {
		{ "a claim at our epoch counts for nothing", TEXT("Client3"), Announce(0, 99), nullptr, nullptr },
		{ "a member that says it plays there counts", TEXT("Client3"), Announce(0, 0), PlaysOn(TEXT("Client3"), 0), TEXT("Competing host Client3 at 10.0.0.9:7777 (epoch 0, 1 players) vs us (epoch 0, 0 players)") },
		{ "one playing there at another epoch does not", TEXT("Client3"), Announce(1, 99), PlaysOn(TEXT("Client3"), 0), nullptr },
		{ "nor the rival's word of itself", TEXT("Client3"), [&](FMember& Member) { Announce(1, 99)(Member); PlaysOn(TEXT("Client3"), 1)(Member); }, nullptr, nullptr },
		{ "nobody against nobody at one epoch still competes", TEXT("Client1"), Announce(0, 0), PlaysOn(TEXT("Client1"), 0), TEXT("Competing host Client1 at 10.0.0.9:7777 (epoch 0, 0 players) vs us (epoch 0, 0 players)") },
		{ "nobody against nobody at another epoch does not", TEXT("Client1"), Announce(1, 99), PlaysOn(TEXT("Client1"), 1), nullptr },
		{ "nobody against one we await", TEXT("Client1"), Announce(0, 0), PlaysOn(TEXT("Client1"), 0), nullptr, [](FMember& Member) { Member.PlaysOn.Empty(); } },
		{ "nor one we await that plays elsewhere", TEXT("Client1"), Announce(0, 0), PlaysOn(TEXT("Client1"), 0),
			TEXT("Competing host Client1 at 10.0.0.9:7777 (epoch 0, 0 players) vs us (epoch 0, 0 players)"), PlaysOn(TEXT("Host"), 0) },
		{ "nor one we await that left the lobby", TEXT("Client1"), Announce(0, 0), PlaysOn(TEXT("Client1"), 0),
			TEXT("Competing host Client1 at 10.0.0.9:7777 (epoch 0, 0 players) vs us (epoch 0, 0 players)"),
			[](FMember& Member) { Member.PlaysOn.Empty(); Member.Presence = EHostMigrationPresence::Gone; } },
	};
	const auto Check = [&] { Cluster.On(Judge, [&] { Found->CheckForCompetingHosts(FHostMigrationCluster::WorldOf()); }); };
	for (const auto& Case : Cases)
	{
		// The log grows through the whole table and several rows expect the very same line, so
		// finding the text would prove nothing. The counts before and after the check show what
		// this row added.
		const int32 Before = Judge.CountLogLines(TEXT("Competing host"));
		const int32 BeforeThis = Case.Competing != nullptr ? Judge.CountLogLines(Case.Competing) : 0;
		// The rival's values are set first and Client1's after them. Where the rival is Client1,
		// both edits land on the same member, which then announces a match and says it plays on
		// it.
		Cluster.Lobby().Set(Case.Rival, Case.Rivals);
		if (Case.Client1) { Cluster.Lobby().Set(TEXT("Client1"), Case.Client1); }
		if (Case.AwaitedClient3)
		{
			// Index 2 is Client3, the last in the successor list. An awaited player counts for our
			// side as long as it is in the lobby and does not say that it plays elsewhere.
			Cluster.State(Judge).AwaitedPlayers = { Found->GetMigrationInfo().Successors[2].NetId };
			Cluster.Lobby().Set(TEXT("Client3"), Case.AwaitedClient3);
		}
		Check();
		if (Case.Competing != nullptr)
		{
			EXPECT_EQ(Judge.CountLogLines(Case.Competing), BeforeThis + 1) << Case.Name << Cluster.Describe();
		}
		// Counts competitors of any name, so a row also fails if the wrong rival is warned of, or
		// if a second one is.
		EXPECT_EQ(Judge.CountLogLines(TEXT("Competing host")), Before + (Case.Competing != nullptr ? 1 : 0)) << Case.Name;
		// Back to the match as it plays, and a check that forgets the competitor.
		for (const TCHAR* Key : { TEXT("Client1"), TEXT("Client3") })
		{
			// Without an address there is no announcement, so the epoch and the claimed players
			// left on the member do no harm. This and the reset of the awaited players must come
			// before the last check, which would otherwise still see the rival.
			Cluster.Lobby().Set(Key, [](FMember& Member) { Member.Address.Empty(); Member.PlaysOn = TEXT("Host"); Member.PlaysOnEpoch = 0; Member.Presence = EHostMigrationPresence::Present; });
		}
		Cluster.State(Judge).AwaitedPlayers.Reset();
		Check();
	}
	EXPECT_EQ(Found->GetState(), EHostMigrationState::Running) << "a competitor seen once is only warned of";
}

TEST(ElectionMigrationInfo, ArrivingMidElectionItLeavesTheSuccessorListAlone)
{
	FHostMigrationCluster Cluster(2);
	ASSERT_TRUE(Cluster.StartMatch({ 10.0f, 20.0f })) << Cluster.Describe();
	FSimProcess& Waiter = Cluster.Client(1);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Waiter);
	const TArray<FString> Before = SuccessorNames(Found->GetMigrationInfo());
	ASSERT_EQ(Before, (TArray<FString>{ TEXT("Client1"), TEXT("Client2") }));
	Cluster.On(Waiter, [&] { Found->StartMigration(); });
	ASSERT_EQ(Found->GetState(), EHostMigrationState::WaitingForHost);
	// The old host, still sending, names another order and epoch; the election goes on with the one it started from.
	FHostMigrationInfo Other = Found->GetMigrationInfo();
	// Both the order and the epoch differ from what Client2 holds, so taking over either of them
	// would show. With the order swapped Client2 would be first and stop waiting for Client1.
	Swap(Other.Successors[0], Other.Successors[1]);
	Other.Epoch = 7;
	Cluster.On(Waiter, [&] { Found->ReceiveMigrationInfo(Other); });
	EXPECT_EQ(SuccessorNames(Found->GetMigrationInfo()), Before);
	// The epoch stays at 0 and the election at 1. Had the 7 been accepted, this client would elect
	// epoch 8 while the others go for 1, and they would no longer agree on the host.
	EXPECT_EQ(Found->GetEpoch(), 0);
	EXPECT_EQ(Found->GetNewEpoch(), 1);
	EXPECT_EQ(Found->GetState(), EHostMigrationState::WaitingForHost);
}
