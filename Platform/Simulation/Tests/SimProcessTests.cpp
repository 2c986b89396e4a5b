// A simulated process's life (start, quit, crash) and what it keeps to itself.
#include "CoreMinimal.h"
#include "Async/Async.h"
#include "Containers/Ticker.h"
#include "Logging/LogMacros.h"
#include "HAL/PlatformProcess.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/CoreDelegates.h"
#include "Modules/ModuleManager.h"
#include "SimulationFixture.h"
#include "Windows/WindowsHWrapper.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

DEFINE_LOG_CATEGORY_STATIC(LogSimTest, Log, All);

namespace
{
	/** What happened in which process, across the processes of one test. */
	std::vector<std::string>& Journal()
	{
		// A static inside the function is built on first use, so it exists whenever a module or
		// hook first writes. One list serves all processes because the tests compare the order of
		// events across them.
		static std::vector<std::string> Lines;
		return Lines;
	}

	void Note(const char* What)
	{
		// The prefix is the process whose code is running, giving entries such as "Game:start
		// Engine". It therefore also proves that a hook ran inside the right process, and Note
		// must be called from within one.
		Journal().push_back(FProcessContext::Current().GetName().ToStdString() + ":" + What);
	}

	class FSimTestProbeModule : public IModuleInterface
	{
	public:
		void StartupModule() override { Note("StartupModule"); }
		void ShutdownModule() override { Note("ShutdownModule"); }
	};

	/** Lifetime hooks that write to the journal, registered for one test. */
	class SimProcessLifeTest : public ::testing::Test
	{
	protected:
		// The hooks belong to FSimulation itself and not to one simulation, so they are registered
		// before a test creates its own. Engine comes before Online; starts follow this order and
		// quits reverse it.
		void SetUp() override
		{
			Journal().clear();
			FSimulation::RegisterProcessStartHook(TEXT("Test.Engine"), [](FSimProcess&) { Note("start Engine"); });
			FSimulation::RegisterProcessStartHook(TEXT("Test.Online"), [](FSimProcess&) { Note("start Online"); });
			FSimulation::RegisterProcessQuitHook(TEXT("Test.Engine"), [](FSimProcess&) { Note("quit Engine"); });
			FSimulation::RegisterProcessQuitHook(TEXT("Test.Online"), [](FSimProcess&) { Note("quit Online"); });
			// The name is taken from the argument and not from the current process, so the entry
			// has no "Game:" prefix.
			FSimulation::RegisterProcessCrashHook(TEXT("Test.Service"), [](FSimProcess& P) { Journal().push_back("crash noticed: " + P.GetName().ToStdString()); });
		}
		// A test's local simulation is destroyed before this runs, so its final quits still reach
		// the hooks. Hooks left registered would go on writing to the journal in later tests.
		void TearDown() override
		{
			for (ESimProcessEvent Event : { ESimProcessEvent::Start, ESimProcessEvent::Quit })
			{
				FSimulation::UnregisterProcessHook(Event, TEXT("Test.Engine"));
				FSimulation::UnregisterProcessHook(Event, TEXT("Test.Online"));
			}
			FSimulation::UnregisterProcessHook(ESimProcessEvent::Crash, TEXT("Test.Service"));
		}
	};
}

// Registers the module under the name that ExcludedModules and LoadModule use below. It applies to
// the whole test program, so a process loads it on starting unless its options exclude it.
IMPLEMENT_MODULE(FSimTestProbeModule, SimTestProbe)

TEST_F(SimProcessLifeTest, StartLoadsModulesThenRunsHooksAndQuitUndoesThemInReverse)
{
	FSimulation Sim(1);
	FSimProcessOptions Options;
	// The process is added but stays Created. Simulated time passes without giving it frames, and
	// neither modules nor hooks run until Start.
	Options.bStartOnAdd = false;
	FSimProcess& Game = Sim.AddProcess(TEXT("Game"), Options);
	EXPECT_EQ(Game.GetState(), ESimProcessState::Created);
	Sim.RunFor(1.0);
	EXPECT_EQ(Game.GetFrameNumber(), 0u);
	EXPECT_TRUE(Journal().empty());

	Game.Start();
	EXPECT_EQ(Journal(), (std::vector<std::string>{ "Game:StartupModule", "Game:start Engine", "Game:start Online" }));
	Sim.RunFor(0.5);
	EXPECT_GT(Game.GetFrameNumber(), 0u);
	Game.Execute([] { UE_LOG(LogSimTest, Warning, TEXT("about to quit")); });

	// Clearing drops the start entries, so the next comparison sees the quit alone.
	Journal().clear();
	Sim.QuitProcess(Game);
	// The exact reverse of the start: hooks from last to first, then the modules. The hooks can
	// therefore still use the modules they were started on.
	EXPECT_EQ(Journal(), (std::vector<std::string>{ "Game:quit Online", "Game:quit Engine", "Game:ShutdownModule" }));
	EXPECT_EQ(Game.GetState(), ESimProcessState::Quit);
	// The log outlives the process and can be read after the quit.
	EXPECT_TRUE(Game.LogContains(TEXT("LogSimTest: Warning: about to quit")));

	const uint64 Frames = Game.GetFrameNumber();
	Sim.RunFor(1.0);
	EXPECT_EQ(Game.GetFrameNumber(), Frames);
}

