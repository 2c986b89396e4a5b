#include "ArenaDemoStory.h"
#include "ArenaDemoListener.h"
#include "EOSSimService.h"
#include "EOSSimTestUtil.h"
#include "Engine/Engine.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "ExampleGame/ArenaMaps.h"
#include "ExampleGame/ArenaPlayerController.h"
#include "GameFramework/GameMode.h"
#include "SteamNetwork.h"
#include "TandemoraBackend_EOS.h"
#include "TandemoraEOSState.h"
#include "TandemoraSubsystem.h"

// Hana and Bram play on EOS, Ada and Cleo on Steam; every machine's online core runs the EOS
// service backend, and the Steam players' the Steam platform backend under it.
const FArenaDemoMachine FArenaDemoStory::Machines[4] = {
	{TEXT("Hana"), TEXT("EOS"), EArenaDemoLogin::DeviceId},
	{TEXT("Ada"), TEXT("Steam"), EArenaDemoLogin::SteamLinked},
	{TEXT("Bram"), TEXT("EOS"), EArenaDemoLogin::DevTool},
	{TEXT("Cleo"), TEXT("Steam"), EArenaDemoLogin::SteamOnly}};

const TCHAR* const FArenaDemoStory::LobbyBucket = TEXT("arena");

namespace
{
	/** The world of the running process's game (its first world context). */
	UWorld* GetGameWorld()
	{
		if (GEngine == nullptr || GEngine->GetWorldContexts().Num() == 0)
		{
			return nullptr;
		}
		return GEngine->GetWorldContexts()[0].World();
	}

	/** What one machine looks like at a moment: the match's state if it hosts, its host's address if it is a client. */
	struct FMachineLook
	{
		bool bHosting = false;
		FName MatchState;
		FString HostAddress;
		/** The net driver a client speaks to its host over. */
		FString NetDriverClass;
	};

	/** The online core of the running process's game. */
	UTandemoraSubsystem* GetOnline()
	{
		const UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine != nullptr && Engine->GameInstance != nullptr ? Engine->GameInstance->GetSubsystem<UTandemoraSubsystem>() : nullptr;
	}

	constexpr AppId_t SteamAppId = 480;
	/** Where the developer authentication tool listens (the core's default). */
	const TCHAR* const DevToolHost = TEXT("localhost:6547");
	/** The players' online configuration: the service, and the platform under it for a Steam player. */
	FString OnlineGameIni(const FArenaDemoMachine& Machine)
	{
		const bool bSteam = Machine.Login == EArenaDemoLogin::SteamLinked || Machine.Login == EArenaDemoLogin::SteamOnly;
		const FEOSSimProduct Product;
		return FString::Printf(TEXT("[/Script/TandemoraCore.TandemoraSettings]\nPlatformBackendClass=%s\nServiceBackendClass=/Script/TandemoraCoreEOS.TandemoraBackend_EOS\n")
			TEXT("EpicAccountLogin=Never\nbQuerySanctionsOnLogin=False\nDeviceIdDisplayName=%s\n")
			TEXT("[/Script/TandemoraCoreEOS.TandemoraEOSSettings]\nEpicAccountFromSteam=%s\nProductId=%s\nSandboxId=%s\nDeploymentId=%s\nClientId=%s\nClientSecret=%s\nbUseLauncherDeployment=False\n"),
			bSteam ? TEXT("/Script/TandemoraCoreSteam.TandemoraBackend_Steam") : TEXT(""), Machine.Player,
			Machine.Login == EArenaDemoLogin::SteamLinked ? TEXT("IfLinked") : TEXT("Never"),
			*Product.ProductId, *Product.SandboxId, *Product.DeploymentId, *Product.ClientId, *Product.ClientSecret);
	}

