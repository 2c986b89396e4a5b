// The command line the game was started with, as the core reads it: a join request
// ("+tandemora_lobby <id>", "+connect_lobby <id>"), the launcher's exchange code, the developer
// tool's credential and the play-in-editor instance. The launcher and invites write these
// options, so they are outside text. Input: the command line.
// Invariants: a join request names a lobby id that is text of the line; the exchange code is handed out once; a credential is one the line or the settings hold.
#include "CoreMinimal.h"
#include "FuzzCheck.h"
#include "FuzzInputReset.h"
#include "Misc/ProcessContext.h"
#include "TandemoraCommandLine.h"
#include "TandemoraSettings.h"
#include "UObject/UObjectGlobals.h"

#include <cstddef>
#include <cstdint>

namespace
{
	FProcessContext* Process = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* /*ArgC*/, char*** /*ArgV*/)
{
	Process = new FProcessContext(TEXT("FuzzCommandLine"));
	FScopedProcessContext Scope(*Process);
	UTandemoraSettings* Settings = GetMutableDefault<UTandemoraSettings>();
	Settings->bUseDevAuthTool = true;
	Settings->DevAuthCredentials = { TEXT("Alice"), TEXT("Bob") };
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > 4096)
	{
		return 0;
	}
	FScopedProcessContext Scope(*Process);
	FString Line;
	for (size_t Index = 0; Index < Size; ++Index)
	{
		Line.AppendChar(Data[Index] == 0 ? (TCHAR)1 : (TCHAR)Data[Index]);
	}

	FTandemoraCommandLineJoinRequest Request;
	if (FTandemoraCommandLine::ReadJoinRequest(*Line, Request))
	{
		FUZZ_CHECK(!Request.LobbyId.IsEmpty() && Line.Contains(Request.LobbyId, ESearchCase::CaseSensitive));
	}
	else
	{
		FUZZ_CHECK(Request.LobbyId.IsEmpty());
	}

	bool bConsumed = false;
	FString Code;
	if (FTandemoraCommandLine::ReadLauncherExchangeCode(*Line, bConsumed, Code))
	{
		FUZZ_CHECK(Line.Contains(TEXT("AUTH_TYPE="), ESearchCase::IgnoreCase));
		FUZZ_CHECK(!bConsumed || Line.Contains(TEXT("AUTH_PASSWORD="), ESearchCase::IgnoreCase));
		FString Again = TEXT("unchanged");
		FUZZ_CHECK(FTandemoraCommandLine::ReadLauncherExchangeCode(*Line, bConsumed, Again));
		FUZZ_CHECK(!bConsumed || Again == TEXT("unchanged"));
		FUZZ_CHECK(Code.IsEmpty() || Line.Contains(Code, ESearchCase::CaseSensitive));
	}
	else
	{
		FUZZ_CHECK(!bConsumed && Code.IsEmpty());
	}

	const int32 Instance = FTandemoraCommandLine::ReadPIEInstanceFromUserSettingsIni(*Line);
	FUZZ_CHECK(Instance >= -1);

	FTandemoraExternalToken Token;
	const UTandemoraSettings& Settings = *GetDefault<UTandemoraSettings>();
	if (FTandemoraCommandLine::GetDevAuthToken(*Line, Settings, (int32)(Size % 4) - 1, Token))
	{
		FUZZ_CHECK(!Token.Token.IsEmpty());
		FUZZ_CHECK(Settings.DevAuthCredentials.Contains(Token.Token) || Line.Contains(Token.Token, ESearchCase::CaseSensitive));
	}
	ForgetLoggedLines();
	return 0;
}
