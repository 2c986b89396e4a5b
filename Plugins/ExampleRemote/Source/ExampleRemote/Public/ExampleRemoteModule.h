// FExampleRemoteModule: a remote control for automated tests. Started with
// "ExampleRemoteFile=<path>", the game polls that file every half second, runs each of its lines as
// a console command and deletes it; two console commands set text boxes and check boxes by object
// path, so an outside driver can fill in and submit the game's menus.
#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "Logging/LogMacros.h"
#include "Modules/ModuleInterface.h"

DECLARE_LOG_CATEGORY_EXTERN(LogExampleRemote, Log, All);

class IConsoleObject;
class UEditableTextBox;

class FExampleRemoteModule : public IModuleInterface
{
public:
	/** How often the command file is looked for. */
	static constexpr float PollIntervalSeconds = 0.5f;
	/** What a password box's text is logged as: a fixed row, so not even its length shows. */
	static const TCHAR* const MaskedText;

	void StartupModule() override;
	void ShutdownModule() override;

	/** The command file's path; empty when the module is inert. */
	const FString& GetCommandFilePath() const { return CommandFilePath; }

protected:
	/** One look at the command file: runs and deletes it when it is there. Always keeps ticking. */
	bool PollCommandFile(float DeltaSeconds);
	void HandleSetTextCommand(const TArray<FString>& Args);
	void HandleSetCheckedCommand(const TArray<FString>& Args);

private:
	/**
	 * The line as it may be logged: the text of a SetText aimed at a password box, or at a box
	 * that cannot be found, is masked, and control characters are escaped. Line is what runs,
	 * with no NUL in it, so the mask is decided on the very text that is shown.
	 */
	static FString LineForLog(const FString& Line);
	static UEditableTextBox* FindTextBox(const FString& Path);

	FString CommandFilePath;
	FTSTicker::FDelegateHandle PollHandle;
	IConsoleObject* SetTextCommand = nullptr;
	IConsoleObject* SetCheckedCommand = nullptr;

	/**
	 * A command file that could not be deleted (read-only) keeps its lines here: it has run once,
	 * and runs again only when its contents change, rather than at every poll.
	 */
	TArray<FString> UndeletedLines;
	bool bHasUndeletedFile = false;
};
