/*
 * Runs simulated processes against one shared virtual clock. Each Step moves the clock to the
 * earliest due event or frame, runs the events due by then in order of time and sequence number,
 * and then gives each running process that is due one frame, in creation order. A frame walks its
 * phases inside the process's context, where engine work and hooks run. A quit asked for by a busy
 * process waits until its code has returned, while a crash takes effect at once. Network faults
 * and process changes are also recorded in a trace.
 */
#include "Simulation.h"

#include "Async/TaskGraphInterfaces.h"
#include "Containers/StringConv.h"
#include "Containers/Ticker.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Logging/LogMacros.h"
#include "Logging/LogText.h"
#include "Math/RandomStream.h"
#include "Misc/CoreDelegates.h"
#include "Misc/ThreadPhase.h"
#include "Modules/ModuleManager.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

DEFINE_LOG_CATEGORY_STATIC(LogSimulation, Log, All);

namespace
{
	FSimulation* GRunningSimulation = nullptr;
	constexpr double NothingDue = std::numeric_limits<double>::max();
	const TCHAR* const SimulationName = TEXT("Simulation");
}

FString FSimTraceEvent::ToString() const
{
	// The clock's start value is taken off, so an event half a second into the run reads 0.500.
	return FString::Printf(TEXT("%10.3f  %-12s %s"), Time - FVirtualClock::StartSeconds, *Process, *Text);
}

FSimulation::FSimulation(uint64 InSeed)
	: Seed(InSeed)
	, StartTime(FVirtualClock::StartSeconds)
	, Random(InSeed)
	, PreviousSimulation(GRunningSimulation)
{
	// The reset comes first, since StartTime and the opening trace entry both read the clock.
	FVirtualClock::Get().Reset();
	StartTime = FVirtualClock::Get().Now();
	// Guids and FMath's random numbers come from the engine's shared source: tie it to the seed too.
	FGlobalRandom::SetSeed((int32)(FSimRandom::Mix(InSeed) & 0x7fffffffu));
	// Fork does not advance Random, so port choices leave its other draws unchanged. The lambda is
	// mutable because its own copy of the generator moves on with each port.
	FSimRandom PortRandom = Random.Fork(TEXT("PacketNetwork.Ports"));
	Network.SetRandomSource([PortRandom](uint32 Range) mutable { return PortRandom.RandHelper(Range); });
	GRunningSimulation = this;
	FPlatformProcess::SetSleepHandler(&FSimulation::SleepInsideProcess);
	RecordEvent(SimulationName, FString::Printf(TEXT("simulation starts with seed %llu"), (unsigned long long)Seed));
}

FSimulation::~FSimulation()
{
	// The processes still running exit cleanly, the last one first.
	for (int32 Index = (int32)Processes.size() - 1; Index >= 0; --Index)
	{
		FSimProcess& Process = *Processes[Index];
		if (Process.IsAlive()) { FinishQuit(Process); }
	}
	// Dropped while the processes still exist, because a queued function may hold objects that
	// belong to them.
	Events.clear();
	// Crashed processes' frozen state is released now (it runs no code of the game's own shut-down).
	while (!Processes.empty()) { Processes.pop_back(); }
	ProcessList.Reset();
	States.DestroyAll();
	// Nested simulations work as a stack: the one that was current at construction comes back. The
	// sleep handler stays installed until none is left.
	if (GRunningSimulation == this) { GRunningSimulation = PreviousSimulation; }
	if (!GRunningSimulation) { FPlatformProcess::SetSleepHandler(nullptr); }
}

void FSimulation::SleepInsideProcess(float Seconds)
{
	FSimProcess* Process = FSimProcess::Current();
	if (!Process || !GRunningSimulation || &Process->GetSimulation() != GRunningSimulation) { return; }
	// Shut-down code is tested separately because FinishQuit runs it when the process is not busy.
	// The negated comparison drops NaN along with zero and negative times, and the last test keeps
	// an infinite sleep from moving the clock to infinity.
	if (!(Process->IsBusy() || Process->bQuitting) || !(Seconds > 0.0f) || !std::isfinite(Seconds)) { return; }
	// The process blocks (in a frame, or in its shut-down code): its world stands still while the
	// clock moves; the frames and events that fall due meanwhile run once it returns, late.
	FVirtualClock::Get().Advance((double)Seconds);
}

