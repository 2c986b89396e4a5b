/*
 * Turns a platform configuration into the C options struct that the EOS SDK takes. The struct
 * points into strings held by this object, so the object has to outlive each use of the options.
 */
#include "EOSPlatformOptions.h"

FEOSPlatformOptions::FEOSPlatformOptions(const FEOSSDKPlatformConfig& Config, const FString& InCacheDirectory)
	: ProductId(Config.ProductId.ToStdString()), SandboxId(Config.SandboxId.ToStdString()), DeploymentId(Config.DeploymentId.ToStdString()),
	  ClientId(Config.ClientId.ToStdString()), ClientSecret(Config.ClientSecret.ToStdString()), CacheDirectory(InCacheDirectory.ToStdString())
{
	RTCOptions.ApiVersion = EOS_PLATFORM_RTCOPTIONS_API_LATEST;
	RTCOptions.BackgroundMode = EOS_RTCBM_KeepRoomsAlive;
	Options.ApiVersion = EOS_PLATFORM_OPTIONS_API_LATEST;
	Options.ProductId = ProductId.c_str();
	Options.SandboxId = SandboxId.c_str();
	Options.DeploymentId = DeploymentId.c_str();
	Options.ClientCredentials.ClientId = ClientId.c_str();
	Options.ClientCredentials.ClientSecret = ClientSecret.c_str();
	// An empty directory is passed as null, not as an empty string.
	Options.CacheDirectory = CacheDirectory.empty() ? nullptr : CacheDirectory.c_str();
	// A null RTCOptions creates the platform without RTC.
	Options.RTCOptions = Config.bEnableRTC ? &RTCOptions : nullptr;
}
