/*
 * Checks how a player logs in, refreshes, loses and gives up a login against a scripted platform
 * backend and a scripted service backend. A test fills the options first, builds a player from
 * them, scripts backend answers by step name, then drives the subsystem and compares backend
 * calls, events and login state. A step scripted as Later holds its answer until CompletePending,
 * which lets a test put a logout, a loss or a second login in the middle of an operation. Steps
 * must therefore be set before the call that meets them, and after any earlier login that should
 * be answered at once. Two tables feed the parameterised tests, where the tokens offered to the
 * service, flattened to text, show which login paths were tried and in what order.
 */
#include "TandemoraTestPlayer.h"

#include "Logging/LogCapture.h"
#include "TandemoraTestIds.h"
#include <gtest/gtest.h>

namespace
{
	// Gives "platform/token/display name", with empty parts left empty: a device id login under
	// the name Configured reads "DeviceId//Configured". The expected strings in both case tables
	// rely on this format.
	FString Describe(const FTandemoraExternalToken& Token)
	{
		// The enum's value is used as the index, so the names must stay in the enum's order and a
		// new platform needs its name added here.
		static const TCHAR* const Names[] = {TEXT("Unknown"), TEXT("Steam"), TEXT("Epic"), TEXT("DeviceId"), TEXT("DevAuth")};
		return FString::Printf(TEXT("%s/%s/%s"), Names[(int32)Token.Platform], *Token.Token, *Token.DisplayName);
	}

	// Joins the tokens with spaces in the order they were offered, so "Steam/TICKET/
	// DeviceId//Steam 765" means Steam was tried first and the device id after it. No tokens give
	// an empty string, which the tables use for a login that never reached the service.
	FString Describe(const TArray<FTandemoraExternalToken>& Tokens)
	{
		FString Text;
		for (const FTandemoraExternalToken& Token : Tokens)
		{
			// The slashes keep a described token from being empty, so Text is empty for the first
			// token alone and no leading space appears.
			Text += (Text.IsEmpty() ? TEXT("") : TEXT(" ")) + Describe(Token);
		}
		return Text;
	}

	// One row of the login table: the backends, command line, settings and failures a login meets,
	// then what must come of it. The fields are filled by position, so a new field must go into
	// each row at the same place.
	struct FLoginPathCase
	{
		// Becomes part of the test's name, so it must be unique in the table and hold just
		// letters, digits and underscores.
		const char* Name;
		// Written to the backends' bAvailable; both backends are created in these cases, even when
		// one is marked unavailable.
		bool bPlatform;
		bool bService;
		const TCHAR* CommandLine;
		// Added after the DeviceIdDisplayName line; each setting given here ends with its own line
		// break.
		const TCHAR* Settings;
		// The platform refuses to hand out a token, so its path ends before the service is asked.
		bool bTokenFails;
		// One refusal is queued, so a fallback login after it can succeed. The next flag refuses
		// each login instead.
		bool bFirstServiceLoginFails;
		bool bEveryServiceLoginFails;
		// Expected.
		const char* Tokens;
		ETandemoraResult Result;
		ETandemoraLoginStatus Status;
		// The user's text form: the product user id after a service login, "Steam:765" when only
		// the platform knows the player. It can be set although the login failed, as
		// NoTokenAndNoDeviceIdFails shows with LoggedOut and "Steam:765".
		const char* LocalUser;
		// Tells where the name came from: "Steam 765" is the platform's, "Service Name" the
		// service's, "Configured" the setting's, and a dev auth login shows its credential.
		const char* DisplayName;
	};

	// Taken together the rows fix the precedence. Dev auth on the command line and a launcher
	// exchange code both beat an available platform; the platform beats dev auth or Epic chosen in
	// the settings; the device id comes last and can be switched off. An empty -TandemoraDevAuth=
	// overrules bUseDevAuthTool=True, so that row ends at the device id. No row sets dev auth
	// against the exchange code, or the two settings against each other.
	const FLoginPathCase LoginPathCases[] = {
		{"PlatformToken", true, true, TEXT(""), TEXT(""), false, false, false,
			"Steam/TICKET/", ETandemoraResult::Success, ETandemoraLoginStatus::LoggedIn, "PUID-A", "Steam 765"},
		{"CommandLineDevAuthBeatsPlatformWithToolOff", true, true, TEXT("-TandemoraDevAuth=Alice"), TEXT("bUseDevAuthTool=False\n"), false, false, false,
			"DevAuth/Alice/Alice", ETandemoraResult::Success, ETandemoraLoginStatus::LoggedIn, "PUID-A", "Alice"},
		{"EmptyCommandLineDevAuthSwitchesToolOff", false, true, TEXT("-TandemoraDevAuth="), TEXT("bUseDevAuthTool=True\n"), false, false, false,
			"DeviceId//Configured", ETandemoraResult::Success, ETandemoraLoginStatus::LoggedIn, "PUID-A", "Configured"},
		{"PlatformWinsOverConfiguredDevAuth", true, true, TEXT(""), TEXT("bUseDevAuthTool=True\n"), false, false, false,
			"Steam/TICKET/", ETandemoraResult::Success, ETandemoraLoginStatus::LoggedIn, "PUID-A", "Steam 765"},
		{"ConfiguredDevAuthWithoutPlatform", false, true, TEXT(""), TEXT("bUseDevAuthTool=True\nDevAuthCredentials=Bob\n"), false, false, false,
			"DevAuth/Bob/Bob", ETandemoraResult::Success, ETandemoraLoginStatus::LoggedIn, "PUID-A", "Bob"},
		{"LauncherExchangeCode", true, true, TEXT("-AUTH_TYPE=exchangecode -AUTH_PASSWORD=CODE1"), TEXT(""), false, false, false,
			"Epic/CODE1/", ETandemoraResult::Success, ETandemoraLoginStatus::LoggedIn, "PUID-A", "Service Name"},
		{"ExchangeCodeIgnoredWhenEpicNever", true, true, TEXT("-AUTH_TYPE=exchangecode -AUTH_PASSWORD=CODE1"), TEXT("EpicAccountLogin=Never\n"), false, false, false,
			"Steam/TICKET/", ETandemoraResult::Success, ETandemoraLoginStatus::LoggedIn, "PUID-A", "Steam 765"},
		// A number that names no value keeps LauncherOnly; narrowed to a byte, 256 would be Never.
		{"ANumberNamingNoEpicLoginKeepsLauncherOnly", true, true, TEXT("-AUTH_TYPE=exchangecode -AUTH_PASSWORD=CODE1"), TEXT("EpicAccountLogin=256\n"), false, false, false,
			"Epic/CODE1/", ETandemoraResult::Success, ETandemoraLoginStatus::LoggedIn, "PUID-A", "Service Name"},
		{"EpicAlwaysWithoutPlatform", false, true, TEXT(""), TEXT("EpicAccountLogin=Always\n"), false, false, false,
			"Epic//", ETandemoraResult::Success, ETandemoraLoginStatus::LoggedIn, "PUID-A", "Service Name"},
		{"EpicAlwaysStillUsesAvailablePlatform", true, true, TEXT(""), TEXT("EpicAccountLogin=Always\n"), false, false, false,
			"Steam/TICKET/", ETandemoraResult::Success, ETandemoraLoginStatus::LoggedIn, "PUID-A", "Steam 765"},
		{"NoPlatformTokenFallsBackToDeviceId", true, true, TEXT(""), TEXT(""), true, false, false,
			"DeviceId//Steam 765", ETandemoraResult::Success, ETandemoraLoginStatus::LoggedIn, "PUID-A", "Steam 765"},
		{"RejectedPlatformTokenFallsBackToDeviceId", true, true, TEXT(""), TEXT(""), false, true, false,
			"Steam/TICKET/ DeviceId//Steam 765", ETandemoraResult::Success, ETandemoraLoginStatus::LoggedIn, "PUID-A", "Steam 765"},
		{"RejectedDeviceIdHasNoFurtherFallBack", false, true, TEXT(""), TEXT(""), false, false, true,
			"DeviceId//Configured", ETandemoraResult::Failed, ETandemoraLoginStatus::LoggedOut, "", "Configured"},
		{"NoTokenAndNoDeviceIdFails", true, true, TEXT(""), TEXT("bAllowDeviceIdLogin=False\n"), true, false, false,
			"", ETandemoraResult::Failed, ETandemoraLoginStatus::LoggedOut, "Steam:765", "Steam 765"},
		{"PlatformOnly", true, false, TEXT(""), TEXT(""), false, false, false,
			"", ETandemoraResult::Success, ETandemoraLoginStatus::LoggedIn, "Steam:765", "Steam 765"},
		{"NeitherBackend", false, false, TEXT(""), TEXT(""), false, false, false,
			"", ETandemoraResult::NotSupported, ETandemoraLoginStatus::LoggedOut, "", ""},
		{"ServiceWithNoPathFits", false, true, TEXT(""), TEXT("bAllowDeviceIdLogin=False\n"), false, false, false,
			"", ETandemoraResult::NotSupported, ETandemoraLoginStatus::LoggedOut, "", ""},
	};

