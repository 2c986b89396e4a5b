// Friends, rich presence, invites and join requests, the overlay, avatars and achievements on
// the simulated Steam network.
#include "SteamTestUtil.h"

#include <gtest/gtest.h>

namespace
{
	// Game calls go through the Steam interfaces inside World.Run, while what people do in the
	// Steam client, such as blocking a user or accepting an invite, is done directly on
	// World.Network(). Both change the shared network state, and the Recorders show which client
	// was told after time has passed. PersonaChangesAbout picks from one Recorder the persona
	// changes that concern one user and contain one flag. The flags are a bit mask, so one
	// callback can count for several kinds of change, and unrelated changes do not disturb the
	// counts.
	std::vector<uint64> PersonaChangesAbout(const FSteamCallbackRecorder& Recorder, CSteamID User, int32 Flag)
	{
		std::vector<uint64> Result;
		for (const PersonaStateChange_t& Change : Recorder.All<PersonaStateChange_t>())
		{
			if (Change.m_ulSteamID == User.ConvertToUint64() && (Change.m_nChangeFlags & Flag) != 0) { Result.push_back(Change.m_ulSteamID); }
		}
		return Result;
	}
}

TEST(SteamSocial, FriendActionsChangeBothSidesInAStableOrder)
{
	FSteamTestWorld World(4);
	FSteamNetwork& Network = World.Network();
	Network.Befriend(World.User(0), World.User(2));
	// Sent between the two friendships, so that the list below must leave a pending request out
	// without disturbing the order of the friends.
	Network.SendFriendRequest(World.User(1), World.User(0));
	Network.Befriend(World.User(0), World.User(3));
	World.Settle();

	World.Run(0, [&]
		{
			ISteamFriends* Friends = SteamFriends();
			// ASSERT inside a lambda leaves only the lambda; the test goes on after World.Run.
			ASSERT_EQ(Friends->GetFriendCount(k_EFriendFlagImmediate), 2);
			// Indices follow the order in which the friendships were made: user 2 first, then user
			// 3.
			EXPECT_EQ(Friends->GetFriendByIndex(0, k_EFriendFlagImmediate), World.User(2));
			EXPECT_EQ(Friends->GetFriendByIndex(1, k_EFriendFlagImmediate), World.User(3));
			EXPECT_EQ(Friends->GetFriendCount(k_EFriendFlagFriendshipRequested), 1);
			// The two sides of one request differ: user 0 is its recipient, and user 1 sees itself
			// as the initiator.
			EXPECT_EQ(Friends->GetFriendRelationship(World.User(1)), k_EFriendRelationshipRequestRecipient);
			EXPECT_TRUE(Friends->HasFriend(World.User(2), k_EFriendFlagImmediate));
			EXPECT_STREQ(Friends->GetFriendPersonaName(World.User(2)), "Spieler C \xC3\xBC");
			EXPECT_EQ(Friends->GetFriendPersonaState(World.User(2)), k_EPersonaStateOnline);
		});
	World.Run(1, [&] { EXPECT_EQ(SteamFriends()->GetFriendRelationship(World.User(0)), k_EFriendRelationshipRequestInitiator); });
	EXPECT_EQ(PersonaChangesAbout(World.Recorder(1), World.User(0), k_EPersonaChangeRelationshipChanged).size(), 1u) << "both sides hear of it";
	EXPECT_EQ(PersonaChangesAbout(World.Recorder(0), World.User(1), k_EPersonaChangeRelationshipChanged).size(), 1u);

	Network.AcceptFriendRequest(World.User(0), World.User(1));
	Network.Block(World.User(0), World.User(2));
	Network.Ignore(World.User(0), World.User(3));
	// No Settle is needed after the three actions: relationships change at once, and only the
	// callbacks take time.
	World.Run(0, [&]
		{
			ISteamFriends* Friends = SteamFriends();
			EXPECT_EQ(Friends->GetFriendCount(k_EFriendFlagImmediate), 1);
			// The flags are combined, so this counts user 2 as blocked and user 3 as an ignored
			// friend. Only user 1 remains an ordinary friend.
			EXPECT_EQ(Friends->GetFriendCount(k_EFriendFlagBlocked | k_EFriendFlagIgnored | k_EFriendFlagIgnoredFriend), 2);
			EXPECT_EQ(Friends->GetFriendRelationship(World.User(2)), k_EFriendRelationshipBlocked);
			EXPECT_EQ(Friends->GetFriendRelationship(World.User(3)), k_EFriendRelationshipIgnoredFriend);
		});
	// The blocked side sees no relationship at all, not that it was blocked.
	World.Run(2, [&] { EXPECT_EQ(SteamFriends()->GetFriendRelationship(World.User(0)), k_EFriendRelationshipNone); });

	// Friends hear of name, state and avatar changes; a stranger learns a user only by asking.
	World.Recorder(1).Clear();
	Network.SetPersonaName(World.User(0), TEXT("Neuer Name \xE2\x98\x85"));
	Network.SetPersonaState(World.User(0), k_EPersonaStateAway);
	World.Settle();
	EXPECT_EQ(PersonaChangesAbout(World.Recorder(1), World.User(0), k_EPersonaChangeName).size(), 1u);
	EXPECT_EQ(PersonaChangesAbout(World.Recorder(1), World.User(0), k_EPersonaChangeStatus).size(), 1u);
	World.Run(1, [&] { EXPECT_EQ(SteamFriends()->GetFriendPersonaState(World.User(0)), k_EPersonaStateAway); });
	World.Run(2, [&]
		{
			EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(World.User(1)), "") << "unknown to C";
			// True means the data was not known yet and a callback will follow; false means it is
			// already there. The name can be read within this same step, before the callbacks
			// checked below have arrived.
			EXPECT_TRUE(SteamFriends()->RequestUserInformation(World.User(1), false));
			EXPECT_FALSE(SteamFriends()->RequestUserInformation(World.User(1), false)) << "known now";
			EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(World.User(1)), "Spieler B \xC3\xBC");
		});
	World.Settle();
	EXPECT_EQ(PersonaChangesAbout(World.Recorder(2), World.User(1), k_EPersonaChangeName).size(), 1u);
}