FSimulation* FSimulation::Get()
{
	return GRunningSimulation;
}

uint64 FSimulation::SeedFromEnvironment(uint64 DefaultSeed)
{
	// Unset and empty both mean the default. A malformed value ends the program with exit code 2
	// instead of running with a seed nobody asked for.
	const char* Text = std::getenv("TANDEMORA_SEED");
	if (!Text || !*Text) { return DefaultSeed; }
	uint64 Seed = 0;
	if (!ParseSeed(Text, Seed))
	{
		// The value as the message shows it: its first 32 bytes, control characters escaped.
		const FString Given = EscapeForLog(FString(std::string(Text, strnlen(Text, 32)).c_str()));
		std::fprintf(stderr, "TANDEMORA_SEED must be a decimal number of 1 to 18 digits (it is \"%s\").\n", TCHAR_TO_UTF8(*Given));
		std::exit(2);
	}
	return Seed;
}

bool FSimulation::ParseSeed(const char* Text, uint64& OutSeed)
{
	uint64 Value = 0;
	int32 Digits = 0;
	for (const char* C = Text; C && *C; ++C)
	{
		// With 18 digits at most the value stays below 10^18, so the multiplication cannot
		// overflow. Signs and spaces are refused, leading zeros count as digits, and OutSeed is
		// written on success alone.
		if (*C < '0' || *C > '9' || ++Digits > 18) { return false; }
		Value = Value * 10 + (uint64)(*C - '0');
	}
	if (Digits == 0) { return false; }
	OutSeed = Value;
	return true;
}

// --- Processes ----------------------------------------------------------------------------

FSimProcess& FSimulation::AddProcess(const FString& Name, const FSimProcessOptions& Options)
{
	// With three processes present, an unnamed one becomes Process3.
	FString UniqueName = Name.IsEmpty() ? FString::Printf(TEXT("Process%d"), (int32)Processes.size()) : Name;
	if (FindProcess(UniqueName))
	{
		UE_LOG(LogSimulation, Warning, TEXT("A process named %s exists already; naming the new one %s%d"), *UniqueName, *UniqueName, (int32)Processes.size());
		// The number of existing processes is appended: a second Host added as the third process
		// becomes Host2.
		UniqueName = FString::Printf(TEXT("%s%d"), *UniqueName, (int32)Processes.size());
	}
	// The index equals the position in Processes, as the size is read before the element is added.
	// Holding processes by pointer keeps references to them valid when the vector grows.
	Processes.push_back(std::make_unique<FSimProcess>(*this, (int32)Processes.size(), UniqueName, Options));
	FSimProcess& Process = *Processes.back();
	ProcessList.Add(&Process);
	// Registered before the start, so that start-up code can already use the address.
	Network.SetHostAddress(Process.GetProcessId(), Process.GetHostAddress());
	RecordEvent(Process.GetName(), FString::Printf(TEXT("process created at %s"), *Process.GetHostAddress()));
	if (Options.bStartOnAdd) { StartProcess(Process); }
	return Process;
}

FSimProcess* FSimulation::FindProcess(const FString& Name) const
{
	for (FSimProcess* Process : ProcessList)
	{
		if (Process->GetName() == Name) { return Process; }
	}
	return nullptr;
}

int32 FSimulation::GetNumRunningProcesses() const
{
	int32 Count = 0;
	for (const FSimProcess* Process : ProcessList) { Count += Process->IsRunning() ? 1 : 0; }
	return Count;
}

void FSimulation::StartProcess(FSimProcess& Process)
{
	// A process starts once: after a quit or a crash this call does nothing.
	if (Process.State != ESimProcessState::Created) { return; }
	const double Now = FPlatformTime::Seconds();
	Process.State = ESimProcessState::Running;
	Process.StartTime = Now;
	Process.ScheduleFirstFrame(Now);
	RecordEvent(Process.GetName(), TEXT("process starts"));
	// Counts as busy, so a Quit from a module or start hook is put off until the start-up is over.
	Process.bStarting = true;
	{
		FScopedProcessContext Scope(Process.GetContext());
		FModuleManager::Get().StartupAllModules();
		// Modules start before the hooks, and global hooks run before local ones. The state is
		// tested again before each list because the step before it may have crashed the process.
		if (Process.IsRunning()) { FSimHookList::Global().RunProcessHooks(ESimProcessEvent::Start, Process); }
		if (Process.IsRunning()) { LocalHooks.RunProcessHooks(ESimProcessEvent::Start, Process); }
	}
	Process.bStarting = false;
	if (Process.bQuitRequested && Process.IsRunning() && !Process.IsBusy()) { FinishQuit(Process); }
}

