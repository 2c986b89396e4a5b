// Lobbies over the simulated Steam network: a lobby's whole life across three clients, join
// rules, search, chat and what non-members may see.
#include "SteamTestUtil.h"

#include <gtest/gtest.h>

namespace
{
	// Several clients share one simulated network, and the tests check what each may do, what it
	// is told and what it can read. A call made in World.Run gives its direct return value at
	// once, while call results and callbacks arrive when Settle or Sim.RunFor lets time pass.
	// World.Join does that waiting itself and returns the enter response. Recorders keep their
	// entries until cleared, so a test clears them before it counts the callbacks of one step.
	// Checks through World.Network() read the lobby itself, without a client's limited view.
	const char* const BucketKey = "tdc_bucket";
}

TEST(SteamLobbies, ALobbyLivesFromCreationToItsLastMember)
{
	FSteamTestWorld World(3);
	const CSteamID UserA = World.User(0);
	const CSteamID UserB = World.User(1);

	// A creates: 513 and 504 arrive in A's own pump, off the game thread.
	TSteamCallResultProbe<LobbyCreated_t> Created;
	World.Run(0, [&] { Created.Wait(SteamMatchmaking()->CreateLobby(k_ELobbyTypePublic, 4)); });
	EXPECT_EQ(Created.Deliveries, 0) << "nothing runs inside the call";
	World.Settle();
	// ASSERT, because the rest of the test needs the lobby id from this result.
	ASSERT_EQ(Created.Deliveries, 1);
	EXPECT_FALSE(Created.bFailed);
	EXPECT_FALSE(Created.bInGameThread);
	EXPECT_EQ(Created.Result.m_eResult, k_EResultOK);
	const CSteamID Lobby(Created.Result.m_ulSteamIDLobby);
	EXPECT_TRUE(Lobby.IsLobby());
	ASSERT_EQ(World.Recorder(0).All<LobbyEnter_t>().size(), 1u);
	EXPECT_EQ(World.Recorder(0).All<LobbyEnter_t>()[0].m_ulSteamIDLobby, Lobby.ConvertToUint64());

	World.Run(0, [&]
		{
			EXPECT_TRUE(SteamMatchmaking()->SetLobbyData(Lobby, BucketKey, "arena"));
			EXPECT_TRUE(SteamMatchmaking()->SetLobbyData(Lobby, "level", "7"));
			EXPECT_TRUE(SteamMatchmaking()->SetLobbyData(Lobby, "title", "Spielhalle \xE2\x9C\x93"));
		});
	World.Settle();
	// The Recorder was not cleared since the world began, so this also shows that creating the
	// lobby sent A no 505.
	EXPECT_EQ(World.Recorder(0).Count(LobbyDataUpdate_t::k_iCallback), 1) << "writes of one step are one 505";

	// B searches by string and number and reads the data from the list.
	TSteamCallResultProbe<LobbyMatchList_t> Listed;
	World.Run(1, [&]
		{
			SteamMatchmaking()->AddRequestLobbyListStringFilter(BucketKey, "arena", k_ELobbyComparisonEqual);
			// Lobby data is stored as text; the filter compares the stored "7" as a number. Both
			// filters must be added before the request they are meant for.
			SteamMatchmaking()->AddRequestLobbyListNumericalFilter("level", 7, k_ELobbyComparisonEqual);
			SteamMatchmaking()->AddRequestLobbyListDistanceFilter(k_ELobbyDistanceFilterWorldwide);
			Listed.Wait(SteamMatchmaking()->RequestLobbyList());
		});
	World.Settle();
	ASSERT_EQ(Listed.Deliveries, 1);
	ASSERT_EQ(Listed.Result.m_nLobbiesMatching, 1u);
	World.Run(1, [&]
		{
			EXPECT_EQ(SteamMatchmaking()->GetLobbyByIndex(0), Lobby);
			// B has neither joined nor asked for this lobby's data; the list alone made it
			// readable.
			EXPECT_STREQ(SteamMatchmaking()->GetLobbyData(Lobby, "title"), "Spielhalle \xE2\x9C\x93");
			EXPECT_EQ(SteamMatchmaking()->GetNumLobbyMembers(Lobby), 1);
			EXPECT_EQ(SteamMatchmaking()->GetLobbyMemberLimit(Lobby), 4);
			EXPECT_EQ(SteamMatchmaking()->GetLobbyOwner(Lobby), k_steamIDNil) << "a non-member never sees the owner";
			// The member count is open to outsiders but the identities are not: there is one
			// member, and index 0 still gives nil.
			EXPECT_EQ(SteamMatchmaking()->GetLobbyMemberByIndex(Lobby, 0), k_steamIDNil);
		});

	// A filter that does not match lists nothing; filters reset with each request.
	TSteamCallResultProbe<LobbyMatchList_t> Unmatched;
	TSteamCallResultProbe<LobbyMatchList_t> Unfiltered;
	World.Run(2, [&]
		{
			SteamMatchmaking()->AddRequestLobbyListNumericalFilter("level", 8, k_ELobbyComparisonEqual);
			Unmatched.Wait(SteamMatchmaking()->RequestLobbyList());
			// Made in the same step as the filtered request, so the filter must be used up by the
			// request itself and not when its result arrives: level 8 finds 0 lobbies, this one
			// finds 1.
			Unfiltered.Wait(SteamMatchmaking()->RequestLobbyList());
		});
	World.Settle();
	EXPECT_EQ(Unmatched.Result.m_nLobbiesMatching, 0u);
	EXPECT_EQ(Unfiltered.Result.m_nLobbiesMatching, 1u);

	// B joins: both see the entry (506) in their own pumps, off the game thread.
	World.Recorder(0).Clear();
	// The checks below follow without a Settle, since Join lets the callbacks arrive before it
	// returns.
	EXPECT_EQ(World.Join(1, Lobby), uint32(k_EChatRoomEnterResponseSuccess));
	ASSERT_EQ(World.Recorder(0).All<LobbyChatUpdate_t>().size(), 1u);
	EXPECT_EQ(World.Recorder(0).All<LobbyChatUpdate_t>()[0].m_ulSteamIDUserChanged, UserB.ConvertToUint64());
	EXPECT_EQ(World.Recorder(0).All<LobbyChatUpdate_t>()[0].m_rgfChatMemberStateChange, uint32(k_EChatMemberStateChangeEntered));
	EXPECT_EQ(World.Recorder(1).All<LobbyEnter_t>().size(), 1u) << "the joiner's 504 callbacks hear of it too";
	ASSERT_EQ(World.Recorder(1).All<LobbyChatUpdate_t>().size(), 1u);
	EXPECT_EQ(World.Recorder(1).All<LobbyChatUpdate_t>()[0].m_ulSteamIDUserChanged, UserB.ConvertToUint64());
	// Also fixes the order: B hears of its own entry by 504 before the 506. This Recorder was
	// never cleared, so B's search left no entry in it; that result went only to the probe.
	EXPECT_EQ(World.Recorder(1).Ids(), (std::vector<int32>{ LobbyEnter_t::k_iCallback, LobbyChatUpdate_t::k_iCallback }));
	EXPECT_FALSE(World.Recorder(0).AnyOnGameThread());
	EXPECT_FALSE(World.Recorder(1).AnyOnGameThread());

	// B's member data reaches A and B; B may not write lobby data.
	World.Recorder(0).Clear();
	World.Recorder(1).Clear();
	World.Run(1, [&]
		{
			EXPECT_TRUE(SteamMatchmaking()->SetLobbyMemberData(Lobby, "tdc_name", "B \xC3\xA9"));
			// The three owner-only calls are refused at once by their return value. The single 505
			// counted below shows that they announced nothing.
			EXPECT_FALSE(SteamMatchmaking()->SetLobbyData(Lobby, "level", "99"));
			EXPECT_FALSE(SteamMatchmaking()->SetLobbyMemberLimit(Lobby, 8));
			EXPECT_FALSE(SteamMatchmaking()->SetLobbyOwner(Lobby, UserB));
		});
	World.Settle();
	for (int32 Index : { 0, 1 })
	{
		const auto Updates = World.Recorder(Index).All<LobbyDataUpdate_t>();
		ASSERT_EQ(Updates.size(), 1u) << Index;
		// The member field tells whose data changed. For a change to the lobby's own data Steam
		// puts the lobby's id here instead.
		EXPECT_EQ(Updates[0].m_ulSteamIDMember, UserB.ConvertToUint64());
		EXPECT_FALSE(World.Recorder(Index).AnyOnGameThread());
	}
	World.Run(0, [&] { EXPECT_STREQ(SteamMatchmaking()->GetLobbyMemberData(Lobby, UserB, "tdc_name"), "B \xC3\xA9"); });
	// Read from the network to show that B's refused "99" was not stored either.
	EXPECT_EQ(World.Network().GetLobbyData(Lobby, TEXT("level")), FString(TEXT("7")));

	// A leaves: B owns it. B leaves: it is gone.
	World.Run(0, [&] { SteamMatchmaking()->LeaveLobby(Lobby); });
	World.Settle();
	EXPECT_EQ(World.Network().GetLobbyOwner(Lobby), UserB);
	World.Run(1, [&] { EXPECT_EQ(SteamMatchmaking()->GetLobbyOwner(Lobby), UserB); });
	// An orderly LeaveLobby is announced as Left, which is a different flag from Disconnected.
	EXPECT_EQ(World.Recorder(1).All<LobbyChatUpdate_t>().back().m_rgfChatMemberStateChange, uint32(k_EChatMemberStateChangeLeft));
	World.Run(1, [&] { SteamMatchmaking()->LeaveLobby(Lobby); });
	// No Settle before this: the lobby ends inside the last member's LeaveLobby call.
	EXPECT_FALSE(World.Network().LobbyExists(Lobby));

	World.Recorder(2).Clear();
	// The request is accepted even for a lobby that is gone. The failure shows only later, as a
	// 505 whose m_bSuccess is 0.
	World.Run(2, [&] { EXPECT_TRUE(SteamMatchmaking()->RequestLobbyData(Lobby)); });
	World.Settle();
	ASSERT_EQ(World.Recorder(2).All<LobbyDataUpdate_t>().size(), 1u);
	EXPECT_EQ(World.Recorder(2).All<LobbyDataUpdate_t>()[0].m_bSuccess, 0);
	World.Run(2, [&] { EXPECT_STREQ(SteamMatchmaking()->GetLobbyData(Lobby, "level"), "") << "a gone lobby shows nothing"; });
	EXPECT_EQ(World.Join(2, Lobby), uint32(k_EChatRoomEnterResponseDoesntExist));
	(void)UserA;
}

