/*
 * Plays a four-player match as a scripted simulation and turns what happened into stage times, a
 * timeline and migration reports. The constructor sets up the services, users and game processes
 * and schedules the timed events; after that, callbacks carry each login on into the lobby and the
 * match. RunTo steps the simulation, and after each step copies new log lines into the trace and,
 * at intervals, samples who is connected to whom. Migration steps reported by the games fill in
 * the last record in Migrations, so a record has to be added before its host goes. GetStageTimes,
 * GetTimeline and GetBands then read the trace and these records, which makes the wording of
 * recorded lines part of the contract.
 */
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
#include "HostMigrationSubsystem.h"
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

// OpenLobby creates the lobby in this bucket and SearchForLobby searches in it, so both have to
// use the same value for the search to find the lobby.
const TCHAR* const FArenaDemoStory::LobbyBucket = TEXT("arena");

namespace
{
	/** The world of the running process's game (its first world context). */
	UWorld* GetGameWorld()
	{
		// The answer depends on which process is current, since GEngine is read at the time of the
		// call. Callers therefore run this inside a process's Execute or in a callback scheduled
		// on that process.
		if (GEngine == nullptr || GEngine->GetWorldContexts().Num() == 0)
		{
			return nullptr;
		}
		return GEngine->GetWorldContexts()[0].World();
	}

	/** What one machine looks like at a moment: its host's address if it is a client. */
	struct FMachineLook
	{
		// Empty for a host, for a client whose connection is not open and for a stopped machine;
		// Sample draws no link for such a machine.
		FString HostAddress;
		/** The net driver a client speaks to its host over. */
		FString NetDriverClass;
	};

	/** The online core of the running process's game. */
	UTandemoraSubsystem* GetOnline()
	{
		// GameInstance is a member of UGameEngine, hence the cast. The result is null when the
		// engine is of another kind or has no game instance yet.
		const UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine != nullptr && Engine->GameInstance != nullptr ? Engine->GameInstance->GetSubsystem<UTandemoraSubsystem>() : nullptr;
	}

	// A Steam player's process gets this id twice, in its engine ini and in its Steam client
	// setup, and the two have to agree.
	constexpr AppId_t SteamAppId = 480;
	/** Where the developer authentication tool listens (the core's default). */
	const TCHAR* const DevToolHost = TEXT("localhost:6547");
	/** The players' online configuration: the service, and the platform under it for a Steam player. */
	FString OnlineGameIni(const FArenaDemoMachine& Machine)
	{
		// Both Steam logins need the Steam platform backend; they differ further down, where the
		// linked one alone asks for its Epic account.
		const bool bSteam = Machine.Login == EArenaDemoLogin::SteamLinked || Machine.Login == EArenaDemoLogin::SteamOnly;
		// A default-constructed product, just like the one the constructor registers with the
		// service, so the ids and credentials written here are ones the service knows.
		const FEOSSimProduct Product;
		// The adjacent literals form one format string whose eight placeholders are filled in
		// order: platform backend, display name, Epic account rule, then the five product values.
		// A new setting needs its argument at the matching place.
		return FString::Printf(TEXT("[/Script/TandemoraCore.TandemoraSettings]\nPlatformBackendClass=%s\nServiceBackendClass=/Script/TandemoraCoreEOS.TandemoraBackend_EOS\n")
			TEXT("EpicAccountLogin=Never\nbQuerySanctionsOnLogin=False\nDeviceIdDisplayName=%s\n")
			TEXT("[/Script/TandemoraCoreEOS.TandemoraEOSSettings]\nEpicAccountFromSteam=%s\nProductId=%s\nSandboxId=%s\nDeploymentId=%s\nClientId=%s\nClientSecret=%s\nbUseLauncherDeployment=False\n"),
			bSteam ? TEXT("/Script/TandemoraCoreSteam.TandemoraBackend_Steam") : TEXT(""), Machine.Player,
			Machine.Login == EArenaDemoLogin::SteamLinked ? TEXT("IfLinked") : TEXT("Never"),
			*Product.ProductId, *Product.SandboxId, *Product.DeploymentId, *Product.ClientId, *Product.ClientSecret)
			// Host migration follows the match through the core's cross-platform lobby.
			+ TEXT("[/Script/HostMigrationCore.HostMigrationSettings]\nAdapterClass=/Script/TandemoraHostMigration.HostMigrationAdapter_Tandemora\n");
	}

	/** How the login went, from what the core answered. */
	FString DescribeLogin(const FTandemoraUserId& User, bool bEpicAccount)
	{
		// The first stage in GetStages looks for the opening words of these texts, for example
		// "Hana is logged in (EOS device id", so a changed text has to be changed there too.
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

	// Records the text under the name of the process that is current. Outside a process there is
	// no name to record under and the text is dropped, so code scheduled without a process calls
	// RecordEvent itself.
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
		// A listen server has no server connection to report, so its look stays empty and links
		// are drawn from client to host.
		if (World->GetNetMode() == NM_Client)
		{
			UNetDriver* Driver = World->GetNetDriver();
			UNetConnection* Connection = Driver != nullptr ? Driver->ServerConnection : nullptr;
			// A client that is still connecting, or whose connection has closed, counts as
			// unconnected. This is what ends a link in Sample once the host is lost.
			if (Connection != nullptr && Connection->GetConnectionState() == USOCK_Open)
			{
				// Sample searches this address for a product user id to learn which machine is the
				// host.
				Look.HostAddress = Connection->LowLevelGetRemoteAddress(false);
				Look.NetDriverClass = Driver->GetClass()->GetName();
			}
		}
		return Look;
	}
}

