// The remote control in a running game: a command file in the process's own folder, polled,
// run once in order and deleted; the two widget commands; and passwords kept out of the log.
#include "ExampleRemoteModule.h"
#include "RemoteTestWidgets.h"

#include "Components/CheckBox.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "HAL/IConsoleManager.h"
#include "HAL/PlatformMisc.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "SimulationFixture.h"
#include "UObject/Package.h"
#include <gtest/gtest.h>

namespace
{
	/** What the test's "Test.Record" command saw: its arguments and the world it ran in. */
	struct FRecordedCommand
	{
		TArray<FString> Args;
		UWorld* World = nullptr;
	};

	// Drives one simulated game through the command file, as an outside driver would. A test calls
	// StartGame, writes lines with WriteCommands, lets Poll run the frames, then checks Recorded,
	// the widgets, the log and whether the file is still there. Whatever touches the game's own
	// objects or files goes through Game->Execute.
	class ExampleRemoteTest : public ::testing::Test
	{
	protected:
		/** One game process; with bRemote, started with the option naming remote.txt in its own folder. */
		void StartGame(bool bRemote = true)
		{
			FSimProcessOptions Options;
			// The process is added unstarted because the module reads its command line once, in
			// StartupModule. An option set after Start would leave the module inert.
			Options.bStartOnAdd = false;
			Game = &Sim.AddProcess(TEXT("Game"), Options);
			CommandFile = FPaths::Combine(Game->GetContext().GetRootDir(), TEXT("remote.txt"));
			if (bRemote) { Game->Execute([&] { FCommandLine::Set(*FString::Printf(TEXT("-log ExampleRemoteFile=%s"), *CommandFile)); }); }
			Game->Start();
			Game->Execute([&] {
				IConsoleManager::Get().RegisterConsoleCommand(TEXT("Test.Record"), TEXT("Records its arguments"),
					FConsoleCommandWithWorldAndArgsDelegate::CreateLambda([this](const TArray<FString>& Args, UWorld* World) {
						// Each call is appended, so Recorded shows both how often lines ran and in
						// what order.
						Recorded.Add(FRecordedCommand{ Args, World });
					}));
			});
		}

		void WriteCommands(const FString& Text)
		{
			// A failed save ends only this lambda: the test is marked as failed, but its body
			// carries on.
			Game->Execute([&] { ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *CommandFile)); });
		}

		bool CommandFileExists()
		{
			return Game->Execute([&] { return IFileManager::Get().FileExists(*CommandFile); });
		}

		TArray<FString> RecordedFirstArgs() const
		{
			TArray<FString> Firsts;
			// A call without arguments adds an empty string, so index N here is still the Nth
			// recorded command.
			for (const FRecordedCommand& Command : Recorded) { Firsts.Add(Command.Args.Num() > 0 ? Command.Args[0] : FString()); }
			return Firsts;
		}

		/** A password box named Password, in the game's process. */
		UEditableTextBox* NewPasswordBox()
		{
			return Game->Execute([] {
				UEditableTextBox* Box = NewObject<UEditableTextBox>(GetTransientPackage(), TEXT("Password"));
				Box->SetIsPassword(true);
				return Box;
			});
		}

		/** Runs one poll's worth of frames. */
		void Poll() { Sim.RunFor(FExampleRemoteModule::PollIntervalSeconds + 0.05); }

		TArray<FString> RemoteLog() const { return Game->GetLogLines(TEXT("LogExampleRemote")); }

		FSimulation Sim{ FSimulation::SeedFromEnvironment(1) };
		// Null until StartGame, which therefore has to come before the helpers that reach into the
		// process.
		FSimProcess* Game = nullptr;
		FString CommandFile;
		TArray<FRecordedCommand> Recorded;
	};
}