	// Empty because TEST_P needs just a fixture type that carries the parameter type; the player
	// is built in the test body, from options that differ by case.
	class TandemoraLoginPath : public testing::TestWithParam<FLoginPathCase>
	{
	};
}

// Runs one login per row and checks both the route, through the tokens the service received, and
// the state it leaves behind.
TEST_P(TandemoraLoginPath, TakesTheFirstPathThatApplies)
{
	const FLoginPathCase& Case = GetParam();
	FTandemoraTestPlayerOptions Options;
	Options.CommandLine = Case.CommandLine;
	// A known device name comes first, so a device id login without a platform shows "Configured"
	// rather than a default. The case's own settings follow it.
	Options.Settings = FString(TEXT("DeviceIdDisplayName=Configured\n")) + Case.Settings;
	FTandemoraTestPlayer Player(TEXT("Player"), Options);
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	// Set after SetUpSteamPlayer so that the case has the last word on which backends are
	// available.
	Player.Platform->bAvailable = Case.bPlatform;
	Player.Service->bAvailable = Case.bService;
	// Differs from "Steam 765", so the display name at the end shows which backend supplied it.
	Player.Service->LocalName = TEXT("Service Name");
	if (Case.bTokenFails)
	{
		Player.Platform->SetStep(TEXT("RequestExternalToken"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("no ticket")));
	}
	if (Case.bFirstServiceLoginFails)
	{
		// Queued for a single login: the Steam token is refused, and the device id login that
		// follows within the same attempt gets the normal answer.
		Player.Service->QueueStep(TEXT("Login"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("rejected")));
	}
	if (Case.bEveryServiceLoginFails)
	{
		// Set rather than queued, so a retry would be refused too. The expected single token in
		// RejectedDeviceIdHasNoFurtherFallBack then proves that no retry was made.
		Player.Service->SetStep(TEXT("Login"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("rejected")));
	}

	const FTandemoraError Result = Player.LogIn();

	Player.Run([&]
	{
		// Refused tokens are recorded as well, so a skipped path and a path that was tried and
		// failed give different text.
		EXPECT_EQ(Describe(Player.Service->LoginTokens).ToStdString(), Case.Tokens);
		EXPECT_EQ(Result.Result, Case.Result) << Result.Message.ToStdString();
		EXPECT_EQ(Player.Subsystem->GetLoginStatus(), Case.Status);
		EXPECT_EQ(Player.Subsystem->GetLocalUser().ToString().ToStdString(), Case.LocalUser);
		EXPECT_EQ(Player.Subsystem->GetLocalDisplayName().ToStdString(), Case.DisplayName);
	});
}

// Names each instance after its row, so a failure reads as ".../PlatformToken" instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Paths, TandemoraLoginPath, testing::ValuesIn(LoginPathCases), [](const testing::TestParamInfo<FLoginPathCase>& Info) { return Info.param.Name; });

// With neither backend created, a login must still report its start and its end and explain why it
// failed.
TEST(TandemoraLogin, FailuresCarryTheirMessages)
{
	FTandemoraTestPlayerOptions Options;
	Options.bPlatformBackend = false;
	Options.bServiceBackend = false;
	FTandemoraTestPlayer Player(TEXT("Player"), Options);
	Player.Run([&]
	{
		FTandemoraError Result;
		// Result is read on the next line with nothing pumped in between, so this also requires
		// the callback to run before Login returns.
		Player.Subsystem->Login([&](const FTandemoraError& Error, const FTandemoraUserId&) { Result = Error; });
		EXPECT_EQ(Result.Message.ToStdString(), "Neither the platform nor the tandemora service is available");
		EXPECT_EQ(Player.Events.Lines().Num(), 2); // LoggingIn, then LoggedOut
	});
}

// A second Login while one is running joins it instead of starting another, and callers are
// answered in the order they called.
TEST(TandemoraLogin, OverlappingLoginsShareOneAttemptInCallOrder)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	// Keeps the service's answer back, so that the second Login finds the first still running.
	Player.Service->SetStep(TEXT("Login"), ETandemoraScriptTiming::Later);
	Player.Run([&]
	{
		TArray<FString> Order;
		Player.Subsystem->Login([&](const FTandemoraError& Error, const FTandemoraUserId& User) { Order.Add(TEXT("first ") + User.ToString() + (Error.IsSuccess() ? TEXT(" ok") : TEXT(" failed"))); });
		Player.Subsystem->Login([&](const FTandemoraError& Error, const FTandemoraUserId& User) { Order.Add(TEXT("second ") + User.ToString() + (Error.IsSuccess() ? TEXT(" ok") : TEXT(" failed"))); });
		// Two callers but one service login; neither has been answered while the step is held.
		EXPECT_EQ(Player.Service->NumCalls(TEXT("Login")), 1);
		EXPECT_EQ(Order.Num(), 0);
		Player.Service->CompletePending();
		// The lines below index two entries. An ASSERT inside a lambda leaves just the lambda, so
		// the test body would carry on after Run.
		ASSERT_EQ(Order.Num(), 2);
		EXPECT_EQ(Order[0].ToStdString(), "first PUID-A ok");
		EXPECT_EQ(Order[1].ToStdString(), "second PUID-A ok");
		// The text form shows the product user id alone, so the platform half of the merged id is
		// checked field by field.
		EXPECT_EQ(Player.Subsystem->GetLocalUser().Platform, ETandemoraPlatform::Steam);
		EXPECT_EQ(Player.Subsystem->GetLocalUser().PlatformUserId.ToStdString(), "765");

		// Logged in: a further login completes before it returns and changes nothing.
		Player.Events.Clear();
		// Starts false, so a callback that is dropped, comes late or carries an error fails the
		// check below.
		bool bCompleted = false;
		Player.Subsystem->Login([&](const FTandemoraError& Error, const FTandemoraUserId&) { bCompleted = Error.IsSuccess(); });
		EXPECT_TRUE(bCompleted);
		EXPECT_EQ(Player.Events.Lines().Num(), 0);
		EXPECT_EQ(Player.Service->NumCalls(TEXT("Login")), 1);
	});
}

