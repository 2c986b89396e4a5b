// FSimProcess: one simulated game executable inside a simulation. It owns a process context in
// which every engine global (GConfig, the command line, the module manager, the core ticker, the
// game-thread queue, the log, later GEngine, the Steam client, the EOS SDK...) lives, and which is
// current whenever the simulation runs this process's code.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Logging/LogCapture.h"
#include "Misc/ProcessContext.h"
#include "SimHooks.h"
#include "SimRandom.h"
#include "Templates/UniquePtr.h"
#include <memory>
#include <type_traits>

class FSimulation;

/** How a process is made. */
struct FSimProcessOptions
{
	/** The executable's command line (without the executable name), e.g. "/Game/Maps/Arena?listen -log". */
	FString CommandLine;
	/** Ini text for the process's Game, Engine and GameUserSettings configuration. */
	FString GameIni;
	FString EngineIni;
	FString GameUserSettingsIni;
	/** Frames per second; clamped to [1, 1000]. */
	float FrameRate = 60.0f;
	/** Libraries that count as loaded in the process (e.g. "steam_api64.dll", "EOSSDK-Win64-Shipping.dll"). */
	TArray<FString> LoadedLibraries;
	/**
	 * The machine it runs on (FPlatformProcess::ComputerName); empty: its own name. Two processes
	 * with one machine name are one computer's games, one after the other (a restart finds the
	 * device id and saved logins the machine keeps).
	 */
	FString MachineName;
	/** Modules of the executable this process leaves out (a plug-in it does not enable): not loaded, their classes not found by path. */
	TArray<FString> ExcludedModules;
	/** Its host address on the packet network; empty: 10.0.0.<n + 2> for the n-th process. */
	FString HostAddress;
	/** Its root directory; empty: a fresh temporary directory, removed with the process. */
	FString RootDir;
	/** Start (modules, start hooks) as soon as it is added. */
	bool bStartOnAdd = true;
};

enum class ESimProcessState : uint8
{
	/** Added, not started yet: its context exists, nothing of the game has run. */
	Created,
	/** Started: it runs a frame whenever one is due. */
	Running,
	/** Exited cleanly: quit hooks and module shut-down ran, its state is gone. */
	Quit,
	/** Vanished: nothing ran; its state stays, frozen, until the simulation ends. */
	Crashed,
};

const TCHAR* LexToString(ESimProcessState State);

class FSimProcess
{
public:
	FSimProcess(FSimulation& InSimulation, int32 InIndex, const FString& InName, const FSimProcessOptions& InOptions);
	~FSimProcess();
	FSimProcess(const FSimProcess&) = delete;
	FSimProcess& operator=(const FSimProcess&) = delete;

	/** The process whose code runs right now, or null outside every simulated process. */
	static FSimProcess* Current();

	// --- Identity ---------------------------------------------------------------------------

	const FString& GetName() const { return Name; }
	/** Position in creation order. */
	int32 GetIndex() const { return Index; }
	/** The process context's id: the key of its links on the packet network. */
	uint32 GetProcessId() const { return Context->GetId(); }
	FProcessContext& GetContext() { return *Context; }
	FSimulation& GetSimulation() { return Simulation; }
	const FSimProcessOptions& GetOptions() const { return Options; }
	const FString& GetHostAddress() const { return HostAddress; }
	/** The machine it runs on: the options' machine name, else its own name. */
	FString GetMachineName() const { return Options.MachineName.IsEmpty() ? Name : Options.MachineName; }

	// --- Life -------------------------------------------------------------------------------

	ESimProcessState GetState() const { return State; }
	bool IsRunning() const { return State == ESimProcessState::Running; }
	/** Not quit and not crashed. */
	bool IsAlive() const { return State == ESimProcessState::Created || State == ESimProcessState::Running; }
	/** When it started (virtual clock), or 0 before that. */
	double GetStartTime() const { return StartTime; }

	void Start();
	void Quit();
	void Crash();

	// --- Frames -----------------------------------------------------------------------------

