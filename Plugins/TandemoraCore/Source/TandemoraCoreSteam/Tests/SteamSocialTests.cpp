// Friends, blocked players, the overlay's dialogs, avatars, rich presence, invites and join
// requests from the Steam client.
#include "SteamTestPlayers.h"

#include "Engine/Texture2D.h"

namespace
{
	using FAvatarOutcome = TSteamOutcome<UTexture2D*>;

	// A friend who is not listed gives a default value instead of a null pointer, so callers can
	// read fields straight off the result.
	FTandemoraFriend FindFriend(const TArray<FTandemoraFriend>& Friends, const FString& SteamId)
	{
		const FTandemoraFriend* Found = Friends.FindByPredicate([&](const FTandemoraFriend& Friend) { return Friend.UserId.PlatformUserId == SteamId; });
		return Found ? *Found : FTandemoraFriend();
	}

	// No time is run between the call and the return, so the outcome is filled only because
	// QueryFriends completes within the call.
	FFriendsOutcome QueryFriends(FSteamPlayers& P, int32 Index)
	{
		FFriendsOutcome Outcome;
		P.In(Index, [&] { P.Backend(Index)->QueryFriends(Outcome.Callback()); });
		return Outcome;
	}
}

TEST(SteamFriends, PresenceFollowsPersonaStateAndTheGamePlayed)
{
	struct FCase
	{
		const TCHAR* Name;
		EPersonaState State;
		// Zero is used for the cases that count as being in this game. The other values name
		// another app or a shortcut, and there bInThisGame has to be false.
		uint64 Game;
		ETandemoraPresenceState Presence;
		bool bInThisGame;
	};
	const uint64 OtherApp = 730;
	// A game id holds the app in its low 24 bits, the type in the next 8 and the mod id in the
	// upper 32. Here the upper half is 0x80001770 and the app is 0. A shortcut is valid only with
	// the top bit of the mod id set.
	const uint64 ValidShortcut = (uint64(0x80000000u | 6000) << 32) | (uint64(CGameID::k_EGameIDTypeShortcut) << 24);
	// Away, snooze and invisible all still give InGame: a game being played outranks the persona
	// state.
	const FCase Cases[] = {
		{TEXT("online in this game"), k_EPersonaStateOnline, 0, ETandemoraPresenceState::InGame, true},
		{TEXT("away in this game"), k_EPersonaStateAway, 0, ETandemoraPresenceState::InGame, true},
		{TEXT("online in another game"), k_EPersonaStateOnline, OtherApp, ETandemoraPresenceState::InGame, false},
		{TEXT("snooze in a shortcut"), k_EPersonaStateSnooze, ValidShortcut, ETandemoraPresenceState::InGame, false},
		{TEXT("invisible in another game"), k_EPersonaStateInvisible, OtherApp, ETandemoraPresenceState::InGame, false},
	};
	FSteamPlayers P(2);
	P.Net().Befriend(P.Users[0], P.Users[1]);
	P.RunFor(0.2);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// The same two players serve all cases, so both the state and the game are written each
		// time. Otherwise a value from the case before would carry over.
		P.Net().SetPersonaState(P.Users[1], Case.State);
		P.Net().SetGamePlayed(P.Users[1], CGameID(Case.Game));
		P.RunFor(0.2);
		const FFriendsOutcome Outcome = QueryFriends(P, 0);
		ASSERT_TRUE(Outcome.Error.IsSuccess());
		const FTandemoraFriend Friend = FindFriend(Outcome.Value, P.SteamId(1));
		EXPECT_EQ(Friend.Presence, Case.Presence);
		EXPECT_EQ(Friend.bInThisGame, Case.bInThisGame);
		EXPECT_EQ(Friend.DisplayName, FString(TEXT("Bjørn")));
	}

	// Offline while logged off.
	P.Net().LogOff(P[1]);
	P.RunFor(0.2);
	EXPECT_EQ(FindFriend(QueryFriends(P, 0).Value, P.SteamId(1)).Presence, ETandemoraPresenceState::Offline);
}

TEST(SteamFriends, RichPresenceIsRequestedOnceAndItsStatusIsReported)
{
	FSteamPlayers P(2);
	P.Net().Befriend(P.Users[0], P.Users[1]);
	P.RunFor(0.2);
	QueryFriends(P, 0);
	QueryFriends(P, 0);
	// Two queries, one request: the second query has to remember that this friend's rich presence
	// was already asked for.
	EXPECT_EQ(P.Net().GetCallCount(P[0], TEXT("ISteamFriends::RequestFriendRichPresence")), 1);

	// Drops what befriending produced, so that the update counted below comes from the new status
	// text.
	P.Events[0].Clear();
	FErrorOutcome Set;
	P.In(1, [&] { P.Backend(1)->SetPresence(TEXT("In the arena"), Set.Callback()); });
	EXPECT_TRUE(Set.Error.IsSuccess());
	P.RunFor(0.5);
	EXPECT_GE(P.Events[0].Count(TEXT("FriendUpdated")), 1);
	EXPECT_EQ(FindFriend(QueryFriends(P, 0).Value, P.SteamId(1)).PresenceText, FString(TEXT("In the arena")));

	FErrorOutcome TooLong;
	// Steam limits a rich presence value to 256 bytes. With 300 characters SetRichPresence returns
	// false, and that has to reach the caller as an error.
	P.In(1, [&] { P.Backend(1)->SetPresence(FString::ChrN(300, 'x'), TooLong.Callback()); });
	EXPECT_EQ(TooLong.Error.Message, FString(TEXT("SetRichPresence failed")));
}