// A logout cannot recall a request the service already has, so it is carried out when the answer
// comes: both callers are canceled and the login the service has just granted is ended.
TEST(TandemoraLogin, LogoutDuringLoginCancelsEveryCallerAndLogsTheServiceOut)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	Player.Service->SetStep(TEXT("Login"), ETandemoraScriptTiming::Later);
	Player.Run([&]
	{
		TArray<FTandemoraError> Results;
		Player.Subsystem->Login([&](const FTandemoraError& Error, const FTandemoraUserId&) { Results.Add(Error); });
		Player.Subsystem->Login([&](const FTandemoraError& Error, const FTandemoraUserId&) { Results.Add(Error); });
		Player.Subsystem->Logout();
		// The status stays LoggingIn until the held answer arrives; the logout has only been noted
		// so far.
		EXPECT_EQ(Player.Subsystem->GetLoginStatus(), ETandemoraLoginStatus::LoggingIn);
		Player.Service->CompletePending();
		ASSERT_EQ(Results.Num(), 2);
		for (const FTandemoraError& Error : Results)
		{
			EXPECT_EQ(Error.Result, ETandemoraResult::Canceled);
			EXPECT_EQ(Error.Message.ToStdString(), "Logout was called during the login");
		}
		EXPECT_EQ(Player.Subsystem->GetLoginStatus(), ETandemoraLoginStatus::LoggedOut);
		EXPECT_FALSE(Player.Subsystem->GetLocalUser().IsValid());
		// The service did log the player in after the logout was called. Without this one Logout
		// it would keep a login that the subsystem no longer holds.
		EXPECT_EQ(Player.Service->NumCalls(TEXT("Logout")), 1);
	});
}

// The launcher's code is spent by the first login. The next one still takes the Epic path but
// sends an empty token, which is why the expected text ends in "Epic//" and not in a second CODE1.
TEST(TandemoraLogin, LauncherExchangeCodeServesOneLoginOnly)
{
	FTandemoraTestPlayerOptions Options;
	Options.CommandLine = TEXT("-AUTH_TYPE=exchangecode -AUTH_PASSWORD=CODE1");
	FTandemoraTestPlayer Player(TEXT("Player"), Options);
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	EXPECT_TRUE(Player.LogIn().IsSuccess());
	// Without a logout the next LogIn would be answered from the existing login and send no token.
	Player.Run([&] { Player.Subsystem->Logout(); });
	EXPECT_TRUE(Player.LogIn().IsSuccess());
	EXPECT_EQ(Describe(Player.Service->LoginTokens).ToStdString(), "Epic/CODE1/ Epic//");
}

// A refresh still under way at logout would log the service in again behind the player's back, so
// its late success must be followed by another service logout.
TEST(TandemoraLogin, RefreshThatCompletesAfterLogoutLogsTheServiceOutAgain)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	ASSERT_TRUE(Player.LogIn().IsSuccess());
	Player.Run([&]
	{
		// Set after the first login, which had to complete at once; from here on the refresh's
		// login is held.
		Player.Service->SetStep(TEXT("Login"), ETandemoraScriptTiming::Later);
		Player.Subsystem->RefreshServiceLogin();
		// Both counts include the first login: one token and one service login from it, and one of
		// each from the refresh.
		EXPECT_EQ(Player.Platform->NumCalls(TEXT("RequestExternalToken")), 2);
		EXPECT_EQ(Player.Service->NumCalls(TEXT("Login")), 2);
		Player.Subsystem->Logout();
		// Unlike a logout during a login, this one reaches the service at once, because the player
		// is already logged in.
		EXPECT_EQ(Player.Service->NumCalls(TEXT("Logout")), 1);
		Player.Service->CompletePending();
		// The held refresh has now succeeded, so the service is logged out a second time: one
		// logout for the original login and one for the refreshed one.
		EXPECT_EQ(Player.Service->NumCalls(TEXT("Logout")), 2);
		EXPECT_EQ(Player.Subsystem->GetLoginStatus(), ETandemoraLoginStatus::LoggedOut);
	});
}

// A refresh renews the service's side only. The user the game already knows must stay the same,
// with no events and no logout.
TEST(TandemoraLogin, RefreshWhileLoggedInChangesNothing)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	ASSERT_TRUE(Player.LogIn().IsSuccess());
	Player.Run([&]
	{
		Player.Events.Clear();
		// The service will answer the refresh with another id. If the answer were taken over, the
		// id check below would show PUID-OTHER.
		Player.Service->LoginResult.ProductUserId = TEXT("PUID-OTHER");
		Player.Subsystem->RefreshServiceLogin();
		EXPECT_EQ(Player.Service->NumCalls(TEXT("Login")), 2);
		EXPECT_EQ(Player.Subsystem->GetLocalUser().ProductUserId.ToStdString(), "PUID-A");
		EXPECT_EQ(Player.Events.Lines().Num(), 0);
		EXPECT_EQ(Player.Service->NumCalls(TEXT("Logout")), 0);
	});
}

// A login made without the service has nothing to renew there, so a refresh must not even ask the
// platform for a token.
TEST(TandemoraLogin, RefreshOfPlatformOnlyLoginDoesNothing)
{
	FTandemoraTestPlayerOptions Options;
	Options.bServiceBackend = false;
	FTandemoraTestPlayer Player(TEXT("Player"), Options);
	// Just the platform's half of the user is filled in, since the service backend is switched
	// off.
	Player.Platform->LocalUserId.Platform = ETandemoraPlatform::Steam;
	Player.Platform->LocalUserId.PlatformUserId = TEXT("765");
	ASSERT_TRUE(Player.LogIn().IsSuccess());
	Player.Run([&]
	{
		Player.Subsystem->RefreshServiceLogin();
		// The count covers the login too: a platform-only login asks for no token either.
		EXPECT_EQ(Player.Platform->NumCalls(TEXT("RequestExternalToken")), 0);
		EXPECT_FALSE(Player.Subsystem->IsTandemoraActive());
	});
}

