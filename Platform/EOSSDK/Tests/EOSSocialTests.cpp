// The rest of the service, each shown once: friends, presence, user info, invites, voice,
// achievements, sanctions and reports, with two players where they span players.
#include "EOSTestFixture.h"

namespace
{
	/** A player logged in to Epic (all scopes) through a launcher code, besides its device-id login. */
	class FEOSSocialTest : public FEOSTest
	{
	public:
		// Makes a new service account under DisplayName and trades its exchange code for an Epic
		// login on the player's existing platform. Only a missing answer fails here; the login's
		// result is not checked, so a caller that depends on the account must test the returned id
		// itself. The default scopes cover profile, friends and presence, and a test that wants a
		// refusal passes fewer.
		EOS_EpicAccountId EpicLogin(FEOSPlayer& Player, const FString& DisplayName, EOS_AuthScopeFlags Scopes = EOS_AS_BasicProfile | EOS_AS_FriendsList | EOS_AS_Presence)
		{
			// Kept in a named string because Credentials borrows its c_str() pointer; a temporary
			// would be gone before the login call reads it.
			const std::string Code = Service().IssueExchangeCode(Service().AddAccount({ DisplayName, TEXT("") })).ToStdString();
			FEOSAnswer Answer;
			Player.Run([&] {
				// For an exchange-code login the SDK takes the code in the token field, the third
				// one here, and the id field before it stays null.
				EOS_Auth_Credentials Credentials{ EOS_AUTH_CREDENTIALS_API_LATEST, nullptr, Code.c_str(), EOS_LCT_ExchangeCode, nullptr, EOS_ECT_EPIC };
				EOS_Auth_LoginOptions Options{ EOS_AUTH_LOGIN_API_LATEST, &Credentials, Scopes, 0 };
				EOS_Auth_Login(EOS_Platform_GetAuthInterface(Player.Platform), &Options, &Answer, &EOSTestOnAnswer<EOS_Auth_LoginCallbackInfo>);
			});
			EXPECT_TRUE(Wait(Answer));
			return Answer.Account;
		}

		// Turns one asynchronous SDK call into a blocking one. Issue receives the client data and
		// the typed callback and must pass both on to the SDK; the simulation then runs until the
		// callback has filled Answer. InfoType has to be named by the caller since it can't be
		// deduced, while the lambdas take the callback as auto.
		template <typename InfoType, typename CallType>
		EOS_EResult Call(CallType&& Issue)
		{
			FEOSAnswer Answer;
			Issue(&Answer, &EOSTestOnAnswer<InfoType>);
			// EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
			// function has one to return. Answer lives in this frame and the callback writes to
			// it, so the wait comes before the return.
			EXPECT_TRUE(Wait(Answer));
			return Answer.Result();
		}
	};

	// One log for both the friends and the presence callback, so a player registered for both gets
	// its events in a single arrival order.
	struct FFriendEvent
	{
		// Entries read "previous>current" for a friend status, such as "0>1", or "presence " and
		// an account id.
		std::vector<std::string> Seen;
	};

	// ClientData must be the FFriendEvent given at registration. Statuses are written as the SDK's
	// enum numbers: 0 not friends, 1 invite sent, 2 invite received, 3 friends. An accepted invite
	// therefore reads "1>3" for the sender and "2>3" for the receiver.
	void OnFriendsUpdate(const EOS_Friends_OnFriendsUpdateInfo* Info)
	{
		static_cast<FFriendEvent*>(Info->ClientData)->Seen.push_back(std::to_string((int32)Info->PreviousStatus) + ">" + std::to_string((int32)Info->CurrentStatus));
	}

	// Logs whose presence changed, not the new state; the state has to be read with a copy call
	// afterwards.
	void OnPresenceChanged(const EOS_Presence_PresenceChangedCallbackInfo* Info)
	{
		static_cast<FFriendEvent*>(Info->ClientData)->Seen.push_back("presence " + FEOSSimTestUtil::ToString(Info->PresenceUserId).ToStdString());
	}
}