TEST_F(ExampleRemoteTest, CommandsRunOnceInFileOrderAndTheFileIsGone)
{
	StartGame();
	// Five lines, of which one is empty and one holds only spaces: three commands are left to run.
	WriteCommands(TEXT("Test.Record first\n\n   \nTest.Record second with words\n  Test.Record   third  \n"));
	Poll();
	EXPECT_FALSE(CommandFileExists());
	ASSERT_EQ(Recorded.Num(), 3);
	const TArray<FString> Expected = { TEXT("first"), TEXT("second"), TEXT("third") };
	EXPECT_EQ(RecordedFirstArgs(), Expected);
	// The words after the command arrive as separate arguments: "second", "with" and "words".
	EXPECT_EQ(Recorded[1].Args.Num(), 3);
	// Lines run and are logged as written, spaces kept; blank ones are skipped.
	const TArray<FString> Log = RemoteLog();
	ASSERT_EQ(Log.Num(), 3);
	// The line's own two leading spaces follow the one after the colon, so three are expected
	// there.
	EXPECT_TRUE(Log[2].EndsWith(TEXT("Remote command:   Test.Record   third  ")));
	// With the file gone, another poll has nothing to load, and the count stays at three.
	Poll();
	EXPECT_EQ(Recorded.Num(), 3);
}

TEST_F(ExampleRemoteTest, ACommandThatWritesANewFileHasItRunByTheNextPoll)
{
	StartGame();
	Game->Execute([&] {
		IConsoleManager::Get().RegisterConsoleCommand(TEXT("Test.WriteNext"), TEXT("Writes the next command file"),
			FConsoleCommandDelegate::CreateLambda([this] { FFileHelper::SaveStringToFile(TEXT("Test.Record next"), *CommandFile); }));
	});
	// The writing command comes first on purpose. The old file is deleted before any line runs, so
	// the new one at the same path survives, and the second line still runs from the lines already
	// loaded.
	WriteCommands(TEXT("Test.WriteNext\nTest.Record now"));
	Poll();
	EXPECT_EQ(RecordedFirstArgs(), TArray<FString>({ TEXT("now") }));
	// This is the file written by Test.WriteNext, not the one this poll has read.
	EXPECT_TRUE(CommandFileExists());
	Poll();
	EXPECT_EQ(RecordedFirstArgs(), TArray<FString>({ TEXT("now"), TEXT("next") }));
	EXPECT_FALSE(CommandFileExists());
}

TEST_F(ExampleRemoteTest, CommandsRunInTheWorldOfTheLastGameContext)
{
	StartGame();
	UWorld* Second = nullptr;
	Game->Execute([&] {
		FWorldContext& Editor = GEngine->CreateNewWorldContext(EWorldType::Editor);
		// The Editor context does have a world, so only its type can rule it out.
		Editor.SetCurrentWorld(NewObject<UWorld>(CreatePackage(TEXT("/Game/Maps/EditorOnly")), TEXT("EditorOnly")));
		FWorldContext& Game2 = GEngine->CreateNewWorldContext(EWorldType::Game);
		Second = NewObject<UWorld>(CreatePackage(TEXT("/Game/Maps/Second")), TEXT("Second"));
		Game2.SetCurrentWorld(Second);
		// A later Game context without a world does not count.
		GEngine->CreateNewWorldContext(EWorldType::Game);
	});
	WriteCommands(TEXT("Test.Record world"));
	Poll();
	ASSERT_EQ(Recorded.Num(), 1);
	EXPECT_EQ(Recorded[0].World, Second);
}

