// The bridge where the core answers late, fails or changes under it: creates, joins, destroys and
// searches overlapping in every order the game can issue them, sessions started while their lobby
// is being made, another service's session info, login status moves, leaves and the kept behaviours.
#include "BridgeTestGame.h"
#include "Engine/LocalPlayer.h"
#include "Misc/ConfigCacheIni.h"
#include "OnlineSessionInfoNull.h"
#include "OnlineSubsystemTandemora.h"
#include "TandemoraSimPlayers.h"

#include <gtest/gtest.h>

namespace
{
	/** One player whose default online service is the bridge, logged in through it. */
	class FBridgePlayer : public FTandemoraPlayers
	{
	public:
		// The setting that makes the bridge the default service is loaded first, because the calls
		// after it reach the bridge through that default. RunFor then gives the login time to
		// finish, and the closing Take throws away what was heard so far. Tests therefore start
		// signed in and with an empty record.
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

		// The return type decltype(auto) passes on exactly what Execute returns, references
		// included.
		template <typename FunctionType>
		decltype(auto) In(FunctionType&& Function) { return Fixture[0].Execute(std::forward<FunctionType>(Function)); }

		/** The service creates the next lobby only when the test lets it. */
		void HoldCreate()
		{
			UTandemoraScriptedBackend* Backend = Service(0);
			// With this step the create stays open until CompletePending. The fields below
			// describe the lobby it will answer with and are filled before the create is issued.
			// The local player is its owner, so the resulting session counts as hosted.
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

	/** What the game asks of the bridge, one call each; Answer lets the core's held answers arrive. */
	enum class EBridgeCall : uint8
	{
		Create,
		Join,
		Destroy,
		Search,
		Answer,
	};

	struct FOverlapCase
	{
		const TCHAR* Name;
		TArray<EBridgeCall> Calls;
		/** Every delegate heard, in order, joined by "|". */
		const TCHAR* Delegates;
		/** The named session at the end: "<name> <state> <lobby>", or "none". */
		const TCHAR* Session;
	};

	/** The service answers creates, joins and searches only when the test lets it; leaves at once. */
	class FOverlapPlayer : public FBridgePlayer
	{
	public:
		FOverlapPlayer()
		{
			UTandemoraScriptedBackend* Backend = Service(0);
			Backend->SetStep(TEXT("CreateLobby"), ETandemoraScriptTiming::Later);
			Backend->SetStep(TEXT("JoinLobby"), ETandemoraScriptTiming::Later);
			Backend->SetStep(TEXT("FindLobbies"), ETandemoraScriptTiming::Later);
			Backend->SearchResults.Add(OthersLobby());
		}

		/** The lobby another player hosts, which a join enters and a search finds. */
		FTandemoraLobby OthersLobby()
		{
			FTandemoraLobby Lobby;
			Lobby.LobbyId = TEXT("joined");
			Lobby.Owner.ProductUserId = TEXT("PUID-9");
			Lobby.MaxMembers = 4;
			Lobby.NumMembers = 2;
			Lobby.bAllowJoinInProgress = true;
			Lobby.bTandemora = true;
			return Lobby;
		}

		/** The lobby a create makes, owned by this player. */
		FTandemoraLobby MadeLobby()
		{
			// Starting from the other player's lobby keeps the two alike except for id, owner and
			// number of members, so the lobby id alone tells which call won.
			FTandemoraLobby Lobby = OthersLobby();
			Lobby.LobbyId = TEXT("made");
			Lobby.Owner = Core(0)->GetLocalUser();
			Lobby.NumMembers = 1;
			return Lobby;
		}

		void Issue(EBridgeCall Call)
		{
			const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
			UTandemoraScriptedBackend* Backend = Service(0);
			switch (Call)
			{
			case EBridgeCall::Create:
			{
				// Creates and joins share this one field, so it is set right before the request.
				// In the case "create, join" the join overwrites it while the create is still
				// open, and the session is nevertheless expected in the lobby "made": a held
				// answer must be fixed when the request is made, not when it is released.
				Backend->LobbyResult = MadeLobby();
				FOnlineSessionSettings Settings;
				Settings.NumPublicConnections = 4;
				Settings.bShouldAdvertise = true;
				Sessions->CreateSession(0, NAME_GameSession, Settings);
				break;
			}
			case EBridgeCall::Join:
			{
				Backend->LobbyResult = OthersLobby();
				// JoinSession takes a search result, so the lobby is looked up by its id first.
				// The lambda writes to this local by reference, which relies on the lookup
				// answering before FindSessionById returns; FindLobbies, the step held back here,
				// must not be what it waits for.
				FOnlineSessionSearchResult Result;
				Sessions->FindSessionById(*FBridgeTestGame::Identity()->GetUniquePlayerId(0), *Sessions->CreateSessionIdFromString(TEXT("joined")), *FUniqueNetIdString::EmptyId(),
					FOnSingleSessionResultCompleteDelegate::CreateLambda([&Result](int32, bool, const FOnlineSessionSearchResult& Found) { Result = Found; }));
				Sessions->JoinSession(0, NAME_GameSession, Result);
				break;
			}
			case EBridgeCall::Destroy:
				Sessions->DestroySession(NAME_GameSession);
				break;
			case EBridgeCall::Search:
				Sessions->FindSessions(0, MakeShared<FOnlineSessionSearch>());
				break;
			case EBridgeCall::Answer:
				Backend->CompletePending();
				break;
			}
		}

		// A session without info shows "-" in place of its lobby, so one left behind half made
		// cannot pass for "none".
		FString DescribeSession()
		{
			FNamedOnlineSession* Session = FBridgeTestGame::Sessions()->GetNamedSession(NAME_GameSession);
			if (Session == nullptr)
			{
				return TEXT("none");
			}
			return FString::Printf(TEXT("%s %s %s"), *Session->SessionName.ToString(), EOnlineSessionState::ToString(Session->SessionState),
				Session->SessionInfo.IsValid() ? *Session->SessionInfo->ToString() : TEXT("-"));
		}
	};
}

// Destroying a session whose create is still open succeeds at once, before the service has
// answered. When the lobby then arrives, no session is there to take it, so it is left again and
// the create reports failure, after the destroy. Without that leave the player would sit in a
// lobby the game knows nothing about.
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
		// Removing the session fires no delegate of its own, so the failed create is all that is
		// heard afterwards.
		Sessions->RemoveNamedSession(NAME_GameSession);
		Player.Service(0)->CompletePending();
		EXPECT_EQ(Sessions->GetNumSessions(), 0);
		EXPECT_FALSE(Player.Core(0)->IsInLobby());
		EXPECT_EQ(Player.Game.Take(), TEXT("create GameSession 0"));
	});
}