	/** How the login went, from what the core answered. */
	FString DescribeLogin(const FTandemoraUserId& User, bool bEpicAccount)
	{
		switch (User.Platform)
		{
		case ETandemoraPlatform::DeviceId:
			return TEXT("EOS device id");
		case ETandemoraPlatform::DevAuth:
			return TEXT("EOS developer tool, Epic account");
		case ETandemoraPlatform::Steam:
			return bEpicAccount ? TEXT("Steam Web API ticket into EOS, with the linked Epic account") : TEXT("Steam Web API ticket into EOS, Steam account only");
		default:
			return FString::Printf(TEXT("platform %d"), (int32)User.Platform);
		}
	}

	void Tell(const FString& Text)
	{
		if (FSimProcess* Process = FSimProcess::Current())
		{
			Process->GetSimulation().RecordEvent(Process->GetName(), Text);
		}
	}

	FMachineLook LookAtGame()
	{
		FMachineLook Look;
		UWorld* World = GetGameWorld();
		if (World == nullptr)
		{
			return Look;
		}
		if (World->GetNetMode() == NM_ListenServer)
		{
			Look.bHosting = true;
			const AGameMode* Mode = World->GetAuthGameMode<AGameMode>();
			Look.MatchState = Mode != nullptr ? Mode->GetMatchState() : NAME_None;
		}
		else if (World->GetNetMode() == NM_Client)
		{
			UNetDriver* Driver = World->GetNetDriver();
			UNetConnection* Connection = Driver != nullptr ? Driver->ServerConnection : nullptr;
			if (Connection != nullptr && Connection->GetConnectionState() == USOCK_Open)
			{
				Look.HostAddress = Connection->LowLevelGetRemoteAddress(false);
				Look.NetDriverClass = Driver->GetClass()->GetName();
			}
		}
		return Look;
	}

	FString PhaseName(FName MatchState)
	{
		if (MatchState == MatchState::WaitingToStart)
		{
			return TEXT("Waiting for players");
		}
		if (MatchState == MatchState::InProgress)
		{
			return TEXT("Match");
		}
		if (MatchState == MatchState::WaitingPostMatch)
		{
			return TEXT("After the match");
		}
		return FString();
	}
}

const TArray<FArenaDemoStage>& FArenaDemoStory::GetStages()
{
	static const TArray<FArenaDemoStage> Stages = {
		{TEXT("Two players log in on Steam (Web API tickets into EOS) and two on EOS"), INDEX_NONE,
			{TEXT("Hana is logged in (EOS device id"), TEXT("Ada is logged in (Steam Web API ticket"), TEXT("Bram is logged in (EOS developer tool"),
				TEXT("Cleo is logged in (Steam Web API ticket")}},
		{TEXT("Hana opens a cross-platform lobby; Ada and Bram find it by search and come in"), 0,
			{TEXT("Hana's cross-platform lobby is open"), TEXT("Ada comes into the lobby"), TEXT("Bram comes into the lobby")}},
		{TEXT("Ada invites Cleo through Steam; Cleo comes in from the invite"), INDEX_NONE,
			{TEXT("Steam game invite '+tandemora_lobby"), TEXT("Cleo accepts Ada's invite in Steam"), TEXT("Cleo comes into the lobby")}},
		{TEXT("Chat and a member's team go round the lobby"), 0, {TEXT("Lobby chat, Bram: "), TEXT("Lobby chat, Cleo: "), TEXT("Ada wants to play for Blue")}},
		{TEXT("The owner starts the match on the lobby's peer-to-peer net driver (EOS)"), 0, {TEXT("Starting the match on"), TEXT("Publishing match address [EOS:")}},
		// Every member travels to the address over EOS peer-to-peer: the one its lobby's backend brings.
		{TEXT("Ada travels to it over EOS peer-to-peer"), 1, {TEXT("Joining the match at [EOS:"), TEXT(" enters the Arena hosted at EOS:")}},
		{TEXT("Bram travels to it over EOS peer-to-peer"), 2, {TEXT("Joining the match at [EOS:"), TEXT(" enters the Arena hosted at EOS:")}},
		{TEXT("Cleo travels to it over EOS peer-to-peer"), 3, {TEXT("Joining the match at [EOS:"), TEXT(" enters the Arena hosted at EOS:")}},
		{TEXT("The players join the host's Arena"), 0, {TEXT("Ada joins the Arena"), TEXT("Bram joins the Arena"), TEXT("Cleo joins the Arena")}},
		{TEXT("The match begins"), 0, {TEXT("The match begins")}},
		{TEXT("A player speaks to everyone"), 0, {TEXT(" says: ")}},
		{TEXT("The match runs: crates and control points change hands"), 0, {TEXT("grabs the health crate"), TEXT(" team takes the ")}},
		{TEXT("A player's game crashes; the host lets the silent player go"), INDEX_NONE, {TEXT("Cleo's game crashes"), TEXT("Cleo is out of the match")}},
		{TEXT("A player quits during the match"), INDEX_NONE, {TEXT("Bram quits the game"), TEXT("Bram is out of the match")}},
		{TEXT("The match ends with a winner"), 0, {TEXT("The match is over")}},
		{TEXT("The host closes the game; the last client is back at its menu"), 1, {TEXT("Back at the main menu")}},
	};
	return Stages;
}