TEST(SteamSocial, RichPresenceIsReadAfterAskingAndEachChangeIsAnnounced)
{
	FSteamTestWorld World(2);
	World.Network().Befriend(World.User(0), World.User(1));
	World.Run(0, [&]
		{
			EXPECT_TRUE(SteamFriends()->SetRichPresence("status", "Im Men\xC3\xBC"));
			// A key of exactly the maximum length is refused because the SDK's limit includes the
			// terminator. The same holds for the value below.
			EXPECT_FALSE(SteamFriends()->SetRichPresence(std::string(k_cchMaxRichPresenceKeyLength, 'k').c_str(), "v"));
			EXPECT_FALSE(SteamFriends()->SetRichPresence("long", std::string(k_cchMaxRichPresenceValueLength, 'v').c_str()));
		});
	World.Run(1, [&]
		{
			// Being friends is not enough; the presence must be requested before it can be read.
			EXPECT_STREQ(SteamFriends()->GetFriendRichPresence(World.User(0), "status"), "") << "not asked yet";
			SteamFriends()->RequestFriendRichPresence(World.User(0));
		});
	World.Settle();
	const auto Answers = World.Recorder(1).All<FriendRichPresenceUpdate_t>();
	ASSERT_EQ(Answers.size(), 1u);
	EXPECT_EQ(Answers[0].m_nAppID, FSteamTestWorld::AppId) << "the friend plays this app";
	World.Run(1, [&] { EXPECT_STREQ(SteamFriends()->GetFriendRichPresence(World.User(0), "status"), "Im Men\xC3\xBC"); });
	World.Run(0, [&] { EXPECT_TRUE(SteamFriends()->SetRichPresence("status", "")); });
	World.Settle();
	// The first was the answer to B's request. The second came from A's change alone, without B
	// asking again.
	EXPECT_EQ(World.Recorder(1).Count(FriendRichPresenceUpdate_t::k_iCallback), 2);
	World.Run(1, [&] { EXPECT_STREQ(SteamFriends()->GetFriendRichPresence(World.User(0), "status"), "") << "an empty value clears"; });
	World.Run(1, [&]
		{
			FriendGameInfo_t Game;
			// Game is filled only when the call succeeds, so the test must not read it after a
			// failure.
			ASSERT_TRUE(SteamFriends()->GetFriendGamePlayed(World.User(0), &Game));
			EXPECT_EQ(Game.m_gameID.AppID(), FSteamTestWorld::AppId);
		});
}

