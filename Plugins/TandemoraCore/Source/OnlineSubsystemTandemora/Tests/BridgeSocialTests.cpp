// Friends, presence, achievements, voice talkers and who is in a session, through the bridge over scripted backends.
#include "BridgeTestGame.h"
#include "Misc/ConfigCacheIni.h"
#include "TandemoraTestIds.h"
#include "TandemoraSimPlayers.h"
#include "VoiceInterfaceImpl.h"

#include <gtest/gtest.h>

namespace
{
	// The display name is derived from the id, so PUID-7 becomes "Name of PUID-7". Text stays
	// empty unless given, as for the offline friend.
	FTandemoraFriend MakeFriend(const TCHAR* ProductUserId, ETandemoraPresenceState Presence, bool bInThisGame, const TCHAR* Text = TEXT(""))
	{
		FTandemoraFriend Friend;
		Friend.UserId.ProductUserId = ProductUserId;
		Friend.DisplayName = FString(TEXT("Name of ")) + ProductUserId;
		Friend.Presence = Presence;
		Friend.bInThisGame = bInThisGame;
		Friend.PresenceText = Text;
		return Friend;
	}

	/** One player on the bridge, logged in through it, with three friends on its backends. */
	class FSocialPlayer : public FTandemoraPlayers
	{
	public:
		// The fixture holds a single player, which is why index 0 is used for the fixture, the
		// core and the local user throughout.
		FSocialPlayer() : FTandemoraPlayers(1)
		{
			Fixture[0].Execute([&] {
				// The default online service is named in the engine config before Bind and Login
				// touch the bridge for the first time.
				GConfig->LoadFromText(GEngineIni, TEXT("[OnlineSubsystem]\nDefaultPlatformService=TANDEMORA\n"));
				Game.Bind();
				FBridgeTestGame::Identity()->Login(0, FOnlineAccountCredentials());
				const TArray<FTandemoraFriend> Friends = {
					MakeFriend(TEXT("PUID-7"), ETandemoraPresenceState::Online, false, TEXT("In menu")),
					MakeFriend(TEXT("PUID-8"), ETandemoraPresenceState::Offline, false),
					MakeFriend(TEXT("PUID-9"), ETandemoraPresenceState::InGame, true, TEXT("Arena")),
				};
				// The service and the platform backend get the same three friends, so a read finds
				// the same entries in either source.
				Service(0)->Friends = Friends;
				Cast<UTandemoraScriptedBackend>(Core(0)->GetPlatformBackend())->Friends = Friends;
			});
			Fixture.RunFor(0.1);
			// What binding and logging in reported is thrown away here, so the first Take in a
			// test returns only what that test caused.
			Fixture[0].Execute([&] { Game.Take(); });
		}

		// Runs a test body in the same fixture context as the setup. decltype(auto) hands back the
		// function's result exactly as Execute returns it, references included.
		template <typename FunctionType>
		decltype(auto) In(FunctionType&& Function) { return Fixture[0].Execute(std::forward<FunctionType>(Function)); }

		// Cast yields null when no backend has the capability or when it is not a scripted one, so
		// a caller that depends on the result should check it first, as the achievements test
		// does.
		UTandemoraScriptedBackend* BackendFor(ETandemoraCapabilities Capability)
		{
			return Cast<UTandemoraScriptedBackend>(Core(0)->GetBackendWithCapabilities((uint8)Capability));
		}

		// Records the bridge's notifications as text, joined with "|" in the order they came. Each
		// Take returns only what was recorded since the one before, so a test has to take events
		// in step with its calls. Being a member of the derived class, it is destroyed before the
		// base class and its fixture.
		FBridgeTestGame Game;
	};

	// Returns the ids in the order the list gives them. The result of GetFriendsList is ignored,
	// so a refused list and an empty one look alike here; the test checks a refusal on the
	// interface directly.
	TArray<FString> ListNames(IOnlineFriends& Friends, const TCHAR* ListName)
	{
		TArray<TSharedRef<FOnlineFriend>> Entries;
		Friends.GetFriendsList(0, ListName, Entries);
		TArray<FString> Names;
		for (const TSharedRef<FOnlineFriend>& Entry : Entries)
		{
			Names.Add(Entry->GetUserId()->ToString());
		}
		return Names;
	}
}

