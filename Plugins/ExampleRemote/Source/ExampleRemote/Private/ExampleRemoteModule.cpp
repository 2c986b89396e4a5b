// The remote-control module: start-up and shut-down, the command-file poll, and the two widget commands.
#include "ExampleRemoteModule.h"

#include "Components/CheckBox.h"
#include "Components/EditableTextBox.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "HAL/IConsoleManager.h"
#include "Logging/LogText.h"
#include "Misc/CString.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Parse.h"
#include "Modules/ModuleManager.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY(LogExampleRemote);

IMPLEMENT_MODULE(FExampleRemoteModule, ExampleRemote)

namespace
{
	const TCHAR* const SetTextName = TEXT("ExampleRemote.SetText");
	const TCHAR* const SetCheckedName = TEXT("ExampleRemote.SetChecked");
	const TCHAR* const SetTextHelp = TEXT("ExampleRemote.SetText <EditableTextBox path> <text>");
	const TCHAR* const SetCheckedHelp = TEXT("ExampleRemote.SetChecked <CheckBox path> <0|1>");

	/** The world commands run in: that of the last Game world context that has one. */
	UWorld* ChooseCommandWorld()
	{
		UWorld* Chosen = nullptr;
		for (const FWorldContext& Context : GEngine->GetWorldContexts())
		{
			if (Context.WorldType == EWorldType::Game && Context.World() != nullptr) { Chosen = Context.World(); }
		}
		return Chosen;
	}

	/** What of a line the console runs: it reads the line as C text, so up to its first NUL. */
	FString RunnableText(const FString& Line)
	{
		return Line.Left(FCString::Strlen(*Line));
	}

	/**
	 * Where the text of a SetText line starts to be hidden: the end of its path, with the path in
	 * OutPath; INDEX_NONE for any other line and for one without text. The line is read as the
	 * console reads the line it runs, so quotes and every kind of white space mean the same here.
	 */
	int32 SetTextPathEnd(const FString& Line, FString& OutPath)
	{
		const TCHAR* Stream = *Line;
		FString Command;
		if (!FParse::Token(Stream, Command, false) || !Command.Equals(SetTextName, ESearchCase::IgnoreCase) || !FParse::Token(Stream, OutPath, false))
		{
			return INDEX_NONE;
		}
		const int32 PathEnd = (int32)(Stream - *Line);
		FString Word;
		return FParse::Token(Stream, Word, false) ? PathEnd : INDEX_NONE;
	}

	/** Lines compared as the console would run them: letter case counts. */
	bool SameLines(const TArray<FString>& A, const TArray<FString>& B)
	{
		if (A.Num() != B.Num()) { return false; }
		for (int32 Index = 0; Index < A.Num(); ++Index)
		{
			if (!A[Index].Equals(B[Index], ESearchCase::CaseSensitive)) { return false; }
		}
		return true;
	}
}

const TCHAR* const FExampleRemoteModule::MaskedText = TEXT("********");

void FExampleRemoteModule::StartupModule()
{
	if (!FParse::Value(FCommandLine::Get(), TEXT("ExampleRemoteFile="), CommandFilePath) || CommandFilePath.IsEmpty())
	{
		CommandFilePath.Reset();
		return;
	}
	IConsoleManager& Console = IConsoleManager::Get();
	SetTextCommand = Console.RegisterConsoleCommand(SetTextName, SetTextHelp,
		FConsoleCommandWithArgsDelegate::CreateRaw(this, &FExampleRemoteModule::HandleSetTextCommand));
	SetCheckedCommand = Console.RegisterConsoleCommand(SetCheckedName, SetCheckedHelp,
		FConsoleCommandWithArgsDelegate::CreateRaw(this, &FExampleRemoteModule::HandleSetCheckedCommand));
	PollHandle = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateRaw(this, &FExampleRemoteModule::PollCommandFile), PollIntervalSeconds);
}

void FExampleRemoteModule::ShutdownModule()
{
	FTSTicker::GetCoreTicker().RemoveTicker(PollHandle);
	PollHandle.Reset();
	if (SetTextCommand) { IConsoleManager::Get().UnregisterConsoleObject(SetTextCommand); SetTextCommand = nullptr; }
	if (SetCheckedCommand) { IConsoleManager::Get().UnregisterConsoleObject(SetCheckedCommand); SetCheckedCommand = nullptr; }
}