// Runs the same loss twice, differing in which backend holds the lobby, and checks that the lobby
// shares the login's fate only when it belongs to the service.
TEST(TandemoraLogin, ALostLoginTakesItsServiceLobbyWithItAndLeavesAPlatformLobbyAlone)
{
	struct FCase
	{
		const char* Name;
		/** A platform lobby (Steam's) rather than a service lobby. */
		bool bPlatformLobby;
	};
	const FCase Cases[] = {
		// The service's lobby goes with the service's login: nothing is left to ask, and the lobby
		// is gone before the player is reported logged out.
		{"service lobby", false},
		// The platform's lobby is the platform's: the player stays in it, and in the match it runs.
		{"platform lobby", true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTandemoraTestPlayerOptions Options;
		// Sends CreateLobby to the platform although the service is logged in; with the default
		// setting it goes to the service.
		Options.Settings = Case.bPlatformLobby ? TEXT("LobbyService=PlatformOnly\n") : TEXT("");
		FTandemoraTestPlayer Player(TEXT("Player"), Options);
		Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
		UTandemoraScriptedBackend* LobbyBackend = Case.bPlatformLobby ? Player.Platform : Player.Service;
		LobbyBackend->LobbyResult.LobbyId = TEXT("L1");
		LobbyBackend->LobbyResult.bTandemora = !Case.bPlatformLobby;
		// While the login lasts, the owner carries both ids. The product id is taken out again
		// before the loss.
		LobbyBackend->LobbyResult.Owner = MakeTestUserId(TEXT("PUID-A"), ETandemoraPlatform::Steam, TEXT("765"));
		ASSERT_TRUE(Player.LogIn().IsSuccess());
		Player.Run([&]
		{
			Player.Subsystem->CreateLobby(FTandemoraLobbySettings(), [](const FTandemoraError&, const FTandemoraLobby&) {});
			ASSERT_TRUE(Player.Subsystem->IsInLobby());
			// The platform reads its lobby again without the lost login's id.
			LobbyBackend->LobbyResult.Owner.ProductUserId.Empty();
			// Drops the events of the login and the create, so index 0 below is the first event
			// the loss itself causes.
			Player.Events.Clear();
			FScopedLogCapture Capture(TEXT("LogTandemora"));
			Player.Subsystem->HandleLoginLost(TEXT("token revoked"));
			EXPECT_TRUE(Capture.Contains(TEXT("Tandemora login lost: token revoked")));
			const TArray<FString>& Lines = Player.Events.Lines();
			const int32 LoggedOut = Lines.IndexOfByKey(FString(TEXT("LoginStatus LoggedOut Steam:765")));
			// Both searches run on the same list. LobbyLeft at index 0 therefore proves the lobby
			// went before this line was written, since the two cannot share an index.
			ASSERT_NE(LoggedOut, INDEX_NONE);
			EXPECT_EQ(Lines.IndexOfByKey(FString(TEXT("LobbyLeft L1"))), Case.bPlatformLobby ? INDEX_NONE : 0);
			EXPECT_EQ(Player.Subsystem->IsInLobby(), Case.bPlatformLobby);
			// Neither backend is asked to leave: the service's lobby went with its login, and the
			// platform's lobby is kept.
			EXPECT_EQ(Player.Platform->LeaveRequests.Num(), 0);
			EXPECT_EQ(Player.Service->LeaveRequests.Num(), 0);
			// The login is already gone, so it is not logged out, and the single Login counted
			// next is the original one: the loss starts no new attempt.
			EXPECT_EQ(Player.Service->NumCalls(TEXT("Logout")), 0);
			EXPECT_EQ(Player.Service->NumCalls(TEXT("Login")), 1);
			// The player is the platform's user, and still the owner of the platform lobby it kept.
			EXPECT_FALSE(Player.Subsystem->IsTandemoraActive());
			EXPECT_EQ(Player.Subsystem->GetLocalUser().ToString(), FString(TEXT("Steam:765")));
			// The kept lobby's owner must match the player by Steam id alone, as neither side has
			// a product id any more. In the service case no lobby is left, so the answer must be
			// no.
			EXPECT_EQ(IsOwnerUser(Player.Subsystem->GetCurrentLobby().Owner, Player.Subsystem->GetLocalUser()), Case.bPlatformLobby);
		});
	}
}

// A platform lobby joined without a service login does not depend on one, whether the loss
// reported later concerns a login that had already failed or one made after the join.
TEST(TandemoraLogin, ALostLoginKeepsAPlatformLobbyEnteredWithoutIt)
{
	struct FCase
	{
		const char* Name;
		/** The service login comes after the join and is the one lost; else the loss is a late word of a failed one. */
		bool bLogsInAfterTheJoin;
	};
	const FCase Cases[] = {
		{"a late word of a login gone before", false},
		{"a login made after the join", true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTandemoraTestPlayerOptions Options;
		// A refused Steam token then ends the login instead of moving on to a device id.
		Options.Settings = TEXT("bAllowDeviceIdLogin=False\n");
		FTandemoraTestPlayer Player(TEXT("Player"), Options);
		Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
		Player.Service->SetStep(TEXT("Login"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("down")));
		// The lobby id below begins with this prefix. JoinLobby is given nothing but the id, so
		// the two must be kept in step.
		Player.Platform->OwnedLobbyPrefix = TEXT("9");
		Player.Platform->LobbyResult.LobbyId = TEXT("9001");
		Player.Platform->LobbyResult.Owner = MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("765"));
		// The service login failed: the player is on the platform alone, and joins a platform lobby so.
		EXPECT_FALSE(Player.LogIn().IsSuccess());
		Player.Run([&] { Player.Subsystem->JoinLobby(TEXT("9001"), [](const FTandemoraError&, const FTandemoraLobby&) {}); });
		// Here Run hands back the lambda's value, so the assertion stands in the test body and a
		// failure ends the whole test.
		ASSERT_TRUE(Player.Run([&] { return Player.Subsystem->IsInLobby(); }));
		if (Case.bLogsInAfterTheJoin)
		{
			// Replaces the refusal set above with success, which is the answer when no error is
			// given.
			Player.Service->SetStep(TEXT("Login"), ETandemoraScriptTiming::Now);
			// The platform reads its lobby again with the new login's id: the player is still its owner.
			Player.Platform->LobbyResult.Owner = MakeTestUserId(TEXT("PUID-A"), ETandemoraPlatform::Steam, TEXT("765"));
			// The earlier attempt failed, so this starts a new login rather than being answered as
			// already logged in.
			ASSERT_TRUE(Player.LogIn().IsSuccess());
			ASSERT_TRUE(Player.Run([&] { return Player.Subsystem->IsTandemoraActive(); }));
			Player.Run([&] { EXPECT_TRUE(IsOwnerUser(Player.Subsystem->GetCurrentLobby().Owner, Player.Subsystem->GetLocalUser())); });
		}
		Player.Run([&]
		{
			Player.Events.Clear();
			Player.Subsystem->HandleLoginLost(TEXT("token revoked"));
			// In the first case there is no service login left to lose, in the second there is;
			// the lobby must come through both without being left or reported as left.
			EXPECT_EQ(Player.Subsystem->GetCurrentLobby().LobbyId, FString(TEXT("9001")));
			EXPECT_EQ(Player.Platform->LeaveRequests.Num(), 0);
			EXPECT_EQ(Player.Events.Count(TEXT("LobbyLeft")), 0);
		});
	}
}

// A create, join or quick match is held half way, the login is lost, and then the step completes.
// Entries on the service are canceled; those on the platform finish as if nothing had happened.
TEST(TandemoraLogin, ALostLoginEndsOnlyTheLobbyEntryUnderWayOnTheService)
{
	// The three ways into a lobby. Each is held at a different backend step and leaves a different
	// amount to tidy up.
	enum class EEntry : uint8
	{
		Create,
		Join,
		QuickMatch,
	};
	struct FCase
	{
		const char* Name;
		EEntry Entry;
		/** Entered on the platform (Steam's lobbies) rather than the service. */
		bool bPlatform;
		/** The service login failed before: the loss is the late word of a login already gone. */
		bool bPlatformOnly;
		// Canceled for the service rows and Success for the platform rows. The test also reads it
		// as whether the player must end up in the lobby.
		ETandemoraResult Result;
	};
	const FCase Cases[] = {
		{"service create", EEntry::Create, false, false, ETandemoraResult::Canceled},
		{"service join", EEntry::Join, false, false, ETandemoraResult::Canceled},
		{"service quick match", EEntry::QuickMatch, false, false, ETandemoraResult::Canceled},
		{"platform create", EEntry::Create, true, false, ETandemoraResult::Success},
		{"platform join", EEntry::Join, true, false, ETandemoraResult::Success},
		{"platform quick match", EEntry::QuickMatch, true, false, ETandemoraResult::Success},
		{"platform-only create", EEntry::Create, true, true, ETandemoraResult::Success},
		{"platform-only join", EEntry::Join, true, true, ETandemoraResult::Success},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTandemoraTestPlayerOptions Options;
		Options.Settings = FString(TEXT("bAllowDeviceIdLogin=False\n")) + (Case.bPlatform ? TEXT("LobbyService=PlatformOnly\n") : TEXT(""));
		FTandemoraTestPlayer Player(TEXT("Player"), Options);
		Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
		// The backend that will carry the entry. The steps, lobby results and leave requests below
		// are all taken from this one, so the checks read the same for both kinds of row.
		UTandemoraScriptedBackend* Backend = Case.bPlatform ? Player.Platform : Player.Service;
		Player.Platform->OwnedLobbyPrefix = TEXT("9");
		Backend->LobbyResult.LobbyId = Case.bPlatform ? TEXT("9001") : TEXT("L1");
		Backend->LobbyResult.bTandemora = !Case.bPlatform;
		if (Case.bPlatformOnly)
		{
			Player.Service->SetStep(TEXT("Login"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("down")));
		}
		// The login must fail in exactly the platform-only rows; a login that succeeded there
		// would test the wrong situation.
		ASSERT_EQ(Player.LogIn().IsSuccess(), !Case.bPlatformOnly);
		// A quick match begins with a search, so it is held at FindLobbies, before any lobby has
		// been picked or made.
		const TCHAR* const Step = Case.Entry == EEntry::Create ? TEXT("CreateLobby") : Case.Entry == EEntry::Join ? TEXT("JoinLobby") : TEXT("FindLobbies");
		Backend->SetStep(Step, ETandemoraScriptTiming::Later);
		Player.Run([&]
		{
			// Stays unset until the callback runs, which tells an entry that was never answered
			// from one that succeeded.
			TOptional<FTandemoraError> Outcome;
			FTandemoraLobbyCallback Done = [&Outcome](const FTandemoraError& Error, const FTandemoraLobby&) { Outcome = Error; };
			switch (Case.Entry)
			{
			case EEntry::Create: Player.Subsystem->CreateLobby(FTandemoraLobbySettings(), Done); break;
			case EEntry::Join: Player.Subsystem->JoinLobby(Backend->LobbyResult.LobbyId, Done); break;
			case EEntry::QuickMatch: Player.Subsystem->QuickMatch(FTandemoraLobbySearch(), FTandemoraLobbySettings(), Done); break;
			}
			// The order is the point of the test: the entry has been sent and is held, the login
			// goes, and only then does the backend answer.
			Player.Subsystem->HandleLoginLost(TEXT("token revoked"));
			Backend->CompletePending();
			ASSERT_TRUE(Outcome.IsSet());
			EXPECT_EQ(Outcome->Result, Case.Result) << *Outcome->Message;
			const bool bEntered = Case.Result == ETandemoraResult::Success;
			EXPECT_EQ(Player.Subsystem->IsInLobby(), bEntered);
			// A canceled create or join still gave the player a lobby on the backend, which must
			// be left once. A quick match was stopped while searching and has none to leave, and
			// an entered lobby is kept. "service create" is neither entered nor a quick match, so
			// it expects 1.
			EXPECT_EQ(Backend->LeaveRequests.Num(), bEntered || Case.Entry == EEntry::QuickMatch ? 0 : 1);
		});
	}
}

// Covers answers that arrive after the subsystem was shut down or destroyed. A login granted too
// late must be undone at the service, and a token that comes too late must not be used.
TEST(TandemoraLogin, ALoginAnsweredAfterShutDownIsCanceledAndLeavesNoLoginBehind)
{
	struct FCase
	{
		const char* Name;
		/** The step that answers after the shut-down: the platform's token or the service's login. */
		bool bTokenLate;
		// What the held step answers; a default error means success.
		FTandemoraError Answer;
		/** The subsystem itself is gone, not only shut down: its waiting callers go with it. */
		bool bSubsystemGone;
		// Expected.
		int32 ServiceLogins;
		// One where the service granted the late login, zero where it refused or was never asked.
		int32 ServiceLogouts;
	};
	// With the token late, the attempt stops before the service: 0 logins and 0 logouts. With the
	// service late, the login was already sent, so it counts 1, and a logout follows only if it
	// was granted.
	const FCase Cases[] = {
		{"the service logs in", false, FTandemoraError(), false, 1, 1},
		{"the service refuses", false, FTandemoraError(ETandemoraResult::Failed, TEXT("down")), false, 1, 0},
		{"the platform's token comes", true, FTandemoraError(), false, 0, 0},
		{"the service logs in, the subsystem is gone", false, FTandemoraError(), true, 1, 1},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTandemoraTestPlayerOptions Options;
		Options.Settings = TEXT("bAllowDeviceIdLogin=False\n");
		FTandemoraTestPlayer Player(TEXT("Player"), Options);
		Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
		// The backend whose answer is held; the step name below is chosen by the same flag and
		// must belong to it.
		UTandemoraScriptedBackend* Late = Case.bTokenLate ? Player.Platform : Player.Service;
		UTandemoraScriptedBackend* Service = Player.Service;
		Late->SetStep(Case.bTokenLate ? TEXT("RequestExternalToken") : TEXT("Login"), ETandemoraScriptTiming::Later, Case.Answer);
		Player.Run([&]
		{
			TArray<FTandemoraError> Answers;
			Player.Subsystem->Login([&Answers](const FTandemoraError& Error, const FTandemoraUserId& User)
			{
				// Checked inside the callback, so each answer given must come without a user.
				EXPECT_FALSE(User.IsValid());
				Answers.Add(Error);
			});
			if (Case.bSubsystemGone)
			{
				// Weak references to the subsystem now count as stale, while Deinitialize is not
				// called. The backend's late answer must cope without the subsystem.
				Player.Subsystem->MarkAsGarbage();
			}
			else
			{
				Player.Subsystem->Deinitialize();
			}
			Late->CompletePending();
			EXPECT_EQ(Service->NumCalls(TEXT("Login")), Case.ServiceLogins);
			EXPECT_EQ(Service->NumCalls(TEXT("Logout")), Case.ServiceLogouts);
			if (Case.bSubsystemGone)
			{
				// Nobody is left to answer the waiting caller, yet the logout counted above still
				// had to happen. The return keeps the checks below from using the discarded
				// subsystem.
				EXPECT_EQ(Answers.Num(), 0);
				return;
			}
			ASSERT_EQ(Answers.Num(), 1);
			// Exactly one answer, and it is Canceled even where the service granted or refused the
			// login: the shut-down decides the result, not the late answer.
			EXPECT_EQ(Answers[0].Result, ETandemoraResult::Canceled);
			EXPECT_EQ(Answers[0].Message.ToStdString(), "The game instance is gone");
			EXPECT_EQ(Player.Subsystem->GetLoginStatus(), ETandemoraLoginStatus::LoggedOut);
			EXPECT_FALSE(Player.Subsystem->GetLocalUser().IsValid());
			EXPECT_FALSE(Player.Subsystem->IsTandemoraActive());
		});
	}
}

// A loss reported while an attempt is running must neither end that attempt nor start another; the
// attempt's own answer settles the status for all its callers.
TEST(TandemoraLogin, ALoginLostWhileALoginRunsLeavesThatOneAttemptToEndIt)
{
	struct FCase
	{
		const char* Name;
		/** The running attempt's own answer. */
		FTandemoraError Answer;
		// The status once the running attempt has answered. The loss reported in between has no
		// say in it.
		ETandemoraLoginStatus Final;
	};
	const FCase Cases[] = {
		{"the attempt succeeds", FTandemoraError(), ETandemoraLoginStatus::LoggedIn},
		{"the attempt fails", FTandemoraError(ETandemoraResult::Failed, TEXT("service down")), ETandemoraLoginStatus::LoggedOut},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTandemoraTestPlayerOptions Options;
		Options.Settings = TEXT("bAllowDeviceIdLogin=False\n");
		FTandemoraTestPlayer Player(TEXT("Player"), Options);
		Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
		Player.Service->SetStep(TEXT("Login"), ETandemoraScriptTiming::Later, Case.Answer);
		Player.Run([&]
		{
			TArray<FString> Answers;
			Player.Subsystem->Login([&](const FTandemoraError& Error, const FTandemoraUserId&) { Answers.Add(TEXT("first ") + Error.Message); });
			// The service loses a login while this attempt is out: the core stays in the attempt.
			Player.Subsystem->HandleLoginLost(TEXT("token revoked"));
			EXPECT_EQ(Player.Subsystem->GetLoginStatus(), ETandemoraLoginStatus::LoggingIn);
			// Called after the loss, this still joins the running attempt, as the single service
			// login counted next shows.
			Player.Subsystem->Login([&](const FTandemoraError& Error, const FTandemoraUserId&) { Answers.Add(TEXT("second ") + Error.Message); });
			EXPECT_EQ(Player.Service->NumCalls(TEXT("Login")), 1);
			Player.Service->CompletePending();
			EXPECT_EQ(Player.Service->NumCalls(TEXT("Login")), 1);
			// Both callers get the attempt's own message, not the loss's: in the failing case
			// "first service down" and "second service down", with no trace of "token revoked".
			const TArray<FString> Expected = {TEXT("first ") + Case.Answer.Message, TEXT("second ") + Case.Answer.Message};
			EXPECT_EQ(Answers, Expected);
			EXPECT_EQ(Player.Subsystem->GetLoginStatus(), Case.Final);
			// Every caller heard what the core now holds, and the service holds no login the core forgot.
			EXPECT_EQ(Player.Subsystem->IsTandemoraActive(), Case.Answer.IsSuccess());
			EXPECT_EQ(Player.Service->NumCalls(TEXT("Logout")), 0);
		});
	}
}

// The command line names a lobby on each backend. When the service login fails, the platform lobby
// must still be joined, although the login as a whole reports failure.
TEST(TandemoraLogin, CommandLineJoinRequestWaitsForLoginAndSurvivesAFailedServiceLogin)
{
	FTandemoraTestPlayerOptions Options;
	// SVC1 needs the service and 9001 needs only the platform, so after the failed login just the
	// second can be entered.
	Options.CommandLine = TEXT("+tandemora_lobby SVC1 +connect_lobby 9001");
	Options.Settings = TEXT("bAllowDeviceIdLogin=False\n");
	FTandemoraTestPlayer Player(TEXT("Player"), Options);
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	Player.Service->SetStep(TEXT("Login"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("down")));
	Player.Platform->LobbyResult.LobbyId = TEXT("9001");
	EXPECT_FALSE(Player.LogIn().IsSuccess());
	Player.Run([&]
	{
		// Reported once and matched by one join request, so the request was used up rather than
		// repeated.
		EXPECT_EQ(Player.Events.Count(TEXT("JoinRequested 9001 platform")), 1);
		EXPECT_EQ(Player.Platform->JoinRequests.Num(), 1);
		EXPECT_EQ(Player.Subsystem->GetCurrentLobby().LobbyId.ToStdString(), "9001");
	});
}

// A login with default settings also fetches the player's sanctions, stores them, announces them
// and logs each one found. The step answers at once, so the results are there when LogIn returns.
TEST(TandemoraLogin, LoginQueriesTheLocalSanctions)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	FTandemoraSanction Sanction;
	Sanction.Action = TEXT("RESTRICT_MATCHMAKING");
	Sanction.bPermanent = true;
	// Added before the login, because the query is part of it.
	Player.Service->Sanctions.Add(Sanction);
	Player.Run([&]
	{
		// Opened before LogIn, since the sanction is logged while the login runs.
		FScopedLogCapture Capture(TEXT("LogTandemora"));
		ASSERT_TRUE(Player.LogIn().IsSuccess());
		EXPECT_EQ(Player.Service->NumCalls(TEXT("QuerySanctions PUID-A")), 1);
		EXPECT_EQ(Player.Subsystem->GetLocalSanctions().Num(), 1);
		EXPECT_EQ(Player.Events.Count(TEXT("SanctionsUpdated 1")), 1);
		EXPECT_TRUE(Capture.Contains(TEXT("The player has the sanction RESTRICT_MATCHMAKING (permanent)")));
	});
}

