// Players in separate simulated processes, each with a game instance whose UTandemoraSubsystem runs
// over the EOS backend alone (no platform backend), all meeting on one simulated EOS service.
#pragma once

#include "CoreMinimal.h"
#include "EOSSimService.h"
#include "EOSSimTestUtil.h"
#include "Engine/Engine.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "SimFaults.h"
#include "SimulationFixture.h"
#include "TandemoraBackend_EOS.h"
#include "TandemoraSubsystem.h"
#include "TandemoraTestEvents.h"
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

/** Texts in assertion messages. */
inline void PrintTo(const FString& Text, std::ostream* Stream) { *Stream << '"' << *Text << '"'; }

/** How the players of a test are made. */
struct FEOSTestSetup
{
	/** Extra lines of the "/Script/TandemoraCoreEOS.TandemoraEOSSettings" section. */
	FString EOSSettings;
	/** Extra lines of the "/Script/TandemoraCore.TandemoraSettings" section. */
	FString CoreSettings;
	/** The SDK's library is loaded in the players' processes. */
	bool bLibraryLoaded = true;
	/** Process names (their machines); empty: "Player0", "Player1", ... */
	TArray<FString> Names;
	/** The processes' command line. */
	FString CommandLine;
	/** Further Game configuration (other modules' sections) and the Engine configuration. */
	FString ExtraGameIni;
	FString EngineIni;
};

inline FEOSTestSetup EOSSetup(const FString& EOSSettings = FString(), const FString& CoreSettings = FString(), const TArray<FString>& Names = TArray<FString>())
{
	FEOSTestSetup Setup;
	Setup.EOSSettings = EOSSettings;
	Setup.CoreSettings = CoreSettings;
	Setup.Names = Names;
	return Setup;
}

/** An Epic account on the service, optionally linked to a Steam id; returns its id text. */
inline FString AddEpicAccount(const FString& DisplayName, const FString& SteamId = FString())
{
	FEOSSimAccount Account;
	Account.DisplayName = DisplayName;
	Account.SteamId = SteamId;
	return FEOSSimService::Get().AddAccount(Account);
}

/** The product every EOS test registers with the service; the ids are made up. */
inline FEOSSimProduct EOSTestProduct()
{
	FEOSSimProduct Product;
	Product.AchievementIds = { TEXT("first_win") };
	return Product;
}

/** The EOS settings section that matches EOSTestProduct. */
inline FString EOSTestSettingsIni(const FString& Extra)
{
	const FEOSSimProduct Product = EOSTestProduct();
	// A key given twice keeps its first value, so the test's own lines come first.
	return FString::Printf(TEXT("[/Script/TandemoraCoreEOS.TandemoraEOSSettings]\n%sProductId=%s\nSandboxId=%s\nDeploymentId=%s\nClientId=%s\nClientSecret=%s\nbUseLauncherDeployment=False\n"),
		*Extra, *Product.ProductId, *Product.SandboxId, *Product.DeploymentId, *Product.ClientId, *Product.ClientSecret);
}

inline FSimProcessOptions EOSTestProcessOptions(const FEOSTestSetup& Setup)
{
	FSimProcessOptions Options;
	Options.GameIni = TEXT("[/Script/TandemoraCore.TandemoraSettings]\n") + Setup.CoreSettings
		+ TEXT("\nPlatformBackendClass=\nServiceBackendClass=/Script/TandemoraCoreEOS.TandemoraBackend_EOS\nEpicAccountLogin=Never\nbQuerySanctionsOnLogin=False\n")
		+ EOSTestSettingsIni(Setup.EOSSettings) + Setup.ExtraGameIni;
	Options.EngineIni = Setup.EngineIni;
	Options.CommandLine = Setup.CommandLine;
	if (Setup.bLibraryLoaded)
	{
		Options.LoadedLibraries.Add(FEOSSimTestUtil::LibraryName());
	}
	return Options;
}