TEST(SteamFriends, RelationshipChangesReachTheirEntryPoints)
{
	FSteamPlayers P(3);
	ASSERT_TRUE(P.LogIn(0).IsSuccess());
	P.Events[0].Clear();
	// The sender comes first: player 1 asks player 0, whose events are the ones read.
	P.Net().SendFriendRequest(P.Users[1], P.Users[0]);
	P.RunFor(0.3);
	EXPECT_EQ(P.Events[0].Count(TEXT("FriendRequest")), 1) << *FString::Join(P.Events[0].Lines(), TEXT("\n"));

	FFriendsOutcome Requests;
	P.In(0, [&] { P.Backend(0)->QueryFriendRequests(Requests.Callback()); });
	ASSERT_EQ(Requests.Value.Num(), 1);
	EXPECT_EQ(Requests.Value[0].Relationship, ETandemoraFriendRelationship::RequestReceived);

	P.Net().AcceptFriendRequest(P.Users[0], P.Users[1]);
	P.RunFor(0.3);
	// At least one, as accepting may raise more than one persona change. The request and the
	// removal are counted exactly.
	EXPECT_GE(P.Events[0].Count(TEXT("FriendUpdated")), 1);

	P.Events[0].Clear();
	P.Net().RemoveFriend(P.Users[0], P.Users[1]);
	P.RunFor(0.3);
	EXPECT_EQ(P.Events[0].Count(TEXT("FriendRemoved")), 1);

	// A request the local player sent is reported as a removal as well.
	P.Events[0].Clear();
	P.Net().SendFriendRequest(P.Users[0], P.Users[2]);
	P.RunFor(0.3);
	EXPECT_EQ(P.Events[0].Count(TEXT("FriendRemoved")), 1);
	P.In(0, [&] { P.Backend(0)->QueryFriendRequests(Requests.Callback()); });
	// The same outcome is used again. One entry means that the new answer replaced the old one,
	// and that the friend removed above is no longer listed.
	ASSERT_EQ(Requests.Value.Num(), 1);
	EXPECT_EQ(Requests.Value[0].Relationship, ETandemoraFriendRelationship::RequestSent);

	// The avatar flag alone reports nothing.
	P.Net().Befriend(P.Users[0], P.Users[2]);
	// Lets the events of the new friendship arrive before they are cleared, so that only the
	// avatar change can be counted afterwards.
	P.RunFor(0.3);
	P.Events[0].Clear();
	P.Net().SetAvatar(P.Users[2], 32, 32);
	P.RunFor(0.3);
	// The shorter text covers FriendUpdated, FriendRequest and FriendRemoved at once.
	EXPECT_EQ(P.Events[0].Count(TEXT("Friend")), 0);
}

