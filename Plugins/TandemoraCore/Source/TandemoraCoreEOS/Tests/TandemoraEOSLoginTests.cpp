// The login chains over the simulated service: which SDK calls each token makes, what the caller
// gets, and what the state keeps; logout and the two Connect notifications.
#include "HAL/PlatformTime.h"
#include "SimSeams.h"
#include "TandemoraEOSTestPlayers.h"

namespace
{
	const TCHAR* const SteamTicket = TEXT("A1B2C3D4");
	const TCHAR* const SteamId = TEXT("76561198000000001");

	/** Tickets "A1B2C3D4" and "0F0F" belong to Steam ids ...001 and ...002; anything else is refused. */
	void RegisterSteamTickets()
	{
		FSimSeams::SetSteamTicketValidator([](const FString& Ticket, const FString&)
		{
			FSimSteamTicketCheck Check;
			Check.bValid = Ticket == TEXT("A1B2C3D4") || Ticket == TEXT("0F0F");
			Check.SteamId = Ticket == TEXT("A1B2C3D4") ? TEXT("76561198000000001") : TEXT("76561198000000002");
			Check.Reason = Check.bValid ? FString() : TEXT("unknown ticket");
			return Check;
		});
	}

	struct FLoginResult
	{
		bool bDone = false;
		FTandemoraError Error;
		FTandemoraUserId UserId;
	};

	FTandemoraExternalToken MakeToken(ETandemoraPlatform Platform, const FString& Token = FString(), const FString& DisplayName = FString())
	{
		FTandemoraExternalToken Result;
		Result.Platform = Platform;
		Result.Token = Token;
		Result.DisplayName = DisplayName;
		Result.PlatformUserId = Platform == ETandemoraPlatform::Steam ? SteamId : TEXT("");
		return Result;
	}

	/** Logs player 0's backend in directly with the token and waits. */
	/** A portal login on the player's platform saves the login on its machine; the account is then logged out again. */
	void SaveEpicLogin(FEOSTestPlayers& Players, int32 Index)
	{
		ASSERT_TRUE(Players.Run(Index, [&] { return Players.Backend(Index)->IsAvailable(); }));
		EOS_EpicAccountId Saved = nullptr;
		bool bLoggedOut = false;
		Players.Run(Index, [&]
		{
			EOS_Auth_Credentials Credentials = {};
			Credentials.ApiVersion = 4;
			Credentials.Type = EOS_LCT_AccountPortal;
			EOS_Auth_LoginOptions Options = {};
			Options.ApiVersion = 3;
			Options.Credentials = &Credentials;
			Options.ScopeFlags = EOS_AS_BasicProfile;
			EOS_Auth_Login(EOS_Platform_GetAuthInterface(Players.State(Index).PlatformHandle), &Options, &Saved, [](const EOS_Auth_LoginCallbackInfo* Info)
			{
				*static_cast<EOS_EpicAccountId*>(Info->ClientData) = Info->LocalUserId;
			});
		});
		Players.RunUntil([&] { return Saved != nullptr; });
		ASSERT_NE(Saved, nullptr);
		Players.Run(Index, [&]
		{
			EOS_Auth_LogoutOptions Options = {};
			Options.ApiVersion = 1;
			Options.LocalUserId = Saved;
			EOS_Auth_Logout(EOS_Platform_GetAuthInterface(Players.State(Index).PlatformHandle), &Options, &bLoggedOut, [](const EOS_Auth_LogoutCallbackInfo* Info) { *static_cast<bool*>(Info->ClientData) = true; });
		});
		Players.RunUntil([&] { return bLoggedOut; });
	}

	TSharedRef<FLoginResult> BackendLogin(FEOSTestPlayers& Players, int32 Index, const FTandemoraExternalToken& Token, double Timeout = 15.0)
	{
		TSharedRef<FLoginResult> Result = MakeShared<FLoginResult>();
		Players.Run(Index, [&] { Players.Backend(Index)->Login(Token, [Result](const FTandemoraError& Error, const FTandemoraUserId& UserId) { Result->bDone = true; Result->Error = Error; Result->UserId = UserId; }); });
		Players.RunUntil([Result] { return Result->bDone; }, Timeout);
		return Result;
	}

	/**
	 * A login of a second backend on player 0's platform, which the player's own backend keeps
	 * alive (logged in with a device id of its own), so the SDK still answers after this backend is
	 * torn down. The device's player exists already, so a device-id login's Connect login succeeds
	 * without creating a user. The answer to the call out is held until the teardown.
	 */
	struct FCutOffLogin
	{
		struct FResult
		{
			int32 Completions = 0;
			FTandemoraError Error;
			FTandemoraUserId UserId;
		};