TEST(TandemoraBridgeSocial, FriendsListsAreReadIntoTheCacheAndFollowTheCoresUpdates)
{
	FSocialPlayer Player;
	Player.In([&] {
		const IOnlineFriendsPtr Friends = FBridgeTestGame::Online()->GetFriendsInterface();
		TArray<FString> Answers;
		// Each answer becomes "count ok list error". A success has an empty error, which leaves a
		// trailing space, as in "0 1 INGAMEPLAYERS ".
		auto Record = FOnReadFriendsListComplete::CreateLambda([&Answers](int32 Num, bool bOk, const FString& List, const FString& Error) {
			Answers.Add(FString::Printf(TEXT("%d %d %s %s"), Num, bOk ? 1 : 0, *List, *Error));
		});
		EXPECT_TRUE(Friends->ReadFriendsList(0, TEXT("INGAMEPLAYERS"), Record));
		// A refused read returns false and still calls the delegate, with the reason as its error
		// text.
		EXPECT_FALSE(Friends->ReadFriendsList(0, TEXT("blocked"), Record));
		EXPECT_FALSE(Friends->ReadFriendsList(1, TEXT("default"), Record));
		// All three answers are already there although no time has been run, so the delegate is
		// called within ReadFriendsList. The list name comes back in the caller's own spelling.
		EXPECT_EQ(FString::Join(Answers, TEXT("|")), TEXT("0 1 INGAMEPLAYERS |0 0 blocked Only local user 0 and the default friends lists are supported|1 0 default Only local user 0 and the default friends lists are supported"));
		// Three reads give one notification: the two refused ones report no list change.
		EXPECT_EQ(Player.Game.Take(), TEXT("friends 0"));

		// An empty list name reads the whole default list, offline friends included. The two named
		// lists below narrow it: the online one drops PUID-8, the in-game one keeps only PUID-9,
		// and the case of the name does not matter.
		EXPECT_EQ(FString::Join(ListNames(*Friends, TEXT("")), TEXT(",")), TEXT("PUID-7,PUID-8,PUID-9"));
		EXPECT_EQ(FString::Join(ListNames(*Friends, TEXT("onlineplayers")), TEXT(",")), TEXT("PUID-7,PUID-9"));
		EXPECT_EQ(FString::Join(ListNames(*Friends, TEXT("inGamePlayers")), TEXT(",")), TEXT("PUID-9"));
		TArray<TSharedRef<FOnlineFriend>> None;
		EXPECT_FALSE(Friends->GetFriendsList(0, TEXT("blocked"), None));
		const FUniqueNetIdPtr Nine = FBridgeTestGame::Identity()->CreateUniquePlayerId(TEXT("PUID-9"));
		TSharedPtr<FOnlineFriend> Entry = Friends->GetFriend(0, *Nine, TEXT("default"));
		ASSERT_TRUE(Entry.IsValid());
		EXPECT_EQ(Entry->GetInviteStatus(), EInviteStatus::Accepted);
		EXPECT_TRUE(Entry->GetPresence().bIsPlayingThisGame);
		// InGame has no state of its own on this interface. It is shown as Online, and
		// bIsPlayingThisGame carries the difference.
		EXPECT_EQ(Entry->GetPresence().Status.State, EOnlinePresenceState::Online);
		FString Text;
		EXPECT_TRUE(Entry->GetUserAttribute(TEXT("presencetext"), Text));
		EXPECT_EQ(Text, TEXT("Arena"));
		// Membership is judged per list: PUID-8 is a friend, but being offline it is not in the
		// online list.
		EXPECT_FALSE(Friends->IsFriend(0, *FBridgeTestGame::Identity()->CreateUniquePlayerId(TEXT("PUID-8")), TEXT("onlinePlayers")));

		// The platform's own operations are refused with their reasons.
		FString Refusal;
		Friends->SendInvite(0, *Nine, TEXT("default"), FOnSendInviteComplete::CreateLambda([&Refusal](int32, bool, const FUniqueNetId&, const FString&, const FString& Error) { Refusal = Error; }));
		EXPECT_EQ(Refusal, TEXT("Friend requests are sent from the platform overlay"));
		FString AliasCode;
		Friends->SetFriendAlias(0, *Nine, TEXT("default"), TEXT("Nina"), FOnSetFriendAliasComplete::CreateLambda([&AliasCode](int32, const FUniqueNetId&, const FString&, const FOnlineError& Error) { AliasCode = Error.GetErrorCode(); }));
		EXPECT_EQ(AliasCode, TEXT("not_implemented"));
		EXPECT_FALSE(Friends->BlockPlayer(0, *Nine));

		// A friend update from the core: the entry is added, the list and the presence are reported.
		UTandemoraBackend* FriendsBackend = Player.BackendFor(ETandemoraCapabilities::Friends);
		Player.Core(0)->HandleFriendUpdated(FriendsBackend, MakeFriend(TEXT("PUID-5"), ETandemoraPresenceState::Away, false, TEXT("Back soon")));
		// PUID-5 was not in the cache, so the update adds it, making four entries. The list change
		// is reported before the presence.
		EXPECT_EQ(Player.Game.Take(), TEXT("friends 0|presence PUID-5 Back soon 1"));
		EXPECT_EQ(ListNames(*Friends, TEXT("default")).Num(), 4);
		// The removal names the friend in lower case. The cached PUID-9 is still found, and the
		// notification uses the cached spelling.
		Player.Core(0)->HandleFriendRemoved(FriendsBackend, MakeFriend(TEXT("puid-9"), ETandemoraPresenceState::Offline, false).UserId);
		EXPECT_EQ(Player.Game.Take(), TEXT("removed PUID-0 PUID-9|friends 0"));

		// A logout drops the cache.
		Player.Core(0)->Logout();
		EXPECT_EQ(ListNames(*Friends, TEXT("default")).Num(), 0);
		// Only the list change is counted, since a logout may report other things as well.
		EXPECT_EQ(Player.Game.Count(TEXT("friends 0")), 1);
	});
}