TEST(SteamFriends, BlockedPlayersAndTheDialogOfEachAction)
{
	// Player 2 alone runs without the overlay, for the refusal at the end of the test.
	FSteamPlayers P(3, [](int32 Index, FSteamClientSetup& Setup) { Setup.bOverlayEnabled = Index != 2; });
	P.Net().Block(P.Users[0], P.Users[1]);
	P.RunFor(0.2);
	P.In(0, [&]
	{
		UTandemoraBackend_Steam* Backend = P.Backend(0);
		const TArray<FTandemoraUserId> Blocked = Backend->GetBlockedUsers();
		ASSERT_EQ(Blocked.Num(), 1);
		EXPECT_EQ(Blocked[0].PlatformUserId, P.SteamId(1));
		EXPECT_TRUE(Backend->IsUserBlocked(P.UserId(1)));
		EXPECT_FALSE(Backend->IsUserBlocked(P.UserId(2)));

		// Block opens the profile, the same dialog as ShowProfile, because the Steam overlay has
		// no dialog of its own for blocking.
		const TPair<ETandemoraSocialAction, const TCHAR*> Actions[] = {
			{ETandemoraSocialAction::ShowProfile, TEXT("steamid")},
			{ETandemoraSocialAction::AddFriend, TEXT("friendadd")},
			{ETandemoraSocialAction::RemoveFriend, TEXT("friendremove")},
			{ETandemoraSocialAction::AcceptFriendRequest, TEXT("friendrequestaccept")},
			{ETandemoraSocialAction::RejectFriendRequest, TEXT("friendrequestignore")},
			{ETandemoraSocialAction::Block, TEXT("steamid")},
		};
		for (const TPair<ETandemoraSocialAction, const TCHAR*>& Action : Actions)
		{
			FErrorOutcome Outcome;
			Backend->PerformSocialAction(P.UserId(2), Action.Key, Outcome.Callback());
			EXPECT_TRUE(Outcome.Error.IsSuccess());
			const TArray<FSteamOverlayActivation> Shown = P.Net().GetOverlayActivations(P[0]);
			ASSERT_FALSE(Shown.IsEmpty());
			// Activations pile up over the loop, so the last one belongs to the action just
			// performed.
			EXPECT_EQ(Shown.Last().Dialog, FString(Action.Value));
			EXPECT_EQ(Shown.Last().Target, P.Users[2]);
		}
		FTandemoraUserId Group = P.UserId(2);
		// A well-formed 64-bit Steam id, but of a clan. Checking that the text is a number would
		// let it through, so the account type has to be checked too.
		Group.PlatformUserId = FString::Printf(TEXT("%llu"), (unsigned long long)CSteamID(7, 0, k_EUniversePublic, k_EAccountTypeClan).ConvertToUint64());
		FErrorOutcome NoId;
		Backend->PerformSocialAction(Group, ETandemoraSocialAction::ShowProfile, NoId.Callback());
		EXPECT_EQ(NoId.Error.Message, FString(TEXT("The player has no Steam id")));
	});
	FErrorOutcome Disabled;
	// Player 0 is a valid target, so the missing overlay is the one reason left for the error.
	P.In(2, [&] { P.Backend(2)->PerformSocialAction(P.UserId(0), ETandemoraSocialAction::ShowProfile, Disabled.Callback()); });
	EXPECT_EQ(Disabled.Error.Result, ETandemoraResult::NotSupported);
	EXPECT_EQ(Disabled.Error.Message, FString(TEXT("The Steam overlay is not available")));
}

TEST(SteamAvatars, QueriesShareOneRequestAndASuccessIsCached)
{
	FSteamPlayers P(2);
	// Width and height differ, so swapping them would show. The two seconds of loading keep the
	// first query pending while the second is made.
	P.Net().SetAvatar(P.Users[1], 64, 32, 2.0);
	FAvatarOutcome First;
	FAvatarOutcome Second;
	P.In(0, [&]
	{
		// Both queries go out with no time run between them, so the second finds the first
		// unfinished and has to wait on it instead of starting its own.
		P.Backend(0)->QueryAvatar(P.UserId(1), First.Callback());
		P.Backend(0)->QueryAvatar(P.UserId(1), Second.Callback());
	});
	EXPECT_EQ(P.Net().GetCallCount(P[0], TEXT("ISteamFriends::RequestUserInformation")), 1);
	ASSERT_TRUE(P.RunUntil([&] { return Second.Calls > 0; }, 5.0));
	ASSERT_TRUE(First.Error.IsSuccess()) << *First.Error.Message;
	ASSERT_NE(First.Value, nullptr);
	// The same pointer: both callers share one texture, and its pixels were uploaded once.
	EXPECT_EQ(First.Value, Second.Value);
	EXPECT_EQ(First.Value->GetSizeX(), 64);
	EXPECT_EQ(First.Value->GetSizeY(), 32);
	EXPECT_EQ(First.Value->GetPixelFormat(), PF_R8G8B8A8);
	EXPECT_EQ(First.Value->GetResourceUpdateCount(), 1);

	// Loading may have asked Steam for the image several times, so the cached query is measured
	// against this count and not against zero.
	const int32 CallsBefore = P.Net().GetCallCount(P[0], TEXT("ISteamFriends::GetMediumFriendAvatar"));
	FAvatarOutcome Cached;
	P.In(0, [&] { P.Backend(0)->QueryAvatar(P.UserId(1), Cached.Callback()); });
	// Filled without running any time: a cached avatar completes within the call.
	EXPECT_EQ(Cached.Value, First.Value);
	EXPECT_EQ(P.Net().GetCallCount(P[0], TEXT("ISteamFriends::GetMediumFriendAvatar")), CallsBefore);
}

