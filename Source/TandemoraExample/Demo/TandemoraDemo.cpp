// TandemoraDemo: four players meet online (Steam and EOS, one cross-platform lobby) and play the
// example game's Arena in the simulation through a crashed host and a hand-over, and the timeline
// of what happened is printed as it happens, then each host migration's steps. The run is on the virtual clock, so it takes a moment of real time and the same seed
// always tells the same story; another seed moves the faults. With --svg=FILE the timeline is also drawn as an SVG picture.
//
//   TandemoraDemo [--seed=N] [--svg=FILE] [--help]      (or TANDEMORA_SEED=N)
//
// TANDEMORA_DEMO_SECONDS=N ends the story N simulated seconds in, so that a test can see the exit
// status of a story whose later stages are not told.
#include "ArenaDemoStory.h"
#include "DemoTimelineSvg.h"
#include "Simulation.h"
#include "Containers/StringConv.h"
#include "Logging/LogText.h"
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
	const char* const Usage =
		"Usage: TandemoraDemo [--seed=N] [--svg=FILE] [--help]\n"
		"  --seed=N    the story's seed, a decimal number of 1 to 18 digits (default: TANDEMORA_SEED, else 1);\n"
		"              the same seed always tells the same story, another moves the host's crash\n"
		"  --svg=FILE  also draws the timeline as an SVG picture into FILE (its folder must exist)\n"
		"  --help      prints this and exits\n"
		"Exit codes: 0 every stage of the story was told; 1 a stage was not told; 2 bad arguments;\n"
		"3 the picture could not be written; 4 the standard output could not be written.\n";

	/** What the command line asks for. */
	struct FDemoArguments
	{
		uint64 Seed = 1;
		std::string SvgFile;
		bool bHelp = false;
	};

	constexpr int ExitStageNotTold = 1;
	constexpr int ExitBadArguments = 2;
	constexpr int ExitPictureNotWritten = 3;
	constexpr int ExitOutputNotWritten = 4;

	/**
	 * Text the user gave, as a message repeats it: at most MaxBytes of it, a cut marked with "...",
	 * and control characters escaped, so that an argument can neither break the message's line nor
	 * steer the terminal.
	 */
	std::string Shown(const std::string& Text, size_t MaxBytes = 4096)
	{
		const bool bCut = Text.size() > MaxBytes;
		const FString Escaped = EscapeForLog(FString(Text.substr(0, MaxBytes).c_str()));
		return std::string(TCHAR_TO_UTF8(*Escaped)) + (bCut ? "..." : "");
	}

	/** The exit code, once everything written to the standard output has reached it; else why not, on stderr. */
	int FinishOutput(int ExitCode)
	{
		errno = 0;
		if (std::fflush(stdout) != 0 || std::ferror(stdout))
		{
			std::fprintf(stderr, "Could not write to the standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
			return ExitOutputNotWritten;
		}
		return ExitCode;
	}

	bool HasPrefix(const char* Arg, const char* Prefix)
	{
		return std::strncmp(Arg, Prefix, std::strlen(Prefix)) == 0;
	}

	/** The arguments; an explicit --seed= wins over TANDEMORA_SEED, which is read only without one. */
	bool ParseArguments(int argc, char** argv, FDemoArguments& Out)
	{
		const char* const SeedPrefix = "--seed=";
		const char* const SvgPrefix = "--svg=";
		bool bSeedGiven = false;
		for (int Index = 1; Index < argc; ++Index)
		{
			const char* Arg = argv[Index];
			if (std::strcmp(Arg, "--help") == 0 || std::strcmp(Arg, "-h") == 0)
			{
				Out.bHelp = true;
			}
			else if (HasPrefix(Arg, SvgPrefix))
			{
				Out.SvgFile = Arg + std::strlen(SvgPrefix);
				if (Out.SvgFile.empty())
				{
					std::fprintf(stderr, "--svg needs a file name.\n%s", Usage);
					return false;
				}
			}
			else if (HasPrefix(Arg, SeedPrefix))
			{
				if (!FSimulation::ParseSeed(Arg + std::strlen(SeedPrefix), Out.Seed))
				{
					std::fprintf(stderr, "The seed must be a decimal number of 1 to 18 digits.\n%s", Usage);
					return false;
				}
				bSeedGiven = true;
			}
			else
			{
				std::fprintf(stderr, "Unknown argument: %s\n%s", Shown(Arg, 64).c_str(), Usage);
				return false;
			}
		}
		if (!bSeedGiven && !Out.bHelp)
		{
			Out.Seed = FSimulation::SeedFromEnvironment(1);
		}
		return true;
	}

	/** The story's length: TANDEMORA_DEMO_SECONDS when set (whole seconds, at most the whole story), else as it is. */
	bool ReadStoryLength(double& InOutSeconds)
	{
		const char* const Text = std::getenv("TANDEMORA_DEMO_SECONDS");
		uint64 Seconds = 0;
		if (Text == nullptr || *Text == '\0')
		{
			return true;
		}
		if (!FSimulation::ParseSeed(Text, Seconds))
		{
			std::fprintf(stderr, "TANDEMORA_DEMO_SECONDS must be a decimal number of 1 to 18 digits (it is \"%s\").\n", Shown(Text, 32).c_str());
			return false;
		}
		InOutSeconds = FMath::Min(InOutSeconds, (double)Seconds);
		return true;
	}

	/**
	 * Whether the picture's file can be written, asked before the story runs: its folder must exist
	 * (none is made) and the file must open for writing. A file that was not there is not left behind.
	 */
	bool CanWritePicture(const std::string& File)
	{
		std::error_code Error;
		const std::filesystem::path Path(File);
		const std::filesystem::path Folder = Path.has_parent_path() ? Path.parent_path() : std::filesystem::path(".");
		if (!std::filesystem::is_directory(Folder, Error))
		{
			std::fprintf(stderr, "Cannot write the picture to %s: the folder %s does not exist.\n", Shown(File).c_str(), Shown(Folder.string()).c_str());
			return false;
		}
		if (std::filesystem::is_directory(Path, Error))
		{
			std::fprintf(stderr, "Cannot write the picture to %s: it is a folder.\n", Shown(File).c_str());
			return false;
		}
		const bool bExisted = std::filesystem::exists(Path, Error);
		std::FILE* Probe = std::fopen(File.c_str(), "ab");
		if (Probe == nullptr)
		{
			std::fprintf(stderr, "Cannot write the picture to %s: %s.\n", Shown(File).c_str(), std::strerror(errno));
			return false;
		}
		std::fclose(Probe);
		if (!bExisted)
		{
			std::filesystem::remove(Path, Error);
		}
		return true;
	}

	/** Writes the picture whole; false (and why, on stderr) if any of it could not be written. */
	bool WritePicture(const std::string& File, const FString& Svg)
	{
		const FTCHARToUTF8 Text(*Svg);
		errno = 0;
		std::FILE* Out = std::fopen(File.c_str(), "wb");
		bool bWritten = Out != nullptr && std::fwrite(Text.Get(), 1, Text.Length(), Out) == (size_t)Text.Length();
		const int WriteError = errno;
		bWritten = Out != nullptr && std::fclose(Out) == 0 && bWritten;
		if (!bWritten)
		{
			std::fprintf(stderr, "Could not write the picture to %s: %s\n", Shown(File).c_str(), std::strerror(WriteError != 0 ? WriteError : errno));
		}
		return bWritten;
	}
}

int main(int argc, char** argv)
{
	FDemoArguments Arguments;
	if (!ParseArguments(argc, argv, Arguments))
	{
		return ExitBadArguments;
	}
	if (Arguments.bHelp)
	{
		std::printf("%s", Usage);
		return FinishOutput(0);
	}
	FArenaDemoOptions Options;
	if (!ReadStoryLength(Options.RunSeconds))
	{
		return ExitBadArguments;
	}
	if (!Arguments.SvgFile.empty() && !CanWritePicture(Arguments.SvgFile))
	{
		return ExitPictureNotWritten;
	}
	const uint64 Seed = Arguments.Seed;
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

	if (!Arguments.SvgFile.empty())
	{
		if (!WritePicture(Arguments.SvgFile, FDemoTimelineSvg::Write(Story.GetTimeline())))
		{
			return FinishOutput(ExitPictureNotWritten);
		}
		std::printf("\nThe timeline's picture is in %s\n", Shown(Arguments.SvgFile).c_str());
	}
	return FinishOutput(bAllTold ? 0 : ExitStageNotTold);
}
