// FOnlineSubsystemNullModule: the module "OnlineSubsystemNull". At start-up it registers the
// factory "NULL" with the module "OnlineSubsystem" and the id type "NULL" with the online engine
// interface; it removes both at shut-down.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"
#include "Templates/UniquePtr.h"

class FOnlineFactoryNull;

class FOnlineSubsystemNullModule : public IModuleInterface
{
public:
	FOnlineSubsystemNullModule();
	virtual ~FOnlineSubsystemNullModule() override;

	virtual void StartupModule() override;
	virtual void ShutdownModule() override;
	virtual bool SupportsDynamicReloading() override { return false; }

private:
	TUniquePtr<FOnlineFactoryNull> Factory;
};