namespace
{
	// One row of the refresh table: how the player logs in, what changes afterwards, and what the
	// refresh may then ask for and send.
	struct FRefreshCase
	{
		const char* Name;
		const TCHAR* CommandLine;
		const TCHAR* Settings;
		/** The platform backend is available for the first login. */
		bool bPlatformAtLogin;
		// Asserted before the refresh, so a row that logged in by another path fails there instead
		// of testing the wrong branch.
		ETandemoraPlatform LoggedInAs;
		/** What changes between the login and the refresh. */
		void (*BeforeRefresh)(FTandemoraTestPlayer& Player);
		// Expected of the refresh.
		int32 TokenRequests;
		// What the refresh alone sends to the service; the login's own tokens are cleared first.
		// Empty means the service was not asked.
		const char* Tokens;
		// The warning the refresh must log, or null when it must log none.
		const TCHAR* Warning;
	};

	void NothingChanges(FTandemoraTestPlayer&) {}
	// Proves that an Epic login stays with Epic: the platform is available at refresh time, yet no
	// token is asked of it.
	void PlatformComesUp(FTandemoraTestPlayer& Player) { Player.Platform->bAvailable = true; }
	void PlatformGoesAway(FTandemoraTestPlayer& Player) { Player.Platform->bAvailable = false; }
	// Takes the dev auth credential away and makes the Steam platform available. A user logged in
	// as DevAuth must not be renewed with that platform's token.
	void DevToolOff(FTandemoraTestPlayer& Player) { Player.Settings().bUseDevAuthTool = false; Player.Platform->bAvailable = true; }
	// As above, but the platform now reports DevAuth, the same as the local user, and so becomes
	// the one to ask.
	void DevToolOffPlatformIsDevAuth(FTandemoraTestPlayer& Player) { DevToolOff(Player); Player.Platform->Platform = ETandemoraPlatform::DevAuth; }
	// The refresh must go on using the display name of the running login, so "Changed" must not
	// appear in the token.
	void DeviceNameSettingChanges(FTandemoraTestPlayer& Player) { Player.Settings().DeviceIdDisplayName = TEXT("Changed"); }
	void TokenRequestFails(FTandemoraTestPlayer& Player)
	{
		Player.Platform->SetStep(TEXT("RequestExternalToken"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("no ticket")));
	}
	void ServiceRejects(FTandemoraTestPlayer& Player)
	{
		Player.Service->SetStep(TEXT("Login"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("expired")));
	}

