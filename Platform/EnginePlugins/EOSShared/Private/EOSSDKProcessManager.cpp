/*
 * Starts and stops the EOS SDK for the process and creates, shares and ticks its platforms.
 * Startup has to succeed before a platform can be created. Callers own the platforms through
 * shared pointers, while the manager keeps weak ones and turns them into strong ones through
 * CollectLivePlatforms whenever it needs to visit them. Named configurations are cached on first
 * use, either loaded from the engine ini or added by code, and names are matched without regard to
 * case.
 */
#include "EOSSDKProcessManager.h"

#include "EOSManagedPlatform.h"
#include "EOSPlatformOptions.h"
#include "EOSShared.h"
#include "Logging/LogText.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"

namespace
{
	// Turns the SDK's optional strings into FString, with null becoming an empty string.
	FString TextOf(const char* Utf8)
	{
		return Utf8 != nullptr ? FString(Utf8) : FString();
	}
}

FEOSSDKProcessManager::~FEOSSDKProcessManager()
{
	// Torn down without a shut-down (the process vanished): the SDK's state may be gone already,
	// so the platforms that are still held forget their handles without calling it.
	for (const TSharedPtr<FEOSManagedPlatform, ESPMode::ThreadSafe>& Platform : CollectLivePlatforms())
	{
		Platform->Abandon();
	}
}

bool FEOSSDKProcessManager::Startup()
{
	// The library is only looked for, not loaded, so something else must have loaded it before
	// this runs.
	if (!UE::EOSShared::IsSDKLibraryLoaded())
	{
		UE_LOG(LogEOSShared, Log, TEXT("%s is not loaded: the EOS SDK manager stays uninitialised"), UE::EOSShared::SDKLibraryName);
		return false;
	}
	FString ProductName = FModuleManager::GetPrimaryGameName();
	if (ProductName.IsEmpty())
	{
		ProductName = TEXT("Game");
	}
	// Kept in a named local because Options holds only a pointer to its characters, which must
	// stay valid through EOS_Initialize.
	const std::string ProductNameUtf8 = ProductName.Left(EOS_INITIALIZEOPTIONS_PRODUCTNAME_MAX_LENGTH).ToStdString();
	EOS_InitializeOptions Options = {};
	Options.ApiVersion = EOS_INITIALIZE_API_LATEST;
	Options.ProductName = ProductNameUtf8.c_str();
	Options.ProductVersion = "1.0";
	const EOS_EResult Result = EOS_Initialize(&Options);
	if (Result != EOS_Success)
	{
		const char* ResultName = EOS_EResult_ToString(Result);
		UE_LOG(LogEOSShared, Warning, TEXT("EOS_Initialize failed: %s"), ResultName != nullptr ? ResultName : "unknown result");
		return false;
	}
	bInitialized = true;
	UE_LOG(LogEOSShared, Log, TEXT("EOS SDK initialised"));
	return true;
}

void FEOSSDKProcessManager::Shutdown()
{
	// Platforms are released before EOS_Shutdown, since their handles can't be used once the SDK
	// has ended. Holders keep their objects, now with null handles.
	for (const TSharedPtr<FEOSManagedPlatform, ESPMode::ThreadSafe>& Platform : CollectLivePlatforms())
	{
		Platform->Release();
	}
	Platforms.Empty();
	if (bInitialized)
	{
		// Cleared so that a second Shutdown doesn't end the SDK twice and later creation attempts
		// are refused.
		bInitialized = false;
		EOS_Shutdown();
	}
}

// Pins each weak pointer, so the platforms returned can't be destroyed while the caller holds the
// array. Dead entries are removed on the way.
TArray<TSharedPtr<FEOSManagedPlatform, ESPMode::ThreadSafe>> FEOSSDKProcessManager::CollectLivePlatforms()
{
	TArray<TSharedPtr<FEOSManagedPlatform, ESPMode::ThreadSafe>> Live;
	for (int32 Index = 0; Index < Platforms.Num();)
	{
		if (TSharedPtr<FEOSManagedPlatform, ESPMode::ThreadSafe> Platform = Platforms[Index].Pin())
		{
			Live.Add(Platform);
			++Index;
		}
		else
		{
			// Index stays put because the next entry slides into this place. With live, dead,
			// live, index 1 is removed and then examined again as the former third entry.
			Platforms.RemoveAt(Index);
		}
	}
	return Live;
}

void FEOSSDKProcessManager::TickPlatforms()
{
	// Held for the whole pass: a callback that drops the last reference releases the platform
	// after its tick, not inside it.
	for (const TSharedPtr<FEOSManagedPlatform, ESPMode::ThreadSafe>& Platform : CollectLivePlatforms())
	{
		Platform->Tick();
	}
}

// Searches the cache first and reads the ini only if asked to. The pointer returned belongs to the
// manager.
const FEOSSDKPlatformConfig* FEOSSDKProcessManager::GetPlatformConfig(const FString& PlatformConfigName, bool bLoadIfMissing)
{
	for (const TUniquePtr<FEOSSDKPlatformConfig>& Config : Configs)
	{
		if (Config->Name.Equals(PlatformConfigName, ESearchCase::IgnoreCase))
		{
			return Config.Get();
		}
	}
	if (!bLoadIfMissing || PlatformConfigName.IsEmpty() || GConfig == nullptr)
	{
		return nullptr;
	}
	const FString Section = FString::Printf(TEXT("EOSSDK.PlatformConfig.%s"), *PlatformConfigName);
	FEOSSDKPlatformConfig Loaded;
	Loaded.Name = PlatformConfigName;
	// ProductId decides whether the section counts as present. The values read after it are
	// optional and keep their defaults when missing.
	if (!GConfig->GetString(*Section, TEXT("ProductId"), Loaded.ProductId, GEngineIni))
	{
		return nullptr;
	}
	GConfig->GetString(*Section, TEXT("SandboxId"), Loaded.SandboxId, GEngineIni);
	GConfig->GetString(*Section, TEXT("DeploymentId"), Loaded.DeploymentId, GEngineIni);
	GConfig->GetString(*Section, TEXT("ClientId"), Loaded.ClientId, GEngineIni);
	GConfig->GetString(*Section, TEXT("ClientSecret"), Loaded.ClientSecret, GEngineIni);
	GConfig->GetBool(*Section, TEXT("bEnableRTC"), Loaded.bEnableRTC, GEngineIni);
	Configs.Add(MakeUnique<FEOSSDKPlatformConfig>(Loaded));
	return Configs.Last().Get();
}

