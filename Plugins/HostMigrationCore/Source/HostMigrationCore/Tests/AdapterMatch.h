// Match stories a platform's adapter plays under the running host-migration subsystem: games share
// one lobby, play a match and lose their host. The story is the same on every platform; its test
// world and the few things that differ come from a traits type:
//
//   struct FTraits
//   {
//       using FWorld = ...;   // Run, Sim, Process, CountLog, FindLog; static Subsystem() and Adapter()
//       using FLobby = ...;   // the platform's lobby handle
//       /** The lobby service keeps a crashed game as a member (it has not noticed yet). */
//       static void KeepCrashedMembers(FWorld&);
//       /** The first player creates a lobby and the others up to NumMembers join it (a fatal failure when they cannot). */
//       static void OpenLobby(FWorld&, int32 NumMembers, FLobby& OutLobby);
//       /** The player's net id, as the successor list and the adapter name it. */
//       static FUniqueNetIdRepl NetId(FWorld&, int32 Index);
//       static bool IsMember(FWorld&, const FLobby&, int32 Index);
//       /** Where the player hosts, as the line announcing its epoch names it. */
//       static FString HostAddress(FWorld&, int32 Index);
//       /** After the member announced itself ready: what its loading mark now says to Observer. */
//       static void ExpectLoadingCleared(FWorld&, const FLobby&, int32 Observer, int32 Member, const FHostMigrationCandidate&);
//       /** The member writes a host announcement itself, as a hostile client would. */
//       static void ForgeAnnouncement(FWorld&, const FLobby&, int32 Member, const FString& Address, const FString& Epoch, const FString& Players);
//       /** An address the adapter takes as the member's own; Variant picks among them where the platform has several. */
//       static FString OwnAddress(FWorld&, int32 Member, int32 Variant);
//       /** The index of the lobby's owner (INDEX_NONE when no player owns it). */
//       static int32 OwnerOf(FWorld&, const FLobby&);
//       /** Optional, where the lobby keeps one: the match address it gives a player who joins. */
//       static FString LobbyMatchAddress(FWorld&, const FLobby&);
//       /** Optional, true where the world's net driver reaches a host at the address it announces. */
//       static constexpr bool bAnnouncedHostsAreReached = true;
//   };
//
//   TEST(MyAdapterMatch, ...) { TAdapterMatch<FTraits>::HeartbeatTellsARunningHostFromAStoppedOne(); }
#pragma once

#include "CoreMinimal.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "HostMigrationMemberKeys.h"
#include "HostMigrationSubsystem.h"
#include <gtest/gtest.h>

template <typename TraitsType>
struct TAdapterMatch
{
	using FWorld = typename TraitsType::FWorld;
	using FLobby = typename TraitsType::FLobby;

	/** Inside a process: its game world. */
	static UWorld* GameWorld() { return FWorld::Subsystem()->GetGameInstance()->GetWorld(); }

	static EHostMigrationState StateOf(FWorld& World, int32 Index)
	{
		return World.Run(Index, [] { return FWorld::Subsystem()->GetState(); });
	}

	/** The player travels to URL (a listen map, or the address of a host). */
	static void Travel(FWorld& World, int32 Index, const FString& URL)
	{
		World.Run(Index, [&] { GEngine->SetClientTravel(GameWorld(), *URL, TRAVEL_Absolute); });
	}

	/** The client joins the host's listen server (over IP, or at Address) and holds its first snapshot and successor list. */
	static void JoinMatch(FWorld& World, int32 Client, int32 Host, const FString& Address = FString())
	{
		Travel(World, Client, Address.IsEmpty() ? FString::Printf(TEXT("%s:%d"), *World.Process(Host).GetHostAddress(), FURL::DefaultPort) : Address);
		ASSERT_TRUE(World.Sim.RunUntil([&] {
			return World.Run(Client, [] {
				UHostMigrationSubsystem* Owner = FWorld::Subsystem();
				return GameWorld() != nullptr && GameWorld()->GetNetMode() == NM_Client && Owner->GetAppliedSequence() >= 0 && !Owner->GetMigrationInfo().Successors.IsEmpty();
			});
		}, 20.0)) << "client " << Client;
	}