TEST(SteamLobbies, JoinRulesFollowTheLobbyTypeFriendsInvitesAndTheLimit)
{
	// User 0 owns both lobbies, user 1 is its friend, user 2 is a stranger to it, and user 3 comes
	// when the private lobby is full.
	FSteamTestWorld World(4);
	World.Network().Befriend(World.User(0), World.User(1));

	const CSteamID FriendsOnly = World.CreateLobby(0, k_ELobbyTypeFriendsOnly, 2);
	EXPECT_EQ(World.Join(2, FriendsOnly), uint32(k_EChatRoomEnterResponseNotAllowed)) << "not a friend of a member";
	EXPECT_EQ(World.Join(1, FriendsOnly), uint32(k_EChatRoomEnterResponseSuccess));
	// The limit is 2 and users 0 and 1 already fill the lobby, so a member who joins again must be
	// recognised before the limit is applied; otherwise this would answer Full.
	EXPECT_EQ(World.Join(1, FriendsOnly), uint32(k_EChatRoomEnterResponseSuccess)) << "joining again";
	EXPECT_EQ(World.Network().GetLobbyMembers(FriendsOnly).Num(), 2) << "one membership";

	const CSteamID Private = World.CreateLobby(0, k_ELobbyTypePrivate, 2);
	EXPECT_EQ(World.Join(1, Private), uint32(k_EChatRoomEnterResponseNotAllowed)) << "friends need an invite to a private lobby";
	World.Run(2, [&] { EXPECT_FALSE(SteamMatchmaking()->InviteUserToLobby(Private, World.User(3))) << "only members invite"; });
	// User 2 is no friend of user 0; a lobby invite needs membership of the sender, not
	// friendship.
	World.Run(0, [&] { EXPECT_TRUE(SteamMatchmaking()->InviteUserToLobby(Private, World.User(2))); });
	World.Settle();
	ASSERT_EQ(World.Recorder(2).All<LobbyInvite_t>().size(), 1u);
	EXPECT_EQ(World.Recorder(2).All<LobbyInvite_t>()[0].m_ulSteamIDUser, World.User(0).ConvertToUint64());
	// m_ulGameID is a packed 64-bit game id, so CGameID has to take the app id out of it.
	EXPECT_EQ(CGameID(World.Recorder(2).All<LobbyInvite_t>()[0].m_ulGameID).AppID(), FSteamTestWorld::AppId);
	EXPECT_EQ(World.Join(2, Private), uint32(k_EChatRoomEnterResponseSuccess));
	// Without this invite user 3 would be turned away as NotAllowed, and the limit would not be
	// tested. Users 0 and 2 fill the two places.
	World.Run(0, [&] { SteamMatchmaking()->InviteUserToLobby(Private, World.User(3)); });
	EXPECT_EQ(World.Join(3, Private), uint32(k_EChatRoomEnterResponseFull));

	// Only public lobbies are listed.
	TSteamCallResultProbe<LobbyMatchList_t> Listed;
	World.Run(3, [&] { Listed.Wait(SteamMatchmaking()->RequestLobbyList()); });
	World.Settle();
	EXPECT_EQ(Listed.Result.m_nLobbiesMatching, 0u);
}