// A start is accepted while the create is still open. The create's late answer must then fill in
// the lobby and the hosting flag without setting the state back to Pending. Closing the lobby for
// joining also has to wait for that answer, since there is no lobby to write to before it. The
// game hears the start first and the create second.
TEST(TandemoraBridgeFaults, ASessionStartedWhileItsLobbyIsMadeIsCreatedInProgressAndClosedForJoining)
{
	FBridgePlayer Player;
	Player.HoldCreate();
	Player.In([&] {
		const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
		ASSERT_TRUE(Sessions->CreateSession(0, NAME_GameSession, NoJoinInProgress()));
		ASSERT_TRUE(Sessions->StartSession(NAME_GameSession));
		EXPECT_EQ(Sessions->GetSessionState(NAME_GameSession), EOnlineSessionState::InProgress);
		// Emptied here so that the SetLobbyAttributes call found below must come from the create's
		// answer and not from something earlier.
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
	// The lobby must also have selected the peer-to-peer net driver, although the session was
	// started before the lobby existed.
	EXPECT_EQ(Player.GameNetDriverClass(0), TandemoraSim::P2PDriverClassName);
}

// The status is moved by hand through the bridge's handler, so the plain player without a bridge
// login is used. The local player's cached id has to follow: set for the platform-only user,
// dropped during the login, then replaced by the product user id. Five calls give four reports,
// because repeating the first one changes nothing.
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
		// An entry holds the old status, the new status and an id. On a sign-out that is the id
		// which was signed in, although the local player's cached id is gone by then.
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
		// This leave goes past DestroySession, so the bridge learns of it from the core. It drops
		// the session and reports a lost connection, with no destroy delegate.
		Player.Core(0)->LeaveLobby([](const FTandemoraError&) {});
		EXPECT_EQ(Sessions->GetNumSessions(), 0);
		EXPECT_EQ(Player.Game.Take(), TEXT("failure PUID-0 ServiceConnectionLost"));

		// Logout answers at once; the status follows from the core.
		EXPECT_TRUE(FBridgeTestGame::Identity()->Logout(0));
		// Index 1 is refused without a delegate: the record below holds only the status change and
		// the logout of user 0.
		EXPECT_FALSE(FBridgeTestGame::Identity()->Logout(1));
		EXPECT_EQ(Player.Game.Take(), TEXT("status 0 LoggedIn NotLoggedIn PUID-0|logout 0 1"));
	});
	// The destroy reported success, so the log is where the service's refusal can still be seen.
	EXPECT_TRUE(Player.Fixture.LogContains(0, TEXT("Leaving the lobby of session GameSession failed: service down")));
}