void FSimulation::QuitProcess(FSimProcess& Process)
{
	if (!Process.IsAlive()) { return; }
	if (Process.IsBusy())
	{
		// Its own code asked to exit: the exit comes once that code has returned (end of frame, start-up or Execute).
		Process.bQuitRequested = true;
		return;
	}
	FinishQuit(Process);
}

void FSimulation::FinishQuit(FSimProcess& Process)
{
	if (!Process.IsAlive()) { return; }
	// A process that was created but not started has nothing to shut down: hooks and modules are
	// skipped, yet its log is kept and its state released.
	const bool bWasRunning = Process.IsRunning();
	RecordEvent(Process.GetName(), TEXT("process quits"));
	{
		FScopedProcessContext Scope(Process.GetContext());
		if (bWasRunning)
		{
			Process.bQuitting = true;
			// The reverse of the start order: local hooks, global hooks, then modules, so quit
			// hooks still find the modules running.
			LocalHooks.RunProcessHooks(ESimProcessEvent::Quit, Process);
			FSimHookList::Global().RunProcessHooks(ESimProcessEvent::Quit, Process);
			FModuleManager::Get().ShutdownAllModules();
			Process.bQuitting = false;
		}
		// Taken after the shut-down, so the lines that hooks and modules log while quitting are
		// included.
		Process.FinalLog = FLogHistory::Get().GetEntries();
		Process.bHasFinalLog = true;
	}
	// Set before the network and the context are cleaned up, so code run by that clean-up no
	// longer sees a running process.
	Process.State = ESimProcessState::Quit;
	Process.bQuitRequested = false;
	Network.OnProcessQuit(Process.GetProcessId());
	// The process is gone: its objects, tickers, queues and configuration with it.
	Process.GetContext().DestroyStates();
}

void FSimulation::CrashProcess(FSimProcess& Process)
{
	if (!Process.IsAlive()) { return; }
	// Set first because a process can crash from within its own code: the loops and tests in
	// StartProcess and RunFrame then stop at the next IsRunning check. The context is not
	// destroyed here, so its log stays readable.
	Process.State = ESimProcessState::Crashed;
	Process.bQuitRequested = false;
	Network.OnProcessCrashed(Process.GetProcessId());
	RecordEvent(Process.GetName(), TEXT("process crashed"));
	// Bookkeeping of the simulated services only; not in the process, which runs nothing anymore.
	FSimHookList::Global().RunProcessHooks(ESimProcessEvent::Crash, Process);
	LocalHooks.RunProcessHooks(ESimProcessEvent::Crash, Process);
}

void FSimulation::SetMapLoadDelay(FSimProcess& Process, double Seconds)
{
	Process.SetMapLoadDelay(Seconds);
	// The delay is read back from the process, so the trace shows the value in effect and not the
	// argument.
	RecordEvent(Process.GetName(), FString::Printf(TEXT("map loads take %.3f s longer"), Process.GetMapLoadDelay()));
}

// --- Clock --------------------------------------------------------------------------------

double FSimulation::Now() const
{
	return FVirtualClock::Get().Now();
}

double FSimulation::GetNextDueTime() const
{
	// Events is sorted by time and then id, so its first key holds the earliest time.
	double Due = Events.empty() ? NothingDue : Events.begin()->first.first;
	for (const FSimProcess* Process : ProcessList)
	{
		if (Process->IsRunning() && Process->GetNextFrameTime() < Due) { Due = Process->GetNextFrameTime(); }
	}
	return Due;
}

