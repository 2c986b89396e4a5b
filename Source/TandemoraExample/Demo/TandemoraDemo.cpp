// TandemoraDemo: a host and three clients play the example game's Arena in the simulation, and
// the timeline of what happened is printed as it happens. The run is on the virtual clock, so it
// takes a moment of real time and the same seed always tells the same story.
//
//   TandemoraDemo [--seed=N]      (or TANDEMORA_SEED=N)
#include "ArenaDemoStory.h"
#include "Misc/CString.h"
#include <cstdio>
#include <cstring>

namespace
{
	/** The seed from "--seed=N" (a decimal number below 2^63), else the environment's or 1. */
	bool ParseSeed(int argc, char** argv, uint64& OutSeed)
	{
		OutSeed = FSimulation::SeedFromEnvironment(1);
		const char* const Prefix = "--seed=";
		for (int Index = 1; Index < argc; ++Index)
		{
			const char* Arg = argv[Index];
			if (std::strncmp(Arg, Prefix, std::strlen(Prefix)) != 0)
			{
				std::fprintf(stderr, "Unknown argument: %.64s\nUsage: TandemoraDemo [--seed=N]\n", Arg);
				return false;
			}
			const char* Digits = Arg + std::strlen(Prefix);
			const size_t Length = std::strlen(Digits);
			uint64 Seed = 0;
			if (Length == 0 || Length > 18)
			{
				std::fprintf(stderr, "The seed must be a decimal number of 1 to 18 digits.\n");
				return false;
			}
			for (size_t Digit = 0; Digit < Length; ++Digit)
			{
				if (Digits[Digit] < '0' || Digits[Digit] > '9')
				{
					std::fprintf(stderr, "The seed must be a decimal number of 1 to 18 digits.\n");
					return false;
				}
				Seed = Seed * 10 + uint64(Digits[Digit] - '0');
			}
			OutSeed = Seed;
		}
		return true;
	}
}

int main(int argc, char** argv)
{
	uint64 Seed = 1;
	if (!ParseSeed(argc, argv, Seed))
	{
		return 2;
	}

	FArenaDemoOptions Options;
	Options.Seed = Seed;
	std::printf("Tandemora demo, seed %llu: Hana hosts the Arena; Ada, Bram and Cleo join from their own machines.\n\n",
		(unsigned long long)Seed);
	std::printf("      time  machine      what happened\n");

	FArenaDemoStory Story(Options);
	Story.Run([](const FSimTraceEvent& Event) { std::printf("%s\n", *Event.ToString()); });

	std::printf("\n%d events in %.0f simulated seconds.\n", Story.GetSimulation().GetTrace().Num(), Story.GetSimulation().GetElapsed());
	return 0;
}
