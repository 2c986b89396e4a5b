// The bridge where the core answers late, fails or changes under it: sessions destroyed or
// started while their lobby is being made, login status moves, leaves and the kept behaviours.
#include "BridgeTestGame.h"
#include "Engine/LocalPlayer.h"
#include "Misc/ConfigCacheIni.h"
#include "OnlineSubsystemTandemora.h"
#include "TandemoraSimPlayers.h"

#include <gtest/gtest.h>

namespace
{
	/** One player whose default online service is the bridge, logged in through it. */
	class FBridgePlayer : public FTandemoraPlayers
	{
	public:
		FBridgePlayer() : FTandemoraPlayers(1)
		{
			Fixture[0].Execute([&] {
				GConfig->LoadFromText(GEngineIni, TEXT("[OnlineSubsystem]\nDefaultPlatformService=TANDEMORA\n"));
				Game.Bind();
				FBridgeTestGame::Identity()->Login(0, FOnlineAccountCredentials());
			});
			Fixture.RunFor(0.1);
			Fixture[0].Execute([&] { Game.Take(); });
		}

		template <typename FunctionType>
		decltype(auto) In(FunctionType&& Function) { return Fixture[0].Execute(std::forward<FunctionType>(Function)); }

		/** The service creates the next lobby only when the test lets it. */
		void HoldCreate()
		{
			UTandemoraScriptedBackend* Backend = Service(0);
			Backend->SetStep(TEXT("CreateLobby"), ETandemoraScriptTiming::Later);
			Backend->LobbyResult.LobbyId = TEXT("held");
			Backend->LobbyResult.Owner = Core(0)->GetLocalUser();
			Backend->LobbyResult.MaxMembers = 4;
			Backend->LobbyResult.NumMembers = 1;
			Backend->LobbyResult.bAllowJoinInProgress = true;
			Backend->LobbyResult.bTandemora = true;
		}

		FBridgeTestGame Game;
	};

	FOnlineSessionSettings NoJoinInProgress()
	{
		FOnlineSessionSettings Settings;
		Settings.NumPublicConnections = 4;
		Settings.bShouldAdvertise = true;
		Settings.bAllowJoinInProgress = false;
		return Settings;
	}
}

TEST(TandemoraBridgeFaults, ASessionDestroyedWhileItsLobbyIsMadeLeavesThatLobbyAndAdoptsNothing)
{
	FBridgePlayer Player;
	Player.HoldCreate();
	Player.In([&] {
		const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
		ASSERT_TRUE(Sessions->CreateSession(0, NAME_GameSession, NoJoinInProgress()));
		EXPECT_EQ(Sessions->GetSessionState(NAME_GameSession), EOnlineSessionState::Creating);
		EXPECT_TRUE(Sessions->DestroySession(NAME_GameSession));
		EXPECT_EQ(Player.Game.Take(), TEXT("destroy GameSession 1"));

		Player.Service(0)->CompletePending();
		EXPECT_EQ(Sessions->GetNamedSession(NAME_GameSession), nullptr) << "the new lobby was not adopted";
		EXPECT_FALSE(Player.Core(0)->IsInLobby()) << "the lobby was left";
		EXPECT_TRUE(Player.Service(0)->LeaveRequests.Contains(TEXT("held")));
		EXPECT_EQ(Player.Game.Take(), TEXT("create GameSession 0"));

		// A removed session's create ends the same way.
		ASSERT_TRUE(Sessions->CreateSession(0, NAME_GameSession, NoJoinInProgress()));
		Sessions->RemoveNamedSession(NAME_GameSession);
		Player.Service(0)->CompletePending();
		EXPECT_EQ(Sessions->GetNumSessions(), 0);
		EXPECT_FALSE(Player.Core(0)->IsInLobby());
		EXPECT_EQ(Player.Game.Take(), TEXT("create GameSession 0"));
	});
}

TEST(TandemoraBridgeFaults, ASessionStartedWhileItsLobbyIsMadeIsCreatedInProgressAndClosedForJoining)
{
	FBridgePlayer Player;
	Player.HoldCreate();
	Player.In([&] {
		const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
		ASSERT_TRUE(Sessions->CreateSession(0, NAME_GameSession, NoJoinInProgress()));
		ASSERT_TRUE(Sessions->StartSession(NAME_GameSession));
		EXPECT_EQ(Sessions->GetSessionState(NAME_GameSession), EOnlineSessionState::InProgress);
		Player.Service(0)->Calls.Empty();
		Player.Service(0)->CompletePending();
		FNamedOnlineSession* Session = Sessions->GetNamedSession(NAME_GameSession);
		ASSERT_NE(Session, nullptr);
		EXPECT_EQ(Session->SessionState, EOnlineSessionState::InProgress);
		EXPECT_TRUE(Session->bHosting);
		EXPECT_EQ(Session->SessionInfo->ToString(), TEXT("held"));
		EXPECT_TRUE(Player.Service(0)->Calls.Contains(TEXT("SetLobbyAttributes held"))) << "the lobby is closed for join in progress";
		EXPECT_EQ(Player.Game.Take(), TEXT("start GameSession 1|create GameSession 1"));
	});
	EXPECT_EQ(Player.GameNetDriverClass(0), TandemoraSim::P2PDriverClassName);
}