FString FArenaDemoStory::GetMachineName(int32 Machine)
{
	return FString::Printf(TEXT("%s (%s)"), Machines[Machine].Player, Machines[Machine].Platform);
}

FArenaDemoStory::FArenaDemoStory(const FArenaDemoOptions& InOptions)
	: Options(InOptions)
	, Simulation(MakeUnique<FSimulation>(InOptions.Seed))
{
	// The seed moves the faults: each comes at its own moment in its window.
	FSimRandom Faults = Simulation->MakeRandomStream(TEXT("DemoFaults"));
	CrashTime = Options.CrashAt + Faults.FRandRange(0.0, Options.FaultSpreadSeconds);
	QuitTime = Options.QuitAt + Faults.FRandRange(0.0, Options.FaultSpreadSeconds);

	// The world the players live in: the game's product on the EOS service, the Steam network
	// (which answers the service's ticket checks), the Steam users, and the Epic accounts.
	FEOSSimService& Service = FEOSSimService::Get();
	Service.RegisterProduct(FEOSSimProduct());
	FSteamNetwork& Steam = FSteamNetwork::Get();
	SteamUsers.Init(0, NumMachines);
	for (int32 Machine = 0; Machine < NumMachines; ++Machine)
	{
		if (Machines[Machine].Login == EArenaDemoLogin::SteamLinked || Machines[Machine].Login == EArenaDemoLogin::SteamOnly)
		{
			SteamUsers[Machine] = Steam.AddUser(Machines[Machine].Player).ConvertToUint64();
		}
		FEOSSimAccount Account;
		Account.DisplayName = Machines[Machine].Player;
		if (Machines[Machine].Login == EArenaDemoLogin::SteamLinked)
		{
			Account.SteamId = FString::Printf(TEXT("%llu"), (unsigned long long)SteamUsers[Machine]);
			LinkedEpicAccount = Service.AddAccount(Account);
		}
		else if (Machines[Machine].Login == EArenaDemoLogin::DevTool)
		{
			DevToolEpicAccount = Service.AddAccount(Account);
			Service.RegisterDevTool(DevToolHost, Machines[Machine].Player, DevToolEpicAccount);
		}
	}
	// The two Steam players are friends on Steam.
	Steam.Befriend(CSteamID(SteamUsers[1]), CSteamID(SteamUsers[3]));

	for (int32 Machine = 0; Machine < NumMachines; ++Machine)
	{
		FSimProcess& Process = AddGameProcess(Machine);
		if (Machine == 0)
		{
			Host = &Process;
		}
		else
		{
			Clients[Machine - 1] = &Process;
		}
	}
	ScheduleStory();
}

