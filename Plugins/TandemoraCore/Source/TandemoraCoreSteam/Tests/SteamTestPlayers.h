// Players in separate simulated processes, each signed in to its own Steam user on the simulated
// Steam network, whose core runs the Steam backend as its platform backend and no service backend
// (Steam lobbies only). The engine's Steam online subsystem of each process starts and pumps its
// Steam client, so callbacks arrive in the online-thread phase as they would in the engine.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Engine.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "HAL/PlatformTime.h"
#include "SimFaults.h"
#include "SimulationFixture.h"
#include "SteamNetwork.h"
#include "TandemoraBackend_Steam.h"
#include "TandemoraSubsystem.h"
#include "TandemoraTestEvents.h"
#include <gtest/gtest.h>

/** Lets test failures print text as text. */
inline void PrintTo(const FString& Value, std::ostream* Out)
{
	*Out << '"' << TCHAR_TO_UTF8(*Value) << '"';
}

/** The outcome of one completion, and how often it was called. */
template <typename ValueType>
struct TSteamOutcome
{
	int32 Calls = 0;
	FTandemoraError Error = FTandemoraError(ETandemoraResult::Failed, TEXT("not completed"));
	ValueType Value{};

	TFunction<void(const FTandemoraError&, const ValueType&)> Callback()
	{
		return [this](const FTandemoraError& InError, const ValueType& InValue)
		{
			++Calls;
			Error = InError;
			Value = InValue;
		};
	}
};

using FLobbyOutcome = TSteamOutcome<FTandemoraLobby>;
using FLobbyListOutcome = TSteamOutcome<TArray<FTandemoraLobby>>;
using FTokenOutcome = TSteamOutcome<FTandemoraExternalToken>;
using FFriendsOutcome = TSteamOutcome<TArray<FTandemoraFriend>>;

struct FErrorOutcome
{
	int32 Calls = 0;
	FTandemoraError Error = FTandemoraError(ETandemoraResult::Failed, TEXT("not completed"));

	FTandemoraErrorCallback Callback()
	{
		return [this](const FTandemoraError& InError)
		{
			++Calls;
			Error = InError;
		};
	}
};

namespace SteamTest
{
	constexpr AppId_t AppId = 480;
	inline const TCHAR* const PersonaNames[] = {TEXT("Åsa"), TEXT("Bjørn"), TEXT("Chloé"), TEXT("Dário")};

	inline FSimProcessOptions PlayerOptions(const FString& ExtraEngineIni, const FString& CommandLine, const TArray<FString>& ExcludedModules,
		const FString& ExtraGameIni = FString())
	{
		FSimProcessOptions Options;
		Options.CommandLine = CommandLine;
		Options.ExcludedModules = ExcludedModules;
		Options.bStartOnAdd = false;
		Options.LoadedLibraries.Add(TEXT("steam_api64.dll"));
		Options.GameIni = TEXT(
			"[/Script/TandemoraCore.TandemoraSettings]\n"
			"PlatformBackendClass=/Script/TandemoraCoreSteam.TandemoraBackend_Steam\n"
			"ServiceBackendClass=\n"
			"LobbyService=PlatformOnly\n")
			+ ExtraGameIni;
		Options.EngineIni = FString::Printf(TEXT("[OnlineSubsystem]\nDefaultPlatformService=STEAM\n[OnlineSubsystemSteam]\nbEnabled=true\nSteamDevAppId=%u\n"), AppId)
			+ ExtraEngineIni;
		return Options;
	}
}

/**
 * Player N is Steam user SteamTest::PersonaNames[N] in process N. Adjust changes a player's
 * Steam set-up before its process starts (logged off, Steam not running, overlay disabled).
 */
class FSteamPlayers
{
public:
	using FAdjust = TFunction<void(int32 Index, FSteamClientSetup& Setup)>;

	explicit FSteamPlayers(int32 Num, FAdjust Adjust = FAdjust(), const FString& ExtraEngineIni = FString(), const FString& CommandLine = FString(),
		const TArray<FString>& ExcludedModules = TArray<FString>(), const FString& ExtraGameIni = FString())
		: Fixture(Num, 1, SteamTest::PlayerOptions(ExtraEngineIni, CommandLine, ExcludedModules, ExtraGameIni))
	{
		FSteamNetwork& Network = Net();
		for (int32 Index = 0; Index < Num; ++Index)
		{
			Users.Add(Network.AddUser(SteamTest::PersonaNames[Index % 4]));
			FSteamClientSetup Setup;
			Setup.User = Users[Index];
			Setup.AppId = SteamTest::AppId;
			if (Adjust)
			{
				Adjust(Index, Setup);
			}
			Network.SetUpClient(Fixture[Index], Setup);
		}
		Events.SetNum(Num);
		for (int32 Index = 0; Index < Num; ++Index)
		{
			Fixture[Index].Start();
			Fixture[Index].Execute([&]
			{
				UTandemoraSubsystem* Subsystem = FindSubsystem();
				ASSERT_NE(Subsystem, nullptr);
				Events[Index].Bind(*Subsystem);
			});
		}
		Fixture.RunFor(0.1);
	}