TEST_F(SimProcessLifeTest, AnExcludedModuleIsNotLoadedInThatProcessOnly)
{
	FSimulation Sim(1);
	FSimProcessOptions Options;
	Options.ExcludedModules = { TEXT("SimTestProbe") };
	FSimProcess& Without = Sim.AddProcess(TEXT("Without"), Options);
	FSimProcess& With = Sim.AddProcess(TEXT("With"));
	EXPECT_EQ(Journal(), (std::vector<std::string>{ "Without:start Engine", "Without:start Online", "With:StartupModule", "With:start Engine", "With:start Online" }));
	EXPECT_FALSE(Without.Execute([] { return FModuleManager::Get().IsModuleLoaded(TEXT("SimTestProbe")); }));
	// Exclusion is more than skipping the load at start: asking for the module later by name gives
	// null too.
	EXPECT_EQ(Without.Execute([] { return FModuleManager::Get().LoadModule(TEXT("SimTestProbe")); }), nullptr);
	EXPECT_TRUE(With.Execute([] { return FModuleManager::Get().IsModuleLoaded(TEXT("SimTestProbe")); }));
}

TEST(SimProcessTest, ProcessesOnOneMachineShareItsName)
{
	FSimulation Sim(1);
	FSimProcessOptions Options;
	Options.MachineName = TEXT("Hana-PC");
	FSimProcess& First = Sim.AddProcess(TEXT("HanaFirstRun"), Options);
	FSimProcess& Restarted = Sim.AddProcess(TEXT("HanaSecondRun"), Options);
	// Without a MachineName the process's own name is used, so this one reports "Ada".
	FSimProcess& Other = Sim.AddProcess(TEXT("Ada"));
	auto ComputerName = [](FSimProcess& P) { return P.Execute([] { return FString(FPlatformProcess::ComputerName()); }); };
	EXPECT_EQ(ComputerName(First), FString(TEXT("Hana-PC")));
	EXPECT_EQ(ComputerName(Restarted), FString(TEXT("Hana-PC")));
	EXPECT_EQ(ComputerName(Other), FString(TEXT("Ada")));
	EXPECT_EQ(Restarted.GetMachineName(), FString(TEXT("Hana-PC")));
	// The argument asks for letters and digits only, so the user name made from "Hana-PC" loses
	// its hyphen.
	EXPECT_EQ(Restarted.Execute([] { return FString(FPlatformProcess::UserName(true)); }), FString(TEXT("HanaPC")));
}

TEST_F(SimProcessLifeTest, CrashRunsNoShutdownCodeAndFreezesTheProcess)
{
	struct FGameState { int32 Score = 0; };
	FSimulation Sim(1);
	FSimProcess& Game = Sim.AddProcess(TEXT("Game"));
	// The state lives in the process's context and not in the test, so it can show later what a
	// crash leaves behind.
	Game.Execute([] { FProcessContext::Current().GetState<FGameState>().Score = 7; });
	Sim.RunFor(0.5);
	const uint64 Frames = Game.GetFrameNumber();
	// From here the journal should gain the crash entry and nothing from quit hooks or
	// ShutdownModule.
	Journal().clear();

	Sim.CrashProcess(Game);
	Sim.RunFor(1.0);
	EXPECT_EQ(Journal(), (std::vector<std::string>{ "crash noticed: Game" }));
	EXPECT_EQ(Game.GetState(), ESimProcessState::Crashed);
	EXPECT_EQ(Game.GetFrameNumber(), Frames);
	// Frozen, not gone: its state can still be looked at.
	EXPECT_EQ(Game.Execute([] { return FProcessContext::Current().GetState<FGameState>().Score; }), 7);

	// Neither a quit after the crash nor the end of the simulation runs its shut-down.
	Sim.QuitProcess(Game);
	EXPECT_EQ(Journal(), (std::vector<std::string>{ "crash noticed: Game" }));
}

