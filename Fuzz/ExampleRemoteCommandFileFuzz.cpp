// The remote control's command file, one line of any quoting and white space, run in a game process
// that holds a password box: the line is logged as the module shows it and run by the console.
// Input: the line (a zero byte stands for the password box's path, 0x01 for a secret word; a line
// break ends the input, so the file holds one line).
// Invariant: once the password box holds the secret, no log line of the process shows it.
#include "ExampleRemoteModule.h"
#include "FuzzCheck.h"
#include "FuzzInputReset.h"

#include "Components/EditableTextBox.h"
#include "HAL/FileManager.h"
#include "HAL/MemoryFileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Simulation.h"
#include "SimProcess.h"
#include "UObject/Package.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

namespace
{
	const TCHAR* const Secret = TEXT("Zq7hunterXv");

	/** The module started on the fuzz target's own command file, its poll called once per input. */
	class FFuzzRemote : public FExampleRemoteModule
	{
	public:
		void Poll() { PollCommandFile(0.0f); }
	};

	struct FFuzzWorld
	{
		std::unique_ptr<FSimulation> Simulation;
		FSimProcess* Game = nullptr;
		std::unique_ptr<FMemoryFileManager> CommandFiles;
		FString CommandFile;
		UEditableTextBox* Password = nullptr;
		FFuzzRemote Remote;

		FFuzzWorld()
		{
			Simulation = std::make_unique<FSimulation>(1);
			{
				// The process's own directory on a memory file system when the machine has one, for
				// whatever a console command of an input writes there. The directory goes with the
				// process.
				const char* const Previous = std::getenv("TMPDIR");
				const std::string Saved = Previous != nullptr ? Previous : "";
				std::error_code Error;
				const bool bMemory = std::filesystem::is_directory("/dev/shm", Error) && access("/dev/shm", W_OK) == 0;
				if (bMemory)
				{
					setenv("TMPDIR", "/dev/shm", 1);
				}
				Game = &Simulation->AddProcess(TEXT("Game"));
				if (bMemory && Previous != nullptr)
				{
					setenv("TMPDIR", Saved.c_str(), 1);
				}
				else if (bMemory)
				{
					unsetenv("TMPDIR");
				}
			}
			// The command file every input writes and the module reads and deletes lies in a
			// directory kept in memory: the module's file calls are the same (IFileManager and
			// FFileHelper, answering as the disk does), without a system call each. Every other
			// path is still the disk's.
			const FString CommandDir = FPaths::Combine(Game->GetContext().GetRootDir(), TEXT("RemoteControl"));
			CommandFiles = std::make_unique<FMemoryFileManager>(CommandDir);
			IFileManager::Install(CommandFiles.get());
			CommandFile = FPaths::Combine(CommandDir, TEXT("remote.txt"));
			Game->Execute([&]
			{
				FCommandLine::Set(*FString::Printf(TEXT("-log ExampleRemoteFile=%s"), *CommandFile));
				Remote.StartupModule();
				Password = NewObject<UEditableTextBox>(GetTransientPackage(), TEXT("Password"));
				Password->SetIsPassword(true);
			});
			FUZZ_CHECK(Remote.GetCommandFilePath() == CommandFile && Password != nullptr);
		}

		~FFuzzWorld()
		{
			// The disk again before the memory goes, for whatever the shutdown reads or writes.
			IFileManager::Install(nullptr);
		}
	};

	FFuzzWorld& World()
	{
		static FFuzzWorld Instance;
		return Instance;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	FFuzzWorld& Fuzz = World();
	const FString Path = Fuzz.Password->GetPathName();
	FString Line;
	for (size_t Index = 0; Index < Size && Data[Index] != '\n' && Data[Index] != '\r'; ++Index)
	{
		if (Data[Index] == 0) { Line += Path; }
		else if (Data[Index] == 1) { Line += Secret; }
		else { Line.AppendChar((TCHAR)Data[Index]); }
	}
	Fuzz.Game->Execute([&]
	{
		Fuzz.Password->SetText(FText::FromString(FString()));
		FUZZ_CHECK(FFileHelper::SaveStringToFile(Line, *Fuzz.CommandFile));
		Fuzz.Remote.Poll();
		FUZZ_CHECK(!IFileManager::Get().FileExists(*Fuzz.CommandFile));
	});
	if (Fuzz.Password->GetText().ToString().Contains(Secret, ESearchCase::CaseSensitive))
	{
		for (const FString& Logged : Fuzz.Game->GetLogLines())
		{
			if (Logged.Contains(Secret, ESearchCase::CaseSensitive))
			{
				std::fprintf(stderr, "logged: %s\n", *Logged);
			}
			FUZZ_CHECK(!Logged.Contains(Secret, ESearchCase::CaseSensitive));
		}
	}
	Fuzz.Game->Execute([] { ForgetLoggedLines(); });
	return 0;
}