		/** ForcedAnswer, when not Success, answers the next ForcedCall (the call out when none is named). */
		FCutOffLogin(FEOSTestPlayers& InPlayers, const FTandemoraExternalToken& Token, const TCHAR* InCallOut, EOS_EResult ForcedAnswer = EOS_Success, const TCHAR* ForcedCall = nullptr)
			: Players(InPlayers), CallOut(InCallOut)
		{
			const TOptional<TPair<FTandemoraError, FTandemoraUserId>> Keeper = Players.LoginBackend(0, Players.Backend(0), MakeToken(ETandemoraPlatform::DeviceId, FString(), TEXT("Keeper")));
			EXPECT_TRUE(Keeper.IsSet() && Keeper->Key.IsSuccess());
			Backend = Players.AddBackend(0);
			Orphan = Backend->GetEOSState();
			const int32 Before = Players.CountCalls(0, *CallOut);
			TSharedRef<FResult> Out = Result;
			Players.Run(0, [&]
			{
				FSimFaults& Faults = FSimulation::Get()->GetFaults();
				if (ForcedAnswer != EOS_Success)
				{
					Faults.ForceResult(ForcedCall ? FString(ForcedCall) : CallOut, ForcedAnswer, 1);
				}
				Faults.Hold(CallOut, &Players.Process(0));
				Backend->Login(Token, [Out](const FTandemoraError& Error, const FTandemoraUserId& UserId) { ++Out->Completions; Out->Error = Error; Out->UserId = UserId; });
			});
			EXPECT_TRUE(Players.RunUntil([this, Before] { return Players.CountCalls(0, *CallOut) > Before; })) << *CallOut;
		}

		/** Deinitialises the backend while the call is out, then lets its answer through; destroyed, the backend is gone as at shut-down. */
		void TearDown(bool bDestroy)
		{
			TearDownTime = Players.Sim().Sim().Now();
			Players.Run(0, [&]
			{
				Backend->Deinitialize();
				if (bDestroy)
				{
					Backend->MarkAsGarbage();
					Backend->ConditionalBeginDestroy();
				}
				FSimulation::Get()->GetFaults().Release(CallOut, &Players.Process(0));
			});
		}

		/** The call out at the teardown was answered after it. */
		bool WasAnswered()
		{
			for (const FEOSCallRecord& Record : FEOSSimService::GetCallLog(Players.Process(0)))
			{
				if (Record.bCallback && Record.Function == CallOut && Record.Time >= TearDownTime)
				{
					return true;
				}
			}
			return false;
		}

		/** SDK calls made after the teardown on an invalid handle. */
		int32 CallsWithoutAPlatform()
		{
			int32 Count = 0;
			for (const FEOSCallRecord& Record : FEOSSimService::GetCallLog(Players.Process(0)))
			{
				Count += !Record.bCallback && Record.Time >= TearDownTime && Record.Result == EOS_InvalidHandle ? 1 : 0;
			}
			return Count;
		}

		FEOSTestPlayers& Players;
		FString CallOut;
		UTandemoraBackend_EOS* Backend = nullptr;
		FTandemoraEOSStatePtr Orphan;
		TSharedRef<FResult> Result = MakeShared<FResult>();
		double TearDownTime = 0.0;
	};

	/** An Epic account login with an exchange code straight on the SDK, as another plug-in of the game would make it. */
	void LogInWithExchangeCode(EOS_HPlatform Platform, const FString& Code, void* ClientData, EOS_Auth_OnLoginCallback Completion)
	{
		const std::string CodeUtf8 = TCHAR_TO_UTF8(*Code);
		EOS_Auth_Credentials Credentials = {};
		Credentials.ApiVersion = 4;
		Credentials.Token = CodeUtf8.c_str();
		Credentials.Type = EOS_LCT_ExchangeCode;
		EOS_Auth_LoginOptions Options = {};
		Options.ApiVersion = 3;
		Options.Credentials = &Credentials;
		Options.ScopeFlags = EOS_AS_BasicProfile;
		EOS_Auth_Login(EOS_Platform_GetAuthInterface(Platform), &Options, ClientData, Completion);
	}

}