const TArray<FArenaDemoStage>& FArenaDemoStory::GetStages()
{
	// Each stage holds pieces of text that GetStageTimes looks for in the trace. A stage with a
	// machine index accepts lines from the process bearing that machine's plain name, so a game
	// started again does not count for it; INDEX_NONE accepts a line from any process. The pieces
	// must match the texts told in this story or logged by the games, to the letter.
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
		{TEXT("The host's game crashes"), INDEX_NONE, {TEXT("Hana's game crashes")}},
		{TEXT("The clients see the host lost and elect a successor"), INDEX_NONE, {TEXT("Host lost ("), TEXT("Host migration, host lost: "), TEXT("Host migration, election: ")}},
		{TEXT("The successor restores its last snapshot: clock, scores, crates"), INDEX_NONE,
			{TEXT("Becoming host for epoch 1"), TEXT("Host migration, restore: "), TEXT("The match carries on: ")}},
		{TEXT("The others reconnect to the new host and play resumes"), INDEX_NONE, {TEXT("Host migration, players back: "), TEXT("Host migration, play resumes under")}},
		{TEXT("A player quits in the grace period and is kept as inactive"), INDEX_NONE,
			{TEXT(" quits the game while the new host waits for the players"), TEXT("Grace period over; 2 players did not return"), TEXT("Keeping state of ")}},
		{TEXT("That player starts the game again and rejoins with its state"), INDEX_NONE,
			{TEXT(" starts the game again"), TEXT(" is back in the lobby; its match runs at"), TEXT(" rejoins the match with the state it had")}},
		{TEXT("The new host hands the match over before it quits"), INDEX_NONE,
			{TEXT(" quits: the match is handed over first"), TEXT("Graceful migration requested"), TEXT("The host is handing the match over")}},
		{TEXT("A third host carries the match on"), INDEX_NONE, {TEXT("Becoming host for epoch 2"), TEXT("'s game handed the match over")}},
		{TEXT("The match ends with a winner"), INDEX_NONE, {TEXT("The match is over: ")}},
	};
	return Stages;
}

FString FArenaDemoStory::GetMachineName(int32 Machine)
{
	// Gives for example "Hana (EOS)". The same string names the first process, the computer it
	// runs on and the timeline lane, and LaneOf relies on that.
	return FString::Printf(TEXT("%s (%s)"), Machines[Machine].Player, Machines[Machine].Platform);
}

// The order matters: Steam users and Epic accounts come first because AddGameProcess reads
// SteamUsers, and ScheduleStory comes last because it takes the process pointers set in between.
FArenaDemoStory::FArenaDemoStory(const FArenaDemoOptions& InOptions)
	: Options(InOptions)
	, Simulation(MakeUnique<FSimulation>(InOptions.Seed))
{
	// The seed moves the faults: each comes at its own moment in its window.
	FSimRandom Faults = Simulation->MakeRandomStream(TEXT("DemoFaults"));
	// With CrashAt at 60 and a spread of 10, the crash falls somewhere from 60 to 70 seconds. The
	// stream comes from the seeded simulation, so the moment goes with the seed.
	CrashTime = Options.CrashAt + Faults.FRandRange(0.0, Options.FaultSpreadSeconds);

	// The world the players live in: the game's product on the EOS service, the Steam network
	// (which answers the service's ticket checks), the Steam users, and the Epic accounts.
	FEOSSimService& Service = FEOSSimService::Get();
	Service.RegisterProduct(FEOSSimProduct());
	FSteamNetwork& Steam = FSteamNetwork::Get();
	// Zero marks a player without a Steam user; AddGameProcess and NameIds test for it.
	SteamUsers.Init(0, NumMachines);
	for (int32 Machine = 0; Machine < NumMachines; ++Machine)
	{
		if (Machines[Machine].Login == EArenaDemoLogin::SteamLinked || Machines[Machine].Login == EArenaDemoLogin::SteamOnly)
		{
			// The Steam user has to exist before the account below is filled in, because a linked
			// account carries this id as decimal text.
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
			// The player's name serves as the credential in the tool; AddGameProcess passes the
			// same name on the command line, so the two must stay equal.
			Service.RegisterDevTool(DevToolHost, Machines[Machine].Player, DevToolEpicAccount);
		}
	}
	// The two Steam players are friends on Steam.
	Steam.Befriend(CSteamID(SteamUsers[1]), CSteamID(SteamUsers[3]));

	// Sized before the loop, since AddGameProcess writes into MachineProcesses by index rather
	// than appending.
	MachineProcesses.SetNum(NumMachines);
	ProductUsers.SetNum(NumMachines);
	for (int32 Machine = 0; Machine < NumMachines; ++Machine)
	{
		FSimProcess& Process = AddGameProcess(Machine, GetMachineName(Machine));
		if (Machine == 0)
		{
			Host = &Process;
		}
		else
		{
			// Shifted by one because the first host is not a client: Clients[0] is Ada, Clients[1]
			// Bram and Clients[2] Cleo. Host and Clients keep pointing at these first processes,
			// while a restart replaces the entry in MachineProcesses.
			Clients[Machine - 1] = &Process;
		}
	}
	ScheduleStory();
}

