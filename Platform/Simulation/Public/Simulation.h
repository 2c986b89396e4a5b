// FSimulation: several game processes in one test process, on one virtual clock, with one seeded
// random source and one packet network. The only inputs of a run are its seed and the calls a
// test makes, so the same seed and steps give the same run.
//
// Each step moves the clock to the earliest due moment (a process's next frame or a scheduled
// event) and runs, in creation order, the frame of every live process that is due then. A frame
// runs the phases of ESimFramePhase with the process current; later layers plug in through the
// hooks (SimHooks.h). Only one simulation runs at a time: creating one resets the virtual clock
// and the engine's shared random source (FGlobalRandom) from the seed.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Misc/TypedStates.h"
#include "PacketNetwork.h"
#include "SimFaults.h"
#include "SimHooks.h"
#include "SimProcess.h"
#include "SimRandom.h"
#include "Templates/Function.h"
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

/** One line of the run's timeline. */
struct FSimTraceEvent
{
	/** Virtual clock time. */
	double Time = 0.0;
	/** The process it happened in, or "Simulation". */
	FString Process;
	FString Text;

	/** "   12.345  Host        text", with the time since the simulation started. */
	FString ToString() const;
};

class FSimulation
{
public:
	/** Frames of a process never come faster or slower than this. */
	static constexpr float MinFrameRate = 1.0f;
	static constexpr float MaxFrameRate = 1000.0f;
	/** How far a step moves the clock when nothing is due (every process gone, no event). */
	static constexpr double IdleStepSeconds = 1.0 / 60.0;
	/** Due times this close count as the same moment. */
	static constexpr double TimeEpsilon = 1e-9;
	/** Trace lines beyond this many are not kept (a very long run's memory stays bounded). */
	static constexpr int32 MaxTraceEvents = 200000;

	explicit FSimulation(uint64 InSeed = 1);
	~FSimulation();
	FSimulation(const FSimulation&) = delete;
	FSimulation& operator=(const FSimulation&) = delete;

	/** The running simulation, or null. */
	static FSimulation* Get();

	uint64 GetSeed() const { return Seed; }
	/** The seed in the environment variable TANDEMORA_SEED, else the default: lets a failing seed be replayed. A value that
	 *  is no seed (see ParseSeed) stops the process with a message rather than running another seed than the one asked for. */
	static uint64 SeedFromEnvironment(uint64 DefaultSeed);
	/** A seed's text: a decimal number of 1 to 18 digits (no sign, no spaces), so every seed fits below 2^63. */
	static bool ParseSeed(const char* Text, uint64& OutSeed);

	// --- Processes --------------------------------------------------------------------------

	FSimProcess& AddProcess(const FString& Name, const FSimProcessOptions& Options = FSimProcessOptions());
	FSimProcess* FindProcess(const FString& Name) const;
	/** Every process ever added, in creation order (quit and crashed ones included). */
	const TArray<FSimProcess*>& GetProcesses() const { return ProcessList; }
	int32 GetNumRunningProcesses() const;

	/** Loads its modules in registration order, then runs the start hooks; its first frame is due at once. */
	void StartProcess(FSimProcess& Process);
	/** A clean exit: quit hooks (reverse order), module shut-down (reverse order), close messages on its connections; then its state is gone. From inside its own frame, it happens when the frame ends. */
	void QuitProcess(FSimProcess& Process);
	/** Gone at once: no code of the game runs, its endpoints go silent; its state stays frozen until the simulation ends. */
	void CrashProcess(FSimProcess& Process);
	/** Extra time every map load of the process takes. */
	void SetMapLoadDelay(FSimProcess& Process, double Seconds);

	// --- Clock ------------------------------------------------------------------------------

	double Now() const;
	double GetStartTime() const { return StartTime; }
	/** Seconds since the simulation was created. */
	double GetElapsed() const { return Now() - StartTime; }
	uint64 GetStepCount() const { return StepCount; }

	/** One step: to the next due moment, running what is due there. */
	void Step();
	/** Runs everything due in the next Seconds, and leaves the clock Seconds later. */
	void RunFor(double Seconds);
	/** Steps until the condition holds (checked before the first step and after each) or the time-out passes; returns whether it held. */
	bool RunUntil(TFunction<bool()> Condition, double TimeoutSeconds);
	/** When the next step would run (a frame or an event); a huge value when nothing is due. */
	double GetNextDueTime() const;

	/** Runs a function at Now + Delay (before the frames due at that moment); with a process, only if it is still running and with it current. Returns an id for Cancel. */
	uint64 Schedule(double DelaySeconds, TFunction<void()> Function, FSimProcess* InProcess = nullptr);
	bool CancelScheduled(uint64 Id);

