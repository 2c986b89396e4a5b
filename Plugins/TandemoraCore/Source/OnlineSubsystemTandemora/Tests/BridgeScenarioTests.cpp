// Players in separate simulated processes on one lobby board, each with the service "TANDEMORA"
// as default: a game that only knows the engine's online interfaces logs in, hosts, searches,
// joins, starts, updates, invites and leaves through the bridge.
#include "BridgeTestGame.h"
#include "Engine/LocalPlayer.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/PlayerState.h"
#include "Misc/ConfigCacheIni.h"
#include "TandemoraSettings.h"
#include "TandemoraSimPlayers.h"

#include <gtest/gtest.h>

namespace
{
	/** Players whose default online service is the bridge, each running the build given. */
	class FBridgePlayers : public FTandemoraPlayers
	{
	public:
		// Builds may be shorter than Num: a player without an entry runs build 7. With {7, 7, 8}
		// the third player alone differs, and with no list all of them share one build and can
		// find each other.
		FBridgePlayers(int32 Num, TArray<int32> Builds = TArray<int32>()) : FTandemoraPlayers(Num)
		{
			// Sized once before the loop, so that no later growth moves a game that has already
			// been bound.
			Games.SetNum(Num);
			for (int32 Index = 0; Index < Num; ++Index)
			{
				const int32 Build = Index < Builds.Num() ? Builds[Index] : 7;
				Fixture[Index].Execute([&] {
					// Loaded before Bind, so that the game's first lookup of the default service
					// already finds the bridge. The build override sets the number that sessions
					// are published with and that searches are matched against.
					GConfig->LoadFromText(GEngineIni, FString::Printf(TEXT("[OnlineSubsystem]\nDefaultPlatformService=TANDEMORA\nbUseBuildIdOverride=True\nBuildIdOverride=%d\n"), Build));
					Games[Index].Bind();
				});
			}
		}

		// Runs the function inside the given player's simulated process and passes its result
		// through unchanged. The engine globals and the bridge's interfaces differ by process, so
		// every call on them has to go through here.
		template <typename FunctionType>
		decltype(auto) In(int32 Index, FunctionType&& Function) { return Fixture[Index].Execute(std::forward<FunctionType>(Function)); }

		// Only starts the login. The caller has to run the fixture for a moment before the player
		// counts as logged in, and the login events wait in Games until then.
		void LogInThroughTheBridge(int32 Index)
		{
			In(Index, [] { EXPECT_TRUE(FBridgeTestGame::Identity()->Login(0, FOnlineAccountCredentials())); });
		}

		TArray<FBridgeTestGame> Games;
	};

	// Settings that take different routes through the bridge: MAPNAME is published as a lobby
	// attribute, SECRET stays with the host, and TANDEMORABUCKET becomes the lobby's bucket
	// instead of an attribute. Joining in progress is off, which the start and end checks depend
	// on.
	FOnlineSessionSettings HostSettings()
	{
		FOnlineSessionSettings Settings;
		Settings.NumPublicConnections = 4;
		Settings.bShouldAdvertise = true;
		Settings.bAllowJoinInProgress = false;
		Settings.bUsesPresence = true;
		Settings.Set(FName(TEXT("MAPNAME")), FString(TEXT("Arena")), EOnlineDataAdvertisementType::ViaOnlineService);
		Settings.Set(FName(TEXT("SECRET")), FString(TEXT("hidden")), EOnlineDataAdvertisementType::DontAdvertise);
		Settings.Set(FName(TEXT("TANDEMORABUCKET")), FString(TEXT("duel")), EOnlineDataAdvertisementType::ViaOnlineService);
		return Settings;
	}