	// The local user's platform picks the path again. Epic, dev auth and device id logins build
	// their token without the platform, while other logins ask the platform if it is available and
	// matches. In the DevAuth row that asks it, the platform is relabelled but its scripted token
	// is not, hence "Steam/TICKET/". Failures are quiet: a missing token logs no warning and a
	// refused login logs one.
	const FRefreshCase RefreshCases[] = {
		{"EpicUsesAnEmptyEpicToken", TEXT(""), TEXT("EpicAccountLogin=Always\n"), false, ETandemoraPlatform::Epic, PlatformComesUp, 0, "Epic//", nullptr},
		{"DevAuthUsesTheCredential", TEXT("-TandemoraDevAuth=Alice"), TEXT(""), true, ETandemoraPlatform::DevAuth, NothingChanges, 0, "DevAuth/Alice/Alice", nullptr},
		{"DevAuthWithoutCredentialAsksAPlatformOfThatPlatform", TEXT(""), TEXT("bUseDevAuthTool=True\nDevAuthCredentials=Bob\n"), false, ETandemoraPlatform::DevAuth,
			DevToolOffPlatformIsDevAuth, 1, "Steam/TICKET/", nullptr},
		{"DevAuthWithoutCredentialIgnoresAnotherPlatform", TEXT(""), TEXT("bUseDevAuthTool=True\nDevAuthCredentials=Bob\n"), false, ETandemoraPlatform::DevAuth,
			DevToolOff, 0, "", nullptr},
		{"DeviceIdKeepsTheLocalDisplayName", TEXT(""), TEXT(""), false, ETandemoraPlatform::DeviceId, DeviceNameSettingChanges, 0, "DeviceId//Configured", nullptr},
		{"PlatformUsesANewPlatformToken", TEXT(""), TEXT(""), true, ETandemoraPlatform::Steam, NothingChanges, 1, "Steam/TICKET/", nullptr},
		{"PlatformGoneDoesNothing", TEXT(""), TEXT(""), true, ETandemoraPlatform::Steam, PlatformGoesAway, 0, "", nullptr},
		{"FailedTokenRequestIsDroppedSilently", TEXT(""), TEXT(""), true, ETandemoraPlatform::Steam, TokenRequestFails, 1, "", nullptr},
		{"RejectedRefreshOnlyWarns", TEXT(""), TEXT(""), true, ETandemoraPlatform::Steam, ServiceRejects, 1, "Steam/TICKET/",
			TEXT("Warning: Refreshing the tandemora login failed: expired")},
	};