TEST_F(ExampleRemoteTest, SetTextFindsSubclassesJoinsWordsAndWarnsForOtherClasses)
{
	StartGame();
	URemoteTestTextBox* Name = nullptr;
	UCheckBox* Remember = nullptr;
	Game->Execute([&] {
		Name = NewObject<URemoteTestTextBox>(GetTransientPackage(), TEXT("PlayerName"));
		Remember = NewObject<UCheckBox>(GetTransientPackage(), TEXT("Remember"));
	});
	const FString NamePath = Name->GetPathName();
	const FString RememberPath = Remember->GetPathName();
	// The second line names an object that exists but is a check box. The lookup is by class as
	// well as path, so it fails just as for a path that names nothing.
	WriteCommands(FString::Printf(TEXT("ExampleRemote.SetText %s a b c\nExampleRemote.SetText %s x\n"), *NamePath, *RememberPath));
	Poll();
	EXPECT_EQ(Name->GetText().ToString(), FString(TEXT("a b c")));
	EXPECT_TRUE(Game->LogContains(TEXT("Set PlayerName to a b c")));
	EXPECT_TRUE(Game->LogContains(FString::Printf(TEXT("Warning: No text box %s"), *RememberPath)));

	// A path without text is a valid command that empties the box, as there are no words to join.
	// The bare command has no path either and returns without doing anything.
	WriteCommands(FString::Printf(TEXT("ExampleRemote.SetText %s\nExampleRemote.SetText"), *NamePath));
	Poll();
	EXPECT_EQ(Name->GetText().ToString(), FString());
}

TEST_F(ExampleRemoteTest, SetCheckedTicksOnlyForOneOrTrue)
{
	StartGame();
	UCheckBox* Box = nullptr;
	Game->Execute([&] { Box = NewObject<UCheckBox>(GetTransientPackage(), TEXT("Ready")); });
	const FString Path = Box->GetPathName();
	struct FCase { const TCHAR* Value; bool bChecked; };
	// Only the first word after the path counts, so "True extra words" ticks the box. Letter case
	// is ignored for "true", and other words or numbers untick.
	const FCase Cases[] = { { TEXT("1"), true }, { TEXT("0"), false }, { TEXT("true"), true }, { TEXT("yes"), false },
		{ TEXT("TRUE"), true }, { TEXT("2"), false }, { TEXT("True extra words"), true } };
	for (const FCase& Case : Cases)
	{
		// The box starts in the opposite state, so a command that did nothing could not pass.
		Box->SetIsChecked(!Case.bChecked);
		WriteCommands(FString::Printf(TEXT("ExampleRemote.SetChecked %s %s"), *Path, Case.Value));
		Poll();
		EXPECT_EQ(Box->IsChecked(), Case.bChecked) << Case.Value;
	}
	EXPECT_TRUE(Game->LogContains(TEXT("Set Ready to checked")));
	EXPECT_TRUE(Game->LogContains(TEXT("Set Ready to unchecked")));

	// With only a path nothing happens; an unknown path warns.
	Box->SetIsChecked(true);
	// The first line has one argument where two are needed, and must leave the ticked box as it is
	// rather than untick it.
	WriteCommands(FString::Printf(TEXT("ExampleRemote.SetChecked %s\nExampleRemote.SetChecked /Game/UI.Nothing 1"), *Path));
	Poll();
	EXPECT_TRUE(Box->IsChecked());
	EXPECT_TRUE(Game->LogContains(TEXT("Warning: No check box /Game/UI.Nothing")));
}

TEST_F(ExampleRemoteTest, APasswordIsNeverLoggedInTheClear)
{
	StartGame();
	UEditableTextBox* Password = NewPasswordBox();
	WriteCommands(FString::Printf(TEXT("ExampleRemote.SetText %s hunter2 and more"), *Password->GetPathName()));
	Poll();
	EXPECT_EQ(Password->GetText().ToString(), FString(TEXT("hunter2 and more")));
	// The whole log of the process is searched, not just this module's category, so a line logged
	// by the console or the engine would be caught too.
	for (const FString& Line : Game->GetLogLines()) { EXPECT_FALSE(Line.Contains(TEXT("hunter2"))) << *Line; }
	// All three words are replaced by one mask of fixed length. The path stays readable, so the
	// log still tells which box was set.
	EXPECT_TRUE(Game->LogContains(FString::Printf(TEXT("Remote command: ExampleRemote.SetText %s ********"), *Password->GetPathName())));
	// The handler logs a second line of its own, which has to be masked separately from the line
	// logged before the command runs.
	EXPECT_TRUE(Game->LogContains(TEXT("Set Password to ********")));
}

