// The whole main road over Steam: four Steam players meet in a Steam lobby, play the example
// game's Arena over the Steam sockets driver, the host's game crashes, and the match carries on
// under the successor the Steam adapter's lobby elects, with the state of the last snapshot.
#include "SteamTestPlayers.h"

#include "ExampleGame/ArenaMaps.h"
#include "MainRoadArena.h"

namespace
{
	constexpr int32 MaxPlayers = 4;

	const FString HostMigrationIni = TEXT(
		"[/Script/HostMigrationCore.HostMigrationSettings]\n"
		"AdapterClass=/Script/HostMigrationCoreSteam.HostMigrationAdapter_Steam\n");

	FString EngineIni()
	{
		// The client's lost connection is left to host migration, not the engine's travel to the default map.
		return FArenaMaps::GetDefaultEngineIni() + TEXT("\n[/Script/Engine.Engine]\nbTravelOnNetworkFailure=False\n");
	}

	struct FSteamMainRoad : FSteamPlayers
	{
		explicit FSteamMainRoad(int32 NumPlayers) : FSteamPlayers(NumPlayers, FAdjust(), EngineIni(), FString(), TArray<FString>(), HostMigrationIni) {}

		FString Describe() { return Fixture.Describe(); }
	};
}

namespace
{
	/** The Steam players log in, meet in a Steam lobby, start the Arena and play one story of the road on it. */
	template <typename StoryType>
	void PlayArena(StoryType&& Story, int32 NumPlayers = MaxPlayers)
	{
		FSteamMainRoad P(NumPlayers);
		for (int32 Index = 0; Index < NumPlayers; ++Index)
		{
			ASSERT_TRUE(P.LogIn(Index).IsSuccess()) << Index;
		}
		const FString LobbyId = P.CreateLobby(0).Value.LobbyId;
		ASSERT_FALSE(LobbyId.IsEmpty());
		for (int32 Index = 1; Index < NumPlayers; ++Index)
		{
			ASSERT_TRUE(P.JoinLobby(Index, LobbyId).Error.IsSuccess()) << Index;
		}
		P.RunFor(1.0);

		FErrorOutcome Started;
		P.In(0, [&] { P.Core(0)->StartMatch(FArenaMaps::ArenaPath, Started.Callback()); });
		ASSERT_TRUE(P.RunUntil([&] { return Started.Calls > 0; }, 10.0)) << *P.Describe();
		ASSERT_TRUE(Started.Error.IsSuccess()) << *Started.Error.Message;

		FMainRoadMatch Match;
		Match.Sim = &P.Fixture.Sim();
		for (int32 Index = 0; Index < NumPlayers; ++Index)
		{
			Match.Players.Add(&P[Index]);
		}
		Match.DriverClass = TEXT("/Script/SteamSockets.SteamSocketsNetDriver");
		Match.HostAddressOf = [&](int32 Index) { return TEXT("steam.") + P.SteamId(Index); };
		Match.HostIdOf = [&](int32 Index) { return P.SteamId(Index); };
		Match.LobbyOwner = [&] { return P.Users.IndexOfByKey(P.Net().GetLobbyOwner(FSteamPlayers::LobbyOf(LobbyId))); };
		Match.Describe = [&] { return std::string(TCHAR_TO_UTF8(*P.Describe())); };
		// The member data a hostile client writes of itself.
		Match.Forge = [&](int32 Index, const FString& Address, int32 Epoch)
		{
			const CSteamID Lobby = FSteamPlayers::LobbyOf(LobbyId);
			P.Net().WriteMemberDataRaw(Lobby, P.Users[Index], TEXT("hm_addr"), Address);
			P.Net().WriteMemberDataRaw(Lobby, P.Users[Index], TEXT("hm_epoch"), FString::FromInt(Epoch));
			P.Net().WriteMemberDataRaw(Lobby, P.Users[Index], TEXT("hm_players"), TEXT("99"));
		};
		// Steam knows one address of a member's own.
		Match.OwnAddressOf = [&](int32 Index, int32) { return TEXT("steam.") + P.SteamId(Index); };
		Story(Match);
	}
}

TEST(SteamMainRoad, AFourPlayerMatchLosesItsHostByACrashAndCarriesOnUnderTheSuccessor)
{
	PlayArena(MainRoadArena::CrashHostAndCarryOn);
}

TEST(SteamMainRoad, AClientsForgedClaimNeitherStallsTheSuccessorNorTakesTheLobby)
{
	MainRoadArena::ExpectEveryForgeryAsFastAsItsHonestTwin([](const FMainRoadForgery& Forgery)
		{
			double Seconds = -1.0;
			PlayArena([&](const FMainRoadMatch& Match) { Seconds = MainRoadArena::LoseTheHostWithAForger(Match, Forgery); });
			return Seconds;
		}, /*bOneOwnAddress*/ true);
}

TEST(SteamMainRoad, APlayerThatLeftTheMatchAnnouncingANewerEpochMovesNobody)
{
	PlayArena(MainRoadArena::APlayerThatLeftTheMatchMovesNobody);
}

TEST(SteamMainRoad, TwoSurvivorsThatEachHostedAloneEndInOneMatchOnceTheSplitHeals)
{
	for (const double SplitSeconds : MainRoadArena::LonelySplitSeconds)
	{
		SCOPED_TRACE(MainRoadArena::LonelySplitName(SplitSeconds));
		PlayArena([&](const FMainRoadMatch& Match) { MainRoadArena::TwoLonelySurvivorsEndInOneMatchOnceTheSplitHeals(Match, SplitSeconds); }, 3);
	}
}

namespace
{
	class SteamMainRoadOutsider : public ::testing::TestWithParam<FMainRoadOutsiderGroup>
	{
	};
}

TEST_P(SteamMainRoadOutsider, APlayerOutsideTheMatchNeverTakesItFromAPlayerSlowToReturnOrInTheMenu)
{
	MainRoadArena::ExpectOutsidersAsFastAsTheirHonestTwin(GetParam(), [](const FMainRoadOutsider& Case)
		{
			double Seconds = -1.0;
			PlayArena([&](const FMainRoadMatch& Match) { Seconds = MainRoadArena::AForgerOutsideTheMatchAgainstASlowOrIdlePlayer(Match, Case); });
			return Seconds;
		});
}

INSTANTIATE_TEST_SUITE_P(Groups, SteamMainRoadOutsider, ::testing::ValuesIn(MainRoadArena::OutsiderGroups),
	[](const ::testing::TestParamInfo<FMainRoadOutsiderGroup>& Info) { return std::string(Info.param.Name); });
