// The log category of the cross-platform online core, its backends and the online-subsystem bridge.
#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"
// EscapeForLog: every text another player, a service, a file or the command line chose is passed
// through it before it goes into one of this category's lines.
#include "Logging/LogText.h"

TANDEMORACORE_API DECLARE_LOG_CATEGORY_EXTERN(LogTandemora, Log, All);
