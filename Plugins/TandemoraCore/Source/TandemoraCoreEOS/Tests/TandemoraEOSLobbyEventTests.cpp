// What reaches the core from lobby notifications: members whose names come late, chat over the
// member attribute, and invites live, pending, stale and accepted in the overlay.
#include "HAL/PlatformTime.h"
#include "SimSeams.h"
#include "TandemoraEOSAttributes.h"
#include "TandemoraEOSTestPlayers.h"

namespace
{
	FString CreateAndJoin(FEOSTestPlayers& Players, int32 Joiners)
	{
		for (int32 Index = 0; Index <= Joiners; ++Index)
		{
			EXPECT_TRUE(Players.LogIn(Index).IsSuccess());
		}
		const FString LobbyId = Players.CreateLobby(0).LobbyId;
		for (int32 Index = 1; Index <= Joiners; ++Index)
		{
			FTandemoraError Error;
			Players.JoinLobby(Index, LobbyId, &Error);
			EXPECT_TRUE(Error.IsSuccess()) << *Error.Message;
		}
		Players.RunFor(1.0);
		return LobbyId;
	}

	FTandemoraError Chat(FEOSTestPlayers& Players, int32 Index, const FString& Message)
	{
		return Players.Call(Index, [&](FTandemoraErrorCallback Done) { Players.Core(Index)->SendChatMessage(Message, MoveTemp(Done)); });
	}

	/** Joins by the backend alone, so the member's name attribute is written only when the test says. */
	void JoinWithoutName(FEOSTestPlayers& Players, int32 Index, const FString& LobbyId)
	{
		Players.Run(Index, [&]
		{
			FTandemoraEOSState& State = Players.State(Index);
			EOS_Lobby_JoinLobbyByIdOptions Options = {};
			Options.ApiVersion = 3;
			const std::string Id = TCHAR_TO_UTF8(*LobbyId);
			Options.LobbyId = Id.c_str();
			Options.LocalUserId = State.LocalProductUserId;
			EOS_Lobby_JoinLobbyById(EOS_Platform_GetLobbyInterface(State.PlatformHandle), &Options, nullptr, [](const EOS_Lobby_JoinLobbyByIdCallbackInfo*) {});
		});
	}

	/** Player 0's lobby, with an invite to it that player 1, logged out, finds pending at its next login. */
	FString InviteWhileLoggedOut(FEOSTestPlayers& Players)
	{
		const FString LobbyId = CreateAndJoin(Players, 0);
		EXPECT_TRUE(Players.LogIn(1).IsSuccess());
		FTandemoraUserId Invitee;
		Invitee.ProductUserId = Players.Puid(1);
		Players.Run(1, [&] { Players.Core(1)->Logout(); });
		EXPECT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SendInvite(LobbyId, Invitee, MoveTemp(Done)); }).IsSuccess());
		return LobbyId;
	}

	void WriteName(FEOSTestPlayers& Players, int32 Index, const FString& LobbyId, const FString& Name)
	{
		FTandemoraAttributeMap Member;
		FTandemoraAttribute Value;
		Value.StringValue = Name;
		Member.Add(TandemoraEOSKeys::Name, Value);
		Players.Call(Index, [&](FTandemoraErrorCallback Done) { Players.State(Index).WriteEOSLobbyAttributes(LobbyId, FTandemoraAttributeMap(), Member, MoveTemp(Done)); });
	}
}

