// FEngineLoop: what a game process runs. The simulation calls these at process start and quit
// and in the frame's world and queued-travel phases; tests without a simulation call them on the
// default process.
#pragma once

#include "CoreMinimal.h"

class UGameEngine;
class UGameInstance;

class ENGINE_API FEngineLoop
{
public:
	/** Creates the process's engine (GEngine) and game instance with its subsystems, then opens the start map. */
	static UGameEngine* Init(bool bOpenStartMap = true);
	/** Shuts the game down cleanly: subsystems deinitialize, worlds are left, GEngine is cleared. */
	static void Exit();
	/** The world phase of a frame. */
	static void TickWorlds(float DeltaSeconds);
	/** The queued-travel phase of a frame. */
	static void TickQueuedTravel(float DeltaSeconds);
	/** Both phases in order, for tests without a simulation. */
	static void Tick(float DeltaSeconds);
};