TEST(TandemoraBridgeSocial, PresenceIsSetThroughTheCoreAndReadFromTheCaches)
{
	FSocialPlayer Player;
	Player.In([&] {
		const IOnlinePresencePtr Presence = FBridgeTestGame::Online()->GetPresenceInterface();
		const FUniqueNetIdPtr Self = FBridgeTestGame::Identity()->GetUniquePlayerId(0);
		ASSERT_TRUE(Self.IsValid());
		TSharedPtr<FOnlineUserPresence> Cached;
		// Logging in does not fill the player's own presence; it is cached only once SetPresence
		// has succeeded.
		EXPECT_EQ(Presence->GetCachedPresence(*Self, Cached), EOnlineCachedResult::NotFound);
		FOnlineUserPresenceStatus Status;
		Status.StatusStr = TEXT("Playing Arena");
		// Away is chosen because it differs from the state expected below: the status text reaches
		// the cache, while the state reads as Online.
		Status.State = EOnlinePresenceState::Away;
		bool bSet = false;
		Presence->SetPresence(*Self, Status, FOnPresenceTaskCompleteDelegate::CreateLambda([&bSet](const FUniqueNetId&, const bool bOk) { bSet = bOk; }));
		EXPECT_TRUE(bSet);
		EXPECT_EQ(Player.Game.Take(), TEXT("presence PUID-0 Playing Arena 1"));
		ASSERT_EQ(Presence->GetCachedPresence(*Self, Cached), EOnlineCachedResult::Success);
		EXPECT_EQ(Cached->Status.StatusStr, TEXT("Playing Arena"));
		EXPECT_EQ(Cached->Status.State, EOnlinePresenceState::Online) << "the state is not sent";

		// Another player's presence cannot be set.
		bool bOther = true;
		Presence->SetPresence(*FBridgeTestGame::Identity()->CreateUniquePlayerId(TEXT("PUID-7")), Status,
			FOnPresenceTaskCompleteDelegate::CreateLambda([&bOther](const FUniqueNetId&, const bool bOk) { bOther = bOk; }));
		// The flag starts as true, so this passes only if the delegate was really called with a
		// failure.
		EXPECT_FALSE(bOther);

		// Querying oneself answers at once; a friend is read through the friends list.
		const int32 FriendQueries = Player.BackendFor(ETandemoraCapabilities::Friends)->NumCalls(TEXT("QueryFriends"));
		bool bQueried = false;
		Presence->QueryPresence(*Self, FOnPresenceTaskCompleteDelegate::CreateLambda([&bQueried](const FUniqueNetId&, const bool bOk) { bQueried = bOk; }));
		EXPECT_TRUE(bQueried);
		EXPECT_EQ(Player.BackendFor(ETandemoraCapabilities::Friends)->NumCalls(TEXT("QueryFriends")), FriendQueries);
		const FUniqueNetIdPtr Seven = FBridgeTestGame::Identity()->CreateUniquePlayerId(TEXT("PUID-7"));
		bQueried = false;
		Presence->QueryPresence(*Seven, FOnPresenceTaskCompleteDelegate::CreateLambda([&bQueried](const FUniqueNetId&, const bool bOk) { bQueried = bOk; }));
		EXPECT_TRUE(bQueried);
		// This Take also covers the refused SetPresence and the query on oneself, neither of which
		// reported anything.
		EXPECT_EQ(Player.Game.Take(), TEXT("presence PUID-7 In menu 1"));
		EXPECT_EQ(Presence->GetCachedPresenceForApp(*Self, *Seven, TEXT("app"), Cached), EOnlineCachedResult::Success);
		EXPECT_EQ(Cached->Status.StatusStr, TEXT("In menu"));
	});
}

