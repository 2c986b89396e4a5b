/*
 * Creates the service for an instance name and hands it out only when it is enabled and Init has
 * succeeded.
 */
#include "OnlineFactoryTandemora.h"

#include "OnlineSubsystemTandemora.h"
#include "TandemoraLog.h"

IOnlineSubsystemPtr FOnlineFactoryTandemora::CreateTandemoraSubsystem(FName InstanceName)
{
	TSharedPtr<FOnlineSubsystemTandemora, ESPMode::ThreadSafe> Subsystem = MakeShared<FOnlineSubsystemTandemora, ESPMode::ThreadSafe>(InstanceName);
	if (!Subsystem->IsEnabled())
	{
		UE_LOG(LogTandemora, Log, TEXT("The Tandemora online subsystem is disabled"));
		// Both refusal paths call Shutdown before dropping the object, here even though Init never
		// ran.
		Subsystem->Shutdown();
		return nullptr;
	}
	if (!Subsystem->Init())
	{
		UE_LOG(LogTandemora, Warning, TEXT("The Tandemora online subsystem failed to initialize"));
		Subsystem->Shutdown();
		return nullptr;
	}
	return Subsystem;
}
