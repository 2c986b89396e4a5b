// The whole main road over EOS: four players meet in an EOS lobby, play the example game's Arena
// over the EOS net driver, the host's game crashes, and the match carries on under the successor
// the EOS adapter's lobby elects, with the state of the last snapshot. And six players whose
// network splits as their host is lost: two successors host, the weaker yields to the stronger.
#include "TandemoraEOSTestPlayers.h"

#include "ExampleGame/ArenaMaps.h"
#include "MainRoadArena.h"

namespace
{
	FEOSTestSetup MainRoadSetup(int32 NumPlayers)
	{
		const TArray<FString> Names = { TEXT("Ana"), TEXT("Ben"), TEXT("Cai"), TEXT("Dee"), TEXT("Eda"), TEXT("Fox") };
		FEOSTestSetup Setup = EOSSetup(FString(), FString(), TArray<FString>(Names.GetData(), NumPlayers));
		Setup.ExtraGameIni = TEXT("\n[/Script/HostMigrationCore.HostMigrationSettings]\nAdapterClass=/Script/HostMigrationCoreEOS.HostMigrationAdapter_EOS\n");
		// The game's online service is the core's bridge (its players' net ids are the core's user
		// ids); the client's lost connection is left to host migration, not the engine's travel.
		Setup.EngineIni = FArenaMaps::GetDefaultEngineIni()
			+ TEXT("\n[OnlineSubsystem]\nDefaultPlatformService=TANDEMORA\n[/Script/Engine.Engine]\nbTravelOnNetworkFailure=False\n");
		return Setup;
	}

	/** The players log in, meet in one EOS lobby and start the Arena (with URL options) over the EOS driver. */
	void StartArena(FEOSTestPlayers& Players, int32 NumPlayers, const FString& Options, FString& OutLobbyId, TArray<FString>& OutPuids, FMainRoadMatch& OutMatch)
	{
		for (int32 Index = 0; Index < NumPlayers; ++Index)
		{
			const FTandemoraError Login = Players.LogIn(Index);
			ASSERT_TRUE(Login.IsSuccess()) << Index << " " << *Login.Message;
		}
		FTandemoraLobbySettings Settings;
		Settings.MaxMembers = NumPlayers;
		FTandemoraError Error;
		const FTandemoraLobby Created = Players.CreateLobby(0, Settings, &Error);
		ASSERT_TRUE(Error.IsSuccess()) << *Error.Message;
		for (int32 Index = 1; Index < NumPlayers; ++Index)
		{
			Players.JoinLobby(Index, Created.LobbyId, &Error);
			ASSERT_TRUE(Error.IsSuccess()) << Index << " " << *Error.Message;
		}
		Players.RunFor(1.0);
		Players.Run(0, [&] { Players.Core(0)->StartMatch(FString(FArenaMaps::ArenaPath) + Options, [](const FTandemoraError&) {}); });

		OutLobbyId = Created.LobbyId;
		OutMatch.Sim = &Players.Sim().Sim();
		for (int32 Index = 0; Index < NumPlayers; ++Index)
		{
			OutMatch.Players.Add(&Players.Process(Index));
			OutPuids.Add(Players.Puid(Index));
		}
		OutMatch.DriverClass = TEXT("/Script/SocketSubsystemEOS.NetDriverEOS");
		OutMatch.HostAddressOf = [&OutPuids](int32 Index) { return FString::Printf(TEXT("[EOS:%s:GameSocket:0]"), *OutPuids[Index]); };
		OutMatch.HostIdOf = [&OutPuids](int32 Index) { return OutPuids[Index]; };
		OutMatch.LobbyOwner = [&OutPuids, &OutLobbyId] { return OutPuids.IndexOfByKey(FEOSSimService::Get().GetLobbyOwner(OutLobbyId)); };
		OutMatch.Describe = [&Players] { return std::string(TCHAR_TO_UTF8(*Players.Sim().Describe())); };
		OutMatch.Forge = [&Players, &OutPuids](int32 Index, const FString& Address, int32 Epoch)
		{
			Players.Run(Index, [&] { MainRoadArena::ForgeThroughTheCore(Address, Epoch, OutPuids[Index]); });
		};
		// Every socket name makes another address of the player's own.
		OutMatch.OwnAddressOf = [&OutPuids](int32 Index, int32 Variant)
		{
			return Variant == 0 ? FString::Printf(TEXT("[EOS:%s:GameSocket:0]"), *OutPuids[Index]) : FString::Printf(TEXT("[EOS:%s:Socket%d:0]"), *OutPuids[Index], Variant);
		};
	}

