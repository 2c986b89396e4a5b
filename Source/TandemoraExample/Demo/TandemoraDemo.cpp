// TandemoraDemo: four players meet online (Steam and EOS, one cross-platform lobby) and play the
// example game's Arena in the simulation through a crashed host and a hand-over, and the timeline
// of what happened is printed as it happens, then each host migration's steps. The run is on the virtual clock, so it takes a moment of real time and the same seed
// always tells the same story; another seed moves the faults. With --svg=FILE the timeline is also drawn as an SVG picture.
//
//   TandemoraDemo [--seed=N] [--svg=FILE]      (or TANDEMORA_SEED=N)
#include "ArenaDemoStory.h"
#include "DemoTimelineSvg.h"
#include "Simulation.h"
#include "Misc/CString.h"
#include "Misc/FileHelper.h"
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace
{
	const char* const Usage = "Usage: TandemoraDemo [--seed=N] [--svg=FILE]\n";

	bool HasPrefix(const char* Arg, const char* Prefix)
	{
		return std::strncmp(Arg, Prefix, std::strlen(Prefix)) == 0;
	}

	/** The seed from "--seed=N" (a decimal number below 2^63), else the environment's or 1; the picture's file from "--svg=FILE". */
	bool ParseArguments(int argc, char** argv, uint64& OutSeed, FString& OutSvgFile)
	{
		OutSeed = FSimulation::SeedFromEnvironment(1);
		const char* const Prefix = "--seed=";
		const char* const SvgPrefix = "--svg=";
		for (int Index = 1; Index < argc; ++Index)
		{
			const char* Arg = argv[Index];
			if (HasPrefix(Arg, SvgPrefix))
			{
				const char* File = Arg + std::strlen(SvgPrefix);
				if (*File == '\0')
				{
					std::fprintf(stderr, "--svg needs a file name.\n%s", Usage);
					return false;
				}
				// The engine would resolve a relative name against a simulated machine's folder: it is
				// meant from where the demo was started.
				std::error_code Error;
				const std::filesystem::path Full = std::filesystem::absolute(std::filesystem::path(File), Error);
				OutSvgFile = UTF8_TO_TCHAR(Error ? File : Full.string().c_str());
				continue;
			}
			if (!HasPrefix(Arg, Prefix))
			{
				std::fprintf(stderr, "Unknown argument: %.64s\n%s", Arg, Usage);
				return false;
			}
			uint64 Seed = 0;
			if (!FSimulation::ParseSeed(Arg + std::strlen(Prefix), Seed))
			{
				std::fprintf(stderr, "The seed must be a decimal number of 1 to 18 digits.\n");
				return false;
			}
			OutSeed = Seed;
		}
		return true;
	}
}

int main(int argc, char** argv)
{
	uint64 Seed = 1;
	FString SvgFile;
	if (!ParseArguments(argc, argv, Seed, SvgFile))
	{
		return 2;
	}

	FArenaDemoOptions Options;
	Options.Seed = Seed;
	std::printf("Tandemora demo, seed %llu: %s opens a lobby and hosts the Arena; %s, %s and %s join from their own machines.\n\n", (unsigned long long)Seed,
		TCHAR_TO_UTF8(*FArenaDemoStory::GetMachineName(0)), TCHAR_TO_UTF8(*FArenaDemoStory::GetMachineName(1)),
		TCHAR_TO_UTF8(*FArenaDemoStory::GetMachineName(2)), TCHAR_TO_UTF8(*FArenaDemoStory::GetMachineName(3)));
	std::printf("      time  machine      what happened\n");

	FArenaDemoStory Story(Options);
	Story.Run([](const FSimTraceEvent& Event) { std::printf("%s\n", TCHAR_TO_UTF8(*Event.ToString())); });

	std::printf("\n%d events in %.0f simulated seconds.\n\nThe story, stage by stage:\n", Story.GetSimulation().GetTrace().Num(), Story.GetSimulation().GetElapsed());
	const TArray<FArenaDemoStage>& Stages = FArenaDemoStory::GetStages();
	const TArray<double> Told = Story.GetStageTimes();
	bool bAllTold = true;
	for (int32 Index = 0; Index < Stages.Num(); ++Index)
	{
		if (Told[Index] >= 0.0)
		{
			std::printf("  %d. %-64s at %8.3f\n", Index + 1, TCHAR_TO_UTF8(Stages[Index].Title), Told[Index]);
		}
		else
		{
			bAllTold = false;
			std::printf("  %d. %-64s not told\n", Index + 1, TCHAR_TO_UTF8(Stages[Index].Title));
		}
	}

	// What each host migration took, step by step.
	for (const FArenaDemoMigration& Migration : Story.GetMigrations())
	{
		const TArray<FString> Lines = FArenaDemoStory::DescribeMigration(Migration);
		for (int32 Line = 0; Line < Lines.Num(); ++Line)
		{
			std::printf(Line == 0 ? "\nHost migration: %s\n" : "  %s\n", TCHAR_TO_UTF8(*Lines[Line]));
		}
	}

	if (!SvgFile.IsEmpty())
	{
		if (!FFileHelper::SaveStringToFile(FDemoTimelineSvg::Write(Story.GetTimeline()), *SvgFile, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM))
		{
			std::fprintf(stderr, "Could not write the picture to %s\n", TCHAR_TO_UTF8(*SvgFile));
			return 1;
		}
		std::printf("\nThe timeline's picture is in %s\n", TCHAR_TO_UTF8(*SvgFile));
	}
	return bAllTold ? 0 : 1;
}
