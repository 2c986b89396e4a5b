// FOnlineFactorySteam: makes and starts the "STEAM" service; none when Steam does not run.
#pragma once

#include "CoreMinimal.h"
#include "OnlineSubsystem.h"

class FOnlineFactorySteam : public IOnlineFactory
{
public:
	virtual IOnlineSubsystemPtr CreateSubsystem(FName InstanceName) override;
};