	float GetFrameRate() const { return FrameRate; }
	void SetFrameRate(float InFrameRate);
	/** Frames run so far. */
	uint64 GetFrameNumber() const { return FrameNumber; }
	double GetNextFrameTime() const { return NextFrameTime; }
	float GetLastDeltaSeconds() const { return LastDeltaSeconds; }
	/** True while its frame runs; GetCurrentPhase says which part. */
	bool IsInFrame() const { return bInFrame; }
	ESimFramePhase GetCurrentPhase() const { return CurrentPhase; }

	// --- What the game can see of its machine -----------------------------------------------

	/** Case-insensitive: "steam_api64.dll" is loaded when the options or SetLibraryLoaded said so (the process's FLoadedLibraries). */
	bool IsLibraryLoaded(const FString& LibraryName) const;
	void SetLibraryLoaded(const FString& LibraryName, bool bLoaded);
	TArray<FString> GetLoadedLibraries() const;

	/** Extra time each map load of this process takes (the engine layer reads it). */
	void SetMapLoadDelay(double Seconds) { MapLoadDelay = Seconds > 0.0 ? Seconds : 0.0; }
	double GetMapLoadDelay() const { return MapLoadDelay; }

	/** This process's own random stream (fixed by the seed and its name). */
	FSimRandom& GetRandom() { return Random; }

	// --- Reaching in ------------------------------------------------------------------------

	/**
	 * Runs a function with this process current (a test reading or poking the process's state, a
	 * scheduled event). A quit the function asks for happens once it has returned.
	 */
	template <typename FunctionType>
	decltype(auto) Execute(FunctionType&& Function)
	{
		FExecuteScope Guard(*this);
		FScopedProcessContext Scope(*Context);
		return Function();
	}

	/** The process's log lines ("LogX: Warning: text"), optionally of one category. Kept after a quit. */
	TArray<FString> GetLogLines(const TCHAR* Category = nullptr) const;
	/** True when a log line contains the text (ignoring case). */
	bool LogContains(const FString& Text) const;
	/** How many log lines (optionally of one category) contain the text (ignoring case). */
	int32 CountLogLines(const FString& Text, const TCHAR* Category = nullptr) const;
	/** The position among the log lines of the first that contains the text (ignoring case), or INDEX_NONE. */
	int32 FindLogLine(const FString& Text) const;

private:
	friend class FSimulation;

	struct FExecuteScope
	{
		explicit FExecuteScope(FSimProcess& InProcess) : Process(InProcess) { ++Process.ExecuteDepth; }
		~FExecuteScope() { Process.EndExecute(); }
		FSimProcess& Process;
	};

	void EndExecute();
	/** True while code of this process is on the stack (its frame, its start-up, an Execute). */
	bool IsBusy() const { return bInFrame || bStarting || ExecuteDepth > 0; }

	void ApplyOptionsToContext();
	void ScheduleFirstFrame(double Now);
	/** Moves the next frame on after one ran at Now. */
	void AdvanceFrameSchedule(double Now);

	FSimulation& Simulation;
	int32 Index;
	FString Name;
	FSimProcessOptions Options;
	FString HostAddress;
	std::unique_ptr<FProcessContext> Context;
	ESimProcessState State = ESimProcessState::Created;
	double StartTime = 0.0;

	float FrameRate = 60.0f;
	uint64 FrameNumber = 0;
	/** Frames are due at ScheduleBase + k / FrameRate, so no error builds up over long runs. */
	double ScheduleBase = 0.0;
	uint64 ScheduleIndex = 0;
	double NextFrameTime = 0.0;
	double LastFrameTime = 0.0;
	float LastDeltaSeconds = 0.0f;
	bool bInFrame = false;
	bool bQuitRequested = false;
	bool bStarting = false;
	/** True while its clean exit runs the game's shut-down code. */
	bool bQuitting = false;
	int32 ExecuteDepth = 0;
	ESimFramePhase CurrentPhase = ESimFramePhase::BeginFrame;

	double MapLoadDelay = 0.0;
	FSimRandom Random;
	/** The log as it was at a quit (the process's own history is gone with its state). */
	TArray<FLogLine> FinalLog;
	bool bHasFinalLog = false;
};