TEST(TandemoraEOSLogin, DeviceIdCreatesAUserThenTheSameMachineGetsTheSamePlayer)
{
	FEOSTestPlayers Players(1, EOSSetup(FString(), FString(), { TEXT("Desk") }));
	const FString LongName = TEXT("A display name of exactly forty letters!");
	ASSERT_EQ(LongName.Len(), 40);
	TSharedRef<FLoginResult> First = BackendLogin(Players, 0, MakeToken(ETandemoraPlatform::DeviceId, FString(), LongName));
	ASSERT_TRUE(First->bDone);
	ASSERT_TRUE(First->Error.IsSuccess()) << *First->Error.Message;
	EXPECT_FALSE(First->UserId.ProductUserId.IsEmpty());
	EXPECT_EQ(First->UserId.Platform, ETandemoraPlatform::Unknown);
	EXPECT_TRUE(First->UserId.PlatformUserId.IsEmpty());
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Connect_CreateUser")), 1);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Auth_Login")), 0);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Connect_Login"), *(TEXT("DisplayName=") + LongName.Left(32))), 1);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Connect_Login"), *(TEXT("DisplayName=") + LongName.Left(33))), 0);
	EXPECT_EQ(Players.State(0).LocalEpicAccountId, nullptr);
	EXPECT_TRUE(Players.State(0).CachedDisplayName.IsEmpty());

	// Another game instance on the same machine: the device id exists (24) and names the same player.
	UTandemoraBackend_EOS* Second = Players.AddBackend(0);
	const TOptional<TPair<FTandemoraError, FTandemoraUserId>> Again = Players.LoginBackend(0, Second, MakeToken(ETandemoraPlatform::DeviceId, FString(), TEXT("Desk")));
	ASSERT_TRUE(Again.IsSet());
	ASSERT_TRUE(Again->Key.IsSuccess()) << *Again->Key.Message;
	EXPECT_EQ(Again->Value.ProductUserId, First->UserId.ProductUserId);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Connect_CreateUser")), 1);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Connect_CreateDeviceId")), 2);
	Players.Run(0, [&] { Second->Deinitialize(); });
}

TEST(TandemoraEOSLogin, SteamPathsByPolicy)
{
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Policy;
		bool bLinked;
		/** The portal's answer to a link, when one is asked for. */
		EOS_EResult LinkOutcome;
		bool bExpectAuth;
		bool bExpectEpic;
	};
	const FCase Cases[] = {
		{ TEXT("Never"), TEXT("Never"), true, EOS_Success, false, false },
		{ TEXT("IfLinked, linked"), TEXT("IfLinked"), true, EOS_Success, true, true },
		{ TEXT("IfLinked, unlinked"), TEXT("IfLinked"), false, EOS_Success, true, false },
		{ TEXT("AskToLink, link works"), TEXT("AskToLink"), false, EOS_Success, true, true },
		{ TEXT("AskToLink, link fails"), TEXT("AskToLink"), false, EOS_Canceled, true, false },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FEOSTestPlayers Players(1, EOSSetup(FString::Printf(TEXT("EpicAccountFromSteam=%s\n"), Case.Policy)));
		RegisterSteamTickets();
		const FString Account = AddEpicAccount(TEXT("Linked One"), Case.bLinked ? SteamId : TEXT(""));
		FEOSSimService::Get().ScriptAuthLinkAccount(FEOSSimScriptedLogin{ Case.LinkOutcome, Account });
		TSharedRef<FLoginResult> Result = BackendLogin(Players, 0, MakeToken(ETandemoraPlatform::Steam, SteamTicket));
		ASSERT_TRUE(Result->bDone);
		ASSERT_TRUE(Result->Error.IsSuccess()) << *Result->Error.Message;
		EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Auth_Login")) > 0, Case.bExpectAuth);
		EXPECT_EQ(Players.State(0).LocalEpicAccountId != nullptr, Case.bExpectEpic);
		EXPECT_EQ(Result->UserId.PlatformUserId.IsEmpty(), !Case.bExpectEpic);
		if (Case.bExpectEpic)
		{
			EXPECT_TRUE(Players.State(0).bEpicLoginOwned);
			EXPECT_EQ(Players.State(0).CachedDisplayName, TEXT("Linked One"));
			// The best-effort link runs after the caller was completed.
			Players.RunFor(1.0);
			EXPECT_GE(Players.CountCalls(0, TEXT("EOS_Connect_QueryExternalAccountMappings")), 1);
		}
		else
		{
			EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Connect_QueryExternalAccountMappings")), 0);
		}
	}
}

