// A listen-server host that loses its service login while its match runs: three Steam players,
// logged in to the service with their Steam tickets, play the Arena from a Steam lobby over the
// Steam sockets driver with the cross-platform adapter, and the host's service login ends.
#include "CrossPlayPlayers.h"

#include "ExampleGame/ArenaMaps.h"
#include "MainRoadArena.h"

namespace
{
	FCrossPlayer SteamLobbyPlayer(const TCHAR* Name)
	{
		FCrossPlayer Player = FCrossPlayer::Named(Name, true);
		Player.CoreSettings = TEXT("LobbyService=PlatformOnly\n");
		Player.ExtraGameIni = TEXT("\n[/Script/HostMigrationCore.HostMigrationSettings]\nAdapterClass=/Script/TandemoraHostMigration.HostMigrationAdapter_Tandemora\n");
		// A lost connection is left to host migration, not the engine's travel to the default map.
		Player.ExtraEngineIni = FArenaMaps::GetDefaultEngineIni() + TEXT("\n[/Script/Engine.Engine]\nbTravelOnNetworkFailure=False\n");
		return Player;
	}
}

TEST(HostMigrationLostLogin, AHostInASteamLobbyThatLosesItsServiceLoginKeepsItsPlayersAndItsLobby)
{
	constexpr int32 NumPlayers = 3;
	FCrossPlayers Players;
	const TCHAR* const Names[] = { TEXT("Sol"), TEXT("Sam"), TEXT("Sky") };
	TArray<FTandemoraUserId> Users;
	for (int32 Index = 0; Index < NumPlayers; ++Index)
	{
		ASSERT_EQ(Players.Add(SteamLobbyPlayer(Names[Index])), Index);
		const TPair<FTandemoraError, FTandemoraUserId> Login = Players.LogIn(Index);
		ASSERT_TRUE(Login.Key.IsSuccess()) << Index << " " << *Login.Key.Message;
		ASSERT_FALSE(Login.Value.ProductUserId.IsEmpty()) << Index;
		Users.Add(Login.Value);
	}
	const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(0, [&](FTandemoraLobbyCallback Done) { Players.Core(0)->CreateLobby(FTandemoraLobbySettings(), MoveTemp(Done)); });
	ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
	ASSERT_FALSE(Created.Value.bTandemora);
	const FString LobbyId = Created.Value.LobbyId;
	for (int32 Index = 1; Index < NumPlayers; ++Index)
	{
		ASSERT_TRUE((Players.Await<FTandemoraLobby>(Index, [&](FTandemoraLobbyCallback Done) { Players.Core(Index)->JoinLobby(LobbyId, MoveTemp(Done)); }).Key.IsSuccess())) << Index;
	}
	Players.RunFor(1.0);
	ASSERT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Core(0)->StartMatch(FArenaMaps::ArenaPath, MoveTemp(Done)); }, 15.0).IsSuccess());

	FMainRoadMatch Match;
	Match.Sim = &Players.Sim();
	for (int32 Index = 0; Index < NumPlayers; ++Index)
	{
		Match.Players.Add(&Players.Process(Index));
	}
	Match.DriverClass = TEXT("/Script/SteamSockets.SteamSocketsNetDriver");
	Match.HostAddressOf = [&](int32 Index) { return TEXT("steam.") + Players.SteamId(Index); };
	Match.HostIdOf = [&](int32 Index) { return Players.SteamId(Index); };
	Match.LobbyOwner = [&]
	{
		const CSteamID Owner = FSteamNetwork::Get().GetLobbyOwner(CSteamID((uint64)FCString::Strtoui64(*LobbyId, nullptr, 10)));
		for (int32 Index = 0; Index < NumPlayers; ++Index)
		{
			if (Players.SteamUser(Index) == Owner)
			{
				return Index;
			}
		}
		return (int32)INDEX_NONE;
	};
	Match.Describe = [&] { return std::string(TCHAR_TO_UTF8(*FString::Printf(TEXT("seed %llu at %.3f s"), (unsigned long long)Players.Sim().GetSeed(), Players.Sim().GetElapsed()))); };

	MainRoadArena::AHostThatLosesALoginKeepsItsMatch(Match, [&] { FEOSSimService::Get().EndConnectLogin(Users[0].ProductUserId); });

	// The host heard of its loss and is on Steam alone, still in the lobby it owns.
	EXPECT_TRUE(Players.Process(0).LogContains(TEXT("Tandemora login lost")));
	EXPECT_EQ(Players.Run(0, [&] { return Players.Core(0)->GetLoginStatus(); }), ETandemoraLoginStatus::LoggedOut);
	EXPECT_EQ(Players.Lobby(0).LobbyId, LobbyId);
	EXPECT_TRUE(Players.Run(0, [&] { return IsOwnerUser(Players.Core(0)->GetCurrentLobby().Owner, Players.Core(0)->GetLocalUser()); }));
	for (int32 Index = 1; Index < NumPlayers; ++Index)
	{
		EXPECT_EQ(Players.Lobby(Index).LobbyId, LobbyId) << Index;
	}
}