TEST(TandemoraBridgeSocial, AchievementWritesUnlockWhatReachedOneHundredAndAnswerOnceAfterTheLastUnlock)
{
	FSocialPlayer Player;
	Player.In([&] {
		const IOnlineAchievementsPtr Achievements = FBridgeTestGame::Online()->GetAchievementsInterface();
		const FUniqueNetIdPtr Self = FBridgeTestGame::Identity()->GetUniquePlayerId(0);
		UTandemoraScriptedBackend* Backend = Player.BackendFor(ETandemoraCapabilities::Achievements);
		ASSERT_NE(Backend, nullptr);
		TArray<FString> Written;
		auto Record = FOnAchievementsWrittenDelegate::CreateLambda([&Written](const FUniqueNetId&, bool bOk) { Written.Add(bOk ? TEXT("ok") : TEXT("failed")); });

		// Holding back the unlock answers makes the in-progress state visible. Without this step
		// the write could finish before WriteAchievements returns.
		Backend->SetStep(TEXT("UnlockAchievement"), ETandemoraScriptTiming::Later);
		FOnlineAchievementsWriteRef Both = MakeShared<FOnlineAchievementsWrite, ESPMode::ThreadSafe>();
		Both->SetIntStat(FName(TEXT("FirstWin")), 100);
		// A true bool counts as complete, just like the integer 100 above.
		Both->SetBoolStat(FName(TEXT("Explorer")), true);
		Achievements->WriteAchievements(*Self, Both, Record);
		EXPECT_EQ(Both->WriteState, EOnlineAsyncTaskState::InProgress);
		EXPECT_TRUE(Written.IsEmpty());
		Backend->CompletePending();
		// Two unlocks were pending, yet the delegate is called once, after both have answered.
		EXPECT_EQ(FString::Join(Written, TEXT(",")), TEXT("ok"));
		EXPECT_EQ(Both->WriteState, EOnlineAsyncTaskState::Done);
		EXPECT_EQ(Player.Game.Take(), TEXT("unlocked FirstWin|unlocked Explorer"));
		// A step made with SetStep stays in force until it is removed, and left in place it would
		// hold back the unlocks of the later writes.
		Backend->Script.Remove(TEXT("UnlockAchievement"));

		// Partial progress unlocks nothing and still succeeds; a 64-bit value never unlocks.
		Written.Empty();
		FOnlineAchievementsWriteRef Partial = MakeShared<FOnlineAchievementsWrite, ESPMode::ThreadSafe>();
		// 99.5 is below 100 and is not rounded up, so it counts as partial progress.
		Partial->SetFloatStat(FName(TEXT("Marathon")), 99.5f);
		// The value goes straight into Properties to get a 64-bit variant. 1000 is well above 100,
		// so it is the type and not the amount that prevents the unlock.
		Partial->Properties.Add(FName(TEXT("Hoarder")), FVariantData((int64)1000));
		Achievements->WriteAchievements(*Self, Partial, Record);
		// With nothing to unlock there is no answer to wait for, and the write succeeds at once.
		EXPECT_EQ(FString::Join(Written, TEXT(",")), TEXT("ok"));
		EXPECT_EQ(Partial->WriteState, EOnlineAsyncTaskState::Done);
		EXPECT_EQ(Player.Game.Take(), TEXT(""));

		// One failed unlock fails the write once every unlock has answered.
		Written.Empty();
		// A queued step is used up by one call: the first unlock, Broken, fails, and Fine gets the
		// normal answer.
		Backend->QueueStep(TEXT("UnlockAchievement"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("no")));
		FOnlineAchievementsWriteRef Mixed = MakeShared<FOnlineAchievementsWrite, ESPMode::ThreadSafe>();
		Mixed->SetIntStat(FName(TEXT("Broken")), 100);
		// Values above 100 unlock as well.
		Mixed->SetIntStat(FName(TEXT("Fine")), 150);
		Achievements->WriteAchievements(*Self, Mixed, Record);
		EXPECT_EQ(FString::Join(Written, TEXT(",")), TEXT("failed"));
		EXPECT_EQ(Mixed->WriteState, EOnlineAsyncTaskState::Failed);
		// The failed write does not undo or stop the other unlock, so Fine is still reported.
		EXPECT_EQ(Player.Game.Take(), TEXT("unlocked Fine"));

		FOnlineAchievement Achievement;
		// The lookup ignores case: FirstWin was written, firstwin is asked for.
		EXPECT_EQ(Achievements->GetCachedAchievement(*Self, TEXT("firstwin"), Achievement), EOnlineCachedResult::Success);
		EXPECT_EQ(Achievement.Progress, 100.0);
		EXPECT_EQ(Achievements->GetCachedAchievement(*Self, TEXT("Broken"), Achievement), EOnlineCachedResult::NotFound);
		TArray<FOnlineAchievement> All;
		EXPECT_EQ(Achievements->GetCachedAchievements(*Self, All), EOnlineCachedResult::Success);
		// The three are FirstWin, Explorer and Fine. Marathon and Hoarder never unlocked, and
		// Broken failed.
		EXPECT_EQ(All.Num(), 3);
		bool bQueried = true;
		Achievements->QueryAchievements(*Self, FOnQueryAchievementsCompleteDelegate::CreateLambda([&bQueried](const FUniqueNetId&, const bool bOk) { bQueried = bOk; }));
		// The query answers with a failure, so the cached entries above come from the unlocks made
		// in this test. The flag starts as true to prove that the delegate ran.
		EXPECT_FALSE(bQueried);
	});
	EXPECT_TRUE(Player.Fixture.LogContains(0, TEXT("Achievement Marathon: partial progress is not supported, write 100 to unlock it")));
	EXPECT_TRUE(Player.Fixture.LogContains(0, TEXT("Achievement Hoarder: partial progress is not supported")));
	EXPECT_TRUE(Player.Fixture.LogContains(0, TEXT("Unlocking achievement Broken failed: no")));
}

