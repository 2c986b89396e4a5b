// The Steam adapter under the running host-migration subsystem: games share one lobby, play a match
// and lose their host. The lobby's heartbeat tells a host that is still running from one that
// stopped, a successor that says it is loading its map is waited for, and of two successors that
// both host the new epoch (the network was split) the weaker yields with its players.
#include "HostMigrationAdapter_Steam.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "HostMigrationSubsystem.h"
#include "Online/CoreOnline.h"
#include "SteamAdapterWorld.h"
#include <gtest/gtest.h>

namespace
{
	UWorld* GameWorld() { return FSteamAdapterWorld::Subsystem()->GetGameInstance()->GetWorld(); }

	EHostMigrationState StateOf(FSteamAdapterWorld& World, int32 Index)
	{
		return World.Run(Index, [] { return FSteamAdapterWorld::Subsystem()->GetState(); });
	}

	/** The player travels to URL (a listen map, or the address of a host). */
	void Travel(FSteamAdapterWorld& World, int32 Index, const FString& URL)
	{
		World.Run(Index, [&] { GEngine->SetClientTravel(GameWorld(), *URL, TRAVEL_Absolute); });
	}

	/** The client joins the host's listen server (over IP, or at Address) and holds its first snapshot and successor list. */
	void JoinMatch(FSteamAdapterWorld& World, int32 Client, int32 Host, const FString& Address = FString())
	{
		Travel(World, Client, Address.IsEmpty() ? FString::Printf(TEXT("%s:%d"), *World.Process(Host).GetHostAddress(), FURL::DefaultPort) : Address);
		ASSERT_TRUE(World.Sim.RunUntil([&] {
			return World.Run(Client, [] {
				UHostMigrationSubsystem* Owner = FSteamAdapterWorld::Subsystem();
				return GameWorld() != nullptr && GameWorld()->GetNetMode() == NM_Client && Owner->GetAppliedSequence() >= 0 && !Owner->GetMigrationInfo().Successors.IsEmpty();
			});
		}, 20.0)) << "client " << Client;
	}

	/** The client's network notices a broken connection to its host. */
	void DropConnectionToHost(FSteamAdapterWorld& World, int32 Client)
	{
		World.Run(Client, [] {
			UNetDriver* Driver = GameWorld()->GetNetDriver();
			if (Driver != nullptr && Driver->ServerConnection != nullptr) { Driver->ServerConnection->Close(); }
		});
	}

	/** Every game's host-migration lines, for a failing check. */
	std::string Describe(FSteamAdapterWorld& World, int32 NumPlayers)
	{
		FString All;
		for (int32 Index = 0; Index < NumPlayers; ++Index)
		{
			All += FString::Printf(TEXT("--- %s (%s)\n"), *World.Process(Index).GetName(), *World.UserText(Index));
			for (const FString& Line : World.Process(Index).GetLogLines(TEXT("LogHostMigration"))) { All += Line + TEXT("\n"); }
		}
		return std::string(TCHAR_TO_UTF8(*All));
	}

	FUniqueNetIdRepl SteamNetId(const FString& Id) { return FUniqueNetIdRepl(FUniqueNetIdString::Create(Id, FName(TEXT("STEAM")))); }
}

