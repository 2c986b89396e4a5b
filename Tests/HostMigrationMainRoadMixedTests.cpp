// The whole main road across platforms: two Steam players (signed in to EOS with their Steam
// tickets) and two EOS players meet in the core's service lobby, play the example game's Arena
// over the EOS net driver, the host's game crashes, and the match carries on under the successor
// the cross-platform adapter elects over the core's lobby, with the state of the last snapshot.
// And six whose network splits as their host is lost: two successors host, the weaker yields.
#include "CrossPlayPlayers.h"

#include "ExampleGame/ArenaMaps.h"
#include "MainRoadArena.h"

namespace
{
	/** The host first; the platforms alternate. */
	FCrossPlayer MixedPlayer(const TCHAR* Name, bool bSteam)
	{
		FCrossPlayer Player = FCrossPlayer::Named(Name, bSteam);
		Player.ExtraGameIni = TEXT("\n[/Script/HostMigrationCore.HostMigrationSettings]\nAdapterClass=/Script/TandemoraHostMigration.HostMigrationAdapter_Tandemora\n");
		// Every game's online service is the core's bridge, so all players' net ids are of one type
		// every game knows: with each platform's own service an EOS-only game cannot read a Steam
		// player's id and refuses the snapshots that name one. A lost connection is left to host
		// migration, not the engine's travel to the default map.
		Player.OnlineService = TEXT("TANDEMORA");
		Player.ExtraEngineIni = FArenaMaps::GetDefaultEngineIni() + TEXT("\n[/Script/Engine.Engine]\nbTravelOnNetworkFailure=False\n");
		return Player;
	}

	class MixedMainRoad : public ::testing::Test
	{
	protected:
		/** The players, Steam and EOS by turns, log in, meet in the core's service lobby and start the Arena over the EOS driver. */
		void StartArena(int32 NumPlayers)
		{
			const TCHAR* const Names[] = { TEXT("Sol"), TEXT("Eve"), TEXT("Sam"), TEXT("Eli"), TEXT("Sky"), TEXT("Eos") };
			for (int32 Index = 0; Index < NumPlayers; ++Index)
			{
				ASSERT_EQ(Players.Add(MixedPlayer(Names[Index], Index % 2 == 0)), Index);
			}
			for (int32 Index = 0; Index < NumPlayers; ++Index)
			{
				const TPair<FTandemoraError, FTandemoraUserId> Login = Players.LogIn(Index);
				ASSERT_TRUE(Login.Key.IsSuccess()) << Index << " " << *Login.Key.Message;
				EXPECT_EQ(Login.Value.Platform, Index % 2 == 0 ? ETandemoraPlatform::Steam : ETandemoraPlatform::DeviceId) << Index;
				ASSERT_FALSE(Login.Value.ProductUserId.IsEmpty()) << Index;
				Users.Add(Login.Value);
			}
			FTandemoraLobbySettings Settings;
			Settings.MaxMembers = NumPlayers + SpareSeats;
			const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(0, [&](FTandemoraLobbyCallback Done) { Players.Core(0)->CreateLobby(Settings, MoveTemp(Done)); });
			ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
			EXPECT_TRUE(Created.Value.bTandemora);
			for (int32 Index = 1; Index < NumPlayers; ++Index)
			{
				const TPair<FTandemoraError, FTandemoraLobby> Joined = Players.Await<FTandemoraLobby>(Index, [&](FTandemoraLobbyCallback Done) { Players.Core(Index)->JoinLobby(Created.Value.LobbyId, MoveTemp(Done)); });
				ASSERT_TRUE(Joined.Key.IsSuccess()) << Index << " " << *Joined.Key.Message;
			}
			Players.RunFor(1.0);
			Players.Run(0, [&] { Players.Core(0)->StartMatch(FArenaMaps::ArenaPath, [](const FTandemoraError&) {}); });

			LobbyId = Created.Value.LobbyId;
			Match.Sim = &Players.Sim();
			for (int32 Index = 0; Index < NumPlayers; ++Index)
			{
				Match.Players.Add(&Players.Process(Index));
			}
			Match.DriverClass = TEXT("/Script/SocketSubsystemEOS.NetDriverEOS");
			Match.HostAddressOf = [this](int32 Index) { return FString::Printf(TEXT("[EOS:%s]"), *Users[Index].ProductUserId); };
			Match.HostIdOf = [this](int32 Index) { return Users[Index].ProductUserId; };
			Match.LobbyOwner = [this]
			{
				const FString Owner = FEOSSimService::Get().GetLobbyOwner(LobbyId);
				return Users.IndexOfByPredicate([&](const FTandemoraUserId& User) { return User.ProductUserId == Owner; });
			};
			Match.Forge = [this](int32 Index, const FString& Address, int32 Epoch)
			{
				Players.Run(Index, [&] { MainRoadArena::ForgeThroughTheCore(Address, Epoch, Users[Index].ProductUserId); });
			};
			// The lobby knows one address of a member's own.
			Match.OwnAddressOf = [this](int32 Index, int32) { return FString::Printf(TEXT("[EOS:%s]"), *Users[Index].ProductUserId); };
			Match.PromoteToOwner = [this](int32 Index) { Players.Run(0, [&] { Players.Core(0)->PromoteMember(Users[Index], [](const FTandemoraError&) {}); }); };
			Match.LobbyMatchAddress = [this](int32 Index) { return Players.Lobby(Index).MatchAddress; };
			Match.AddNewcomer = [this]() -> FSimProcess*
			{
				const int32 Index = Players.Add(MixedPlayer(TEXT("Neo"), false));
				const TPair<FTandemoraError, FTandemoraUserId> Login = Players.LogIn(Index);
				const TPair<FTandemoraError, FTandemoraLobby> Joined = Login.Key.IsSuccess()
					? Players.Await<FTandemoraLobby>(Index, [&](FTandemoraLobbyCallback Done) { Players.Core(Index)->JoinLobby(LobbyId, MoveTemp(Done)); })
					: TPair<FTandemoraError, FTandemoraLobby>(Login.Key, FTandemoraLobby());
				EXPECT_TRUE(Joined.Key.IsSuccess()) << *Joined.Key.Message;
				return Joined.Key.IsSuccess() ? &Players.Process(Index) : nullptr;
			};
			Match.Describe = [this] { return std::string(TCHAR_TO_UTF8(*FString::Printf(TEXT("seed %llu at %.3f s"), (unsigned long long)Players.Sim().GetSeed(), Players.Sim().GetElapsed()))); };
		}

