// FOnlineSubsystemEOSCore: the online subsystem "EOSCore" of a third-party EOS plug-in, as far as
// other plug-ins can see it: creating it makes an EOS platform appear, in one of two ways a test
// chooses for the process beforehand (Configure):
//   - Provider: it creates the platform itself, offers it through the modular feature
//     "EOSPlatformHandleProvider" and ticks it on the core ticker;
//   - ManagerPlatform: it asks the SDK manager for a platform of a named configuration (the
//     manager ticks it) and holds it.
// Shutdown withdraws the offer and lets its platform go.
//
// The module "OnlineSubsystemEOSCore" is a plug-in the game may not have enabled: linked into the
// test programs that use it, it starts in no process until the test loads it there
// (FModuleManager::Get().LoadModule(TEXT("OnlineSubsystemEOSCore"))).
#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "EOSPlatformHandle.h"
#include "EOSPlatformHandleProvider.h"
#include "EOSSDKManager.h"
#include "OnlineSubsystem.h"

enum class EEOSCorePlatformSource : uint8
{
	Provider,
	ManagerPlatform,
};

struct FOnlineSubsystemEOSCoreSetup
{
	EEOSCorePlatformSource Source = EEOSCorePlatformSource::Provider;
	/** The product its platform is made for; in ManagerPlatform, also the configuration's name. */
	FEOSSDKPlatformConfig Platform;
};

class ONLINESUBSYSTEMEOSCORE_API FOnlineSubsystemEOSCore : public IOnlineSubsystem, public IEOSPlatformHandleProvider
{
public:
	static const FName SubsystemName;

	/** How the running process's "EOSCore" gets its platform (from its next creation on). */
	static void Configure(const FOnlineSubsystemEOSCoreSetup& Setup);
	static FOnlineSubsystemEOSCoreSetup GetSetup();

	explicit FOnlineSubsystemEOSCore(FName InInstanceName);
	virtual ~FOnlineSubsystemEOSCore() override;

	virtual bool Init() override;
	virtual bool Shutdown() override;
	virtual FName GetSubsystemName() const override { return SubsystemName; }
	virtual FName GetInstanceName() const override { return InstanceName; }

	virtual EOS_HPlatform GetPlatformHandle() override;

	/** Its platform's object in ManagerPlatform, else null. */
	const IEOSPlatformHandlePtr& GetManagerPlatform() const { return ManagerPlatform; }
	uint64 GetNumOwnTicks() const { return NumOwnTicks; }

private:
	bool CreateOwnPlatform(const FEOSSDKPlatformConfig& Config);

	FName InstanceName;
	EOS_HPlatform OwnPlatform = nullptr;
	IEOSPlatformHandlePtr ManagerPlatform;
	FTSTicker::FDelegateHandle TickHandle;
	bool bOffered = false;
	uint64 NumOwnTicks = 0;
};
