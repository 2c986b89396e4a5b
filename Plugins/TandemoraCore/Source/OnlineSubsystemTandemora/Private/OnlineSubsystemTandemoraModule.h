// FOnlineSubsystemTandemoraModule: the module "OnlineSubsystemTandemora". It registers the factory
// "TANDEMORA" with the module "OnlineSubsystem" and the id type "TANDEMORA" with the online engine
// interface at start-up, and takes both away at shut-down.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"
#include "Templates/UniquePtr.h"

class FOnlineFactoryTandemora;

class FOnlineSubsystemTandemoraModule : public IModuleInterface
{
public:
	FOnlineSubsystemTandemoraModule();
	virtual ~FOnlineSubsystemTandemoraModule() override;

	virtual void StartupModule() override;
	virtual void ShutdownModule() override;
	virtual bool SupportsDynamicReloading() override { return false; }

private:
	TUniquePtr<FOnlineFactoryTandemora> Factory;
};
