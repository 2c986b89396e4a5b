// The SDK manager's platform configuration for a product of the simulated service.
#pragma once

#include "EOSSDKManager.h"
#include "EOSSimService.h"

inline FEOSSDKPlatformConfig MakePlatformConfig(const FEOSSimProduct& Product, const FString& Name = FString())
{
	FEOSSDKPlatformConfig Config;
	Config.Name = Name;
	Config.ProductId = Product.ProductId;
	Config.SandboxId = Product.SandboxId;
	Config.DeploymentId = Product.DeploymentId;
	Config.ClientId = Product.ClientId;
	Config.ClientSecret = Product.ClientSecret;
	return Config;
}