TEST_F(SimProcessLifeTest, TheEndOfTheSimulationQuitsTheLiveProcessesLastFirst)
{
	{
		// The inner block ends the simulation before the test does, so what its destructor makes
		// the processes write can be compared below. B, added last, shuts down completely before A
		// begins.
		FSimulation Sim(1);
		Sim.AddProcess(TEXT("A"));
		Sim.AddProcess(TEXT("B"));
		Journal().clear();
	}
	EXPECT_EQ(Journal(), (std::vector<std::string>{
		"B:quit Online", "B:quit Engine", "B:ShutdownModule", "A:quit Online", "A:quit Engine", "A:ShutdownModule" }));
}

TEST_F(SimProcessLifeTest, QuitFromInsideAFrameFinishesThatFrameFirst)
{
	FSimulation Sim(1);
	FSimProcess& Game = Sim.AddProcess(TEXT("Game"));
	std::vector<std::string> Phases;
	// The quit is requested in the World phase but takes effect after the frame: EndFrame still
	// runs and sees Running, and the state is Quit once Step returns.
	Sim.AddFrameHook(ESimFramePhase::World, TEXT("Test.Exit"), [&](FSimProcess& P, float) { Phases.push_back("World"); Sim.QuitProcess(P); });
	Sim.AddFrameHook(ESimFramePhase::EndFrame, TEXT("Test.End"), [&](FSimProcess& P, float) { Phases.push_back(std::string("EndFrame ") + LexToString(P.GetState())); });
	Sim.Step();
	EXPECT_EQ(Phases, (std::vector<std::string>{ "World", "EndFrame Running" }));
	EXPECT_EQ(Game.GetState(), ESimProcessState::Quit);
}

TEST_F(SimProcessLifeTest, QuitFromCodeRunInTheProcessWaitsForThatCodeToReturn)
{
	struct FGameState { int32 Value = 5; };
	FSimulation Sim(1);
	FSimProcess& Game = Sim.AddProcess(TEXT("Game"));
	// Execute is running the process's code, so the quit is put off until the lambda returns. The
	// 5 is the default that GetState supplies when it creates the state on first use.
	const int32 Seen = Game.Execute([&] {
		Sim.QuitProcess(Game);
		// Still there: the exit waits until this code is done with the process's state.
		return FProcessContext::Current().GetState<FGameState>().Value;
	});
	EXPECT_EQ(Seen, 5);
	EXPECT_EQ(Game.GetState(), ESimProcessState::Quit);
	// FindState does not create what is missing, so null shows that the quit destroyed the state.
	// After a crash it would still be there.
	EXPECT_EQ(Game.GetContext().FindState<FGameState>(), nullptr);
}

TEST_F(SimProcessLifeTest, CrashFromInsideAFrameStopsItThere)
{
	FSimulation Sim(1);
	FSimProcess& Game = Sim.AddProcess(TEXT("Game"));
	bool bWorldRan = false;
	// Added inside Execute, so it is the game's own ticker. With a delay of 0 it fires in the
	// first frame, before the World phase, and the crash must keep the later phases of that same
	// frame from running.
	Game.Execute([&] { FTSTicker::GetCoreTicker().AddTicker(TEXT("Crash"), 0.0f, [&](float) { Sim.CrashProcess(Game); return true; }); });
	Sim.AddFrameHook(ESimFramePhase::World, TEXT("Test.World"), [&](FSimProcess&, float) { bWorldRan = true; });
	Sim.RunFor(0.1);
	EXPECT_EQ(Game.GetState(), ESimProcessState::Crashed);
	EXPECT_FALSE(bWorldRan);
}