FSimProcess& FArenaDemoStory::AddGameProcess(int32 Machine)
{
	const FArenaDemoMachine& Player = Machines[Machine];
	FSimProcessOptions ProcessOptions;
	ProcessOptions.FrameRate = Options.FrameRate;
	ProcessOptions.EngineIni = FArenaMaps::GetDefaultEngineIni();
	ProcessOptions.GameIni = OnlineGameIni(Player);
	ProcessOptions.LoadedLibraries.Add(FEOSSimTestUtil::LibraryName());
	// Every game starts at the front end (the default map).
	if (SteamUsers[Machine] != 0)
	{
		ProcessOptions.LoadedLibraries.Add(TEXT("steam_api64.dll"));
		ProcessOptions.EngineIni += FString::Printf(TEXT("[OnlineSubsystem]\nDefaultPlatformService=STEAM\n[OnlineSubsystemSteam]\nbEnabled=true\nSteamDevAppId=%u\n"), SteamAppId);
	}
	else
	{
		ProcessOptions.EngineIni += TEXT("[OnlineSubsystem]\nDefaultPlatformService=EOS\n");
	}
	if (Player.Login == EArenaDemoLogin::DevTool)
	{
		// A developer's build: it logs in through the tool with its credential.
		ProcessOptions.CommandLine = FString::Printf(TEXT("-TandemoraDevAuth=%s"), Player.Player);
	}
	ProcessOptions.bStartOnAdd = false;
	FSimProcess& Process = Simulation->AddProcess(GetMachineName(Machine), ProcessOptions);
	if (SteamUsers[Machine] != 0)
	{
		FSteamClientSetup Client;
		Client.User = CSteamID(SteamUsers[Machine]);
		Client.AppId = SteamAppId;
		FSteamNetwork::Get().SetUpClient(Process, Client);
	}
	// The capture belongs to the process it is made in, and keeps its lines after a quit or crash.
	GameLines.Add(Process.Execute([] { return MakeUnique<FScopedLogCapture>(); }));
	LinesSeen.Add(0);
	Simulation->StartProcess(Process);
	Process.Execute([]
	{
		if (UTandemoraSubsystem* Online = GetOnline())
		{
			UArenaDemoListener::Listen(*Online);
		}
	});
	return Process;
}

FArenaDemoStory::~FArenaDemoStory() = default;

void FArenaDemoStory::LogIn(int32 Machine)
{
	UTandemoraSubsystem* Online = GetOnline();
	if (Online == nullptr)
	{
		Tell(TEXT("The game has no online core"));
		return;
	}
	const FString Player = Machines[Machine].Player;
	Tell(FString::Printf(TEXT("%s logs in"), *Player));
	Online->Login([this, Machine, Player](const FTandemoraError& Error, const FTandemoraUserId& User)
	{
		if (!Error.IsSuccess())
		{
			Tell(FString::Printf(TEXT("%s could not log in: %s"), *Player, *Error.Message));
			return;
		}
		const UTandemoraSubsystem* Online = GetOnline();
		const UTandemoraBackend_EOS* Service = Online != nullptr ? Cast<UTandemoraBackend_EOS>(Online->GetServiceBackend()) : nullptr;
		const bool bEpicAccount = Service != nullptr && Service->GetEOSState().IsValid() && Service->GetEOSState()->LocalEpicAccountId != nullptr;
		Tell(FString::Printf(TEXT("%s is logged in (%s) as %s"), *Player, *DescribeLogin(User, bEpicAccount), *User.ToString()));
		if (Machine == 0)
		{
			OpenLobby();
		}
	});
}

void FArenaDemoStory::OpenLobby()
{
	FTandemoraLobbySettings Settings;
	Settings.Bucket = LobbyBucket;
	Settings.MaxMembers = NumMachines;
	GetOnline()->CreateLobby(Settings, [this](const FTandemoraError& Error, const FTandemoraLobby& Lobby)
	{
		if (!Error.IsSuccess())
		{
			Tell(FString::Printf(TEXT("%s could not open a lobby: %s"), Machines[0].Player, *Error.Message));
			return;
		}
		Tell(FString::Printf(TEXT("%s's cross-platform lobby is open: %s"), Machines[0].Player, *Lobby.LobbyId));
		StartWhenEveryoneIsIn();
	});
}