TEST(TandemoraEOSLogin, SteamConnectWithTheIdTokenFailingFallsBackToSteamOnly)
{
	FEOSTestPlayers Players(1, EOSSetup(TEXT("EpicAccountFromSteam=IfLinked\n")));
	RegisterSteamTickets();
	AddEpicAccount(TEXT("Linked One"), SteamId);
	Players.Run(0, [] { FSimulation::Get()->GetFaults().ForceResult(TEXT("EOS_Connect_Login"), EOS_InvalidAuth, 1); });
	TSharedRef<FLoginResult> Result = BackendLogin(Players, 0, MakeToken(ETandemoraPlatform::Steam, SteamTicket));
	ASSERT_TRUE(Result->Error.IsSuccess()) << *Result->Error.Message;
	EXPECT_EQ(Players.State(0).LocalEpicAccountId, nullptr);
	EXPECT_FALSE(Players.State(0).bEpicLoginOwned);
	EXPECT_TRUE(Result->UserId.PlatformUserId.IsEmpty());
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Connect_Login")), 2);
	// This backend's own Auth login of the account does not outlive the fallback, nor does its name.
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Auth_Logout")), 1);
	EXPECT_TRUE(Players.State(0).CachedDisplayName.IsEmpty()) << *Players.State(0).CachedDisplayName;
}

TEST(TandemoraEOSLogin, ALoginWithoutAnEpicAccountKeepsNoEpicName)
{
	for (const ETandemoraPlatform Platform : { ETandemoraPlatform::DeviceId, ETandemoraPlatform::Steam })
	{
		SCOPED_TRACE(Platform == ETandemoraPlatform::Steam ? TEXT("Steam only") : TEXT("device id"));
		FEOSTestPlayers Players(1);
		RegisterSteamTickets();
		const FString Account = AddEpicAccount(TEXT("Epic Player"));
		TSharedRef<FLoginResult> Epic = BackendLogin(Players, 0, MakeToken(ETandemoraPlatform::Epic, FEOSSimService::Get().IssueExchangeCode(Account)));
		ASSERT_TRUE(Epic->Error.IsSuccess()) << *Epic->Error.Message;
		ASSERT_EQ(Players.Backend(0)->GetLocalDisplayName(), TEXT("Epic Player"));
		TSharedRef<FLoginResult> Plain = BackendLogin(Players, 0, MakeToken(Platform, Platform == ETandemoraPlatform::Steam ? SteamTicket : TEXT(""), TEXT("Desk")));
		ASSERT_TRUE(Plain->Error.IsSuccess()) << *Plain->Error.Message;
		EXPECT_EQ(Players.State(0).LocalEpicAccountId, nullptr);
		EXPECT_TRUE(Players.Backend(0)->GetLocalDisplayName().IsEmpty()) << *Players.Backend(0)->GetLocalDisplayName();
	}
}

TEST(TandemoraEOSLogin, EpicExchangeCodeAndItsWait)
{
	// The code works.
	{
		FEOSTestPlayers Players(1);
		const FString Account = AddEpicAccount(TEXT("Epic Player"));
		const FString Code = FEOSSimService::Get().IssueExchangeCode(Account);
		TSharedRef<FLoginResult> Result = BackendLogin(Players, 0, MakeToken(ETandemoraPlatform::Epic, Code));
		ASSERT_TRUE(Result->Error.IsSuccess()) << *Result->Error.Message;
		EXPECT_EQ(Result->UserId.PlatformUserId, Account);
		EXPECT_EQ(Players.Run(0, [&] { return UTandemoraBackend_EOS::EpicAccountIdToString(Players.State(0).LocalEpicAccountId); }), Account);
		EXPECT_TRUE(Players.State(0).bEpicLoginOwned);
		EXPECT_EQ(Players.State(0).CachedDisplayName, TEXT("Epic Player"));
		EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Auth_CopyIdToken")), 1);
		EXPECT_EQ(Players.Backend(0)->GetLocalDisplayName(), TEXT("Epic Player"));
	}
	// The code was used already; another plug-in logs in 3 s later, or nobody does.
	for (const bool bOtherPluginLogsIn : { true, false })
	{
		SCOPED_TRACE(bOtherPluginLogsIn ? TEXT("adopted") : TEXT("times out"));
		FEOSTestPlayers Players(1);
		const FString Account = AddEpicAccount(TEXT("Epic Player"));
		const FString Code = FEOSSimService::Get().IssueExchangeCode(Account);
		ASSERT_TRUE(Players.Run(0, [&] { return Players.Backend(0)->IsAvailable(); }));
		Players.Run(0, [] { FSimulation::Get()->GetFaults().ForceResult(TEXT("EOS_Auth_Login"), EOS_Auth_ExchangeCodeNotFound, 1); });
		const double Start = Players.Sim().Sim().Now();
		TSharedRef<FLoginResult> Result = MakeShared<FLoginResult>();
		Players.Run(0, [&] { Players.Backend(0)->Login(MakeToken(ETandemoraPlatform::Epic, Code), [Result](const FTandemoraError& Error, const FTandemoraUserId& UserId) { Result->bDone = true; Result->Error = Error; Result->UserId = UserId; }); });
		double OtherLoginTime = 0.0;
		if (bOtherPluginLogsIn)
		{
			Players.RunFor(3.0);
			OtherLoginTime = Players.Sim().Sim().Now();
			Players.Run(0, [&]
			{
				LogInWithExchangeCode(Players.State(0).PlatformHandle, Code, nullptr, [](const EOS_Auth_LoginCallbackInfo*) {});
			});
		}
		Players.RunUntil([Result] { return Result->bDone; }, 15.0);
		ASSERT_TRUE(Result->bDone);
		const double Elapsed = Players.Sim().Sim().Now() - Start;
		if (bOtherPluginLogsIn)
		{
			ASSERT_TRUE(Result->Error.IsSuccess()) << *Result->Error.Message;
			EXPECT_FALSE(Players.State(0).bEpicLoginOwned);
			EXPECT_LT(Players.Sim().Sim().Now() - OtherLoginTime, 1.0);
			// Logout leaves the other plug-in's account logged in.
			Players.Run(0, [&] { Players.Backend(0)->Logout(); });
			EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Auth_Logout")), 0);
			EXPECT_TRUE(Players.Process(0).LogContains(TEXT("Leaving the Epic account logged in, it was logged in by another plugin on the same EOS platform")));
		}
		else
		{
			EXPECT_EQ(Result->Error.Result, ETandemoraResult::Failed);
			EXPECT_TRUE(Result->Error.Message.StartsWith(TEXT("EOS Auth login with the launcher's exchange code: ")));
			EXPECT_GE(Elapsed, 10.0);
			EXPECT_LE(Elapsed, 10.5);
		}
	}
}