TEST(SimProcessTest, EngineGlobalsResolveToTheRunningProcess)
{
	FSimProcessOptions HostOptions;
	// These options go to Host alone. Client keeps the defaults, so the same global calls below
	// must give different answers in the two processes.
	HostOptions.CommandLine = TEXT("/Game/Maps/Arena?listen -log");
	HostOptions.GameIni = TEXT("[/Script/Tandemora.Settings]\nMaxPlayers=8\n");
	FSimulation Sim(1);
	FSimProcess& Host = Sim.AddProcess(TEXT("Host"), HostOptions);
	FSimProcess& Client = Sim.AddProcess(TEXT("Client"));

	int32 HostTicks = 0;
	int32 HostTasks = 0;
	int32 HostFrames = 0;
	std::vector<std::string> SeenBy;
	// The ticker, the task queue, the delegate and the log are reached through engine globals,
	// which Execute points at Host. Client must see none of what is registered here.
	Host.Execute([&] {
		FTSTicker::GetCoreTicker().AddTicker(TEXT("HostOnly"), 0.0f, [&](float) { ++HostTicks; return true; });
		// The task is queued for the game thread. SeenBy records which process is current when it
		// runs.
		AsyncTask(ENamedThreads::GameThread, [&] { ++HostTasks; SeenBy.push_back(FSimProcess::Current()->GetName().ToStdString()); });
		FCoreDelegates::OnBeginFrame.AddLambda([&] { ++HostFrames; });
		UE_LOG(LogSimTest, Log, TEXT("host line"));
	});
	Sim.RunFor(1.0);

	// Both counts equal the frame number, so the delegate and the ticker fire exactly once per
	// frame, starting with the first.
	EXPECT_EQ(HostFrames, (int32)Host.GetFrameNumber());
	EXPECT_EQ(HostTicks, (int32)Host.GetFrameNumber());
	EXPECT_EQ(HostTasks, 1);
	EXPECT_EQ(SeenBy, (std::vector<std::string>{ "Host" }));
	EXPECT_EQ(Client.Execute([] { return FTSTicker::GetCoreTicker().GetNumTickers(); }), 0);

	EXPECT_EQ(Host.Execute([] { return FString(FCommandLine::Get()); }), FString(TEXT("/Game/Maps/Arena?listen -log")));
	EXPECT_EQ(Client.Execute([] { return FString(FCommandLine::Get()); }), FString());
	EXPECT_EQ(Host.Execute([] { return GConfig->GetIntOrDefault(TEXT("/Script/Tandemora.Settings"), TEXT("MaxPlayers"), 0, GGameIni); }), 8);
	// Client has no such setting, so the fallback 0 comes back instead of Host's 8.
	EXPECT_EQ(Client.Execute([] { return GConfig->GetIntOrDefault(TEXT("/Script/Tandemora.Settings"), TEXT("MaxPlayers"), 0, GGameIni); }), 0);
	// A write must stay in the writer's own config, so Host still reads 8 afterwards.
	Client.Execute([] { GConfig->SetInt(TEXT("/Script/Tandemora.Settings"), TEXT("MaxPlayers"), 2, GGameIni); });
	EXPECT_EQ(Host.Execute([] { return GConfig->GetIntOrDefault(TEXT("/Script/Tandemora.Settings"), TEXT("MaxPlayers"), 0, GGameIni); }), 8);

	EXPECT_TRUE(Host.LogContains(TEXT("host line")));
	EXPECT_FALSE(Client.LogContains(TEXT("host line")));
	EXPECT_NE(Host.GetContext().GetRootDir(), Client.GetContext().GetRootDir());
	// The test itself runs outside any process, so there is no current one once Execute has
	// returned.
	EXPECT_EQ(FSimProcess::Current(), nullptr);
	EXPECT_EQ(Host.Execute([] { return FSimProcess::Current(); }), &Host);
}

TEST(SimProcessTest, LoadedLibrariesAreWhatTheTestSaysIgnoringCase)
{
	FSimProcessOptions Options;
	Options.LoadedLibraries = { TEXT("steam_api64.dll") };
	// Both processes start from the same options, so each has the steam library loaded. The
	// changes to process 1 below must leave Host as it was.
	FSimulationFixture Fixture(2, 1, Options);
	FSimProcess& Host = Fixture.Host();
	EXPECT_TRUE(Host.IsLibraryLoaded(TEXT("STEAM_API64.DLL")));
	EXPECT_FALSE(Host.IsLibraryLoaded(TEXT("EOSSDK-Win64-Shipping.dll")));
	// Libraries can be added or removed while the process runs, and the lookups ignore case here
	// as well.
	Fixture[1].SetLibraryLoaded(TEXT("steam_api64.dll"), false);
	Fixture[1].SetLibraryLoaded(TEXT("EOSSDK-Win64-Shipping.dll"), true);
	EXPECT_FALSE(Fixture[1].IsLibraryLoaded(TEXT("steam_api64.dll")));
	EXPECT_TRUE(Fixture[1].IsLibraryLoaded(TEXT("eossdk-win64-shipping.dll")));
	EXPECT_TRUE(Host.IsLibraryLoaded(TEXT("steam_api64.dll")));
	// The game's own module lookup sees the same, in its own process only.
	EXPECT_NE(Host.Execute([] { return GetModuleHandleW(TEXT("steam_api64.dll")); }), nullptr);
	EXPECT_EQ(Host.Execute([] { return GetModuleHandleW(TEXT("EOSSDK-Win64-Shipping.dll")); }), nullptr);
	EXPECT_EQ(Fixture[1].Execute([] { return GetModuleHandleW(TEXT("steam_api64.dll")); }), nullptr);
	// Outside a simulated process there is no library list to consult, so the lookup finds
	// nothing.
	EXPECT_EQ(GetModuleHandleW(TEXT("steam_api64.dll")), nullptr);
	EXPECT_EQ(Fixture[1].GetName(), FString(TEXT("Client1")));
	EXPECT_EQ(Fixture[1].GetHostAddress(), FString(TEXT("10.0.0.3")));
}