	/** The players start the Arena over the EOS driver and play one story of the road on it. */
	template <typename StoryType>
	void PlayArena(int32 NumPlayers, const FString& Options, StoryType&& Story)
	{
		FEOSTestPlayers Players(NumPlayers, MainRoadSetup(NumPlayers));
		FString LobbyId;
		TArray<FString> Puids;
		FMainRoadMatch Match;
		StartArena(Players, NumPlayers, Options, LobbyId, Puids, Match);
		ASSERT_FALSE(::testing::Test::HasFatalFailure());
		Story(Match);
	}
}

TEST(EOSMainRoad, AFourPlayerMatchLosesItsHostByACrashAndCarriesOnUnderTheSuccessor)
{
	// A match length of its own: the successor's clock goes on from what the lost host's said.
	PlayArena(4, TEXT("?MatchLength=240"), MainRoadArena::CrashHostAndCarryOn);
}

TEST(EOSMainRoad, TwoSuccessorsHostingOneEpochAfterASplitEndUnderTheStronger)
{
	PlayArena(6, FString(), MainRoadArena::SplitBrainAfterTheHostIsLost);
}

TEST(EOSMainRoad, AClientWhoseLinkToAHealthyHostDropsRejoinsItOverTheEOSDriver)
{
	PlayArena(3, FString(), MainRoadArena::AClientWhoseLinkDropsRejoinsItsHost);
}

TEST(EOSMainRoad, AClientsForgedClaimNeitherStallsTheSuccessorNorTakesTheLobby)
{
	MainRoadArena::ExpectEveryForgeryAsFastAsItsHonestTwin([](const FMainRoadForgery& Forgery)
		{
			double Seconds = -1.0;
			PlayArena(4, FString(), [&](const FMainRoadMatch& Match) { Seconds = MainRoadArena::LoseTheHostWithAForger(Match, Forgery); });
			return Seconds;
		}, /*bOneOwnAddress*/ false);
}

TEST(EOSMainRoad, APlayerThatLeftTheMatchAnnouncingANewerEpochMovesNobody)
{
	PlayArena(4, FString(), MainRoadArena::APlayerThatLeftTheMatchMovesNobody);
}

TEST(EOSMainRoad, TwoSurvivorsThatEachHostedAloneEndInOneMatchOnceTheSplitHeals)
{
	for (const double SplitSeconds : MainRoadArena::LonelySplitSeconds)
	{
		SCOPED_TRACE(MainRoadArena::LonelySplitName(SplitSeconds));
		PlayArena(3, FString(), [&](const FMainRoadMatch& Match) { MainRoadArena::TwoLonelySurvivorsEndInOneMatchOnceTheSplitHeals(Match, SplitSeconds); });
	}
}

namespace
{
	class EOSMainRoadOutsider : public ::testing::TestWithParam<FMainRoadOutsiderGroup>
	{
	};
}

TEST_P(EOSMainRoadOutsider, APlayerOutsideTheMatchNeverTakesItFromAPlayerSlowToReturnOrInTheMenu)
{
	MainRoadArena::ExpectOutsidersAsFastAsTheirHonestTwin(GetParam(), [](const FMainRoadOutsider& Case)
		{
			double Seconds = -1.0;
			PlayArena(4, FString(), [&](const FMainRoadMatch& Match) { Seconds = MainRoadArena::AForgerOutsideTheMatchAgainstASlowOrIdlePlayer(Match, Case); });
			return Seconds;
		});
}

INSTANTIATE_TEST_SUITE_P(Groups, EOSMainRoadOutsider, ::testing::ValuesIn(MainRoadArena::OutsiderGroups),
	[](const ::testing::TestParamInfo<FMainRoadOutsiderGroup>& Info) { return std::string(Info.param.Name); });

TEST(EOSMainRoad, AForgerHeadingTheListCostsAtMostOneUnreachableAnnouncedHost)
{
	double Honest = -1.0, Forged = -1.0;
	PlayArena(4, FString(), [&](const FMainRoadMatch& Match) { Honest = MainRoadArena::AForgerHeadingTheListAnnouncesANewAddressEachTime(Match, false); });
	PlayArena(4, FString(), [&](const FMainRoadMatch& Match) { Forged = MainRoadArena::AForgerHeadingTheListAnnouncesANewAddressEachTime(Match, true); });
	ASSERT_GE(Honest, 0.0);
	ASSERT_GE(Forged, 0.0);
	// One announced host that cannot be reached: three attempts of 30 s, 2 s apart.
	const double OneUnreachableHost = 3 * 30.0 + 2 * 2.0 + 1.0;
	EXPECT_LE(Forged, Honest + OneUnreachableHost) << "honest " << Honest;
}
