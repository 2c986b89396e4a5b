// A listen server and its clients in one simulation: each process runs the engine loop, plays
// "/Game/Maps/NetArena" and records the network failures its engine raises.
//
//   FNetScenario Scenario(3);                 // Host listening, Client1..3 on their own maps
//   ASSERT_TRUE(Scenario.JoinAll()) << Scenario.Describe();
#pragma once

#include "CoreMinimal.h"
#include "Engine/Engine.h"
#include "Engine/EngineBaseTypes.h"
#include "Simulation.h"
#include <memory>
#include <ostream>

/** Readable FString values in test failures. */
inline void PrintTo(const FString& Value, std::ostream* Stream) { *Stream << '"' << *Value << '"'; }

class APlayerController;
class UNetConnection;
class UNetDriver;
class UNetScenarioComponent;
class UWorld;

/** One network failure as a process's engine raised it. */
struct FNetScenarioFailure
{
	ENetworkFailure::Type Type = ENetworkFailure::ConnectionLost;
	FString Error;
	FName DriverName;
	double Time = 0.0;
};

class FNetScenario
{
public:
	static const TCHAR* const MapPath;

	explicit FNetScenario(int32 NumClients, uint64 DefaultSeed = 1);
	~FNetScenario();

	FSimulation& Sim() { return *Simulation; }
	FSimProcess& Host() { return *Processes[0]; }
	FSimProcess& Client(int32 Index) { return *Processes[Index + 1]; }
	int32 NumClients() const { return Processes.Num() - 1; }

	/** The host's address clients travel to ("10.0.0.2:7777"). */
	FString HostAddress() const;
	/** Travels a client to the host (with extra "?option"s). */
	void Join(FSimProcess& Client, const FString& Options = FString());
	/** Every client joins; true once each has its player controller from the host. */
	bool JoinAll(double TimeoutSeconds = 10.0);

	// Reading a process (each runs with that process current).
	UWorld* GetWorld(FSimProcess& Process);
	UNetDriver* GetDriver(FSimProcess& Process);
	/** The process's own player controller (its first local player's). */
	APlayerController* GetLocalController(FSimProcess& Process);
	/** A client's own controller once the host sent it. */
	bool HasJoined(FSimProcess& Client);
	/** The scenario component of the process's own controller. */
	UNetScenarioComponent* GetLocalComponent(FSimProcess& Process);
	/** The host's connection for a client (by the client's unique id). */
	UNetConnection* FindHostConnection(FSimProcess& Client);
	/** The unique net id text each process logs in with: its name. */
	static FString IdTextOf(const FSimProcess& Process) { return Process.GetName(); }

	const TArray<FNetScenarioFailure>& Failures(const FSimProcess& Process) const;
	bool HasFailure(const FSimProcess& Process, ENetworkFailure::Type Type) const;

	/** The seed, the timeline and the failures: for an assertion's message. */
	FString Describe() const;
	/** Every process's log, in process order: what a replay must reproduce. */
	TArray<FString> CollectLogs() const;

private:
	std::unique_ptr<FSimulation> Simulation;
	TArray<FSimProcess*> Processes;
	TMap<FString, TArray<FNetScenarioFailure>> FailuresByProcess;
	/** Processes whose engine loop someone else runs (a global start hook made their engine). */
	TArray<FString> ExternallyRun;
};
