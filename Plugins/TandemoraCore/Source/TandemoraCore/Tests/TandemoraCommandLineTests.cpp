/*
 * Checks how command line text becomes login credentials and lobby join requests, first by calling
 * the static FTandemoraCommandLine readers directly and at the end through an engine start and a
 * real login call. In the credential and join tables a null expectation means "nothing found", so
 * the output is inspected only when the reader returns true. The exchange code tests also carry a
 * consumed flag, which the reader both reads and sets, so its value must survive from call to
 * call. The last test gives each row its own process context, puts command line and config in
 * place before FEngineLoop::Init, and then reads the token that arrived at the scripted service.
 */
#include "TandemoraCommandLine.h"
#include "TandemoraScriptedBackend.h"
#include "TandemoraSettings.h"
#include "TandemoraSubsystem.h"

#include "Engine/EngineLoop.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"
#include "UObject/Package.h"
#include <gtest/gtest.h>

namespace
{
	// Four entries, so an instance number picks the entry at number % 4: instance 5 gives index 1,
	// "Player2".
	const TArray<FString> DefaultCredentials = { TEXT("Player1"), TEXT("Player2"), TEXT("Player3"), TEXT("Player4") };

	// One call of GetDevAuthToken: the settings and hints that go in, and the credential that has
	// to come out.
	struct FDevAuthCase
	{
		const char* Name;
		const TCHAR* CommandLine;
		bool bUseDevAuthTool;
		TArray<FString> Credentials;
		// -1 means the world context gives no instance, and the number in the ini name is tried
		// instead. Any value from 0 up takes precedence over the ini name.
		int32 WorldContextPIEInstance;
		const char* ExpectedCredential; // null: no token
	};
}

TEST(TandemoraCommandLine, DevAuthCredentialTable)
{
	// The rows fix the order of precedence: the -TandemoraDevAuth option, then the world context
	// instance, then the ini number, then the first credential. The option counts even when it is
	// empty, and then it yields no token although the tool is on. The overlong number must not
	// overflow into a negative index: "Player4" is index 3, which agrees with limiting it to
	// 2147483647, as 2147483647 % 4 is 3.
	const FDevAuthCase Cases[] = {
		{ "tool on, no hints: first credential", TEXT(""), true, DefaultCredentials, -1, "Player1" },
		{ "standalone PIE instance 2 from the ini name", TEXT("-GameUserSettingsINI=PIEGameUserSettings2.ini"), true, DefaultCredentials, -1, "Player3" },
		{ "instance 5 wraps to index 1", TEXT("-GameUserSettingsINI=PIEGameUserSettings5.ini"), true, DefaultCredentials, -1, "Player2" },
		{ "no '.' after the number: no number", TEXT("-GameUserSettingsINI=PIEGameUserSettings2"), true, DefaultCredentials, -1, "Player1" },
		{ "marker found ignoring case inside a path", TEXT("-GameUserSettingsINI=\"C:/Saved/Config/pieGAMEusersettings1.ini\""), true, DefaultCredentials, -1, "Player2" },
		{ "nothing between marker and '.'", TEXT("-GameUserSettingsINI=PIEGameUserSettings.ini"), true, DefaultCredentials, -1, "Player1" },
		{ "not a number", TEXT("-GameUserSettingsINI=PIEGameUserSettings2x.ini"), true, DefaultCredentials, -1, "Player1" },
		{ "no marker", TEXT("-GameUserSettingsINI=GameUserSettings.ini"), true, DefaultCredentials, -1, "Player1" },
		{ "absurd number stays in range", TEXT("-GameUserSettingsINI=PIEGameUserSettings99999999999999999999.ini"), true, DefaultCredentials, -1, "Player4" },
		{ "world context wins over the ini name", TEXT("-GameUserSettingsINI=PIEGameUserSettings0.ini"), true, DefaultCredentials, 2, "Player3" },
		{ "world context instance wraps", TEXT(""), true, DefaultCredentials, 6, "Player3" },
		{ "tool off", TEXT("-GameUserSettingsINI=PIEGameUserSettings2.ini"), false, DefaultCredentials, 1, nullptr },
		{ "no credentials configured", TEXT(""), true, TArray<FString>(), 0, nullptr },
		{ "empty configured credential", TEXT(""), true, TArray<FString>{ FString() }, -1, nullptr },
		{ "option overrides a switched-off tool", TEXT("-TandemoraDevAuth=Alice"), false, TArray<FString>(), -1, "Alice" },
		{ "option overrides the PIE choice", TEXT("-TandemoraDevAuth=Bob -GameUserSettingsINI=PIEGameUserSettings2.ini"), true, DefaultCredentials, 3, "Bob" },
		{ "empty option switches the tool off", TEXT("-TandemoraDevAuth= -game"), true, DefaultCredentials, 0, nullptr },
		{ "empty option at the end", TEXT("-game -TandemoraDevAuth="), true, DefaultCredentials, -1, nullptr },
	};
	for (const FDevAuthCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// A new settings object for each row, so the credentials of one row cannot leak into the
		// next.
		UTandemoraSettings* Settings = NewObject<UTandemoraSettings>(GetTransientPackage());
		Settings->bUseDevAuthTool = Case.bUseDevAuthTool;
		Settings->DevAuthCredentials = Case.Credentials;

		FTandemoraExternalToken Token;
		const bool bFound = FTandemoraCommandLine::GetDevAuthToken(Case.CommandLine, *Settings, Case.WorldContextPIEInstance, Token);
		// A mismatch here ends the whole test, not just this row, because the checks below would
		// compare against a null expectation or an unfilled token.
		ASSERT_EQ(bFound, Case.ExpectedCredential != nullptr);
		if (bFound)
		{
			EXPECT_EQ(Token.Platform, ETandemoraPlatform::DevAuth);
			// The credential serves both as the token and as the display name, while the platform
			// user id stays empty for this kind of login.
			EXPECT_EQ(Token.Token.ToStdString(), Case.ExpectedCredential);
			EXPECT_EQ(Token.DisplayName.ToStdString(), Case.ExpectedCredential);
			EXPECT_TRUE(Token.PlatformUserId.IsEmpty());
		}
	}
}