		FCrossPlayers Players;
		/** Seats the lobby keeps for players who join after the match started. */
		int32 SpareSeats = 0;
		FString LobbyId;
		/** Read by the match's callbacks for as long as it runs. */
		TArray<FTandemoraUserId> Users;
		FMainRoadMatch Match;
	};
}

TEST_F(MixedMainRoad, AFourPlayerSteamAndEOSMatchLosesItsHostByACrashAndCarriesOnUnderTheSuccessor)
{
	StartArena(4);
	ASSERT_FALSE(HasFatalFailure());
	MainRoadArena::CrashHostAndCarryOn(Match);
}

TEST_F(MixedMainRoad, TwoSuccessorsHostingOneEpochAfterASplitEndUnderTheStronger)
{
	StartArena(6);
	ASSERT_FALSE(HasFatalFailure());
	MainRoadArena::SplitBrainAfterTheHostIsLost(Match);
}

TEST_F(MixedMainRoad, AClientWhoseLinkToAHealthyHostDropsRejoinsItOverTheEOSDriver)
{
	StartArena(3);
	ASSERT_FALSE(HasFatalFailure());
	MainRoadArena::AClientWhoseLinkDropsRejoinsItsHost(Match);
}

TEST(MixedMainRoadForgery, AClientsForgedClaimNeitherStallsTheSuccessorNorTakesTheLobby)
{
	MainRoadArena::ExpectEveryForgeryAsFastAsItsHonestTwin([](const FMainRoadForgery& Forgery)
		{
			// A fresh lobby and match for each.
			struct FRun : MixedMainRoad
			{
				void TestBody() override {}
				double Play(const FMainRoadForgery& Case)
				{
					StartArena(4);
					return HasFatalFailure() ? -1.0 : MainRoadArena::LoseTheHostWithAForger(Match, Case);
				}
			} Run;
			return Run.Play(Forgery);
		}, /*bOneOwnAddress*/ true);
}

namespace
{
	/** How long the split lasts once both survivors host. */
	class MixedMainRoadSplit : public MixedMainRoad, public ::testing::WithParamInterface<double>
	{
	};
}

