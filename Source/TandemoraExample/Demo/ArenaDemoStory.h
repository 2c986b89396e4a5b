// FArenaDemoStory: the story the demo tells, as a piece the scenario tests can run too. A host
// and three clients of the example game run in one simulation: the clients join the host's
// Arena, the match starts, one client's game crashes, another player quits, the others play the
// match to its end, and then the host closes the game. The timeline holds what each machine saw,
// in the players' words (the example game's LogArena lines), next to what the story did to them;
// the story also keeps the match's phases and who was connected to whom, for the picture.
#pragma once

#include "CoreMinimal.h"
#include "DemoTimelineSvg.h"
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
	/** The earliest moments the third client's game crashes and the second client's player quits. */
	double CrashAt = 70.0;
	double QuitAt = 150.0;
	/** Each fault comes up to this much later than its earliest moment, as the seed draws it. */
	double FaultSpreadSeconds = 10.0;
	/** When the host closes the game; the run ends a little after. */
	double HostClosesAt = 205.0;
	double RunSeconds = 210.0;
	/** How often the story looks at every machine for the picture (its phases and connections). */
	double SampleSeconds = 0.5;
};

/** One machine of the story: its player and the platform it plays over. */
struct FArenaDemoMachine
{
	const TCHAR* Player;
	const TCHAR* Platform;
};

/** One stage of the story, told when the lines it names have been seen (on the machine it names, if any). */
struct FArenaDemoStage
{
	const TCHAR* Title;
	/** Index of the machine whose lines count, or INDEX_NONE for any. */
	int32 Machine;
	TArray<const TCHAR*> Lines;
};

class FArenaDemoStory
{
public:
	/** The machines, host first. */
	static const FArenaDemoMachine Machines[4];
	static constexpr int32 NumMachines = 4;
	static constexpr int32 NumClients = NumMachines - 1;
	/** The stages, in the order the story tells them. */
	static const TArray<FArenaDemoStage>& GetStages();
	/** "Hana (IP)": what the timeline calls a machine. */
	static FString GetMachineName(int32 Machine);

	explicit FArenaDemoStory(const FArenaDemoOptions& InOptions = FArenaDemoOptions());
	~FArenaDemoStory();

	/** Runs the whole story; each timeline line goes to OnEvent as it happens. */
	void Run(TFunction<void(const FSimTraceEvent&)> OnEvent = nullptr);
	/** Runs the story up to a moment (seconds since it began), so a test can look at it there. */
	void RunTo(double SecondsIntoStory);

	FSimulation& GetSimulation() { return *Simulation; }
	FSimProcess& GetHost() { return *Host; }
	FSimProcess& GetClient(int32 Index) { return *Clients[Index]; }
	/** The moments (seconds into the story) this seed's crash and quit come. */
	double GetCrashTime() const { return CrashTime; }
	double GetQuitTime() const { return QuitTime; }
	/** The timeline so far, one formatted line each. */
	TArray<FString> GetTimelineLines() const { return Simulation->GetTraceLines(); }
	/** For each stage: when it was first told (seconds into the story), or a negative value if not yet. */
	TArray<double> GetStageTimes() const;
	/** The picture's contents so far (open connections and phases end at the current moment). */
	FDemoTimeline GetTimeline() const;

private:
	FSimProcess& AddGameProcess(const FString& Name, const FString& CommandLine);
	void ScheduleStory();
	/** Moves each process's new LogArena lines into the timeline. */
	void CollectGameLines();
	/** Notes each machine's connection and the match's phase, as they are now. */
	void Sample();
	double SinceStart() const { return Simulation->GetElapsed(); }
	int32 LaneOf(const FString& ProcessName) const;
	void Mark(int32 Lane, const FString& Label, bool bFault);

	FArenaDemoOptions Options;
	TUniquePtr<FSimulation> Simulation;
	FSimProcess* Host = nullptr;
	FSimProcess* Clients[NumClients] = {};
	double CrashTime = 0.0;
	double QuitTime = 0.0;
	/** Per process, in creation order: its LogArena lines, and how many are in the timeline already. */
	TArray<TUniquePtr<FScopedLogCapture>> GameLines;
	TArray<int32> LinesSeen;

	double NextSampleTime = 0.0;
	TArray<FDemoTimelineBand> Bands;
	TArray<FDemoTimelineMark> Marks;
	/** Connections that ended, and the ones open now (with their start). */
	TArray<FDemoTimelineLink> Links;
	TArray<FDemoTimelineLink> OpenLinks;
};
