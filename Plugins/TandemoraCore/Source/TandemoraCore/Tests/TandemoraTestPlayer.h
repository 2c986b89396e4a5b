// One player of a test: its own process (configuration, command line, objects), a game instance
// whose UTandemoraSubsystem runs over the scripted platform and service backends, and a record
// of the subsystem's events.
#pragma once

#include "CoreMinimal.h"
#include "Engine/GameInstance.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"
#include "TandemoraScriptedBackend.h"
#include "TandemoraSettings.h"
#include "TandemoraSubsystem.h"
#include "TandemoraTestEvents.h"

struct FTandemoraTestPlayerOptions
{
	/** Extra lines of the "/Script/TandemoraCore.TandemoraSettings" section. */
	FString Settings;
	FString CommandLine;
	bool bPlatformBackend = true;
	bool bServiceBackend = true;
};

class FTandemoraTestPlayer
{
public:
	explicit FTandemoraTestPlayer(const TCHAR* Name, const FTandemoraTestPlayerOptions& Options = FTandemoraTestPlayerOptions())
		: Context(Name)
	{
		FScopedProcessContext Scope(Context);
		FCommandLine::Set(*Options.CommandLine);
		FString Ini = TEXT("[/Script/TandemoraCore.TandemoraSettings]\n");
		if (!Options.Settings.Contains(TEXT("PlatformBackendClass=")))
		{
			Ini += Options.bPlatformBackend ? TEXT("PlatformBackendClass=/Script/TandemoraCoreTestSupport.TandemoraScriptedPlatform\n") : TEXT("PlatformBackendClass=\n");
		}
		if (!Options.Settings.Contains(TEXT("ServiceBackendClass=")))
		{
			Ini += Options.bServiceBackend ? TEXT("ServiceBackendClass=/Script/TandemoraCoreTestSupport.TandemoraScriptedService\n") : TEXT("ServiceBackendClass=\n");
		}
		Ini += Options.Settings;
		GConfig->LoadFromText(GGameIni, Ini);
		GameInstance = NewObject<UGameInstance>();
		GameInstance->Init();
		Subsystem = GameInstance->GetSubsystem<UTandemoraSubsystem>();
		Platform = Subsystem ? Cast<UTandemoraScriptedBackend>(Subsystem->GetPlatformBackend()) : nullptr;
		Service = Subsystem ? Cast<UTandemoraScriptedBackend>(Subsystem->GetServiceBackend()) : nullptr;
		if (Subsystem)
		{
			Events.Bind(*Subsystem);
		}
	}

	~FTandemoraTestPlayer()
	{
		FScopedProcessContext Scope(Context);
		GameInstance->Shutdown();
	}

	/** Runs Function with this player's process current. */
	template <typename FunctionType>
	decltype(auto) Run(FunctionType&& Function)
	{
		FScopedProcessContext Scope(Context);
		return Function();
	}

	/** A platform user that logs in to the service with the given ProductUserId. */
	void SetUpSteamPlayer(const FString& SteamId, const FString& ProductUserId)
	{
		Platform->LocalUserId.Platform = ETandemoraPlatform::Steam;
		Platform->LocalUserId.PlatformUserId = SteamId;
		Platform->LocalName = FString::Printf(TEXT("Steam %s"), *SteamId);
		Platform->TokenResult.Platform = ETandemoraPlatform::Steam;
		Platform->TokenResult.Token = TEXT("TICKET");
		Platform->TokenResult.PlatformUserId = SteamId;
		Service->LoginResult.ProductUserId = ProductUserId;
	}

	/** Logs in and returns the outcome (the scripted backends complete at once by default). */
	FTandemoraError LogIn()
	{
		FScopedProcessContext Scope(Context);
		FTandemoraError Result(ETandemoraResult::Failed, TEXT("not completed"));
		Subsystem->Login([&Result](const FTandemoraError& Error, const FTandemoraUserId&) { Result = Error; });
		return Result;
	}

	UTandemoraSettings& Settings()
	{
		FScopedProcessContext Scope(Context);
		return *GetMutableDefault<UTandemoraSettings>();
	}

	FProcessContext Context;
	UGameInstance* GameInstance = nullptr;
	UTandemoraSubsystem* Subsystem = nullptr;
	UTandemoraScriptedBackend* Platform = nullptr;
	UTandemoraScriptedBackend* Service = nullptr;
	FTandemoraTestEvents Events;
};
