/*
 * Registers the stock FDefaultGameModuleImpl as the primary game module, without startup code of
 * its own.
 */
#include "TandemoraExample.h"
#include "HAL/PlatformMisc.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_PRIMARY_GAME_MODULE(FDefaultGameModuleImpl, TandemoraExample, "TandemoraExample")
IMPLEMENT_TARGET_NAME_REGISTRATION()