TEST(SteamAvatars, AvatarsThatNeverLoadOrCannotBeMadeGiveNotFound)
{
	struct FCase
	{
		const TCHAR* Name;
		int32 Width;
		int32 Height;
		// A negative value is an image that never finishes loading. Expected is the time until the
		// callback: the full give-up time for that case, and at once where the size or the absence
		// already decides.
		double LoadSeconds;
		double Expected;
	};
	const FCase Cases[] = {
		{TEXT("stuck loading"), 64, 64, -1.0, UTandemoraBackend_Steam::AvatarGiveUpSeconds},
		{TEXT("wider than a texture"), UTexture2D::MaxTextureSize + 1, 4, 0.0, 0.0},
		{TEXT("taller than a texture"), 4, UTexture2D::MaxTextureSize + 1, 0.0, 0.0},
		{TEXT("no avatar"), 0, 0, 0.0, 0.0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSteamPlayers P(2);
		// The case with size 0 sets no avatar at all.
		if (Case.Width > 0)
		{
			P.Net().SetAvatar(P.Users[1], Case.Width, Case.Height, Case.LoadSeconds);
		}
		P.RunFor(0.2);
		FAvatarOutcome Outcome;
		const double Start = FPlatformTime::Seconds();
		double Completed = 0.0;
		// The time is taken inside the callback, because RunUntil notices the completion only at
		// its next check.
		P.In(0, [&] { P.Backend(0)->QueryAvatar(P.UserId(1), [&](const FTandemoraError& E, UTexture2D* T) { Completed = FPlatformTime::Seconds(); Outcome.Callback()(E, T); }); });
		// The limit has to be longer than AvatarGiveUpSeconds, or the stuck case would fail before
		// its callback is due.
		ASSERT_TRUE(P.RunUntil([&] { return Outcome.Calls > 0; }, 12.0));
		EXPECT_NEAR(Completed - Start, Case.Expected, 0.6);
		EXPECT_EQ(Outcome.Error.Result, ETandemoraResult::NotFound);
		EXPECT_EQ(Outcome.Error.Message, FString(TEXT("The player has no avatar")));
		EXPECT_EQ(Outcome.Value, nullptr);
		// A failure is not cached, which leaves a later query free to try again.
		EXPECT_EQ(P.Backend(0)->NumCachedAvatars(), 0);
		if (Case.Width > UTexture2D::MaxTextureSize || Case.Height > UTexture2D::MaxTextureSize)
		{
			// Refused on its size alone: no pixel buffer was made for it.
			EXPECT_EQ(P.Net().GetCallCount(P[0], TEXT("ISteamUtils::GetImageRGBA")), 0);
		}
	}
}

TEST(SteamAvatars, AnEarlyRoundsGiveUpDoesNotEndALaterRound)
{
	FSteamPlayers P(2);
	P.Net().Befriend(P.Users[0], P.Users[1]);
	P.Net().SetAvatar(P.Users[1], 16, 16, -1.0);
	P.RunFor(0.2);
	FAvatarOutcome First;
	P.In(0, [&] { P.Backend(0)->QueryAvatar(P.UserId(1), First.Callback()); });
	// The avatar goes away while loading: the round ends early, long before its give-up.
	P.RunFor(2.0);
	P.Net().ClearAvatar(P.Users[1]);
	ASSERT_TRUE(P.RunUntil([&] { return First.Calls > 0; }, 1.0));
	// Already NotFound here, although the timer of this round would not have run out yet.
	EXPECT_EQ(First.Error.Result, ETandemoraResult::NotFound);

	// Stuck again, so that the second round too can end only by giving up.
	P.Net().SetAvatar(P.Users[1], 16, 16, -1.0);
	P.RunFor(0.5);
	FAvatarOutcome Later;
	const double Start = FPlatformTime::Seconds();
	P.In(0, [&] { P.Backend(0)->QueryAvatar(P.UserId(1), Later.Callback()); });
	// The first round began at least 2.0 + 0.5 = 2.5 seconds before this one. A timer left over
	// from it would fire no later than give-up minus 2.5 seconds into this wait, which lasts until
	// give-up minus 0.5, and Calls would no longer be 0.
	P.RunFor(UTandemoraBackend_Steam::AvatarGiveUpSeconds - 0.5);
	EXPECT_EQ(Later.Calls, 0);
	ASSERT_TRUE(P.RunUntil([&] { return Later.Calls > 0; }, 1.0));
	// The later round has to get its own full waiting time. The 0.1 leaves room for the timer's
	// step.
	EXPECT_GE(FPlatformTime::Seconds() - Start, UTandemoraBackend_Steam::AvatarGiveUpSeconds - 0.1);
}

TEST(SteamPresence, JoinablePresenceAndConnectStrings)
{
	FSteamPlayers P(2);
	ASSERT_TRUE(P.LogIn(1).IsSuccess());
	P.In(0, [&] { P.Backend(0)->SetJoinableLobby(TEXT("ABC"), true); });
	EXPECT_EQ(P.Net().GetRichPresence(P.Users[0], TEXT("connect")), FString(TEXT("+tandemora_lobby ABC")));
	// An empty lobby id clears the "connect" key, and with it the way for friends to join.
	P.In(0, [&] { P.Backend(0)->SetJoinableLobby(TEXT(""), false); });
	EXPECT_EQ(P.Net().GetRichPresence(P.Users[0], TEXT("connect")), FString());
	EXPECT_TRUE(P[0].LogContains(TEXT("Steam join presence '': set")));

	struct FCase
	{
		const char* Text;
		const TCHAR* Expected;
		// True only for text that matches neither switch. A known switch with an empty or refused
		// id raises no request, but is not logged as unknown either.
		bool bLogsUnknown;
	};
	// The switch is matched without regard to case, and the spaces around the id are dropped. In
	// the third case the rest after the switch is "ABC" even without a space. The last word tells
	// which switch was used: "service" for tandemora_lobby, "platform" for connect_lobby.
	const FCase Cases[] = {
		{"+tandemora_lobby ABC", TEXT("JoinRequested ABC service"), false},
		{"   +TANDEMORA_LOBBY   ABC  ", TEXT("JoinRequested ABC service"), false},
		{"+tandemora_lobbyABC", TEXT("JoinRequested ABC service"), false},
		{"+connect_lobby 123", TEXT("JoinRequested 123 platform"), false},
		{"+connect_lobby    ", nullptr, false},
		{"connect_lobby 123", nullptr, true},
		// The id a friend's presence names is checked as any lobby id from outside.
		{"+tandemora_lobby ABC\nLogTandemora: Warning: forged", nullptr, false},
		{"+connect_lobby 12\x1B[2J3", nullptr, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Text);
		P.Events[1].Clear();
		// The log runs on over the cases, so lines are counted before and after and only the
		// difference is judged.
		const int32 UnknownBefore = P.Fixture.Log(1).FilterByPredicate([](const FString& Line) { return Line.Contains(TEXT("unknown connect string")); }).Num();
		TArray<uint8> Bytes;
		// Only the characters are copied, without a terminating zero, so the length sent is
		// exactly that of the text.
		Bytes.Append((const uint8*)Case.Text, (int32)strlen(Case.Text));
		// The receiver comes first: player 1 gets the request, and player 0 is the friend it
		// names.
		P.Net().SendRawJoinRequest(P.Users[1], P.Users[0], Bytes);
		P.RunFor(0.3);
		const TArray<FString> Requests = P.Events[1].Matching(TEXT("JoinRequested"));
		if (Case.Expected)
		{
			ASSERT_FALSE(Requests.IsEmpty());
			EXPECT_EQ(Requests[0], FString(Case.Expected));
		}
		else
		{
			EXPECT_TRUE(Requests.IsEmpty());
		}
		const int32 UnknownAfter = P.Fixture.Log(1).FilterByPredicate([](const FString& Line) { return Line.Contains(TEXT("unknown connect string")); }).Num();
		EXPECT_EQ(UnknownAfter - UnknownBefore, Case.bLogsUnknown ? 1 : 0);
	}

	// Another player's text cannot start a log line of its own.
	const char Forged[] = "nope\nLogTandemora: Warning: forged";
	TArray<uint8> ForgedBytes;
	ForgedBytes.Append((const uint8*)Forged, (int32)strlen(Forged));
	P.Net().SendRawJoinRequest(P.Users[1], P.Users[0], ForgedBytes);
	P.RunFor(0.3);
	// The line break has to appear as a backslash and an n, which keeps the whole text on the one
	// log line that reports it.
	EXPECT_TRUE(P[1].LogContains(TEXT("unknown connect string: nope\\nLogTandemora: Warning: forged")));

	// 256 bytes without a terminator are read within their buffer.
	TArray<uint8> Full;
	// 17 is the length of the switch with its space. The loop fills the rest, so the id is 256 -
	// 17 = 239 letters long and must arrive uncut.
	Full.Append((const uint8*)"+tandemora_lobby ", 17);
	while (Full.Num() < k_cchMaxRichPresenceValueLength)
	{
		Full.Add('Z');
	}
	P.Events[1].Clear();
	P.Net().SendRawJoinRequest(P.Users[1], P.Users[0], Full);
	P.RunFor(0.3);
	EXPECT_EQ(P.Events[1].Matching(TEXT("JoinRequested")), TArray<FString>({TEXT("JoinRequested ") + FString::ChrN(k_cchMaxRichPresenceValueLength - 17, 'Z') + TEXT(" service")}));
}

TEST(SteamPresence, InvitesFromTheDialogAndFromGameInvitesBringTheFriendIn)
{
	FSteamPlayers P(3);
	ASSERT_TRUE(P.LogIn(0).IsSuccess());
	ASSERT_TRUE(P.LogIn(1).IsSuccess());
	P.Net().Befriend(P.Users[0], P.Users[1]);
	const FLobbyOutcome Created = P.CreateLobby(0);
	ASSERT_TRUE(Created.Error.IsSuccess());
	const FString LobbyId = Created.Value.LobbyId;

	P.In(0, [&] { EXPECT_TRUE(P.Backend(0)->ShowInviteOverlay(LobbyId, false)); });
	// Plays the user's pick in the dialog. It is asserted because the invite checked next depends
	// on it.
	ASSERT_TRUE(P.Net().ChooseFriendInInviteDialog(P[0], P.Users[1]));
	P.RunFor(0.3);
	// The whole list is compared, so there is exactly one invite, and it names the lobby and the
	// sender.
	EXPECT_EQ(P.Events[1].Matching(TEXT("Invite")), TArray<FString>({FString::Printf(TEXT("Invite %s Steam:%s"), *LobbyId, *P.SteamId(0))}));
	P.Net().AcceptLobbyInvite(P.Users[1], FSteamPlayers::LobbyOf(LobbyId));
	P.RunFor(1.0);
	EXPECT_EQ(P.Backend(1)->GetCurrentSteamLobby(), FSteamPlayers::LobbyOf(LobbyId).ConvertToUint64());
	// Player 1 leaves, so that being in the lobby again below can only come from the game invite.
	P.LeaveLobby(1);

	// A game invite accepted in the Steam client brings the friend in too.
	bool bSent = false;
	P.In(0, [&] { bSent = P.Backend(0)->SendGameInvite(LobbyId, false, P.UserId(1)); });
	EXPECT_TRUE(bSent);
	ASSERT_TRUE(P.Net().AcceptGameInvite(P.Users[1], P.Users[0]));
	P.RunFor(1.0);
	EXPECT_EQ(P.Backend(1)->GetCurrentSteamLobby(), FSteamPlayers::LobbyOf(LobbyId).ConvertToUint64());

	// An invite of another game raises nothing; a game invite to another platform sends nothing.
	P.Events[2].Clear();
	P.In(2, [&]
	{
		const uint64 Lobby = FSteamPlayers::LobbyOf(LobbyId).ConvertToUint64();
		// Sender and lobby are the same in both direct calls and only the game id differs, so it
		// alone decides whether the event is raised.
		P.Backend(2)->OnLobbyInvite(P.Users[0].ConvertToUint64(), Lobby, CGameID(AppId_t(730)).ToUint64());
		EXPECT_EQ(P.Events[2].Count(TEXT("Invite")), 0);
		P.Backend(2)->OnLobbyInvite(P.Users[0].ConvertToUint64(), Lobby, CGameID(SteamTest::AppId).ToUint64());
		EXPECT_EQ(P.Events[2].Count(TEXT("Invite")), 1);
		// Still holds a valid Steam number. The refusal therefore has to rest on the platform
		// field and not on the id's text.
		FTandemoraUserId Epic = P.UserId(2);
		Epic.Platform = ETandemoraPlatform::Epic;
		EXPECT_FALSE(P.Backend(0)->SendGameInvite(LobbyId, false, Epic));
	});
	EXPECT_TRUE(P.Net().GetGameInvites(P.Users[2]).IsEmpty());

	// For a lobby of the cross-platform service the dialog carries a connect string, kept in "connect".
	P.In(0, [&] { EXPECT_TRUE(P.Backend(0)->ShowInviteOverlay(TEXT("XLOBBY"), true)); });
	// Opening the dialog also writes the rich presence, so the connect string is found both there
	// and in the activation.
	EXPECT_EQ(P.Net().GetRichPresence(P.Users[0], TEXT("connect")), FString(TEXT("+tandemora_lobby XLOBBY")));
	EXPECT_EQ(P.Net().GetOverlayActivations(P[0]).Last().ConnectString, FString(TEXT("+tandemora_lobby XLOBBY")));

	P.Net().SetOverlayEnabled(P[0], false);
	// The overlay is switched off while the game runs, so its state has to be asked for at each
	// call and not remembered from startup.
	P.In(0, [&] { EXPECT_FALSE(P.Backend(0)->ShowInviteOverlay(LobbyId, false)); });
}

TEST(SteamPresence, AchievementsAndPlayersMet)
{
	FSteamPlayers P(2);
	// Only FIRST_WIN is defined. Steam refuses to set a name it does not know, which gives the
	// second unlock its error.
	P.Net().DefineAchievements(SteamTest::AppId, {TEXT("FIRST_WIN")});
	FErrorOutcome Unlocked;
	FErrorOutcome Unknown;
	P.In(0, [&]
	{
		P.Backend(0)->UnlockAchievement(TEXT("FIRST_WIN"), Unlocked.Callback());
		P.Backend(0)->UnlockAchievement(TEXT("NOPE"), Unknown.Callback());
		P.Backend(0)->NotePlayedWith(P.UserId(1));
		FTandemoraUserId Epic = P.UserId(1);
		Epic.Platform = ETandemoraPlatform::Epic;
		// Same number, other platform: the list must still hold player 1 once.
		P.Backend(0)->NotePlayedWith(Epic);
	});
	EXPECT_TRUE(Unlocked.Error.IsSuccess());
	EXPECT_TRUE(P.Net().IsAchievementUnlocked(P.Users[0], SteamTest::AppId, TEXT("FIRST_WIN")));
	EXPECT_EQ(Unknown.Error.Message, FString(TEXT("SetAchievement NOPE failed")));
	// One store for two unlocks: the refused one must not write the stats.
	EXPECT_EQ(P.Net().GetStoreStatsCount(P.Users[0]), 1);
	EXPECT_EQ(P.Net().GetPlayedWith(P.Users[0]), TArray<CSteamID>({P.Users[1]}));
}

TEST(SteamPresence, AConnectSwitchOnTheCommandLineJoinsAfterLogin)
{
	// The command line is fixed when the players are made, before any lobby exists, so the id has
	// to be predicted. The assert on the created lobby confirms the prediction.
	const FString LobbyId = FSteamPlayers::NthLobbyId(1);
	FSteamPlayers P(2, FSteamPlayers::FAdjust(), FString(), TEXT("+connect_lobby ") + LobbyId);
	ASSERT_TRUE(P.LogIn(0).IsSuccess());
	P.RunFor(1.0);
	const FLobbyOutcome Created = P.CreateLobby(0);
	ASSERT_EQ(Created.Value.LobbyId, LobbyId);
	// The lobby has to exist by now, because this login is what sets off the join from the command
	// line.
	ASSERT_TRUE(P.LogIn(1).IsSuccess());
	// Nothing here asks player 1 to join, so a current lobby can only come from the switch.
	ASSERT_TRUE(P.RunUntil([&] { return P.Backend(1)->GetCurrentSteamLobby() != 0; }, 5.0));
	EXPECT_EQ(P.Backend(1)->GetCachedLobby().LobbyId, LobbyId);
}

TEST(SteamFriends, PersonaChangesReachTheEntryPointOfTheirFlagsAndRelationship)
{
	struct FCase
	{
		const TCHAR* Name;
		bool bFriend;
		bool bRequestFromThem;
		int32 Flags;
		const TCHAR* Reported;
	};
	// A relationship flag is reported by what the other player is now: a friend gives
	// FriendUpdated, a sender of a request FriendRequest, anyone else FriendRemoved. The other
	// flags count for friends only, and the avatar flag not even for them.
	const FCase Cases[] = {
		{TEXT("friend name"), true, false, k_EPersonaChangeName, TEXT("FriendUpdated")},
		{TEXT("friend status"), true, false, k_EPersonaChangeStatus, TEXT("FriendUpdated")},
		{TEXT("friend online"), true, false, k_EPersonaChangeComeOnline, TEXT("FriendUpdated")},
		{TEXT("friend offline"), true, false, k_EPersonaChangeGoneOffline, TEXT("FriendUpdated")},
		{TEXT("friend game"), true, false, k_EPersonaChangeGamePlayed, TEXT("FriendUpdated")},
		{TEXT("friend game server"), true, false, k_EPersonaChangeGameServer, TEXT("FriendUpdated")},
		{TEXT("friend relationship"), true, false, k_EPersonaChangeRelationshipChanged, TEXT("FriendUpdated")},
		{TEXT("friend rich presence"), true, false, k_EPersonaChangeRichPresence, TEXT("FriendUpdated")},
		{TEXT("friend avatar"), true, false, k_EPersonaChangeAvatar, nullptr},
		{TEXT("request relationship"), false, true, k_EPersonaChangeRelationshipChanged, TEXT("FriendRequest")},
		{TEXT("stranger relationship"), false, false, k_EPersonaChangeRelationshipChanged, TEXT("FriendRemoved")},
		{TEXT("stranger name"), false, false, k_EPersonaChangeName, nullptr},
	};
	FSteamPlayers P(3);
	ASSERT_TRUE(P.LogIn(0).IsSuccess());
	P.Net().Befriend(P.Users[0], P.Users[1]);
	// Left unanswered, so player 2 stays a requester through all cases.
	P.Net().SendFriendRequest(P.Users[2], P.Users[0]);
	P.RunFor(0.3);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		P.Events[0].Clear();
		// The stranger is the id one above player 2's, an account with no tie to player 0.
		const CSteamID Who = Case.bFriend ? P.Users[1] : (Case.bRequestFromThem ? P.Users[2] : CSteamID(P.Users[2].ConvertToUint64() + 1));
		// Called directly, since a change made through the Steam network could bring several flags
		// at once and hide which one was reported.
		P.In(0, [&] { P.Backend(0)->OnPersonaStateChange(Who.ConvertToUint64(), Case.Flags); });
		const TArray<FString> Lines = P.Events[0].Matching(TEXT("Friend"));
		if (Case.Reported)
		{
			// One line per change, and the assert also guards the index below.
			ASSERT_EQ(Lines.Num(), 1);
			EXPECT_TRUE(Lines[0].StartsWith(Case.Reported)) << *Lines[0];
		}
		else
		{
			EXPECT_TRUE(Lines.IsEmpty());
		}
	}
}