TEST(TandemoraEOSLobbyEvents, MembersWhoseNameComesLateAreAnnouncedOnce)
{
	FEOSTestPlayers Players(2);
	const FString LobbyId = CreateAndJoin(Players, 0);
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());

	// Joined before the name: one announcement, when the name shows.
	Players.Events(0).Clear();
	JoinWithoutName(Players, 1, LobbyId);
	Players.RunFor(1.0);
	EXPECT_EQ(Players.Events(0).Count(TEXT("MemberJoined")), 0);
	WriteName(Players, 1, LobbyId, TEXT("Late Name"));
	Players.RunFor(1.0);
	EXPECT_EQ(Players.Events(0).Count(TEXT("MemberJoined")), 1);
	Players.RunFor(6.0);
	EXPECT_EQ(Players.Events(0).Count(TEXT("MemberJoined")), 1);

	// Never named: announced once, five seconds after the join.
	Players.Call(1, [&](FTandemoraErrorCallback Done) { Players.Backend(1)->LeaveLobby(LobbyId, MoveTemp(Done)); });
	Players.RunFor(1.0);
	Players.Events(0).Clear();
	JoinWithoutName(Players, 1, LobbyId);
	Players.RunFor(4.0);
	EXPECT_EQ(Players.Events(0).Count(TEXT("MemberJoined")), 0);
	Players.RunFor(2.0);
	EXPECT_EQ(Players.Events(0).Count(TEXT("MemberJoined")), 1);

	// Joined and gone again within five seconds: neither.
	Players.Call(1, [&](FTandemoraErrorCallback Done) { Players.Backend(1)->LeaveLobby(LobbyId, MoveTemp(Done)); });
	Players.RunFor(1.0);
	Players.Events(0).Clear();
	JoinWithoutName(Players, 1, LobbyId);
	Players.RunFor(1.0);
	Players.Call(1, [&](FTandemoraErrorCallback Done) { Players.Backend(1)->LeaveLobby(LobbyId, MoveTemp(Done)); });
	Players.RunFor(6.0);
	EXPECT_EQ(Players.Events(0).Count(TEXT("MemberJoined")), 0);
	EXPECT_EQ(Players.Events(0).Count(TEXT("MemberLeft")), 0);
}

TEST(TandemoraEOSLobbyEvents, ChatOverTheMemberAttribute)
{
	FEOSTestPlayers Players(3);
	const FString LobbyId = CreateAndJoin(Players, 1);
	Players.Events(1).Clear();
	Players.Events(0).Clear();

	// Two equal messages both arrive; a message with a colon arrives whole.
	const int64 FirstSendSeconds = Players.Run(0, [] { return FDateTime::UtcNow().ToUnixTimestamp(); });
	ASSERT_TRUE(Chat(Players, 0, TEXT("hello")).IsSuccess());
	Players.RunFor(0.5);
	ASSERT_TRUE(Chat(Players, 0, TEXT("hello")).IsSuccess());
	Players.RunFor(0.5);
	ASSERT_TRUE(Chat(Players, 0, TEXT("a:b")).IsSuccess());
	Players.RunFor(1.0);
	const FString Prefix = FString::Printf(TEXT("Chat %s %s "), *LobbyId, *Players.Puid(0));
	EXPECT_EQ(Players.Events(1).Matching(TEXT("Chat")), TArray<FString>({ Prefix + TEXT("hello"), Prefix + TEXT("hello"), Prefix + TEXT("a:b") }));
	// The sender's own value raises nothing from the backend (the core raises its own message).
	EXPECT_EQ(Players.Events(0).Count(TEXT("Chat")), 3);

	// Numbers start at the UTC seconds times 1000, plus one.
	EXPECT_EQ(Players.State(0).ChatSequence, FirstSendSeconds * 1000 + 3);

	// A late joiner gets no earlier message.
	FTandemoraError Error;
	Players.LogIn(2);
	Players.JoinLobby(2, LobbyId, &Error);
	Players.RunFor(1.0);
	EXPECT_EQ(Players.Events(2).Count(TEXT("Chat")), 0);

	// A refused value fails the send, and the core raises nothing.
	Players.Events(0).Clear();
	Players.Run(0, [] { FSimulation::Get()->GetFaults().FailCall(TEXT("EOS_LobbyModification_AddMemberAttribute"), 1); });
	const FTandemoraError Refused = Chat(Players, 0, TEXT("lost"));
	EXPECT_FALSE(Refused.IsSuccess());
	EXPECT_TRUE(Refused.Message.StartsWith(TEXT("AddMemberAttribute: "))) << *Refused.Message;
	Players.RunFor(1.0);
	EXPECT_EQ(Players.Events(0).Count(TEXT("Chat")), 0);
	EXPECT_EQ(Players.Events(1).Count(TEXT("Chat")), 3);
}