TEST(SteamLobbies, WritesBeyondTheLimitsAreRefusedAndKeysKeepTheirCase)
{
	FSteamTestWorld World(1);
	const CSteamID Lobby = World.CreateLobby(0);
	World.Run(0, [&]
		{
			ISteamMatchmaking* Matchmaking = SteamMatchmaking();
			EXPECT_TRUE(Matchmaking->SetLobbyData(Lobby, "tdc_x", "lower"));
			EXPECT_TRUE(Matchmaking->SetLobbyData(Lobby, "TDC_X", "upper"));
			EXPECT_STREQ(Matchmaking->GetLobbyData(Lobby, "tdc_x"), "lower");
			EXPECT_FALSE(Matchmaking->SetLobbyData(Lobby, std::string(FSteamNetwork::MaxLobbyKeyBytes + 1, 'k').c_str(), "v"));
			EXPECT_FALSE(Matchmaking->SetLobbyData(Lobby, "big", std::string(FSteamNetwork::MaxLobbyValueBytes + 1, 'v').c_str()));
			// The limit itself is still allowed; one byte more was refused just above.
			EXPECT_TRUE(Matchmaking->SetLobbyData(Lobby, "big", std::string(FSteamNetwork::MaxLobbyValueBytes, 'v').c_str()));
			// Starts at the current count, so keys that are already there are included. With 3
			// keys stored, the first one added is "key3", and the loop ends when exactly
			// MaxLobbyDataKeys exist.
			for (int32 Index = Matchmaking->GetLobbyDataCount(Lobby); Index < FSteamNetwork::MaxLobbyDataKeys; ++Index)
			{
				EXPECT_TRUE(Matchmaking->SetLobbyData(Lobby, ("key" + std::to_string(Index)).c_str(), "1"));
			}
			EXPECT_FALSE(Matchmaking->SetLobbyData(Lobby, "one-too-many", "1"));
			EXPECT_TRUE(Matchmaking->SetLobbyData(Lobby, "tdc_x", "replaced")) << "an existing key can still change";
			EXPECT_TRUE(Matchmaking->DeleteLobbyData(Lobby, "TDC_X"));
			// The first delete removed the key, so the second finds nothing and answers false.
			EXPECT_FALSE(Matchmaking->DeleteLobbyData(Lobby, "TDC_X"));
			EXPECT_FALSE(Matchmaking->SendLobbyChatMsg(Lobby, std::string(FSteamNetwork::MaxChatMessageBytes + 1, 'c').data(), FSteamNetwork::MaxChatMessageBytes + 1));
		});
}