	// A search that matches the lobbies of HostSettings. Its three query settings do not all
	// become filters: the test expects the bucket in a field of its own and MAPNAME as the only
	// filter sent.
	TSharedRef<FOnlineSessionSearch> ArenaSearch()
	{
		TSharedRef<FOnlineSessionSearch> Search = MakeShared<FOnlineSessionSearch>();
		// Deliberately more than the bridge will ask for: the request that reaches the service
		// carries 200.
		Search->MaxSearchResults = 1000;
		Search->QuerySettings.Set(FName(TEXT("MAPNAME")), FString(TEXT("Arena")), EOnlineComparisonOp::Equals);
		Search->QuerySettings.Set(FName(TEXT("TANDEMORABUCKET")), FString(TEXT("duel")), EOnlineComparisonOp::Equals);
		Search->QuerySettings.Set(FName(TEXT("MINSLOTSAVAILABLE")), (int32)1, EOnlineComparisonOp::GreaterThanEquals);
		return Search;
	}

	// Gives the lobby id of the current process's session, or an empty string when there is no
	// session or it has no info yet. Tests that go on to use the id compare it or assert that it
	// is not empty.
	FString SessionLobbyId()
	{
		FNamedOnlineSession* Session = FBridgeTestGame::Sessions()->GetNamedSession(NAME_GameSession);
		return Session != nullptr && Session->SessionInfo.IsValid() ? Session->SessionInfo->ToString() : FString();
	}

	// The world of the current process's game instance, or null without a game engine or an
	// instance. Callers dereference it directly, so they use it only once a match is running.
	UWorld* GameWorldOf()
	{
		UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine != nullptr && Engine->GameInstance != nullptr ? Engine->GameInstance->GetWorld() : nullptr;
	}

	// A missing key leaves Value empty, so an absent setting and an empty one look the same to the
	// caller.
	FString SettingText(const FOnlineSessionSettings& Settings, const TCHAR* Key)
	{
		FString Value;
		Settings.Get(FName(Key), Value);
		return Value;
	}
}