TEST(TandemoraEOSLobbyEvents, InvitesLivePendingStaleAndFromTheOverlay)
{
	FEOSTestPlayers Players(3);
	const FString LobbyId = CreateAndJoin(Players, 1);
	ASSERT_TRUE(Players.LogIn(2).IsSuccess());
	FTandemoraUserId Invitee;
	Invitee.ProductUserId = Players.Puid(2);

	// Live: raised once, from the sender, with the sender's platform ids.
	ASSERT_TRUE(Players.Call(1, [&](FTandemoraErrorCallback Done) { Players.Backend(1)->SendInvite(LobbyId, Invitee, MoveTemp(Done)); }).IsSuccess());
	Players.RunFor(1.0);
	const TArray<FString> Live = Players.Events(2).Matching(TEXT("Invite"));
	ASSERT_EQ(Live.Num(), 1);
	EXPECT_TRUE(Live[0].Contains(Players.Puid(1)));
	ASSERT_EQ(Players.State(2).InviteLobbies.Num(), 1);
	// The same invite seen again (the pending query finds it) raises nothing.
	Players.Run(2, [&] { Players.Backend(2)->QueryPendingInvites(); });
	Players.RunFor(1.0);
	EXPECT_EQ(Players.Events(2).Count(TEXT("Invite")), 1);

	// Sent by a member while logged out: the service names no sender, so the invite shown after the
	// login names none either, not the lobby's owner.
	Players.Run(2, [&] { Players.Core(2)->Logout(); });
	Players.Events(2).Clear();
	Players.State(2).InviteLobbies.Empty();
	FTandemoraUserId Again = Invitee;
	ASSERT_TRUE(Players.Call(1, [&](FTandemoraErrorCallback Done) { Players.Backend(1)->SendInvite(LobbyId, Again, MoveTemp(Done)); }).IsSuccess());
	Players.RunFor(1.0);
	EXPECT_EQ(Players.Events(2).Count(TEXT("Invite")), 0);
	ASSERT_TRUE(Players.LogIn(2).IsSuccess());
	Players.RunFor(2.0);
	const TArray<FString> Pending = Players.Events(2).Matching(TEXT("Invite"));
	ASSERT_GE(Pending.Num(), 1);
	EXPECT_EQ(Pending.Last(), FString::Printf(TEXT("Invite %s "), *LobbyId));

	// An invite accepted in the overlay asks the core for a join.
	TArray<FString> InviteIds;
	Players.State(2).InviteLobbies.GetKeys(InviteIds);
	ASSERT_GE(InviteIds.Num(), 1);
	Players.Events(2).Clear();
	FEOSSimService::Get().AcceptInviteInOverlay(Players.Process(2), Players.Puid(2), InviteIds[0]);
	Players.RunFor(1.0);
	EXPECT_EQ(Players.Events(2).Count(TEXT("JoinRequested")), 1);
	EXPECT_TRUE(Players.Process(2).LogContains(FString::Printf(TEXT("EOS lobby invite for lobby %s accepted in the Epic overlay"), *LobbyId)));

	// Rejecting forgets every invite of the lobby.
	const int32 Held = Players.State(2).InviteLobbies.Num();
	EXPECT_GE(Held, 2);
	const int32 RejectsBefore = Players.CountCalls(2, TEXT("EOS_Lobby_RejectInvite"));
	Players.Run(2, [&] { Players.Backend(2)->RejectInvite(LobbyId); });
	EXPECT_EQ(Players.State(2).InviteLobbies.Num(), 0);
	EXPECT_EQ(Players.CountCalls(2, TEXT("EOS_Lobby_RejectInvite")) - RejectsBefore, Held);

	// Overlay: an accepted invite and an accepted join both ask the core for a join.
	Players.Events(2).Clear();
	FEOSSimService::Get().AcceptJoinInOverlay(Players.Process(2), Players.Puid(2), LobbyId);
	Players.RunFor(1.0);
	EXPECT_EQ(Players.CountCalls(2, TEXT("EOS_UI_AcknowledgeEventId")), 1);
	EXPECT_GE(Players.Events(2).Count(TEXT("JoinRequested")), 1);
}

