/*
 * Makes the module loadable through the engine's default implementation, without startup or
 * shutdown work.
 */
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, HostMigrationCoreEOS)
