/*
 * Creates a Steam subsystem and hands it out only if Init succeeds, shutting it down and returning
 * null otherwise.
 */
#include "OnlineFactorySteam.h"

#include "OnlineSubsystemSteam.h"

IOnlineSubsystemPtr FOnlineFactorySteam::CreateSubsystem(FName InstanceName)
{
	TSharedPtr<FOnlineSubsystemSteam, ESPMode::ThreadSafe> Subsystem = MakeShared<FOnlineSubsystemSteam, ESPMode::ThreadSafe>(InstanceName);
	if (!Subsystem->Init())
	{
		Subsystem->Shutdown();
		return nullptr;
	}
	return Subsystem;
}
