// Process-level platform calls of the engine, as the simulation sees them.
#pragma once

#include "CoreTypes.h"

struct FPlatformProcess
{
	/**
	 * Returns at once: simulated time only moves when the simulation advances its clock, so code
	 * that sleeps while polling (the blocking lobby leave) must tick what it waits for itself.
	 */
	static CORE_API void Sleep(float Seconds);
	static CORE_API void SleepNoStats(float Seconds);

	/** The running process's name in the simulation, or "localhost" when it has none. */
	static CORE_API const TCHAR* ComputerName();

	/** The player account name of the machine: the process's name, or "Player". */
	static CORE_API const TCHAR* UserName(bool bOnlyAlphaNumeric = true);

	/** A number unique to the running simulated process. */
	static CORE_API uint32 GetCurrentProcessId();
};