TEST(TandemoraEOSLogin, EpicWithoutCodeBySavedLoginAndPolicy)
{
	struct FCase
	{
		const TCHAR* Name;
		/** A saved login exists on the machine. */
		bool bSaved;
		/** The saved login's forced answer, when not Success. */
		EOS_EResult SavedResult;
		const TCHAR* EpicAccountLogin;
		bool bExpectSuccess;
		bool bExpectPortal;
		bool bExpectDelete;
	};
	const FCase Cases[] = {
		{ TEXT("saved login works"), true, EOS_Success, TEXT("Never"), true, false, false },
		{ TEXT("none saved, Always"), false, EOS_NotFound, TEXT("Always"), true, true, false },
		{ TEXT("none saved, LauncherOnly"), false, EOS_NotFound, TEXT("LauncherOnly"), false, false, false },
		{ TEXT("no connection, Always"), true, EOS_NoConnection, TEXT("Always"), false, false, false },
		{ TEXT("timed out, Always"), true, EOS_TimedOut, TEXT("Always"), false, false, false },
		{ TEXT("other failure, Always"), true, EOS_InvalidAuth, TEXT("Always"), true, true, true },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FEOSTestSetup Setup;
		Setup.CoreSettings = FString::Printf(TEXT("EpicAccountLogin=%s\n"), Case.EpicAccountLogin);
		Setup.Names = { TEXT("Couch") };
		FEOSTestPlayers Players(1, Setup);
		const FString Account = AddEpicAccount(TEXT("Saved Player"));
		FEOSSimService::Get().ScriptAccountPortal(FEOSSimScriptedLogin{ EOS_Success, Account });
		if (Case.bSaved)
		{
			SaveEpicLogin(Players, 0);
			FEOSSimService::Get().ScriptAccountPortal(FEOSSimScriptedLogin{ EOS_Success, Account });
		}
		const int32 PortalsBefore = Players.CountCalls(0, TEXT("EOS_Auth_Login"), TEXT("Type=6"));
		const int32 Index = 0;
		if (Case.SavedResult != EOS_Success && Case.bSaved)
		{
			Players.Run(Index, [&] { FSimulation::Get()->GetFaults().ForceResult(TEXT("EOS_Auth_Login"), Case.SavedResult, 1); });
		}
		TSharedRef<FLoginResult> Result = BackendLogin(Players, Index, MakeToken(ETandemoraPlatform::Epic));
		ASSERT_TRUE(Result->bDone);
		EXPECT_EQ(Result->Error.IsSuccess(), Case.bExpectSuccess) << *Result->Error.Message;
		if (!Case.bExpectSuccess)
		{
			EXPECT_TRUE(Result->Error.Message.StartsWith(TEXT("EOS Auth login with the saved Epic login: "))) << *Result->Error.Message;
		}
		EXPECT_EQ(Players.CountCalls(Index, TEXT("EOS_Auth_Login"), TEXT("Type=6")) - PortalsBefore, Case.bExpectPortal ? 1 : 0);
		EXPECT_EQ(Players.CountCalls(Index, TEXT("EOS_Auth_DeletePersistentAuth")), Case.bExpectDelete ? 1 : 0);
	}
}

