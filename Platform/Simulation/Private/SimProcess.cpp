/*
 * Gives a simulated process its own FProcessContext and the bookkeeping FSimulation drives it
 * with. Methods that touch per-process engine state enter the context through
 * FScopedProcessContext first, so the engine globals they use act for this process. Starting,
 * quitting and crashing are forwarded to FSimulation, which makes the state changes. The frame
 * schedule is computed here and read by the simulation to find the next due frame. Log queries
 * read the live history until the process quits, and a stored copy after that.
 */
#include "SimProcess.h"

#include "HAL/LoadedLibraries.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Modules/ModuleManager.h"
#include "Simulation.h"
#include <algorithm>

namespace
{
	/** Ties a process context back to its simulated process (FSimProcess::Current). */
	struct FSimProcessBinding
	{
		FSimProcess* Process = nullptr;
	};

	float ClampFrameRate(float Rate)
	{
		// Written as a negation so that NaN, which fails every comparison, ends at MinFrameRate
		// just as a rate that is too low does.
		if (!(Rate >= FSimulation::MinFrameRate)) { return Rate > FSimulation::MaxFrameRate ? FSimulation::MaxFrameRate : FSimulation::MinFrameRate; }
		return std::min(Rate, FSimulation::MaxFrameRate);
	}

	FString DefaultHostAddress(int32 Index)
	{
		const int32 N = Index + 2;
		return N < 255 ? FString::Printf(TEXT("10.0.0.%d"), N) : FString::Printf(TEXT("10.0.%d.%d"), (N / 254) % 256, N % 254 + 1);
	}
}

const TCHAR* LexToString(ESimProcessState State)
{
	switch (State)
	{
	case ESimProcessState::Created: return TEXT("Created");
	case ESimProcessState::Running: return TEXT("Running");
	case ESimProcessState::Quit: return TEXT("Quit");
	case ESimProcessState::Crashed: return TEXT("Crashed");
	}
	return TEXT("Unknown");
}

FSimProcess::FSimProcess(FSimulation& InSimulation, int32 InIndex, const FString& InName, const FSimProcessOptions& InOptions)
	: Simulation(InSimulation)
	, Index(InIndex)
	, Name(InName)
	, Options(InOptions)
	, HostAddress(InOptions.HostAddress.IsEmpty() ? DefaultHostAddress(InIndex) : InOptions.HostAddress)
	, Context(std::make_unique<FProcessContext>(InName, InOptions.RootDir))
	, FrameRate(ClampFrameRate(InOptions.FrameRate))
	, Random(InSimulation.MakeRandomStream(FString(TEXT("Process:")) + InName))
{
	// The binding lives in the context itself, so Current() finds this object whenever that
	// context is the active one.
	Context->GetState<FSimProcessBinding>().Process = this;
	for (const FString& Library : Options.LoadedLibraries) { SetLibraryLoaded(Library, true); }
	ApplyOptionsToContext();
}

FSimProcess::~FSimProcess()
{
	// Released here, while the other members still exist, because state in the context can still
	// reach this process through the binding.
	Context.reset();
}

FSimProcess* FSimProcess::Current()
{
	FSimProcessBinding* Binding = FProcessContext::Current().FindState<FSimProcessBinding>();
	return Binding ? Binding->Process : nullptr;
}

void FSimProcess::ApplyOptionsToContext()
{
	FScopedProcessContext Scope(*Context);
	FCommandLine::Set(*Options.CommandLine);
	if (!Options.MachineName.IsEmpty()) { FPlatformProcess::SetMachineName(*Options.MachineName); }
	for (const FString& Module : Options.ExcludedModules) { FModuleManager::Get().ExcludeModule(FName(*Module)); }
	if (FConfigCacheIni* Config = GConfig)
	{
		// The command line comes first: it may name the GameUserSettings file.
		if (!Options.GameIni.IsEmpty()) { Config->LoadFromText(GGameIni, Options.GameIni); }
		if (!Options.EngineIni.IsEmpty()) { Config->LoadFromText(GEngineIni, Options.EngineIni); }
		if (!Options.GameUserSettingsIni.IsEmpty()) { Config->LoadFromText(GGameUserSettingsIni, Options.GameUserSettingsIni); }
	}
}