TEST(SteamAdapterMatch, AHostThatStopsBeatingIsMigratedFromAfterTheTimeOutAndOneThatBeatsIsRejoined)
{
	for (const bool bHostBeats : { true, false })
	{
		SCOPED_TRACE(bHostBeats ? "the host beats" : "the host stopped");
		FSteamAdapterWorld World(2);
		// A crashed game stays in the lobby (Steam has not noticed yet).
		World.Network().SetCrashTimeout(600.0);
		const CSteamID Lobby = World.CreateLobby(0);
		World.Join(1, Lobby);
		JoinMatch(World, 1, 0);

		// Right after one of the host's beats, which the client reads from the lobby.
		const int32 Beat = World.Run(0, [] { return FSteamAdapterWorld::Subsystem()->GetHeartbeatCounter(); });
		ASSERT_TRUE(World.Sim.RunUntil([&] { return World.Run(0, [] { return FSteamAdapterWorld::Subsystem()->GetHeartbeatCounter(); }) != Beat; }, 10.0));
		const double BeatTime = World.Sim.Now();
		ASSERT_TRUE(World.Sim.RunUntil([&] {
			int32 Seen = 0;
			return World.Run(1, [&] { return FSteamAdapterWorld::Adapter()->GetHeartbeat(SteamNetId(World.UserText(0)), Seen); }) && Seen == Beat + 1;
		}, 3.0));
		if (!bHostBeats) { World.Sim.CrashProcess(World.Process(0)); }
		World.Sim.RunFor(3.0);
		DropConnectionToHost(World, 1);
		ASSERT_TRUE(World.Sim.RunUntil([&] { return StateOf(World, 1) == EHostMigrationState::RejoiningHost; }, 2.0))
			<< "a host present with a fresh heartbeat is rejoined first";
		EXPECT_EQ(World.CountLog(1, TEXT("but the host is still in the session; rejoining")), 1);

		if (bHostBeats)
		{
			ASSERT_TRUE(World.Sim.RunUntil([&] {
				return StateOf(World, 1) == EHostMigrationState::Running && World.Run(1, [] { return GameWorld()->GetNetMode() == NM_Client; });
			}, 15.0));
			World.Sim.RunFor(30.0);
			EXPECT_EQ(StateOf(World, 1), EHostMigrationState::Running);
			EXPECT_EQ(World.CountLog(1, TEXT("treating it as gone")), 0);
			continue;
		}
		ASSERT_TRUE(World.Sim.RunUntil([&] {
			const EHostMigrationState State = StateOf(World, 1);
			return State != EHostMigrationState::RejoiningHost && State != EHostMigrationState::Running;
		}, 25.0));
		// Stale after more than 15 s without a change the client saw (it reads the beat on its 3 s tick, the rejoin checks every 1 s).
		const double Silent = World.Sim.Now() - BeatTime;
		EXPECT_GT(Silent, 15.0);
		EXPECT_LE(Silent, 19.5);
		EXPECT_NE(StateOf(World, 1), EHostMigrationState::Failed);
		EXPECT_GE(World.CountLog(1, TEXT("The host has not updated its lobby heartbeat for")), 1);
		EXPECT_TRUE(World.Network().GetLobbyMembers(Lobby).Contains(World.User(0))) << "the host was still in the lobby";
		// The only successor carries the match on.
		EXPECT_TRUE(World.Sim.RunUntil([&] { return World.Run(1, [] { return GameWorld()->GetNetMode() == NM_ListenServer && FSteamAdapterWorld::Subsystem()->IsHosting(); }); }, 20.0));
	}
}

