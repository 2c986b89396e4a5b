// What an input leaves behind in the process, dropped once the input is done. libFuzzer counts
// every allocation an input keeps as a possible leak and scans the whole heap for it; an input that
// keeps nothing costs no scan, and leak detection stays on for every input.
#pragma once

#include "Logging/LogCapture.h"

/** Drops the lines the current process logged; the history's storage stays for the next input. */
inline void ForgetLoggedLines()
{
	FLogHistory::Get().Clear();
}