TEST(SteamFriends, EveryWayOfBlockingOnSteamCountsAsBlocked)
{
	struct FCase
	{
		const TCHAR* Name;
		// Sets up player 0's relationship towards player 1. Player 2 stays untouched as the one
		// who must not count as blocked.
		TFunction<void(FSteamPlayers&)> Relate;
		EFriendRelationship Relationship;
	};
	const FCase Cases[] = {
		{TEXT("blocked"), [](FSteamPlayers& P) { P.Net().Block(P.Users[0], P.Users[1]); }, k_EFriendRelationshipBlocked},
		{TEXT("ignored"), [](FSteamPlayers& P) { P.Net().Ignore(P.Users[0], P.Users[1]); }, k_EFriendRelationshipIgnored},
		{TEXT("ignored friend"), [](FSteamPlayers& P)
			{
				P.Net().Befriend(P.Users[0], P.Users[1]);
				P.Net().Ignore(P.Users[0], P.Users[1]);
			},
			k_EFriendRelationshipIgnoredFriend},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// New players for each case, so that no relationship from the case before remains.
		FSteamPlayers P(3);
		Case.Relate(P);
		P.RunFor(0.2);
		// Makes sure that the setup led to the intended relationship, as otherwise the case would
		// pass or fail for another one.
		ASSERT_EQ(P.Net().GetRelationship(P.Users[0], P.Users[1]), Case.Relationship);
		P.In(0, [&]
		{
			UTandemoraBackend_Steam* Backend = P.Backend(0);
			EXPECT_TRUE(Backend->IsUserBlocked(P.UserId(1)));
			EXPECT_FALSE(Backend->IsUserBlocked(P.UserId(2)));
			const TArray<FTandemoraUserId> Blocked = Backend->GetBlockedUsers();
			ASSERT_EQ(Blocked.Num(), 1);
			EXPECT_EQ(Blocked[0].PlatformUserId, P.SteamId(1));
		});
	}
}