TEST(TandemoraEOSLogin, DevAuthOnlyAtItsHost)
{
	FEOSTestPlayers Players(1, EOSSetup(FString(), TEXT("DevAuthHost=localhost:6547\n")));
	const FString Account = AddEpicAccount(TEXT("Dev One"));
	FEOSSimService::Get().RegisterDevTool(TEXT("localhost:6547"), TEXT("Player1"), Account);
	TSharedRef<FLoginResult> Known = BackendLogin(Players, 0, MakeToken(ETandemoraPlatform::DevAuth, TEXT("Player1")));
	ASSERT_TRUE(Known->Error.IsSuccess()) << *Known->Error.Message;
	EXPECT_EQ(Known->UserId.PlatformUserId, Account);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Auth_Login"), TEXT("Id=localhost:6547")), 1);
	TSharedRef<FLoginResult> Unknown = BackendLogin(Players, 0, MakeToken(ETandemoraPlatform::DevAuth, TEXT("Nobody")));
	ASSERT_TRUE(Unknown->bDone);
	EXPECT_FALSE(Unknown->Error.IsSuccess());
	EXPECT_TRUE(Unknown->Error.Message.StartsWith(TEXT("EOS Auth login with the Dev Auth Tool: "))) << *Unknown->Error.Message;
}

TEST(TandemoraEOSLogin, RefusalsWithoutAPlatformOrForAnUnknownToken)
{
	{
		FEOSTestPlayers Players(1);
		TSharedRef<FLoginResult> Result = BackendLogin(Players, 0, MakeToken(ETandemoraPlatform::Unknown, TEXT("x")));
		EXPECT_EQ(Result->Error.Result, ETandemoraResult::NotSupported);
		EXPECT_EQ(Result->Error.Message, TEXT("EOS login for this platform"));
	}
	{
		FEOSTestSetup Setup;
		Setup.bLibraryLoaded = false;
		FEOSTestPlayers Players(1, Setup);
		TSharedRef<FLoginResult> Result = BackendLogin(Players, 0, MakeToken(ETandemoraPlatform::DeviceId));
		EXPECT_EQ(Result->Error.Result, ETandemoraResult::NotSupported);
		EXPECT_EQ(Result->Error.Message, TEXT("No EOS platform"));
		EXPECT_TRUE(Players.CallNames(0).IsEmpty());
	}
}

TEST(TandemoraEOSLogin, BackendGoneBeforeTheFinishingStepCompletesNothing)
{
	// Gone while its Connect login is out, answered with Success or a failure: nothing completes.
	for (const bool bConnectFails : { false, true })
	{
		SCOPED_TRACE(bConnectFails ? TEXT("the Connect login fails") : TEXT("the Connect login works"));
		FEOSTestPlayers Players(1);
		FCutOffLogin Login(Players, MakeToken(ETandemoraPlatform::DeviceId, FString(), TEXT("Gone")), TEXT("EOS_Connect_Login"), bConnectFails ? EOS_InvalidAuth : EOS_Success);
		Login.TearDown(/*bDestroy*/ true);
		Players.RunFor(3.0);
		EXPECT_TRUE(Login.WasAnswered()) << "the finishing step ran";
		EXPECT_EQ(Login.Result->Completions, 0);
	}
}

