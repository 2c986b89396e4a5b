// FOnlineSubsystemSteam: the engine's online service "STEAM". With [OnlineSubsystemSteam]
// bEnabled=true in Engine.ini its module counts steam_api64.dll as loaded in the process and
// makes the service at start-up; the service starts the Steam client as app SteamDevAppId and
// pumps its callbacks every frame in the online-thread phase, where IsInGameThread() is false.
// When Steam does not run at start-up the service is not made; asking for it later
// (IOnlineSubsystem::Get("STEAM")) tries again, so a test can start Steam late.
#pragma once

#include "CoreMinimal.h"
#include "OnlineSubsystem.h"
#include "steam/steamtypes.h"

class ONLINESUBSYSTEMSTEAM_API FOnlineSubsystemSteam : public IOnlineSubsystem
{
public:
	/** The service and its unique-net-id type. */
	static const FName SteamSubsystemName;
	static const TCHAR* const SteamLibraryName;

	explicit FOnlineSubsystemSteam(FName InInstanceName);
	virtual ~FOnlineSubsystemSteam() override;

	/** The current process's Steam service while its client runs, else null. */
	static FOnlineSubsystemSteam* GetRunning();

	virtual bool Init() override;
	virtual bool Shutdown() override;
	virtual FName GetSubsystemName() const override { return SteamSubsystemName; }
	virtual FName GetInstanceName() const override { return InstanceName; }

	bool IsSteamClientRunning() const { return bSteamClientRunning; }
	AppId_t GetSteamAppId() const { return SteamAppId; }
	/** One pump of the Steam client (the online thread's work); nothing while the library is unloaded. */
	void RunCallbacks();

private:
	FName InstanceName;
	AppId_t SteamAppId = 0;
	bool bSteamClientRunning = false;
};