bool FExampleRemoteModule::PollCommandFile(float)
{
	if (GEngine == nullptr) { return true; }
	IFileManager& FileManager = IFileManager::Get();
	if (!FileManager.FileExists(*CommandFilePath))
	{
		// A file that could not be deleted is gone now: whatever the next file holds is new.
		bHasUndeletedFile = false;
		UndeletedLines.Reset();
		return true;
	}

	TArray<FString> Lines;
	FFileHelper::LoadFileToStringArray(Lines, *CommandFilePath);

	// The file goes before any of its commands runs, so a command that writes a new one has it
	// picked up by a later poll. A file that stays (read-only) runs once, not at every poll.
	const bool bAlreadyRan = bHasUndeletedFile && SameLines(Lines, UndeletedLines);
	if (FileManager.Delete(*CommandFilePath, false, false, bAlreadyRan))
	{
		bHasUndeletedFile = false;
		if (bAlreadyRan) { return true; }
	}
	else
	{
		if (bAlreadyRan) { return true; }
		UE_LOG(LogExampleRemote, Warning, TEXT("Could not delete the command file %s: its commands run this once, and the file is skipped until it changes"), *EscapeForLog(CommandFilePath));
		UndeletedLines = Lines;
		bHasUndeletedFile = true;
	}

	UWorld* World = ChooseCommandWorld();
	for (const FString& FileLine : Lines)
	{
		// Only what runs is looked at from here on: logged, masked and skipped alike.
		const FString Line = RunnableText(FileLine);
		if (Line.TrimStartAndEnd().IsEmpty()) { continue; }
		UE_LOG(LogExampleRemote, Log, TEXT("Remote command: %s"), *LineForLog(Line));
		GEngine->Exec(World, *Line, *GLog);
	}
	return true;
}

UEditableTextBox* FExampleRemoteModule::FindTextBox(const FString& Path)
{
	return FindObject<UEditableTextBox>(nullptr, *Path);
}

FString FExampleRemoteModule::LineForLog(const FString& Line)
{
	FString Path;
	const int32 TextFrom = SetTextPathEnd(Line, Path);
	if (TextFrom == INDEX_NONE)
	{
		return EscapeForLog(Line);
	}
	// A box that cannot be found (not built yet, or the path mistyped) may be a password box:
	// only a box that is there and is not one shows its text.
	const UEditableTextBox* TextBox = FindTextBox(Path);
	if (TextBox != nullptr && !TextBox->GetIsPassword())
	{
		return EscapeForLog(Line);
	}
	// Keep what the command and its target were; only the typed text goes.
	return EscapeForLog(Line.Left(TextFrom)) + TEXT(" ") + MaskedText;
}

void FExampleRemoteModule::HandleSetTextCommand(const TArray<FString>& Args)
{
	if (Args.Num() == 0) { return; }
	UEditableTextBox* TextBox = FindTextBox(Args[0]);
	if (TextBox == nullptr)
	{
		UE_LOG(LogExampleRemote, Warning, TEXT("No text box %s"), *EscapeForLog(Args[0]));
		return;
	}
	FString Text;
	for (int32 Index = 1; Index < Args.Num(); ++Index)
	{
		if (Index > 1) { Text += TEXT(" "); }
		Text += Args[Index];
	}
	TextBox->SetText(FText::FromString(Text));
	UE_LOG(LogExampleRemote, Log, TEXT("Set %s to %s"), *TextBox->GetName(), TextBox->GetIsPassword() ? MaskedText : *EscapeForLog(Text));
}

void FExampleRemoteModule::HandleSetCheckedCommand(const TArray<FString>& Args)
{
	if (Args.Num() < 2) { return; }
	UCheckBox* CheckBox = FindObject<UCheckBox>(nullptr, *Args[0]);
	if (CheckBox == nullptr)
	{
		UE_LOG(LogExampleRemote, Warning, TEXT("No check box %s"), *EscapeForLog(Args[0]));
		return;
	}
	const bool bChecked = Args[1] == TEXT("1") || Args[1].Equals(TEXT("true"), ESearchCase::IgnoreCase);
	CheckBox->SetIsChecked(bChecked);
	UE_LOG(LogExampleRemote, Log, TEXT("Set %s to %s"), *CheckBox->GetName(), bChecked ? TEXT("checked") : TEXT("unchecked"));
}