TEST_F(ExampleRemoteTest, APasswordInEveryFormTheConsoleReadsStaysOutOfTheLog)
{
	StartGame();
	UEditableTextBox* Password = NewPasswordBox();
	const FString Path = Password->GetPathName();
	struct FCase
	{
		const TCHAR* Name;
		/** The line, with %s for the box's path. */
		const TCHAR* Line;
		// The part that must not show up in the log. It differs from row to row because lines of
		// earlier rows are searched again, and a shared word would not tell which row leaked it.
		const TCHAR* Secret;
		// What the box must hold afterwards. It proves that the console really accepted this
		// spelling, so the missing secret is not just a command that never ran.
		const TCHAR* Text;
	};
	// Each row spells the same command in another way that the console accepts. The mask depends
	// on SetTextPathEnd splitting the line exactly as the console does: a form it failed to
	// recognise would be logged as an ordinary line, text included.
	const FCase Cases[] = {
		{ TEXT("quoted command"), TEXT("\"ExampleRemote.SetText\" %s hunter3"), TEXT("hunter3"), TEXT("hunter3") },
		{ TEXT("quoted path"), TEXT("ExampleRemote.SetText \"%s\" hunter4"), TEXT("hunter4"), TEXT("hunter4") },
		{ TEXT("vertical tabs"), TEXT("ExampleRemote.SetText\v%s\vhunter5"), TEXT("hunter5"), TEXT("hunter5") },
		{ TEXT("form feed"), TEXT("ExampleRemote.SetText\f%s hunter6"), TEXT("hunter6"), TEXT("hunter6") },
		{ TEXT("quoted text"), TEXT("ExampleRemote.SetText %s \"hunter7 said\""), TEXT("hunter7"), TEXT("hunter7 said") },
		{ TEXT("tabs, lower case"), TEXT("exampleremote.settext\t%s\thunter8"), TEXT("hunter8"), TEXT("hunter8") },
		{ TEXT("padded"), TEXT("  ExampleRemote.SetText   %s    hunter9  "), TEXT("hunter9"), TEXT("hunter9") },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Emptied first, so that text left by the row before cannot pass for this row's result.
		Game->Execute([&] { Password->SetText(FText::FromString(FString())); });
		WriteCommands(FString::Printf(Case.Line, *Path));
		Poll();
		EXPECT_EQ(Password->GetText().ToString(), FString(Case.Text));
		for (const FString& Line : Game->GetLogLines()) { EXPECT_FALSE(Line.Contains(Case.Secret)) << *Line; }
	}
	// The vertical tab before the path belongs to the part that is kept and appears as \v. The one
	// after the path is cut off with the text, and a plain space precedes the mask.
	EXPECT_TRUE(Game->LogContains(FString::Printf(TEXT("Remote command: ExampleRemote.SetText\\v%s ********"), *Path)));
}

TEST_F(ExampleRemoteTest, TheTextForABoxThatCannotBeFoundIsMasked)
{
	StartGame();
	URemoteTestTextBox* Name = nullptr;
	Game->Execute([&] { Name = NewObject<URemoteTestTextBox>(GetTransientPackage(), TEXT("PlayerName")); });
	// The first path names no object, so whether it is a password box cannot be known and its text
	// is hidden. The second names an ordinary box, which shows that masking is not simply applied
	// to every SetText.
	WriteCommands(FString::Printf(TEXT("ExampleRemote.SetText /Game/UI/Login.Login:Password hunter10\nExampleRemote.SetText %s Ada"), *Name->GetPathName()));
	Poll();
	for (const FString& Line : Game->GetLogLines()) { EXPECT_FALSE(Line.Contains(TEXT("hunter10"))) << *Line; }
	EXPECT_TRUE(Game->LogContains(TEXT("Remote command: ExampleRemote.SetText /Game/UI/Login.Login:Password ********")));
	// The warning repeats only the path, never the text that was meant for the box.
	EXPECT_TRUE(Game->LogContains(TEXT("Warning: No text box /Game/UI/Login.Login:Password")));
	// A box that is there and is no password box shows its text.
	EXPECT_TRUE(Game->LogContains(FString::Printf(TEXT("Remote command: ExampleRemote.SetText %s Ada"), *Name->GetPathName())));
}

