/*
 * Hands all callers one shared FVirtualClock, created on first use.
 */
#include "HAL/PlatformTime.h"

FVirtualClock& FVirtualClock::Get()
{
	static FVirtualClock Clock;
	return Clock;
}
