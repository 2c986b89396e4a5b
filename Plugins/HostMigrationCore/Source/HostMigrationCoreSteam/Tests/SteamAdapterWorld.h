// Processes "A", "B", ... each with steam_api64.dll loaded and a started Steam client, its engine
// running with the Steam adapter chosen in the host-migration settings, and its first local player
// signed in under its STEAM id. The first process can host a listen server.
//
//   FSteamAdapterWorld World(3);
//   const CSteamID Lobby = World.CreateLobby(0);
//   World.Join(1, Lobby);
//   World.Sim.RunFor(2.0);
#pragma once

#include "CoreMinimal.h"
#include "SimProcess.h"
#include "Simulation.h"
#include "SteamNetwork.h"
#include "steam/steam_api.h"

class UHostMigrationAdapter_Steam;
class UHostMigrationSubsystem;

class FSteamAdapterWorld
{
public:
	static const TCHAR* const MapPath;

	/** bListen: the first process opens the map as a listen server (the others stand alone). bSteamSockets: the games play over the Steam sockets driver, else over IP. */
	explicit FSteamAdapterWorld(int32 NumProcesses, bool bListen = true, const FString& ExtraSettings = FString(), bool bSteamSockets = false);
	~FSteamAdapterWorld();

	template <typename FunctionType>
	decltype(auto) Run(int32 Index, FunctionType&& Function) { return Processes[Index]->Execute(std::forward<FunctionType>(Function)); }

	FSteamNetwork& Network() { return FSteamNetwork::Get(); }
	FSimProcess& Process(int32 Index) { return *Processes[Index]; }
	CSteamID User(int32 Index) const { return Users[Index]; }
	FString UserText(int32 Index) const;

	/** Inside a process. */
	static UHostMigrationSubsystem* Subsystem();
	static UHostMigrationAdapter_Steam* Adapter();

	/** A lobby the process created and entered (the adapter hears of it). */
	CSteamID CreateLobby(int32 Creator, int32 Limit = 8);
	void Join(int32 Joiner, CSteamID Lobby);
	/** Sets the process's own member data under Key. */
	void SetMemberData(int32 Index, CSteamID Lobby, const TCHAR* Key, const FString& Value);

	/** The process's log lines (formatted) that contain Text. */
	int32 CountLog(int32 Index, const FString& Text) { return Processes[Index]->CountLogLines(Text); }
	/** Index of the first log line containing Text (INDEX_NONE when none). */
	int32 FindLog(int32 Index, const FString& Text) { return Processes[Index]->FindLogLine(Text); }

	FSimulation Sim;

private:
	TArray<FSimProcess*> Processes;
	TArray<CSteamID> Users;
};
