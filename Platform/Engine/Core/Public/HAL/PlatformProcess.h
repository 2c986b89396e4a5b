// Process-level platform calls of the engine, as the simulation sees them.
#pragma once

#include "CoreTypes.h"

struct FPlatformProcess
{
	/**
	 * Inside a simulated process's code the process blocks: the shared virtual clock moves on by
	 * the duration while its world stands still, and what fell due elsewhere runs right after. So
	 * code that sleeps while polling (the blocking lobby leave) reaches its deadline, and must tick
	 * what it waits for itself. Outside every simulated process it returns at once.
	 */
	static CORE_API void Sleep(float Seconds);
	static CORE_API void SleepNoStats(float Seconds);

	/** Set by the simulation: what a sleep does (null: nothing). Not an engine call. */
	using FSleepHandler = void (*)(float Seconds);
	static CORE_API void SetSleepHandler(FSleepHandler Handler);

	/** The machine the running process runs on: its machine name in the simulation (by default the process's name), or "localhost" when it has none. */
	static CORE_API const TCHAR* ComputerName();

	/** The player account name of the machine: the machine's name, or "Player". */
	static CORE_API const TCHAR* UserName(bool bOnlyAlphaNumeric = true);

	/** Set by the simulation: the machine the current process runs on, so a game restarted on it finds what that machine keeps. Not an engine call. */
	static CORE_API void SetMachineName(const TCHAR* MachineName);

	/** A number unique to the running simulated process. */
	static CORE_API uint32 GetCurrentProcessId();
};