TEST(TandemoraBridgeScenario, APlayerLogsInHostsIsFoundJoinedStartedUpdatedInvitedAndLeft)
{
	// A (0) and B (1) run build 7, D (2) build 8 and hosts a session of its own.
	FBridgePlayers Players(3, {7, 7, 8});
	for (int32 Index = 0; Index < 3; ++Index)
	{
		Players.LogInThroughTheBridge(Index);
	}
	// The logins complete during this time; without it the sessions below would be asked for by
	// players who are not logged in.
	Players.Fixture.RunFor(0.2);

	// 1. Login
	Players.In(0, [&] {
		// Take returns the events since the previous Take, joined by "|" in the order they came,
		// so one comparison checks both their content and their order. The status change has to
		// precede the login's completion.
		EXPECT_EQ(Players.Games[0].Take(), TEXT("status 0 NotLoggedIn LoggedIn PUID-0|login 0 1 PUID-0"));
		const IOnlineIdentityPtr Identity = FBridgeTestGame::Identity();
		const FUniqueNetIdPtr Id = Identity->GetUniquePlayerId(0);
		ASSERT_TRUE(Id.IsValid());
		EXPECT_EQ(Id->ToString(), TEXT("PUID-0"));
		EXPECT_EQ(Id->GetType(), FName(TEXT("TANDEMORA")));
		EXPECT_EQ(Identity->GetLoginStatus(0), ELoginStatus::LoggedIn);
		EXPECT_EQ(Identity->GetUniquePlayerId(1), nullptr);
		TSharedPtr<FUserOnlineAccount> Account = Identity->GetUserAccount(*Id);
		ASSERT_TRUE(Account.IsValid());
		FString Value;
		// The attribute names are given in different letter cases here and below, and both must be
		// found.
		EXPECT_TRUE(Account->GetUserAttribute(TEXT("productuserid"), Value));
		EXPECT_EQ(Value, TEXT("PUID-0"));
		EXPECT_TRUE(Account->GetUserAttribute(TEXT("PlatformUserId"), Value));
		EXPECT_EQ(Value, TEXT("100"));
		EXPECT_EQ(Identity->GetAllUserAccounts().Num(), 1);
		// Only the local player's own account: another player's id, or the same text under another service's type, has none.
		EXPECT_FALSE(Identity->GetUserAccount(*Identity->CreateUniquePlayerId(TEXT("PUID-1"))).IsValid());
		EXPECT_FALSE(Identity->GetUserAccount(*FUniqueNetIdString::Create(TEXT("PUID-0"), FName(TEXT("NULL")))).IsValid());
		ULocalPlayer* LocalPlayer = Cast<UGameEngine>(GEngine)->GameInstance->GetFirstGamePlayer();
		ASSERT_NE(LocalPlayer, nullptr);
		// The engine's own local player must carry the bridge's id as well, since travel and
		// player states take it from there.
		EXPECT_TRUE(LocalPlayer->GetCachedUniqueNetId() == *Id);
	});

	// D hosts its own session, of another build.
	Players.In(2, [&] { EXPECT_TRUE(FBridgeTestGame::Sessions()->CreateSession(0, NAME_GameSession, HostSettings())); });
	// The lobby id is readable straight after CreateSession, with no simulated time in between:
	// the create completes within the call here.
	const FString DLobby = Players.In(2, [] { return SessionLobbyId(); });
	ASSERT_FALSE(DLobby.IsEmpty());

	// 2. A creates "GameSession".
	Players.In(0, [&] {
		// Drops what was recorded before, so that the next Take shows the create alone.
		Players.Games[0].Take();
		ASSERT_TRUE(FBridgeTestGame::Sessions()->CreateSession(0, NAME_GameSession, HostSettings()));
		EXPECT_EQ(Players.Games[0].Take(), TEXT("create GameSession 1"));
		const FTandemoraLobbySettings& Asked = Players.Service(0)->CreateRequests.Last();
		EXPECT_EQ(Asked.MaxMembers, 4);
		EXPECT_EQ(Asked.Visibility, ETandemoraLobbyVisibility::Public);
		EXPECT_EQ(Asked.Bucket, TEXT("duel"));
		TArray<FString> Keys;
		// The bridge adds attributes of its own that start with "tdc_"; they are skipped to
		// compare only what the game published. What remains is the map and the build id 7: SECRET
		// is absent because it is not advertised, and the bucket because it travels in its own
		// field.
		for (const auto& Pair : Asked.Attributes)
		{
			if (!Pair.Key.StartsWith(TEXT("tdc_")))
			{
				Keys.Add(Pair.Key + TEXT("=") + Pair.Value.ToString());
			}
		}
		EXPECT_EQ(FString::Join(Keys, TEXT(",")), TEXT("MAPNAME=Arena,BUILDUNIQUEID=7"));
		FNamedOnlineSession* Session = FBridgeTestGame::Sessions()->GetNamedSession(NAME_GameSession);
		ASSERT_NE(Session, nullptr);
		EXPECT_EQ(Session->SessionState, EOnlineSessionState::Pending);
		EXPECT_TRUE(Session->bHosting);
		EXPECT_EQ(Session->OwningUserId->ToString(), TEXT("PUID-0"));
		EXPECT_EQ(SettingText(Session->SessionSettings, TEXT("SECRET")), TEXT("hidden")) << "the host keeps its own settings";
	});
	EXPECT_EQ(Players.GameNetDriverClass(0), TandemoraSim::P2PDriverClassName) << "the driver switch was asked for";
	const FString ALobby = Players.In(0, [] { return SessionLobbyId(); });

	// 3. B searches and joins.
	TSharedRef<FOnlineSessionSearch> Search = ArenaSearch();
	Players.In(1, [&] {
		Players.Games[1].Take();
		ASSERT_TRUE(FBridgeTestGame::Sessions()->FindSessions(0, Search));
		EXPECT_EQ(Players.Games[1].Take(), TEXT("find 1"));
		const FTandemoraLobbySearch& Asked = Players.Service(1)->SearchRequests.Last();
		EXPECT_EQ(Asked.Bucket, TEXT("duel"));
		// The 1000 results asked for by ArenaSearch are cut to 200 on the way to the service.
		EXPECT_EQ(Asked.MaxResults, 200);
		// Neither the bucket nor MINSLOTSAVAILABLE is sent as an attribute filter, which leaves
		// MAPNAME alone.
		ASSERT_EQ(Asked.Filters.Num(), 1);
		EXPECT_EQ(Asked.Filters[0].Key, TEXT("MAPNAME"));
		EXPECT_EQ(Asked.Filters[0].Comparison, ETandemoraComparison::Equal);
		EXPECT_EQ(Search->SearchState, EOnlineAsyncTaskState::Done);
		// D's lobby has the same map and bucket as A's, so only the build number, 8 against B's 7,
		// can keep it out.
		ASSERT_EQ(Search->SearchResults.Num(), 1) << "D's lobby is of another build";
		const FOnlineSessionSearchResult& Found = Search->SearchResults[0];
		EXPECT_EQ(Found.GetSessionIdStr(), ALobby);
		EXPECT_EQ(SettingText(Found.Session.SessionSettings, TEXT("MAPNAME")), TEXT("Arena"));
		// The bridge's own attributes must not surface as session settings, where a game could
		// show them or publish them again.
		for (const auto& Pair : Found.Session.SessionSettings.Settings)
		{
			EXPECT_FALSE(Pair.Key.ToString().StartsWith(TEXT("tdc_"))) << *Pair.Key.ToString();
		}
		ASSERT_TRUE(FBridgeTestGame::Sessions()->JoinSession(0, NAME_GameSession, Found));
		EXPECT_EQ(Players.Games[1].Take(), TEXT("join GameSession Success"));
		FNamedOnlineSession* Joined = FBridgeTestGame::Sessions()->GetNamedSession(NAME_GameSession);
		ASSERT_NE(Joined, nullptr);
		EXPECT_EQ(Joined->SessionState, EOnlineSessionState::Pending);
		EXPECT_FALSE(Joined->bHosting);
		EXPECT_EQ(Joined->OwningUserId->ToString(), TEXT("PUID-0"));
	});
	// The host hears of B through its own process, although it did nothing itself.
	Players.In(0, [&] { EXPECT_EQ(Players.Games[0].Take(), TEXT("joined GameSession PUID-1")); });

	// 5. Start closes the lobby for joining; end opens it; an update with refresh reaches B.
	Players.In(0, [&] {
		ASSERT_TRUE(FBridgeTestGame::Sessions()->StartSession(NAME_GameSession));
		// The host's settings forbid joining in progress, so starting the session closes the
		// lobby, and ending it below opens it again. Checked on the core's lobby, because that is
		// what other players' searches and joins meet.
		EXPECT_FALSE(Players.Core(0)->GetCurrentLobby().bAllowJoinInProgress);
		EXPECT_EQ(FBridgeTestGame::Sessions()->GetSessionState(NAME_GameSession), EOnlineSessionState::InProgress);
		ASSERT_TRUE(FBridgeTestGame::Sessions()->EndSession(NAME_GameSession));
		EXPECT_TRUE(Players.Core(0)->GetCurrentLobby().bAllowJoinInProgress);
		// A copy of the stored settings with one key changed, so the update carries the other
		// values along and replaces only the map.
		FOnlineSessionSettings Updated = *FBridgeTestGame::Sessions()->GetSessionSettings(NAME_GameSession);
		Updated.Set(FName(TEXT("MAPNAME")), FString(TEXT("Dock")), EOnlineDataAdvertisementType::ViaOnlineService);
		ASSERT_TRUE(FBridgeTestGame::Sessions()->UpdateSession(NAME_GameSession, Updated, true));
		EXPECT_EQ(Players.Games[0].Take(), TEXT("start GameSession 1|end GameSession 1|update GameSession 1"));
	});
	Players.In(1, [&] {
		// B made no call of its own: the host's refresh alone has to bring the new map into B's
		// session.
		EXPECT_EQ(SettingText(*FBridgeTestGame::Sessions()->GetSessionSettings(NAME_GameSession), TEXT("MAPNAME")), TEXT("Dock"));
		FOnlineSessionSettings Mine = *FBridgeTestGame::Sessions()->GetSessionSettings(NAME_GameSession);
		EXPECT_FALSE(FBridgeTestGame::Sessions()->UpdateSession(NAME_GameSession, Mine, true)) << "only the host updates";
		// A refused update returns false and still reports its completion with 0, so a game that
		// waits for the event is not left hanging.
		EXPECT_EQ(Players.Games[1].Take(), TEXT("update GameSession 0"));
		FString Connect;
		EXPECT_FALSE(FBridgeTestGame::Sessions()->GetResolvedConnectString(NAME_GameSession, Connect)) << "no listen server yet";
	});

	// 6. D leaves its own session; A's invite reaches D, which joins with it.
	Players.In(2, [&] {
		Players.Games[2].Take();
		// D has to leave its own lobby before it can join A's under the same session name.
		ASSERT_TRUE(FBridgeTestGame::Sessions()->DestroySession(NAME_GameSession));
		EXPECT_FALSE(Players.Core(2)->IsInLobby());
		EXPECT_EQ(Players.Games[2].Take(), TEXT("destroy GameSession 1"));

		// A join request: the engine hears of it only when the core does not accept requests itself.
		Players.Core(2)->HandleJoinRequested(TEXT("elsewhere"), true);
		// With automatic acceptance on, the core deals with the request itself; telling the game
		// too would have both act on it.
		EXPECT_EQ(Players.Games[2].Take(), TEXT(""));
		GetMutableDefault<UTandemoraSettings>()->bAutoAcceptJoinRequests = false;
		Players.Core(2)->HandleJoinRequested(TEXT("elsewhere"), true);
		// The setting lives on the class's default object and outlasts this call, so it is put
		// back at once, before the invite below.
		GetMutableDefault<UTandemoraSettings>()->bAutoAcceptJoinRequests = true;
		EXPECT_EQ(Players.Games[2].Take(), TEXT("accepted 1 0 PUID-2 lobby elsewhere"));
		EXPECT_FALSE(Players.Core(2)->IsInLobby());
	});
	Players.In(0, [&] {
		const FUniqueNetIdPtr D = FBridgeTestGame::Identity()->CreateUniquePlayerId(TEXT("PUID-2"));
		EXPECT_TRUE(FBridgeTestGame::Sessions()->SendSessionInviteToFriend(0, NAME_GameSession, *D));
	});
	Players.In(2, [&] {
		EXPECT_EQ(Players.Games[2].Take(), FString::Printf(TEXT("invite PUID-2 from PUID-0 lobby %s"), *ALobby));
		// The invite itself must hold enough to join with, because D never searches for A's lobby.
		ASSERT_TRUE(Players.Games[2].LastInvite.IsSessionInfoValid());
		ASSERT_TRUE(FBridgeTestGame::Sessions()->JoinSession(0, NAME_GameSession, Players.Games[2].LastInvite));
		EXPECT_EQ(Players.Games[2].Take(), TEXT("join GameSession Success"));
		EXPECT_EQ(SessionLobbyId(), ALobby);

	});

	// 9. B leaves through DestroySession; a kick takes D's session away.
	Players.In(1, [&] {
		Players.Games[1].Take();
		ASSERT_TRUE(FBridgeTestGame::Sessions()->DestroySession(NAME_GameSession));
		EXPECT_EQ(FBridgeTestGame::Sessions()->GetNumSessions(), 0);
		EXPECT_FALSE(Players.Core(1)->IsInLobby());
		EXPECT_EQ(Players.Games[1].Take(), TEXT("destroy GameSession 1"));
	});
	Players.In(2, [&] {
		// Calls the core's handler directly, as the service would on a kick. The session must
		// disappear, and the game is told through a failure event, since it did not ask for a
		// destroy.
		Players.Core(2)->HandleKicked(ALobby);
		EXPECT_EQ(FBridgeTestGame::Sessions()->GetNamedSession(NAME_GameSession), nullptr);
		EXPECT_EQ(Players.Games[2].Take(), TEXT("failure PUID-2 ServiceConnectionLost"));
	});
	Players.In(0, [&] {
		// Clears what the earlier joins and leaves recorded, so the events below come only from
		// the two handler calls.
		Players.Games[0].Take();
		FTandemoraLobbyMember Gone;
		Gone.UserId.ProductUserId = TEXT("PUID-1");
		Players.Core(0)->HandleMemberLeft(ALobby, Gone);
		// A member leaving some other lobby must not touch this session: two calls, but only one
		// "left" event is expected.
		Players.Core(0)->HandleMemberLeft(TEXT("another lobby"), Gone);
		EXPECT_EQ(Players.Games[0].Take(), TEXT("left GameSession PUID-1 Left"));
	});
}