TEST_F(FEOSSocialTest, FriendsPresenceAndUserInfoSpanTwoPlayers)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	FEOSPlayer& B = AddPlayer(TEXT("B"));
	const EOS_EpicAccountId Ann = EpicLogin(A, TEXT("Ann"));
	const EOS_EpicAccountId Bob = EpicLogin(B, TEXT("Bob"));
	// A null account would make every later call fail for the wrong reason, so the test stops
	// here.
	ASSERT_TRUE(Ann && Bob);
	// The callbacks write to these logs through ClientData, which is why the registrations are
	// removed at the end of the test body while both still exist.
	FFriendEvent AEvents;
	FFriendEvent BEvents;
	// Registration comes before the first invite; a later one would miss the "0>1" and "0>2" steps
	// that the exact comparisons below expect.
	EOS_NotificationId AFriends = 0, BFriends = 0, BPresence = 0;
	A.Run([&] {
		EOS_Friends_AddNotifyFriendsUpdateOptions Options{ EOS_FRIENDS_ADDNOTIFYFRIENDSUPDATE_API_LATEST };
		AFriends = EOS_Friends_AddNotifyFriendsUpdate(EOS_Platform_GetFriendsInterface(A.Platform), &Options, &AEvents, &OnFriendsUpdate);
	});
	B.Run([&] {
		EOS_Friends_AddNotifyFriendsUpdateOptions Options{ EOS_FRIENDS_ADDNOTIFYFRIENDSUPDATE_API_LATEST };
		BFriends = EOS_Friends_AddNotifyFriendsUpdate(EOS_Platform_GetFriendsInterface(B.Platform), &Options, &BEvents, &OnFriendsUpdate);
		// B's presence events go to the same BEvents log as its friend events.
		EOS_Presence_AddNotifyOnPresenceChangedOptions PresenceOptions{ EOS_PRESENCE_ADDNOTIFYONPRESENCECHANGED_API_LATEST };
		BPresence = EOS_Presence_AddNotifyOnPresenceChanged(EOS_Platform_GetPresenceInterface(B.Platform), &PresenceOptions, &BEvents, &OnPresenceChanged);
	});

	// A asks, B accepts: both sides see the graph move.
	EXPECT_EQ(Call<EOS_Friends_SendInviteCallbackInfo>([&](void* Data, auto Callback) {
		// The SDK call has to be made inside A.Run so that it executes in A's process. The local
		// account comes first in the options and the target second; B's calls below swap the two.
		A.Run([&] { EOS_Friends_SendInviteOptions Options{ EOS_FRIENDS_SENDINVITE_API_LATEST, Ann, Bob }; EOS_Friends_SendInvite(EOS_Platform_GetFriendsInterface(A.Platform), &Options, Data, Callback); });
	}), EOS_Success);
	// The answer to A only shows that the request was taken. B hears of it through its own
	// notification, so the simulation runs on before B is asked.
	Sim().RunFor(0.2);
	// The two sides see the same invite differently: A's status is now 1 (sent), B's is 2
	// (received).
	EXPECT_EQ(B.Run([&] { EOS_Friends_GetStatusOptions Options{ EOS_FRIENDS_GETSTATUS_API_LATEST, Bob, Ann }; return EOS_Friends_GetStatus(EOS_Platform_GetFriendsInterface(B.Platform), &Options); }), EOS_FS_InviteReceived);
	EXPECT_EQ(Call<EOS_Friends_AcceptInviteCallbackInfo>([&](void* Data, auto Callback) {
		B.Run([&] { EOS_Friends_AcceptInviteOptions Options{ EOS_FRIENDS_ACCEPTINVITE_API_LATEST, Bob, Ann }; EOS_Friends_AcceptInvite(EOS_Platform_GetFriendsInterface(B.Platform), &Options, Data, Callback); });
	}), EOS_Success);
	Sim().RunFor(0.2);
	// Whole lists are compared, so a duplicate or an extra event fails as well as a missing one. A
	// goes 0, 1, 3 and B goes 0, 2, 3.
	EXPECT_EQ(AEvents.Seen, (std::vector<std::string>{ "0>1", "1>3" }));
	EXPECT_EQ(BEvents.Seen, (std::vector<std::string>{ "0>2", "2>3" }));
	// The count and index calls below read the SDK's local cache without going to the service, so
	// the query comes first.
	EXPECT_EQ(Call<EOS_Friends_QueryFriendsCallbackInfo>([&](void* Data, auto Callback) {
		A.Run([&] { EOS_Friends_QueryFriendsOptions Options{ EOS_FRIENDS_QUERYFRIENDS_API_LATEST, Ann }; EOS_Friends_QueryFriends(EOS_Platform_GetFriendsInterface(A.Platform), &Options, Data, Callback); });
	}), EOS_Success);
	A.Run([&] {
		EOS_Friends_GetFriendsCountOptions Count{ EOS_FRIENDS_GETFRIENDSCOUNT_API_LATEST, Ann };
		EXPECT_EQ(EOS_Friends_GetFriendsCount(EOS_Platform_GetFriendsInterface(A.Platform), &Count), 1);
		EOS_Friends_GetFriendAtIndexOptions At{ EOS_FRIENDS_GETFRIENDATINDEX_API_LATEST, Ann, 0 };
		EXPECT_EQ(EOS_Friends_GetFriendAtIndex(EOS_Platform_GetFriendsInterface(A.Platform), &At), Bob);
	});

	// A sets presence: B, a friend, is told, queries and reads it with A's product id.
	A.Run([&] {
		EOS_HPresence Presence = EOS_Platform_GetPresenceInterface(A.Platform);
		EOS_Presence_CreatePresenceModificationOptions Create{ EOS_PRESENCE_CREATEPRESENCEMODIFICATION_API_LATEST, Ann };
		// The modification collects changes locally; nothing reaches the service before
		// SetPresence.
		EOS_HPresenceModification Modification = nullptr;
		// An ASSERT inside a lambda leaves only the lambda, not the test. Here it keeps the
		// setters below from working on a null handle.
		ASSERT_EQ(EOS_Presence_CreatePresenceModification(Presence, &Create, &Modification), EOS_Success);
		EOS_PresenceModification_SetStatusOptions Status{ EOS_PRESENCEMODIFICATION_SETSTATUS_API_LATEST, EOS_PS_Away };
		EXPECT_EQ(EOS_PresenceModification_SetStatus(Modification, &Status), EOS_Success);
		EOS_PresenceModification_SetRawRichTextOptions Text{ EOS_PRESENCEMODIFICATION_SETRAWRICHTEXT_API_LATEST, "In the arena" };
		EXPECT_EQ(EOS_PresenceModification_SetRawRichText(Modification, &Text), EOS_Success);
		EOS_Presence_SetPresenceOptions Set{ EOS_PRESENCE_SETPRESENCE_API_LATEST, Ann, Modification };
		// There is no client data, so the lambda captures nothing and checks its own result. B's
		// notification below then shows that the change arrived.
		EOS_Presence_SetPresence(Presence, &Set, nullptr, [](const EOS_Presence_SetPresenceCallbackInfo* Info) { EXPECT_EQ(Info->ResultCode, EOS_Success); });
		// The handle is released as soon as the call is issued, without waiting for the callback.
		// A handle left live would fail the fixture's clean-end check.
		EOS_PresenceModification_Release(Modification);
	});
	Sim().RunFor(0.5);
	// B's log already holds "0>2" and "2>3", so the last entry is the one that the presence change
	// must have added.
	EXPECT_EQ(BEvents.Seen.back(), "presence " + FEOSSimTestUtil::ToString(Ann).ToStdString());
	B.Run([&] {
		// The copy follows the notification directly, with no QueryPresence call by the test in
		// between.
		EOS_Presence_CopyPresenceOptions Options{ EOS_PRESENCE_COPYPRESENCE_API_LATEST, Bob, Ann };
		EOS_Presence_Info* Info = nullptr;
		ASSERT_EQ(EOS_Presence_CopyPresence(EOS_Platform_GetPresenceInterface(B.Platform), &Options, &Info), EOS_Success);
		EXPECT_EQ(Info->Status, EOS_PS_Away);
		EXPECT_STREQ(Info->RichText, "In the arena");
		// Rich text and status were set by A, but the product id was not: it comes from the
		// platform A is logged in on.
		EXPECT_STREQ(Info->ProductId, "tandemora-product");
		// A successful copy belongs to the caller and needs its own release function.
		EOS_Presence_Info_Release(Info);
	});

	// User info: readable after its query.
	B.Run([&] {
		EOS_UserInfo_CopyUserInfoOptions Options{ EOS_USERINFO_COPYUSERINFO_API_LATEST, Bob, Ann };
		EOS_UserInfo* Info = nullptr;
		// Friendship and the presence copy don't bring user info with them. B has not asked for
		// Ann's yet, so the same call that succeeds after the query finds nothing here.
		EXPECT_EQ(EOS_UserInfo_CopyUserInfo(EOS_Platform_GetUserInfoInterface(B.Platform), &Options, &Info), EOS_NotFound);
	});
	EXPECT_EQ(Call<EOS_UserInfo_QueryUserInfoCallbackInfo>([&](void* Data, auto Callback) {
		B.Run([&] { EOS_UserInfo_QueryUserInfoOptions Options{ EOS_USERINFO_QUERYUSERINFO_API_LATEST, Bob, Ann }; EOS_UserInfo_QueryUserInfo(EOS_Platform_GetUserInfoInterface(B.Platform), &Options, Data, Callback); });
	}), EOS_Success);
	B.Run([&] {
		EOS_UserInfo_CopyUserInfoOptions Options{ EOS_USERINFO_COPYUSERINFO_API_LATEST, Bob, Ann };
		EOS_UserInfo* Info = nullptr;
		ASSERT_EQ(EOS_UserInfo_CopyUserInfo(EOS_Platform_GetUserInfoInterface(B.Platform), &Options, &Info), EOS_Success);
		// The name given to EpicLogin, which has travelled through the account and B's query.
		EXPECT_STREQ(Info->DisplayName, "Ann");
		EOS_UserInfo_Release(Info);
	});

	// The friendship ends by a service trigger; blocking goes through the overlay as scripted.
	Service().EndFriendship(FEOSSimTestUtil::ToString(Ann), FEOSSimTestUtil::ToString(Bob));
	Sim().RunFor(0.2);
	// Neither player made a call, so the notification is how A learns of the end: 3 (friends) to 0
	// (not friends).
	EXPECT_EQ(AEvents.Seen.back(), "3>0");
	// One script, then two identical calls: the first answers Canceled and the second Success, so
	// the scripted refusal covers a single overlay showing.
	Service().ScriptBlockPlayer(false);
	EXPECT_EQ(Call<EOS_UI_OnShowBlockPlayerCallbackInfo>([&](void* Data, auto Callback) {
		A.Run([&] { EOS_UI_ShowBlockPlayerOptions Options{ EOS_UI_SHOWBLOCKPLAYER_API_LATEST, Ann, Bob }; EOS_UI_ShowBlockPlayer(EOS_Platform_GetUIInterface(A.Platform), &Options, Data, Callback); });
	}), EOS_Canceled);
	EXPECT_EQ(Call<EOS_UI_OnShowBlockPlayerCallbackInfo>([&](void* Data, auto Callback) {
		A.Run([&] { EOS_UI_ShowBlockPlayerOptions Options{ EOS_UI_SHOWBLOCKPLAYER_API_LATEST, Ann, Bob }; EOS_UI_ShowBlockPlayer(EOS_Platform_GetUIInterface(A.Platform), &Options, Data, Callback); });
	}), EOS_Success);
	A.Run([&] {
		EOS_Friends_GetBlockedUsersCountOptions Count{ EOS_FRIENDS_GETBLOCKEDUSERSCOUNT_API_LATEST, Ann };
		// One entry after two calls shows that the canceled one blocked nobody.
		EXPECT_EQ(EOS_Friends_GetBlockedUsersCount(EOS_Platform_GetFriendsInterface(A.Platform), &Count), 1);
		EOS_Friends_GetBlockedUserAtIndexOptions At{ EOS_FRIENDS_GETBLOCKEDUSERATINDEX_API_LATEST, Ann, 0 };
		EXPECT_EQ(EOS_Friends_GetBlockedUserAtIndex(EOS_Platform_GetFriendsInterface(A.Platform), &At), Bob);
		// Removal needs the interface of the platform that made the registration, so each player
		// removes its own, before the fixture releases the platforms.
		EOS_Friends_RemoveNotifyFriendsUpdate(EOS_Platform_GetFriendsInterface(A.Platform), AFriends);
	});
	B.Run([&] {
		EOS_Friends_RemoveNotifyFriendsUpdate(EOS_Platform_GetFriendsInterface(B.Platform), BFriends);
		EOS_Presence_RemoveNotifyOnPresenceChanged(EOS_Platform_GetPresenceInterface(B.Platform), BPresence);
	});
}

