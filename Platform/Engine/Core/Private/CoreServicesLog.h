// Log categories of the configuration, console, module and file services.
#pragma once

#include "Logging/LogMacros.h"

DECLARE_LOG_CATEGORY_EXTERN(LogConfig, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogConsoleManager, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogConsoleResponse, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogModuleManager, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogFileManager, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogCommandLine, Log, All);
