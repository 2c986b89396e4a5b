// The module of the Steam online service: with [OnlineSubsystemSteam] bEnabled=true it counts the
// Steam library as loaded (as the engine's module loads steam_api64.dll), registers the "STEAM"
// factory and makes the service at once.
#include "HAL/LoadedLibraries.h"
#include "Misc/ConfigCacheIni.h"
#include "Modules/ModuleManager.h"
#include "OnlineSubsystemSteam.h"

namespace
{
	class FOnlineFactorySteam : public IOnlineFactory
	{
	public:
		virtual IOnlineSubsystemPtr CreateSubsystem(FName InstanceName) override
		{
			return MakeShared<FOnlineSubsystemSteam, ESPMode::ThreadSafe>(InstanceName);
		}
	};
}

class FOnlineSubsystemSteamModule : public IModuleInterface
{
public:
	virtual void StartupModule() override
	{
		if (GConfig == nullptr || !GConfig->GetBoolOrDefault(TEXT("OnlineSubsystemSteam"), TEXT("bEnabled"), false, GEngineIni)) { return; }
		FLoadedLibraries::SetLoaded(FOnlineSubsystemSteam::SteamLibraryName, true);
		FOnlineSubsystemModule::Get().RegisterPlatformService(FOnlineSubsystemSteam::SteamSubsystemName, &Factory);
		bRegistered = true;
		FOnlineSubsystemModule::Get().GetOnlineSubsystem(FOnlineSubsystemSteam::SteamSubsystemName);
	}

	virtual void ShutdownModule() override
	{
		if (!bRegistered) { return; }
		FOnlineSubsystemModule::Get().UnregisterPlatformService(FOnlineSubsystemSteam::SteamSubsystemName);
		bRegistered = false;
	}

private:
	FOnlineFactorySteam Factory;
	bool bRegistered = false;
};

IMPLEMENT_MODULE(FOnlineSubsystemSteamModule, OnlineSubsystemSteam)