	/** What the lobby gives a joining player as the match's address, where the platform's lobby keeps one. */
	static FString LobbyMatchAddress(FWorld& World, const FLobby& Lobby)
	{
		if constexpr (requires { TraitsType::LobbyMatchAddress(World, Lobby); }) { return TraitsType::LobbyMatchAddress(World, Lobby); }
		else { return FString(); }
	}

	/** Whether a player follows an announcement onto the host's match in this world. */
	static constexpr bool AnnouncedHostsAreReached()
	{
		if constexpr (requires { TraitsType::bAnnouncedHostsAreReached; }) { return TraitsType::bAnnouncedHostsAreReached; }
		else { return false; }
	}

	/**
	 * A client of a running host announces itself with the newest epoch there can be, then with the
	 * host's own epoch and with the next one, each with more players than the host has: the host
	 * keeps its players and its lobby (and the lobby's match address), and no client moves.
	 */
	static void AForgedAnnouncementMovesNeitherThePlayersNorTheLobby()
	{
		FWorld World(3);
		FLobby Lobby;
		ASSERT_NO_FATAL_FAILURE(OpenMatch(World, 3, Lobby));
		const FString HostAddress = World.Run(1, [] { return FWorld::Subsystem()->GetHostAddress(); });
		const int32 HostEpoch = World.Run(0, [] { return FWorld::Subsystem()->GetEpoch(); });
		const FString MatchAddress = LobbyMatchAddress(World, Lobby);
		const auto RemotePlayers = [&] { return World.Run(0, [] { return UHostMigrationSubsystem::CountRemotePlayers(GameWorld()); }); };
		ASSERT_EQ(RemotePlayers(), 2);
		for (const int32 Epoch : { MAX_int32, HostEpoch, HostEpoch + 1 })
		{
			SCOPED_TRACE(Epoch);
			TraitsType::ForgeAnnouncement(World, Lobby, 2, TraitsType::OwnAddress(World, 2, 0), FString::FromInt(Epoch), TEXT("99"));
			World.Sim.RunFor(8.0);
			TArray<FHostMigrationAnnouncement> Hosts;
			World.Run(0, [&] { FWorld::Adapter()->GetAnnouncedHosts(Hosts); });
			EXPECT_TRUE(Hosts.ContainsByPredicate([&](const FHostMigrationAnnouncement& Host) { return Host.Epoch == Epoch && Host.NumPlayers == 99; })) << "the forgery is read";
			EXPECT_EQ(RemotePlayers(), 2);
			EXPECT_EQ(StateOf(World, 0), EHostMigrationState::Running);
			EXPECT_EQ(TraitsType::OwnerOf(World, Lobby), 0);
			EXPECT_EQ(LobbyMatchAddress(World, Lobby), MatchAddress);
			for (const int32 Client : { 1, 2 })
			{
				EXPECT_EQ(StateOf(World, Client), EHostMigrationState::Running) << "client " << Client;
				EXPECT_EQ(World.Run(Client, [] { return FWorld::Subsystem()->GetHostAddress(); }), HostAddress) << "client " << Client;
			}
		}
		EXPECT_EQ(World.CountLog(0, TEXT("Competing host")), 0);
		EXPECT_EQ(World.CountLog(0, TEXT("Split brain")), 0);
	}

	/**
	 * The host crashes and the player last in the successor list claims an epoch past any the match
	 * can reach (the largest there is, and the first past the successor list), each time at another
	 * address of its own: the other player follows the successor heading the list, which hosts the
	 * next epoch, and never the forger (and, where announced hosts are reached, plays on there).
	 */
	static void AForgedEpochDuringAnElectionIsNotFollowed()
	{
		for (const bool bLargest : { true, false })
		{
			SCOPED_TRACE(bLargest ? "the largest epoch" : "the first epoch past the successor list");
			ForgedEpochDuringAnElection(bLargest);
		}
	}