// Used for the first start and for a restart. MachineProcesses is overwritten, so it holds a
// machine's latest process, but GameLines, LinesSeen and Listeners grow by one entry per process.
// CollectGameLines and the destructor pair those entries by index with the simulation's process
// list, so processes must be added through here and each call must append to all three.
FSimProcess& FArenaDemoStory::AddGameProcess(int32 Machine, const FString& ProcessName)
{
	const FArenaDemoMachine& Player = Machines[Machine];
	FSimProcessOptions ProcessOptions;
	ProcessOptions.FrameRate = Options.FrameRate;
	ProcessOptions.EngineIni = FArenaMaps::GetDefaultEngineIni();
	ProcessOptions.GameIni = OnlineGameIni(Player);
	ProcessOptions.LoadedLibraries.Add(FEOSSimTestUtil::LibraryName());
	// Every game starts at the front end (the default map).
	// Every game's online service is the core's bridge, so every player's net id is of the one type
	// all games read (a snapshot naming an id its game cannot read is refused). A lost connection is
	// left to host migration, not the engine's travel to the default map.
	ProcessOptions.EngineIni += TEXT("[OnlineSubsystem]\nDefaultPlatformService=TANDEMORA\n[/Script/Engine.Engine]\nbTravelOnNetworkFailure=False\n");
	// Appended after the common settings, so a Steam player's game gets the Steam section on top
	// of them; the EOS players have neither the library nor the section.
	if (SteamUsers[Machine] != 0)
	{
		ProcessOptions.LoadedLibraries.Add(TEXT("steam_api64.dll"));
		ProcessOptions.EngineIni += FString::Printf(TEXT("[OnlineSubsystemSteam]\nbEnabled=true\nSteamDevAppId=%u\n"), SteamAppId);
	}
	if (Player.Login == EArenaDemoLogin::DevTool)
	{
		// A developer's build: it logs in through the tool with its credential.
		ProcessOptions.CommandLine = FString::Printf(TEXT("-TandemoraDevAuth=%s"), Player.Player);
	}
	// The process is held back so that its Steam client and log capture are in place before the
	// game starts and logs its first lines.
	ProcessOptions.bStartOnAdd = false;
	// A game started again runs on the same computer (the same device id).
	ProcessOptions.MachineName = GetMachineName(Machine);
	FSimProcess& Process = Simulation->AddProcess(ProcessName, ProcessOptions);
	// Set before the process starts, so code that looks the machine up by index finds the new
	// process from its start on.
	MachineProcesses[Machine] = &Process;
	if (SteamUsers[Machine] != 0)
	{
		FSteamClientSetup Client;
		Client.User = CSteamID(SteamUsers[Machine]);
		Client.AppId = SteamAppId;
		FSteamNetwork::Get().SetUpClient(Process, Client);
	}
	// The capture belongs to the process it is made in, and keeps its lines after a quit or crash.
	GameLines.Add(Process.Execute([] { return MakeUnique<FScopedLogCapture>(); }));
	// No lines copied yet; CollectGameLines moves this count forward.
	LinesSeen.Add(0);
	Simulation->StartProcess(Process);
	// Runs after the start, because the online core and the migration subsystem belong to the game
	// instance, and inside the process, so that GEngine is that game's engine.
	Process.Execute([this, Machine]
	{
		UTandemoraSubsystem* Online = GetOnline();
		UArenaDemoListener* Listener = Online != nullptr ? UArenaDemoListener::Listen(*Online) : nullptr;
		// Added even when null, to keep the index in step with the process list.
		Listeners.Add(Listener);
		if (Listener != nullptr)
		{
			// The lambda goes through the story at each call, so product user ids that become
			// known after this point are named as well.
			Listener->NameIds = [this](const FString& Text) { return NameIds(Text); };
		}
		const UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		UHostMigrationSubsystem* Migration = Engine != nullptr && Engine->GameInstance != nullptr ? Engine->GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
		if (Listener != nullptr && Migration != nullptr)
		{
			Listener->ListenToMigration(*Migration);
			// A step report carries just the two states, so the lambda adds which machine it came
			// from.
			Listener->OnMigrationStep = [this, Machine](EHostMigrationState OldState, EHostMigrationState NewState) { OnMigrationStep(Machine, OldState, NewState); };
			Listener->OnPlayerBack = [this](const FString& Name, int32 Score)
			{
				// Told once, and for the quitter alone. The process name differs from the plain
				// machine name only after RestartGame has put in the new process, "Bram (EOS)
				// again" in place of "Bram (EOS)", so a report about the player from before the
				// restart is passed over.
				if (!bRejoinTold && Quitter != INDEX_NONE && Name == Machines[Quitter].Player && MachineProcesses[Quitter]->GetName() != GetMachineName(Quitter))
				{
					bRejoinTold = true;
					Tell(FString::Printf(TEXT("%s rejoins the match with the state it had: %d points"), *Name, Score));
				}
			};
		}
	});
	return Process;
}

FArenaDemoStory::~FArenaDemoStory()
{
	// The games still running end with the simulation, after this story's members: they must not
	// call back into it.
	const TArray<FSimProcess*>& Processes = Simulation->GetProcesses();
	// Both arrays are in order of creation, so one index serves for both; the double bound keeps
	// it valid if their lengths differ.
	for (int32 Index = 0; Index < Processes.Num() && Index < Listeners.Num(); ++Index)
	{
		if (Processes[Index]->IsRunning())
		{
			// A weak pointer, because the engine may have destroyed the listener along with its
			// game; it is resolved again inside the process.
			const TWeakObjectPtr<UArenaDemoListener> Listener = Listeners[Index];
			Processes[Index]->Execute([Listener]
			{
				if (UArenaDemoListener* Found = Listener.Get())
				{
					Found->OnMigrationStep = nullptr;
					Found->OnPlayerBack = nullptr;
					Found->NameIds = nullptr;
				}
			});
		}
	}
}

// Runs inside the machine's own process. What follows a login depends on the player: the first
// machine opens the lobby, a returning quitter rejoins, and the others wait for their scheduled
// search or, for Cleo, for the invite.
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
		// The service backend must be the EOS one and have a state before its account can be read;
		// if a link is missing, the login is described as one without an Epic account.
		const bool bEpicAccount = Service != nullptr && Service->GetEOSState().IsValid() && Service->GetEOSState()->LocalEpicAccountId != nullptr;
		Tell(FString::Printf(TEXT("%s is logged in (%s) as %s"), *Player, *DescribeLogin(User, bEpicAccount), *User.ToString()));
		// From here on NameIds can put the player's name to this id, and Sample can recognise the
		// machine in a client's host address. Until the login succeeds the entry is empty and both
		// skip it.
		ProductUsers[Machine] = User.ProductUserId;
		// Quitter is INDEX_NONE until someone quits, so the first logins never take this branch.
		if (Machine == Quitter)
		{
			// Back after a quit: the player goes into the lobby it left, and from there to its match.
			JoinLobby(Machine, LobbyId);
		}
		else if (Machine == 0)
		{
			OpenLobby();
		}
	});
}

// Called from the first machine's login callback, so the core is there and logged in. Once the
// lobby exists, this also starts the owner's watch for the other players.
void FArenaDemoStory::OpenLobby()
{
	FTandemoraLobbySettings Settings;
	Settings.Bucket = LobbyBucket;
	// Room for exactly the players of the story; StartWhenEveryoneIsIn waits for the same number.
	Settings.MaxMembers = NumMachines;
	GetOnline()->CreateLobby(Settings, [this](const FTandemoraError& Error, const FTandemoraLobby& Lobby)
	{
		if (!Error.IsSuccess())
		{
			Tell(FString::Printf(TEXT("%s could not open a lobby: %s"), Machines[0].Player, *Error.Message));
			return;
		}
		// Kept so that a player who quit can later join by id instead of searching.
		LobbyId = Lobby.LobbyId;
		Tell(FString::Printf(TEXT("%s's cross-platform lobby is open: %s"), Machines[0].Player, *Lobby.LobbyId));
		StartWhenEveryoneIsIn();
	});
}

