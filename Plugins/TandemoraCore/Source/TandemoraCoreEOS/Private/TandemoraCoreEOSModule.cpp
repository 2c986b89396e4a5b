#include "CoreMinimal.h"
#include "Modules/ModuleManager.h"

// The module runs no code of its own at start-up; loading it registers its reflected types.
IMPLEMENT_MODULE(FDefaultModuleImpl, TandemoraCoreEOS)