TEST_F(FEOSSocialTest, FriendsAndPresenceNeedTheirScopes)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	// The login itself works with the profile scope alone; the refusals come later, from the calls
	// that need more.
	const EOS_EpicAccountId Basic = EpicLogin(A, TEXT("Basic"), EOS_AS_BasicProfile);
	EXPECT_EQ(Call<EOS_Friends_QueryFriendsCallbackInfo>([&](void* Data, auto Callback) {
		A.Run([&] { EOS_Friends_QueryFriendsOptions Options{ EOS_FRIENDS_QUERYFRIENDS_API_LATEST, Basic }; EOS_Friends_QueryFriends(EOS_Platform_GetFriendsInterface(A.Platform), &Options, Data, Callback); });
	}), EOS_MissingPermissions);
	EXPECT_EQ(Call<EOS_Presence_QueryPresenceCallbackInfo>([&](void* Data, auto Callback) {
		// The account asks for its own presence, so a missing friendship can't be the cause of the
		// refusal.
		A.Run([&] { EOS_Presence_QueryPresenceOptions Options{ EOS_PRESENCE_QUERYPRESENCE_API_LATEST, Basic, Basic }; EOS_Presence_QueryPresence(EOS_Platform_GetPresenceInterface(A.Platform), &Options, Data, Callback); });
	}), EOS_MissingPermissions);
}

