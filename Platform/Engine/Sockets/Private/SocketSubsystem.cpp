/*
 * Looks a subsystem up in the current process's registry, and gives null when the module is not
 * loaded.
 */
#include "SocketSubsystem.h"

#include "SocketSubsystemModule.h"

DEFINE_LOG_CATEGORY(LogSockets);

ISocketSubsystem* ISocketSubsystem::Get(const FName& SubsystemName)
{
	FSocketSubsystemModule* Module = FSocketSubsystemModule::GetIfLoaded();
	return Module != nullptr ? Module->GetSocketSubsystem(SubsystemName) : nullptr;
}
