/*
 * Makes the service known to the engine by registering its factory and a parser for its player
 * ids, and withdraws both when the module unloads.
 */
#include "OnlineSubsystemTandemoraModule.h"

#include "Modules/ModuleManager.h"
#include "Net/OnlineEngineInterface.h"
#include "OnlineFactoryTandemora.h"
#include "OnlineSubsystemModule.h"
#include "UniqueNetIdTandemora.h"

IMPLEMENT_MODULE(FOnlineSubsystemTandemoraModule, OnlineSubsystemTandemora)

namespace
{
	const FName OnlineSubsystemModuleName(TEXT("OnlineSubsystem"));
}

FOnlineSubsystemTandemoraModule::FOnlineSubsystemTandemoraModule() = default;
FOnlineSubsystemTandemoraModule::~FOnlineSubsystemTandemoraModule() = default;

void FOnlineSubsystemTandemoraModule::StartupModule()
{
	// The online module gets only a raw pointer, so the factory must exist before registration and
	// outlive it.
	Factory = MakeUnique<FOnlineFactoryTandemora>();
	FOnlineSubsystemModule& OnlineSubsystem = FModuleManager::LoadModuleChecked<FOnlineSubsystemModule>(OnlineSubsystemModuleName);
	OnlineSubsystem.RegisterPlatformService(FUniqueNetIdTandemora::GetTypeName(), Factory.Get());
	UOnlineEngineInterface::Get()->RegisterUniqueNetIdType(FUniqueNetIdTandemora::GetTypeName(),
		[](const FString& Text) -> FUniqueNetIdPtr { return MakeTandemoraNetId(Text); });
}

void FOnlineSubsystemTandemoraModule::ShutdownModule()
{
	// The online module may be unloaded already, so it is looked up without being loaded again.
	if (FOnlineSubsystemModule* OnlineSubsystem = FModuleManager::GetModulePtr<FOnlineSubsystemModule>(OnlineSubsystemModuleName))
	{
		OnlineSubsystem->UnregisterPlatformService(FUniqueNetIdTandemora::GetTypeName());
	}
	UOnlineEngineInterface::Get()->UnregisterUniqueNetIdType(FUniqueNetIdTandemora::GetTypeName());
	// Released last, once nothing is registered that could still point to it.
	Factory.Reset();
}