TEST(SteamSocial, InvitesAndJoinRequestsReachTheGameAsTheSteamClientWouldSendThem)
{
	FSteamTestWorld World(2);
	World.Network().Befriend(World.User(0), World.User(1));
	const CSteamID Lobby = World.CreateLobby(0, k_ELobbyTypePrivate);

	// A lobby invite (503), accepted in the Steam client (333).
	World.Run(0, [&] { EXPECT_TRUE(SteamMatchmaking()->InviteUserToLobby(Lobby, World.User(1))); });
	// Accepting follows the invite without a Settle, so B's 503 and 333 are both collected by the
	// one below.
	World.Network().AcceptLobbyInvite(World.User(1), Lobby);
	World.Settle();
	ASSERT_EQ(World.Recorder(1).All<LobbyInvite_t>().size(), 1u);
	const auto Requested = World.Recorder(1).All<GameLobbyJoinRequested_t>();
	ASSERT_EQ(Requested.size(), 1u);
	EXPECT_EQ(Requested[0].m_steamIDLobby, Lobby);
	// The friend in the request is the one who sent the invite.
	EXPECT_EQ(Requested[0].m_steamIDFriend, World.User(0));

	// A game invite, accepted (337); and "join game" on the friend (337 with its "connect").
	World.Run(0, [&]
		{
			EXPECT_TRUE(SteamFriends()->InviteUserToGame(World.User(1), "+connect_lobby 42"));
			// JoinFriend reads this key below: its value becomes the connect string of the second
			// join request.
			EXPECT_TRUE(SteamFriends()->SetRichPresence("connect", "+tandemora_lobby ABC"));
		});
	EXPECT_TRUE(World.Network().AcceptGameInvite(World.User(1), World.User(0)));
	// Settled before the second request is made, so that Joins[0] is surely the invite and
	// Joins[1] the join through the friend.
	World.Settle();
	EXPECT_TRUE(World.Network().JoinFriend(World.User(1), World.User(0)));
	World.Settle();
	const auto Joins = World.Recorder(1).All<GameRichPresenceJoinRequested_t>();
	ASSERT_EQ(Joins.size(), 2u);
	EXPECT_STREQ(Joins[0].m_rgchConnect, "+connect_lobby 42");
	EXPECT_STREQ(Joins[1].m_rgchConnect, "+tandemora_lobby ABC");
	EXPECT_EQ(Joins[1].m_steamIDFriend, World.User(0));

	// A 256-byte connect string without a terminator arrives as it is.
	TArray<uint8> Unterminated;
	// The text fills the whole m_rgchConnect array and leaves no room for a terminator.
	Unterminated.Init(uint8('x'), 256);
	World.Network().SendRawJoinRequest(World.User(1), World.User(0), Unterminated);
	World.Settle();
	const auto Raw = World.Recorder(1).All<GameRichPresenceJoinRequested_t>();
	ASSERT_EQ(Raw.size(), 3u);
	// Built with an explicit size, because reading this array as a C string would run past its
	// end.
	EXPECT_EQ(std::string(Raw[2].m_rgchConnect, sizeof(Raw[2].m_rgchConnect)), std::string(256, 'x'));

	// Game invites go to friends only.
	World.Network().RemoveFriend(World.User(0), World.User(1));
	// The same call succeeded above; only the friendship has gone since.
	World.Run(0, [&] { EXPECT_FALSE(SteamFriends()->InviteUserToGame(World.User(1), "+connect_lobby 42")); });
}

TEST(SteamSocial, TheOverlayRecordsEveryActivationAndShowsOnlyWhileEnabled)
{
	FSteamTestWorld World(2);
	World.Network().Befriend(World.User(0), World.User(1));
	const CSteamID Lobby = World.CreateLobby(0, k_ELobbyTypePublic);

	// The setting belongs to one process, so the other client's overlay is not touched.
	World.Network().SetOverlayEnabled(World.Process(0), false);
	World.Run(0, [&]
		{
			EXPECT_FALSE(SteamUtils()->IsOverlayEnabled());
			SteamFriends()->ActivateGameOverlayToUser("steamid", World.User(1));
			SteamFriends()->ActivateGameOverlayInviteDialog(Lobby);
		});
	EXPECT_FALSE(World.Network().ChooseFriendInInviteDialog(World.Process(0), World.User(1))) << "nothing was shown";
	World.Network().SetOverlayEnabled(World.Process(0), true);
	// Opened again because the earlier attempt was not shown; enabling the overlay does not bring
	// it back.
	World.Run(0, [&] { SteamFriends()->ActivateGameOverlayInviteDialog(Lobby); });

	const TArray<FSteamOverlayActivation> Shown = World.Network().GetOverlayActivations(World.Process(0));
	// Two attempts while disabled and one after, kept in the order of the calls. Only bShown tells
	// them apart.
	ASSERT_EQ(Shown.Num(), 3);
	EXPECT_EQ(Shown[0].Dialog, FString(TEXT("steamid")));
	EXPECT_EQ(Shown[0].Target, World.User(1));
	EXPECT_FALSE(Shown[0].bShown);
	EXPECT_FALSE(Shown[1].bShown);
	EXPECT_TRUE(Shown[2].bShown);

	// Choosing the friend in the dialog sends the lobby invite.
	EXPECT_TRUE(World.Network().ChooseFriendInInviteDialog(World.Process(0), World.User(1)));
	World.Settle();
	ASSERT_EQ(World.Recorder(1).All<LobbyInvite_t>().size(), 1u);
	// The dialog remembers the lobby it was opened for, and the invite carries that id.
	EXPECT_EQ(World.Recorder(1).All<LobbyInvite_t>()[0].m_ulSteamIDLobby, Lobby.ConvertToUint64());
}