TEST(TandemoraBridgeScenario, AJoinerTravelsByTheConnectStringWhileAnEarlierMemberIsTakenToTheMatchByTheCore)
{
	FBridgePlayers Players(3);
	for (int32 Index = 0; Index < 3; ++Index)
	{
		Players.LogInThroughTheBridge(Index);
	}
	Players.Fixture.RunFor(0.2);
	FOnlineSessionSettings Settings = HostSettings();
	// Unlike HostSettings, joining in progress is allowed here, because B joins after the match
	// has opened.
	Settings.bAllowJoinInProgress = true;
	Players.In(0, [&] { ASSERT_TRUE(FBridgeTestGame::Sessions()->CreateSession(0, NAME_GameSession, Settings)); });
	const FString Lobby = Players.In(0, [] { return SessionLobbyId(); });
	// C is in the lobby before the match opens.
	ASSERT_TRUE(Players.JoinLobby(2, Lobby).IsSuccess());

	Players.Travel(0, FString(TandemoraSim::MatchMap) + TEXT("?listen"));
	// C makes no travel call: having been in the lobby before the address was published, it is
	// taken to the match by the core. Waiting for both net modes proves that as well as the host's
	// start.
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Players.NetMode(0) == NM_ListenServer && Players.NetMode(2) == NM_Client; }, 10.0)) << *Players.Fixture.Describe();
	const FString MatchAddress = Players.In(0, [&] { return Players.Core(0)->GetCurrentLobby().MatchAddress; });
	ASSERT_FALSE(MatchAddress.IsEmpty());
	Players.In(0, [&] {
		FString Connect;
		// Counted before the call and compared after it, because hosting may already have enabled
		// the driver; what matters is that the host's own lookup adds no call.
		const int32 Prepared = Players.Service(0)->NumCalls(TEXT("EnableP2PNetDriver"));
		EXPECT_TRUE(FBridgeTestGame::Sessions()->GetResolvedConnectString(NAME_GameSession, Connect));
		EXPECT_EQ(Connect, MatchAddress);
		EXPECT_EQ(Players.Service(0)->NumCalls(TEXT("EnableP2PNetDriver")), Prepared) << "the host prepares nothing";
	});

	// B joins the running match's session: it waits for the game, which travels by the connect string.
	Players.In(1, [&] {
		// Found by id, as a friend's invite would give it.
		FOnlineSessionSearchResult Found;
		const FUniqueNetIdPtr SessionId = FBridgeTestGame::Sessions()->CreateSessionIdFromString(Lobby);
		FBridgeTestGame::Sessions()->FindSessionById(*FBridgeTestGame::Identity()->GetUniquePlayerId(0), *SessionId, *SessionId,
			FOnSingleSessionResultCompleteDelegate::CreateLambda([&Found](int32, bool bOk, const FOnlineSessionSearchResult& Result) { if (bOk) { Found = Result; } }));
		// The callback fills Found by reference and has to have run by now; if the lookup failed,
		// Found stays without session info and the test stops here.
		ASSERT_TRUE(Found.IsSessionInfoValid());
		FString ResultConnect;
		EXPECT_FALSE(FBridgeTestGame::Sessions()->GetResolvedConnectString(Found, NAME_GamePort, ResultConnect)) << "an id alone has no address";
		ASSERT_TRUE(FBridgeTestGame::Sessions()->JoinSession(0, NAME_GameSession, Found));
		// The mark that keeps the core from travelling to this lobby's match by itself, which
		// would compete with the game's own travel by the connect string.
		EXPECT_EQ(Players.Core(1)->SuppressAutoJoinLobbyId, Lobby);
	});
	// A full second for the core to travel if it were going to; checking at once would prove
	// nothing.
	Players.Fixture.RunFor(1.0);
	EXPECT_EQ(Players.NetMode(1), NM_Standalone) << "the core does not take B there by itself";
	FString Connect;
	Players.In(1, [&] { EXPECT_TRUE(FBridgeTestGame::Sessions()->GetResolvedConnectString(NAME_GameSession, Connect)); });
	EXPECT_EQ(Connect, MatchAddress);
	// Asking for the connect string also switches the joiner's net driver, so the game has to
	// resolve it before it travels.
	EXPECT_EQ(Players.GameNetDriverClass(1), TandemoraSim::P2PDriverClassName) << "the connection was prepared";
	Players.Travel(1, Connect);
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Players.NetMode(1) == NM_Client; }, 10.0)) << *Players.Fixture.Describe();

	// The host's player states carry each client's id of the bridge.
	ASSERT_TRUE(Players.Fixture.RunUntil([&] {
		// B's net mode does not tell whether the host has all player states yet, so this waits for
		// three: the host, B and C.
		return Players.In(0, [] { AGameStateBase* State = GameWorldOf()->GetGameState(); return State != nullptr && State->PlayerArray.Num() == 3; });
	}, 10.0));
	Players.In(0, [&] {
		TArray<FString> Ids;
		for (APlayerState* PlayerState : GameWorldOf()->GetGameState()->PlayerArray)
		{
			Ids.Add(PlayerState->GetUniqueId().GetType().ToString() + TEXT(":") + PlayerState->GetUniqueId().ToString());
		}
		// The order of the player array depends on who arrived first, so the ids are sorted before
		// they are compared.
		Ids.Sort();
		EXPECT_EQ(FString::Join(Ids, TEXT(",")), TEXT("TANDEMORA:PUID-0,TANDEMORA:PUID-1,TANDEMORA:PUID-2"));
	});
}

