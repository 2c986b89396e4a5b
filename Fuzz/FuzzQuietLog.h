// The log keeps every line in the process's history. A warning per refused input would therefore
// look to libFuzzer like memory kept by that input, and each one would cost a full leak scan: the
// targets keep the host-migration category to fatal lines only. Refusals are what they fuzz, so
// nothing is lost that the invariants do not check.
#pragma once

#include "HostMigrationLog.h"

inline void QuietHostMigrationLog()
{
	UE_SET_LOG_VERBOSITY(LogHostMigration, Fatal);
}