TEST_F(ExampleRemoteTest, ControlCharactersOfALineAreLoggedEscaped)
{
	StartGame();
	UEditableTextBox* Name = Game->Execute([] { return NewObject<UEditableTextBox>(GetTransientPackage(), TEXT("PlayerName")); });
	// U+0085 in UTF-8, split where a hexadecimal escape would swallow the letters after it; then
	// what the commands log of their own: the text set, and paths they cannot find.
	WriteCommands(TEXT("Test.Record \x1B[2Jfake\x01\x7F\xC2\x85" "end\fnext Åsa\n")
		+ FString::Printf(TEXT("ExampleRemote.SetText %s Ada\x1B[2J\n"), *Name->GetPathName())
		+ TEXT("ExampleRemote.SetText /Game/UI.Gone\x1B[2J x\nExampleRemote.SetChecked /Game/UI.Gone\x1B[2J 1"));
	Poll();
	ASSERT_EQ(Recorded.Num(), 1);
	// Of the control characters only the form feed separates words here. The arguments are
	// everything up to "end", then "next", then "Åsa".
	EXPECT_EQ(Recorded[0].Args.Num(), 3);
	// The letter Å is not a control character and stays as it is, while U+0085 is escaped as one
	// character and not as two bytes.
	EXPECT_TRUE(Game->LogContains(TEXT("Remote command: Test.Record \\x1B[2Jfake\\x01\\x7F\\u0085end\\fnext Åsa")));
	// This line and the next two come from the command handlers, which escape their own messages
	// independently of LineForLog.
	EXPECT_TRUE(Game->LogContains(TEXT("Set PlayerName to Ada\\x1B[2J")));
	EXPECT_TRUE(Game->LogContains(TEXT("No text box /Game/UI.Gone\\x1B[2J")));
	EXPECT_TRUE(Game->LogContains(TEXT("No check box /Game/UI.Gone\\x1B[2J")));
	for (const FString& Line : RemoteLog())
	{
		for (int32 Index = 0; Index < Line.Len(); ++Index)
		{
			const uint8 Char = (uint8)Line[Index];
			// The text is checked as UTF-8 bytes. U+0080 to U+009F are encoded as C2 followed by
			// 80 to 9F, so C2 85 is refused, while the C3 85 of Å passes. A C2 at the very end has
			// no following byte to look at.
			EXPECT_FALSE(Char < 0x20 || Char == 0x7F || (Char == 0xC2 && Index + 1 < Line.Len() && (uint8)Line[Index + 1] <= 0x9F)) << *Line;
		}
	}
}