TEST(SteamLobbies, ChatReachesEveryMemberAndCopiesAtMostTheBuffer)
{
	FSteamTestWorld World(2);
	const CSteamID Lobby = World.CreateLobby(0);
	World.Join(1, Lobby);
	World.Recorder(0).Clear();
	World.Recorder(1).Clear();
	const char Message[] = "hallo \xC3\xB6";
	// sizeof counts the terminator, so 9 bytes are sent: six for "hallo " with its space, two for
	// the UTF-8 letter and one zero.
	World.Run(1, [&] { EXPECT_TRUE(SteamMatchmaking()->SendLobbyChatMsg(Lobby, Message, int(sizeof(Message)))); });
	World.Settle();
	for (int32 Index : { 0, 1 })
	{
		const auto Messages = World.Recorder(Index).All<LobbyChatMsg_t>();
		ASSERT_EQ(Messages.size(), 1u) << "the sender too";
		EXPECT_EQ(Messages[0].m_eChatEntryType, uint8(k_EChatEntryTypeChatMsg));
	}
	// The id in the callback is the entry number that GetLobbyChatEntry takes. The callback itself
	// carries no text.
	const uint32 Entry = World.Recorder(0).All<LobbyChatMsg_t>()[0].m_iChatID;
	World.Run(0, [&]
		{
			char Small[4] = {};
			CSteamID Sender;
			EChatEntryType Type = k_EChatEntryTypeInvalid;
			// Only 4 of the 9 bytes fit and 4 is returned. No terminator is added, so the next
			// check builds its string with an explicit length.
			EXPECT_EQ(SteamMatchmaking()->GetLobbyChatEntry(Lobby, int(Entry), &Sender, Small, int(sizeof(Small)), &Type), 4);
			EXPECT_EQ(std::string(Small, 4), "hall");
			EXPECT_EQ(Sender, World.User(1));
			char Full[64] = {};
			EXPECT_EQ(SteamMatchmaking()->GetLobbyChatEntry(Lobby, int(Entry), &Sender, Full, int(sizeof(Full)), &Type), int(sizeof(Message)));
			EXPECT_STREQ(Full, Message);
			// Only one message was sent, so an entry five further on does not exist and 0 bytes
			// come back.
			EXPECT_EQ(SteamMatchmaking()->GetLobbyChatEntry(Lobby, int(Entry) + 5, &Sender, Full, int(sizeof(Full)), &Type), 0);
		});

	// A chat entry that reports a length beyond the buffer still copies only the buffer.
	World.Faults().ForceResult(TEXT("ISteamMatchmaking::GetLobbyChatEntry"), 5000);
	World.Run(0, [&]
		{
			// The call is told of 4 bytes, while the array has 8. The 0x55 bytes behind them show
			// whether the copy ran past the stated size.
			char Guarded[8] = { 0, 0, 0, 0, 0x55, 0x55, 0x55, 0x55 };
			CSteamID Sender;
			EChatEntryType Type = k_EChatEntryTypeInvalid;
			// The return value can be larger than the buffer, so a caller must not use it
			// unchecked as the number of bytes to read.
			EXPECT_EQ(SteamMatchmaking()->GetLobbyChatEntry(Lobby, int(Entry), &Sender, Guarded, 4, &Type), 5000);
			EXPECT_EQ(Guarded[4], 0x55);
		});
}

