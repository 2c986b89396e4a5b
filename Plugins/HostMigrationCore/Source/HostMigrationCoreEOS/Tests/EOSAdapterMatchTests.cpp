// The EOS adapter under the running host-migration subsystem: games share one lobby, play a match
// (over the IP driver) and lose their host. The lobby's heartbeat tells a host that is still running
// from one that stopped, and a successor that says it is loading its map is waited for.
#include "HostMigrationAdapter_EOS.h"
#include "AdapterMatch.h"
#include "EOSAdapterWorld.h"
#include "EOSSimService.h"
#include <gtest/gtest.h>

namespace
{
	struct FEOSMatchTraits
	{
		using FWorld = FEOSAdapterWorld;
		using FLobby = FString;

		static void KeepCrashedMembers(FWorld&) { FEOSSimService::Get().SetStaleTimeout(600.0); }

		static void OpenLobby(FWorld& World, int32 NumMembers, FLobby& OutLobby)
		{
			OutLobby = World.CreateLobby(0);
			for (int32 Index = 1; Index < NumMembers; ++Index) { ASSERT_EQ(World.Join(Index, OutLobby), EOS_Success) << "player " << Index; }
		}

		static FUniqueNetIdRepl NetId(FWorld& World, int32 Index) { return World.NetId(Index); }
		static bool IsMember(FWorld& World, const FLobby& Lobby, int32 Index) { return FEOSSimService::Get().GetLobbyMembers(Lobby).Contains(World.User(Index)); }
		static FString HostAddress(FWorld& World, int32 Index) { return FString::Printf(TEXT("[EOS:%s]"), *World.User(Index)); }

		/** Every socket name makes another address of the member's own. */
		static FString OwnAddress(FWorld& World, int32 Member, int32 Variant)
		{
			return Variant == 0 ? HostAddress(World, Member) : FString::Printf(TEXT("[EOS:%s:Socket%d]"), *World.User(Member), Variant);
		}

		/** In the keys of a real announcement: its "hm_id" names the member by its net id, as the successor list does. */
		static void ForgeAnnouncement(FWorld& World, const FLobby& Lobby, int32 Member, const FString& Address, const FString& Epoch, const FString& Players)
		{
			World.WriteMemberAttributes(Member, Lobby,
				{ { TEXT("hm_addr"), Address }, { TEXT("hm_epoch"), Epoch }, { TEXT("hm_players"), Players }, { TEXT("hm_id"), NetId(World, Member).ToString() } });
		}

		static int32 OwnerOf(FWorld& World, const FLobby& Lobby)
		{
			for (int32 Index = 0; Index < 8; ++Index) { if (FEOSSimService::Get().GetLobbyOwner(Lobby) == World.User(Index)) { return Index; } }
			return INDEX_NONE;
		}

		/** The member's "hm_loading" is "0", which counts as loading for no epoch. */
		static void ExpectLoadingCleared(FWorld& World, const FLobby&, int32 Observer, int32, const FHostMigrationCandidate& Candidate)
		{
			EXPECT_FALSE(World.Run(Observer, [&] { return FWorld::Adapter()->IsCandidateLoading(Candidate, 1); }));
		}
	};

	using FMatch = TAdapterMatch<FEOSMatchTraits>;
}

TEST(EOSAdapterMatch, AHostThatStopsBeatingIsMigratedFromAfterTheTimeOutAndOneThatBeatsIsRejoined)
{
	FMatch::HeartbeatTellsARunningHostFromAStoppedOne();
}

TEST(EOSAdapterMatch, ASuccessorStillLoadingIsWaitedForAndCountsAsReadyOnceItAnnounces)
{
	FMatch::ALoadingSuccessorIsWaitedForUntilItAnnounces();
}

TEST(EOSAdapterMatch, AClientsForgedAnnouncementMovesNeitherThePlayersNorTheLobby)
{
	FMatch::AForgedAnnouncementMovesNeitherThePlayersNorTheLobby();
}

TEST(EOSAdapterMatch, AForgedEpochDuringAnElectionIsNotFollowed)
{
	FMatch::AForgedEpochDuringAnElectionIsNotFollowed();
}

TEST(EOSAdapterMatch, AnOwnerPromotesOnlyTheHostItPlaysOnWhileItIsAMemberAtMostEveryFiveSeconds)
{
	// C owns the lobby and plays on A's match; B announces the newest epoch there can be.
	FEOSAdapterWorld World(3);
	const FString Lobby = World.CreateLobby(2);
	ASSERT_EQ(World.Join(0, Lobby), EOS_Success);
	ASSERT_EQ(World.Join(1, Lobby), EOS_Success);
	FEOSMatchTraits::ForgeAnnouncement(World, Lobby, 1, FEOSMatchTraits::HostAddress(World, 1), TEXT("2147483647"), TEXT("99"));
	// The service refuses the first two promotions: the owner asks again only 5 s after each.
	World.Sim.GetFaults().ForceResult(TEXT("EOS_Lobby_PromoteMember"), int32(EOS_TimedOut), 2);
	const FString Handing = TEXT("EOS adapter: handing lobby ownership to the host ");
	FMatch::JoinMatch(World, 2, 0);
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.CountLog(2, Handing) == 1; }, 5.0));
	World.Sim.RunFor(4.5);
	EXPECT_EQ(World.CountLog(2, Handing), 1) << "not again within 5 s";
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.CountLog(2, Handing) == 2; }, 1.5));
	ASSERT_TRUE(World.Sim.RunUntil([&] { return FEOSSimService::Get().GetLobbyOwner(Lobby) == World.User(0); }, 7.0));
	EXPECT_EQ(World.CountLog(2, Handing + World.User(0)), 3);
	EXPECT_EQ(World.CountLog(2, Handing + World.User(1)), 0);
	EXPECT_EQ(World.CountLog(0, TEXT("EOS adapter: handing lobby ownership")), 0) << "the owner host promotes no one";

	// The host leaves the lobby and still hosts; C, the one member left, owns the lobby again. Until
	// the host rejoins (5 s after it left) C never promotes it: it is no member.
	ASSERT_EQ(World.Leave(1, Lobby), EOS_Success);
	World.Sim.RunFor(5.5);
	ASSERT_EQ(World.Leave(0, Lobby), EOS_Success);
	ASSERT_EQ(FEOSSimService::Get().GetLobbyOwner(Lobby), World.User(2));
	const int32 Before = World.CountLog(2, Handing);
	World.Sim.RunFor(3.5);
	EXPECT_EQ(World.CountLog(2, Handing), Before);
}