	static void ForgedEpochDuringAnElection(bool bLargest)
	{
		FWorld World(4);
		TraitsType::KeepCrashedMembers(World);
		FLobby Lobby;
		ASSERT_NO_FATAL_FAILURE(OpenMatch(World, 4, Lobby));
		TArray<int32> Order;
		for (const FHostMigrationCandidate& Candidate : World.Run(1, [] { return FWorld::Subsystem()->GetMigrationInfo().Successors; }))
		{
			for (const int32 Client : { 1, 2, 3 }) { if (Candidate.NetId == TraitsType::NetId(World, Client)) { Order.Add(Client); } }
		}
		ASSERT_EQ(Order.Num(), 3);
		const int32 Successor = Order[0], Waiter = Order[1], Forger = Order[2];
		const int32 Epoch = World.Run(1, [] { return FWorld::Subsystem()->GetEpoch(); });
		// Each host claim moves the epoch on by one, at most once per player of the list and once more.
		const int32 Reachable = Epoch + Order.Num() + 1;
		const int32 Claimed = bLargest ? MAX_int32 : Reachable + 1;
		const FString ClaimedText = FString::FromInt(Claimed);
		// The warning names the forger by its host key: its id, or on EOS its product user id alone.
		const FString ForgerKey = HostMigrationMemberKeys::IdTail(TraitsType::NetId(World, Forger).ToString());

		World.Sim.CrashProcess(World.Process(0));
		const FString Hosting = FString::Printf(TEXT("%s is hosting epoch %d at %s"), *TraitsType::NetId(World, Successor).ToString(), Epoch + 1, *TraitsType::HostAddress(World, Successor));
		int32 Forgeries = -1;
		ASSERT_TRUE(World.Sim.RunUntil([&] {
			const int32 Due = int32(World.Sim.Now() / 2.0) % 50;
			if (Due != Forgeries)
			{
				Forgeries = Due;
				TraitsType::ForgeAnnouncement(World, Lobby, Forger, TraitsType::OwnAddress(World, Forger, Due), ClaimedText, TEXT("99"));
			}
			return World.CountLog(Waiter, Hosting) > 0;
		}, 150.0));
		EXPECT_TRUE(World.Run(Successor, [&] { return GameWorld()->GetNetMode() == NM_ListenServer && FWorld::Subsystem()->GetNewEpoch() == Epoch + 1; }));
		for (const int32 Honest : { Successor, Waiter })
		{
			EXPECT_EQ(World.CountLog(Honest, TEXT("is hosting epoch ") + ClaimedText), 0) << "player " << Honest;
		}
		EXPECT_EQ(World.CountLog(Waiter, FString::Printf(TEXT("%s: epoch %d is beyond any this match can have reached (%d)"), *ForgerKey, Claimed, Reachable)), 1)
			<< "one warning, whatever address it names";
		if constexpr (AnnouncedHostsAreReached())
		{
			// The other honest player plays on the successor's match.
			const FString SuccessorAddress = TraitsType::HostAddress(World, Successor);
			EXPECT_TRUE(World.Sim.RunUntil([&] {
				return StateOf(World, Waiter) == EHostMigrationState::Running
					&& World.Run(Waiter, [&] { return GameWorld()->GetNetMode() == NM_Client && FWorld::Subsystem()->GetHostAddress() == SuccessorAddress; });
			}, 60.0)) << "the waiter ends on the successor";
		}
	}

	/** The players share a lobby, and every one after the first plays on the first one's match. */
	static void OpenMatch(FWorld& World, int32 NumPlayers, FLobby& OutLobby)
	{
		ASSERT_NO_FATAL_FAILURE(TraitsType::OpenLobby(World, NumPlayers, OutLobby));
		for (int32 Client = 1; Client < NumPlayers; ++Client) { ASSERT_NO_FATAL_FAILURE(JoinMatch(World, Client, 0)); }
	}