TEST_F(FEOSSocialTest, InvitesStayPendingAndKeepTheirLobbysCopy)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	FEOSPlayer& B = AddPlayer(TEXT("B"));
	const std::string LobbyId = CreateLobby(A);
	ASSERT_EQ(Write(A, LobbyId, { StringAttribute("tdc_map", "Dune") }), EOS_Success);
	ASSERT_EQ(SendInvite(A, LobbyId, B), EOS_Success);
	// B holds an invite at this point but has not joined. Being invited gives no right to invite
	// others.
	EXPECT_EQ(SendInvite(B, LobbyId, A), EOS_Lobby_InviteFailed) << "only a member invites";
	ASSERT_EQ(Join(B, LobbyId), EOS_Success);
	// The query runs after the join on purpose: joining by lobby id does not use up the invite.
	EXPECT_EQ(Call<EOS_Lobby_QueryInvitesCallbackInfo>([&](void* Data, auto Callback) {
		B.Run([&] { EOS_Lobby_QueryInvitesOptions Options{ EOS_LOBBY_QUERYINVITES_API_LATEST, B.User }; EOS_Lobby_QueryInvites(EOS_Platform_GetLobbyInterface(B.Platform), &Options, Data, Callback); });
	}), EOS_Success);
	const std::string InviteId = B.Run([&] {
		EOS_Lobby_GetInviteCountOptions Count{ EOS_LOBBY_GETINVITECOUNT_API_LATEST, B.User };
		EXPECT_EQ(EOS_Lobby_GetInviteCount(EOS_Platform_GetLobbyInterface(B.Platform), &Count), 1u) << "pending even after the join";
		// One byte more than the longest id, for the terminator. Length goes in as the buffer's
		// size, and the string constructor below reads up to the terminator.
		char Buffer[EOS_LOBBY_INVITEID_MAX_LENGTH + 1];
		int32_t Length = sizeof(Buffer);
		EOS_Lobby_GetInviteIdByIndexOptions At{ EOS_LOBBY_GETINVITEIDBYINDEX_API_LATEST, B.User, 0 };
		EXPECT_EQ(EOS_Lobby_GetInviteIdByIndex(EOS_Platform_GetLobbyInterface(B.Platform), &At, Buffer, &Length), EOS_Success);
		return std::string(Buffer);
	});
	// Ids that the service makes up use the full length allowed; the next test shows that a
	// shorter, named one works too.
	EXPECT_EQ(InviteId.size(), (size_t)EOS_LOBBY_INVITEID_MAX_LENGTH);
	// Both members leave, and with the last one gone the lobby closes. The invite is then the
	// remaining way to its details.
	ASSERT_EQ(Leave(B, LobbyId), EOS_Success);
	ASSERT_EQ(Leave(A, LobbyId), EOS_Success);
	EXPECT_FALSE(Service().IsLobbyOpen(FString(LobbyId)));
	EXPECT_EQ(B.Run([&]() -> std::string {
		EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions Options{ EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYINVITEID_API_LATEST, InviteId.c_str() };
		EOS_HLobbyDetails Details = nullptr;
		// The early "none" can't equal the lobby id, so a failed lookup shows up as a readable
		// mismatch outside the lambda.
		if (EOS_Lobby_CopyLobbyDetailsHandleByInviteId(EOS_Platform_GetLobbyInterface(B.Platform), &Options, &Details) != EOS_Success) { return "none"; }
		EOS_LobbyDetails_CopyInfoOptions InfoOptions{ EOS_LOBBYDETAILS_COPYINFO_API_LATEST };
		EOS_LobbyDetails_Info* Info = nullptr;
		EOS_LobbyDetails_CopyInfo(Details, &InfoOptions, &Info);
		// The id is copied into a string before the info that owns it is released.
		const std::string Id = Info ? Info->LobbyId : "";
		EOS_LobbyDetails_Info_Release(Info);
		EOS_LobbyDetails_Release(Details);
		return Id;
	}), LobbyId) << "a closed lobby's invite keeps its copy";
	// Wrapped in a lambda because the same rejection is sent twice. It works although the lobby is
	// already closed: the first call removes the invite, and the second finds none under that id.
	auto Reject = [&] {
		return Call<EOS_Lobby_RejectInviteCallbackInfo>([&](void* Data, auto Callback) {
			B.Run([&] { EOS_Lobby_RejectInviteOptions Options{ EOS_LOBBY_REJECTINVITE_API_LATEST, InviteId.c_str(), B.User }; EOS_Lobby_RejectInvite(EOS_Platform_GetLobbyInterface(B.Platform), &Options, Data, Callback); });
		});
	};
	EXPECT_EQ(Reject(), EOS_Success);
	EXPECT_EQ(Reject(), EOS_NotFound);
}