TEST(TandemoraBridgeSocial, RegisteredPlayersBecomeVoiceTalkersOnce)
{
	FSocialPlayer Player;
	Player.In([&] {
		const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
		FOnlineSessionSettings Settings;
		Settings.NumPublicConnections = 4;
		ASSERT_TRUE(Sessions->CreateSession(0, NAME_GameSession, Settings));
		// static_cast checks nothing at run time, so this relies on the bridge's voice interface
		// being an FOnlineVoiceImpl. The raw pointer is borrowed from the interface's shared
		// pointer and owns nothing.
		FOnlineVoiceImpl* Voice = static_cast<FOnlineVoiceImpl*>(FBridgeTestGame::Online()->GetVoiceInterface().Get());
		ASSERT_NE(Voice, nullptr);
		const FUniqueNetIdRef Self = FBridgeTestGame::Identity()->GetUniquePlayerId(0).ToSharedRef();
		const FUniqueNetIdRef Other = FBridgeTestGame::Identity()->CreateUniquePlayerId(TEXT("PUID-7")).ToSharedRef();
		// Three ids go in, with Other given twice. Self becomes the local talker, and Other must
		// count once, giving one remote talker and two registered players.
		ASSERT_TRUE(Sessions->RegisterPlayers(NAME_GameSession, {Self, Other, Other}));
		EXPECT_TRUE(Voice->IsLocalTalkerRegistered(0));
		EXPECT_TRUE(Voice->IsNetworkedVoiceRunning(0));
		EXPECT_EQ(Voice->GetNumRemoteTalkers(), 1);
		EXPECT_EQ(Sessions->GetNamedSession(NAME_GameSession)->RegisteredPlayers.Num(), 2);
		EXPECT_TRUE(Sessions->IsPlayerInSession(NAME_GameSession, *Other));
		EXPECT_TRUE(Sessions->IsPlayerInSession(NAME_GameSession, *Self));

		// A muted player's voice is not sent.
		Player.Core(0)->SetVoiceInputMuted(true, [](const FTandemoraError&) {});
		// Self is registered a second time after muting. Networked voice, which ran after the
		// first registration, must now be off.
		ASSERT_TRUE(Sessions->RegisterPlayer(NAME_GameSession, *Self, false));
		EXPECT_FALSE(Voice->IsNetworkedVoiceRunning(0));

		ASSERT_TRUE(Sessions->UnregisterPlayers(NAME_GameSession, {Other}));
		EXPECT_EQ(Voice->GetNumRemoteTalkers(), 0);
		EXPECT_FALSE(Sessions->IsPlayerInSession(NAME_GameSession, *Other));
		// There is no session named Party, so the call fails, but it is still reported, with 0 as
		// its result.
		EXPECT_FALSE(Sessions->RegisterPlayer(FName(TEXT("Party")), *Other, false));
		// The first register entry counts the ids passed in, 3 with the duplicate, and not the 2
		// players kept. Unregistering adds no entry.
		EXPECT_EQ(Player.Game.Take(), TEXT("create GameSession 1|register GameSession 3 1|register GameSession 1 1|register Party 1 0"));
	});
}

