// The log category of the host-migration modules (the core and its lobby adapters).
#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"
// EscapeForLog: every text another player, a service, a file or the command line chose is passed
// through it before it goes into one of this category's lines.
#include "Logging/LogText.h"

HOSTMIGRATIONCORE_API DECLARE_LOG_CATEGORY_EXTERN(LogHostMigration, Log, VeryVerbose);