TEST(TandemoraBridgeFaults, ALoginInProgressCountsAsSignedOutAndTheNewIdIsReported)
{
	FTandemoraPlayers Players(1);
	FBridgeTestGame Game;
	Players.Fixture[0].Execute([&] {
		GConfig->LoadFromText(GEngineIni, TEXT("[OnlineSubsystem]\nDefaultPlatformService=TANDEMORA\n"));
		Game.Bind();
		FOnlineSubsystemTandemora* Bridge = static_cast<FOnlineSubsystemTandemora*>(FBridgeTestGame::Online());
		FTandemoraUserId PlatformOnly;
		PlatformOnly.Platform = ETandemoraPlatform::Steam;
		PlatformOnly.PlatformUserId = TEXT("100");
		FTandemoraUserId Service = PlatformOnly;
		Service.ProductUserId = TEXT("PUID-0");
		ULocalPlayer* LocalPlayer = Cast<UGameEngine>(GEngine)->GameInstance->GetFirstGamePlayer();

		Bridge->HandleLoginStatusChanged(ETandemoraLoginStatus::LoggedOut, PlatformOnly);
		Bridge->HandleLoginStatusChanged(ETandemoraLoginStatus::LoggedOut, PlatformOnly);
		EXPECT_EQ(LocalPlayer->GetCachedUniqueNetId().ToString(), TEXT("Steam:100"));
		Bridge->HandleLoginStatusChanged(ETandemoraLoginStatus::LoggingIn, PlatformOnly);
		EXPECT_FALSE(LocalPlayer->GetCachedUniqueNetId().IsValid()) << "a login under way counts as signed out";
		Bridge->HandleLoginStatusChanged(ETandemoraLoginStatus::LoggedIn, Service);
		EXPECT_EQ(LocalPlayer->GetCachedUniqueNetId().ToString(), TEXT("PUID-0"));
		Bridge->HandleLoginStatusChanged(ETandemoraLoginStatus::LoggedOut, Service);
		EXPECT_EQ(Game.Take(), TEXT("status 0 NotLoggedIn LoggedIn Steam:100|status 0 LoggedIn NotLoggedIn Steam:100|status 0 NotLoggedIn LoggedIn PUID-0|status 0 LoggedIn NotLoggedIn PUID-0"));
	});
}

TEST(TandemoraBridgeFaults, LeavesAndLogoutsAnswerAsTheyAlwaysDid)
{
	FBridgePlayer Player;
	Player.In([&] {
		const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
		ASSERT_TRUE(Sessions->CreateSession(0, NAME_GameSession, NoJoinInProgress()));
		Player.Game.Take();
		// A leave that fails still destroys the session, and reports success.
		Player.Service(0)->SetStep(TEXT("LeaveLobby"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("service down")));
		EXPECT_TRUE(Sessions->DestroySession(NAME_GameSession));
		EXPECT_EQ(Player.Game.Take(), TEXT("destroy GameSession 1"));
		EXPECT_EQ(Sessions->GetNumSessions(), 0);

		// A lobby left by the core itself, on purpose, is a session failure all the same.
		Player.Service(0)->Script.Remove(TEXT("LeaveLobby"));
		ASSERT_TRUE(Sessions->CreateSession(0, NAME_GameSession, NoJoinInProgress()));
		Player.Game.Take();
		Player.Core(0)->LeaveLobby([](const FTandemoraError&) {});
		EXPECT_EQ(Sessions->GetNumSessions(), 0);
		EXPECT_EQ(Player.Game.Take(), TEXT("failure PUID-0 ServiceConnectionLost"));

		// Logout answers at once; the status follows from the core.
		EXPECT_TRUE(FBridgeTestGame::Identity()->Logout(0));
		EXPECT_FALSE(FBridgeTestGame::Identity()->Logout(1));
		EXPECT_EQ(Player.Game.Take(), TEXT("status 0 LoggedIn NotLoggedIn PUID-0|logout 0 1"));
	});
	EXPECT_TRUE(Player.Fixture.LogContains(0, TEXT("Leaving the lobby of session GameSession failed: service down")));
}