TEST(TandemoraBridgeSocial, ASessionMemberIsFoundByTheIdsItsBackendNamesAndTwoUnknownPlatformsAreNeverOneUser)
{
	FSocialPlayer Player;
	Player.In([&] {
		const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
		const IOnlineIdentityPtr Identity = FBridgeTestGame::Identity();
		FOnlineSessionSettings Settings;
		Settings.NumPublicConnections = 4;
		ASSERT_TRUE(Sessions->CreateSession(0, NAME_GameSession, Settings));
		// The update is built on a copy of the current lobby, so it keeps the lobby id and the
		// members already there, such as PUID-0.
		FTandemoraLobby Lobby = Player.Core(0)->GetCurrentLobby();
		ASSERT_FALSE(Lobby.LobbyId.IsEmpty());
		// Beside members the service names, one whose backend could say neither its platform nor its
		// product user id, as a backend lists a member it has no answer for.
		for (const FTandemoraUserId& Id : { MakeTestUserId(TEXT(""), ETandemoraPlatform::Unknown, TEXT("76561198000000007")),
				 MakeTestUserId(TEXT("PUID-8"), ETandemoraPlatform::Steam, TEXT("76561198000000008")), MakeTestUserId(TEXT("PUID-9"), ETandemoraPlatform::Unknown, TEXT("")) })
		{
			Lobby.Members.AddDefaulted_GetRef().UserId = Id;
		}
		// The member count is kept equal to the list before the lobby is handed back to the core.
		Lobby.NumMembers = Lobby.Members.Num();
		Player.Core(0)->HandleLobbyUpdated(Lobby);
		// The text is first turned into a net id and then looked up, so both the parsing and the
		// matching are exercised.
		auto InSession = [&](const FString& Text) { return Sessions->IsPlayerInSession(NAME_GameSession, *Identity->CreateUniquePlayerId(Text)); };

		// A joiner whose net id names an unknown platform is nobody, whatever id it carries.
		for (const FForgedIdClaim& Claim : ForgedIdClaims)
		{
			SCOPED_TRACE(Claim.Name);
			// The first value is the account id of the member whose platform is unknown. Even a
			// net id carrying that same text must not match it, because two unknown platforms say
			// nothing about being the same user.
			const FString Claimed = Claim.Expand(TEXT("76561198000000007"), TEXT("100"), TEXT("76561198999999999"));
			EXPECT_FALSE(InSession(TEXT("Unknown:") + Claimed));
			EXPECT_FALSE(InSession(TEXT("unknown:") + Claimed));
		}
		// The members the service names are found by their product user ids, and by the Steam account it links.
		EXPECT_TRUE(InSession(TEXT("PUID-8")));
		// PUID-9 has neither a known platform nor an account id; its product user id alone is
		// enough to find it.
		EXPECT_TRUE(InSession(TEXT("PUID-9")));
		EXPECT_TRUE(InSession(TEXT("PUID-0")));
		// This member is listed as PUID-8 with a Steam account, so either id finds it.
		EXPECT_TRUE(InSession(TEXT("Steam:76561198000000008")));
		EXPECT_FALSE(InSession(TEXT("PUID-10")));
		// The account id belongs to a listed member, but that member's platform is unknown, so
		// naming Steam does not match it.
		EXPECT_FALSE(InSession(TEXT("Steam:76561198000000007")));
	});
}
