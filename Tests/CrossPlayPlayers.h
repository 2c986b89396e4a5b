// Players of both kinds in one simulation: a Steam player's game runs the Steam backend as its
// platform backend and the EOS backend as its service, signed in to its own user on the simulated
// Steam network; an EOS-only player's game runs the EOS backend alone. Every game meets on the one
// simulated EOS service, which checks Steam tickets with the Steam network.
#pragma once

#include "CoreMinimal.h"
#include "EOSSimService.h"
#include "Engine/MapRegistry.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "SteamNetwork.h"
#include "TandemoraBackend_Steam.h"
#include "TandemoraEOSTestPlayers.h"
#include "TandemoraTestIds.h"
#include <memory>
#include <vector>

namespace CrossPlay
{
	inline const TCHAR* const ArenaMap = TEXT("/Game/Maps/CrossPlayArena");
	inline const TCHAR* const MenuMap = TEXT("/Game/Maps/CrossPlayMenu");
	constexpr AppId_t SteamAppId = 480;

	inline int32 RegisterMaps()
	{
		FMapRegistry::Get().Register(ArenaMap, FMapDefinition());
		FMapRegistry::Get().Register(MenuMap, FMapDefinition());
		return 0;
	}
}

/** How one player's game is made. */
struct FCrossPlayer
{
	/** A player with nothing set but its name and platform. */
	static FCrossPlayer Named(const TCHAR* Name, bool bSteam = false)
	{
		FCrossPlayer Player;
		Player.Name = Name;
		Player.bSteam = bSteam;
		return Player;
	}

	FString Name;
	/** A Steam user plays it (Steam platform backend); else EOS only. */
	bool bSteam = false;
	/** The computer it runs on; empty: its own name. */
	FString MachineName;
	/** Extra lines of the EOS and core settings sections. */
	FString EOSSettings;
	FString CoreSettings;
	/** The game's command line (a join request from the Steam client's launch, ...). */
	FString CommandLine;
	/** The game's default online service; empty: its platform's own ("STEAM", or "EOS" for EOS only). */
	FString OnlineService;
	/** Further Game configuration (other modules' sections) and Engine configuration. */
	FString ExtraGameIni;
	FString ExtraEngineIni;
};

class FCrossPlayers
{
public:
	FCrossPlayers() : MapsRegistered(CrossPlay::RegisterMaps()), Simulation(std::make_unique<FSimulation>(FSimulation::SeedFromEnvironment(1)))
	{
		FEOSSimService::Get().RegisterProduct(EOSTestProduct());
		// The network answers the service's ticket checks from its creation on.
		FSteamNetwork::Get();
	}

	/** Starts a player's game; a Steam player with the same name as an earlier one is the same Steam user. */
	int32 Add(const FCrossPlayer& Player)
	{
		FEOSTestSetup Setup = EOSSetup(Player.EOSSettings, Player.CoreSettings
			+ (Player.bSteam ? TEXT("PlatformBackendClass=/Script/TandemoraCoreSteam.TandemoraBackend_Steam\n") : TEXT("")));
		Setup.CommandLine = Player.CommandLine;
		Setup.ExtraGameIni = Player.ExtraGameIni;
		FSimProcessOptions Options = EOSTestProcessOptions(Setup);
		Options.MachineName = Player.MachineName;
		Options.bStartOnAdd = false;
		if (Player.bSteam)
		{
			Options.LoadedLibraries.Add(TEXT("steam_api64.dll"));
			Options.EngineIni = FString::Printf(TEXT("[OnlineSubsystem]\nDefaultPlatformService=%s\n[OnlineSubsystemSteam]\nbEnabled=true\nSteamDevAppId=%u\n"),
				Player.OnlineService.IsEmpty() ? TEXT("STEAM") : *Player.OnlineService, CrossPlay::SteamAppId);
		}
		else
		{
			// An EOS-only game's own online service names its players "EOS" ids, so a Steam id is
			// foreign to its game mode: only the core's pre-login lets a lobby member in.
			Options.EngineIni = FString::Printf(TEXT("[OnlineSubsystem]\nDefaultPlatformService=%s\n"), Player.OnlineService.IsEmpty() ? TEXT("EOS") : *Player.OnlineService);
		}
		Options.EngineIni += Player.ExtraEngineIni;
		FSimProcess& Process = Simulation->AddProcess(Player.Name, Options);
		CSteamID User;
		if (Player.bSteam)
		{
			CSteamID* Known = SteamUsersByName.Find(Player.Name);
			User = Known ? *Known : FSteamNetwork::Get().AddUser(Player.Name);
			SteamUsersByName.Add(Player.Name, User);
			FSteamClientSetup Client;
			Client.User = User;
			Client.AppId = CrossPlay::SteamAppId;
			FSteamNetwork::Get().SetUpClient(Process, Client);
		}
		Processes.Add(&Process);
		SteamUserIds.Add(User);
		EventLogs.push_back(std::make_unique<FTandemoraTestEvents>());
		Process.Start();
		FTandemoraTestEvents& Log = *EventLogs.back();
		Process.Execute([&] { if (UTandemoraSubsystem* Subsystem = FEOSTestPlayers::FindSubsystem()) { Log.Bind(*Subsystem); } });
		Simulation->RunFor(0.1);
		return Processes.Num() - 1;
	}

