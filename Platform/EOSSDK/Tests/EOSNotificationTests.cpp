// Notifications the tests trigger or that name several recipients: two local users on one platform,
// Connect's login notifications, the overlay's events, and the RTC room's connection and muted start.
#include "EOSTestFixture.h"

namespace
{
	// Passed to the SDK as client data, since its handlers are plain functions that cannot
	// capture. The lines are kept in order of arrival.
	struct FCounted
	{
		std::vector<std::string> Seen;
	};
}

TEST_F(FEOSTest, APlatformWithTwoLocalUsersGetsOneNotificationForEach)
{
	// Any ticket is accepted as the same Steam user, so the ticket text used below carries no
	// meaning.
	FSimSeams::SetSteamTicketValidator([](const FString&, const FString&) { return FSimSteamTicketCheck{ true, TEXT("76561198000000007"), TEXT("") }; });
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	FEOSPlayer& B = AddPlayer(TEXT("B"));
	// A second product user on A's platform, through a Steam ticket.
	FEOSAnswer Login;
	// No product user has this Steam credential yet, so the login's use is its continuance token,
	// which the next call turns into a second user on the same platform.
	A.Run([&] {
		EOS_Connect_Credentials Credentials{ EOS_CONNECT_CREDENTIALS_API_LATEST, "0A0B", EOS_ECT_STEAM_SESSION_TICKET };
		EOS_Connect_LoginOptions Options{ EOS_CONNECT_LOGIN_API_LATEST, &Credentials, nullptr };
		EOS_Connect_Login(EOS_Platform_GetConnectInterface(A.Platform), &Options, &Login, &EOSTestOnAnswer<EOS_Connect_LoginCallbackInfo>);
	});
	ASSERT_TRUE(Wait(Login));
	FEOSAnswer Created;
	A.Run([&] {
		EOS_Connect_CreateUserOptions Options{ EOS_CONNECT_CREATEUSER_API_LATEST, Login.Continuance };
		EOS_Connect_CreateUser(EOS_Platform_GetConnectInterface(A.Platform), &Options, &Created, &EOSTestOnAnswer<EOS_Connect_CreateUserCallbackInfo>);
	});
	ASSERT_TRUE(Wait(Created));
	// Shares A's process and platform and differs only in its user. It has no probe of its own:
	// A's probe listens on the platform and hears for both users.
	FEOSPlayer Second;
	Second.Process = A.Process;
	Second.Platform = A.Platform;
	Second.User = Created.ProductUser;
	EXPECT_EQ(A.Run([&] { return EOS_Connect_GetLoggedInUsersCount(EOS_Platform_GetConnectInterface(A.Platform)); }), 2);

	const std::string LobbyId = CreateLobby(B);
	ASSERT_EQ(Join(A, LobbyId), EOS_Success);
	ASSERT_EQ(Join(Second, LobbyId), EOS_Success);
	// The joins caused notifications too; clearing here leaves only those of the write.
	A.Probe->Clear();
	ASSERT_EQ(Write(B, LobbyId, { StringAttribute("tdc_map", "Dune") }), EOS_Success);
	Sim().RunFor(0.5);
	std::vector<std::string> Recipients;
	for (const FEOSSeen& Seen : A.Probe->Of(TEXT("LobbyUpdate"))) { Recipients.push_back(Seen.Recipient); }
	// Both lists are sorted because the order of the two notifications is not part of the rule.
	// Comparing whole lists still catches a recipient told twice or not at all.
	std::sort(Recipients.begin(), Recipients.end());
	std::vector<std::string> Expected{ A.UserText(), Second.UserText() };
	std::sort(Expected.begin(), Expected.end());
	EXPECT_EQ(Recipients, Expected);
	EXPECT_EQ(Leave(Second, LobbyId), EOS_Success);
	EXPECT_EQ(Leave(A, LobbyId), EOS_Success);
	EXPECT_EQ(Leave(B, LobbyId), EOS_Success);
}

