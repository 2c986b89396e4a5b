// The log category of the host-migration modules (the core and its lobby adapters).
#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"

HOSTMIGRATIONCORE_API DECLARE_LOG_CATEGORY_EXTERN(LogHostMigration, Log, VeryVerbose);
