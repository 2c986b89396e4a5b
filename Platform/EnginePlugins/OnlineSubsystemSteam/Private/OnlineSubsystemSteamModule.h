// FOnlineSubsystemSteamModule: with [OnlineSubsystemSteam] bEnabled=true it counts the Steam
// library as loaded (as the engine's module loads steam_api64.dll), registers the "STEAM" factory
// and net id type, and makes the service at once.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class FOnlineFactorySteam;

class FOnlineSubsystemSteamModule : public IModuleInterface
{
public:
	FOnlineSubsystemSteamModule();
	virtual ~FOnlineSubsystemSteamModule() override;

	virtual void StartupModule() override;
	virtual void ShutdownModule() override;

private:
	TUniquePtr<FOnlineFactorySteam> Factory;
};