	FSimulation& Sim() { return *Simulation; }
	FSimProcess& Process(int32 Index) { return *Processes[Index]; }
	FTandemoraTestEvents& Events(int32 Index) { return *EventLogs[Index]; }

	template <typename FunctionType>
	decltype(auto) Run(int32 Index, FunctionType&& Function) { return Processes[Index]->Execute(std::forward<FunctionType>(Function)); }

	bool RunUntil(TFunction<bool()> Condition, double Timeout = 10.0) { return Simulation->RunUntil(MoveTemp(Condition), Timeout); }
	void RunFor(double Seconds) { Simulation->RunFor(Seconds); }

	UTandemoraSubsystem* Core(int32 Index) { return Run(Index, [] { return FEOSTestPlayers::FindSubsystem(); }); }
	UTandemoraBackend_EOS* EOS(int32 Index) { return Cast<UTandemoraBackend_EOS>(Core(Index)->GetServiceBackend()); }
	UTandemoraBackend_Steam* Steam(int32 Index) { return Cast<UTandemoraBackend_Steam>(Core(Index)->GetPlatformBackend()); }
	FString Puid(int32 Index) { return Run(Index, [&] { return UTandemoraBackend_EOS::ProductUserIdToString(EOS(Index)->GetEOSState()->LocalProductUserId); }); }
	CSteamID SteamUser(int32 Index) const { return SteamUserIds[Index]; }
	FString SteamId(int32 Index) const { return FString::Printf(TEXT("%llu"), (unsigned long long)SteamUserIds[Index].ConvertToUint64()); }
	FTandemoraLobby Lobby(int32 Index) { return Run(Index, [&] { return Core(Index)->GetCurrentLobby(); }); }
	ENetMode NetMode(int32 Index) { return Run(Index, [&] { UWorld* World = Core(Index)->GetWorld(); return World ? World->GetNetMode() : NM_MAX; }); }

	/** The core's own login: the Steam player's goes through its Web API ticket. */
	TPair<FTandemoraError, FTandemoraUserId> LogIn(int32 Index)
	{
		TSharedRef<TOptional<TPair<FTandemoraError, FTandemoraUserId>>> Result = MakeShared<TOptional<TPair<FTandemoraError, FTandemoraUserId>>>();
		Run(Index, [&] { Core(Index)->Login([Result](const FTandemoraError& Error, const FTandemoraUserId& User) { *Result = TPair<FTandemoraError, FTandemoraUserId>(Error, User); }); });
		RunUntil([Result] { return Result->IsSet(); }, 40.0);
		return Result->IsSet() ? Result->GetValue() : TPair<FTandemoraError, FTandemoraUserId>(FTandemoraError(ETandemoraResult::Failed, TEXT("login did not complete")), FTandemoraUserId());
	}