// An expiring login is only a warning and leaves the user logged in; an ended login changes the
// status. The status is read after each event to keep the two apart.
TEST_F(FEOSTest, ConnectTellsOfAnExpiringAndAnEndedLogin)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	FCounted Seen;
	EOS_HConnect Connect = A.Connect();
	EOS_NotificationId Expiring = 0, Status = 0;
	A.Run([&] {
		EOS_Connect_AddNotifyAuthExpirationOptions ExpiringOptions{ EOS_CONNECT_ADDNOTIFYAUTHEXPIRATION_API_LATEST };
		Expiring = EOS_Connect_AddNotifyAuthExpiration(Connect, &ExpiringOptions, &Seen, [](const EOS_Connect_AuthExpirationCallbackInfo* Info) {
			static_cast<FCounted*>(Info->ClientData)->Seen.push_back("expiring " + FEOSSimTestUtil::ToString(Info->LocalUserId).ToStdString());
		});
		EOS_Connect_AddNotifyLoginStatusChangedOptions StatusOptions{ EOS_CONNECT_ADDNOTIFYLOGINSTATUSCHANGED_API_LATEST };
		Status = EOS_Connect_AddNotifyLoginStatusChanged(Connect, &StatusOptions, &Seen, [](const EOS_Connect_LoginStatusChangedCallbackInfo* Info) {
			// The states are written as numbers: 2 is EOS_LS_LoggedIn and 0 is EOS_LS_NotLoggedIn,
			// so a lost login reads "status 2>0".
			static_cast<FCounted*>(Info->ClientData)->Seen.push_back("status " + std::to_string((int32)Info->PreviousStatus) + ">" + std::to_string((int32)Info->CurrentStatus));
		});
	});
	Service().TriggerAuthExpiration(FString(A.UserText()));
	Sim().RunFor(0.2);
	EXPECT_EQ(A.Run([&] { return EOS_Connect_GetLoginStatus(Connect, A.User); }), EOS_LS_LoggedIn);
	Service().EndConnectLogin(FString(A.UserText()));
	Sim().RunFor(0.2);
	// The full list is compared, so the expiry must not have raised a status change of its own.
	EXPECT_EQ(Seen.Seen, (std::vector<std::string>{ "expiring " + A.UserText(), "status 2>0" }));
	EXPECT_EQ(A.Run([&] { return EOS_Connect_GetLoginStatus(Connect, A.User); }), EOS_LS_NotLoggedIn);
	A.Run([&] {
		// Both handlers hold a pointer to Seen, so they are removed before it goes out of scope.
		EOS_Connect_RemoveNotifyAuthExpiration(Connect, Expiring);
		EOS_Connect_RemoveNotifyLoginStatusChanged(Connect, Status);
	});
}

