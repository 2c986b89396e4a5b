// FEOSPlatformOptions: the SDK's EOS_Platform_Options for a platform configuration, with the
// texts the record points at kept alive beside it (so it must not be copied).
#pragma once

#include "CoreMinimal.h"
#include "EOSSDKManager.h"
#include <string>

class EOSSHARED_API FEOSPlatformOptions
{
public:
	/** RTC options (rooms kept alive in the background) only when the configuration enables RTC. */
	explicit FEOSPlatformOptions(const FEOSSDKPlatformConfig& Config, const FString& CacheDirectory = FString());
	FEOSPlatformOptions(const FEOSPlatformOptions&) = delete;
	FEOSPlatformOptions& operator=(const FEOSPlatformOptions&) = delete;

	const EOS_Platform_Options& Get() const { return Options; }

private:
	std::string ProductId;
	std::string SandboxId;
	std::string DeploymentId;
	std::string ClientId;
	std::string ClientSecret;
	std::string CacheDirectory;
	EOS_Platform_RTCOptions RTCOptions = {};
	EOS_Platform_Options Options = {};
};