TEST(SteamAdapterMatch, ASuccessorStillLoadingIsWaitedForAndCountsAsReadyOnceItAnnounces)
{
	FSteamAdapterWorld World(3);
	const CSteamID Lobby = World.CreateLobby(0);
	World.Join(1, Lobby);
	World.Join(2, Lobby);
	JoinMatch(World, 1, 0);
	JoinMatch(World, 2, 0);
	// Whoever heads the successor list loads its map slowly; the other waits for it.
	const FString First = World.Run(1, [] { return FSteamAdapterWorld::Subsystem()->GetMigrationInfo().Successors[0].NetId.ToString(); });
	const int32 Successor = First == World.UserText(1) ? 1 : 2;
	const int32 Waiter = 3 - Successor;
	ASSERT_EQ(First, World.UserText(Successor));
	World.Sim.SetMapLoadDelay(World.Process(Successor), 40.0);

	World.Sim.CrashProcess(World.Process(0));
	ASSERT_TRUE(World.Sim.RunUntil([&] { return StateOf(World, Waiter) != EHostMigrationState::Running; }, 75.0));
	const double LostAt = World.Sim.Now();
	const int32 Epoch = World.Run(Waiter, [] { return FSteamAdapterWorld::Subsystem()->GetNewEpoch(); });
	const FString Hosting = FString::Printf(TEXT("%s is hosting epoch %d at steam.%s"), *First, Epoch, *First);
	bool bWaiterHosted = false;
	ASSERT_TRUE(World.Sim.RunUntil([&] {
		bWaiterHosted = bWaiterHosted || StateOf(World, Waiter) == EHostMigrationState::BecomingHost;
		return World.CountLog(Waiter, Hosting) > 0;
	}, 60.0));
	EXPECT_FALSE(bWaiterHosted) << "the waiter never gave up on the loading successor";
	EXPECT_GT(World.Sim.Now() - LostAt, 12.0) << "longer than a silent candidate is given";
	const int32 StillLoading = World.FindLog(Waiter, First + TEXT(" is still loading the map; waiting up to"));
	ASSERT_NE(StillLoading, INDEX_NONE);
	EXPECT_LT(StillLoading, World.FindLog(Waiter, Hosting));

	// Ready: the successor's "hm_loading" is empty and no longer counts as loading.
	EXPECT_EQ(World.Network().GetLobbyMemberData(Lobby, World.User(Successor), TEXT("hm_loading")), FString());
	FHostMigrationCandidate Candidate;
	Candidate.NetId = SteamNetId(First);
	EXPECT_FALSE(World.Run(Waiter, [&] { return FSteamAdapterWorld::Adapter()->IsCandidateLoading(Candidate, Epoch); }));
}

TEST(SteamAdapterMatch, TheElectedSuccessorLoadsAnnouncesAndTakesOverTheLobbyAndItsSessionKeys)
{
	FSteamAdapterWorld World(3, /*bListen*/ true, FString(), /*bSteamSockets*/ true);
	const CSteamID Lobby = World.CreateLobby(0);
	World.Join(1, Lobby);
	World.Join(2, Lobby);
	// The engine's session support keeps the host's address and name in the lobby.
	World.Network().WriteLobbyDataRaw(Lobby, TEXT("P2PADDR"), TEXT("steam.") + World.UserText(0));
	World.Network().WriteLobbyDataRaw(Lobby, TEXT("OWNINGID"), World.UserText(0));
	World.Network().WriteLobbyDataRaw(Lobby, TEXT("OWNINGNAME"), World.Network().GetPersonaName(World.User(0)));
	JoinMatch(World, 1, 0, TEXT("steam.") + World.UserText(0));
	JoinMatch(World, 2, 0, TEXT("steam.") + World.UserText(0));
	const FString First = World.Run(1, [] { return FSteamAdapterWorld::Subsystem()->GetMigrationInfo().Successors[0].NetId.ToString(); });
	const int32 Successor = First == World.UserText(1) ? 1 : 2;
	World.Sim.SetMapLoadDelay(World.Process(Successor), 5.0);

	World.Sim.CrashProcess(World.Process(0));
	// The successor says it is loading the new epoch's map, then announces itself ready.
	bool bSeenLoading = false;
	ASSERT_TRUE(World.Sim.RunUntil([&] {
		bSeenLoading = bSeenLoading || !World.Network().GetLobbyMemberData(Lobby, World.User(Successor), TEXT("hm_loading")).IsEmpty();
		return !World.Network().GetLobbyMemberData(Lobby, World.User(Successor), TEXT("hm_addr")).IsEmpty();
	}, 90.0));
	EXPECT_TRUE(bSeenLoading);
	EXPECT_EQ(World.Network().GetLobbyMemberData(Lobby, World.User(Successor), TEXT("hm_loading")), FString());
	EXPECT_EQ(World.Network().GetLobbyMemberData(Lobby, World.User(Successor), TEXT("hm_addr")), TEXT("steam.") + First);

	// Whoever owns the lobby now hands it to the successor, which points the session keys at itself.
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.Network().GetLobbyOwner(Lobby) == World.User(Successor); }, 30.0));
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.Network().GetLobbyData(Lobby, TEXT("P2PADDR")) == TEXT("steam.") + First; }, 5.0));
	EXPECT_EQ(World.Network().GetLobbyData(Lobby, TEXT("OWNINGID")), First);
	EXPECT_EQ(World.Network().GetLobbyData(Lobby, TEXT("OWNINGNAME")), World.Network().GetPersonaName(World.User(Successor)));
	EXPECT_EQ(World.CountLog(Successor, TEXT("Steam adapter: the lobby's session address now points at this host")), 1);
	// The other player returns to the successor at its announced address.
	EXPECT_TRUE(World.Sim.RunUntil([&] {
		return World.Run(3 - Successor, [] { return GameWorld()->GetNetMode() == NM_Client && FSteamAdapterWorld::Subsystem()->GetState() == EHostMigrationState::Running; })
			&& World.Run(3 - Successor, [] { return FSteamAdapterWorld::Subsystem()->GetHostAddress(); }) == TEXT("steam.") + First;
	}, 30.0));
}