TEST(TandemoraEOSLogin, ALoginCutOffByDeinitializeFailsOnceAndStoresNothing)
{
	struct FCase
	{
		const TCHAR* Name;
		ETandemoraPlatform Platform;
		/** An Epic login with a launcher's exchange code; without one it starts with the machine's saved login. */
		bool bExchangeCode;
		/** A portal login was saved on the machine first. */
		bool bSaved;
		/** The call out when the backend is deinitialised; the login's next step follows its answer. */
		const TCHAR* CallOut;
		/** A call on the way answered with this failure, when not Success. */
		const TCHAR* ForcedCall;
		EOS_EResult ForcedAnswer;
	};
	const FCase Cases[] = {
		{ TEXT("device id being made"), ETandemoraPlatform::DeviceId, false, false, TEXT("EOS_Connect_CreateDeviceId"), nullptr, EOS_Success },
		{ TEXT("Connect login out"), ETandemoraPlatform::DeviceId, false, false, TEXT("EOS_Connect_Login"), nullptr, EOS_Success },
		{ TEXT("Epic Auth login out"), ETandemoraPlatform::Epic, true, false, TEXT("EOS_Auth_Login"), nullptr, EOS_Success },
		// Next: the name and the id token are copied from the SDK.
		{ TEXT("Epic account's name being read"), ETandemoraPlatform::Epic, true, false, TEXT("EOS_UserInfo_QueryUserInfo"), nullptr, EOS_Success },
		// The Epic account has no player yet. Next: the player is created.
		{ TEXT("new player's Connect login out"), ETandemoraPlatform::Epic, true, false, TEXT("EOS_Connect_Login"), nullptr, EOS_Success },
		// The Steam account is linked to no Epic account. Next: the portal opens to link it.
		{ TEXT("unlinked Steam account's Auth login out"), ETandemoraPlatform::Steam, false, false, TEXT("EOS_Auth_Login"), nullptr, EOS_Success },
		// The saved login fails. Next: it is deleted.
		{ TEXT("failing saved login out"), ETandemoraPlatform::Epic, false, true, TEXT("EOS_Auth_Login"), TEXT("EOS_Auth_Login"), EOS_InvalidAuth },
		// Next: the account portal opens.
		{ TEXT("failed saved login being deleted"), ETandemoraPlatform::Epic, false, true, TEXT("EOS_Auth_DeletePersistentAuth"), TEXT("EOS_Auth_Login"), EOS_InvalidAuth },
		// Nothing is saved. Next: the account portal opens.
		{ TEXT("saved login out, none saved"), ETandemoraPlatform::Epic, false, false, TEXT("EOS_Auth_Login"), nullptr, EOS_Success },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// The portal may open and a Steam player is asked to link: only the saved-login and Steam rows get that far.
		FEOSTestPlayers Players(1, EOSSetup(TEXT("EpicAccountFromSteam=AskToLink\n"), TEXT("EpicAccountLogin=Always\n")));
		RegisterSteamTickets();
		const FString Account = AddEpicAccount(TEXT("Cut Off"));
		if (Case.bSaved)
		{
			FEOSSimService::Get().ScriptAccountPortal(FEOSSimScriptedLogin{ EOS_Success, Account });
			SaveEpicLogin(Players, 0);
		}
		// Were the login to go on, the portal and the link would log the account in.
		FEOSSimService::Get().ScriptAccountPortal(FEOSSimScriptedLogin{ EOS_Success, Account });
		FEOSSimService::Get().ScriptAuthLinkAccount(FEOSSimScriptedLogin{ EOS_Success, Account });
		const FString Token = Case.Platform == ETandemoraPlatform::Steam ? FString(SteamTicket)
			: Case.bExchangeCode ? FEOSSimService::Get().IssueExchangeCode(Account) : FString();
		FCutOffLogin Login(Players, MakeToken(Case.Platform, Token, TEXT("Cut")), Case.CallOut, Case.ForcedAnswer, Case.ForcedCall);
		Login.TearDown(/*bDestroy*/ false);
		Players.RunFor(3.0);
		EXPECT_TRUE(Login.WasAnswered());
		ASSERT_EQ(Login.Result->Completions, 1);
		EXPECT_EQ(Login.Result->Error.Result, ETandemoraResult::NotSupported);
		EXPECT_EQ(Login.Result->Error.Message, TEXT("No EOS platform"));
		EXPECT_TRUE(Login.Result->UserId.ProductUserId.IsEmpty());
		EXPECT_EQ(Login.Orphan->LocalProductUserId, nullptr);
		EXPECT_EQ(Login.Orphan->NotifyClientData, nullptr);
		EXPECT_EQ(Login.CallsWithoutAPlatform(), 0);
		// Nor a sync call on a null handle.
		const TArray<FString> Violations = FEOSSimService::GetViolations(Players.Process(0));
		EXPECT_TRUE(Violations.IsEmpty()) << *FString::Join(Violations, TEXT("; "));
	}
}