	// --- Network faults ---------------------------------------------------------------------

	FPacketNetwork& GetNetwork() { return Network; }
	void SetDefaultLatency(double Seconds);
	void SetLatency(FSimProcess& A, FSimProcess& B, double Seconds);
	void DropLink(FSimProcess& A, FSimProcess& B, bool bDrop);
	void Partition(const TArray<FSimProcess*>& SetA, const TArray<FSimProcess*>& SetB);
	void Heal();

	// --- Randomness -------------------------------------------------------------------------

	/** The run's main stream. Prefer a named stream for each user. */
	FSimRandom& GetRandom() { return Random; }
	/** A stream for one user, fixed by the seed and the name. */
	FSimRandom MakeRandomStream(const FString& Name) const { return Random.Fork(Name); }

	// --- State of the whole simulation -------------------------------------------------------

	/**
	 * One T per simulation (a simulated service shared by every process), default-constructed on
	 * first use and destroyed after the simulation's processes, in the reverse order of creation.
	 */
	template <typename T>
	T& GetState() { return States.Get<T>(); }

	template <typename T>
	T* FindState() { return States.Find<T>(); }

	/** Named-function faults the SDK stand-ins consult (forced results, failing calls, held or dropped callbacks). */
	FSimFaults& GetFaults() { return Faults; }

	// --- Hooks ------------------------------------------------------------------------------

	/** Process-independent hooks run by every simulation (what the layers register). */
	static void RegisterFrameHook(ESimFramePhase Phase, FName Name, FSimFrameHook Hook, int32 Order = 0);
	static bool UnregisterFrameHook(ESimFramePhase Phase, FName Name);
	static void RegisterProcessStartHook(FName Name, FSimProcessHook Hook, int32 Order = 0);
	static void RegisterProcessQuitHook(FName Name, FSimProcessHook Hook, int32 Order = 0);
	static void RegisterProcessCrashHook(FName Name, FSimProcessHook Hook, int32 Order = 0);
	static bool UnregisterProcessHook(ESimProcessEvent Event, FName Name);

	/** Hooks of this simulation only (a test's probes); they run after the global ones of the same phase. */
	FSimHookList& GetLocalHooks() { return LocalHooks; }
	void AddFrameHook(ESimFramePhase Phase, FName Name, FSimFrameHook Hook, int32 Order = 0) { LocalHooks.AddFrameHook(Phase, Name, std::move(Hook), Order); }

	// --- Timeline ---------------------------------------------------------------------------

	/** Adds a line to the timeline, at the current time. */
	void RecordEvent(const FString& Who, const FString& Text);
	/** Adds a line for the current process of the running simulation (no-op without one). */
	static void Trace(const FString& Text);
	const TArray<FSimTraceEvent>& GetTrace() const { return TraceEvents; }
	TArray<FString> GetTraceLines() const;
	/** Called for each line as it is recorded (the demo prints the timeline as it happens). */
	void SetTraceListener(TFunction<void(const FSimTraceEvent&)> Listener) { TraceListener = std::move(Listener); }

private:
	/** FPlatformProcess::Sleep inside a process's code: the shared clock moves on. */
	static void SleepInsideProcess(float Seconds);

	struct FScheduledEvent
	{
		TFunction<void()> Function;
		FSimProcess* Process = nullptr;
	};
	using FEventKey = std::pair<double, uint64>;

	void RunFrame(FSimProcess& Process, double FrameTime);
	void RunPhase(FSimProcess& Process, ESimFramePhase Phase, float DeltaSeconds);
	void RunDueEvents(double Time, uint64 SequenceLimit);
	void FinishQuit(FSimProcess& Process);

	uint64 Seed;
	double StartTime;
	FSimRandom Random;
	// Declared before the processes: endpoints inside their states are released before the network.
	FPacketNetwork Network;
	FSimHookList LocalHooks;
	FSimFaults Faults;
	// Outlive the processes: their states may still reach a service while they shut down.
	FTypedStates States;
	std::vector<std::unique_ptr<FSimProcess>> Processes;
	TArray<FSimProcess*> ProcessList;
	uint64 StepCount = 0;
	std::map<FEventKey, FScheduledEvent> Events;
	std::unordered_map<uint64, double> EventTimes;
	uint64 NextEventSequence = 1;
	TArray<FSimTraceEvent> TraceEvents;
	TFunction<void(const FSimTraceEvent&)> TraceListener;
	FSimulation* PreviousSimulation = nullptr;
};
