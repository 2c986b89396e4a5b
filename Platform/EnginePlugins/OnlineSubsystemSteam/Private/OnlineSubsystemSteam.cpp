/*
 * Runs the Steam client for the engine's online service: Init starts the Steam API and makes the
 * identity, a frame hook pumps the callbacks, and Shutdown ends both. A record kept per process
 * points at the started service; Init sets it and Shutdown clears it, which is how the hook finds
 * the service. bSteamClientRunning guards all three steps, so a repeated Init or Shutdown returns
 * true without touching Steam.
 */
#include "OnlineSubsystemSteam.h"

#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"
#include "Misc/ThreadPhase.h"
#include "OnlineIdentitySteam.h"
#include "SimHooks.h"
#include "Windows/WindowsHWrapper.h"
#include "steam/steam_api.h"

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
			// Looked up anew each frame, so the hook does nothing before Init has succeeded or
			// after Shutdown.
			if (FOnlineSubsystemSteam* Service = FOnlineSubsystemSteam::GetRunning()) { Service->RunCallbacks(); }
		});
}

FOnlineSubsystemSteam::FOnlineSubsystemSteam(FName InInstanceName)
	: FOnlineSubsystemImpl(SteamSubsystemName, InInstanceName)
{
}

FOnlineSubsystemSteam::~FOnlineSubsystemSteam()
{
	Shutdown();
}

FOnlineSubsystemSteam* FOnlineSubsystemSteam::GetRunning()
{
	// A process in which Init never succeeded may have no record at all, hence the null check.
	FSteamServiceOfProcess* Found = FProcessContext::Current().FindState<FSteamServiceOfProcess>();
	return Found != nullptr ? Found->Running : nullptr;
}

IOnlineIdentityPtr FOnlineSubsystemSteam::GetIdentityInterface() const
{
	return Identity;
}

FString FOnlineSubsystemSteam::GetAppId() const
{
	return FString::Printf(TEXT("%u"), SteamAppId);
}

FText FOnlineSubsystemSteam::GetOnlineServiceName() const
{
	return FText::FromString(TEXT("Steam"));
}

bool FOnlineSubsystemSteam::Init()
{
	if (bSteamClientRunning) { return true; }
	// The Steam API functions live in this library, so it must be in the process before the first
	// call.
	if (GetModuleHandleW(SteamLibraryName) == nullptr) { return false; }
	int32 AppId = 0;
	if (GConfig != nullptr) { GConfig->GetInt(TEXT("OnlineSubsystemSteam"), TEXT("SteamDevAppId"), AppId, GEngineIni); }
	// A negative setting would wrap to a huge unsigned id, so it becomes 0: 480 stays 480, -1
	// gives 0.
	if (!SteamAPI_InitWithAppId(AppId_t(AppId > 0 ? AppId : 0)))
	{
		UE_LOG(LogOnline, Warning, TEXT("Steam API failed to initialize: Steam is not running"));
		return false;
	}
	ISteamUtils* Utils = SteamUtils();
	// Steam's own answer is preferred; the configured id is the fallback.
	SteamAppId = Utils != nullptr ? Utils->GetAppID() : AppId_t(AppId);
	bSteamClientRunning = true;
	Identity = MakeShared<FOnlineIdentitySteam, ESPMode::ThreadSafe>();
	FProcessContext::Current().GetState<FSteamServiceOfProcess>().Running = this;
	UE_LOG(LogOnline, Log, TEXT("Steam API initialized for app %u"), SteamAppId);
	return true;
}

bool FOnlineSubsystemSteam::Shutdown()
{
	if (!bSteamClientRunning) { return true; }
	bSteamClientRunning = false;
	Identity.Reset();
	if (FSteamServiceOfProcess* Found = FProcessContext::Current().FindState<FSteamServiceOfProcess>())
	{
		// If another instance has registered itself since, its entry must survive this shutdown.
		if (Found->Running == this) { Found->Running = nullptr; }
	}
	// An unloaded library is not called into.
	if (GetModuleHandleW(SteamLibraryName) != nullptr) { SteamAPI_Shutdown(); }
	return true;
}

void FOnlineSubsystemSteam::RunCallbacks()
{
	// The flag alone is not enough, since the library can be unloaded while the service still
	// counts as running.
	if (!bSteamClientRunning || GetModuleHandleW(SteamLibraryName) == nullptr) { return; }
	// Covers the dispatch below, so callback handlers must not assume that they run on the game
	// thread.
	FScopedOnlineThreadPhase OnlineThread;
	SteamAPI_RunCallbacks();
}