void FSimulation::Step()
{
	const double Now = FVirtualClock::Get().Now();
	double Time = GetNextDueTime();
	// With nothing due the clock still moves, so a caller that loops on Step makes progress.
	if (Time == NothingDue) { Time = Now + IdleStepSeconds; }
	// A due time can lie in the past, for instance after a process slept through it. That work
	// runs at the current time, and the clock does not go back.
	if (Time > Now) { FVirtualClock::Get().Set(Time); }
	else { Time = Now; }
	++StepCount;

	// Events queued by these events (or frames) wait for the next step, even when due now.
	RunDueEvents(Time, NextEventSequence);

	// Processes added during the step have their first frame in the next one.
	const size_t Count = Processes.size();
	// An index instead of an iterator, as a frame may add a process and make the vector
	// reallocate.
	for (size_t Index = 0; Index < Count; ++Index)
	{
		FSimProcess& Process = *Processes[Index];
		// Tested when its turn comes, since an earlier process's frame may have ended this one.
		// The epsilon lets frames whose times differ by rounding alone share a step.
		if (Process.IsRunning() && Process.GetNextFrameTime() <= Time + TimeEpsilon) { RunFrame(Process, Time); }
	}
}

void FSimulation::RunFor(double Seconds)
{
	const double Deadline = Now() + (Seconds > 0.0 ? Seconds : 0.0);
	// The next due time is tested, not the clock, so Step does not jump past the deadline by more
	// than the epsilon. With the next event 1.5 s away, RunFor(1.0) takes no step and just sets
	// the clock 1 s on.
	while (GetNextDueTime() <= Deadline + TimeEpsilon) { Step(); }
	if (Deadline > Now()) { FVirtualClock::Get().Set(Deadline); }
}

bool FSimulation::RunUntil(TFunction<bool()> Condition, double TimeoutSeconds)
{
	if (Condition()) { return true; }
	const double Deadline = Now() + (TimeoutSeconds > 0.0 ? TimeoutSeconds : 0.0);
	while (GetNextDueTime() <= Deadline + TimeEpsilon)
	{
		Step();
		if (Condition()) { return true; }
	}
	if (Deadline > Now()) { FVirtualClock::Get().Set(Deadline); }
	// Asked once more after the clock has reached the deadline, because a condition may depend on
	// time alone.
	return Condition();
}

uint64 FSimulation::Schedule(double DelaySeconds, TFunction<void()> Function, FSimProcess* InProcess)
{
	// An empty function queues nothing and returns 0.
	if (!Function.IsSet()) { return 0; }
	const double Time = Now() + (DelaySeconds > 0.0 ? DelaySeconds : 0.0);
	const uint64 Id = NextEventSequence++;
	// The id in the key makes events of equal time run in the order they were scheduled.
	// EventTimes leads from an id back to this key, so both maps must change together.
	Events.emplace(FEventKey(Time, Id), FScheduledEvent{ std::move(Function), InProcess });
	EventTimes.emplace(Id, Time);
	return Id;
}

bool FSimulation::CancelScheduled(uint64 Id)
{
	// An event leaves EventTimes before it runs, so cancelling it from its own function, or later,
	// returns false.
	auto Found = EventTimes.find(Id);
	if (Found == EventTimes.end()) { return false; }
	Events.erase(FEventKey(Found->second, Id));
	EventTimes.erase(Found);
	return true;
}

void FSimulation::RunDueEvents(double Time, uint64 SequenceLimit)
{
	for (auto It = Events.begin(); It != Events.end() && It->first.first <= Time + TimeEpsilon;)
	{
		// Skipped, not stopped at: an older event may follow whose time is slightly later but
		// still within the epsilon.
		if (It->first.second >= SequenceLimit) { ++It; continue; }
		// Moved out and removed from both maps before the call, since the function may change them
		// and invalidate the iterator.
		FScheduledEvent Event = std::move(It->second);
		EventTimes.erase(It->first.second);
		It = Events.erase(It);
		if (Event.Process)
		{
			// An event bound to a process that is not running is dropped, not kept for later.
			if (!Event.Process->IsRunning()) { continue; }
			// Run through Execute so that a Quit made by the event waits until its function has
			// returned.
			Event.Process->Execute([&] { Event.Function(); });
		}
		else
		{
			Event.Function();
		}
		// The event may have scheduled or cancelled others: start again from the earliest.
		It = Events.begin();
	}
}

