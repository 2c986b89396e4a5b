// FOnlineSubsystemSteam: the engine's online service "STEAM". With [OnlineSubsystemSteam]
// bEnabled=true in Engine.ini its module counts steam_api64.dll as loaded in the process and
// makes the service at start-up; the service starts the Steam client as app SteamDevAppId and
// pumps its callbacks every frame in the online-thread phase, where IsInGameThread() is false.
// When Steam does not run at start-up the service is not made; asking for it later
// (IOnlineSubsystem::Get("STEAM")) tries again, so a test can start Steam late.
//
// It offers the identity of local user 0 (its "STEAM" net id is the decimal Steam id) and no
// sessions, friends or other interfaces.
#pragma once

#include "CoreMinimal.h"
#include "OnlineSubsystemImpl.h"
#include "steam/steamtypes.h"

class FOnlineIdentitySteam;

class ONLINESUBSYSTEMSTEAM_API FOnlineSubsystemSteam : public FOnlineSubsystemImpl, public TSharedFromThis<FOnlineSubsystemSteam, ESPMode::ThreadSafe>
{
public:
	/** The service and its unique-net-id type. */
	static const FName SteamSubsystemName;
	static const TCHAR* const SteamLibraryName;

	explicit FOnlineSubsystemSteam(FName InInstanceName);
	virtual ~FOnlineSubsystemSteam() override;

	/** The current process's Steam service while its client runs, else null. */
	static FOnlineSubsystemSteam* GetRunning();

	virtual IOnlineIdentityPtr GetIdentityInterface() const override;
	virtual bool Init() override;
	virtual bool Shutdown() override;
	virtual FString GetAppId() const override;
	virtual FText GetOnlineServiceName() const override;

	bool IsSteamClientRunning() const { return bSteamClientRunning; }
	AppId_t GetSteamAppId() const { return SteamAppId; }
	/** One pump of the Steam client (the online thread's work); nothing while the library is unloaded. */
	void RunCallbacks();

private:
	TSharedPtr<FOnlineIdentitySteam, ESPMode::ThreadSafe> Identity;
	AppId_t SteamAppId = 0;
	bool bSteamClientRunning = false;
};
