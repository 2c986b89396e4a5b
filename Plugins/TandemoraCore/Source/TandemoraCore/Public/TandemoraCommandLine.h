// The command-line options of the cross-platform online core: the developer-tool credential, the
// launcher's exchange code and a join request passed at start-up. Each reads the command line it
// is given (the subsystem passes FCommandLine::Get()); missing or malformed options are ignored.
#pragma once

#include "CoreMinimal.h"
#include "TandemoraTypes.h"

class UTandemoraSettings;

/** A lobby the game was started to join. */
struct TANDEMORACORE_API FTandemoraCommandLineJoinRequest
{
	/** Lobby id as given on the command line. */
	FString LobbyId;
	/** "+tandemora_lobby" (a service lobby) rather than "+connect_lobby" (a platform lobby). */
	bool bTandemoraLobby = true;
};

// =============================================================================================
// FTandemoraCommandLine
// =============================================================================================

struct TANDEMORACORE_API FTandemoraCommandLine
{
	/**
	 * The developer authentication tool's credential. "TandemoraDevAuth=" names it, even with the
	 * tool switched off in the settings, and with an empty value switches the tool off. Otherwise,
	 * with the tool on, the credential of the play-in-editor instance: WorldContextPIEInstance
	 * when it is 0 or more, else the instance number in "GameUserSettingsINI=", else the first.
	 * Returns false when there is no credential.
	 */
	static bool GetDevAuthToken(const TCHAR* CommandLine, const UTandemoraSettings& Settings, int32 WorldContextPIEInstance, FTandemoraExternalToken& OutToken);

	/** The number between "PIEGameUserSettings" and the next "." in "GameUserSettingsINI=", or -1. */
	static int32 ReadPIEInstanceFromUserSettingsIni(const TCHAR* CommandLine);

	/**
	 * True when the Epic launcher started the game ("AUTH_TYPE=exchangecode", any case). The
	 * exchange code ("AUTH_PASSWORD=") is written to OutExchangeCode only while bInOutCodeConsumed is
	 * false, and then marks it consumed: the code serves one login per subsystem.
	 */
	static bool ReadLauncherExchangeCode(const TCHAR* CommandLine, bool& bInOutCodeConsumed, FString& OutExchangeCode);

	/**
	 * The join request of "+tandemora_lobby <id>" or "+connect_lobby <id>" (switches compared
	 * without case); of several, the last one followed by a non-empty token wins. Logs each one.
	 */
	static bool ReadJoinRequest(const TCHAR* CommandLine, FTandemoraCommandLineJoinRequest& OutRequest);
};
