// The log category of the cross-platform online core, its backends and the online-subsystem bridge.
#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"

TANDEMORACORE_API DECLARE_LOG_CATEGORY_EXTERN(LogTandemora, Log, All);