TEST_F(FEOSSocialTest, AnInviteTheServiceNamesIsFoundByItsIdWhateverItsLetterCase)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	FEOSPlayer& B = AddPlayer(TEXT("B"));
	const std::string LobbyId = CreateLobby(A);
	// Has to come before SendInvite, since it names the next invite made. The mixed case is what
	// makes the lower-case lookup below a real test.
	Service().NameNextInvite(TEXT("Invite-OF-Ann"));
	ASSERT_EQ(SendInvite(A, LobbyId, B), EOS_Success);
	// SendInvite waits for A's answer only. This gives the invite time to reach B, which finds it
	// below without a QueryInvites call.
	Sim().RunFor(0.2);
	// The first spelling is the service's own, the second differs in letter case alone; both must
	// find the same invite.
	for (const char* Asked : { "Invite-OF-Ann", "invite-of-ann" })
	{
		// Adds the spelling in use to the failure text, since both rounds fail on the same line.
		SCOPED_TRACE(Asked);
		EXPECT_EQ(B.Run([&]() -> std::string {
			EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions Options{ EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYINVITEID_API_LATEST, Asked };
			EOS_HLobbyDetails Details = nullptr;
			if (EOS_Lobby_CopyLobbyDetailsHandleByInviteId(EOS_Platform_GetLobbyInterface(B.Platform), &Options, &Details) != EOS_Success) { return "none"; }
			EOS_LobbyDetails_Release(Details);
			return "found";
		}), "found");
	}
	// Lookup ignores case but must not change what is stored, so the id read back has to keep its
	// capitals.
	const std::string Pending = B.Run([&] {
		char Buffer[EOS_LOBBY_INVITEID_MAX_LENGTH + 1];
		int32_t Length = sizeof(Buffer);
		EOS_Lobby_GetInviteIdByIndexOptions At{ EOS_LOBBY_GETINVITEIDBYINDEX_API_LATEST, B.User, 0 };
		return EOS_Lobby_GetInviteIdByIndex(EOS_Platform_GetLobbyInterface(B.Platform), &At, Buffer, &Length) == EOS_Success ? std::string(Buffer) : std::string();
	});
	EXPECT_EQ(Pending, "Invite-OF-Ann") << "handed out as the service made it";
	// Rejecting with the id exactly as it was handed out ends the pending invite.
	EXPECT_EQ(Call<EOS_Lobby_RejectInviteCallbackInfo>([&](void* Data, auto Callback) {
		B.Run([&] { EOS_Lobby_RejectInviteOptions Options{ EOS_LOBBY_REJECTINVITE_API_LATEST, Pending.c_str(), B.User }; EOS_Lobby_RejectInvite(EOS_Platform_GetLobbyInterface(B.Platform), &Options, Data, Callback); });
	}), EOS_Success);
}

