/*
 * Builds a simulation with a set of processes for a test and describes its run as text. A seed in
 * the environment takes the place of the default one. The processes are added in the order of
 * their names and share the same options.
 */
#include "SimulationFixture.h"

namespace
{
	TArray<FString> DefaultNames(int32 NumProcesses)
	{
		TArray<FString> Names;
		for (int32 Index = 0; Index < NumProcesses; ++Index)
		{
			// Three processes are named Host, Client1 and Client2.
			Names.Add(Index == 0 ? FString(TEXT("Host")) : FString::Printf(TEXT("Client%d"), Index));
		}
		return Names;
	}
}

FSimulationFixture::FSimulationFixture(int32 NumProcesses, uint64 DefaultSeed, const FSimProcessOptions& Options)
	: Simulation(std::make_unique<FSimulation>(FSimulation::SeedFromEnvironment(DefaultSeed)))
{
	Create(DefaultNames(NumProcesses), Options);
}

FSimulationFixture::FSimulationFixture(const TArray<FString>& Names, uint64 DefaultSeed, const FSimProcessOptions& Options)
	: Simulation(std::make_unique<FSimulation>(FSimulation::SeedFromEnvironment(DefaultSeed)))
{
	Create(Names, Options);
}

void FSimulationFixture::Create(const TArray<FString>& Names, const FSimProcessOptions& Options)
{
	// The simulation owns the processes; the pointers kept here are valid as long as it exists.
	for (const FString& Name : Names) { Processes.Add(&Simulation->AddProcess(Name, Options)); }
}

FString FSimulationFixture::Describe() const
{
	FString Text = FString::Printf(TEXT("seed %llu (replay with TANDEMORA_SEED=%llu), at %.3f s\n"),
		(unsigned long long)Simulation->GetSeed(), (unsigned long long)Simulation->GetSeed(), Simulation->GetElapsed());
	for (const FString& Line : Simulation->GetTraceLines())
	{
		Text += Line;
		Text += TEXT("\n");
	}
	return Text;
}
