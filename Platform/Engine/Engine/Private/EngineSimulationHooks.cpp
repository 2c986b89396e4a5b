// The engine's part of a simulated process: it starts with the process (engine, game instance,
// subsystems, start map), ticks its worlds and runs its queued travel in their frame phases, and
// shuts down cleanly when the process quits. A crash runs none of it.
#include "Engine/Engine.h"
#include "Engine/EngineLoop.h"
#include "Simulation.h"
#include "SimHooks.h"
#include "SimProcess.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	const FSimProcessHookRegistrant GEngineStartHook(ESimProcessEvent::Start, TEXT("Engine.Start"),
		[](FSimProcess&) { FEngineLoop::Init(true); });
	const FSimProcessHookRegistrant GEngineQuitHook(ESimProcessEvent::Quit, TEXT("Engine.Quit"),
		[](FSimProcess&) { FEngineLoop::Exit(); });
	const FSimFrameHookRegistrant GEngineWorldHook(ESimFramePhase::World, TEXT("Engine.World"),
		[](FSimProcess&, float DeltaSeconds) { FEngineLoop::TickWorlds(DeltaSeconds); });
	const FSimFrameHookRegistrant GEngineTravelHook(ESimFramePhase::Travel, TEXT("Engine.Travel"),
		[](FSimProcess&, float DeltaSeconds) { FEngineLoop::TickQueuedTravel(DeltaSeconds); });
	// Objects destroyed during the frame are freed at its end, as the engine's collector would.
	const FSimFrameHookRegistrant GEngineGarbageHook(ESimFramePhase::EndFrame, TEXT("Engine.CollectGarbage"),
		[](FSimProcess&, float) { CollectGarbage(); });
	// An exit request (RequestEngineExit) ends the process cleanly once its frame is over.
	const FSimFrameHookRegistrant GEngineExitHook(ESimFramePhase::EndFrame, TEXT("Engine.Exit"),
		[](FSimProcess& Process, float)
		{
			if (IsEngineExitRequested() && Process.GetState() == ESimProcessState::Running)
			{
				Process.GetSimulation().QuitProcess(Process);
			}
		});
}
