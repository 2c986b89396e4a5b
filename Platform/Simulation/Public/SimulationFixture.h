// FSimulationFixture: a simulation with a few processes for scenario tests, without any test
// framework of its own. The first process is "Host", the others "Client1", "Client2", ...
//
//   FSimulationFixture Fixture(3);                       // Host, Client1, Client2, started
//   ASSERT_TRUE(Fixture.RunUntil([&] { return ...; }, 5.0)) << Fixture.Describe();
//   EXPECT_TRUE(Fixture.LogContains(1, TEXT("LogNet: ...")));
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Simulation.h"
#include "Templates/Function.h"
#include <memory>

class FSimulationFixture
{
public:
	/** The seed is TANDEMORA_SEED when set (to replay a failure), else DefaultSeed. */
	explicit FSimulationFixture(int32 NumProcesses, uint64 DefaultSeed = 1, const FSimProcessOptions& Options = FSimProcessOptions());
	FSimulationFixture(const TArray<FString>& Names, uint64 DefaultSeed = 1, const FSimProcessOptions& Options = FSimProcessOptions());

	FSimulation& Sim() { return *Simulation; }
	int32 Num() const { return Processes.Num(); }
	FSimProcess& Process(int32 Index) { return *Processes[Index]; }
	FSimProcess& operator[](int32 Index) { return *Processes[Index]; }
	FSimProcess& Host() { return *Processes[0]; }

	bool RunUntil(TFunction<bool()> Condition, double TimeoutSeconds = 10.0) { return Simulation->RunUntil(std::move(Condition), TimeoutSeconds); }
	void RunFor(double Seconds) { Simulation->RunFor(Seconds); }

	/** A process's log lines (optionally of one category). */
	TArray<FString> Log(int32 Index, const TCHAR* Category = nullptr) const { return Processes[Index]->GetLogLines(Category); }
	bool LogContains(int32 Index, const FString& Text) const { return Processes[Index]->LogContains(Text); }

	/** The seed and the timeline, for a failing assertion's message: the same seed replays the run. */
	FString Describe() const;

private:
	void Create(const TArray<FString>& Names, const FSimProcessOptions& Options);

	std::unique_ptr<FSimulation> Simulation;
	TArray<FSimProcess*> Processes;
};
