// The SocketSubsystemEOS module: its net driver classes register when the library loads; the
// socket subsystem is made by whoever runs an EOS platform and a user for it.
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, SocketSubsystemEOS)