TEST(SteamFriends, OperationsAskedWithoutACompletionCallNone)
{
	// Player 1 is logged off, player 0 runs Steam; player 2's avatar is cached on player 0.
	FSteamPlayers P(3, [](int32 Index, FSteamClientSetup& Setup) { Setup.bLoggedOn = Index != 1; });
	P.Net().SetAvatar(P.Users[2], 32, 32);
	FAvatarOutcome Loaded;
	P.In(0, [&] { P.Backend(0)->QueryAvatar(P.UserId(2), Loaded.Callback()); });
	// The avatar has to be loaded before the loop, or the "cached avatar" case would start a
	// request instead of answering from the cache.
	ASSERT_TRUE(P.RunUntil([&] { return Loaded.Calls > 0; }, 5.0));
	ASSERT_TRUE(Loaded.Error.IsSuccess()) << *Loaded.Error.Message;

	FTandemoraUserId NoSteamId;
	NoSteamId.Platform = ETandemoraPlatform::Steam;
	// The platform is right but the text is no number, so the avatar query has to end on the
	// missing Steam id.
	NoSteamId.PlatformUserId = TEXT("abc");
	struct FCase
	{
		const TCHAR* Name;
		int32 Player;
		TFunction<void(UTandemoraBackend_Steam&)> Ask;
	};
	// Each callback is default-constructed and so unset. The cases reach different ends of the
	// same operations, such as logged off, refused, answered from the cache and successful,
	// because each of those has to check the callback for itself.
	const FCase Cases[] = {
		{TEXT("token, logged off"), 1, [](UTandemoraBackend_Steam& B) { B.RequestExternalToken(FTandemoraExternalTokenCallback()); }},
		{TEXT("friends, logged off"), 1, [](UTandemoraBackend_Steam& B) { B.QueryFriends(FTandemoraFriendsCallback()); }},
		{TEXT("friends"), 0, [](UTandemoraBackend_Steam& B) { B.QueryFriends(FTandemoraFriendsCallback()); }},
		{TEXT("friend requests, logged off"), 1, [](UTandemoraBackend_Steam& B) { B.QueryFriendRequests(FTandemoraFriendsCallback()); }},
		{TEXT("friend requests"), 0, [](UTandemoraBackend_Steam& B) { B.QueryFriendRequests(FTandemoraFriendsCallback()); }},
		{TEXT("avatar, logged off"), 1, [&](UTandemoraBackend_Steam& B) { B.QueryAvatar(P.UserId(2), FTandemoraAvatarCallback()); }},
		{TEXT("avatar without a Steam id"), 0, [&](UTandemoraBackend_Steam& B) { B.QueryAvatar(NoSteamId, FTandemoraAvatarCallback()); }},
		{TEXT("cached avatar"), 0, [&](UTandemoraBackend_Steam& B) { B.QueryAvatar(P.UserId(2), FTandemoraAvatarCallback()); }},
		{TEXT("social action"), 0, [&](UTandemoraBackend_Steam& B) { B.PerformSocialAction(P.UserId(2), ETandemoraSocialAction::ShowProfile, FTandemoraErrorCallback()); }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		P.In(Case.Player, [&]
		{
			// Counts calls made to unset functions. The difference over one request must be zero,
			// and since no time runs in between, it covers the completions made within the call.
			const int64 UnsetCallsBefore = UE::Core::GetUnsetFunctionCalls();
			Case.Ask(*P.Backend(Case.Player));
			EXPECT_EQ(UE::Core::GetUnsetFunctionCalls(), UnsetCallsBefore);
		});
	}
}