class FEOSTestPlayers
{
public:
	explicit FEOSTestPlayers(int32 Num, const FEOSTestSetup& InSetup = FEOSTestSetup()) : Setup(InSetup)
	{
		TArray<FString> Names = Setup.Names;
		for (int32 Index = Names.Num(); Index < Num; ++Index)
		{
			Names.Add(FString::Printf(TEXT("Player%d"), Index));
		}
		Fixture = std::make_unique<FSimulationFixture>(Names, 1, EOSTestProcessOptions(Setup));
		FEOSSimService::Get().RegisterProduct(EOSTestProduct());
		for (int32 Index = 0; Index < Num; ++Index)
		{
			BindEvents(Index);
		}
	}

	FSimulationFixture& Sim() { return *Fixture; }
	FSimProcess& Process(int32 Index) { return Fixture->Process(Index); }
	int32 Num() const { return Fixture->Num(); }

	/** Adds a process on the machine of that name (a restart after a crash keeps the machine). */
	int32 AddPlayer(const FString& Name)
	{
		FSimProcess& Added = Fixture->Sim().AddProcess(Name, EOSTestProcessOptions(Setup));
		ExtraProcesses.Add(&Added);
		BindEvents(Num() + ExtraProcesses.Num() - 1);
		return Num() + ExtraProcesses.Num() - 1;
	}

	FSimProcess& At(int32 Index) { return Index < Num() ? Process(Index) : *ExtraProcesses[Index - Num()]; }

	static UTandemoraSubsystem* FindSubsystem()
	{
		UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine && Engine->GameInstance ? Engine->GameInstance->GetSubsystem<UTandemoraSubsystem>() : nullptr;
	}

	UTandemoraSubsystem* Core(int32 Index) { return At(Index).Execute([] { return FindSubsystem(); }); }
	UTandemoraBackend_EOS* Backend(int32 Index) { return Cast<UTandemoraBackend_EOS>(Core(Index)->GetServiceBackend()); }
	FTandemoraEOSState& State(int32 Index) { return *Backend(Index)->GetEOSState(); }
	FTandemoraTestEvents& Events(int32 Index) { return *EventLogs[Index]; }

	/** Runs Function with the player's process current. */
	template <typename FunctionType>
	decltype(auto) Run(int32 Index, FunctionType&& Function) { return At(Index).Execute(std::forward<FunctionType>(Function)); }

	bool RunUntil(TFunction<bool()> Condition, double Timeout = 10.0) { return Fixture->RunUntil(MoveTemp(Condition), Timeout); }
	void RunFor(double Seconds) { Fixture->RunFor(Seconds); }

	/** Logs in through the core (a device id: there is no platform backend). */
	FTandemoraError LogIn(int32 Index)
	{
		TSharedRef<TOptional<FTandemoraError>> Result = MakeShared<TOptional<FTandemoraError>>();
		Run(Index, [&] { Core(Index)->Login([Result](const FTandemoraError& Error, const FTandemoraUserId&) { *Result = Error; }); });
		RunUntil([Result] { return Result->IsSet(); });
		return Result->IsSet() ? Result->GetValue() : FTandemoraError(ETandemoraResult::Failed, TEXT("login did not complete"));
	}

	/** A second game instance's backend in the player's process: the same machine and SDK manager. */
	UTandemoraBackend_EOS* AddBackend(int32 Index)
	{
		return Run(Index, [&]
		{
			UTandemoraBackend_EOS* Extra = NewObject<UTandemoraBackend_EOS>(Core(Index));
			Extra->Initialize(Core(Index));
			return Extra;
		});
	}

	/** Logs a backend in with the token and waits; the result stays unset when nothing completed. */
	TOptional<TPair<FTandemoraError, FTandemoraUserId>> LoginBackend(int32 Index, UTandemoraBackend_EOS* Target, const FTandemoraExternalToken& Token, double Timeout = 15.0)
	{
		TSharedRef<TOptional<TPair<FTandemoraError, FTandemoraUserId>>> Result = MakeShared<TOptional<TPair<FTandemoraError, FTandemoraUserId>>>();
		Run(Index, [&] { Target->Login(Token, [Result](const FTandemoraError& Error, const FTandemoraUserId& UserId) { *Result = TPair<FTandemoraError, FTandemoraUserId>(Error, UserId); }); });
		RunUntil([Result] { return Result->IsSet(); }, Timeout);
		return *Result;
	}