// Adds a configuration or overwrites the one with the same name in place, so pointers handed out
// earlier stay valid and show the new values.
bool FEOSSDKProcessManager::AddPlatformConfig(const FEOSSDKPlatformConfig& PlatformConfig)
{
	if (PlatformConfig.Name.IsEmpty())
	{
		return false;
	}
	for (const TUniquePtr<FEOSSDKPlatformConfig>& Config : Configs)
	{
		if (Config->Name.Equals(PlatformConfig.Name, ESearchCase::IgnoreCase))
		{
			*Config = PlatformConfig;
			return true;
		}
	}
	Configs.Add(MakeUnique<FEOSSDKPlatformConfig>(PlatformConfig));
	return true;
}

FString FEOSSDKProcessManager::GetCacheDirBase() const
{
	return FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("EOSCache"));
}

IEOSPlatformHandlePtr FEOSSDKProcessManager::CreatePlatform(const EOS_Platform_Options& PlatformOptions)
{
	return CreateManagedPlatform(PlatformOptions, FString(), NAME_None);
}

IEOSPlatformHandlePtr FEOSSDKProcessManager::CreatePlatform(const FString& PlatformConfigName, FName InstanceName)
{
	// Asking again for the same configuration and instance name returns the live platform, so
	// changing a configuration doesn't affect it. A different instance name gives a second
	// platform. Platforms made from bare options have no configuration name and are never matched
	// here.
	for (const TSharedPtr<FEOSManagedPlatform, ESPMode::ThreadSafe>& Platform : CollectLivePlatforms())
	{
		if (!Platform->GetConfigName().IsEmpty() && Platform->GetConfigName().Equals(PlatformConfigName, ESearchCase::IgnoreCase) && Platform->GetInstanceName() == InstanceName)
		{
			return Platform;
		}
	}
	const FEOSSDKPlatformConfig* Config = GetPlatformConfig(PlatformConfigName, true);
	if (Config == nullptr)
	{
		UE_LOG(LogEOSShared, Warning, TEXT("No EOS platform configuration named %s"), *EscapeForLog(PlatformConfigName));
		return nullptr;
	}
	// This local owns the strings that the options point to, so it must live until creation has
	// returned.
	const FEOSPlatformOptions Options(*Config, GetCacheDirBase());
	return CreateManagedPlatform(Options.Get(), Config->Name, InstanceName);
}

IEOSPlatformHandlePtr FEOSSDKProcessManager::CreateManagedPlatform(const EOS_Platform_Options& PlatformOptions, const FString& ConfigName, FName InstanceName)
{
	if (!bInitialized)
	{
		UE_LOG(LogEOSShared, Warning, TEXT("The EOS SDK is not initialised: no platform created"));
		return nullptr;
	}
	const EOS_HPlatform Handle = EOS_Platform_Create(&PlatformOptions);
	if (Handle == nullptr)
	{
		UE_LOG(LogEOSShared, Warning, TEXT("EOS_Platform_Create failed for product %s"), *EscapeForLog(TextOf(PlatformOptions.ProductId)));
		return nullptr;
	}
	// Copies the identifiers into owned strings, as the caller's options may be gone later. The
	// client secret is not copied.
	FEOSPlatformDescription Description;
	Description.ConfigName = ConfigName;
	Description.ProductId = TextOf(PlatformOptions.ProductId);
	Description.SandboxId = TextOf(PlatformOptions.SandboxId);
	Description.DeploymentId = TextOf(PlatformOptions.DeploymentId);
	Description.ClientId = TextOf(PlatformOptions.ClientCredentials.ClientId);
	Description.bHasRTC = PlatformOptions.RTCOptions != nullptr;
	TSharedPtr<FEOSManagedPlatform, ESPMode::ThreadSafe> Platform = MakeShared<FEOSManagedPlatform, ESPMode::ThreadSafe>(
		Handle, Description, TextOf(PlatformOptions.OverrideCountryCode), TextOf(PlatformOptions.OverrideLocaleCode), InstanceName);
	// Called only to drop dead entries, so the list doesn't grow as platforms come and go.
	CollectLivePlatforms();
	// Stored as a weak pointer: the caller receives the only lasting reference, and dropping it
	// releases the platform.
	Platforms.Add(Platform);
	UE_LOG(LogEOSShared, Log, TEXT("Created an EOS platform for product %s (config %s)"), *EscapeForLog(Description.ProductId), ConfigName.IsEmpty() ? TEXT("none") : *EscapeForLog(ConfigName));
	return Platform;
}

TArray<IEOSPlatformHandlePtr> FEOSSDKProcessManager::GetActivePlatforms()
{
	TArray<IEOSPlatformHandlePtr> Result;
	for (const TSharedPtr<FEOSManagedPlatform, ESPMode::ThreadSafe>& Platform : CollectLivePlatforms())
	{
		// A platform can outlive its handle, so those without one are left out.
		if (Platform->GetHandle() != nullptr)
		{
			Result.Add(Platform);
		}
	}
	return Result;
}
