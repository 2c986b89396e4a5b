/*
 * Brings up an EOS platform for the online subsystem from a setup stored per process. Init reads
 * that setup and either has the SDK manager make a named platform, which this object merely holds,
 * or creates one itself, registers as its provider and ticks it from the core ticker. At most one
 * of OwnPlatform and ManagerPlatform is set, and either being set marks the object as started.
 * Shutdown handles both ways and may run more than once, as the destructor calls it again.
 */
#include "OnlineSubsystemEOSCore.h"

#include "Containers/Ticker.h"
#include "EOSPlatformOptions.h"
#include "EOSShared.h"
#include "Features/IModularFeatures.h"
#include "Logging/LogText.h"
#include "Misc/ProcessContext.h"

const FName FOnlineSubsystemEOSCore::SubsystemName(TEXT("EOSCore"));

namespace
{
	// Kept as process state and not in a static, so that simulated processes sharing one program
	// do not share a setup.
	struct FEOSCoreProcessSetup
	{
		FOnlineSubsystemEOSCoreSetup Setup;
	};
}

void FOnlineSubsystemEOSCore::Configure(const FOnlineSubsystemEOSCoreSetup& Setup)
{
	FProcessContext::Current().GetState<FEOSCoreProcessSetup>().Setup = Setup;
}

FOnlineSubsystemEOSCoreSetup FOnlineSubsystemEOSCore::GetSetup()
{
	return FProcessContext::Current().GetState<FEOSCoreProcessSetup>().Setup;
}

FOnlineSubsystemEOSCore::FOnlineSubsystemEOSCore(FName InInstanceName)
	: InstanceName(InInstanceName)
{
}

FOnlineSubsystemEOSCore::~FOnlineSubsystemEOSCore()
{
	Shutdown();
}

bool FOnlineSubsystemEOSCore::Init()
{
	// Started already (its factory starts it): nothing more to make.
	if (OwnPlatform != nullptr || ManagerPlatform.IsValid())
	{
		return true;
	}
	const FOnlineSubsystemEOSCoreSetup Setup = GetSetup();
	if (Setup.Source == EEOSCorePlatformSource::ManagerPlatform)
	{
		IEOSSDKManager* Manager = IEOSSDKManager::Get();
		if (Manager == nullptr || !Manager->IsInitialized())
		{
			UE_LOG(LogEOSShared, Warning, TEXT("EOSCore: no initialised EOS SDK manager to make its platform"));
			return false;
		}
		// Must come before CreatePlatform, which looks the configuration up by name. The setup
		// therefore needs a name: AddPlatformConfig refuses one without.
		Manager->AddPlatformConfig(Setup.Platform);
		ManagerPlatform = Manager->CreatePlatform(Setup.Platform.Name, InstanceName);
		if (!ManagerPlatform.IsValid())
		{
			UE_LOG(LogEOSShared, Warning, TEXT("EOSCore: the SDK manager made no platform of configuration %s"), *EscapeForLog(Setup.Platform.Name));
			return false;
		}
		UE_LOG(LogEOSShared, Log, TEXT("EOSCore started on the SDK manager's platform %s"), *EscapeForLog(Setup.Platform.Name));
		return true;
	}
	if (!CreateOwnPlatform(Setup.Platform))
	{
		return false;
	}
	// Offered only after the creation succeeded, so a failed Init leaves nothing registered.
	IModularFeatures::Get().RegisterModularFeature(IEOSPlatformHandleProvider::GetModularFeatureName(), this);
	bOffered = true;
	// A delay of 0 runs the ticker every frame, and returning true keeps it. The lambda captures
	// this, so Shutdown has to remove it before the object goes.
	TickHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("EOSCore.TickPlatform"), 0.0f, [this](float)
		{
			if (OwnPlatform != nullptr)
			{
				++NumOwnTicks;
				EOS_Platform_Tick(OwnPlatform);
			}
			return true;
		});
	UE_LOG(LogEOSShared, Log, TEXT("EOSCore started and offers its own EOS platform"));
	return true;
}

bool FOnlineSubsystemEOSCore::CreateOwnPlatform(const FEOSSDKPlatformConfig& Config)
{
	// A plug-in of its own: it starts the SDK itself when nothing did yet (the manager may not be there).
	if (!UE::EOSShared::IsSDKLibraryLoaded())
	{
		UE_LOG(LogEOSShared, Warning, TEXT("EOSCore: %s is not loaded"), UE::EOSShared::SDKLibraryName);
		return false;
	}
	if (IEOSSDKManager* Manager = IEOSSDKManager::Get(); Manager == nullptr || !Manager->IsInitialized())
	{
		EOS_InitializeOptions InitOptions = {};
		InitOptions.ApiVersion = EOS_INITIALIZE_API_LATEST;
		InitOptions.ProductName = "EOSCore";
		InitOptions.ProductVersion = "1.0";
		const EOS_EResult Result = EOS_Initialize(&InitOptions);
		// EOS_AlreadyConfigured counts as success: something else in the process has initialised
		// the SDK, and that is all this needs.
		if (Result != EOS_Success && Result != EOS_AlreadyConfigured)
		{
			UE_LOG(LogEOSShared, Warning, TEXT("EOSCore: EOS_Initialize failed (%d)"), (int32)Result);
			return false;
		}
	}
	// Has to outlive EOS_Platform_Create, as the record points into its strings.
	const FEOSPlatformOptions Options(Config);
	OwnPlatform = EOS_Platform_Create(&Options.Get());
	if (OwnPlatform == nullptr)
	{
		UE_LOG(LogEOSShared, Warning, TEXT("EOSCore: EOS_Platform_Create failed for product %s"), *EscapeForLog(Config.ProductId));
		return false;
	}
	return true;
}

bool FOnlineSubsystemEOSCore::Shutdown()
{
	// The order matters: the offer is withdrawn and the ticking stopped before the handle is
	// released, so neither can use it afterwards. Each step checks its own state, which makes this
	// work after a failed Init too.
	if (bOffered)
	{
		IModularFeatures::Get().UnregisterModularFeature(IEOSPlatformHandleProvider::GetModularFeatureName(), this);
		bOffered = false;
	}
	if (TickHandle.IsValid())
	{
		FTSTicker::RemoveTicker(TickHandle);
		TickHandle.Reset();
	}
	if (OwnPlatform != nullptr)
	{
		EOS_Platform_Release(OwnPlatform);
		OwnPlatform = nullptr;
	}
	ManagerPlatform.Reset();
	return true;
}

EOS_HPlatform FOnlineSubsystemEOSCore::GetPlatformHandle()
{
	return OwnPlatform;
}
