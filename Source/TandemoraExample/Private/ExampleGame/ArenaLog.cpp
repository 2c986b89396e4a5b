/*
 * Defines the log category that the Arena code writes to.
 */
#include "ExampleGame/ArenaLog.h"

DEFINE_LOG_CATEGORY(LogArena)