TEST(TandemoraBridgeFaults, OneSearchRunsAtATimeAndACancelledSearchStaysSilent)
{
	FBridgePlayer Player;
	Player.In([&] {
		const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
		Player.Service(0)->SetStep(TEXT("FindLobbies"), ETandemoraScriptTiming::Later);
		TSharedRef<FOnlineSessionSearch> Running = MakeShared<FOnlineSessionSearch>();
		// A maximum of 0 is raised to 1 before the core doubles it, which is how the service comes
		// to see 2 below.
		Running->MaxSearchResults = 0;
		// Neither parameter becomes a filter, but for different reasons. REGION asks for a
		// comparison that lobby filters do not support and is dropped with a log line;
		// presencesearch is a reserved key and is left out silently. The log checks at the end
		// tell the two apart.
		Running->QuerySettings.Set(FName(TEXT("REGION")), FString(TEXT("eu")), EOnlineComparisonOp::Near);
		Running->QuerySettings.Set(FName(TEXT("presencesearch")), true, EOnlineComparisonOp::Equals);
		ASSERT_TRUE(Sessions->FindSessions(0, Running));
		EXPECT_EQ(Running->SearchState, EOnlineAsyncTaskState::InProgress);
		const FTandemoraLobbySearch& Asked = Player.Service(0)->SearchRequests.Last();
		EXPECT_EQ(Asked.Filters.Num(), 0);
		EXPECT_EQ(Asked.Bucket, TEXT("default"));
		EXPECT_EQ(Asked.MaxResults, 2) << "one result asked for, doubled by the core";

		// The refused search is marked Failed and accounts for the "find 0" in the record below,
		// while the running one keeps its state.
		TSharedRef<FOnlineSessionSearch> Second = MakeShared<FOnlineSessionSearch>();
		EXPECT_FALSE(Sessions->FindSessions(0, Second));
		EXPECT_EQ(Second->SearchState, EOnlineAsyncTaskState::Failed);
		EXPECT_EQ(Running->SearchState, EOnlineAsyncTaskState::InProgress) << "the running search is left alone";

		// Cancelling marks the search Failed right away instead of waiting for the service. The
		// second cancel finds nothing running and reports 0, and the held answer released after
		// that must stay unheard.
		EXPECT_TRUE(Sessions->CancelFindSessions());
		EXPECT_EQ(Running->SearchState, EOnlineAsyncTaskState::Failed);
		EXPECT_FALSE(Sessions->CancelFindSessions());
		Player.Service(0)->CompletePending();
		EXPECT_EQ(Player.Game.Take(), TEXT("find 0|cancelfind 1|cancelfind 0")) << "the cancelled search's late answer fires nothing";

		// A result that only names an empty lobby id cannot be joined.
		FOnlineSessionSearchResult Empty;
		// Starting from true means that the false expected below can only come from the delegate
		// having run.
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

// The session is removed at once, but the core stays in the lobby until the service answers the
// leave. An update that arrives in this gap tells of a lobby without a session, and taking it up
// would bring back what the game has just destroyed.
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
		// Success adds 1 and failure 100, so a final 1 means one successful answer, while 2 would
		// show a repeat and 100 a failure. The general destroy delegate is checked separately and
		// must also fire once.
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

// The calls of a case are issued while the service holds its answers, so they overlap as they
// would on a slow connection. Three things are compared afterwards: the delegates in their order,
// the session that remains, and the rule that the core may be in a lobby only if the named session
// holds that same lobby.
TEST(TandemoraBridgeFaults, OverlappingCallsFireEachDelegateOnceAndLeaveNoLobbyOutsideTheSession)
{
	using C = EBridgeCall;
	// Two kinds of refusal recur. While the session exists, a further call fails because of it:
	// "create, join" gives AlreadyInSession. After a destroy the name is free, but the first
	// request is still open in the core, so in "create, destroy, join" the join fails with
	// UnknownError before the create's own failure is heard. A search is independent of both: in
	// "create, search, destroy" it still ends with "find 1".
	const FOverlapCase Cases[] = {
		{ TEXT("create, destroy"), { C::Create, C::Destroy, C::Answer }, TEXT("destroy GameSession 1|create GameSession 0"), TEXT("none") },
		{ TEXT("create, destroy, create"), { C::Create, C::Destroy, C::Create, C::Answer }, TEXT("destroy GameSession 1|create GameSession 0|create GameSession 0"), TEXT("none") },
		{ TEXT("create, destroy, join"), { C::Create, C::Destroy, C::Join, C::Answer }, TEXT("destroy GameSession 1|join GameSession UnknownError|create GameSession 0"), TEXT("none") },
		{ TEXT("create, destroy, destroy"), { C::Create, C::Destroy, C::Destroy, C::Answer }, TEXT("destroy GameSession 1|destroy GameSession 0|create GameSession 0"), TEXT("none") },
		{ TEXT("create, join"), { C::Create, C::Join, C::Answer }, TEXT("join GameSession AlreadyInSession|create GameSession 1"), TEXT("GameSession Pending made") },
		{ TEXT("create, search"), { C::Create, C::Search, C::Answer }, TEXT("create GameSession 1|find 1"), TEXT("GameSession Pending made") },
		{ TEXT("create, search, destroy"), { C::Create, C::Search, C::Destroy, C::Answer }, TEXT("destroy GameSession 1|create GameSession 0|find 1"), TEXT("none") },
		{ TEXT("create, answer, destroy"), { C::Create, C::Answer, C::Destroy }, TEXT("create GameSession 1|destroy GameSession 1"), TEXT("none") },
		{ TEXT("join, destroy"), { C::Join, C::Destroy, C::Answer }, TEXT("destroy GameSession 1|join GameSession UnknownError"), TEXT("none") },
		{ TEXT("join, destroy, join"), { C::Join, C::Destroy, C::Join, C::Answer }, TEXT("destroy GameSession 1|join GameSession UnknownError|join GameSession UnknownError"), TEXT("none") },
		{ TEXT("join, destroy, create"), { C::Join, C::Destroy, C::Create, C::Answer }, TEXT("destroy GameSession 1|create GameSession 0|join GameSession UnknownError"), TEXT("none") },
		{ TEXT("join, create"), { C::Join, C::Create, C::Answer }, TEXT("create GameSession 0|join GameSession Success"), TEXT("GameSession Pending joined") },
		{ TEXT("join, search"), { C::Join, C::Search, C::Answer }, TEXT("join GameSession Success|find 1"), TEXT("GameSession Pending joined") },
		{ TEXT("join, answer, destroy"), { C::Join, C::Answer, C::Destroy }, TEXT("join GameSession Success|destroy GameSession 1"), TEXT("none") },
		{ TEXT("search, create"), { C::Search, C::Create, C::Answer }, TEXT("find 1|create GameSession 1"), TEXT("GameSession Pending made") },
		{ TEXT("search, join, destroy"), { C::Search, C::Join, C::Destroy, C::Answer }, TEXT("destroy GameSession 1|find 1|join GameSession UnknownError"), TEXT("none") },
		{ TEXT("search, destroy"), { C::Search, C::Destroy, C::Answer }, TEXT("destroy GameSession 0|find 1"), TEXT("none") },
		{ TEXT("destroy, create, join"), { C::Destroy, C::Create, C::Join, C::Answer }, TEXT("destroy GameSession 0|join GameSession AlreadyInSession|create GameSession 1"), TEXT("GameSession Pending made") },
	};
	for (const FOverlapCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// A new player for each case keeps sessions, lobbies and held answers of one case out of
		// the next.
		FOverlapPlayer Player;
		Player.In([&] {
			for (EBridgeCall Call : Case.Calls)
			{
				Player.Issue(Call);
			}
			// One more release after the last call, so that an answer still held cannot escape the
			// checks below.
			Player.Service(0)->CompletePending();
			// The whole record is compared as one string, so a delegate fired twice fails the case
			// just as a missing one does.
			EXPECT_EQ(Player.Game.Take(), FString(Case.Delegates));
			EXPECT_EQ(Player.DescribeSession(), FString(Case.Session));
			const FString CoreLobby = Player.Core(0)->GetCurrentLobby().LobbyId;
			FNamedOnlineSession* Session = FBridgeTestGame::Sessions()->GetNamedSession(NAME_GameSession);
			// Empty text stands for no session or for one without info. A core in no lobby passes
			// either way; a core in the lobby "made" passes only if the session names "made" too.
			const FString SessionLobby = Session != nullptr && Session->SessionInfo.IsValid() ? Session->SessionInfo->ToString() : FString();
			EXPECT_TRUE(CoreLobby.IsEmpty() || CoreLobby == SessionLobby) << "the core is in lobby " << *CoreLobby << " which no session holds";
		});
	}
}

// Session info from another service is an object of another class, so the bridge must recognise
// its own kind before reading a lobby id from it. The refusal has to come early: the join delegate
// reports SessionDoesNotExist, no named session is left behind and no join request reaches the
// service.
TEST(TandemoraBridgeFaults, AnotherServicesSearchResultIsRefusedAsASessionThatDoesNotExist)
{
	// The NULL service's info: of another layout, naming its host by address; also when its session
	// id carries this service's type, which any service can give an id.
	for (const bool bIdOfThisType : { false, true })
	{
		SCOPED_TRACE(bIdOfThisType ? "its session id of this service's type" : "its own session id");
		FBridgePlayer Player;
		Player.In([&] {
			const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
			const TSharedRef<FOnlineSessionInfoNull> Info = MakeShared<FOnlineSessionInfoNull>(TEXT("10.0.0.7"), TEXT("null-session"));
			if (bIdOfThisType)
			{
				// The id is replaced after construction, which leaves the object's class as it
				// was. A check of the id's type alone would accept this round and refuse the
				// other.
				Info->SessionId = FUniqueNetIdString::Create(TEXT("null-session"), FName(TEXT("TANDEMORA")));
			}
			FOnlineSessionSearchResult Foreign;
			Foreign.Session.SessionInfo = Info;
			EXPECT_FALSE(Sessions->JoinSession(0, NAME_GameSession, Foreign));
			EXPECT_EQ(Player.Game.Take(), TEXT("join GameSession SessionDoesNotExist"));
			EXPECT_EQ(Sessions->GetNumSessions(), 0);
			EXPECT_EQ(Player.Service(0)->NumCalls(TEXT("JoinLobby")), 0) << "no lobby is named after the other service's host";
			FString Connect;
			// Resolving the address applies the same test. It fails and leaves the text empty, so
			// the other service's host is not returned as a place to connect to.
			EXPECT_FALSE(Sessions->GetResolvedConnectString(Foreign, NAME_GamePort, Connect));
			EXPECT_TRUE(Connect.IsEmpty());
		});
		// The log names the same reason as the delegate, in both rounds.
		EXPECT_TRUE(Player.Fixture.LogContains(0, TEXT("Cannot join session GameSession: SessionDoesNotExist")));
	}
}
