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