// Joins the first lobby found, or tries again after a pause. Attempts count from 0 and
// ScheduleStory starts with 0, so the last of the five is attempt 4, where 4 + 1 is no longer
// below the limit.
void FArenaDemoStory::SearchForLobby(int32 Machine, int32 Attempt)
{
	constexpr int32 MaxAttempts = 5;
	UTandemoraSubsystem* Online = GetOnline();
	// Ends this player's search for good: a retry is scheduled after a search that found nothing,
	// not after a missing login.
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
			const FString Owner = NameIds(Found[0].Owner.ToString());
			Tell(FString::Printf(TEXT("%s finds %d lobby(s) by search, the first owned by %s"), *Player, Found.Num(), *Owner));
			JoinLobby(Machine, Found[0].LobbyId);
			return;
		}
		Tell(FString::Printf(TEXT("%s finds no lobby%s"), *Player, Error.IsSuccess() ? TEXT("") : *(TEXT(": ") + Error.Message)));
		if (Attempt + 1 < MaxAttempts)
		{
			FSimProcess* Process = FSimProcess::Current();
			// The retry is given the same process, as SearchForLobby finds the online core through
			// the current one.
			Simulation->Schedule(Options.PlayerPauseSeconds, [this, Machine, Attempt]() { SearchForLobby(Machine, Attempt + 1); }, Process);
		}
	});
}