	static UTandemoraSubsystem* FindSubsystem()
	{
		UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine && Engine->GameInstance ? Engine->GameInstance->GetSubsystem<UTandemoraSubsystem>() : nullptr;
	}

	FSteamNetwork& Net() { return FSteamNetwork::Get(); }
	FSimFaults& Faults() { return Fixture.Sim().GetFaults(); }
	FSimProcess& operator[](int32 Index) { return Fixture[Index]; }

	UTandemoraSubsystem* Core(int32 Index) { return Fixture[Index].Execute([] { return FindSubsystem(); }); }
	UTandemoraBackend_Steam* Backend(int32 Index)
	{
		return Fixture[Index].Execute([] { UTandemoraSubsystem* Subsystem = FindSubsystem(); return Subsystem ? Cast<UTandemoraBackend_Steam>(Subsystem->GetPlatformBackend()) : nullptr; });
	}

	/** Runs Function in player Index's process (the game thread of that process). */
	template <typename FunctionType>
	decltype(auto) In(int32 Index, FunctionType&& Function)
	{
		return Fixture[Index].Execute(std::forward<FunctionType>(Function));
	}

	void RunFor(double Seconds) { Fixture.RunFor(Seconds); }
	bool RunUntil(TFunction<bool()> Condition, double Timeout = 10.0) { return Fixture.RunUntil(std::move(Condition), Timeout); }

	FString SteamId(int32 Index) const { return FString::Printf(TEXT("%llu"), (unsigned long long)Users[Index].ConvertToUint64()); }
	FTandemoraUserId UserId(int32 Index) const
	{
		FTandemoraUserId Id;
		Id.Platform = ETandemoraPlatform::Steam;
		Id.PlatformUserId = SteamId(Index);
		return Id;
	}
	static CSteamID LobbyOf(const FString& LobbyId) { return CSteamID(FCString::Strtoui64(*LobbyId, nullptr, 10)); }
	/** The id the network gives the N-th lobby created (from 1). */
	static FString NthLobbyId(uint32 N)
	{
		return FString::Printf(TEXT("%llu"), (unsigned long long)CSteamID(N, k_EChatInstanceFlagLobby, k_EUniversePublic, k_EAccountTypeChat).ConvertToUint64());
	}

	FTandemoraError LogIn(int32 Index)
	{
		FTandemoraError Result(ETandemoraResult::Failed, TEXT("not completed"));
		In(Index, [&] { Core(Index)->Login([&](const FTandemoraError& Error, const FTandemoraUserId&) { Result = Error; }); });
		RunUntil([&] { return Result.Message != TEXT("not completed") || Result.IsSuccess(); }, 5.0);
		return Result;
	}

	/** Creates a lobby through the core and waits for it. */
	FLobbyOutcome CreateLobby(int32 Index, const FTandemoraLobbySettings& Settings = FTandemoraLobbySettings())
	{
		FLobbyOutcome Outcome;
		In(Index, [&] { Core(Index)->CreateLobby(Settings, Outcome.Callback()); });
		RunUntil([&] { return Outcome.Calls > 0; }, 5.0);
		RunFor(0.1);
		return Outcome;
	}

	FLobbyOutcome JoinLobby(int32 Index, const FString& LobbyId)
	{
		FLobbyOutcome Outcome;
		In(Index, [&] { Core(Index)->JoinLobby(LobbyId, Outcome.Callback()); });
		RunUntil([&] { return Outcome.Calls > 0; }, 5.0);
		RunFor(0.1);
		return Outcome;
	}

	FErrorOutcome LeaveLobby(int32 Index)
	{
		FErrorOutcome Outcome;
		In(Index, [&] { Core(Index)->LeaveLobby(Outcome.Callback()); });
		RunFor(0.1);
		return Outcome;
	}

	FSimulationFixture Fixture;
	TArray<CSteamID> Users;
	TArray<FTandemoraTestEvents> Events;
};
