// The EOSShared module: each process that loads it gets one SDK manager, registered as the
// modular feature "EOSSDKManager" and ticked in the frame's EOS phase.
#include "EOSSDKProcessManager.h"
#include "EOSShared.h"
#include "Features/IModularFeatures.h"
#include "Modules/ModuleManager.h"
#include "SimHooks.h"

namespace
{
	const FName ModuleName(TEXT("EOSShared"));
}

// Owns the manager and ties its lifetime to the module's.
class FEOSSharedModule : public IModuleInterface
{
public:
	virtual void StartupModule() override
	{
		Manager = MakeUnique<FEOSSDKProcessManager>();
		// The result is ignored on purpose: the manager is registered even when the SDK didn't
		// start, and callers can ask it through IsInitialized.
		Manager->Startup();
		IModularFeatures::Get().RegisterModularFeature(IEOSSDKManager::GetModularFeatureName(), Manager.Get());
	}

	virtual void ShutdownModule() override
	{
		if (Manager.IsValid())
		{
			// Unregistered first, so nobody can look up a manager that is shutting down.
			IModularFeatures::Get().UnregisterModularFeature(IEOSSDKManager::GetModularFeatureName(), Manager.Get());
			Manager->Shutdown();
			Manager.Reset();
		}
	}

	FEOSSDKProcessManager* GetManager() const { return Manager.Get(); }

private:
	TUniquePtr<FEOSSDKProcessManager> Manager;
};

IMPLEMENT_MODULE(FEOSSharedModule, EOSShared)

namespace
{
	// Registered as a static object, so the hook can exist before the module has started. It looks
	// up the module and manager at each call and skips the tick if either is absent.
	const FSimFrameHookRegistrant GTickPlatforms(ESimFramePhase::EOSPlatformTick, TEXT("EOSShared.TickPlatforms"), [](FSimProcess&, float)
		{
			if (FEOSSharedModule* Module = FModuleManager::GetModulePtr<FEOSSharedModule>(ModuleName))
			{
				if (FEOSSDKProcessManager* Manager = Module->GetManager())
				{
					Manager->TickPlatforms();
				}
			}
		});
}
