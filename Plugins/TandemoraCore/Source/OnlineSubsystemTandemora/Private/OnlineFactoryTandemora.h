// FOnlineFactoryTandemora: makes the "TANDEMORA" service for an instance name, started, or none.
#pragma once

#include "CoreMinimal.h"
#include "OnlineSubsystem.h"

class FOnlineFactoryTandemora : public IOnlineFactory
{
public:
	virtual IOnlineSubsystemPtr CreateSubsystem(FName InstanceName) override { return CreateTandemoraSubsystem(InstanceName); }
	IOnlineSubsystemPtr CreateTandemoraSubsystem(FName InstanceName);
};