TEST(SteamSocial, AnAvatarLoadsLateForTheClientsThatAsked)
{
	FSteamTestWorld World(3);
	World.Network().SetAvatar(World.User(1), 4, 2, 2.0);
	// The negative delay makes an avatar that stays in loading, beside one that arrives after 2
	// seconds.
	World.Network().SetAvatar(World.User(2), 8, 8, -1.0);
	World.Run(0, [&]
		{
			EXPECT_EQ(SteamFriends()->GetMediumFriendAvatar(World.User(0)), 0) << "no avatar";
			// -1 means that the image is still loading and a callback may follow; 0, as above,
			// means that there is none.
			EXPECT_EQ(SteamFriends()->GetMediumFriendAvatar(World.User(1)), -1);
			EXPECT_EQ(SteamFriends()->GetMediumFriendAvatar(World.User(2)), -1);
		});
	World.Sim.RunFor(1.0);
	EXPECT_EQ(World.Recorder(0).Count(AvatarImageLoaded_t::k_iCallback), 0);
	// 2.5 seconds have passed in all, beyond the 2.0 of user 1's avatar.
	World.Sim.RunFor(1.5);
	const auto Loaded = World.Recorder(0).All<AvatarImageLoaded_t>();
	ASSERT_EQ(Loaded.size(), 1u) << "the stuck one never loads";
	EXPECT_EQ(Loaded[0].m_steamID, World.User(1));
	EXPECT_EQ(World.Recorder(2).Count(AvatarImageLoaded_t::k_iCallback), 0) << "only clients that asked";
	World.Run(0, [&]
		{
			const int Image = SteamFriends()->GetMediumFriendAvatar(World.User(1));
			// Asking again after the callback gives the same image handle that the callback
			// carried.
			EXPECT_EQ(Image, Loaded[0].m_iImage);
			uint32 Width = 0;
			uint32 Height = 0;
			ASSERT_TRUE(SteamUtils()->GetImageSize(Image, &Width, &Height));
			EXPECT_EQ(Width, 4u);
			EXPECT_EQ(Height, 2u);
			// Width 4 times height 2 times 4 bytes of RGBA makes 32 bytes. A buffer stated as 31
			// is refused outright, not filled in part.
			std::vector<uint8> Pixels(4 * 2 * 4);
			EXPECT_FALSE(SteamUtils()->GetImageRGBA(Image, Pixels.data(), int(Pixels.size()) - 1));
			EXPECT_TRUE(SteamUtils()->GetImageRGBA(Image, Pixels.data(), int(Pixels.size())));
			EXPECT_EQ(SteamFriends()->GetMediumFriendAvatar(World.User(2)), -1);
		});
}

TEST(SteamSocial, AchievementsArePerAppAndUnknownNamesAreRefused)
{
	FSteamTestWorld World(2);
	// Names must be defined for the app first; SetAchievement refuses one that is not in this
	// list.
	World.Network().DefineAchievements(FSteamTestWorld::AppId, { TEXT("FIRST_WIN") });
	World.Run(0, [&]
		{
			EXPECT_TRUE(SteamUserStats()->SetAchievement("FIRST_WIN"));
			EXPECT_FALSE(SteamUserStats()->SetAchievement("NO_SUCH_THING"));
			EXPECT_TRUE(SteamUserStats()->StoreStats());
			SteamFriends()->SetPlayedWith(World.User(1));
		});
	EXPECT_TRUE(World.Network().IsAchievementUnlocked(World.User(0), FSteamTestWorld::AppId, TEXT("FIRST_WIN")));
	// The unlock belongs to the user who made the call, though both play the same app.
	EXPECT_FALSE(World.Network().IsAchievementUnlocked(World.User(1), FSteamTestWorld::AppId, TEXT("FIRST_WIN")));
	EXPECT_EQ(World.Network().GetStoreStatsCount(World.User(0)), 1);
	ASSERT_EQ(World.Network().GetPlayedWith(World.User(0)).Num(), 1);
	EXPECT_EQ(World.Network().GetPlayedWith(World.User(0))[0], World.User(1));
	// Injected after the successful store was counted. The fault that gives CreateLobby an invalid
	// handle makes a bool call return false.
	World.Faults().FailCall(TEXT("ISteamUserStats::StoreStats"));
	World.Run(0, [&] { EXPECT_FALSE(SteamUserStats()->StoreStats()) << "any bool call can answer false"; });
}