TEST_F(FEOSTest, TheOverlaysInviteAndJoinEventsResolveToTheirLobbies)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	FEOSPlayer& B = AddPlayer(TEXT("B"));
	const std::string LobbyId = CreateLobby(A, 4, EOS_LPL_JOINVIAPRESENCE);
	// Each handler fills its own field, which shows that an invite arrives with a lobby id and a
	// join with an event id that still has to be resolved.
	struct FEvents { std::string AcceptedLobby; uint64 UiEventId = 0; } Events;
	EOS_HLobby Lobby = B.Lobby();
	EOS_NotificationId Accepted = 0, JoinAccepted = 0;
	B.Run([&] {
		EOS_Lobby_AddNotifyLobbyInviteAcceptedOptions AcceptedOptions{ EOS_LOBBY_ADDNOTIFYLOBBYINVITEACCEPTED_API_LATEST };
		Accepted = EOS_Lobby_AddNotifyLobbyInviteAccepted(Lobby, &AcceptedOptions, &Events, [](const EOS_Lobby_LobbyInviteAcceptedCallbackInfo* Info) {
			static_cast<FEvents*>(Info->ClientData)->AcceptedLobby = Info->LobbyId;
		});
		EOS_Lobby_AddNotifyJoinLobbyAcceptedOptions JoinOptions{ EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST };
		JoinAccepted = EOS_Lobby_AddNotifyJoinLobbyAccepted(Lobby, &JoinOptions, &Events, [](const EOS_Lobby_JoinLobbyAcceptedCallbackInfo* Info) {
			static_cast<FEvents*>(Info->ClientData)->UiEventId = Info->UiEventId;
		});
	});
	ASSERT_EQ(SendInvite(A, LobbyId, B), EOS_Success);
	Sim().RunFor(0.2);
	// The overlay accepts an invite by its id, which B's platform knows only once the invite has
	// arrived, hence the run before this.
	const std::string InviteId = B.Run([&] {
		char Buffer[EOS_LOBBY_INVITEID_MAX_LENGTH + 1];
		int32_t Length = sizeof(Buffer);
		EOS_Lobby_GetInviteIdByIndexOptions Options{ EOS_LOBBY_GETINVITEIDBYINDEX_API_LATEST, B.User, 0 };
		EXPECT_EQ(EOS_Lobby_GetInviteIdByIndex(Lobby, &Options, Buffer, &Length), EOS_Success);
		return std::string(Buffer);
	});
	Service().AcceptInviteInOverlay(*B.Process, FString(B.UserText()), FString(InviteId));
	const uint64 EventId = Service().AcceptJoinInOverlay(*B.Process, FString(B.UserText()), FString(LobbyId));
	Sim().RunFor(0.2);
	EXPECT_EQ(Events.AcceptedLobby, LobbyId);
	// Zero would mean that no event was raised, and the checks below would then have nothing to
	// resolve.
	ASSERT_NE(EventId, 0u);
	EXPECT_EQ(Events.UiEventId, EventId);
	B.Run([&] {
		EOS_Lobby_CopyLobbyDetailsHandleByUiEventIdOptions Options{ EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYUIEVENTID_API_LATEST, EventId };
		EOS_HLobbyDetails Details = nullptr;
		// ASSERT is allowed here because the lambda returns void; a failure leaves the lambda and
		// not the test. The details are copied before the event is acknowledged.
		ASSERT_EQ(EOS_Lobby_CopyLobbyDetailsHandleByUiEventId(Lobby, &Options, &Details), EOS_Success);
		EOS_LobbyDetails_GetLobbyOwnerOptions OwnerOptions{ EOS_LOBBYDETAILS_GETLOBBYOWNER_API_LATEST };
		EXPECT_EQ(EOS_LobbyDetails_GetLobbyOwner(Details, &OwnerOptions), A.User);
		EOS_LobbyDetails_Release(Details);
		EOS_HUI UI = EOS_Platform_GetUIInterface(B.Platform);
		EOS_UI_AcknowledgeEventIdOptions Ack{ EOS_UI_ACKNOWLEDGEEVENTID_API_LATEST, EventId, EOS_Success };
		EXPECT_EQ(EOS_UI_AcknowledgeEventId(UI, &Ack), EOS_Success);
		// The first acknowledgement used the event up, so the same id is now unknown.
		EXPECT_EQ(EOS_UI_AcknowledgeEventId(UI, &Ack), EOS_NotFound);
		EOS_Lobby_RemoveNotifyLobbyInviteAccepted(Lobby, Accepted);
		EOS_Lobby_RemoveNotifyJoinLobbyAccepted(Lobby, JoinAccepted);
	});
	EXPECT_EQ(Join(B, LobbyId), EOS_Success) << "a presence lobby is joined by id";
	EXPECT_EQ(Leave(B, LobbyId), EOS_Success);
	EXPECT_EQ(Leave(A, LobbyId), EOS_Success);
}