	/** The client's network notices a broken connection to its host. */
	static void DropConnectionToHost(FWorld& World, int32 Client)
	{
		World.Run(Client, [] {
			UNetDriver* Driver = GameWorld()->GetNetDriver();
			if (Driver != nullptr && Driver->ServerConnection != nullptr) { Driver->ServerConnection->Close(); }
		});
	}

	/**
	 * A client loses its connection to a host that is still in the lobby. A host that keeps beating is
	 * rejoined and stays host; one that stopped is migrated from once its beat is stale, not before.
	 */
	static void HeartbeatTellsARunningHostFromAStoppedOne()
	{
		for (const bool bHostBeats : { true, false })
		{
			SCOPED_TRACE(bHostBeats ? "the host beats" : "the host stopped");
			FWorld World(2);
			TraitsType::KeepCrashedMembers(World);
			FLobby Lobby;
			ASSERT_NO_FATAL_FAILURE(TraitsType::OpenLobby(World, 2, Lobby));
			JoinMatch(World, 1, 0);

			// Right after one of the host's beats, which the client reads from the lobby.
			const int32 Beat = World.Run(0, [] { return FWorld::Subsystem()->GetHeartbeatCounter(); });
			ASSERT_TRUE(World.Sim.RunUntil([&] { return World.Run(0, [] { return FWorld::Subsystem()->GetHeartbeatCounter(); }) != Beat; }, 10.0));
			const double BeatTime = World.Sim.Now();
			ASSERT_TRUE(World.Sim.RunUntil([&] {
				int32 Seen = 0;
				return World.Run(1, [&] { return FWorld::Adapter()->GetHeartbeat(TraitsType::NetId(World, 0), Seen); }) && Seen == Beat + 1;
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
			EXPECT_TRUE(TraitsType::IsMember(World, Lobby, 0)) << "the host was still in the lobby";
			// The only successor carries the match on.
			EXPECT_TRUE(World.Sim.RunUntil([&] { return World.Run(1, [] { return GameWorld()->GetNetMode() == NM_ListenServer && FWorld::Subsystem()->IsHosting(); }); }, 20.0));
		}
	}

	/**
	 * The successor heading the list says it is loading its map, slowly: the other player waits for it
	 * longer than a silent candidate is given, and once it announces itself it no longer counts as loading.
	 */
	static void ALoadingSuccessorIsWaitedForUntilItAnnounces()
	{
		FWorld World(3);
		FLobby Lobby;
		ASSERT_NO_FATAL_FAILURE(OpenMatch(World, 3, Lobby));
		// Whoever heads the successor list loads its map slowly; the other waits for it.
		const FString First = World.Run(1, [] { return FWorld::Subsystem()->GetMigrationInfo().Successors[0].NetId.ToString(); });
		const int32 Successor = First == TraitsType::NetId(World, 1).ToString() ? 1 : 2;
		const int32 Waiter = 3 - Successor;
		ASSERT_EQ(First, TraitsType::NetId(World, Successor).ToString());
		World.Sim.SetMapLoadDelay(World.Process(Successor), 40.0);

		World.Sim.CrashProcess(World.Process(0));
		ASSERT_TRUE(World.Sim.RunUntil([&] { return StateOf(World, Waiter) != EHostMigrationState::Running; }, 75.0));
		const double LostAt = World.Sim.Now();
		const int32 Epoch = World.Run(Waiter, [] { return FWorld::Subsystem()->GetNewEpoch(); });
		const FString Hosting = FString::Printf(TEXT("%s is hosting epoch %d at %s"), *First, Epoch, *TraitsType::HostAddress(World, Successor));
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

		// Ready: the successor no longer counts as loading the new epoch's map.
		FHostMigrationCandidate Candidate;
		Candidate.NetId = TraitsType::NetId(World, Successor);
		EXPECT_FALSE(World.Run(Waiter, [&] { return FWorld::Adapter()->IsCandidateLoading(Candidate, Epoch); }));
		TraitsType::ExpectLoadingCleared(World, Lobby, Waiter, Successor, Candidate);
	}
};
