// The module "OnlineSubsystemEOSCore": registers the "EOSCore" factory while loaded. It starts in
// no simulated process by itself: a start hook unloads it again, and a test loads it where it
// wants the plug-in.
#include "Modules/ModuleManager.h"
#include "OnlineSubsystemEOSCore.h"
#include "SimHooks.h"

namespace
{
	const FName ModuleName(TEXT("OnlineSubsystemEOSCore"));

	class FOnlineFactoryEOSCore : public IOnlineFactory
	{
	public:
		/** A started "EOSCore", or null when it found no platform. */
		virtual IOnlineSubsystemPtr CreateSubsystem(FName InstanceName) override
		{
			TSharedPtr<FOnlineSubsystemEOSCore, ESPMode::ThreadSafe> Subsystem = MakeShared<FOnlineSubsystemEOSCore, ESPMode::ThreadSafe>(InstanceName);
			if (!Subsystem->Init())
			{
				Subsystem->Shutdown();
				return nullptr;
			}
			return Subsystem;
		}
	};
}

class FOnlineSubsystemEOSCoreModule : public IModuleInterface
{
public:
	virtual void StartupModule() override
	{
		FOnlineSubsystemModule::Get().RegisterPlatformService(FOnlineSubsystemEOSCore::SubsystemName, &Factory);
	}

	virtual void ShutdownModule() override
	{
		FOnlineSubsystemModule::Get().UnregisterPlatformService(FOnlineSubsystemEOSCore::SubsystemName);
	}

private:
	FOnlineFactoryEOSCore Factory;
};

IMPLEMENT_MODULE(FOnlineSubsystemEOSCoreModule, OnlineSubsystemEOSCore)

namespace
{
	const FSimProcessHookRegistrant GNotEnabledByDefault(ESimProcessEvent::Start, TEXT("OnlineSubsystemEOSCore.NotEnabled"), [](FSimProcess&)
		{
			FModuleManager::Get().UnloadModule(ModuleName);
		}, -1000);
}