TEST(TandemoraBridgeFaults, OneSearchRunsAtATimeAndACancelledSearchStaysSilent)
{
	FBridgePlayer Player;
	Player.In([&] {
		const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
		Player.Service(0)->SetStep(TEXT("FindLobbies"), ETandemoraScriptTiming::Later);
		TSharedRef<FOnlineSessionSearch> Running = MakeShared<FOnlineSessionSearch>();
		Running->MaxSearchResults = 0;
		Running->QuerySettings.Set(FName(TEXT("REGION")), FString(TEXT("eu")), EOnlineComparisonOp::Near);
		Running->QuerySettings.Set(FName(TEXT("presencesearch")), true, EOnlineComparisonOp::Equals);
		ASSERT_TRUE(Sessions->FindSessions(0, Running));
		EXPECT_EQ(Running->SearchState, EOnlineAsyncTaskState::InProgress);
		const FTandemoraLobbySearch& Asked = Player.Service(0)->SearchRequests.Last();
		EXPECT_EQ(Asked.Filters.Num(), 0);
		EXPECT_EQ(Asked.Bucket, TEXT("default"));
		EXPECT_EQ(Asked.MaxResults, 2) << "one result asked for, doubled by the core";

		TSharedRef<FOnlineSessionSearch> Second = MakeShared<FOnlineSessionSearch>();
		EXPECT_FALSE(Sessions->FindSessions(0, Second));
		EXPECT_EQ(Second->SearchState, EOnlineAsyncTaskState::Failed);
		EXPECT_EQ(Running->SearchState, EOnlineAsyncTaskState::InProgress) << "the running search is left alone";

		EXPECT_TRUE(Sessions->CancelFindSessions());
		EXPECT_EQ(Running->SearchState, EOnlineAsyncTaskState::Failed);
		EXPECT_FALSE(Sessions->CancelFindSessions());
		Player.Service(0)->CompletePending();
		EXPECT_EQ(Player.Game.Take(), TEXT("find 0|cancelfind 1|cancelfind 0")) << "the cancelled search's late answer fires nothing";

		// A result that only names an empty lobby id cannot be joined.
		FOnlineSessionSearchResult Empty;
		bool bFound = true;
		Sessions->FindSessionById(*FBridgeTestGame::Identity()->GetUniquePlayerId(0), *FUniqueNetIdString::EmptyId(FName(TEXT("TANDEMORA"))), *FUniqueNetIdString::EmptyId(),
			FOnSingleSessionResultCompleteDelegate::CreateLambda([&](int32, bool bOk, const FOnlineSessionSearchResult& Result) { bFound = bOk; Empty = Result; }));
		EXPECT_FALSE(bFound);
		EXPECT_FALSE(Sessions->JoinSession(0, NAME_GameSession, Empty));
		EXPECT_EQ(Player.Game.Take(), TEXT("join GameSession SessionDoesNotExist"));
		EXPECT_FALSE(Sessions->StartMatchmaking(TArray<FUniqueNetIdRef>(), NAME_GameSession, FOnlineSessionSettings(), Running));
		EXPECT_FALSE(Sessions->FindFriendSession(0, *FBridgeTestGame::Identity()->GetUniquePlayerId(0)));
	});
	EXPECT_TRUE(Player.Fixture.LogContains(0, TEXT("Ignoring search parameter REGION: unsupported type or comparison")));
	EXPECT_FALSE(Player.Fixture.LogContains(0, TEXT("Ignoring search parameter presencesearch")));
	EXPECT_TRUE(Player.Fixture.LogContains(0, TEXT("Cannot search for sessions: a search is already running")));
	EXPECT_TRUE(Player.Fixture.LogContains(0, TEXT("Matchmaking is not supported, use FindSessions and JoinSession")));
}

TEST(TandemoraBridgeFaults, ALobbyUpdateDuringTheLeaveOfADestroyedSessionRecreatesNothing)
{
	FBridgePlayer Player;
	Player.In([&] {
		const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
		ASSERT_TRUE(Sessions->CreateSession(0, NAME_GameSession, NoJoinInProgress()));
		const FTandemoraLobby Lobby = Player.Core(0)->GetCurrentLobby();
		ASSERT_FALSE(Lobby.LobbyId.IsEmpty());
		Player.Game.Take();
		Player.Service(0)->SetStep(TEXT("LeaveLobby"), ETandemoraScriptTiming::Later);
		int32 Direct = 0;
		ASSERT_TRUE(Sessions->DestroySession(NAME_GameSession, FOnDestroySessionCompleteDelegate::CreateLambda([&Direct](FName, bool bOk) { Direct += bOk ? 1 : 100; })));
		EXPECT_EQ(Sessions->GetNumSessions(), 0);
		EXPECT_EQ(Direct, 0) << "the destroy answers when the leave does";
		Player.Core(0)->HandleLobbyUpdated(Lobby);
		EXPECT_EQ(Sessions->GetNumSessions(), 0) << "the lobby being left is not adopted again";
		Player.Service(0)->CompletePending();
		EXPECT_EQ(Direct, 1);
		EXPECT_EQ(Player.Game.Take(), TEXT("destroy GameSession 1"));
		EXPECT_FALSE(Player.Core(0)->IsInLobby());
	});
}