TEST(TandemoraEOSLobbyEvents, APendingInviteToAClosedLobbyIsRejectedNotRaised)
{
	FEOSTestPlayers Players(2);
	const FString LobbyId = InviteWhileLoggedOut(Players);
	Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Core(0)->LeaveLobby(MoveTemp(Done)); });
	Players.RunFor(1.0);
	ASSERT_FALSE(FEOSSimService::Get().IsLobbyOpen(LobbyId));
	Players.Events(1).Clear();
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	Players.RunFor(2.0);
	EXPECT_EQ(Players.Events(1).Count(TEXT("Invite")), 0);
	EXPECT_EQ(Players.CountCalls(1, TEXT("EOS_Lobby_RejectInvite")), 1);
	EXPECT_TRUE(Players.Process(1).LogContains(TEXT("its lobby is gone")));
}

TEST(TandemoraEOSLobbyEvents, TwoBackendsOnOnePlatformOnlyHearTheirOwnUser)
{
	FEOSTestPlayers Players(2);
	const FString LobbyId = CreateAndJoin(Players, 0);
	// A second backend on player 1's platform, logged in as another Connect user.
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	UTandemoraBackend_EOS* Second = Players.AddBackend(0);
	FTandemoraExternalToken Steam;
	Steam.Platform = ETandemoraPlatform::Steam;
	Steam.Token = TEXT("BEEF");
	FSimSeams::SetSteamTicketValidator([](const FString&, const FString&) { FSimSteamTicketCheck Check; Check.bValid = true; Check.SteamId = TEXT("76561198000000099"); return Check; });
	const TOptional<TPair<FTandemoraError, FTandemoraUserId>> SecondLogin = Players.LoginBackend(0, Second, Steam);
	ASSERT_TRUE(SecondLogin.IsSet() && SecondLogin->Key.IsSuccess());
	ASSERT_NE(SecondLogin->Value.ProductUserId, Players.Puid(0));
	// An invite to the second user reaches only the second backend.
	FTandemoraUserId Invitee;
	Invitee.ProductUserId = SecondLogin->Value.ProductUserId;
	ASSERT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SendInvite(LobbyId, Invitee, MoveTemp(Done)); }).IsSuccess());
	Players.RunFor(1.0);
	EXPECT_EQ(Players.State(0).InviteLobbies.Num(), 0);
	EXPECT_EQ(Second->GetEOSState()->InviteLobbies.Num(), 1);
	// A member joining the first user's lobby is news to the first backend only.
	Players.Events(0).Clear();
	FTandemoraError Error;
	Players.JoinLobby(1, LobbyId, &Error);
	Players.RunFor(1.0);
	EXPECT_EQ(Players.Events(0).Count(TEXT("MemberJoined")), 1);
	// A notification that names no recipient is news to neither.
	Players.Run(0, [&]
	{
		for (const UTandemoraBackend_EOS* Backend : { Players.Backend(0), Second })
		{
			EXPECT_FALSE(Backend->IsNotificationForLocalUser(nullptr));
			EXPECT_FALSE(Backend->IsNotificationForLocalEpicAccount(nullptr));
			EXPECT_TRUE(Backend->IsNotificationForLocalUser(Backend->GetEOSState()->LocalProductUserId));
		}
		EXPECT_FALSE(Second->IsNotificationForLocalUser(Players.State(0).LocalProductUserId));
	});
	Players.Run(0, [&] { Second->Deinitialize(); });
}

TEST(TandemoraEOSLobbyEvents, ABackendGoneWithoutDeinitializeLeavesNoRegistrationOnASharedPlatform)
{
	FEOSTestPlayers Players(2);
	const FString LobbyId = CreateAndJoin(Players, 0);
	UTandemoraBackend_EOS* Second = Players.AddBackend(0);
	FTandemoraExternalToken Device;
	Device.Platform = ETandemoraPlatform::DeviceId;
	const TOptional<TPair<FTandemoraError, FTandemoraUserId>> SecondLogin = Players.LoginBackend(0, Second, Device);
	ASSERT_TRUE(SecondLogin.IsSet() && SecondLogin->Key.IsSuccess());
	const int32 RemovalsBefore = Players.CountCalls(0, TEXT("EOS_Lobby_RemoveNotifyLobbyUpdateReceived"));
	Players.Run(0, [&]
	{
		Second->MarkAsGarbage();
		Second->ConditionalBeginDestroy();
	});
	Players.RunFor(1.0);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Lobby_RemoveNotifyLobbyUpdateReceived")), RemovalsBefore + 1);
	EXPECT_EQ(Players.CountCalls(0, TEXT("EOS_Lobby_RemoveNotifyLobbyMemberStatusReceived")), 1);
	// The platform goes on: the first backend still hears its lobby.
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	Players.Events(0).Clear();
	FTandemoraError Error;
	Players.JoinLobby(1, LobbyId, &Error);
	Players.RunFor(1.0);
	EXPECT_EQ(Players.Events(0).Count(TEXT("MemberJoined")), 1);
}

