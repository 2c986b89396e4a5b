// IEOSSDKManager: modular feature "EOSSDKManager", one per process (the EOSShared module). It
// initialises the SDK at start-up only where the SDK's library is loaded, creates platforms from
// options or from a named configuration, and ticks each of its live platforms once per frame in
// the frame's EOS phase.
//
// Named configurations come from AddPlatformConfig or, when asked to load, from the engine
// configuration section "EOSSDK.PlatformConfig.<Name>" (ProductId, SandboxId, DeploymentId,
// ClientId, ClientSecret, bEnableRTC).
#pragma once

#include "CoreMinimal.h"
#include "EOSPlatformHandle.h"
#include "Features/IModularFeature.h"

struct FEOSSDKPlatformConfig
{
	FString Name;
	FString ProductId;
	FString SandboxId;
	FString DeploymentId;
	FString ClientId;
	/** A secret: passed to the SDK, never logged. */
	FString ClientSecret;
	bool bEnableRTC = false;
};

class EOSSHARED_API IEOSSDKManager : public IModularFeature
{
public:
	static FName GetModularFeatureName();
	/** The running process's manager, or null while EOSShared is not loaded there. */
	static IEOSSDKManager* Get();

	/** The SDK started here (its library is loaded and EOS_Initialize succeeded). */
	virtual bool IsInitialized() const = 0;

	/** A named configuration; without bLoadIfMissing only one already known is found. */
	virtual const FEOSSDKPlatformConfig* GetPlatformConfig(const FString& PlatformConfigName, bool bLoadIfMissing = false) = 0;
	/** Adds or replaces a named configuration; false without a name. */
	virtual bool AddPlatformConfig(const FEOSSDKPlatformConfig& PlatformConfig) = 0;
	/** Where platforms keep their cache ("<project>/Saved/EOSCache"). */
	virtual FString GetCacheDirBase() const = 0;

	/** A new platform; empty when the SDK is not initialised or the SDK refused the options. */
	virtual IEOSPlatformHandlePtr CreatePlatform(const EOS_Platform_Options& PlatformOptions) = 0;
	/** The live platform of that configuration and instance, else a new one; empty on failure. */
	virtual IEOSPlatformHandlePtr CreatePlatform(const FString& PlatformConfigName, FName InstanceName = NAME_None) = 0;

	/** Its platforms that something still holds, oldest first. */
	virtual TArray<IEOSPlatformHandlePtr> GetActivePlatforms() = 0;
};