	/** The player's product user id text (SDK calls run in the player's process). */
	FString Puid(int32 Index) { return Run(Index, [&] { return UTandemoraBackend_EOS::ProductUserIdToString(State(Index).LocalProductUserId); }); }
	uint8 Capabilities(int32 Index) { return Run(Index, [&] { return Backend(Index)->GetCapabilities(); }); }

	/** Creates a lobby through the core and waits for it. */
	FTandemoraLobby CreateLobby(int32 Index, const FTandemoraLobbySettings& Settings = FTandemoraLobbySettings(), FTandemoraError* OutError = nullptr)
	{
		return WaitForLobby(Index, [&](FTandemoraLobbyCallback Done) { Core(Index)->CreateLobby(Settings, MoveTemp(Done)); }, OutError);
	}

	FTandemoraLobby JoinLobby(int32 Index, const FString& LobbyId, FTandemoraError* OutError = nullptr)
	{
		return WaitForLobby(Index, [&](FTandemoraLobbyCallback Done) { Core(Index)->JoinLobby(LobbyId, MoveTemp(Done)); }, OutError);
	}

	/** Calls an error-completion operation in the player's process and waits for its completion. */
	FTandemoraError Call(int32 Index, TFunction<void(FTandemoraErrorCallback)> Operation, double Timeout = 10.0)
	{
		TSharedRef<TOptional<FTandemoraError>> Result = MakeShared<TOptional<FTandemoraError>>();
		Run(Index, [&] { Operation([Result](const FTandemoraError& Error) { *Result = Error; }); });
		RunUntil([Result] { return Result->IsSet(); }, Timeout);
		return Result->IsSet() ? Result->GetValue() : FTandemoraError(ETandemoraResult::Failed, TEXT("not completed"));
	}

	TArray<FString> CallNames(int32 Index) { return FEOSSimService::GetCallNames(At(Index)); }
	/** How many calls (not callbacks) of the SDK function the player made, optionally with a field text. */
	int32 CountCalls(int32 Index, const TCHAR* Function, const TCHAR* Field = nullptr)
	{
		int32 Count = 0;
		for (const FEOSCallRecord& Record : FEOSSimService::GetCallLog(At(Index)))
		{
			Count += (!Record.bCallback && Record.Function == Function && (!Field || Record.Fields.Contains(Field))) ? 1 : 0;
		}
		return Count;
	}

private:
	FTandemoraLobby WaitForLobby(int32 Index, TFunction<void(FTandemoraLobbyCallback)> Operation, FTandemoraError* OutError)
	{
		struct FResult { bool bDone = false; FTandemoraError Error; FTandemoraLobby Lobby; };
		TSharedRef<FResult> Result = MakeShared<FResult>();
		Run(Index, [&] { Operation([Result](const FTandemoraError& Error, const FTandemoraLobby& Lobby) { Result->bDone = true; Result->Error = Error; Result->Lobby = Lobby; }); });
		RunUntil([Result] { return Result->bDone; });
		if (OutError)
		{
			*OutError = Result->bDone ? Result->Error : FTandemoraError(ETandemoraResult::Failed, TEXT("not completed"));
		}
		return Result->Lobby;
	}

	void BindEvents(int32 Index)
	{
		EventLogs.push_back(std::make_unique<FTandemoraTestEvents>());
		FTandemoraTestEvents& Log = *EventLogs.back();
		Run(Index, [&] { if (UTandemoraSubsystem* Subsystem = FindSubsystem()) { Log.Bind(*Subsystem); } });
	}

	FEOSTestSetup Setup;
	std::unique_ptr<FSimulationFixture> Fixture;
	TArray<FSimProcess*> ExtraProcesses;
	std::vector<std::unique_ptr<FTandemoraTestEvents>> EventLogs;
};