void FSimulation::RunFrame(FSimProcess& Process, double FrameTime)
{
	const double Interval = 1.0 / (double)Process.GetFrameRate();
	// The first frame has no predecessor and reports one interval, 0.02 s at 50 fps. Later frames
	// report the real gap, which grows when a frame comes late.
	const double Delta = Process.FrameNumber == 0 ? Interval : FrameTime - Process.LastFrameTime;
	const float DeltaSeconds = (float)(Delta > 0.0 ? Delta : 0.0);
	Process.LastDeltaSeconds = DeltaSeconds;
	Process.LastFrameTime = FrameTime;
	++Process.FrameNumber;
	// Must come before the phases: a SetFrameRate made inside the frame restarts the schedule at
	// index 1, and advancing after that would put the next frame two intervals away.
	Process.AdvanceFrameSchedule(FrameTime);

	{
		FScopedProcessContext Scope(Process.GetContext());
		Process.bInFrame = true;
		// A crash ends the frame after the current phase. A requested quit does not: the remaining
		// phases still run.
		for (int32 Phase = 0; Phase < (int32)ESimFramePhase::Num && Process.IsRunning(); ++Phase)
		{
			RunPhase(Process, (ESimFramePhase)Phase, DeltaSeconds);
		}
		Process.bInFrame = false;
	}
	// Outside the scope above, because FinishQuit destroys the states of the context that was
	// active there.
	if (Process.bQuitRequested && Process.IsRunning() && !Process.IsBusy()) { FinishQuit(Process); }
}

void FSimulation::RunPhase(FSimProcess& Process, ESimFramePhase Phase, float DeltaSeconds)
{
	Process.CurrentPhase = Phase;
	switch (Phase)
	{
	case ESimFramePhase::BeginFrame:
		FCoreDelegates::OnBeginFrame.Broadcast();
		break;
	case ESimFramePhase::GameThreadTasks:
		FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
		break;
	case ESimFramePhase::SteamOnlineThread:
	{
		// Callbacks of this phase come from the Steam client's own thread.
		FScopedOnlineThreadPhase OnlineThread;
		FSimHookList::Global().RunFrameHooks(Phase, Process, DeltaSeconds);
		LocalHooks.RunFrameHooks(Phase, Process, DeltaSeconds);
		// Going on to the end of the function would run the hooks a second time, outside the
		// online thread scope.
		return;
	}
	case ESimFramePhase::CoreTicker:
		FTSTicker::GetCoreTicker().Tick(DeltaSeconds);
		break;
	default:
		break;
	}
	// At the end of the frame hooks come before the engine's delegate; in the phases handled
	// below, engine work comes first.
	if (Phase == ESimFramePhase::EndFrame)
	{
		FSimHookList::Global().RunFrameHooks(Phase, Process, DeltaSeconds);
		LocalHooks.RunFrameHooks(Phase, Process, DeltaSeconds);
		if (Process.IsRunning()) { FCoreDelegates::OnEndFrame.Broadcast(); }
		return;
	}
	// The engine work above may have crashed the process, and its hooks must then not run.
	if (!Process.IsRunning()) { return; }
	FSimHookList::Global().RunFrameHooks(Phase, Process, DeltaSeconds);
	LocalHooks.RunFrameHooks(Phase, Process, DeltaSeconds);
}

// --- Network faults -----------------------------------------------------------------------

void FSimulation::SetDefaultLatency(double Seconds)
{
	Network.SetDefaultLatency(Seconds);
	// Read back from the network and shown in milliseconds: 0.05 s reads 50 ms.
	RecordEvent(SimulationName, FString::Printf(TEXT("default latency %.0f ms"), Network.GetDefaultLatency() * 1000.0));
}

void FSimulation::SetLatency(FSimProcess& A, FSimProcess& B, double Seconds)
{
	Network.SetLatency(A.GetProcessId(), B.GetProcessId(), Seconds);
	RecordEvent(SimulationName, FString::Printf(TEXT("latency %s <-> %s %.0f ms"), *A.GetName(), *B.GetName(), Network.GetLatency(A.GetProcessId(), B.GetProcessId()) * 1000.0));
}

