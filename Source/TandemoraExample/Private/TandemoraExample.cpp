#include "TandemoraExample.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_PRIMARY_GAME_MODULE(FDefaultGameModuleImpl, TandemoraExample, "TandemoraExample")
