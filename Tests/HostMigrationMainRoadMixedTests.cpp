// The whole main road across platforms: two Steam players (signed in to EOS with their Steam
// tickets) and two EOS players meet in the core's EOS lobby, play the example game's Arena over
// the EOS net driver, the host's game crashes, and the match carries on under the successor the
// cross-platform adapter elects over the core's lobby, with the state of the last snapshot.
#include "TandemoraEOSTestPlayers.h"

#include "ExampleGame/ArenaMaps.h"
#include "MainRoadArena.h"
#include "SteamNetwork.h"

namespace
{
	constexpr int32 NumPlayers = 4;
	constexpr AppId_t SteamAppId = 480;

	struct FMixedPlayer
	{
		const TCHAR* Name;
		bool bSteam;
	};
	/** The host first; the platforms alternate. */
	const FMixedPlayer MixedPlayers[NumPlayers] = { { TEXT("Sol"), true }, { TEXT("Eve"), false }, { TEXT("Sam"), true }, { TEXT("Eli"), false } };

	FSimProcessOptions MixedOptions(bool bSteam)
	{
		FEOSTestSetup Setup;
		Setup.CoreSettings = bSteam ? TEXT("PlatformBackendClass=/Script/TandemoraCoreSteam.TandemoraBackend_Steam\nLobbyService=Tandemora\n") : TEXT("LobbyService=Tandemora\n");
		Setup.ExtraGameIni = TEXT("\n[/Script/HostMigrationCore.HostMigrationSettings]\nAdapterClass=/Script/TandemoraHostMigration.HostMigrationAdapter_Tandemora\n");
		// Every player's online service is the core's bridge; the Steam players' Steam client runs
		// under the engine's Steam subsystem. A lost connection is left to host migration.
		Setup.EngineIni = FArenaMaps::GetDefaultEngineIni()
			+ TEXT("\n[OnlineSubsystem]\nDefaultPlatformService=TANDEMORA\n[/Script/Engine.Engine]\nbTravelOnNetworkFailure=False\n");
		if (bSteam)
		{
			Setup.EngineIni += FString::Printf(TEXT("[OnlineSubsystemSteam]\nbEnabled=true\nSteamDevAppId=%u\n"), SteamAppId);
		}
		FSimProcessOptions Options = EOSTestProcessOptions(Setup);
		if (bSteam)
		{
			Options.LoadedLibraries.Add(TEXT("steam_api64.dll"));
		}
		Options.bStartOnAdd = false;
		return Options;
	}

	class FMixedMatch
	{
	public:
		FMixedMatch() : Sim(FSimulation::SeedFromEnvironment(3))
		{
			FEOSSimService::Get().RegisterProduct(EOSTestProduct());
			for (const FMixedPlayer& Player : MixedPlayers)
			{
				FSimProcess& Process = Sim.AddProcess(Player.Name, MixedOptions(Player.bSteam));
				if (Player.bSteam)
				{
					FSteamClientSetup Setup;
					Setup.User = FSteamNetwork::Get().AddUser(Player.Name);
					Setup.AppId = SteamAppId;
					FSteamNetwork::Get().SetUpClient(Process, Setup);
				}
				Processes.Add(&Process);
			}
			for (FSimProcess* Process : Processes)
			{
				Sim.StartProcess(*Process);
			}
			Sim.RunFor(0.1);
		}

		static UTandemoraSubsystem* Core() { return FEOSTestPlayers::FindSubsystem(); }

		FTandemoraError LogIn(int32 Index)
		{
			TSharedRef<TOptional<FTandemoraError>> Result = MakeShared<TOptional<FTandemoraError>>();
			Processes[Index]->Execute([Result] { Core()->Login([Result](const FTandemoraError& Error, const FTandemoraUserId&) { *Result = Error; }); });
			Sim.RunUntil([Result] { return Result->IsSet(); }, 15.0);
			return Result->IsSet() ? Result->GetValue() : FTandemoraError(ETandemoraResult::Failed, TEXT("login did not complete"));
		}