TEST_F(ExampleRemoteTest, ALineIsLoggedAsFarAsItRunsUpToItsFirstNul)
{
	StartGame();
	UEditableTextBox* Password = NewPasswordBox();
	const FString Path = Password->GetPathName();
	struct FCase
	{
		const TCHAR* Name;
		/** The line: Before, a NUL, then After. */
		FString Before;
		// Must neither run nor be logged, since the console stops reading at the NUL.
		FString After;
		/** The log line of what runs. */
		FString Logged;
		/** What the line's command then saw: Test.Record's first argument, or the password box's text. */
		FString Ran;
	};
	// In the second row the NUL directly follows the path, so the command has no text: the box is
	// emptied and there is nothing to mask. In the third the console sees only "hunt", which is
	// set and masked, and "er12 more" is dropped.
	const FCase Cases[] = {
		{ TEXT("a command's tail"), TEXT("Test.Record before"), TEXT("after tail"), TEXT("Remote command: Test.Record before"), TEXT("before") },
		{ TEXT("a password box's text after its path"), TEXT("ExampleRemote.SetText ") + Path, TEXT(" hunter11"), TEXT("Remote command: ExampleRemote.SetText ") + Path, FString() },
		{ TEXT("a password cut in two"), TEXT("ExampleRemote.SetText ") + Path + TEXT(" hunt"), TEXT("er12 more"),
			TEXT("Remote command: ExampleRemote.SetText ") + Path + TEXT(" ********"), TEXT("hunt") },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Recorded.Reset();
		// A starting text that no row expects, so the empty result of the second row can only come
		// from the command.
		Game->Execute([&] { Password->SetText(FText::FromString(TEXT("unchanged"))); });
		// The log keeps growing across the rows, so this count is also the index of the first line
		// that the coming poll writes.
		const int32 LinesBefore = RemoteLog().Num();
		WriteCommands(Case.Before + FString::Chr('\0') + Case.After);
		Poll();
		const TArray<FString> Log = RemoteLog();
		ASSERT_GT(Log.Num(), LinesBefore);
		EXPECT_TRUE(Log[LinesBefore].EndsWith(Case.Logged)) << *Log[LinesBefore];
		for (const FString& Line : Game->GetLogLines())
		{
			// The leading space of " hunter11" is trimmed so that the word is found whatever
			// stands before it.
			EXPECT_FALSE(Line.Contains(Case.After.TrimStart())) << *Line;
			// An escaped NUL in the log would mean that the line was escaped before it was cut.
			EXPECT_FALSE(Line.Contains(TEXT("\\x00"))) << *Line;
		}
		if (Case.Before.StartsWith(TEXT("Test.Record")))
		{
			EXPECT_EQ(RecordedFirstArgs(), TArray<FString>({ Case.Ran }));
		}
		else
		{
			EXPECT_EQ(Password->GetText().ToString(), Case.Ran);
		}
	}
}

TEST_F(ExampleRemoteTest, AFileThatCannotBeDeletedHidesNoOtherFile)
{
	StartGame();
	WriteCommands(TEXT("Test.Record abc"));
	// The module's delete does not override the read-only flag, so it fails and the file stays.
	Game->Execute([&] { IFileManager::Get().SetReadOnly(*CommandFile, true); });
	Poll();
	Poll();
	// Two polls saw the file, but the second found the lines it had remembered and skipped them.
	EXPECT_EQ(RecordedFirstArgs(), TArray<FString>({ TEXT("abc") }));

	// Lines that differ only in letter case are other commands.
	Game->Execute([&] {
		// The flag is lifted just for the rewrite. No poll runs in between, so the module only
		// sees the new contents, again undeletable.
		IFileManager::Get().SetReadOnly(*CommandFile, false);
		FFileHelper::SaveStringToFile(TEXT("Test.Record ABC"), *CommandFile);
		IFileManager::Get().SetReadOnly(*CommandFile, true);
	});
	Poll();
	EXPECT_EQ(RecordedFirstArgs(), TArray<FString>({ TEXT("abc"), TEXT("ABC") }));

	// The driver takes the stuck file away; a later, deletable file with the same line runs.
	Game->Execute([&] {
		IFileManager::Get().SetReadOnly(*CommandFile, false);
		IFileManager::Get().Delete(*CommandFile);
	});
	// This poll finds no file and forgets the remembered lines. Without it the next file, holding
	// the same line, would be taken for the stuck one and deleted without running.
	Poll();
	WriteCommands(TEXT("Test.Record ABC"));
	Poll();
	EXPECT_EQ(RecordedFirstArgs(), TArray<FString>({ TEXT("abc"), TEXT("ABC"), TEXT("ABC") }));
	EXPECT_FALSE(CommandFileExists());
}