void FSimulation::DropLink(FSimProcess& A, FSimProcess& B, bool bDrop)
{
	Network.DropLink(A.GetProcessId(), B.GetProcessId(), bDrop);
	RecordEvent(SimulationName, FString::Printf(TEXT("link %s <-> %s %s"), *A.GetName(), *B.GetName(), bDrop ? TEXT("dropped") : TEXT("restored")));
}

void FSimulation::Partition(const TArray<FSimProcess*>& SetA, const TArray<FSimProcess*>& SetB)
{
	TArray<uint32> IdsA;
	TArray<uint32> IdsB;
	TArray<FString> NamesA;
	TArray<FString> NamesB;
	// Null entries are left out of ids and names alike, so the trace lists the processes the
	// network was given.
	for (FSimProcess* Process : SetA) { if (Process) { IdsA.Add(Process->GetProcessId()); NamesA.Add(Process->GetName()); } }
	for (FSimProcess* Process : SetB) { if (Process) { IdsB.Add(Process->GetProcessId()); NamesB.Add(Process->GetName()); } }
	Network.Partition(IdsA, IdsB);
	RecordEvent(SimulationName, FString::Printf(TEXT("partition {%s} | {%s}"), *FString::Join(NamesA, TEXT(", ")), *FString::Join(NamesB, TEXT(", "))));
}

void FSimulation::Heal()
{
	Network.Heal();
	RecordEvent(SimulationName, TEXT("partitions healed"));
}

// --- Hooks --------------------------------------------------------------------------------

void FSimulation::RegisterFrameHook(ESimFramePhase Phase, FName Name, FSimFrameHook Hook, int32 Order)
{
	// Goes to the global list, which runs next to a simulation's LocalHooks. The destructor does
	// not clear it, so a hook stays until it is unregistered.
	FSimHookList::Global().AddFrameHook(Phase, Name, std::move(Hook), Order);
}

bool FSimulation::UnregisterFrameHook(ESimFramePhase Phase, FName Name)
{
	return FSimHookList::Global().RemoveFrameHook(Phase, Name);
}

void FSimulation::RegisterProcessStartHook(FName Name, FSimProcessHook Hook, int32 Order)
{
	FSimHookList::Global().AddProcessHook(ESimProcessEvent::Start, Name, std::move(Hook), Order);
}

void FSimulation::RegisterProcessQuitHook(FName Name, FSimProcessHook Hook, int32 Order)
{
	FSimHookList::Global().AddProcessHook(ESimProcessEvent::Quit, Name, std::move(Hook), Order);
}

void FSimulation::RegisterProcessCrashHook(FName Name, FSimProcessHook Hook, int32 Order)
{
	FSimHookList::Global().AddProcessHook(ESimProcessEvent::Crash, Name, std::move(Hook), Order);
}

bool FSimulation::UnregisterProcessHook(ESimProcessEvent Event, FName Name)
{
	return FSimHookList::Global().RemoveProcessHook(Event, Name);
}

// --- Timeline -----------------------------------------------------------------------------

void FSimulation::RecordEvent(const FString& Who, const FString& Text)
{
	FSimTraceEvent Event;
	Event.Time = Now();
	Event.Process = Who;
	Event.Text = Text;
	// Called before the event is moved into the list, and also once the list is full. At
	// MaxTraceEvents the earliest entries are kept and newer ones are not stored.
	if (TraceListener) { TraceListener(Event); }
	if (TraceEvents.Num() < MaxTraceEvents) { TraceEvents.Add(std::move(Event)); }
}

void FSimulation::Trace(const FString& Text)
{
	FSimulation* Simulation = Get();
	if (!Simulation) { return; }
	// Outside a simulated process the entry is recorded under the simulation's own name.
	const FSimProcess* Process = FSimProcess::Current();
	Simulation->RecordEvent(Process ? Process->GetName() : FString(SimulationName), Text);
}

TArray<FString> FSimulation::GetTraceLines() const
{
	TArray<FString> Lines;
	Lines.Reserve(TraceEvents.Num());
	for (const FSimTraceEvent& Event : TraceEvents) { Lines.Add(Event.ToString()); }
	return Lines;
}
