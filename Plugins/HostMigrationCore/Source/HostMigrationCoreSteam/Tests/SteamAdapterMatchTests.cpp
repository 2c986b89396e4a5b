// The Steam adapter under the running host-migration subsystem: games share one lobby, play a match
// and lose their host. The lobby's heartbeat tells a host that is still running from one that
// stopped, a successor that says it is loading its map is waited for, and of two successors that
// both host the new epoch (the network was split) the weaker yields with its players.
#include "HostMigrationAdapter_Steam.h"
#include "AdapterMatch.h"
#include "HostMigrationSubsystem.h"
#include "Online/CoreOnline.h"
#include "SteamAdapterWorld.h"
#include "steam/steam_api.h"
#include <gtest/gtest.h>

namespace
{
	FUniqueNetIdRepl SteamNetId(const FString& Id) { return FUniqueNetIdRepl(FUniqueNetIdString::Create(Id, FName(TEXT("STEAM")))); }

	struct FSteamMatchTraits
	{
		using FWorld = FSteamAdapterWorld;
		using FLobby = CSteamID;

		static void KeepCrashedMembers(FWorld& World) { World.Network().SetCrashTimeout(600.0); }

		static void OpenLobby(FWorld& World, int32 NumMembers, FLobby& OutLobby)
		{
			OutLobby = World.CreateLobby(0);
			for (int32 Index = 1; Index < NumMembers; ++Index) { World.Join(Index, OutLobby); }
		}

		static FUniqueNetIdRepl NetId(FWorld& World, int32 Index) { return SteamNetId(World.UserText(Index)); }
		static bool IsMember(FWorld& World, const FLobby& Lobby, int32 Index) { return World.Network().GetLobbyMembers(Lobby).Contains(World.User(Index)); }
		static FString HostAddress(FWorld& World, int32 Index) { return TEXT("steam.") + World.UserText(Index); }

		/** Steam knows one address of a member's own. */
		static FString OwnAddress(FWorld& World, int32 Member, int32) { return HostAddress(World, Member); }

		static void ForgeAnnouncement(FWorld& World, const FLobby& Lobby, int32 Member, const FString& Address, const FString& Epoch, const FString& Players)
		{
			World.SetMemberData(Member, Lobby, TEXT("hm_addr"), Address);
			World.SetMemberData(Member, Lobby, TEXT("hm_epoch"), Epoch);
			World.SetMemberData(Member, Lobby, TEXT("hm_players"), Players);
		}

		static int32 OwnerOf(FWorld& World, const FLobby& Lobby)
		{
			for (int32 Index = 0; Index < 8; ++Index) { if (World.Network().GetLobbyOwner(Lobby) == World.User(Index)) { return Index; } }
			return INDEX_NONE;
		}

		/** The member's "hm_loading" is empty. */
		static void ExpectLoadingCleared(FWorld& World, const FLobby& Lobby, int32, int32 Member, const FHostMigrationCandidate&)
		{
			EXPECT_EQ(World.Network().GetLobbyMemberData(Lobby, World.User(Member), TEXT("hm_loading")), FString());
		}
	};

	using FMatch = TAdapterMatch<FSteamMatchTraits>;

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
}

TEST(SteamAdapterMatch, AHostThatStopsBeatingIsMigratedFromAfterTheTimeOutAndOneThatBeatsIsRejoined)
{
	FMatch::HeartbeatTellsARunningHostFromAStoppedOne();
}

TEST(SteamAdapterMatch, ASuccessorStillLoadingIsWaitedForAndCountsAsReadyOnceItAnnounces)
{
	FMatch::ALoadingSuccessorIsWaitedForUntilItAnnounces();
}

TEST(SteamAdapterMatch, AClientsForgedAnnouncementMovesNeitherThePlayersNorTheLobby)
{
	FMatch::AForgedAnnouncementMovesNeitherThePlayersNorTheLobby();
}

TEST(SteamAdapterMatch, AForgedEpochDuringAnElectionIsNotFollowed)
{
	FMatch::AForgedEpochDuringAnElectionIsNotFollowed();
}