		/** Creates (LobbyId empty) or joins the lobby and waits. */
		FTandemoraLobby EnterLobby(int32 Index, const FString& LobbyId, FTandemoraError& OutError)
		{
			struct FResult { bool bDone = false; FTandemoraError Error; FTandemoraLobby Lobby; };
			TSharedRef<FResult> Result = MakeShared<FResult>();
			auto Done = [Result](const FTandemoraError& Error, const FTandemoraLobby& Lobby) { Result->bDone = true; Result->Error = Error; Result->Lobby = Lobby; };
			Processes[Index]->Execute([&]
				{
					if (LobbyId.IsEmpty())
					{
						FTandemoraLobbySettings Settings;
						Settings.MaxMembers = NumPlayers;
						Core()->CreateLobby(Settings, Done);
					}
					else
					{
						Core()->JoinLobby(LobbyId, Done);
					}
				});
			Sim.RunUntil([Result] { return Result->bDone; }, 10.0);
			OutError = Result->bDone ? Result->Error : FTandemoraError(ETandemoraResult::Failed, TEXT("not completed"));
			return Result->Lobby;
		}

		FTandemoraUserId LocalUser(int32 Index) { return Processes[Index]->Execute([] { return Core()->GetLocalUser(); }); }

		std::string Describe() const
		{
			FString Text = FString::Printf(TEXT("seed %llu (replay with TANDEMORA_SEED=%llu), at %.3f s\n"), (unsigned long long)Sim.GetSeed(),
				(unsigned long long)Sim.GetSeed(), Sim.GetElapsed());
			for (const FString& Line : Sim.GetTraceLines())
			{
				Text += Line + TEXT("\n");
			}
			return TCHAR_TO_UTF8(*Text);
		}

		FSimulation Sim;
		TArray<FSimProcess*> Processes;
	};
}

TEST(MixedMainRoad, AFourPlayerSteamAndEOSMatchLosesItsHostByACrashAndCarriesOnUnderTheSuccessor)
{
	FMixedMatch M;
	TArray<FTandemoraUserId> Users;
	for (int32 Index = 0; Index < NumPlayers; ++Index)
	{
		const FTandemoraError Login = M.LogIn(Index);
		ASSERT_TRUE(Login.IsSuccess()) << Index << " " << *Login.Message;
		Users.Add(M.LocalUser(Index));
		ASSERT_FALSE(Users.Last().ProductUserId.IsEmpty()) << Index;
		EXPECT_EQ(Users.Last().Platform, MixedPlayers[Index].bSteam ? ETandemoraPlatform::Steam : ETandemoraPlatform::DeviceId) << Index;
	}
	FTandemoraError Error;
	const FTandemoraLobby Created = M.EnterLobby(0, FString(), Error);
	ASSERT_TRUE(Error.IsSuccess()) << *Error.Message;
	for (int32 Index = 1; Index < NumPlayers; ++Index)
	{
		M.EnterLobby(Index, Created.LobbyId, Error);
		ASSERT_TRUE(Error.IsSuccess()) << Index << " " << *Error.Message;
	}
	M.Sim.RunFor(1.0);
	M.Processes[0]->Execute([] { FMixedMatch::Core()->StartMatch(FArenaMaps::ArenaPath, [](const FTandemoraError&) {}); });

	FMainRoadMatch Match;
	Match.Sim = &M.Sim;
	Match.Players = M.Processes;
	Match.DriverClass = TEXT("/Script/SocketSubsystemEOS.NetDriverEOS");
	Match.HostAddressOf = [&](int32 Index) { return FString::Printf(TEXT("[EOS:%s]"), *Users[Index].ProductUserId); };
	Match.HostIdOf = [&](int32 Index) { return Users[Index].ToString(); };
	Match.Describe = [&] { return M.Describe(); };
	MainRoadArena::CrashHostAndCarryOn(Match);
}