TEST(SteamLobbies, AJoinersEntryNoticeCanComeAfterItsFirstMemberData)
{
	for (const double Delay : { 0.0, 0.5 })
	{
		SCOPED_TRACE(Delay);
		FSteamTestWorld World(2);
		World.Network().SetEntryNoticeDelay(Delay);
		const CSteamID Lobby = World.CreateLobby(0);
		World.Recorder(0).Clear();
		World.Run(1, [&]
			{
				// The membership counts from inside this call: the member data written next, in
				// the same step, already reaches A.
				SteamMatchmaking()->JoinLobby(Lobby);
				SteamMatchmaking()->SetLobbyMemberData(Lobby, "tdc_name", "B");
			});
		World.Sim.RunFor(1.0);
		// With no delay A sees 506 and then 505. With 0.5 seconds the 505 overtakes it, so a
		// client must cope with data from a member whose entry it has not yet heard of.
		const std::vector<int32> Expected = Delay > 0.0 ? std::vector<int32>{ LobbyDataUpdate_t::k_iCallback, LobbyChatUpdate_t::k_iCallback }
													   : std::vector<int32>{ LobbyChatUpdate_t::k_iCallback, LobbyDataUpdate_t::k_iCallback };
		EXPECT_EQ(World.Recorder(0).Ids(), Expected);
	}
}