	/** Runs an operation with a value completion in the player's process and waits for it. */
	template <typename ValueType>
	TPair<FTandemoraError, ValueType> Await(int32 Index, TFunction<void(TFunction<void(const FTandemoraError&, const ValueType&)>)> Operation, double Timeout = 10.0)
	{
		TSharedRef<TOptional<TPair<FTandemoraError, ValueType>>> Result = MakeShared<TOptional<TPair<FTandemoraError, ValueType>>>();
		Run(Index, [&] { Operation([Result](const FTandemoraError& Error, const ValueType& Value) { *Result = TPair<FTandemoraError, ValueType>(Error, Value); }); });
		RunUntil([Result] { return Result->IsSet(); }, Timeout);
		return Result->IsSet() ? Result->GetValue() : TPair<FTandemoraError, ValueType>(FTandemoraError(ETandemoraResult::Failed, TEXT("not completed")), ValueType());
	}

	FTandemoraError Call(int32 Index, TFunction<void(FTandemoraErrorCallback)> Operation, double Timeout = 10.0)
	{
		TSharedRef<TOptional<FTandemoraError>> Result = MakeShared<TOptional<FTandemoraError>>();
		Run(Index, [&] { Operation([Result](const FTandemoraError& Error) { *Result = Error; }); });
		RunUntil([Result] { return Result->IsSet(); }, Timeout);
		return Result->IsSet() ? Result->GetValue() : FTandemoraError(ETandemoraResult::Failed, TEXT("not completed"));
	}

	/** How many calls (not callbacks) of the SDK function the player made, optionally with a field text. */
	int32 CountEOSCalls(int32 Index, const TCHAR* Function, const TCHAR* Field = nullptr)
	{
		int32 Count = 0;
		for (const FEOSCallRecord& Record : FEOSSimService::GetCallLog(Process(Index)))
		{
			Count += (!Record.bCallback && Record.Function == Function && (!Field || Record.Fields.Contains(Field))) ? 1 : 0;
		}
		return Count;
	}

private:
	int32 MapsRegistered;
	std::unique_ptr<FSimulation> Simulation;
	TArray<FSimProcess*> Processes;
	TArray<CSteamID> SteamUserIds;
	TMap<FString, CSteamID> SteamUsersByName;
	std::vector<std::unique_ptr<FTandemoraTestEvents>> EventLogs;
};

/** The member writes one of its own member attributes through the SDK, as a modified game would. */
inline void WriteOwnMemberAttribute(FCrossPlayers& Players, int32 Index, const FString& LobbyId, const TCHAR* Key, const TCHAR* Value)
{
	Players.Run(Index, [&]
	{
		const FTandemoraEOSStatePtr& State = Players.EOS(Index)->GetEOSState();
		EOS_HLobby Lobby = EOS_Platform_GetLobbyInterface(State->PlatformHandle);
		const std::string Id = TCHAR_TO_UTF8(*LobbyId);
		const std::string KeyText = TCHAR_TO_UTF8(Key);
		const std::string ValueText = TCHAR_TO_UTF8(Value);
		EOS_Lobby_UpdateLobbyModificationOptions ModOptions = {};
		ModOptions.ApiVersion = EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST;
		ModOptions.LobbyId = Id.c_str();
		ModOptions.LocalUserId = State->LocalProductUserId;
		EOS_HLobbyModification Modification = nullptr;
		ASSERT_EQ(EOS_Lobby_UpdateLobbyModification(Lobby, &ModOptions, &Modification), EOS_EResult::EOS_Success);
		EOS_Lobby_AttributeData Data = {};
		Data.ApiVersion = EOS_LOBBY_ATTRIBUTEDATA_API_LATEST;
		Data.Key = KeyText.c_str();
		Data.Value.AsUtf8 = ValueText.c_str();
		Data.ValueType = EOS_AT_STRING;
		EOS_LobbyModification_AddMemberAttributeOptions Add = { EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST, &Data, EOS_LAT_PUBLIC };
		EXPECT_EQ(EOS_LobbyModification_AddMemberAttribute(Modification, &Add), EOS_EResult::EOS_Success);
		EOS_Lobby_UpdateLobbyOptions Update = { EOS_LOBBY_UPDATELOBBY_API_LATEST, Modification };
		EOS_Lobby_UpdateLobby(Lobby, &Update, nullptr, [](const EOS_Lobby_UpdateLobbyCallbackInfo*) {});
		EOS_LobbyModification_Release(Modification);
	});
}