// Shared by the players who searched and by the quitter on its return. Cleo does not pass through
// here, since she comes in from her invite.
void FArenaDemoStory::JoinLobby(int32 Machine, const FString& InLobbyId)
{
	const FString Player = Machines[Machine].Player;
	GetOnline()->JoinLobby(InLobbyId, [this, Machine, Player](const FTandemoraError& Error, const FTandemoraLobby& Lobby)
	{
		if (!Error.IsSuccess())
		{
			Tell(FString::Printf(TEXT("%s could not join the lobby: %s"), *Player, *Error.Message));
			return;
		}
		LobbyId = Lobby.LobbyId;
		// A returning player stops here. Without the return, Ada coming back would invite Cleo a
		// second time and ask for her team again.
		if (Machine == Quitter)
		{
			Tell(NameIds(FString::Printf(TEXT("%s is back in the lobby; its match runs at %s"), *Player, *Lobby.MatchAddress.Left(64))));
			return;
		}
		FSimProcess* Process = FSimProcess::Current();
		// Ada is the one machine with a linked login, so this picks her without naming her index.
		// The invite waits for a pause; the team is set at once.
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

// Runs in Ada's process. The friend is named by a Steam id and not by an EOS product user, which
// makes this an invite to a Steam user.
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
		FSimProcess* Friend = MachineProcesses[3];
		// Scheduled on Cleo's process, because accepting is her act and her game has to react to
		// it. The pause separates sending from accepting in the trace.
		Simulation->Schedule(Options.PlayerPauseSeconds, [this, Friend]()
		{
			// The accepting user comes first and the inviting one second. A false result is told
			// as its own line, and then the stage for Cleo's invite stays without a time.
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
		// Ends the polling without a new round: the match has been requested already, or the owner
		// has no core or is no longer in a lobby.
		if (bMatchStartRequested || Online == nullptr || !Online->IsInLobby())
		{
			return;
		}
		// Not full yet, so the function schedules itself again. At four machines, three members
		// mean another round and four go on to the start.
		if (Online->GetCurrentLobby().Members.Num() < NumMachines)
		{
			StartWhenEveryoneIsIn();
			return;
		}
		// Everyone is in: the owner gives them a moment to say hello, then starts.
		bMatchStartRequested = true;
		// With a pause of 2 seconds the match starts 4 seconds later. The flag is set before this
		// wait, so another poll in the meantime cannot schedule a second start.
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
		// No player name in the address: a successor takes the match over with the address's options,
		// and every player, the host too, goes by its lobby name.
		const FString Map = FString::Printf(TEXT("%s?MinPlayers=%d?MatchLength=%d"), FArenaMaps::ArenaPath, NumMachines, Options.MatchLengthSeconds);
		Online->StartMatch(Map, [](const FTandemoraError& Error)
		{
			if (!Error.IsSuccess())
			{
				Tell(FString::Printf(TEXT("The match did not start: %s"), *Error.Message));
			}
		});
	}
}

// Sends the line if the player is in a lobby, and otherwise comes back after a pause in the same
// process. This lets the call be scheduled at search time, before anyone knows when the player
// will be in.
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

// Queues the events that depend on the clock alone. The process given with an event is the game it
// runs in, so helpers such as GetOnline and Tell find the right one; events that stop or look for
// a game are given none.
void FArenaDemoStory::ScheduleStory()
{
	FSimulation& Sim = *Simulation;
	for (int32 Machine = 0; Machine < NumMachines; ++Machine)
	{
		Sim.Schedule(Options.LoginAt, [this, Machine]() { LogIn(Machine); }, MachineProcesses[Machine]);
	}
	for (int32 Machine : {1, 2})
	{
		// Ada searches at SearchAt and Bram half a second later, at 10.0 and 10.5 seconds if
		// SearchAt is 10. Cleo, machine 3, is left out because she waits for the invite.
		Sim.Schedule(Options.SearchAt + (Machine - 1) * 0.5, [this, Machine]() { SearchForLobby(Machine, 0); }, Clients[Machine - 1]);
	}
	// Bram and Cleo say hello in the lobby once they are in it.
	Sim.Schedule(Options.SearchAt, [this]() { SayInLobby(TEXT("hello from EOS")); }, Clients[1]);
	Sim.Schedule(Options.SearchAt, [this]() { SayInLobby(TEXT("hej from Steam")); }, Clients[2]);

	FSimProcess* Speaker = Clients[0];
	Sim.Schedule(Options.ChatAt, []()
	{
		UWorld* World = GetGameWorld();
		// If the game has no world or no controller of this class at that moment, nothing is said
		// and the stage for it gets no time.
		if (AArenaPlayerController* PC = World != nullptr ? World->GetFirstPlayerController<AArenaPlayerController>() : nullptr)
		{
			PC->ServerSay(TEXT("good luck, all"));
		}
	}, Speaker);

	// The host's game crashes: from then on it does nothing.
	FSimProcess* Crasher = Host;
	Sim.Schedule(CrashTime, [this, Crasher]()
	{
		// Recorded with the crashing process's name directly, since this event runs outside a
		// process and Tell needs a current one.
		Crasher->GetSimulation().RecordEvent(Crasher->GetName(), FString::Printf(TEXT("%s's game crashes"), Machines[0].Player));
		Mark(0, TEXT("host crash"), true);
		FArenaDemoMigration Migration;
		Migration.LostHost = 0;
		Migration.HostGone = SinceStart();
		// The record is opened before the crash, so that the first client to notice the loss finds
		// one to fill in.
		Migrations.Add(Migration);
		Crasher->GetSimulation().CrashProcess(*Crasher);
	});

	// Later the host of the moment hands the match over and quits.
	Sim.Schedule(Options.HandOverAt, [this]() { HandOverAndQuit(); });
}

// Asks each machine's latest process whether its world is a listen server and returns the first
// that says so. Host cannot be used for this, because it still points at the first host after
// another machine has taken over. During a migration there may be no such machine, hence
// INDEX_NONE.
int32 FArenaDemoStory::FindHostingMachine() const
{
	for (int32 Machine = 0; Machine < NumMachines; ++Machine)
	{
		FSimProcess* Process = MachineProcesses[Machine];
		if (Process != nullptr && Process->IsRunning() && Process->Execute([] { const UWorld* World = GetGameWorld(); return World != nullptr && World->GetNetMode() == NM_ListenServer; }))
		{
			return Machine;
		}
	}
	return INDEX_NONE;
}

void FArenaDemoStory::HandOverAndQuit()
{
	const int32 Machine = FindHostingMachine();
	// With no host at this moment there is no hand-over and no later attempt.
	if (Machine == INDEX_NONE)
	{
		return;
	}
	FSimProcess* Process = MachineProcesses[Machine];
	// Runs in the host's own process, so that Tell names it and GEngine leads to its migration
	// subsystem.
	Process->Execute([this, Machine]
	{
		Tell(FString::Printf(TEXT("%s quits: the match is handed over first"), Machines[Machine].Player));
		Mark(Machine, TEXT("hands over, quits"), false);
		FArenaDemoMigration Migration;
		Migration.LostHost = Machine;
		// Changes the wording of the reports, leaves out the silent band in GetBands, and stops
		// OnMigrationStep from making a second player quit.
		Migration.bHandOver = true;
		Migration.HostGone = SinceStart();
		// Added before QuitGame, because the steps that follow are written into the last record.
		Migrations.Add(Migration);
		const UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		if (UHostMigrationSubsystem* HostMigration = Engine != nullptr && Engine->GameInstance != nullptr ? Engine->GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr)
		{
			HostMigration->QuitGame();
		}
	});
}

void FArenaDemoStory::RestartGame(int32 Machine)
{
	// The new process needs a name of its own, as the ended one stays in the simulation's list and
	// trace. AddGameProcess still gives it the same machine name, so LaneOf puts both on one lane.
	FSimProcess& Process = AddGameProcess(Machine, GetMachineName(Machine) + TEXT(" again"));
	Process.GetSimulation().RecordEvent(Process.GetName(), FString::Printf(TEXT("%s starts the game again"), Machines[Machine].Player));
	Mark(Machine, TEXT("starts again"), false);
	// LoginAt is a delay here: the restarted game logs in as long after its start as the first
	// ones did after theirs.
	Simulation->Schedule(Options.LoginAt, [this, Machine]() { LogIn(Machine); }, &Process);
}

// Receives the steps of every machine's listener and writes them into the last migration record. A
// negative time means the moment has not come yet; for host lost, elected and restored the first
// report sets it and later ones leave it alone.
void FArenaDemoStory::OnMigrationStep(int32 Machine, EHostMigrationState OldState, EHostMigrationState NewState)
{
	// Without an open record there is nothing to fill in. Once play has resumed the record is
	// closed, so a player who reconnects late does not move its times.
	if (Migrations.Num() == 0 || Migrations.Last().Resumed >= 0.0)
	{
		return;
	}
	FArenaDemoMigration& Migration = Migrations.Last();
	const FString Player = Machines[Machine].Player;
	const double Now = SinceStart();
	// Several clients see the loss, but the first one alone is told. The same step from the others
	// matches none of the branches below and passes without effect.
	if (OldState == EHostMigrationState::Running && NewState == EHostMigrationState::Electing && Migration.HostLost < 0.0)
	{
		Migration.HostLost = Now;
		Tell(Migration.bHandOver
			? FString::Printf(TEXT("Host migration, host lost: %s hears %s hand the match over and walks the successor list"), *Player, Machines[Migration.LostHost].Player)
			: FString::Printf(TEXT("Host migration, host lost: %s sees %s's game gone and walks the successor list"), *Player, Machines[Migration.LostHost].Player));
		Mark(INDEX_NONE, TEXT("host lost"), true);
	}
	else if (NewState == EHostMigrationState::BecomingHost && Migration.Elected < 0.0)
	{
		Migration.Elected = Now;
		// Later steps name this machine, and the end of the grace period counts only when it comes
		// from here.
		Migration.Successor = Machine;
		Tell(FString::Printf(TEXT("Host migration, election: %s is the successor and takes the match over"), *Player));
		Mark(Machine, TEXT("takes over"), false);
	}
	else if (NewState == EHostMigrationState::WaitingForHost)
	{
		Tell(FString::Printf(TEXT("Host migration, election: %s waits for the successor to host"), *Player));
	}
	else if (OldState == EHostMigrationState::BecomingHost && NewState == EHostMigrationState::GracePeriod && Migration.Restored < 0.0)
	{
		Migration.Restored = Now;
		Tell(FString::Printf(TEXT("Host migration, restore: %s restored the match from its last snapshot and waits for the players"), *Player));
	}
	else if (NewState == EHostMigrationState::Reconnecting)
	{
		// A client may report its reconnect before a successor is recorded, so the name has a
		// fallback.
		Tell(FString::Printf(TEXT("Host migration, take-over: %s reconnects to %s"), *Player, Migration.Successor != INDEX_NONE ? Machines[Migration.Successor].Player : TEXT("the new host")));
		// The first client to reconnect after the crash becomes the quitter. Quitter is not reset
		// afterwards, which keeps this to one player and sends that player's later login back to
		// the lobby it left.
		if (Quitter == INDEX_NONE && !Migration.bHandOver)
		{
			// This player has had enough and quits while the new host waits for it; it comes back later.
			Quitter = Machine;
			QuitTime = Now;
			Tell(FString::Printf(TEXT("%s quits the game while the new host waits for the players"), *Player));
			Mark(Machine, TEXT("quits"), false);
			FSimProcess* Process = MachineProcesses[Machine];
			// Comes after the telling and the mark, as Tell needs this process as the current one.
			Simulation->QuitProcess(*Process);
			// Scheduled without a process, since the one that quit can no longer run anything;
			// RestartGame adds a fresh one.
			Simulation->Schedule(Options.RestartAfterSeconds, [this, Machine]() { RestartGame(Machine); });
		}
	}
	else if (OldState == EHostMigrationState::Reconnecting && NewState == EHostMigrationState::Running)
	{
		// Overwritten by each client that returns, so it ends as the time of the last one back
		// before play resumes.
		Migration.PlayersBack = Now;
		Tell(FString::Printf(TEXT("Host migration, players back: %s plays on with %s"), *Player, Migration.Successor != INDEX_NONE ? Machines[Migration.Successor].Player : TEXT("the new host")));
	}
	else if (OldState == EHostMigrationState::GracePeriod && NewState == EHostMigrationState::Running && Machine == Migration.Successor)
	{
		Migration.Resumed = Now;
		// If no client returned during the grace period, the moment play resumes stands in, so the
		// step is not reported as missing.
		if (Migration.PlayersBack < 0.0)
		{
			Migration.PlayersBack = Now;
		}
		// Counted from the moment the host went, not from when the loss was seen: gone at 60.0 and
		// resumed at 75.5 reads 15.500 s.
		Tell(FString::Printf(TEXT("Host migration, play resumes under %s, %.3f s after %s's game %s"), *Player, Now - Migration.HostGone, Machines[Migration.LostHost].Player,
			Migration.bHandOver ? TEXT("handed the match over") : TEXT("crashed")));
		Mark(INDEX_NONE, TEXT("play resumes"), false);
	}
}

// Makes a report with one line per step, in the order in which the steps happen. It also works for
// a migration that did not finish, where the missing steps read "not".
TArray<FString> FArenaDemoStory::DescribeMigration(const FArenaDemoMigration& Migration)
{
	// Both forms are eight characters wide, so the columns line up: 75.5 gives "  75.500", and a
	// negative time gives "not" behind five spaces.
	auto At = [](double Time) { return Time >= 0.0 ? FString::Printf(TEXT("%8.3f"), Time) : FString(TEXT("     not")); };
	TArray<FString> Lines;
	// The padding is trimmed here because the time stands in the middle of a sentence.
	Lines.Add(FString::Printf(TEXT("%s's game %s at %s; %s took over"), Machines[Migration.LostHost].Player, Migration.bHandOver ? TEXT("handed the match over") : TEXT("crashed"),
		*At(Migration.HostGone).TrimStart(), Migration.Successor != INDEX_NONE ? Machines[Migration.Successor].Player : TEXT("nobody")));
	Lines.Add(FString::Printf(TEXT("host lost    %s"), *At(Migration.HostLost)));
	Lines.Add(FString::Printf(TEXT("election     %s  (the successor knows it is elected)"), *At(Migration.Elected)));
	// The same time as the line above on purpose: entering BecomingHost is both the election's
	// result and the start of the take-over.
	Lines.Add(FString::Printf(TEXT("take-over    %s  (it loads the match as its host)"), *At(Migration.Elected)));
	Lines.Add(FString::Printf(TEXT("restore      %s  (the last snapshot is the match again)"), *At(Migration.Restored)));
	Lines.Add(FString::Printf(TEXT("players back %s  (the last returning player is in)"), *At(Migration.PlayersBack)));
	Lines.Add(FString::Printf(TEXT("play resumed %s  (the grace period is over)"), *At(Migration.Resumed)));
	// Both ends must be known, or the differences would be taken from a negative marker.
	if (Migration.Resumed >= 0.0 && Migration.HostLost >= 0.0)
	{
		Lines.Add(FString::Printf(TEXT("from host loss to play resumed: %.3f s (%.3f s after the loss was seen)"), Migration.Resumed - Migration.HostGone, Migration.Resumed - Migration.HostLost));
	}
	return Lines;
}

// Stamps the mark with the current story time, so it has to be called at the moment it describes.
// INDEX_NONE as the lane means the mark concerns the whole match.
void FArenaDemoStory::Mark(int32 Lane, const FString& Label, bool bFault)
{
	Marks.Add({SinceStart(), Lane, Label, bFault});
}

int32 FArenaDemoStory::LaneOf(const FString& ProcessName) const
{
	// A game started again is on its machine's lane.
	const FSimProcess* Process = Simulation->FindProcess(ProcessName);
	// A name without a process skips the loop and gives INDEX_NONE. For "Bram (EOS) again" the
	// machine name is still "Bram (EOS)", which gives lane 2.
	for (int32 Machine = 0; Process != nullptr && Machine < NumMachines; ++Machine)
	{
		if (Process->GetMachineName() == GetMachineName(Machine))
		{
			return Machine;
		}
	}
	return INDEX_NONE;
}

// Copies the log lines each game has written since the last call into the trace. RunTo calls it
// after every step, which keeps the recorded time close to when a line was written. Stopped
// processes are read too, so a game's last lines are not lost.
void FArenaDemoStory::CollectGameLines()
{
	const TArray<FSimProcess*>& Processes = Simulation->GetProcesses();
	for (int32 Index = 0; Index < Processes.Num() && Index < GameLines.Num(); ++Index)
	{
		// Checked on the count first, since this runs after each step and Entries hands over the
		// whole list.
		if (GameLines[Index]->Num() <= LinesSeen[Index])
		{
			continue;
		}
		// The game's and the online core's own lines, and host migration's steps (not its routine).
		static const FName Arena(TEXT("LogArena"));
		static const FName Online(TEXT("LogTandemora"));
		static const FName Migration(TEXT("LogHostMigration"));
		// A migration line reaches the trace only if it starts with one of these. Stages that look
		// for such lines, like "Becoming host for epoch 1", depend on their prefix being here.
		static const TCHAR* const MigrationSteps[] = {TEXT("Host lost ("), TEXT("Becoming host for epoch"), TEXT("Waiting for "), TEXT("Restored "), TEXT("Paused while"),
			TEXT("Grace period over"), TEXT("Keeping state of"), TEXT("Connected to"), TEXT("Graceful migration requested"), TEXT("The host is handing the match over")};
		auto IsMigrationStep = [](const FString& Message)
		{
			for (const TCHAR* Step : MigrationSteps)
			{
				if (Message.StartsWith(Step))
				{
					return true;
				}
			}
			return false;
		};
		const TArray<FLogLine> Entries = GameLines[Index]->Entries();
		for (int32 Line = LinesSeen[Index]; Line < Entries.Num(); ++Line)
		{
			const FString& Message = Entries[Line].Message;
			if (Entries[Line].Category == Arena || Entries[Line].Category == Online || (Entries[Line].Category == Migration && IsMigrationStep(Message)))
			{
				// Ids are replaced before recording, so the trace has readable names. Addresses
				// keep their "EOS:" part, which several stages look for.
				Simulation->RecordEvent(Processes[Index]->GetName(), NameIds(Message));
			}
			// The moments the match's phases begin and end with, as the game says them.
			if (Entries[Line].Category == Arena)
			{
				const double Now = SinceStart();
				// The first occurrence counts for all three moments, because a line of the same
				// wording from a later host must not move a phase that has already begun. The time
				// is that of the collecting step.
				ArenaOpened = ArenaOpened < 0.0 && Message.EndsWith(TEXT(" opens the Arena and waits for players")) ? Now : ArenaOpened;
				MatchBegan = MatchBegan < 0.0 && Message.StartsWith(TEXT("The match begins")) ? Now : MatchBegan;
				MatchOver = MatchOver < 0.0 && Message.StartsWith(TEXT("The match is over")) ? Now : MatchOver;
			}
		}
		// The count is kept from going down, so lines already copied are not copied a second time.
		LinesSeen[Index] = FMath::Max(LinesSeen[Index], Entries.Num());
	}
}

// Compares who is connected now with the links held open: a link that is gone is closed and moved
// to Links, a new one is opened and told. Start and end times are therefore as fine as the
// sampling interval.
void FArenaDemoStory::Sample()
{
	const double Now = SinceStart();
	TArray<FMachineLook> Looks;
	for (int32 Lane = 0; Lane < NumMachines; ++Lane)
	{
		// A machine that stopped (crashed or quit) has no game to look at.
		FSimProcess* Process = MachineProcesses[Lane];
		// The empty look of a stopped machine also ends the link it had.
		Looks.Add(Process->IsRunning() ? Process->Execute([] { return LookAtGame(); }) : FMachineLook());
	}

	// Each client's connection, to the machine whose product user its peer-to-peer address names.
	TArray<FDemoTimelineLink> Current;
	for (int32 Lane = 0; Lane < Looks.Num(); ++Lane)
	{
		if (Looks[Lane].HostAddress.IsEmpty())
		{
			continue;
		}
		for (int32 Other = 0; Other < Looks.Num(); ++Other)
		{
			// A player who has not logged in has no product user to compare with, and a machine is
			// not linked to itself.
			if (Other != Lane && !ProductUsers[Other].IsEmpty() && Looks[Lane].HostAddress.Contains(ProductUsers[Other]))
			{
				Current.Add({Lane, Other, Now, Now});
			}
		}
	}
	// Runs from the back, so that removing an entry does not shift the ones still to be looked at.
	for (int32 Index = OpenLinks.Num() - 1; Index >= 0; --Index)
	{
		const FDemoTimelineLink& Open = OpenLinks[Index];
		const bool bStill = Current.ContainsByPredicate([&](const FDemoTimelineLink& Link) { return Link.FromLane == Open.FromLane && Link.ToLane == Open.ToLane; });
		if (!bStill)
		{
			// Copied first, because Open refers into the array from which the entry is about to be
			// removed.
			FDemoTimelineLink Ended = Open;
			Ended.End = Now;
			Links.Add(Ended);
			OpenLinks.RemoveAt(Index);
		}
	}
	for (const FDemoTimelineLink& Link : Current)
	{
		// A link that is already open keeps its entry and with it its start time; what Current
		// says about its start is dropped.
		const bool bOpen = OpenLinks.ContainsByPredicate([&](const FDemoTimelineLink& Open) { return Link.FromLane == Open.FromLane && Link.ToLane == Open.ToLane; });
		if (!bOpen)
		{
			OpenLinks.Add(Link);
			Simulation->RecordEvent(MachineProcesses[Link.FromLane]->GetName(), NameIds(FString::Printf(TEXT("%s plays over %s at %s"), Machines[Link.FromLane].Player,
				*Looks[Link.FromLane].NetDriverClass, *Looks[Link.FromLane].HostAddress)));
		}
	}
}

// The time is counted from the start of the story and not from now, so repeated calls with growing
// times carry the story on piece by piece.
void FArenaDemoStory::RunTo(double SecondsIntoStory)
{
	const double EndTime = Simulation->GetStartTime() + SecondsIntoStory;
	auto AfterStep = [this]()
	{
		CollectGameLines();
		// The next sample is counted from this one. With an interval of 0.5 and steps at 1.0, 1.2
		// and 1.6, samples are taken at 1.0 and 1.6.
		if (SinceStart() >= NextSampleTime)
		{
			Sample();
			NextSampleTime = SinceStart() + Options.SampleSeconds;
		}
	};
	// Picks up what was logged before the first step, such as lines from the games' start in the
	// constructor.
	AfterStep();
	while (Simulation->GetNextDueTime() <= EndTime)
	{
		Simulation->Step();
		AfterStep();
	}
	// The last event may lie before the end time. With events due at 9.8 and 10.3 and an end of
	// 10.0, the loop stops after 9.8 and this runs the remaining 0.2 seconds.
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
			// Searched from the start of the trace for each line, so the first occurrence counts,
			// whatever the order of lines or stages.
			for (const FSimTraceEvent& Event : Simulation->GetTrace())
			{
				if ((Machine.IsEmpty() || Event.Process == Machine) && Event.Text.Contains(Line))
				{
					First = Event.Time - Simulation->GetStartTime();
					break;
				}
			}
			// A negative value sticks: once a line is missing, later ones found cannot turn the
			// stage into a told one.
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
	for (int32 Lane = 0; Lane < NumMachines; ++Lane)
	{
		Timeline.Lanes.Add(GetMachineName(Lane) + (Lane == 0 ? TEXT(", first host") : TEXT("")));
	}
	Timeline.Duration = SinceStart();
	Timeline.Bands = GetBands();
	Timeline.Marks = Marks;
	Timeline.Links = Links;
	// Taken by value, so the end set here goes into the timeline while the story's own links stay
	// open for further sampling.
	for (FDemoTimelineLink Open : OpenLinks)
	{
		Open.End = SinceStart();
		Timeline.Links.Add(Open);
	}
	for (const FSimTraceEvent& Event : Simulation->GetTrace())
	{
		const int32 Lane = LaneOf(Event.Process);
		// Events from a name that belongs to no machine have no lane to be drawn on.
		if (Lane != INDEX_NONE)
		{
			Timeline.Events.Add({Event.Time - Simulation->GetStartTime(), Lane, Event.Text});
		}
	}
	return Timeline;
}

TArray<FDemoTimelineBand> FArenaDemoStory::GetBands() const
{
	// Each phase starts and ends at the moment the timeline's line or mark for it names: the Arena
	// opened, the match begun, a crash, the loss seen, play resumed, the match over.
	TArray<FDemoTimelineBand> Phases;
	const double Now = SinceStart();
	// Adds a phase and says whether it has ended. A negative end means it is still going on: the
	// band is drawn up to now, and the callers add nothing after it.
	auto Add = [&](const TCHAR* Name, double Start, double End)
	{
		Phases.Add({Name, Start, End >= 0.0 ? End : Now});
		return End >= 0.0;
	};
	if (ArenaOpened < 0.0 || !Add(TEXT("Waiting for players"), ArenaOpened, MatchBegan))
	{
		return Phases;
	}
	double MatchFrom = MatchBegan;
	for (const FArenaDemoMigration& Migration : Migrations)
	{
		Add(TEXT("Match"), MatchFrom, Migration.HostGone);
		// A crashed host is silent until a client sees it lost; a hand-over is seen at once.
		const double MigrationFrom = Migration.bHandOver ? Migration.HostGone : Migration.HostLost;
		// A crash at 60 seen at 65 and resumed at 75 gives a match band to 60, silence to 65,
		// migration to 75, and the next match band from 75. A hand-over at 60 goes straight from
		// match to migration.
		if ((!Migration.bHandOver && !Add(TEXT("Host silent"), Migration.HostGone, Migration.HostLost)) || !Add(TEXT("Host migration"), MigrationFrom, Migration.Resumed))
		{
			return Phases;
		}
		MatchFrom = Migration.Resumed;
	}
	if (Add(TEXT("Match"), MatchFrom, MatchOver))
	{
		Add(TEXT("After the match"), MatchOver, Now);
	}
	return Phases;
}

// Works on a copy and replaces the ids known so far, so the same text can come out differently
// before and after a login. Lines told or logged before a player's id is known keep it raw.
FString FArenaDemoStory::NameIds(const FString& Text) const
{
	FString Named = Text;
	auto IsIdChar = [](TCHAR Char) { return FChar::IsAlnum(Char); };
	for (int32 Machine = 0; Machine < NumMachines; ++Machine)
	{
		const FString Player = Machines[Machine].Player;
		const FString SteamId = SteamUsers[Machine] != 0 ? FString::Printf(TEXT("%llu"), (unsigned long long)SteamUsers[Machine]) : FString();
		for (const FString& Id : {ProductUsers[Machine], SteamId})
		{
			if (Id.IsEmpty())
			{
				continue;
			}
			// A product user id reads as its first eight digits; a Steam id is short enough whole.
			const FString Short = Id.Len() >= 32 ? Id.Left(8) + TEXT("...") : Id;
			// The search goes on behind what was put in. A Steam id is kept whole in its
			// replacement, so starting from the front again would find it without end.
			int32 From = 0;
			for (int32 At = Named.Find(Id, ESearchCase::IgnoreCase, ESearchDir::FromStart, From); At != INDEX_NONE;
				 At = Named.Find(Id, ESearchCase::IgnoreCase, ESearchDir::FromStart, From))
			{
				const int32 End = At + Id.Len();
				// A letter or digit on either side means the match is part of a longer word or
				// number, so it is left as it is.
				if ((At > 0 && IsIdChar(Named[At - 1])) || (End < Named.Len() && IsIdChar(Named[End])))
				{
					From = End;
					continue;
				}
				// "[EOS:0123456789abcdef0123456789abcdef]" of Hana becomes "[EOS:01234567...]
				// (Hana)". The name goes behind the whole address, up to the next white space, so
				// that a bracket or port stays attached to it.
				if (At > 0 && Named[At - 1] == ':')
				{
					// Part of an address ("[EOS:<id>]", "Steam:<id>"): the address stays, its owner follows it.
					int32 TokenEnd = End;
					while (TokenEnd < Named.Len() && !FChar::IsWhitespace(Named[TokenEnd]))
					{
						++TokenEnd;
					}
					const FString Owner = FString::Printf(TEXT(" (%s)"), *Player);
					Named = Named.Left(At) + Short + Named.Mid(End, TokenEnd - End) + Owner + Named.Mid(TokenEnd);
					// For that example the id is at 5, and 5 + 11 + 1 + 7 gives 24, just behind
					// the inserted name.
					From = At + Short.Len() + (TokenEnd - End) + Owner.Len();
				}
				else
				{
					// Outside an address the name leads and the id follows: "Hana (01234567...)".
					const FString Replacement = FString::Printf(TEXT("%s (%s)"), *Player, *Short);
					Named = Named.Left(At) + Replacement + Named.Mid(End);
					From = At + Replacement.Len();
				}
			}
		}
	}
	return Named;
}