TEST(TandemoraCommandLine, LauncherExchangeCodeTable)
{
	const struct
	{
		const char* Name;
		const TCHAR* CommandLine;
		// The flag goes in and comes out of the same call: this is its value before,
		// bConsumedAfter the one expected afterwards.
		bool bConsumedBefore;
		// The result says only that the line comes from a launcher start, not that a code is
		// available. A used or absent code still returns true, with an empty string.
		bool bExpectedLauncher;
		const char* ExpectedCode;
		// Only handing out a code sets the flag. In the row without a code it stays false, since
		// nothing was used up.
		bool bConsumedAfter;
	} Cases[] = {
		{ "launcher start, written in capitals", TEXT("-AUTH_LOGIN=unused -AUTH_PASSWORD=c0de -AUTH_TYPE=ExchangeCode"), false, true, "c0de", true },
		{ "code already used by a login", TEXT("-AUTH_PASSWORD=c0de -AUTH_TYPE=exchangecode"), true, true, "", true },
		{ "launcher start without a code", TEXT("-AUTH_TYPE=exchangecode"), false, true, "", false },
		{ "another auth type", TEXT("-AUTH_TYPE=password -AUTH_PASSWORD=secret"), false, false, "", false },
		{ "no auth type", TEXT("-AUTH_PASSWORD=c0de"), false, false, "", false },
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// The reader changes the flag through a reference, so it gets a copy and the const table
		// row keeps its starting value.
		bool bConsumed = Case.bConsumedBefore;
		FString Code;
		EXPECT_EQ(FTandemoraCommandLine::ReadLauncherExchangeCode(Case.CommandLine, bConsumed, Code), Case.bExpectedLauncher);
		EXPECT_EQ(Code.ToStdString(), Case.ExpectedCode);
		EXPECT_EQ(bConsumed, Case.bConsumedAfter);
	}
}

TEST(TandemoraCommandLine, ExchangeCodeServesOneLogin)
{
	const TCHAR* CommandLine = TEXT("-AUTH_TYPE=exchangecode -AUTH_PASSWORD=c0de");
	// Both calls share this flag, and it is the only thing that differs between them. The first
	// call sets it, so the second still recognises the launcher start but gets no code.
	bool bConsumed = false;
	FString First;
	FString Second;
	EXPECT_TRUE(FTandemoraCommandLine::ReadLauncherExchangeCode(CommandLine, bConsumed, First));
	EXPECT_TRUE(FTandemoraCommandLine::ReadLauncherExchangeCode(CommandLine, bConsumed, Second));
	EXPECT_EQ(First.ToStdString(), "c0de");
	EXPECT_TRUE(Second.IsEmpty());
}