TEST_F(ExampleRemoteTest, AFileThatCannotBeDeletedRunsOnceUntilItChanges)
{
	StartGame();
	WriteCommands(TEXT("Test.Record stuck"));
	Game->Execute([&] { IFileManager::Get().SetReadOnly(*CommandFile, true); });
	Poll();
	Poll();
	Poll();
	EXPECT_EQ(RecordedFirstArgs(), TArray<FString>({ TEXT("stuck") }));
	int32 Warnings = 0;
	for (const FString& Line : RemoteLog()) { Warnings += Line.Contains(TEXT("Could not delete the command file")) ? 1 : 0; }
	// The warning belongs to the first run only; the later polls return before reaching it.
	EXPECT_EQ(Warnings, 1);

	// New contents run again, once.
	Game->Execute([&] {
		IFileManager::Get().SetReadOnly(*CommandFile, false);
		FFileHelper::SaveStringToFile(TEXT("Test.Record changed"), *CommandFile);
		IFileManager::Get().SetReadOnly(*CommandFile, true);
	});
	Poll();
	Poll();
	EXPECT_EQ(RecordedFirstArgs(), TArray<FString>({ TEXT("stuck"), TEXT("changed") }));
	// Only the flag changes here, not the contents. The next poll can delete the file, but must
	// not run its line again, so the count below stays at two.
	Game->Execute([&] { IFileManager::Get().SetReadOnly(*CommandFile, false); });
	Poll();
	EXPECT_FALSE(CommandFileExists());
	EXPECT_EQ(Recorded.Num(), 2);

	// That deletion ended the skip: a new file with the same line, written before the next poll, runs.
	WriteCommands(TEXT("Test.Record changed"));
	// The successful deletion cleared the remembered state by itself, so no poll without a file is
	// needed in between, unlike in the test above.
	Poll();
	EXPECT_EQ(RecordedFirstArgs(), TArray<FString>({ TEXT("stuck"), TEXT("changed"), TEXT("changed") }));
	EXPECT_FALSE(CommandFileExists());
}

TEST_F(ExampleRemoteTest, WithoutTheOptionNothingIsRegisteredAndNothingPolls)
{
	StartGame(false);
	EXPECT_FALSE(Game->Execute([] { return IConsoleManager::Get().IsNameRegistered(TEXT("ExampleRemote.SetText")); }));
	EXPECT_FALSE(Game->Execute([] { return IConsoleManager::Get().IsNameRegistered(TEXT("ExampleRemote.SetChecked")); }));
	// Test.Record is registered even without the option, so an empty record means that the file
	// was not read, not that the command was unknown.
	WriteCommands(TEXT("Test.Record never"));
	Poll();
	Poll();
	EXPECT_TRUE(CommandFileExists());
	EXPECT_EQ(Recorded.Num(), 0);
}

TEST_F(ExampleRemoteTest, ShutDownRemovesTheCommandsAndThePoll)
{
	StartGame();
	EXPECT_TRUE(Game->Execute([] { return IConsoleManager::Get().IsNameRegistered(TEXT("ExampleRemote.SetText")); }));
	EXPECT_EQ(Game->Execute([] { return FString(IConsoleManager::Get().FindConsoleObject(TEXT("ExampleRemote.SetChecked"))->GetHelp()); }),
		FString(TEXT("ExampleRemote.SetChecked <CheckBox path> <0|1>")));
	// Unloading calls ShutdownModule, which removes the ticker and both commands. They hold raw
	// pointers to the module, so none may outlive it.
	Game->Execute([] { FModuleManager::Get().UnloadModule(TEXT("ExampleRemote")); });
	EXPECT_FALSE(Game->Execute([] { return IConsoleManager::Get().IsNameRegistered(TEXT("ExampleRemote.SetText")); }));
	EXPECT_FALSE(Game->Execute([] { return IConsoleManager::Get().IsNameRegistered(TEXT("ExampleRemote.SetChecked")); }));
	WriteCommands(TEXT("Test.Record after"));
	Poll();
	// A poll that was still running would have deleted the file, so its presence shows that the
	// ticker is gone.
	EXPECT_TRUE(CommandFileExists());
}