TEST(SteamAdapterMatch, AnOwnerHandsTheLobbyOnlyToTheHostItPlaysOnWhichRewritesTheSessionKeys)
{
	FSteamAdapterWorld World(3);
	const CSteamID Lobby = World.CreateLobby(0);
	World.Join(1, Lobby);
	World.Join(2, Lobby);
	const FString A = World.UserText(0), B = World.UserText(1), C = World.UserText(2);
	FMatch::JoinMatch(World, 1, 0);
	// The session keys still name B, and C announces the newest epoch there can be at its own address.
	World.Network().WriteLobbyDataRaw(Lobby, TEXT("P2PADDR"), TEXT("steam.") + B);
	World.Network().WriteLobbyDataRaw(Lobby, TEXT("OWNINGID"), B);
	FSteamMatchTraits::ForgeAnnouncement(World, Lobby, 2, FSteamMatchTraits::HostAddress(World, 2), TEXT("2147483647"), TEXT("99"));
	// The host hands the lobby to its client B; Steam refuses B's first requests to give it back.
	World.Run(0, [&] { SteamMatchmaking()->SetLobbyOwner(Lobby, World.User(1)); });
	World.Sim.GetFaults().FailCall(TEXT("ISteamMatchmaking::SetLobbyOwner"), 2);
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.Network().GetLobbyOwner(Lobby) == World.User(0); }, 6.0));
	EXPECT_GE(World.Network().GetCallCount(World.Process(1), TEXT("ISteamMatchmaking::SetLobbyOwner")), 3);
	EXPECT_EQ(World.CountLog(1, TEXT("Steam adapter: handed lobby ownership to the host ") + A), 1);
	EXPECT_EQ(World.CountLog(1, TEXT("Steam adapter: handed lobby ownership to the host ") + C), 0);
	World.Sim.RunFor(2.5);
	EXPECT_EQ(World.Network().GetLobbyData(Lobby, TEXT("P2PADDR")), TEXT("steam.") + A);
	EXPECT_EQ(World.Network().GetLobbyData(Lobby, TEXT("OWNINGID")), A);
	EXPECT_EQ(World.Network().GetLobbyData(Lobby, TEXT("OWNINGNAME")), FString()) << "a key that does not exist is never created";
	EXPECT_EQ(World.CountLog(0, TEXT("Steam adapter: the lobby's session address now points at this host")), 1);
	EXPECT_EQ(World.Network().GetLobbyOwner(Lobby), World.User(0));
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
	FMatch::JoinMatch(World, 1, 0, TEXT("steam.") + World.UserText(0));
	FMatch::JoinMatch(World, 2, 0, TEXT("steam.") + World.UserText(0));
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
		return World.Run(3 - Successor, [] { return FMatch::GameWorld()->GetNetMode() == NM_Client && FSteamAdapterWorld::Subsystem()->GetState() == EHostMigrationState::Running; })
			&& World.Run(3 - Successor, [] { return FSteamAdapterWorld::Subsystem()->GetHostAddress(); }) == TEXT("steam.") + First;
	}, 30.0));
}

TEST(SteamAdapterMatch, NoPlayerFollowsAForgedAnnouncementWhenTheHostIsLost)
{
	FSteamAdapterWorld World(4, /*bListen*/ true, FString(), /*bSteamSockets*/ true);
	const CSteamID Lobby = World.CreateLobby(0);
	for (int32 Index = 1; Index < 4; ++Index) { World.Join(Index, Lobby); }
	for (int32 Index = 1; Index < 4; ++Index) { FMatch::JoinMatch(World, Index, 0, TEXT("steam.") + World.UserText(0)); }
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
	ASSERT_TRUE(World.Sim.RunUntil([&] { return FMatch::StateOf(World, Waiter) == EHostMigrationState::WaitingForHost; }, 75.0));
	World.SetMemberData(Forger, Lobby, TEXT("hm_addr"), FString::Printf(TEXT("steam.%s?listen"), *World.UserText(Forger)));

	const FString SuccessorAddress = TEXT("steam.") + World.UserText(Successor);
	ASSERT_TRUE(World.Sim.RunUntil([&] {
		return FMatch::StateOf(World, Waiter) == EHostMigrationState::Running && World.Run(Waiter, [] { return FSteamAdapterWorld::Subsystem()->GetHostAddress(); }) == SuccessorAddress;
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
	for (int32 Index = 1; Index < NumPlayers; ++Index) { FMatch::JoinMatch(World, Index, 0, TEXT("steam.") + World.UserText(0)); }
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
	const auto Remote = [&](int32 Index) { return World.Run(Index, [] { return FMatch::GameWorld() != nullptr && FMatch::GameWorld()->GetNetMode() == NM_ListenServer ? UHostMigrationSubsystem::CountRemotePlayers(FMatch::GameWorld()) : -1; }); };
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
			return World.Run(Index, [] { return FMatch::GameWorld()->GetNetMode() == NM_Client && FSteamAdapterWorld::Subsystem()->GetState() == EHostMigrationState::Running; })
				&& World.Run(Index, [] { return FSteamAdapterWorld::Subsystem()->GetHostAddress(); }) == RivalAddress;
		}, 20.0)) << "player " << Index;
	}
	EXPECT_EQ(World.CountLog(Rival, TEXT("Split brain: yielding")), 0);
	// The lobby's owner hands it on once it plays on the stronger host, within its 1 s tick.
	EXPECT_TRUE(World.Sim.RunUntil([&] { return World.Network().GetLobbyOwner(Lobby) == World.User(Rival); }, 2.0)) << Describe(World, NumPlayers);
	EXPECT_EQ(World.Network().GetLobbyMemberData(Lobby, World.User(Slow), TEXT("hm_addr")), FString()) << "the yielded host withdrew its announcement";
}