TEST(TandemoraCommandLine, JoinRequestTable)
{
	// 256 characters is the longest id accepted, and TooLongLine holds an id of 257. The table
	// below stores raw pointers into these strings, so they have to stay alive and unmodified
	// until the loop is done.
	const FString LongestId = FString::ChrN(256, 'a');
	const FString LongestLine = TEXT("+tandemora_lobby ") + LongestId;
	const FString TooLongLine = LongestLine + TEXT("a");
	const struct
	{
		const char* Name;
		const TCHAR* CommandLine;
		const TCHAR* ExpectedLobby; // null: no request
		// Compared only when a request is expected. In rows with a null lobby the value has no
		// effect.
		bool bExpectedTandemora;
	} Cases[] = {
		{ "platform lobby then service lobby: the last wins", TEXT("-game +connect_lobby 109775 +tandemora_lobby abc123"), "abc123", true },
		{ "service lobby then platform lobby", TEXT("+tandemora_lobby abc123 +connect_lobby 109775"), "109775", false },
		{ "switch as the last token", TEXT("-game +tandemora_lobby"), nullptr, true },
		{ "a later switch without an id does not win", TEXT("+connect_lobby 109775 +tandemora_lobby"), "109775", false },
		{ "switch in capitals with a quoted id", TEXT("+TANDEMORA_LOBBY \"abc123\""), "abc123", true },
		// An id is checked as any lobby id from outside: printable, no white space, bounded.
		{ "quoted id with white space", TEXT("+tandemora_lobby \"lobby with space\""), nullptr, true },
		{ "quoted id with a line break: an earlier good id stays", TEXT("+connect_lobby 109775 +tandemora_lobby \"abc\nLogTandemora: forged\""), "109775", false },
		{ "id with a terminal escape", TEXT("+tandemora_lobby abc\x1B[2J"), nullptr, true },
		{ "id with DEL", TEXT("+tandemora_lobby abc\x7F"), nullptr, true },
		{ "id with the last printable character", TEXT("+tandemora_lobby abc~"), "abc~", true },
		{ "id beyond ASCII", TEXT("+tandemora_lobby lobby\xC2\x85"), nullptr, true },
		{ "the longest id", *LongestLine, *LongestId, true },
		{ "an id one character longer", *TooLongLine, nullptr, true },
		{ "empty quoted id", TEXT("+connect_lobby \"\""), nullptr, true },
		{ "switch glued to other text", TEXT("+tandemora_lobbyX abc"), nullptr, true },
		{ "nothing on the line", TEXT(""), nullptr, true },
	};
	// The last switch with a usable id wins, and a bad id does not erase an earlier good one. With
	// "+connect_lobby 109775 +tandemora_lobby" the second switch has no id, so the result is
	// 109775 with bTandemoraLobby false.
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTandemoraCommandLineJoinRequest Request;
		const bool bFound = FTandemoraCommandLine::ReadJoinRequest(Case.CommandLine, Request);
		ASSERT_EQ(bFound, Case.ExpectedLobby != nullptr);
		if (bFound)
		{
			EXPECT_EQ(Request.LobbyId, FString(Case.ExpectedLobby));
			EXPECT_EQ(Request.bTandemoraLobby, Case.bExpectedTandemora);
		}
	}
}

TEST(TandemoraCommandLine, JoinRequestIsLogged)
{
	// The capture has to exist before the call, because the line is logged while the request is
	// being read.
	FScopedLogCapture Capture(TEXT("LogTandemora"));
	FTandemoraCommandLineJoinRequest Request;
	FTandemoraCommandLine::ReadJoinRequest(TEXT("+tandemora_lobby abc123"), Request);
	EXPECT_TRUE(Capture.Contains(TEXT("LogTandemora: Launched with a join request for lobby abc123, joining after login")));
}

TEST(TandemoraCommandLine, ThePlayInEditorInstanceIsDigitsOnly)
{
	// The number between the marker and the '.', or -1: never another negative number.
	struct FCase { const TCHAR* Line; int32 Expected; };
	// Reading stops at the first '.', so "1.5" gives 1 and ".5" has no digits at all. A sign is
	// rejected instead of parsed, which keeps -1 free as the one negative result, meaning "no
	// number". Leading zeros are accepted: "007" gives 7.
	const FCase Cases[] = {
		{ TEXT("-GameUserSettingsINI=PIEGameUserSettings2.ini"), 2 },
		{ TEXT("-GameUserSettingsINI=PIEGameUserSettings007.ini"), 7 },
		{ TEXT("-GameUserSettingsINI=PIEGameUserSettings-3.ini"), INDEX_NONE },
		{ TEXT("-GameUserSettingsINI=PIEGameUserSettings-00000066666666042.ini"), INDEX_NONE },
		{ TEXT("-GameUserSettingsINI=PIEGameUserSettings+3.ini"), INDEX_NONE },
		{ TEXT("-GameUserSettingsINI=PIEGameUserSettings1.5.ini"), 1 },
		{ TEXT("-GameUserSettingsINI=PIEGameUserSettings.5.ini"), INDEX_NONE },
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FTandemoraCommandLine::ReadPIEInstanceFromUserSettingsIni(Case.Line), Case.Expected) << Case.Line;
	}
}