TEST_F(FEOSSocialTest, VoiceRoomsSendingReceivingAndDevices)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	FEOSPlayer& B = AddPlayer(TEXT("B"));
	// Four members at most, publicly advertised, and the last argument asks for a voice room.
	const std::string LobbyId = CreateLobby(A, 4, EOS_LPL_PUBLICADVERTISED, true);
	ASSERT_EQ(Join(B, LobbyId), EOS_Success);
	Sim().RunFor(0.2);
	// Still 1 after B has joined; a count of 2 would mean that A was also told of B's connection.
	EXPECT_EQ(A.Probe->Count(TEXT("RoomConnected")), 1);
	EXPECT_EQ(B.Probe->Count(TEXT("RoomConnected")), 1) << "each member is told of its own room only";
	// Sending, receiving, volume and participant updates below are all addressed by room name, not
	// by lobby id.
	const std::string Room = B.Run([&] {
		char Name[EOS_LOBBY_RTCROOMNAME_MAX_LENGTH];
		uint32_t Length = sizeof(Name);
		EOS_Lobby_GetRTCRoomNameOptions Options{ EOS_LOBBY_GETRTCROOMNAME_API_LATEST, LobbyId.c_str(), B.User };
		EXPECT_EQ(EOS_Lobby_GetRTCRoomName(EOS_Platform_GetLobbyInterface(B.Platform), &Options, Name, &Length), EOS_Success);
		return std::string(Name);
	});
	struct FParticipantEvents { std::vector<std::string> Seen; } BSeen;
	// The audio interface is reached through the RTC interface, and each player fetches its own
	// inside its own process.
	EOS_HRTCAudio BAudio = B.Run([&] { return EOS_RTC_GetAudioInterface(EOS_Platform_GetRTCInterface(B.Platform)); });
	EOS_HRTCAudio AAudio = A.Run([&] { return EOS_RTC_GetAudioInterface(EOS_Platform_GetRTCInterface(A.Platform)); });
	// B listens before A changes anything, so that "quiet disabled" is caught as the first entry.
	const EOS_NotificationId Participant = B.Run([&] {
		EOS_RTCAudio_AddNotifyParticipantUpdatedOptions Options{ EOS_RTCAUDIO_ADDNOTIFYPARTICIPANTUPDATED_API_LATEST, B.User, Room.c_str() };
		return EOS_RTCAudio_AddNotifyParticipantUpdated(BAudio, &Options, &BSeen, [](const EOS_RTCAudio_ParticipantUpdatedCallbackInfo* Info) {
			// Speaking and audio status are separate facts, so each entry records both, for
			// instance "speaking enabled".
			static_cast<FParticipantEvents*>(Info->ClientData)->Seen.push_back(std::string(Info->bSpeaking ? "speaking " : "quiet ") + (Info->AudioStatus == EOS_RTCAS_Enabled ? "enabled" : "disabled"));
		});
	});
	EXPECT_EQ(Call<EOS_RTCAudio_UpdateSendingCallbackInfo>([&](void* Data, auto Callback) {
		A.Run([&] { EOS_RTCAudio_UpdateSendingOptions Options{ EOS_RTCAUDIO_UPDATESENDING_API_LATEST, A.User, Room.c_str(), EOS_RTCAS_Disabled }; EOS_RTCAudio_UpdateSending(AAudio, &Options, Data, Callback); });
	}), EOS_Success);
	// The service sets this state directly, without a call by A. B's log must show it after A's
	// own change, and both are checked following one shared run.
	Service().SetParticipantState(FString(LobbyId), FString(A.UserText()), true, EOS_RTCAS_Enabled);
	Sim().RunFor(0.2);
	EXPECT_EQ(BSeen.Seen, (std::vector<std::string>{ "quiet disabled", "speaking enabled" }));
	EXPECT_EQ(Call<EOS_RTCAudio_UpdateReceivingCallbackInfo>([&](void* Data, auto Callback) {
		B.Run([&] { EOS_RTCAudio_UpdateReceivingOptions Options{ EOS_RTCAUDIO_UPDATERECEIVING_API_LATEST, B.User, Room.c_str(), nullptr, EOS_FALSE }; EOS_RTCAudio_UpdateReceiving(BAudio, &Options, Data, Callback); });
	}), EOS_Success);
	// The receiver comes first and the sender second: B no longer hears A, though B's request
	// named no participant.
	EXPECT_FALSE(Service().IsReceiving(FString(LobbyId), FString(B.UserText()), FString(A.UserText()))) << "a null participant means everyone";
	EXPECT_EQ(Call<EOS_RTCAudio_UpdateParticipantVolumeCallbackInfo>([&](void* Data, auto Callback) {
		// The SDK's volume range is 0 to 100, so 100.5 lies just outside it. The refusal arrives
		// through the callback like any other result.
		B.Run([&] { EOS_RTCAudio_UpdateParticipantVolumeOptions Options{ EOS_RTCAUDIO_UPDATEPARTICIPANTVOLUME_API_LATEST, B.User, Room.c_str(), A.User, 100.5f }; EOS_RTCAudio_UpdateParticipantVolume(BAudio, &Options, Data, Callback); });
	}), EOS_InvalidParameters);
	EXPECT_EQ(Call<EOS_RTCAudio_UpdateParticipantVolumeCallbackInfo>([&](void* Data, auto Callback) {
		B.Run([&] { EOS_RTCAudio_UpdateParticipantVolumeOptions Options{ EOS_RTCAUDIO_UPDATEPARTICIPANTVOLUME_API_LATEST, B.User, Room.c_str(), A.User, 75.0f }; EOS_RTCAudio_UpdateParticipantVolume(BAudio, &Options, Data, Callback); });
	}), EOS_Success);
	// Starts at 0 so that a value never filled in can't pass for 75. The volume is kept although
	// B's receiving is still switched off.
	float Volume = 0.0f;
	Service().IsReceiving(FString(LobbyId), FString(B.UserText()), FString(A.UserText()), &Volume);
	EXPECT_EQ(Volume, 75.0f);

	// Devices: the machine's lists with their default, read after the query, and a change trigger.
	Service().SetAudioDevices(TEXT("B"), { { TEXT("mic"), TEXT("Microphone"), true } }, { { TEXT("spk"), TEXT("Speakers"), true }, { TEXT("hp"), TEXT("Headphones"), false } });
	// As with friends, the query takes the list over and the count and copy calls then read it.
	// The devices were set for the process named "B", the name given to AddPlayer.
	EXPECT_EQ(Call<EOS_RTCAudio_OnQueryOutputDevicesInformationCallbackInfo>([&](void* Data, auto Callback) {
		B.Run([&] { EOS_RTCAudio_QueryOutputDevicesInformationOptions Options{ EOS_RTCAUDIO_QUERYOUTPUTDEVICESINFORMATION_API_LATEST }; EOS_RTCAudio_QueryOutputDevicesInformation(BAudio, &Options, Data, Callback); });
	}), EOS_Success);
	B.Run([&] {
		EOS_RTCAudio_GetOutputDevicesCountOptions Count{ EOS_RTCAUDIO_GETOUTPUTDEVICESCOUNT_API_LATEST };
		ASSERT_EQ(EOS_RTCAudio_GetOutputDevicesCount(BAudio, &Count), 2u);
		// Index 1 is the headphones, the second of two outputs and not the default, so this checks
		// the order and the flag together.
		EOS_RTCAudio_CopyOutputDeviceInformationByIndexOptions Options{ EOS_RTCAUDIO_COPYOUTPUTDEVICEINFORMATIONBYINDEX_API_LATEST, 1 };
		EOS_RTCAudio_OutputDeviceInformation* Info = nullptr;
		ASSERT_EQ(EOS_RTCAudio_CopyOutputDeviceInformationByIndex(BAudio, &Options, &Info), EOS_Success);
		EXPECT_STREQ(Info->DeviceId, "hp");
		EXPECT_EQ(Info->bDefaultDevice, EOS_FALSE);
		EOS_RTCAudio_OutputDeviceInformation_Release(Info);
	});
	// The callback counts through a pointer to this local, so its registration is removed before
	// the test returns.
	int32 Changes = 0;
	const EOS_NotificationId Devices = B.Run([&] {
		EOS_RTCAudio_AddNotifyAudioDevicesChangedOptions Options{ EOS_RTCAUDIO_ADDNOTIFYAUDIODEVICESCHANGED_API_LATEST };
		return EOS_RTCAudio_AddNotifyAudioDevicesChanged(BAudio, &Options, &Changes, [](const EOS_RTCAudio_AudioDevicesChangedCallbackInfo* Info) { ++*static_cast<int32*>(Info->ClientData); });
	});
	Service().TriggerAudioDevicesChanged(TEXT("B"));
	Sim().RunFor(0.2);
	// One trigger gives one call.
	EXPECT_EQ(Changes, 1);
	// Both registrations go while B is still in the room and their logs are still in scope.
	B.Run([&] {
		EOS_RTCAudio_RemoveNotifyAudioDevicesChanged(BAudio, Devices);
		EOS_RTCAudio_RemoveNotifyParticipantUpdated(BAudio, Participant);
	});
	EXPECT_EQ(Leave(B, LobbyId), EOS_Success);
	Sim().RunFor(0.2);
	// Leaving the lobby also takes B out of its voice room; B makes no separate call for that.
	EXPECT_EQ(B.Probe->Count(TEXT("RoomDisconnected")), 1);
	EXPECT_EQ(Leave(A, LobbyId), EOS_Success);
}

