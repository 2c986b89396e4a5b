/*
 * Turns the Steam online service on at start-up if the configuration enables it, and withdraws its
 * registrations at shutdown. The factory pointer also marks whether start-up got past the setting,
 * and shutdown does nothing without it.
 */
#include "OnlineSubsystemSteamModule.h"

#include "HAL/LoadedLibraries.h"
#include "Misc/ConfigCacheIni.h"
#include "Modules/ModuleManager.h"
#include "Net/OnlineEngineInterface.h"
#include "OnlineFactorySteam.h"
#include "OnlineSubsystemModule.h"
#include "OnlineSubsystemSteam.h"

IMPLEMENT_MODULE(FOnlineSubsystemSteamModule, OnlineSubsystemSteam)

FOnlineSubsystemSteamModule::FOnlineSubsystemSteamModule() = default;
FOnlineSubsystemSteamModule::~FOnlineSubsystemSteamModule() = default;

void FOnlineSubsystemSteamModule::StartupModule()
{
	if (GConfig == nullptr || !GConfig->GetBoolOrDefault(TEXT("OnlineSubsystemSteam"), TEXT("bEnabled"), false, GEngineIni)) { return; }
	// Has to come before the service is requested, since its Init fails while the library is not
	// loaded.
	FLoadedLibraries::SetLoaded(FOnlineSubsystemSteam::SteamLibraryName, true);
	Factory = MakeUnique<FOnlineFactorySteam>();
	FOnlineSubsystemModule& OnlineSubsystem = FModuleManager::LoadModuleChecked<FOnlineSubsystemModule>(FName(TEXT("OnlineSubsystem")));
	OnlineSubsystem.RegisterPlatformService(FOnlineSubsystemSteam::SteamSubsystemName, Factory.Get());
	UOnlineEngineInterface::Get()->RegisterUniqueNetIdType(FOnlineSubsystemSteam::SteamSubsystemName);
	// Called for its effect of starting the service; the result may be null when Steam is not
	// running.
	OnlineSubsystem.GetOnlineSubsystem(FOnlineSubsystemSteam::SteamSubsystemName);
}

void FOnlineSubsystemSteamModule::ShutdownModule()
{
	if (!Factory.IsValid()) { return; }
	// Only looks the module up, as it may already be gone at shutdown and should not be loaded
	// again.
	if (FOnlineSubsystemModule* OnlineSubsystem = FModuleManager::GetModulePtr<FOnlineSubsystemModule>(FName(TEXT("OnlineSubsystem"))))
	{
		// The registration was given a raw pointer, so it has to go before the factory is freed.
		OnlineSubsystem->UnregisterPlatformService(FOnlineSubsystemSteam::SteamSubsystemName);
	}
	UOnlineEngineInterface::Get()->UnregisterUniqueNetIdType(FOnlineSubsystemSteam::SteamSubsystemName);
	Factory.Reset();
}