TEST(TandemoraBridgeScenario, AStartedMatchThatForbidsJoiningInProgressIsNeitherFoundNorJoined)
{
	FBridgePlayers Players(2);
	Players.LogInThroughTheBridge(0);
	Players.LogInThroughTheBridge(1);
	Players.Fixture.RunFor(0.2);
	Players.In(0, [&] { ASSERT_TRUE(FBridgeTestGame::Sessions()->CreateSession(0, NAME_GameSession, HostSettings())); });
	// Kept past the start of the match, to serve below as a result that has gone stale.
	TSharedRef<FOnlineSessionSearch> Before = ArenaSearch();
	Players.In(1, [&] { ASSERT_TRUE(FBridgeTestGame::Sessions()->FindSessions(0, Before)); });
	ASSERT_EQ(Before->SearchResults.Num(), 1);

	Players.Travel(0, FString(TandemoraSim::MatchMap) + TEXT("?listen"));
	// The host has to be listening before it starts the session, so that B meets a match that is
	// really running.
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Players.NetMode(0) == NM_ListenServer; }, 10.0)) << *Players.Fixture.Describe();
	Players.In(0, [&] {
		ASSERT_TRUE(FBridgeTestGame::Sessions()->StartSession(NAME_GameSession));
		EXPECT_FALSE(Players.Core(0)->GetCurrentLobby().bAllowJoinInProgress);
	});
	Players.In(1, [&] {
		Players.Games[1].Take();
		TSharedRef<FOnlineSessionSearch> After = ArenaSearch();
		ASSERT_TRUE(FBridgeTestGame::Sessions()->FindSessions(0, After));
		EXPECT_EQ(After->SearchResults.Num(), 0) << "a closed match is not listed";
		// The result found before the start: the join goes to the core, which refuses it.
		EXPECT_TRUE(FBridgeTestGame::Sessions()->JoinSession(0, NAME_GameSession, Before->SearchResults[0]));
		EXPECT_EQ(Players.Games[1].Take(), TEXT("find 1|join GameSession UnknownError"));
		// A refused join must leave neither a session nor the mark against automatic travel
		// behind; either would get in the way of a later join.
		EXPECT_EQ(FBridgeTestGame::Sessions()->GetNamedSession(NAME_GameSession), nullptr);
		EXPECT_TRUE(Players.Core(1)->SuppressAutoJoinLobbyId.IsEmpty());
	});
	// The game's event says only UnknownError, so the log is where the actual reason has to be
	// found.
	EXPECT_TRUE(Players.Fixture.LogContains(1, TEXT("Joining session GameSession failed: The lobby's match has started and it does not allow join in progress")));
}
