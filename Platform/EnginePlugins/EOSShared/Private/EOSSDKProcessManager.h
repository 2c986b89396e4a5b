// FEOSSDKProcessManager: the process's EOS SDK manager (IEOSSDKManager), owned by the EOSShared
// module: started with the module, ticked by the simulation's EOS frame phase, shut down with it.
#pragma once

#include "CoreMinimal.h"
#include "EOSSDKManager.h"
#include "Templates/UniquePtr.h"

class FEOSManagedPlatform;

class FEOSSDKProcessManager : public IEOSSDKManager
{
public:
	FEOSSDKProcessManager() = default;
	virtual ~FEOSSDKProcessManager() override;

	/** Initialises the SDK when its library is loaded here; false (and a log line) otherwise. */
	bool Startup();
	/** Releases every live platform, then ends the SDK. */
	void Shutdown();
	/** Ticks each live platform once, oldest first. */
	void TickPlatforms();

	virtual bool IsInitialized() const override { return bInitialized; }
	virtual const FEOSSDKPlatformConfig* GetPlatformConfig(const FString& PlatformConfigName, bool bLoadIfMissing = false) override;
	virtual bool AddPlatformConfig(const FEOSSDKPlatformConfig& PlatformConfig) override;
	virtual FString GetCacheDirBase() const override;
	virtual IEOSPlatformHandlePtr CreatePlatform(const EOS_Platform_Options& PlatformOptions) override;
	virtual IEOSPlatformHandlePtr CreatePlatform(const FString& PlatformConfigName, FName InstanceName = NAME_None) override;
	virtual TArray<IEOSPlatformHandlePtr> GetActivePlatforms() override;

private:
	IEOSPlatformHandlePtr CreateManagedPlatform(const EOS_Platform_Options& PlatformOptions, const FString& ConfigName, FName InstanceName);
	/** The live platforms, oldest first; forgets the ones nobody holds any more. */
	TArray<TSharedPtr<FEOSManagedPlatform, ESPMode::ThreadSafe>> CollectLivePlatforms();

	bool bInitialized = false;
	/** Held apart so that a configuration handed out stays where it is while others are added. */
	TArray<TUniquePtr<FEOSSDKPlatformConfig>> Configs;
	TArray<TWeakPtr<FEOSManagedPlatform, ESPMode::ThreadSafe>> Platforms;
};
