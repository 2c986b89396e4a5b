// The whole main road over EOS: four players meet in an EOS lobby, play the example game's Arena
// over the EOS net driver, the host's game crashes, and the match carries on under the successor
// the EOS adapter's lobby elects, with the state of the last snapshot.
#include "TandemoraEOSTestPlayers.h"

#include "ExampleGame/ArenaMaps.h"
#include "MainRoadArena.h"

namespace
{
	constexpr int32 NumPlayers = 4;

	FEOSTestSetup MainRoadSetup()
	{
		FEOSTestSetup Setup = EOSSetup(FString(), FString(), { TEXT("Ana"), TEXT("Ben"), TEXT("Cai"), TEXT("Dee") });
		Setup.ExtraGameIni = TEXT("\n[/Script/HostMigrationCore.HostMigrationSettings]\nAdapterClass=/Script/HostMigrationCoreEOS.HostMigrationAdapter_EOS\n");
		// The game's online service is the core's bridge (its players' net ids are the core's user
		// ids); the client's lost connection is left to host migration, not the engine's travel.
		Setup.EngineIni = FArenaMaps::GetDefaultEngineIni()
			+ TEXT("\n[OnlineSubsystem]\nDefaultPlatformService=TANDEMORA\n[/Script/Engine.Engine]\nbTravelOnNetworkFailure=False\n");
		return Setup;
	}
}

TEST(EOSMainRoad, AFourPlayerMatchLosesItsHostByACrashAndCarriesOnUnderTheSuccessor)
{
	FEOSTestPlayers Players(NumPlayers, MainRoadSetup());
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
	// A match length of its own: the successor's clock goes on from what the lost host's said.
	Players.Run(0, [&] { Players.Core(0)->StartMatch(FString(FArenaMaps::ArenaPath) + TEXT("?MatchLength=240"), [](const FTandemoraError&) {}); });

	FMainRoadMatch Match;
	Match.Sim = &Players.Sim().Sim();
	TArray<FString> Puids;
	for (int32 Index = 0; Index < NumPlayers; ++Index)
	{
		Match.Players.Add(&Players.Process(Index));
		Puids.Add(Players.Puid(Index));
	}
	Match.DriverClass = TEXT("/Script/SocketSubsystemEOS.NetDriverEOS");
	Match.HostAddressOf = [&](int32 Index) { return FString::Printf(TEXT("[EOS:%s:GameSocket:0]"), *Puids[Index]); };
	Match.HostIdOf = [&](int32 Index) { return Puids[Index]; };
	Match.LobbyOwner = [&] { return Puids.IndexOfByKey(FEOSSimService::Get().GetLobbyOwner(Created.LobbyId)); };
	Match.Describe = [&] { return std::string(TCHAR_TO_UTF8(*Players.Sim().Describe())); };
	MainRoadArena::CrashHostAndCarryOn(Match);
}
