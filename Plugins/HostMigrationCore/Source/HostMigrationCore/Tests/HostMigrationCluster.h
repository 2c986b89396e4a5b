// FHostMigrationCluster: a listen server and N clients in one simulation, joined over the IP net
// driver on the module's test map, with the test lobby they all read. Every process runs the
// engine loop; its player's id text is its process name ("Host", "Client1", ...). The helpers
// change the host's world between passes and read each process's host-migration state.
//
//   FHostMigrationCluster Cluster(3);
//   ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
//   Cluster.SpawnCrates(40, 512);
//   ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
#pragma once

#include "CoreMinimal.h"
#include "HostMigrationTestLobby.h"
#include "SimProcess.h"
#include "Simulation.h"
#include <memory>
#include <string>

class AActor;
class APlayerController;
class ATestStreamCrate;
class UHostMigrationAdapter_TestLobby;
class UHostMigrationSubsystem;
class UWorld;
struct FHostMigrationSubsystemState;

class FHostMigrationCluster
{
public:
	static const TCHAR* const MapPath;
	/** The Game configuration section of the settings. */
	static const TCHAR* const SettingsSection;
	/** The test lobby adapter's class path. */
	static const TCHAR* const TestLobbyAdapterPath;

	/**
	 * ExtraSettings: "Key=Value" lines for the settings section; bTestLobby: the test lobby adapter,
	 * else the default choice; EngineIni: every process's Engine configuration.
	 */
	explicit FHostMigrationCluster(int32 NumClients, const FString& ExtraSettings = FString(), bool bTestLobby = true, uint64 DefaultSeed = 11,
		const FString& EngineIni = FString());
	~FHostMigrationCluster();

	FSimulation& Sim() { return *Simulation; }
	FHostMigrationTestLobby& Lobby() { return TestLobby; }
	FSimProcess& Host() { return *Processes[0]; }
	FSimProcess& Client(int32 Index) { return *Processes[Index + 1]; }
	int32 NumClients() const { return Processes.Num() - 1; }
	TArray<FSimProcess*> Clients() const;

	/** Every client joins; true once each has its controller and the host has a client component for it. */
	bool JoinAll(double TimeoutSeconds = 10.0);
	/**
	 * A match under way: every client joins, the host measures Pings for them (one per client, in
	 * order), spawns NumCrates crates of 32 bytes, and every client holds the host's state.
	 */
	bool StartMatch(const TArray<float>& Pings, int32 NumCrates = 0);
	/** Runs until every client is joined, without travelling anyone. */
	bool RunUntilJoined(double TimeoutSeconds = 10.0);
	/** Travels one client to the host. */
	void Join(FSimProcess& Client);
	FString HostAddress() const;

	/** Runs Function with Process current. */
	template <typename FunctionType>
	decltype(auto) On(FSimProcess& Process, FunctionType&& Function)
	{
		return Process.Execute(std::forward<FunctionType>(Function));
	}

	// Reading a process (call inside On, or let these enter it).
	static UWorld* WorldOf();
	static UHostMigrationSubsystem* SubsystemOf();
	UHostMigrationSubsystem* Subsystem(FSimProcess& Process);
	UHostMigrationAdapter_TestLobby* Adapter(FSimProcess& Process);
	FHostMigrationSubsystemState& State(FSimProcess& Process);
	/** The host's controller of a client, by the client's process name. */
	APlayerController* HostControllerOf(FSimProcess& Client);

	// Changing the host's world.
	/** Spawns Count crates with StateBytes each, of seeded random bytes (else zeros, which compress well). */
	void SpawnCrates(int32 Count, int32 StateBytes, bool bRandomBytes = true);
	/** Changes the value of the first Count crates. */
	void ChangeCrates(int32 Count);
	void DestroyCrate(int32 Index);
	TArray<ATestStreamCrate*> HostCrates();
	/** The values of the crates in Process's world, sorted. */
	TArray<int32> CrateValues(FSimProcess& Process);

	// The stream.
	/** Whether the client holds the host's current state: the same sequence and state hash. */
	bool IsSynced(FSimProcess& Client);
	/** Runs until every client holds the host's current state. */
	bool RunUntilSynced(double TimeoutSeconds);

	/** The seed and the processes' host-migration state: for an assertion's message. */
	std::string Describe();

private:
	std::unique_ptr<FSimulation> Simulation;
	FHostMigrationTestLobby TestLobby;
	TArray<FSimProcess*> Processes;
	FSimRandom Random;
};