	class TandemoraRefreshServiceLogin : public testing::TestWithParam<FRefreshCase>
	{
	};
}

// Logs in by the row's path, applies its change, refreshes, and then demands that nothing the game
// can see has moved, even where the service answers with another id or refuses.
TEST_P(TandemoraRefreshServiceLogin, RenewsByTheLocalUsersPlatformWithoutChangingTheLogin)
{
	const FRefreshCase& Case = GetParam();
	FTandemoraTestPlayerOptions Options;
	Options.CommandLine = Case.CommandLine;
	Options.Settings = FString(TEXT("DeviceIdDisplayName=Configured\n")) + Case.Settings;
	FTandemoraTestPlayer Player(TEXT("Player"), Options);
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	Player.Platform->bAvailable = Case.bPlatformAtLogin;
	ASSERT_TRUE(Player.LogIn().IsSuccess());
	Player.Run([&]
	{
		ASSERT_EQ(Player.Subsystem->GetLocalUser().Platform, Case.LoggedInAs);
		// The user and the name are copied before the change, so they can be compared with the
		// state after the refresh.
		const FTandemoraUserId Before = Player.Subsystem->GetLocalUser();
		const FString NameBefore = Player.Subsystem->GetLocalDisplayName();
		// A Steam login has already asked for one token, so the refresh is measured as the
		// difference: 2 minus 1 gives the expected 1.
		const int32 RequestsBefore = Player.Platform->NumCalls(TEXT("RequestExternalToken"));
		Player.Service->LoginTokens.Reset();
		Player.Service->LoginResult.ProductUserId = TEXT("PUID-OTHER");
		// Runs after the snapshots and before the events are cleared, so whatever the change
		// itself causes is not counted against the refresh.
		Case.BeforeRefresh(Player);
		Player.Events.Clear();
		FScopedLogCapture Capture(TEXT("LogTandemora"));

		Player.Subsystem->RefreshServiceLogin();

		EXPECT_EQ(Player.Platform->NumCalls(TEXT("RequestExternalToken")) - RequestsBefore, Case.TokenRequests);
		EXPECT_EQ(Describe(Player.Service->LoginTokens).ToStdString(), Case.Tokens);
		if (Case.Warning)
		{
			EXPECT_TRUE(Capture.Contains(Case.Warning));
		}
		else
		{
			// Rows that send nothing or succeed must be silent, including the one whose token
			// request fails.
			EXPECT_EQ(Capture.CountAtVerbosity(ELogVerbosity::Warning), 0);
		}
		EXPECT_EQ(Player.Subsystem->GetLoginStatus(), ETandemoraLoginStatus::LoggedIn);
		EXPECT_TRUE(UserIdEquals(Player.Subsystem->GetLocalUser(), Before));
		EXPECT_EQ(Player.Subsystem->GetLocalDisplayName(), NameBefore);
		EXPECT_EQ(Player.Events.Lines().Num(), 0);
		EXPECT_EQ(Player.Service->NumCalls(TEXT("Logout")), 0);
	});
}

INSTANTIATE_TEST_SUITE_P(Platforms, TandemoraRefreshServiceLogin, testing::ValuesIn(RefreshCases), [](const testing::TestParamInfo<FRefreshCase>& Info) { return Info.param.Name; });

// The player counts as logged out at once, but the service logout waits for the lobby to be left.
// If a new login has started by then, the service logout is dropped, as it would end that login.
TEST(TandemoraLogin, LogoutInALobbyLogsTheServiceOutOnceTheLeaveIsDoneUnlessALoginStartedMeanwhile)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	Player.Service->LobbyResult.LobbyId = TEXT("L1");
	Player.Service->LobbyResult.bTandemora = true;
	// Holds both leaves in this test, which opens the gap between the player's logout and the
	// service's.
	Player.Service->SetStep(TEXT("LeaveLobby"), ETandemoraScriptTiming::Later);
	ASSERT_TRUE(Player.LogIn().IsSuccess());
	Player.Run([&]
	{
		Player.Subsystem->CreateLobby(FTandemoraLobbySettings(), [](const FTandemoraError&, const FTandemoraLobby&) {});
		ASSERT_TRUE(Player.Subsystem->IsInLobby());
		FTandemoraUserId Friend;
		Friend.ProductUserId = TEXT("PUID-B");
		// Gives the logout an invite to clear, so the later count of 0 means something.
		Player.Subsystem->HandleInviteReceived(TEXT("L2"), Friend);
		ASSERT_EQ(Player.Subsystem->GetPendingInvites().Num(), 1);

		Player.Subsystem->Logout();
		EXPECT_EQ(Player.Subsystem->GetLoginStatus(), ETandemoraLoginStatus::LoggedOut);
		EXPECT_FALSE(Player.Subsystem->GetLocalUser().IsValid());
		EXPECT_EQ(Player.Subsystem->GetPendingInvites().Num(), 0);
		// The display name outlives the logout, although the user and the invites are gone.
		EXPECT_EQ(Player.Subsystem->GetLocalDisplayName().ToStdString(), "Steam 765");
		EXPECT_EQ(Player.Service->NumCalls(TEXT("LeaveLobby L1")), 1);
		// The leave has been sent but not answered, so the service must still be logged in here;
		// CompletePending then lets the logout through.
		EXPECT_EQ(Player.Service->NumCalls(TEXT("Logout")), 0);
		Player.Service->CompletePending();
		EXPECT_EQ(Player.Service->NumCalls(TEXT("Logout")), 1);
		EXPECT_FALSE(Player.Subsystem->IsInLobby());

		// Logged in again while the next leave runs: that login keeps its service login.
		ASSERT_TRUE(Player.LogIn().IsSuccess());
		Player.Subsystem->CreateLobby(FTandemoraLobbySettings(), [](const FTandemoraError&, const FTandemoraLobby&) {});
		ASSERT_TRUE(Player.Subsystem->IsInLobby());
		Player.Subsystem->Logout();
		// Logs in while the second leave is still held, so the answer to that leave arrives in the
		// new login's time.
		ASSERT_TRUE(Player.LogIn().IsSuccess());
		Player.Service->CompletePending();
		// Still the 1 from the first round: the second leave's end brought no logout.
		EXPECT_EQ(Player.Service->NumCalls(TEXT("Logout")), 1);
		EXPECT_EQ(Player.Subsystem->GetLoginStatus(), ETandemoraLoginStatus::LoggedIn);
	});
}

