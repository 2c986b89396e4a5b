#include "OnlineSubsystemSteam.h"

#include "Logging/LogMacros.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"
#include "Misc/ThreadPhase.h"
#include "Net/OnlineEngineInterface.h"
#include "SimHooks.h"
#include "Windows/WindowsHWrapper.h"
#include "steam/steam_api.h"

DECLARE_LOG_CATEGORY_EXTERN(LogOnlineSteam, Log, All);
DEFINE_LOG_CATEGORY(LogOnlineSteam);

const FName FOnlineSubsystemSteam::SteamSubsystemName(TEXT("STEAM"));
const TCHAR* const FOnlineSubsystemSteam::SteamLibraryName = TEXT("steam_api64.dll");

namespace
{
	/** The process's running Steam service (one per process, as the client is). */
	struct FSteamServiceOfProcess
	{
		FOnlineSubsystemSteam* Running = nullptr;
	};

	/** The Steam client's own thread: once a frame, in its phase. */
	const FSimFrameHookRegistrant GPumpHook(ESimFramePhase::SteamOnlineThread, TEXT("OnlineSubsystemSteam.Pump"), [](FSimProcess& Process, float DeltaSeconds)
		{
			(void)Process;
			(void)DeltaSeconds;
			if (FOnlineSubsystemSteam* Service = FOnlineSubsystemSteam::GetRunning()) { Service->RunCallbacks(); }
		});
}

FOnlineSubsystemSteam::FOnlineSubsystemSteam(FName InInstanceName)
	: InstanceName(InInstanceName)
{
}

FOnlineSubsystemSteam::~FOnlineSubsystemSteam()
{
	Shutdown();
}

FOnlineSubsystemSteam* FOnlineSubsystemSteam::GetRunning()
{
	FSteamServiceOfProcess* Found = FProcessContext::Current().FindState<FSteamServiceOfProcess>();
	return Found != nullptr ? Found->Running : nullptr;
}

bool FOnlineSubsystemSteam::Init()
{
	if (bSteamClientRunning) { return true; }
	if (GetModuleHandleW(SteamLibraryName) == nullptr) { return false; }
	int32 AppId = 0;
	if (GConfig != nullptr) { GConfig->GetInt(TEXT("OnlineSubsystemSteam"), TEXT("SteamDevAppId"), AppId, GEngineIni); }
	SteamAppId = AppId_t(AppId > 0 ? AppId : 0);
	if (!SteamAPI_InitWithAppId(SteamAppId))
	{
		UE_LOG(LogOnlineSteam, Warning, TEXT("Steam API failed to initialize: Steam is not running"));
		return false;
	}
	if (ISteamUtils* Utils = SteamUtils()) { SteamAppId = Utils->GetAppID(); }
	bSteamClientRunning = true;
	FProcessContext::Current().GetState<FSteamServiceOfProcess>().Running = this;
	if (UOnlineEngineInterface* Engine = UOnlineEngineInterface::Get()) { Engine->RegisterUniqueNetIdType(SteamSubsystemName); }
	UE_LOG(LogOnlineSteam, Log, TEXT("Steam API initialized for app %u"), SteamAppId);
	return true;
}

bool FOnlineSubsystemSteam::Shutdown()
{
	if (!bSteamClientRunning) { return true; }
	bSteamClientRunning = false;
	if (FSteamServiceOfProcess* Found = FProcessContext::Current().FindState<FSteamServiceOfProcess>())
	{
		if (Found->Running == this) { Found->Running = nullptr; }
	}
	// An unloaded library is not called into.
	if (GetModuleHandleW(SteamLibraryName) != nullptr) { SteamAPI_Shutdown(); }
	return true;
}

void FOnlineSubsystemSteam::RunCallbacks()
{
	if (!bSteamClientRunning || GetModuleHandleW(SteamLibraryName) == nullptr) { return; }
	FScopedOnlineThreadPhase OnlineThread;
	SteamAPI_RunCallbacks();
}
