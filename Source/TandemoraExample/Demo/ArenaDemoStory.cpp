#include "ArenaDemoStory.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "ExampleGame/ArenaMaps.h"
#include "ExampleGame/ArenaPlayerController.h"

const TCHAR* const FArenaDemoStory::PlayerNames[4] = {TEXT("Hana"), TEXT("Ada"), TEXT("Bram"), TEXT("Cleo")};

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
}

FArenaDemoStory::FArenaDemoStory(const FArenaDemoOptions& InOptions)
	: Options(InOptions)
	, Simulation(MakeUnique<FSimulation>(InOptions.Seed))
{
	Host = &AddGameProcess(TEXT("Host"),
		FArenaMaps::MakeListenURL(PlayerNames[0], FString::Printf(TEXT("MinPlayers=4?MatchLength=%d"), Options.MatchLengthSeconds)));
	for (int32 Index = 0; Index < NumClients; ++Index)
	{
		// A client starts at the front end (the default map) and joins from there.
		Clients[Index] = &AddGameProcess(FString::Printf(TEXT("Client%d"), Index + 1), FString());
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
		const FString Name = PlayerNames[Index + 1];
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
	Sim.Schedule(Options.CrashAt, [Crasher]()
	{
		Crasher->GetSimulation().RecordEvent(Crasher->GetName(), FString::Printf(TEXT("%s's game crashes"), PlayerNames[3]));
		Crasher->GetSimulation().CrashProcess(*Crasher);
	});

	FSimProcess* Leaver = Clients[1];
	Sim.Schedule(Options.QuitAt, [Leaver]()
	{
		Leaver->GetSimulation().QuitProcess(*Leaver);
	});

	FSimProcess* HostProcess = Host;
	Sim.Schedule(Options.HostClosesAt, [HostProcess]()
	{
		HostProcess->GetSimulation().QuitProcess(*HostProcess);
	});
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

void FArenaDemoStory::RunTo(double SecondsIntoStory)
{
	const double EndTime = Simulation->GetStartTime() + SecondsIntoStory;
	CollectGameLines();
	while (Simulation->GetNextDueTime() <= EndTime)
	{
		Simulation->Step();
		CollectGameLines();
	}
	if (EndTime > Simulation->Now())
	{
		Simulation->RunFor(EndTime - Simulation->Now());
		CollectGameLines();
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