TEST(TandemoraCommandLine, NullCommandLineIsEmpty)
{
	// The settings keep the values they were created with, and with those a null line produces no
	// dev auth token.
	UTandemoraSettings* Settings = NewObject<UTandemoraSettings>(GetTransientPackage());
	FTandemoraExternalToken Token;
	FTandemoraCommandLineJoinRequest Request;
	bool bConsumed = false;
	FString Code;
	EXPECT_FALSE(FTandemoraCommandLine::GetDevAuthToken(nullptr, *Settings, -1, Token));
	EXPECT_EQ(FTandemoraCommandLine::ReadPIEInstanceFromUserSettingsIni(nullptr), INDEX_NONE);
	EXPECT_FALSE(FTandemoraCommandLine::ReadLauncherExchangeCode(nullptr, bConsumed, Code));
	EXPECT_FALSE(FTandemoraCommandLine::ReadJoinRequest(nullptr, Request));
}

// Runs the credential choice end to end: the subsystem has to find the number of the game instance
// it belongs to, not that of another one in the same process.
TEST(TandemoraCommandLine, TheLoginTakesTheCredentialOfItsOwnGameInstancesPlayInEditorNumber)
{
	const struct
	{
		const char* Name;
		// 0 is a valid instance number. The row for it names 3 in the ini file, which would give
		// "Player4", so "Player1" proves that zero is not taken for "unset".
		int32 PIEInstance; // -1: the engine's standalone game instance
		const TCHAR* CommandLine;
		const char* ExpectedCredential;
	} Cases[] = {
		{ "third editor instance, whatever the ini name says", 2, TEXT("-GameUserSettingsINI=PIEGameUserSettings0.ini"), "Player3" },
		{ "sixth editor instance wraps", 5, TEXT(""), "Player2" },
		{ "first editor instance", 0, TEXT("-GameUserSettingsINI=PIEGameUserSettings3.ini"), "Player1" },
		{ "standalone game reads the ini name", -1, TEXT("-GameUserSettingsINI=PIEGameUserSettings2.ini"), "Player3" },
		{ "standalone game without hints", -1, TEXT(""), "Player1" },
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Command line, config and engine are set up inside this context, so a row starts without
		// the state of the row before.
		FProcessContext Editor(TEXT("Editor"));
		FScopedProcessContext Scope(Editor);
		FCommandLine::Set(Case.CommandLine);
		// No credentials are listed here, so the "PlayerN" names expected above come from the
		// defaults of the settings class. The service class is the scripted one, which records the
		// tokens it is given.
		GConfig->LoadFromText(GGameIni, TEXT(
			"[/Script/TandemoraCore.TandemoraSettings]\n"
			"PlatformBackendClass=\n"
			"ServiceBackendClass=/Script/TandemoraCoreTestSupport.TandemoraScriptedService\n"
			"bUseDevAuthTool=True\n"));
		UGameEngine* Engine = FEngineLoop::Init(false);
		ASSERT_NE(Engine, nullptr);
		UGameInstance* GameInstance = Engine->GameInstance;
		if (Case.PIEInstance >= 0)
		{
			// An editor row logs in through a second game instance next to the engine's own, so
			// using the wrong instance would show up as a wrong credential.
			GameInstance = NewObject<UGameInstance>(Engine);
			GameInstance->InitializeForPlayInEditor(Case.PIEInstance);
		}
		UTandemoraSubsystem* Subsystem = GameInstance->GetSubsystem<UTandemoraSubsystem>();
		ASSERT_NE(Subsystem, nullptr);
		UTandemoraScriptedBackend* Service = Cast<UTandemoraScriptedBackend>(Subsystem->GetServiceBackend());
		ASSERT_NE(Service, nullptr);
		// The scripted answer has to be set before Login, which asks the service for it.
		Service->LoginResult.ProductUserId = TEXT("PUID-A");

		Subsystem->Login([](const FTandemoraError&, const FTandemoraUserId&) {});

		// Exactly one token must have arrived. The check also guards the index 0 below.
		ASSERT_EQ(Service->LoginTokens.Num(), 1);
		EXPECT_EQ(Service->LoginTokens[0].Platform, ETandemoraPlatform::DevAuth);
		EXPECT_EQ(Service->LoginTokens[0].Token.ToStdString(), Case.ExpectedCredential);
		if (GameInstance != Engine->GameInstance)
		{
			// The instance made by this test is shut down by the test, and before the engine it
			// was created under exits.
			GameInstance->Shutdown();
		}
		FEngineLoop::Exit();
	}
}