TEST(TandemoraEOSLobbyEvents, TheHandledInvitesAreBoundedAndForgetTheOldestFirst)
{
	// Another player may send any number of invites; the record keeps the newest hundred.
	constexpr int32 Kept = 100;
	FEOSTestPlayers Players(2);
	const FString LobbyId = CreateAndJoin(Players, 0);
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	FTandemoraUserId Invitee;
	Invitee.ProductUserId = Players.Puid(1);
	TArray<FString> Seen;
	for (int32 Sent = 0; Sent < Kept + 20; ++Sent)
	{
		ASSERT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SendInvite(LobbyId, Invitee, MoveTemp(Done)); }).IsSuccess());
		Players.RunFor(0.2);
		for (const TPair<FString, FString>& Entry : Players.State(1).InviteLobbies)
		{
			Seen.AddUnique(Entry.Key);
		}
	}
	ASSERT_EQ(Seen.Num(), Kept + 20);
	ASSERT_EQ(Players.State(1).InviteLobbies.Num(), Kept);
	for (int32 Index = 0; Index < Seen.Num(); ++Index)
	{
		EXPECT_EQ(Players.State(1).InviteLobbies.Contains(Seen[Index]), Index >= 20) << Index;
	}
}

TEST(TandemoraEOSLobbyEvents, AJoinRejectsTheInvitesHeldForItsLobby)
{
	FEOSTestPlayers Players(2);
	const FString LobbyId = CreateAndJoin(Players, 0);
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	FTandemoraUserId Invitee;
	Invitee.ProductUserId = Players.Puid(1);
	ASSERT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SendInvite(LobbyId, Invitee, MoveTemp(Done)); }).IsSuccess());
	Players.RunFor(1.0);
	ASSERT_EQ(Players.State(1).InviteLobbies.Num(), 1);
	FTandemoraError Error;
	Players.JoinLobby(1, LobbyId, &Error);
	ASSERT_TRUE(Error.IsSuccess());
	EXPECT_EQ(Players.CountCalls(1, TEXT("EOS_Lobby_RejectInvite")), 1);
	// The record stays, so the invite is never raised again.
	EXPECT_EQ(Players.State(1).InviteLobbies.Num(), 1);
}

TEST(TandemoraEOSLobbyEvents, AJoinerIsNeverAnnouncedToItself)
{
	// Through the service, and with a JOINED about itself handed to the backend as a service might send it.
	for (const bool bOwnJoinedArrives : { false, true })
	{
		SCOPED_TRACE(bOwnJoinedArrives ? TEXT("its own JOINED arrives") : TEXT("through the service"));
		FEOSTestPlayers Players(2);
		const FString LobbyId = CreateAndJoin(Players, 0);
		ASSERT_TRUE(Players.LogIn(1).IsSuccess());
		Players.Events(0).Clear();
		Players.Events(1).Clear();
		FTandemoraError Error;
		Players.JoinLobby(1, LobbyId, &Error);
		ASSERT_TRUE(Error.IsSuccess()) << *Error.Message;
		if (bOwnJoinedArrives)
		{
			Players.Run(1, [&] { Players.Backend(1)->OnLobbyMemberStatusReceived(LobbyId, Players.Puid(1), EOS_LMS_JOINED); });
		}
		Players.RunFor(6.0);
		EXPECT_EQ(Players.Events(1).Count(TEXT("MemberJoined")), 0);
		EXPECT_EQ(Players.State(1).PendingMemberJoins.Num(), 0);
		EXPECT_EQ(Players.Events(0).Count(TEXT("MemberJoined")), 1);
	}
}