TEST(TandemoraEOSLogin, ConnectNotificationsRenewOnceAndTakeTheLostLoginPath)
{
	FEOSTestPlayers Players(2);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	const FString Puid = Players.Puid(0);
	const int32 LoginsBefore = Players.CountCalls(0, TEXT("EOS_Connect_Login"));
	// Another user's expiry (a second backend's, on a shared platform) renews nothing here.
	Players.Run(0, [&] { Players.Backend(0)->OnConnectAuthExpiration(Players.Puid(1)); });
	Players.RunFor(2.0);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Connect_Login")), LoginsBefore);
	FEOSSimService::Get().TriggerAuthExpiration(Puid);
	Players.RunFor(2.0);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Connect_Login")), LoginsBefore + 1);
	// Registered once: a second expiry renews once more, not twice.
	FEOSSimService::Get().TriggerAuthExpiration(Puid);
	Players.RunFor(2.0);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Connect_Login")), LoginsBefore + 2);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Lobby_AddNotifyLobbyUpdateReceived")), 1);

	FEOSSimService::Get().EndConnectLogin(Puid);
	Players.RunUntil([&] { return Players.Core(0)->GetLoginStatus() == ETandemoraLoginStatus::LoggedOut; }, 3.0);
	EXPECT_EQ(Players.Core(0)->GetLoginStatus(), ETandemoraLoginStatus::LoggedOut);
	EXPECT_EQ(Players.State(0).LocalProductUserId, nullptr);
}

TEST(TandemoraEOSLogin, LogoutRemovesEveryRegistration)
{
	FEOSTestPlayers Players(1);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	EXPECT_EQ(Players.Capabilities(0) & 32, 32);
	Players.Run(0, [&] { Players.Backend(0)->Logout(); });
	EXPECT_EQ(Players.State(0).NotifyClientData, nullptr);
	EXPECT_EQ(Players.State(0).LocalProductUserId, nullptr);
	static const TCHAR* const Removals[] = {
		TEXT("EOS_Lobby_RemoveNotifyLobbyUpdateReceived"), TEXT("EOS_Lobby_RemoveNotifyLobbyMemberStatusReceived"),
		TEXT("EOS_Lobby_RemoveNotifyLobbyMemberUpdateReceived"), TEXT("EOS_Lobby_RemoveNotifyLobbyInviteReceived"),
		TEXT("EOS_Lobby_RemoveNotifyLobbyInviteAccepted"), TEXT("EOS_Lobby_RemoveNotifyLobbyInviteRejected"),
		TEXT("EOS_Connect_RemoveNotifyLoginStatusChanged"), TEXT("EOS_Connect_RemoveNotifyAuthExpiration"),
		TEXT("EOS_Lobby_RemoveNotifyJoinLobbyAccepted"), TEXT("EOS_Friends_RemoveNotifyFriendsUpdate"),
		TEXT("EOS_Presence_RemoveNotifyOnPresenceChanged"), TEXT("EOS_Lobby_RemoveNotifyRTCRoomConnectionChanged"),
		TEXT("EOS_RTCAudio_RemoveNotifyAudioDevicesChanged"),
	};
	for (const TCHAR* Removal : Removals)
	{
		EXPECT_EQ(Players.CountCalls(0, Removal), 1) << Removal;
	}
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Connect_Logout")), 1);
}

TEST(TandemoraEOSLogin, AnotherPluginsEpicAccountIsAdoptedAndLeftLoggedIn)
{
	FEOSTestPlayers Players(1);
	const FString Account = AddEpicAccount(TEXT("Other Plugin"));
	const FString Code = FEOSSimService::Get().IssueExchangeCode(Account);
	ASSERT_TRUE(Players.Run(0, [&] { return Players.Backend(0)->IsAvailable(); }));
	bool bOtherLoggedIn = false;
	Players.Run(0, [&]
	{
		LogInWithExchangeCode(Players.State(0).PlatformHandle, Code, &bOtherLoggedIn, [](const EOS_Auth_LoginCallbackInfo* Info) { *static_cast<bool*>(Info->ClientData) = Info->ResultCode == EOS_Success; });
	});
	ASSERT_TRUE(Players.RunUntil([&] { return bOtherLoggedIn; }));
	const int32 AuthLoginsBefore = Players.CountCalls(0, TEXT("EOS_Auth_Login"));
	// Even with a code of its own, the backend takes the account already there and never sends the code.
	TSharedRef<FLoginResult> Result = BackendLogin(Players, 0, MakeToken(ETandemoraPlatform::Epic, TEXT("unused-code")));
	ASSERT_TRUE(Result->Error.IsSuccess()) << *Result->Error.Message;
	EXPECT_EQ(Result->UserId.PlatformUserId, Account);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Auth_Login")), AuthLoginsBefore);
	EXPECT_FALSE(Players.State(0).bEpicLoginOwned);
	EXPECT_TRUE(Players.Process(0).LogContains(TEXT("Using the Epic account already logged in on the EOS platform")));
	Players.Run(0, [&] { Players.Backend(0)->Logout(); });
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Auth_Logout")), 0);
	EXPECT_EQ(Players.State(0).LocalEpicAccountId, nullptr);
}