TEST_F(FEOSSocialTest, AchievementsSanctionsAndReports)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	FEOSPlayer& B = AddPlayer(TEXT("B"));
	// Left at its defaults except for the achievements, like the product that AddPlayer creates
	// its platforms with, so registering it applies to players already logged in.
	FEOSSimProduct Product;
	Product.AchievementIds = { TEXT("first_win") };
	Service().RegisterProduct(Product);
	// Returns the call's result instead of checking it, because the cases below expect different
	// ones.
	auto Unlock = [&](const char* Id) {
		return Call<EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo>([&](void* Data, auto Callback) {
			A.Run([&] {
				const char* Ids[] = { Id };
				EOS_Achievements_UnlockAchievementsOptions Options{ EOS_ACHIEVEMENTS_UNLOCKACHIEVEMENTS_API_LATEST, A.User, Ids, 1 };
				EOS_Achievements_UnlockAchievements(EOS_Platform_GetAchievementsInterface(A.Platform), &Options, Data, Callback);
			});
		});
	};
	EXPECT_EQ(Unlock("no_such"), EOS_NotFound);
	EXPECT_EQ(Unlock("first_win"), EOS_Success);
	EXPECT_EQ(Unlock("first_win"), EOS_Success) << "a repeat is harmless";
	// Neither the unknown id nor the repeat left a trace: three calls, one entry.
	EXPECT_EQ(Service().GetUnlockedAchievements(FString(A.UserText())), TArray<FString>{ TEXT("first_win") });

	// The last field is the expiry time. 0 means that the sanction never ends, while 2000 is
	// already in the past for the service.
	Service().SetSanctions(FString(B.UserText()), { { TEXT("RESTRICT_MATCHMAKING"), TEXT("ref-1"), 1000, 0 }, { TEXT("MUTE"), TEXT("ref-2"), 1000, 2000 } });
	EXPECT_EQ(Call<EOS_Sanctions_QueryActivePlayerSanctionsCallbackInfo>([&](void* Data, auto Callback) {
		// Here the target comes before the local user, the reverse of the friends calls: A asks
		// about B.
		A.Run([&] { EOS_Sanctions_QueryActivePlayerSanctionsOptions Options{ EOS_SANCTIONS_QUERYACTIVEPLAYERSANCTIONS_API_LATEST, B.User, A.User }; EOS_Sanctions_QueryActivePlayerSanctions(EOS_Platform_GetSanctionsInterface(A.Platform), &Options, Data, Callback); });
	}), EOS_Success);
	A.Run([&] {
		EOS_HSanctions Sanctions = EOS_Platform_GetSanctionsInterface(A.Platform);
		EOS_Sanctions_GetPlayerSanctionCountOptions Count{ EOS_SANCTIONS_GETPLAYERSANCTIONCOUNT_API_LATEST, B.User };
		// Two were set and one is active, so index 0 below is the only valid one and must be the
		// permanent sanction.
		ASSERT_EQ(EOS_Sanctions_GetPlayerSanctionCount(Sanctions, &Count), 1u) << "the expired one is not active";
		EOS_Sanctions_CopyPlayerSanctionByIndexOptions Options{ EOS_SANCTIONS_COPYPLAYERSANCTIONBYINDEX_API_LATEST, B.User, 0 };
		EOS_Sanctions_PlayerSanction* Sanction = nullptr;
		ASSERT_EQ(EOS_Sanctions_CopyPlayerSanctionByIndex(Sanctions, &Options, &Sanction), EOS_Success);
		EXPECT_STREQ(Sanction->Action, "RESTRICT_MATCHMAKING");
		EXPECT_EQ(Sanction->TimeExpires, 0);
		EOS_Sanctions_PlayerSanction_Release(Sanction);
	});

	// A reports B. Only the category varies, so a refusal can't come from the message or from the
	// JSON context.
	auto Report = [&](EOS_EPlayerReportsCategory Category) {
		return Call<EOS_Reports_SendPlayerBehaviorReportCompleteCallbackInfo>([&](void* Data, auto Callback) {
			A.Run([&] {
				EOS_Reports_SendPlayerBehaviorReportOptions Options{ EOS_REPORTS_SENDPLAYERBEHAVIORREPORT_API_LATEST, A.User, B.User, Category, "rude in chat", "{\"match\":1}" };
				EOS_Reports_SendPlayerBehaviorReport(EOS_Platform_GetReportsInterface(A.Platform), &Options, Data, Callback);
			});
		});
	};
	// The SDK's categories end at 7, so 8 is the first value past them.
	EXPECT_EQ(Report((EOS_EPlayerReportsCategory)8), EOS_InvalidParameters);
	EXPECT_EQ(Report(EOS_PRC_VerbalAbuse), EOS_Success);
	// One report after two calls shows that the refused one was not stored. ASSERT, since the
	// lines below read element 0.
	ASSERT_EQ(Service().GetReports().Num(), 1);
	EXPECT_EQ(Service().GetReports()[0].Category, (int32)EOS_PRC_VerbalAbuse);
	EXPECT_EQ(Service().GetReports()[0].Message, TEXT("rude in chat"));
	EXPECT_EQ(Service().GetReports()[0].Context, TEXT("{\"match\":1}"));
}