TEST(TandemoraEOSLobbyEvents, APendingJoinEndsWithTheLocalPlayersLeave)
{
	// Player 1 leaves while player 2's nameless join is pending, player 2 leaves, player 1 comes back:
	// player 2 is not announced. Also when the leaver's own LEFT is slow to come.
	for (const bool bOwnLeftHeld : { false, true })
	{
		SCOPED_TRACE(bOwnLeftHeld ? TEXT("own LEFT held back") : TEXT("own LEFT delivered"));
		FEOSTestPlayers Players(3);
		const FString LobbyId = CreateAndJoin(Players, 1);
		ASSERT_TRUE(Players.LogIn(2).IsSuccess());
		JoinWithoutName(Players, 2, LobbyId);
		Players.RunFor(0.5);
		ASSERT_EQ(Players.State(1).PendingMemberJoins.Num(), 1);
		if (bOwnLeftHeld)
		{
			Players.Run(1, [] { FSimulation::Get()->GetFaults().Hold(TEXT("EOS_Lobby_AddNotifyLobbyMemberStatusReceived"), FSimProcess::Current()); });
		}
		ASSERT_TRUE(Players.Call(1, [&](FTandemoraErrorCallback Done) { Players.Core(1)->LeaveLobby(MoveTemp(Done)); }).IsSuccess());
		EXPECT_EQ(Players.State(1).PendingMemberJoins.Num(), 0);
		Players.Call(2, [&](FTandemoraErrorCallback Done) { Players.Backend(2)->LeaveLobby(LobbyId, MoveTemp(Done)); });
		Players.Events(1).Clear();
		FTandemoraError Error;
		Players.JoinLobby(1, LobbyId, &Error);
		ASSERT_TRUE(Error.IsSuccess()) << *Error.Message;
		Players.RunFor(6.0);
		EXPECT_EQ(Players.Events(1).Count(TEXT("MemberJoined")), 0) << *FString::Join(Players.Events(1).Matching(TEXT("MemberJoined")), TEXT(", "));
		Players.Run(1, [] { FSimulation::Get()->GetFaults().ClearAll(); });
	}
}

TEST(TandemoraEOSLobbyEvents, APendingJoinIsAnnouncedOnlyForTheLobbyItsEntryStillNames)
{
	// Player 1 joins player 0's first lobby without a name and leaves it; player 0 moves to player 2's
	// lobby, where player 1 joins again without a name. The first join's five seconds end first: they
	// announce nothing, and take nothing from the second join, which is announced after its own five.
	FEOSTestPlayers Players(3);
	for (int32 Index = 0; Index < 3; ++Index)
	{
		ASSERT_TRUE(Players.LogIn(Index).IsSuccess());
	}
	const FString First = Players.CreateLobby(0).LobbyId;
	const FString Second = Players.CreateLobby(2).LobbyId;
	const auto Now = [&] { return Players.Run(0, [] { return FPlatformTime::Seconds(); }); };
	const double FirstJoin = Now();
	JoinWithoutName(Players, 1, First);
	Players.RunFor(0.3);
	ASSERT_EQ(Players.State(0).PendingMemberJoins.FindRef(Players.Puid(1)), First);
	Players.Call(1, [&](FTandemoraErrorCallback Done) { Players.Backend(1)->LeaveLobby(First, MoveTemp(Done)); });
	Players.RunFor(0.3);
	ASSERT_TRUE(Players.State(0).PendingMemberJoins.IsEmpty());
	ASSERT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Core(0)->LeaveLobby(MoveTemp(Done)); }).IsSuccess());
	FTandemoraError Error;
	Players.JoinLobby(0, Second, &Error);
	ASSERT_TRUE(Error.IsSuccess()) << *Error.Message;
	Players.Events(0).Clear();
	const double SecondJoin = Now();
	JoinWithoutName(Players, 1, Second);
	Players.RunFor(0.3);
	ASSERT_EQ(Players.State(0).PendingMemberJoins.FindRef(Players.Puid(1)), Second);
	ASSERT_LT(SecondJoin - FirstJoin, 4.0) << "the first join's wait must end while the second one's runs";

	Players.RunFor(FirstJoin + 5.5 - Now());
	EXPECT_EQ(Players.Events(0).Count(TEXT("MemberJoined")), 0);
	EXPECT_EQ(Players.State(0).PendingMemberJoins.FindRef(Players.Puid(1)), Second);
	Players.RunFor(SecondJoin + 5.5 - Now());
	EXPECT_EQ(Players.Events(0).Matching(TEXT("MemberJoined")), TArray<FString>({ FString::Printf(TEXT("MemberJoined %s %s"), *Second, *Players.Puid(1)) }));
}