void FArenaDemoStory::SearchForLobby(int32 Machine, int32 Attempt)
{
	constexpr int32 MaxAttempts = 5;
	UTandemoraSubsystem* Online = GetOnline();
	if (Online == nullptr || !Online->IsTandemoraActive())
	{
		Tell(TEXT("Not logged in: no lobby search"));
		return;
	}
	FTandemoraLobbySearch Search;
	Search.Bucket = LobbyBucket;
	const FString Player = Machines[Machine].Player;
	Online->FindLobbies(Search, [this, Machine, Attempt, Player](const FTandemoraError& Error, const TArray<FTandemoraLobby>& Found)
	{
		if (Error.IsSuccess() && Found.Num() > 0)
		{
			const FString Owner = Found[0].Owner.ToString();
			Tell(FString::Printf(TEXT("%s finds %d lobby(s) by search, the first owned by %s"), *Player, Found.Num(), *Owner));
			JoinLobby(Machine, Found[0].LobbyId);
			return;
		}
		Tell(FString::Printf(TEXT("%s finds no lobby%s"), *Player, Error.IsSuccess() ? TEXT("") : *(TEXT(": ") + Error.Message)));
		if (Attempt + 1 < MaxAttempts)
		{
			FSimProcess* Process = FSimProcess::Current();
			Simulation->Schedule(Options.PlayerPauseSeconds, [this, Machine, Attempt]() { SearchForLobby(Machine, Attempt + 1); }, Process);
		}
	});
}

void FArenaDemoStory::JoinLobby(int32 Machine, const FString& LobbyId)
{
	const FString Player = Machines[Machine].Player;
	GetOnline()->JoinLobby(LobbyId, [this, Machine, Player](const FTandemoraError& Error, const FTandemoraLobby&)
	{
		if (!Error.IsSuccess())
		{
			Tell(FString::Printf(TEXT("%s could not join the lobby: %s"), *Player, *Error.Message));
			return;
		}
		FSimProcess* Process = FSimProcess::Current();
		if (Machines[Machine].Login == EArenaDemoLogin::SteamLinked)
		{
			// Ada asks her Steam friend in, and says which team she wants to play for.
			Simulation->Schedule(Options.PlayerPauseSeconds, [this]() { InviteFriend(); }, Process);
			FTandemoraAttributeMap Attributes;
			FTandemoraAttribute Team;
			Team.StringValue = TEXT("Blue");
			AttributeMapAdd(Attributes, UArenaDemoListener::TeamAttribute, Team);
			GetOnline()->SetMemberAttributes(Attributes, [](const FTandemoraError& Result)
			{
				if (!Result.IsSuccess())
				{
					Tell(FString::Printf(TEXT("The team could not be set: %s"), *Result.Message));
				}
			});
		}
	});
}

void FArenaDemoStory::InviteFriend()
{
	FTandemoraUserId Friend;
	Friend.Platform = ETandemoraPlatform::Steam;
	Friend.PlatformUserId = FString::Printf(TEXT("%llu"), (unsigned long long)SteamUsers[3]);
	Tell(FString::Printf(TEXT("%s invites %s"), Machines[1].Player, Machines[3].Player));
	GetOnline()->SendInvite(Friend, [this](const FTandemoraError& Error)
	{
		if (!Error.IsSuccess())
		{
			Tell(FString::Printf(TEXT("The invite was not sent: %s"), *Error.Message));
			return;
		}
		// The friend sees the invite in its Steam client and accepts it there.
		FSimProcess* Friend = Clients[2];
		Simulation->Schedule(Options.PlayerPauseSeconds, [this, Friend]()
		{
			const bool bAccepted = FSteamNetwork::Get().AcceptGameInvite(CSteamID(SteamUsers[3]), CSteamID(SteamUsers[1]));
			Friend->GetSimulation().RecordEvent(Friend->GetName(), bAccepted
				? FString::Printf(TEXT("%s accepts %s's invite in Steam"), Machines[3].Player, Machines[1].Player)
				: FString::Printf(TEXT("%s finds no invite from %s in Steam"), Machines[3].Player, Machines[1].Player));
		}, Friend);
	});
}