// A requested service lobby stays pending while the player has just the platform, and is joined
// once a later login reaches the service.
TEST(TandemoraLogin, CommandLineRequestForAServiceLobbyWaitsForTheServiceLogin)
{
	FTandemoraTestPlayerOptions Options;
	Options.CommandLine = TEXT("+tandemora_lobby SVC1");
	Options.Settings = TEXT("bAllowDeviceIdLogin=False\n");
	FTandemoraTestPlayer Player(TEXT("Player"), Options);
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	Player.Service->LobbyResult.LobbyId = TEXT("SVC1");
	Player.Service->LobbyResult.bTandemora = true;
	// Queued once, so the first login is refused and the second goes through without changing the
	// script.
	Player.Service->QueueStep(TEXT("Login"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("down")));
	// Logged in to the platform only: a platform lobby could be joined now, a service lobby not.
	EXPECT_FALSE(Player.LogIn().IsSuccess());
	Player.Run([&]
	{
		EXPECT_EQ(Player.Events.Count(TEXT("JoinRequested")), 0);
		// Neither backend may have been asked: trying SVC1 on the platform would be as wrong as
		// trying it on the service too early.
		EXPECT_EQ(Player.Service->JoinRequests.Num() + Player.Platform->JoinRequests.Num(), 0);
	});
	EXPECT_TRUE(Player.LogIn().IsSuccess());
	Player.Run([&]
	{
		EXPECT_EQ(Player.Events.Count(TEXT("JoinRequested SVC1 service")), 1);
		// Comparing the joined list checks the lobby and the number of requests together.
		EXPECT_EQ(FString::Join(Player.Service->JoinRequests, TEXT(",")).ToStdString(), "SVC1");
	});
}

// A canceled login must not use up a join request that is waiting for it; the request is served by
// the next login that succeeds.
TEST(TandemoraLogin, PendingJoinRequestSurvivesALogoutCalledDuringTheLogin)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	Player.Service->LobbyResult.LobbyId = TEXT("L2");
	Player.Service->LobbyResult.bTandemora = true;
	// Queued, so just the first login is held and the later LogIn is answered at once.
	Player.Service->QueueStep(TEXT("Login"), ETandemoraScriptTiming::Later);
	Player.Run([&]
	{
		// Arrives before any login, so it is kept instead of being reported.
		Player.Subsystem->HandleJoinRequested(TEXT("L2"), true);
		// Starts as Failed, so a callback that never ran cannot pass for the expected Canceled.
		FTandemoraError First(ETandemoraResult::Failed, TEXT("not completed"));
		Player.Subsystem->Login([&](const FTandemoraError& Error, const FTandemoraUserId&) { First = Error; });
		Player.Subsystem->Logout();
		Player.Service->CompletePending();
		EXPECT_EQ(First.Result, ETandemoraResult::Canceled);
		EXPECT_EQ(Player.Events.Count(TEXT("JoinRequested")), 0);
	});
	EXPECT_TRUE(Player.LogIn().IsSuccess());
	Player.Run([&]
	{
		EXPECT_EQ(Player.Events.Count(TEXT("JoinRequested L2 service")), 1);
		EXPECT_EQ(FString::Join(Player.Service->JoinRequests, TEXT(",")).ToStdString(), "L2");
	});
}

// Runs the login with the setting on and off; one query is expected in the first case and none in
// the second.
TEST(TandemoraLogin, SanctionsAreQueriedAtLoginOnlyWhenTheSettingAsks)
{
	for (const bool bQuery : {true, false})
	{
		FTandemoraTestPlayerOptions Options;
		Options.Settings = bQuery ? TEXT("bQuerySanctionsOnLogin=True\n") : TEXT("bQuerySanctionsOnLogin=False\n");
		FTandemoraTestPlayer Player(TEXT("Player"), Options);
		Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
		ASSERT_TRUE(Player.LogIn().IsSuccess());
		Player.Run([&] { EXPECT_EQ(Player.Service->NumCalls(TEXT("QuerySanctions")), bQuery ? 1 : 0) << bQuery; });
	}
}

// A sanction list that arrives late belongs to the player it was asked for. It must be dropped
// when somebody else is logged in by then.
TEST(TandemoraLogin, SanctionsThatArriveAfterAnotherPlayerLoggedInAreNotStored)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	FTandemoraSanction Sanction;
	Sanction.Action = TEXT("RESTRICT_MATCHMAKING");
	Sanction.bPermanent = true;
	Player.Service->Sanctions.Add(Sanction);
	// The first player's query is held; the second player's never answers.
	Player.Service->QueueStep(TEXT("QuerySanctions"), ETandemoraScriptTiming::Later);
	// Keeps the second player's list empty for certain, so any sanction found at the end must have
	// come from the first player's query.
	Player.Service->QueueStep(TEXT("QuerySanctions"), ETandemoraScriptTiming::Never);
	ASSERT_TRUE(Player.LogIn().IsSuccess());
	Player.Run([&]
	{
		Player.Subsystem->Logout();
		// The next login is answered as a different player, although the Steam user is the same.
		Player.Service->LoginResult.ProductUserId = TEXT("PUID-B");
	});
	ASSERT_TRUE(Player.LogIn().IsSuccess());
	Player.Run([&]
	{
		ASSERT_EQ(Player.Subsystem->GetLocalUser().ProductUserId.ToStdString(), "PUID-B");
		Player.Events.Clear();
		// Releases the query made for PUID-A while PUID-B is logged in.
		Player.Service->CompletePending();
		EXPECT_EQ(Player.Subsystem->GetLocalSanctions().Num(), 0);
		EXPECT_EQ(Player.Events.Count(TEXT("SanctionsUpdated")), 0);
		// The consequence that matters: PUID-B is not kept out of lobbies by a restriction fetched
		// for PUID-A.
		EXPECT_TRUE(Player.Subsystem->CheckLobbySanctions().IsSuccess());
	});
}

// Losing the login does not free the lobby slot while the service is still working on a create.
// Even after a new login, another create is refused until the first has ended.
TEST(TandemoraLogin, LostLoginDuringACreateKeepsTheLobbyBusyUntilTheCreateEnds)
{
	FTandemoraTestPlayer Player(TEXT("Player"));
	Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
	Player.Service->LobbyResult.LobbyId = TEXT("L1");
	Player.Service->LobbyResult.bTandemora = true;
	ASSERT_TRUE(Player.LogIn().IsSuccess());
	Player.Service->SetStep(TEXT("CreateLobby"), ETandemoraScriptTiming::Later);
	// Declared outside the lambdas because the create answers in a later Run than the one that
	// starts it.
	FTandemoraError Created;
	Player.Run([&] { Player.Subsystem->CreateLobby(FTandemoraLobbySettings(), [&](const FTandemoraError& Error, const FTandemoraLobby&) { Created = Error; }); });
	Player.Run([&] { Player.Subsystem->HandleLoginLost(TEXT("token revoked")); });
	// A working login rules out the obvious other reason for refusing the second create.
	ASSERT_TRUE(Player.LogIn().IsSuccess());
	Player.Run([&]
	{
		// The first create still runs: a second is refused.
		FTandemoraError Second;
		Player.Subsystem->CreateLobby(FTandemoraLobbySettings(), [&](const FTandemoraError& Error, const FTandemoraLobby&) { Second = Error; });
		EXPECT_EQ(Second.Message.ToStdString(), "A lobby is already being created or joined");
		// The held create now succeeds on the service, but it belongs to the lost login: its
		// caller is told Canceled, and L1 is left once instead of becoming the new login's lobby.
		Player.Service->CompletePending();
		EXPECT_EQ(Created.Result, ETandemoraResult::Canceled);
		EXPECT_EQ(Created.Message.ToStdString(), "Logged out while the lobby was created");
		EXPECT_EQ(FString::Join(Player.Service->LeaveRequests, TEXT(",")).ToStdString(), "L1");
		EXPECT_FALSE(Player.Subsystem->IsInLobby());
	});
}