TEST(TandemoraEOSLobbyEvents, AMemberThatLeftIsReportedWithTheRecordTheCoreHeld)
{
	// However it went, the fresh copy of the lobby no longer lists it: the record is the core's.
	enum class EGone { Left, Disconnected, Kicked };
	for (const EGone How : { EGone::Left, EGone::Disconnected, EGone::Kicked })
	{
		SCOPED_TRACE(How == EGone::Left ? "left" : How == EGone::Disconnected ? "disconnected" : "kicked");
		FEOSTestPlayers Players(2);
		const FString LobbyId = CreateAndJoin(Players, 1);
		const FString Member = Players.Puid(1);
		const FTandemoraLobbyMember Held = Players.Run(0, [&]
		{
			const FTandemoraLobby Lobby = Players.Core(0)->GetCurrentLobby();
			const FTandemoraLobbyMember* Found = Lobby.Members.FindByPredicate([&](const FTandemoraLobbyMember& M) { return M.UserId.ProductUserId == Member; });
			return Found ? *Found : FTandemoraLobbyMember();
		});
		ASSERT_FALSE(Held.DisplayName.IsEmpty());
		Players.Events(0).Clear();
		switch (How)
		{
		case EGone::Left:
			ASSERT_TRUE(Players.Call(1, [&](FTandemoraErrorCallback Done) { Players.Core(1)->LeaveLobby(MoveTemp(Done)); }).IsSuccess());
			break;
		case EGone::Disconnected:
			FEOSSimService::Get().DisconnectMember(LobbyId, Member);
			break;
		case EGone::Kicked:
		{
			const FTandemoraError Kicked = Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Core(0)->KickMember(Held.UserId, MoveTemp(Done)); });
			ASSERT_TRUE(Kicked.IsSuccess()) << *Kicked.Message;
			break;
		}
		}
		Players.RunFor(1.0);
		const TArray<FTandemoraLobbyMember>& Left = Players.Events(0).Log->LeftMembers;
		ASSERT_EQ(Left.Num(), 1);
		EXPECT_EQ(Left[0].UserId.ProductUserId, Member);
		EXPECT_EQ(Left[0].DisplayName, Held.DisplayName);
		EXPECT_EQ(Left[0].UserId.Platform, Held.UserId.Platform);
		EXPECT_EQ(Left[0].UserId.PlatformUserId, Held.UserId.PlatformUserId);
	}
}

TEST(TandemoraEOSLobbyEvents, APendingInviteIsRaisedOnlyWhileItsLobbyHasMembersAndAnOwner)
{
	// The search that checks the invite's lobby at login answers with the lobby as it is, or caught
	// in passing with no owner or with nobody in it: then the invite is rejected, never raised.
	struct FCase
	{
		const char* Name;
		const TCHAR* Fault;
		bool bRaised;
	};
	const FCase Cases[] = {
		{ "members and an owner", nullptr, true },
		{ "no owner", TEXT("EOS_LobbySearch_CopySearchResultByIndex.NoOwner"), false },
		{ "nobody in it", TEXT("EOS_LobbySearch_CopySearchResultByIndex.NoMembers"), false },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FEOSTestPlayers Players(2);
		InviteWhileLoggedOut(Players);
		Players.RunFor(1.0);
		if (Case.Fault != nullptr)
		{
			Players.Run(1, [&] { FSimulation::Get()->GetFaults().FailCall(Case.Fault, 1, FSimProcess::Current()); });
		}
		Players.Events(1).Clear();
		ASSERT_TRUE(Players.LogIn(1).IsSuccess());
		Players.RunFor(2.0);
		EXPECT_EQ(Players.Events(1).Matching(TEXT("Invite")).Num(), Case.bRaised ? 1 : 0);
		EXPECT_EQ(Players.CountCalls(1, TEXT("EOS_Lobby_RejectInvite")), Case.bRaised ? 0 : 1);
		EXPECT_EQ(Players.Process(1).LogContains(TEXT("its lobby is gone")), !Case.bRaised);
		Players.Run(1, [] { FSimulation::Get()->GetFaults().ClearAll(); });
	}
}
