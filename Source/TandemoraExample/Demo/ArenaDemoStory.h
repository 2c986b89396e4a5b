// FArenaDemoStory: the story the demo tells, as a piece the scenario tests can run too. A host
// and three clients of the example game run in one simulation: the clients join the host's
// Arena, the match starts, one client's game crashes, another player quits, the others play the
// match to its end, and then the host closes the game. The timeline holds what each machine saw,
// in the players' words (the example game's LogArena lines), next to what the story did to them.
#pragma once

#include "CoreMinimal.h"
#include "Logging/LogCapture.h"
#include "Simulation.h"

struct FArenaDemoOptions
{
	uint64 Seed = 1;
	/** Frames per second of every process. */
	float FrameRate = 30.0f;
	/** The match clock, in seconds. */
	int32 MatchLengthSeconds = 180;
	/** When (seconds into the run) the clients ask to join, one after the other. */
	double FirstJoinAt = 2.0;
	double JoinSpacing = 1.5;
	/** When a player speaks to everyone. */
	double ChatAt = 12.0;
	/** When the third client's game crashes, and when the first client's player quits. */
	double CrashAt = 70.0;
	double QuitAt = 150.0;
	/** When the host closes the game; the run ends a little after. */
	double HostClosesAt = 205.0;
	double RunSeconds = 210.0;
};

class FArenaDemoStory
{
public:
	/** The players, host first. */
	static const TCHAR* const PlayerNames[4];
	static constexpr int32 NumClients = 3;

	explicit FArenaDemoStory(const FArenaDemoOptions& InOptions = FArenaDemoOptions());
	~FArenaDemoStory();

	/** Runs the whole story; each timeline line goes to OnEvent as it happens. */
	void Run(TFunction<void(const FSimTraceEvent&)> OnEvent = nullptr);
	/** Runs the story up to a moment (seconds since it began), so a test can look at it there. */
	void RunTo(double SecondsIntoStory);

	FSimulation& GetSimulation() { return *Simulation; }
	FSimProcess& GetHost() { return *Host; }
	FSimProcess& GetClient(int32 Index) { return *Clients[Index]; }
	/** The timeline so far, one formatted line each. */
	TArray<FString> GetTimelineLines() const { return Simulation->GetTraceLines(); }

private:
	FSimProcess& AddGameProcess(const FString& Name, const FString& CommandLine);
	void ScheduleStory();
	/** Moves each process's new LogArena lines into the timeline. */
	void CollectGameLines();

	FArenaDemoOptions Options;
	TUniquePtr<FSimulation> Simulation;
	FSimProcess* Host = nullptr;
	FSimProcess* Clients[NumClients] = {};
	/** Per process, in creation order: its LogArena lines, and how many are in the timeline already. */
	TArray<TUniquePtr<FScopedLogCapture>> GameLines;
	TArray<int32> LinesSeen;
};
