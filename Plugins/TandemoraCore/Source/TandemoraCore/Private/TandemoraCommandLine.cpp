/*
 * Reads the plugin's launch options: a developer login credential, a launcher exchange code and a
 * request to join a lobby. Each reader takes the command line as an argument, treats null as empty
 * and keeps no state of its own; whether the exchange code was used up is remembered by the
 * caller.
 */
#include "TandemoraCommandLine.h"

#include "Misc/Parse.h"
#include "TandemoraLog.h"
#include "TandemoraSettings.h"
#include "TandemoraSubsystemPrivate.h"

namespace
{
	const TCHAR* OrEmpty(const TCHAR* Text) { return Text ? Text : TEXT(""); }
}

// A credential on the command line wins over the settings, even when bUseDevAuthTool is off.
// OutToken is written only when the result is true.
bool FTandemoraCommandLine::GetDevAuthToken(const TCHAR* CommandLine, const UTandemoraSettings& Settings, int32 WorldContextPIEInstance, FTandemoraExternalToken& OutToken)
{
	CommandLine = OrEmpty(CommandLine);
	FString Credential;
	if (!FParse::Value(CommandLine, TEXT("TandemoraDevAuth="), Credential))
	{
		const TArray<FString>& Credentials = Settings.DevAuthCredentials;
		if (!Settings.bUseDevAuthTool || Credentials.Num() == 0)
		{
			return false;
		}
		const int32 Instance = WorldContextPIEInstance >= 0 ? WorldContextPIEInstance : ReadPIEInstanceFromUserSettingsIni(CommandLine);
		// An unknown instance (INDEX_NONE) counts as 0, and high ones wrap around: with four
		// credentials, instance 5 takes index 1.
		Credential = Credentials[FMath::Max(Instance, 0) % Credentials.Num()];
	}
	if (Credential.IsEmpty())
	{
		return false;
	}
	OutToken = FTandemoraExternalToken();
	OutToken.Platform = ETandemoraPlatform::DevAuth;
	OutToken.Token = Credential;
	OutToken.DisplayName = Credential;
	return true;
}

int32 FTandemoraCommandLine::ReadPIEInstanceFromUserSettingsIni(const TCHAR* CommandLine)
{
	static const FString Marker = TEXT("PIEGameUserSettings");
	FString IniName;
	if (!FParse::Value(OrEmpty(CommandLine), TEXT("GameUserSettingsINI="), IniName))
	{
		return INDEX_NONE;
	}
	const int32 MarkerAt = IniName.Find(Marker, ESearchCase::IgnoreCase);
	if (MarkerAt == INDEX_NONE)
	{
		return INDEX_NONE;
	}
	// Only a "." ends the number: without one there is no number at all.
	const int32 NumberAt = MarkerAt + Marker.Len();
	// The search starts after the marker, so dots earlier in the path do not count:
	// "../PIEGameUserSettings2.ini" gives "2".
	const int32 DotAt = IniName.Find(TEXT("."), ESearchCase::CaseSensitive, ESearchDir::FromStart, NumberAt);
	if (DotAt == INDEX_NONE)
	{
		return INDEX_NONE;
	}
	// Digits only: an instance is never negative, and a sign or a decimal point is no instance.
	const FString Number = IniName.Mid(NumberAt, DotAt - NumberAt);
	if (Number.IsEmpty())
	{
		return INDEX_NONE;
	}
	for (int32 Index = 0; Index < Number.Len(); ++Index)
	{
		if (Number[Index] < TEXT('0') || Number[Index] > TEXT('9'))
		{
			return INDEX_NONE;
		}
	}
	// Atoi saturates, so an absurdly long number stays a valid (if large) instance.
	return FCString::Atoi(*Number);
}

// True means that the launch uses an exchange code, not that one was written: OutExchangeCode
// stays untouched when the code was already consumed or AUTH_PASSWORD is absent.
bool FTandemoraCommandLine::ReadLauncherExchangeCode(const TCHAR* CommandLine, bool& bInOutCodeConsumed, FString& OutExchangeCode)
{
	CommandLine = OrEmpty(CommandLine);
	FString AuthType;
	if (!FParse::Value(CommandLine, TEXT("AUTH_TYPE="), AuthType) || !AuthType.Equals(TEXT("exchangecode"), ESearchCase::IgnoreCase))
	{
		return false;
	}
	FString Code;
	if (!bInOutCodeConsumed && FParse::Value(CommandLine, TEXT("AUTH_PASSWORD="), Code))
	{
		OutExchangeCode = Code;
		bInOutCodeConsumed = true;
	}
	return true;
}

// The whole line is scanned, so the last acceptable request wins.
bool FTandemoraCommandLine::ReadJoinRequest(const TCHAR* CommandLine, FTandemoraCommandLineJoinRequest& OutRequest)
{
	bool bFound = false;
	const TCHAR* Cursor = OrEmpty(CommandLine);
	FString Token;
	while (FParse::Token(Cursor, Token, false))
	{
		const bool bServiceLobby = Token.Equals(TEXT("+tandemora_lobby"), ESearchCase::IgnoreCase);
		if (!bServiceLobby && !Token.Equals(TEXT("+connect_lobby"), ESearchCase::IgnoreCase))
		{
			continue;
		}
		FString LobbyId;
		// This advances the cursor past the id as well, so a refused id is not looked at again as
		// an option.
		if (!FParse::Token(Cursor, LobbyId, false) || LobbyId.IsEmpty())
		{
			continue;
		}
		if (!Tandemora::IsLobbyIdText(LobbyId))
		{
			UE_LOG(LogTandemora, Warning, TEXT("Ignoring the launch's join request: %s is no lobby id"), *EscapeForLog(LobbyId));
			continue;
		}
		UE_LOG(LogTandemora, Log, TEXT("Launched with a join request for lobby %s, joining after login"), *EscapeForLog(LobbyId));
		OutRequest.LobbyId = LobbyId;
		OutRequest.bTandemoraLobby = bServiceLobby;
		bFound = true;
	}
	return bFound;
}
