#include "TandemoraLog.h"
#include "Modules/ModuleManager.h"

DEFINE_LOG_CATEGORY(LogTandemora);

// The module runs no code of its own at start-up; loading it registers its reflected types.
IMPLEMENT_MODULE(FDefaultModuleImpl, TandemoraCore)
