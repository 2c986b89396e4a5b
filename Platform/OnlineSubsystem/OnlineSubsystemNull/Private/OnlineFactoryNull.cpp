/*
 * Makes a NULL service and hands it out only when it is enabled and its Init succeeds; otherwise
 * the object is shut down and the caller gets none.
 */
#include "OnlineFactoryNull.h"

#include "OnlineSubsystemNull.h"

IOnlineSubsystemPtr FOnlineFactoryNull::CreateSubsystem(FName InstanceName)
{
	TSharedPtr<FOnlineSubsystemNull, ESPMode::ThreadSafe> Subsystem = MakeShared<FOnlineSubsystemNull, ESPMode::ThreadSafe>(InstanceName);
	if (!Subsystem->IsEnabled())
	{
		UE_LOG(LogOnline, Log, TEXT("The NULL online service is disabled"));
		Subsystem->Shutdown();
		return nullptr;
	}
	if (!Subsystem->Init())
	{
		UE_LOG(LogOnline, Warning, TEXT("The NULL online service failed to initialize"));
		Subsystem->Shutdown();
		return nullptr;
	}
	return Subsystem;
}