TEST(SteamAdapterMatch, NoPlayerFollowsAForgedAnnouncementWhenTheHostIsLost)
{
	FSteamAdapterWorld World(4, /*bListen*/ true, FString(), /*bSteamSockets*/ true);
	const CSteamID Lobby = World.CreateLobby(0);
	for (int32 Index = 1; Index < 4; ++Index) { World.Join(Index, Lobby); }
	for (int32 Index = 1; Index < 4; ++Index) { JoinMatch(World, Index, 0, TEXT("steam.") + World.UserText(0)); }
	TArray<int32> Order;
	for (const FHostMigrationCandidate& Candidate : World.Run(1, [] { return FSteamAdapterWorld::Subsystem()->GetMigrationInfo().Successors; }))
	{
		for (int32 Index = 1; Index < 4; ++Index) { if (Candidate.NetId.ToString() == World.UserText(Index)) { Order.Add(Index); } }
	}
	ASSERT_EQ(Order.Num(), 3);
	// The last successor claims the newest epoch there can be, at the lost host's address (which
	// is not its own) and then at its own with a listen option; the first successor loads slowly.
	const int32 Successor = Order[0], Waiter = Order[1], Forger = Order[2];
	World.SetMemberData(Forger, Lobby, TEXT("hm_addr"), TEXT("steam.") + World.UserText(0));
	World.SetMemberData(Forger, Lobby, TEXT("hm_epoch"), TEXT("2147483647"));
	World.SetMemberData(Forger, Lobby, TEXT("hm_players"), TEXT("99"));
	World.Sim.SetMapLoadDelay(World.Process(Successor), 8.0);
	World.Sim.CrashProcess(World.Process(0));
	ASSERT_TRUE(World.Sim.RunUntil([&] { return StateOf(World, Waiter) == EHostMigrationState::WaitingForHost; }, 75.0));
	World.SetMemberData(Forger, Lobby, TEXT("hm_addr"), FString::Printf(TEXT("steam.%s?listen"), *World.UserText(Forger)));

	const FString SuccessorAddress = TEXT("steam.") + World.UserText(Successor);
	ASSERT_TRUE(World.Sim.RunUntil([&] {
		return StateOf(World, Waiter) == EHostMigrationState::Running && World.Run(Waiter, [] { return FSteamAdapterWorld::Subsystem()->GetHostAddress(); }) == SuccessorAddress;
	}, 60.0)) << Describe(World, 4);
	EXPECT_EQ(World.CountLog(Waiter, TEXT("is hosting epoch 2147483647")), 0);
	EXPECT_EQ(World.CountLog(Waiter, TEXT("LogHostMigration: Connecting to steam.") + World.UserText(0)), 0) << "never to the forged address";
	EXPECT_GE(World.CountLog(Waiter, TEXT("Steam adapter: ignoring the host announcement of member ") + World.UserText(Forger)), 1);
}