void FArenaDemoStory::StartWhenEveryoneIsIn()
{
	// The owner looks at the lobby now and then, and starts once everyone is in.
	FSimProcess* Owner = Host;
	Simulation->Schedule(Options.PlayerPauseSeconds, [this, Owner]()
	{
		UTandemoraSubsystem* Online = GetOnline();
		if (bMatchStartRequested || Online == nullptr || !Online->IsInLobby())
		{
			return;
		}
		if (Online->GetCurrentLobby().Members.Num() < NumMachines)
		{
			StartWhenEveryoneIsIn();
			return;
		}
		// Everyone is in: the owner gives them a moment to say hello, then starts.
		bMatchStartRequested = true;
		Simulation->Schedule(Options.PlayerPauseSeconds * 2.0, [this]() { StartMatch(); }, Owner);
	}, Owner);
}

void FArenaDemoStory::StartMatch()
{
	UTandemoraSubsystem* Online = GetOnline();
	if (Online == nullptr)
	{
		return;
	}
	{
		Tell(FString::Printf(TEXT("%s starts the match: everyone is in the lobby"), Machines[0].Player));
		const FString Map = FString::Printf(TEXT("%s?%s=%s?MinPlayers=%d?MatchLength=%d"), FArenaMaps::ArenaPath, FArenaMaps::PlayerNameOption, Machines[0].Player,
			NumMachines, Options.MatchLengthSeconds);
		Online->StartMatch(Map, [](const FTandemoraError& Error)
		{
			if (!Error.IsSuccess())
			{
				Tell(FString::Printf(TEXT("The match did not start: %s"), *Error.Message));
			}
		});
	}
}

void FArenaDemoStory::SayInLobby(const FString& Words)
{
	UTandemoraSubsystem* Online = GetOnline();
	if (Online != nullptr && Online->IsInLobby())
	{
		Online->SendChatMessage(Words, [](const FTandemoraError& Error)
		{
			if (!Error.IsSuccess())
			{
				Tell(FString::Printf(TEXT("The chat line was not sent: %s"), *Error.Message));
			}
		});
		return;
	}
	Simulation->Schedule(Options.PlayerPauseSeconds, [this, Words]() { SayInLobby(Words); }, FSimProcess::Current());
}

void FArenaDemoStory::ScheduleStory()
{
	FSimulation& Sim = *Simulation;
	for (int32 Machine = 0; Machine < NumMachines; ++Machine)
	{
		FSimProcess* Process = Machine == 0 ? Host : Clients[Machine - 1];
		Sim.Schedule(Options.LoginAt, [this, Machine]() { LogIn(Machine); }, Process);
	}
	for (int32 Machine : {1, 2})
	{
		Sim.Schedule(Options.SearchAt + (Machine - 1) * 0.5, [this, Machine]() { SearchForLobby(Machine, 0); }, Clients[Machine - 1]);
	}
	// Bram and Cleo say hello in the lobby once they are in it.
	Sim.Schedule(Options.SearchAt, [this]() { SayInLobby(TEXT("hello from EOS")); }, Clients[1]);
	Sim.Schedule(Options.SearchAt, [this]() { SayInLobby(TEXT("hej from Steam")); }, Clients[2]);

	FSimProcess* Speaker = Clients[0];
	Sim.Schedule(Options.ChatAt, []()
	{
		UWorld* World = GetGameWorld();
		if (AArenaPlayerController* PC = World != nullptr ? World->GetFirstPlayerController<AArenaPlayerController>() : nullptr)
		{
			PC->ServerSay(TEXT("good luck, all"));
		}
	}, Speaker);

	FSimProcess* Crasher = Clients[2];
	Sim.Schedule(CrashTime, [this, Crasher]()
	{
		Crasher->GetSimulation().RecordEvent(Crasher->GetName(), FString::Printf(TEXT("%s's game crashes"), Machines[3].Player));
		Mark(3, TEXT("crash"), true);
		Crasher->GetSimulation().CrashProcess(*Crasher);
	});

	FSimProcess* Leaver = Clients[1];
	Sim.Schedule(QuitTime, [this, Leaver]()
	{
		Mark(2, TEXT("quits"), false);
		Leaver->GetSimulation().QuitProcess(*Leaver);
	});

	FSimProcess* HostProcess = Host;
	Sim.Schedule(Options.HostClosesAt, [this, HostProcess]()
	{
		Mark(0, TEXT("closes the game"), false);
		HostProcess->GetSimulation().QuitProcess(*HostProcess);
	});
}

