/*
 * Ties the life of the factory to that of the module. The registry gets a plain pointer from
 * Factory.Get(), so the factory is made before it is registered and freed only after it is
 * unregistered.
 */
#include "OnlineSubsystemNullModule.h"

#include "Modules/ModuleManager.h"
#include "Net/OnlineEngineInterface.h"
#include "OnlineFactoryNull.h"
#include "OnlineIdentityNull.h"
#include "OnlineSubsystemModule.h"
#include "OnlineSubsystemNames.h"

IMPLEMENT_MODULE(FOnlineSubsystemNullModule, OnlineSubsystemNull)

FOnlineSubsystemNullModule::FOnlineSubsystemNullModule() = default;
FOnlineSubsystemNullModule::~FOnlineSubsystemNullModule() = default;

void FOnlineSubsystemNullModule::StartupModule()
{
	Factory = MakeUnique<FOnlineFactoryNull>();
	// Loads the online module if it is not loaded yet, so the registry exists whatever the order
	// in which modules start.
	FOnlineSubsystemModule& OnlineSubsystem = FModuleManager::LoadModuleChecked<FOnlineSubsystemModule>(FName(TEXT("OnlineSubsystem")));
	OnlineSubsystem.RegisterPlatformService(NULL_SUBSYSTEM, Factory.Get());
	UOnlineEngineInterface::Get()->RegisterUniqueNetIdType(FOnlineIdentityNull::GetIdType());
}

void FOnlineSubsystemNullModule::ShutdownModule()
{
	// Only looks the module up: if it has already gone at shut-down, it must not be loaded again.
	if (FOnlineSubsystemModule* OnlineSubsystem = FModuleManager::GetModulePtr<FOnlineSubsystemModule>(FName(TEXT("OnlineSubsystem"))))
	{
		OnlineSubsystem->UnregisterPlatformService(NULL_SUBSYSTEM);
	}
	UOnlineEngineInterface::Get()->UnregisterUniqueNetIdType(FOnlineIdentityNull::GetIdType());
	Factory.Reset();
}
