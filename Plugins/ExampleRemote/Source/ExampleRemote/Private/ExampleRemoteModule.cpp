// The remote-control module: start-up and shut-down, the command-file poll, and the two widget commands.
#include "ExampleRemoteModule.h"

#include "Components/CheckBox.h"
#include "Components/EditableTextBox.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "HAL/IConsoleManager.h"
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
	if (!FileManager.FileExists(*CommandFilePath)) { return true; }

	TArray<FString> Lines;
	FFileHelper::LoadFileToStringArray(Lines, *CommandFilePath);

	// The file goes before any of its commands runs, so a command that writes a new one has it
	// picked up by a later poll. A file that stays (read-only) runs once, not at every poll.
	const bool bAlreadyRan = bHasUndeletedFile && Lines == UndeletedLines;
	if (FileManager.Delete(*CommandFilePath, false, false, bAlreadyRan))
	{
		bHasUndeletedFile = false;
		if (bAlreadyRan) { return true; }
	}
	else
	{
		if (bAlreadyRan) { return true; }
		UE_LOG(LogExampleRemote, Warning, TEXT("Could not delete the command file %s: its commands run this once, and the file is skipped until it changes"), *CommandFilePath);
		UndeletedLines = Lines;
		bHasUndeletedFile = true;
	}

	UWorld* World = ChooseCommandWorld();
	for (const FString& Line : Lines)
	{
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
	TArray<FString> Words;
	Line.ParseIntoArrayWS(Words);
	if (Words.Num() < 3 || !Words[0].Equals(SetTextName, ESearchCase::IgnoreCase)) { return Line; }
	const UEditableTextBox* TextBox = FindTextBox(Words[1]);
	if (TextBox == nullptr || !TextBox->GetIsPassword()) { return Line; }
	// Keep what the command and its target were; only the typed secret goes.
	const int32 CommandEnd = Line.Find(Words[0]) + Words[0].Len();
	const int32 PathAt = Line.Find(Words[1], ESearchCase::CaseSensitive, ESearchDir::FromStart, CommandEnd);
	return Line.Left(PathAt + Words[1].Len()) + TEXT(" ") + MaskedText;
}

void FExampleRemoteModule::HandleSetTextCommand(const TArray<FString>& Args)
{
	if (Args.Num() == 0) { return; }
	UEditableTextBox* TextBox = FindTextBox(Args[0]);
	if (TextBox == nullptr)
	{
		UE_LOG(LogExampleRemote, Warning, TEXT("No text box %s"), *Args[0]);
		return;
	}
	FString Text;
	for (int32 Index = 1; Index < Args.Num(); ++Index)
	{
		if (Index > 1) { Text += TEXT(" "); }
		Text += Args[Index];
	}
	TextBox->SetText(FText::FromString(Text));
	UE_LOG(LogExampleRemote, Log, TEXT("Set %s to %s"), *TextBox->GetName(), TextBox->GetIsPassword() ? MaskedText : *Text);
}

void FExampleRemoteModule::HandleSetCheckedCommand(const TArray<FString>& Args)
{
	if (Args.Num() < 2) { return; }
	UCheckBox* CheckBox = FindObject<UCheckBox>(nullptr, *Args[0]);
	if (CheckBox == nullptr)
	{
		UE_LOG(LogExampleRemote, Warning, TEXT("No check box %s"), *Args[0]);
		return;
	}
	const bool bChecked = Args[1] == TEXT("1") || Args[1].Equals(TEXT("true"), ESearchCase::IgnoreCase);
	CheckBox->SetIsChecked(bChecked);
	UE_LOG(LogExampleRemote, Log, TEXT("Set %s to %s"), *CheckBox->GetName(), bChecked ? TEXT("checked") : TEXT("unchecked"));
}