TEST(SteamAdapterMatch, OfTwoSuccessorsHostingOneEpochTheWeakerYieldsWithItsPlayersAndTheLobbyEndsOnTheStronger)
{
	// Six games over Steam sockets: A hosts the others.
	constexpr int32 NumPlayers = 6;
	FSteamAdapterWorld World(NumPlayers, /*bListen*/ true, FString(), /*bSteamSockets*/ true);
	const CSteamID Lobby = World.CreateLobby(0);
	for (int32 Index = 1; Index < NumPlayers; ++Index) { World.Join(Index, Lobby); }
	for (int32 Index = 1; Index < NumPlayers; ++Index) { JoinMatch(World, Index, 0, TEXT("steam.") + World.UserText(0)); }
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.Run(1, [] { return FSteamAdapterWorld::Subsystem()->GetMigrationInfo().Successors.Num(); }) == NumPlayers - 1; }, 10.0));
	World.Sim.RunFor(4.0);
	TArray<int32> Order;
	for (const FHostMigrationCandidate& Candidate : World.Run(1, [] { return FSteamAdapterWorld::Subsystem()->GetMigrationInfo().Successors; }))
	{
		for (int32 Index = 1; Index < NumPlayers; ++Index) { if (Candidate.NetId.ToString() == World.UserText(Index)) { Order.Add(Index); } }
	}
	ASSERT_EQ(Order.Num(), NumPlayers - 1);
	// The network splits as the host is lost: the first successor hosts the new epoch for the one
	// player who can reach it; the others cannot, give up on it and elect the second.
	const int32 Slow = Order[0], Rival = Order[1], Patient = Order[2];
	World.Sim.Partition({ &World.Process(Slow), &World.Process(Patient) }, { &World.Process(Rival), &World.Process(Order[3]), &World.Process(Order[4]) });
	const int32 Epoch = World.Run(1, [] { return FSteamAdapterWorld::Subsystem()->GetEpoch(); }) + 1;

	World.Sim.CrashProcess(World.Process(0));
	const FString SlowId = World.UserText(Slow), RivalId = World.UserText(Rival);
	const auto Remote = [&](int32 Index) { return World.Run(Index, [] { return GameWorld() != nullptr && GameWorld()->GetNetMode() == NM_ListenServer ? UHostMigrationSubsystem::CountRemotePlayers(GameWorld()) : -1; }); };
	ASSERT_TRUE(World.Sim.RunUntil([&] { return Remote(Slow) == 1 && Remote(Rival) == 2; }, 180.0)) << Describe(World, NumPlayers);
	ASSERT_EQ(World.Run(Rival, [] { return FSteamAdapterWorld::Subsystem()->GetEpoch(); }), Epoch);
	ASSERT_EQ(World.Run(Slow, [] { return FSteamAdapterWorld::Subsystem()->GetEpoch(); }), Epoch);
	World.Sim.Heal();
	const FString Yield = FString::Printf(TEXT("Split brain: yielding to %s at steam.%s (epoch %d); moving our players there"), *RivalId, *RivalId, Epoch);
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.CountLog(Slow, Yield) > 0; }, 30.0)) << Describe(World, NumPlayers);

	// Everyone ends on the stronger host, which never yields; so does the lobby's ownership.
	const FString RivalAddress = TEXT("steam.") + RivalId;
	ASSERT_TRUE(World.Sim.RunUntil([&] { return Remote(Rival) == NumPlayers - 2; }, 40.0)) << Describe(World, NumPlayers);
	for (const int32 Index : { Slow, Patient, Order[3], Order[4] })
	{
		EXPECT_TRUE(World.Sim.RunUntil([&] {
			return World.Run(Index, [] { return GameWorld()->GetNetMode() == NM_Client && FSteamAdapterWorld::Subsystem()->GetState() == EHostMigrationState::Running; })
				&& World.Run(Index, [] { return FSteamAdapterWorld::Subsystem()->GetHostAddress(); }) == RivalAddress;
		}, 20.0)) << "player " << Index;
	}
	EXPECT_EQ(World.CountLog(Rival, TEXT("Split brain: yielding")), 0);
	EXPECT_EQ(World.Network().GetLobbyOwner(Lobby), World.User(Rival));
	EXPECT_EQ(World.Network().GetLobbyMemberData(Lobby, World.User(Slow), TEXT("hm_addr")), FString()) << "the yielded host withdrew its announcement";
}
