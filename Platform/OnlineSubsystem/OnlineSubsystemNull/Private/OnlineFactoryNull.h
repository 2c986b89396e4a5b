// FOnlineFactoryNull: makes the NULL service's object for an instance name, started, or none
// when the configuration disables the service.
#pragma once

#include "CoreMinimal.h"
#include "OnlineSubsystem.h"

class FOnlineFactoryNull : public IOnlineFactory
{
public:
	virtual IOnlineSubsystemPtr CreateSubsystem(FName InstanceName) override;
};