TEST(SteamLobbies, RawWritesOfAHostileClientSkipTheRulesAndReachEveryMember)
{
	FSteamTestWorld World(2);
	const CSteamID Lobby = World.CreateLobby(0);
	World.Join(1, Lobby);
	World.Recorder(0).Clear();
	// Twice the size that SetLobbyData accepts, so it can only get in through the raw write.
	const FString Huge = FString::ChrN(FSteamNetwork::MaxLobbyValueBytes * 2, TCHAR('x'));
	World.Network().WriteLobbyDataRaw(Lobby, TEXT("tdc_types"), Huge);
	World.Network().WriteMemberDataRaw(Lobby, World.User(1), TEXT("tdc_types"), TEXT(";;=;a=b=i;"));
	World.Settle();
	// One 505 for the lobby's data and one for B's member data; the two are not merged.
	EXPECT_EQ(World.Recorder(0).Count(LobbyDataUpdate_t::k_iCallback), 2);
	World.Run(0, [&]
		{
			EXPECT_EQ(FString(SteamMatchmaking()->GetLobbyData(Lobby, "tdc_types")).Len(), Huge.Len());
			EXPECT_STREQ(SteamMatchmaking()->GetLobbyMemberData(Lobby, World.User(1), "tdc_types"), ";;=;a=b=i;");
		});

	// A callback Steam would not send: the member's own departure.
	LobbyChatUpdate_t OwnDeparture{};
	OwnDeparture.m_ulSteamIDLobby = Lobby.ConvertToUint64();
	OwnDeparture.m_ulSteamIDUserChanged = World.User(1).ConvertToUint64();
	OwnDeparture.m_rgfChatMemberStateChange = k_EChatMemberStateChangeDisconnected;
	World.Network().SendCallback(World.User(1), OwnDeparture);
	World.Settle();
	// back() on an empty vector is undefined, so the test stops here if nothing arrived.
	ASSERT_FALSE(World.Recorder(1).All<LobbyChatUpdate_t>().empty());
	EXPECT_EQ(World.Recorder(1).All<LobbyChatUpdate_t>().back().m_ulSteamIDUserChanged, World.User(1).ConvertToUint64());

	// The result count caps a list.
	for (int32 Index = 0; Index < 3; ++Index) { World.CreateLobby(1); }
	TSteamCallResultProbe<LobbyMatchList_t> Capped;
	World.Run(0, [&]
		{
			SteamMatchmaking()->AddRequestLobbyListResultCountFilter(2);
			Capped.Wait(SteamMatchmaking()->RequestLobbyList());
		});
	World.Settle();
	EXPECT_EQ(Capped.Result.m_nLobbiesMatching, 2u);
}
