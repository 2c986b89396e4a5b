#include "ArenaDemoStory.h"
#include "Engine/Engine.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "ExampleGame/ArenaMaps.h"
#include "ExampleGame/ArenaPlayerController.h"
#include "GameFramework/GameMode.h"

// Every machine plays over the engine's IP net driver.
const FArenaDemoMachine FArenaDemoStory::Machines[4] = {
	{TEXT("Hana"), TEXT("IP")}, {TEXT("Ada"), TEXT("IP")}, {TEXT("Bram"), TEXT("IP")}, {TEXT("Cleo"), TEXT("IP")}};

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
	};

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

	Host = &AddGameProcess(GetMachineName(0),
		FArenaMaps::MakeListenURL(Machines[0].Player, FString::Printf(TEXT("MinPlayers=4?MatchLength=%d"), Options.MatchLengthSeconds)));
	for (int32 Index = 0; Index < NumClients; ++Index)
	{
		// A client starts at the front end (the default map) and joins from there.
		Clients[Index] = &AddGameProcess(GetMachineName(Index + 1), FString());
	}
	ScheduleStory();
}

FSimProcess& FArenaDemoStory::AddGameProcess(const FString& Name, const FString& CommandLine)
{
	FSimProcessOptions ProcessOptions;
	ProcessOptions.FrameRate = Options.FrameRate;
	ProcessOptions.EngineIni = FArenaMaps::GetDefaultEngineIni();
	ProcessOptions.CommandLine = CommandLine;
	ProcessOptions.bStartOnAdd = false;
	FSimProcess& Process = Simulation->AddProcess(Name, ProcessOptions);
	// The capture belongs to the process it is made in, and keeps its lines after a quit or crash.
	GameLines.Add(Process.Execute([] { return MakeUnique<FScopedLogCapture>(TEXT("LogArena")); }));
	LinesSeen.Add(0);
	Simulation->StartProcess(Process);
	return Process;
}

FArenaDemoStory::~FArenaDemoStory() = default;

void FArenaDemoStory::ScheduleStory()
{
	FSimulation& Sim = *Simulation;
	const FString HostAddress = Host->GetHostAddress();

	for (int32 Index = 0; Index < NumClients; ++Index)
	{
		const FString Name = Machines[Index + 1].Player;
		const FString URL = FArenaMaps::MakeJoinURL(HostAddress, Name);
		FSimProcess* Client = Clients[Index];
		Sim.Schedule(Options.FirstJoinAt + Index * Options.JoinSpacing, [Client, Name, URL, HostAddress]()
		{
			Client->GetSimulation().RecordEvent(Client->GetName(), FString::Printf(TEXT("%s asks to join the game at %s"), *Name, *HostAddress));
			if (GEngine != nullptr)
			{
				GEngine->SetClientTravel(GetGameWorld(), *URL, TRAVEL_Absolute);
			}
		}, Client);
	}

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
		const TArray<FString> Messages = GameLines[Index]->Messages();
		for (int32 Line = LinesSeen[Index]; Line < Messages.Num(); ++Line)
		{
			Simulation->RecordEvent(Processes[Index]->GetName(), Messages[Line]);
		}
		LinesSeen[Index] = FMath::Max(LinesSeen[Index], Messages.Num());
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