void FArenaDemoStory::Mark(int32 Lane, const FString& Label, bool bFault)
{
	Marks.Add({SinceStart(), Lane, Label, bFault});
}

int32 FArenaDemoStory::LaneOf(const FString& ProcessName) const
{
	const TArray<FSimProcess*>& Processes = Simulation->GetProcesses();
	for (int32 Index = 0; Index < Processes.Num() && Index < NumMachines; ++Index)
	{
		if (Processes[Index]->GetName() == ProcessName)
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

void FArenaDemoStory::CollectGameLines()
{
	const TArray<FSimProcess*>& Processes = Simulation->GetProcesses();
	for (int32 Index = 0; Index < Processes.Num() && Index < GameLines.Num(); ++Index)
	{
		if (GameLines[Index]->Num() <= LinesSeen[Index])
		{
			continue;
		}
		// The game's and the online core's own lines.
		static const FName Arena(TEXT("LogArena"));
		static const FName Online(TEXT("LogTandemora"));
		const TArray<FLogLine> Entries = GameLines[Index]->Entries();
		for (int32 Line = LinesSeen[Index]; Line < Entries.Num(); ++Line)
		{
			if (Entries[Line].Category == Arena || Entries[Line].Category == Online)
			{
				Simulation->RecordEvent(Processes[Index]->GetName(), Entries[Line].Message);
			}
		}
		LinesSeen[Index] = FMath::Max(LinesSeen[Index], Entries.Num());
	}
}

void FArenaDemoStory::Sample()
{
	const double Now = SinceStart();
	const TArray<FSimProcess*>& Processes = Simulation->GetProcesses();
	TArray<FMachineLook> Looks;
	for (int32 Lane = 0; Lane < NumMachines && Lane < Processes.Num(); ++Lane)
	{
		// A machine that stopped (crashed or quit) has no game to look at.
		Looks.Add(Processes[Lane]->IsRunning() ? Processes[Lane]->Execute([] { return LookAtGame(); }) : FMachineLook());
	}

	// The match's phase is the hosting machine's.
	FString Phase;
	int32 HostLane = INDEX_NONE;
	for (int32 Lane = 0; Lane < Looks.Num(); ++Lane)
	{
		if (Looks[Lane].bHosting)
		{
			HostLane = Lane;
			Phase = PhaseName(Looks[Lane].MatchState);
			break;
		}
	}
	if (!Phase.IsEmpty() && Bands.Num() > 0 && Bands.Last().Name == Phase && Bands.Last().End >= Now - Options.SampleSeconds * 1.5)
	{
		Bands.Last().End = Now;
	}
	else if (!Phase.IsEmpty())
	{
		Bands.Add({Phase, Now, Now});
	}

	// Each client's connection, to the machine whose address it speaks to (else to the one hosting).
	TArray<FDemoTimelineLink> Current;
	for (int32 Lane = 0; Lane < Looks.Num(); ++Lane)
	{
		if (Looks[Lane].HostAddress.IsEmpty())
		{
			continue;
		}
		int32 ToLane = HostLane;
		for (int32 Other = 0; Other < Looks.Num(); ++Other)
		{
			if (Other != Lane && Processes[Other]->GetHostAddress() == Looks[Lane].HostAddress)
			{
				ToLane = Other;
			}
		}
		if (ToLane != INDEX_NONE)
		{
			Current.Add({Lane, ToLane, Now, Now});
		}
	}
	for (int32 Index = OpenLinks.Num() - 1; Index >= 0; --Index)
	{
		const FDemoTimelineLink& Open = OpenLinks[Index];
		const bool bStill = Current.ContainsByPredicate([&](const FDemoTimelineLink& Link) { return Link.FromLane == Open.FromLane && Link.ToLane == Open.ToLane; });
		if (!bStill)
		{
			FDemoTimelineLink Ended = Open;
			Ended.End = Now;
			Links.Add(Ended);
			OpenLinks.RemoveAt(Index);
		}
	}
	for (const FDemoTimelineLink& Link : Current)
	{
		const bool bOpen = OpenLinks.ContainsByPredicate([&](const FDemoTimelineLink& Open) { return Link.FromLane == Open.FromLane && Link.ToLane == Open.ToLane; });
		if (!bOpen)
		{
			OpenLinks.Add(Link);
			Simulation->RecordEvent(Processes[Link.FromLane]->GetName(), FString::Printf(TEXT("%s plays over %s with %s at %s"), Machines[Link.FromLane].Player,
				*Looks[Link.FromLane].NetDriverClass, Machines[Link.ToLane].Player, *Looks[Link.FromLane].HostAddress));
		}
	}
}

void FArenaDemoStory::RunTo(double SecondsIntoStory)
{
	const double EndTime = Simulation->GetStartTime() + SecondsIntoStory;
	auto AfterStep = [this]()
	{
		CollectGameLines();
		if (SinceStart() >= NextSampleTime)
		{
			Sample();
			NextSampleTime = SinceStart() + Options.SampleSeconds;
		}
	};
	AfterStep();
	while (Simulation->GetNextDueTime() <= EndTime)
	{
		Simulation->Step();
		AfterStep();
	}
	if (EndTime > Simulation->Now())
	{
		Simulation->RunFor(EndTime - Simulation->Now());
		AfterStep();
	}
}

void FArenaDemoStory::Run(TFunction<void(const FSimTraceEvent&)> OnEvent)
{
	if (OnEvent)
	{
		Simulation->SetTraceListener(MoveTemp(OnEvent));
	}
	RunTo(Options.RunSeconds);
	// What the simulation does to the processes left when it ends is not part of the story.
	Simulation->SetTraceListener(nullptr);
}

TArray<double> FArenaDemoStory::GetStageTimes() const
{
	const TArray<FArenaDemoStage>& Stages = GetStages();
	TArray<double> Times;
	for (const FArenaDemoStage& Stage : Stages)
	{
		const FString Machine = Stage.Machine != INDEX_NONE ? GetMachineName(Stage.Machine) : FString();
		double Told = 0.0;
		for (const TCHAR* Line : Stage.Lines)
		{
			double First = -1.0;
			for (const FSimTraceEvent& Event : Simulation->GetTrace())
			{
				if ((Machine.IsEmpty() || Event.Process == Machine) && Event.Text.Contains(Line))
				{
					First = Event.Time - Simulation->GetStartTime();
					break;
				}
			}
			Told = First < 0.0 || Told < 0.0 ? -1.0 : FMath::Max(Told, First);
		}
		Times.Add(Told);
	}
	return Times;
}

FDemoTimeline FArenaDemoStory::GetTimeline() const
{
	FDemoTimeline Timeline;
	Timeline.Title = FString::Printf(TEXT("Tandemora demo, seed %llu"), (unsigned long long)Options.Seed);
	const TArray<FSimProcess*>& Processes = Simulation->GetProcesses();
	for (int32 Lane = 0; Lane < NumMachines && Lane < Processes.Num(); ++Lane)
	{
		Timeline.Lanes.Add(Processes[Lane]->GetName() + (Lane == 0 ? TEXT(", host") : TEXT("")));
	}
	Timeline.Duration = SinceStart();
	Timeline.Bands = Bands;
	Timeline.Marks = Marks;
	Timeline.Links = Links;
	for (FDemoTimelineLink Open : OpenLinks)
	{
		Open.End = SinceStart();
		Timeline.Links.Add(Open);
	}
	for (const FSimTraceEvent& Event : Simulation->GetTrace())
	{
		const int32 Lane = LaneOf(Event.Process);
		if (Lane != INDEX_NONE)
		{
			Timeline.Events.Add({Event.Time - Simulation->GetStartTime(), Lane, Event.Text});
		}
	}
	return Timeline;
}