void FSimProcess::EndExecute()
{
	// Lowered before the busy test, so a quit requested inside Execute is carried out by the
	// outermost call. If something else still keeps the process busy, the request stays set for
	// that code to honour.
	--ExecuteDepth;
	if (bQuitRequested && !IsBusy()) { Simulation.QuitProcess(*this); }
}

void FSimProcess::Start() { Simulation.StartProcess(*this); }
void FSimProcess::Quit() { Simulation.QuitProcess(*this); }
void FSimProcess::Crash() { Simulation.CrashProcess(*this); }

void FSimProcess::SetFrameRate(float InFrameRate)
{
	FrameRate = ClampFrameRate(InFrameRate);
	// Before the start the rate alone is kept; ScheduleFirstFrame sets up the schedule later.
	if (State != ESimProcessState::Running) { return; }
	// The next frame comes one new interval after the last one.
	ScheduleBase = FrameNumber > 0 ? LastFrameTime : NextFrameTime;
	// The last frame becomes index 0 of the new schedule, so at 50 fps the next one is due 0.02 s
	// after it. A process still waiting for its first frame keeps the time already planned.
	ScheduleIndex = FrameNumber > 0 ? 1 : 0;
	NextFrameTime = ScheduleBase + (double)ScheduleIndex / (double)FrameRate;
}

void FSimProcess::ScheduleFirstFrame(double Now)
{
	ScheduleBase = Now;
	ScheduleIndex = 0;
	NextFrameTime = Now;
}

void FSimProcess::AdvanceFrameSchedule(double Now)
{
	++ScheduleIndex;
	// Computed from the base instead of adding up intervals, so rounding errors do not accumulate:
	// at 60 fps index 600 falls at base + 10 s.
	NextFrameTime = ScheduleBase + (double)ScheduleIndex / (double)FrameRate;
	if (NextFrameTime <= Now + FSimulation::TimeEpsilon)
	{
		// The clock jumped past frames (a test moved it): carry on from now rather than catching up.
		ScheduleBase = Now;
		ScheduleIndex = 1;
		NextFrameTime = Now + 1.0 / (double)FrameRate;
	}
}

bool FSimProcess::IsLibraryLoaded(const FString& LibraryName) const
{
	FScopedProcessContext Scope(*Context);
	return FLoadedLibraries::IsLoaded(*LibraryName);
}

void FSimProcess::SetLibraryLoaded(const FString& LibraryName, bool bLoaded)
{
	FScopedProcessContext Scope(*Context);
	FLoadedLibraries::SetLoaded(*LibraryName, bLoaded);
}

TArray<FString> FSimProcess::GetLoadedLibraries() const
{
	FScopedProcessContext Scope(*Context);
	return FLoadedLibraries::GetLoaded();
}

TArray<FString> FSimProcess::GetLogLines(const TCHAR* Category) const
{
	// A quit destroys the states of the context, the live history among them. A crash keeps them,
	// so a crashed process is still read through the context below.
	if (bHasFinalLog)
	{
		const FName Filter = Category ? FName(Category) : NAME_None;
		TArray<FString> Lines;
		for (const FLogLine& Line : FinalLog)
		{
			if (!Category || Line.Category == Filter) { Lines.Add(Line.ToString()); }
		}
		return Lines;
	}
	FScopedProcessContext Scope(*Context);
	return FLogHistory::Get().Lines(Category);
}

bool FSimProcess::LogContains(const FString& Text) const
{
	return FindLogLine(Text) != INDEX_NONE;
}

int32 FSimProcess::CountLogLines(const FString& Text, const TCHAR* Category) const
{
	return GetLogLines(Category).FilterByPredicate([&Text](const FString& Line) { return Line.Contains(Text); }).Num();
}

int32 FSimProcess::FindLogLine(const FString& Text) const
{
	// The index counts lines of all categories, so it does not match positions in a list filtered
	// by category.
	const TArray<FString> Lines = GetLogLines();
	for (int32 Index = 0; Index < Lines.Num(); ++Index)
	{
		if (Lines[Index].Contains(Text)) { return Index; }
	}
	return INDEX_NONE;
}
