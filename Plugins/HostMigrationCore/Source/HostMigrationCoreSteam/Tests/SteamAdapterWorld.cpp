/*
 * Builds a simulated Steam test bed in which each player is a separate process. The constructor
 * hooks Steam and engine start-up, ticking and exit into the simulation's events, adds the
 * processes with their Steam users, then starts them and lets some simulated time pass. Processes
 * and Users are filled in the same loop, so one index names both a process and its user. The lobby
 * helpers run a Steam call inside the chosen process and then advance the simulation so that the
 * answer can arrive.
 */
#include "SteamAdapterWorld.h"

#include "Engine/EngineLoop.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/MapRegistry.h"
#include "GameFramework/GameModeBase.h"
#include "HostMigrationAdapter_Steam.h"
#include "HostMigrationSubsystem.h"
#include "Net/OnlineEngineInterface.h"
#include "Online/CoreOnline.h"
#include "Windows/WindowsHWrapper.h"

const TCHAR* const FSteamAdapterWorld::MapPath = TEXT("/Game/Maps/SteamAdapterTest");

namespace
{
	// Stores the Steam id as decimal text in a STEAM net id. It does nothing while the engine,
	// game instance, first local player or Steam user is absent, so it may be called early.
	void SetLocalId(UGameEngine* Engine)
	{
		ULocalPlayer* LocalPlayer = Engine && Engine->GameInstance ? Engine->GameInstance->GetFirstGamePlayer() : nullptr;
		if (LocalPlayer != nullptr && SteamUser() != nullptr)
		{
			const FString Id = FString::Printf(TEXT("%llu"), (unsigned long long)SteamUser()->GetSteamID().ConvertToUint64());
			LocalPlayer->SetCachedUniqueNetId(FUniqueNetIdRepl(FUniqueNetIdString::Create(Id, FName(TEXT("STEAM")))));
		}
	}
}

FSteamAdapterWorld::FSteamAdapterWorld(int32 NumProcesses, bool bListen, const FString& ExtraSettings, bool bSteamSockets)
	: Sim(FSimulation::SeedFromEnvironment(5))
{
	// The initializer of a function-local static runs once, so building several worlds registers
	// the map a single time.
	static const bool bMapRegistered = []
	{
		FMapDefinition Map;
		Map.GameModeClass = AGameModeBase::StaticClass();
		FMapRegistry::Get().Register(MapPath, MoveTemp(Map));
		return true;
	}();
	(void)bMapRegistered;

	Sim.AddFrameHook(ESimFramePhase::SteamOnlineThread, FName(TEXT("SteamAdapterTest.Pump")), [](FSimProcess&, float)
		{
			// As the engine's Steam online subsystem pumps, off the game thread.
			if (GetModuleHandleW(TEXT("steam_api64.dll")) != nullptr) { SteamAPI_RunCallbacks(); }
		});
	FSimHookList& Hooks = Sim.GetLocalHooks();
	Hooks.AddProcessHook(ESimProcessEvent::Start, FName(TEXT("SteamAdapterTest.Start")), [](FSimProcess&)
		{
			UOnlineEngineInterface* Online = UOnlineEngineInterface::Get();
			// This hook runs at every process start, so the type is registered only when it is not
			// yet known.
			if (!Online->IsUniqueNetIdTypeRegistered(FName(TEXT("STEAM")))) { Online->RegisterUniqueNetIdType(FName(TEXT("STEAM"))); }
			// Steam must be up before SetLocalId, which reads SteamUser().
			SteamAPI_Init();
			UGameEngine* Engine = FEngineLoop::Init(false);
			// Setting the id on both sides of Start covers a local player that already exists as
			// well as one that appears during Start.
			SetLocalId(Engine);
			Engine->Start();
			SetLocalId(Engine);
		});
	Hooks.AddProcessHook(ESimProcessEvent::Quit, FName(TEXT("SteamAdapterTest.Quit")), [](FSimProcess&) { FEngineLoop::Exit(); });
	Hooks.AddFrameHook(ESimFramePhase::World, FName(TEXT("SteamAdapterTest.Worlds")), [](FSimProcess&, float DeltaSeconds) { FEngineLoop::TickWorlds(DeltaSeconds); });
	Hooks.AddFrameHook(ESimFramePhase::Travel, FName(TEXT("SteamAdapterTest.Travel")), [](FSimProcess&, float DeltaSeconds) { FEngineLoop::TickQueuedTravel(DeltaSeconds); });

	FString GameIni = TEXT("[/Script/HostMigrationCore.HostMigrationSettings]\nAdapterClass=/Script/HostMigrationCoreSteam.HostMigrationAdapter_Steam\n");
	// The extra text lands directly behind the settings section, so plain Key=Value lines belong
	// to that section unless a new section header comes first.
	GameIni += ExtraSettings;
	for (int32 Index = 0; Index < NumProcesses; ++Index)
	{
		// Index 0 gives "A" and 2 gives "C"; 25 is the last index that yields a letter.
		const FString Name = FString::Chr(TCHAR('A' + Index));
		const CSteamID SteamId = Network().AddUser(FString::Printf(TEXT("Player %s"), *Name));
		Users.Add(SteamId);
		FSimProcessOptions Options;
		Options.LoadedLibraries.Add(TEXT("steam_api64.dll"));
		Options.GameIni = GameIni;
		if (bSteamSockets)
		{
			Options.EngineIni = TEXT("[/Script/Engine.GameEngine]\n+NetDriverDefinitions=(DefName=\"GameNetDriver\",DriverClassName=\"/Script/SteamSockets.SteamSocketsNetDriver\",DriverClassNameFallback=\"/Script/OnlineSubsystemUtils.IpNetDriver\")\n");
		}
		Options.CommandLine = Index == 0 && bListen ? FString::Printf(TEXT("%s?listen"), MapPath) : FString(MapPath);
		// Starting is held back so that the Steam client is set up first, and so that all
		// processes exist before the first one runs.
		Options.bStartOnAdd = false;
		FSimProcess& Process = Sim.AddProcess(Name, Options);
		FSteamClientSetup Setup;
		Setup.User = SteamId;
		Network().SetUpClient(Process, Setup);
		Processes.Add(&Process);
	}
	for (FSimProcess* Process : Processes) { Sim.StartProcess(*Process); }
	// The adapters start before Steam does and begin listening on their first retry.
	Sim.RunFor(1.2);
}