TEST_P(MixedMainRoadSplit, TwoSurvivorsThatEachHostedAloneEndInOneMatchOnceTheSplitHeals)
{
	StartArena(3);
	ASSERT_FALSE(HasFatalFailure());
	MainRoadArena::TwoLonelySurvivorsEndInOneMatchOnceTheSplitHeals(Match, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lengths, MixedMainRoadSplit, ::testing::ValuesIn(MainRoadArena::LonelySplitSeconds),
	[](const ::testing::TestParamInfo<double>& Info) { return MainRoadArena::LonelySplitName(Info.param); });

namespace
{
	class MixedMainRoadOutsider : public ::testing::TestWithParam<FMainRoadOutsiderGroup>
	{
	};
}

TEST_P(MixedMainRoadOutsider, APlayerOutsideTheMatchNeverTakesItFromAPlayerSlowToReturnOrInTheMenu)
{
	MainRoadArena::ExpectOutsidersAsFastAsTheirHonestTwin(GetParam(), [](const FMainRoadOutsider& Case)
		{
			struct FRun : MixedMainRoad
			{
				void TestBody() override {}
				double Play(const FMainRoadOutsider& Outsider)
				{
					StartArena(4);
					return HasFatalFailure() ? -1.0 : MainRoadArena::AForgerOutsideTheMatchAgainstASlowOrIdlePlayer(Match, Outsider);
				}
			} Run;
			return Run.Play(Case);
		});
}

INSTANTIATE_TEST_SUITE_P(Groups, MixedMainRoadOutsider, ::testing::ValuesIn(MainRoadArena::OutsiderGroups),
	[](const ::testing::TestParamInfo<FMainRoadOutsiderGroup>& Info) { return std::string(Info.param.Name); });

TEST(MixedMainRoadNewcomer, APlayerJoiningAfterTheMigrationEndsOnTheMatchsHostWithAHostileOwnerAsWithAnHonestOne)
{
	for (const bool bHostileOwner : { false, true })
	{
		SCOPED_TRACE(bHostileOwner ? "a hostile owner" : "an honest owner");
		struct FRun : MixedMainRoad
		{
			void TestBody() override {}
			void Play(bool bHostile)
			{
				SpareSeats = 1;
				StartArena(4);
				ASSERT_FALSE(HasFatalFailure());
				MainRoadArena::ANewcomerAfterTheMigrationEndsOnTheMatchsHost(Match, bHostile);
			}
		} Run;
		Run.Play(bHostileOwner);
	}
}

TEST_F(MixedMainRoad, APlayerThatLeftTheMatchAnnouncingANewerEpochMovesNobody)
{
	StartArena(4);
	ASSERT_FALSE(HasFatalFailure());
	MainRoadArena::APlayerThatLeftTheMatchMovesNobody(Match);
}

TEST_F(MixedMainRoad, AMemberClaimingTheNextHostsIdsChangesNeitherWhoHostsNorWhoGetsTheLobby)
{
	StartArena(4);
	ASSERT_FALSE(HasFatalFailure());
	// Sam writes itself as Eve, who is next in line: the id the cross-platform adapter finds a
	// member by, and the account id the service lobby carries.
	constexpr int32 Forger = 2, Next = 1;
	const FString& Victim = Users[Next].ProductUserId;
	WriteOwnMemberAttribute(Players, Forger, LobbyId, TEXT("tdc_platform_id"), *Victim);
	WriteOwnMemberAttribute(Players, Forger, LobbyId, TEXT("hm_netid"), *Victim);
	Players.RunFor(1.0);
	for (const int32 Viewer : { 0, 1, 3 })
	{
		const FTandemoraLobby Lobby = Players.Lobby(Viewer);
		const FTandemoraLobbyMember* Listed = Lobby.Members.FindByPredicate([&](const FTandemoraLobbyMember& Member) { return Member.UserId.ProductUserId == Users[Forger].ProductUserId; });
		ASSERT_NE(Listed, nullptr) << Viewer;
		EXPECT_EQ(Listed->UserId.PlatformUserId, Players.SteamId(Forger)) << Viewer << ": the Steam account the service links, not the claim";
	}
	// The road as without the claim: the next host takes over, and the lobby's owner ends on it.
	MainRoadArena::CrashHostAndCarryOn(Match);
}

TEST_F(MixedMainRoad, AHostThatLosesItsServiceLoginIsOutOfTheServiceLobbyAndItsMatchStillDoesNotSplit)
{
	StartArena(3);
	ASSERT_FALSE(HasFatalFailure());
	MainRoadArena::AHostThatLosesALoginKeepsItsMatch(Match, [this] { FEOSSimService::Get().EndConnectLogin(Users[0].ProductUserId); });
	// The service lobby went with the login on the host; the service still lists it, so nobody leaves its match.
	EXPECT_TRUE(Players.Process(0).LogContains(TEXT("Tandemora login lost")));
	EXPECT_FALSE(Players.Run(0, [&] { return Players.Core(0)->IsInLobby(); }));
	EXPECT_EQ(Players.Events(0).Count(*FString::Printf(TEXT("LobbyLeft %s"), *LobbyId)), 1);
}