TEST_F(FEOSTest, ARoomConnectionGoesToItsMemberAndAMutedStartSendsNothing)
{
	FEOSPlayer& A = AddPlayer(TEXT("A"));
	FEOSPlayer& B = AddPlayer(TEXT("B"));
	// The last argument gives both lobbies an RTC room. The second lobby is there to show what the
	// filter leaves out and how a join without the muted start behaves.
	const std::string LobbyId = CreateLobby(A, 4, EOS_LPL_PUBLICADVERTISED, true);
	const std::string Other = CreateLobby(A, 4, EOS_LPL_PUBLICADVERTISED, true);
	// B listens only for the first lobby's room, and reads the room's name in its handler.
	struct FRoomSeen : FCounted { EOS_HLobby Lobby = nullptr; } Seen;
	Seen.Lobby = B.Lobby();
	const EOS_NotificationId Filtered = B.Run([&] {
		EOS_Lobby_AddNotifyRTCRoomConnectionChangedOptions Options{ EOS_LOBBY_ADDNOTIFYRTCROOMCONNECTIONCHANGED_API_LATEST, LobbyId.c_str(), nullptr };
		return EOS_Lobby_AddNotifyRTCRoomConnectionChanged(Seen.Lobby, &Options, &Seen, [](const EOS_Lobby_RTCRoomConnectionChangedCallbackInfo* Info) {
			FRoomSeen& Self = *static_cast<FRoomSeen*>(Info->ClientData);
			char Name[EOS_LOBBY_RTCROOMNAME_MAX_LENGTH];
			uint32_t Length = sizeof(Name);
			EOS_Lobby_GetRTCRoomNameOptions Options{ EOS_LOBBY_GETRTCROOMNAME_API_LATEST, Info->LobbyId, Info->LocalUserId };
			// The name is asked for inside the callback, while the join is still unanswered, so "
			// named" proves that the room is usable as soon as it is announced.
			const bool bNamed = EOS_Lobby_GetRTCRoomName(Self.Lobby, &Options, Name, &Length) == EOS_Success;
			Self.Seen.push_back(std::string(Info->LobbyId) + (Info->bIsConnected ? " connected" : " disconnected") + (bNamed ? " named" : ""));
		});
	});
	// The join's own answer is held back, so the room's notification is the first B hears of the join.
	Faults().Hold(TEXT("EOS_Lobby_JoinLobbyById"), B.Process);
	FEOSAnswer Joined;
	B.Run([&] {
		// The final EOS_TRUE starts the microphone muted; the two EOS_FALSE before it leave manual
		// audio input and output off.
		EOS_Lobby_LocalRTCOptions RTC{ EOS_LOBBY_LOCALRTCOPTIONS_API_LATEST, 0, EOS_FALSE, EOS_FALSE, EOS_TRUE };
		EOS_Lobby_JoinLobbyByIdOptions Options{ EOS_LOBBY_JOINLOBBYBYID_API_LATEST, LobbyId.c_str(), B.User, EOS_FALSE, &RTC, EOS_FALSE, 0 };
		EOS_Lobby_JoinLobbyById(EOS_Platform_GetLobbyInterface(B.Platform), &Options, &Joined, &EOSTestOnAnswer<EOS_Lobby_JoinLobbyByIdCallbackInfo>);
	});
	Sim().RunFor(0.5);
	// The join has had time to finish, yet its callback has not run, so the hold worked.
	EXPECT_EQ(Joined.Calls, 0);
	Faults().Release(TEXT("EOS_Lobby_JoinLobbyById"), B.Process);
	ASSERT_TRUE(Wait(Joined));
	ASSERT_EQ(Join(B, Other), EOS_Success);
	Sim().RunFor(0.2);
	// One line although B is in two rooms by now: the second lobby's connection did not pass the
	// filter.
	EXPECT_EQ(Seen.Seen, std::vector<std::string>{ LobbyId + " connected named" }) << "the handler reads the room it was told of";
	EXPECT_EQ(Service().GetSendingStatus(FString(LobbyId), FString(B.UserText())), EOS_RTCAS_Disabled);
	// The second join asked for no muted start, so B sends there. Being muted belongs to one room
	// and not to the user.
	EXPECT_EQ(Service().GetSendingStatus(FString(Other), FString(B.UserText())), EOS_RTCAS_Enabled);
	EXPECT_EQ(A.Probe->Count(TEXT("RoomConnected")), 2) << "A was told of its own rooms only";
	ASSERT_EQ(Kick(A, LobbyId, B), EOS_Success);
	Sim().RunFor(0.2);
	// There is no " named" this time: after the kick, B can no longer read the name of the room it
	// lost.
	EXPECT_EQ(Seen.Seen.back(), LobbyId + " disconnected");
	B.Run([&] { EOS_Lobby_RemoveNotifyRTCRoomConnectionChanged(EOS_Platform_GetLobbyInterface(B.Platform), Filtered); });
	for (const std::string& Id : { LobbyId, Other })
	{
		// The results are not checked, because B was already kicked from the first lobby and has
		// nothing to leave there.
		Leave(B, Id);
		Leave(A, Id);
	}
}