FSteamAdapterWorld::~FSteamAdapterWorld() = default;

// Gives the same decimal form that SetLocalId puts in the net id, so the two texts can be
// compared.
FString FSteamAdapterWorld::UserText(int32 Index) const
{
	return FString::Printf(TEXT("%llu"), (unsigned long long)Users[Index].ConvertToUint64());
}

UHostMigrationSubsystem* FSteamAdapterWorld::Subsystem()
{
	UGameEngine* Engine = Cast<UGameEngine>(GEngine);
	return Engine && Engine->GameInstance ? Engine->GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
}

UHostMigrationAdapter_Steam* FSteamAdapterWorld::Adapter()
{
	UHostMigrationSubsystem* Owner = Subsystem();
	return Owner ? Cast<UHostMigrationAdapter_Steam>(Owner->GetAdapter()) : nullptr;
}

// The lobby is taken from the end of the simulated network's list after 0.2 simulated seconds, not
// from the Steam call result. With no lobby at all, a default CSteamID comes back.
CSteamID FSteamAdapterWorld::CreateLobby(int32 Creator, int32 Limit)
{
	Run(Creator, [&] { SteamMatchmaking()->CreateLobby(k_ELobbyTypePublic, Limit); });
	Sim.RunFor(0.2);
	const TArray<CSteamID> Lobbies = Network().GetLobbies();
	return Lobbies.IsEmpty() ? CSteamID() : Lobbies.Last();
}

void FSteamAdapterWorld::Join(int32 Joiner, CSteamID Lobby)
{
	Run(Joiner, [&] { SteamMatchmaking()->JoinLobby(Lobby); });
	Sim.RunFor(0.2);
}

// Writes straight to the simulated network instead of calling Steam inside the process, and unlike
// the lobby helpers it does not advance the simulation.
void FSteamAdapterWorld::SetMemberData(int32 Index, CSteamID Lobby, const TCHAR* Key, const FString& Value)
{
	Network().WriteMemberDataRaw(Lobby, Users[Index], Key, Value);
}


