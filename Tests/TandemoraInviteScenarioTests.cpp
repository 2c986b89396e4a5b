// Invites between Steam players logged in to the EOS service: an invite that waited in the service
// while the player was away names no sender, whoever owns its lobby; a blocked player's is dropped
// whichever linked account it shows; and one whose sender's accounts the service cannot answer for
// is not shown (a Steam invite, which Steam tells of once, after the service was asked a few times).
#include "CrossPlayPlayers.h"

namespace
{
	constexpr int32 Me = 0, Friend = 1, Stranger = 2, Blocked = 3;

	/** Mia, whom Finn and Sven may invite; she blocks Boris on Steam. Everyone is logged in. */
	struct FInvitees
	{
		FCrossPlayers Players;
		FTandemoraUserId MyProductUser;
		/** The core settings of everyone but Mia. */
		FString SendersCoreSettings;
		/** Everyone but Mia has an Epic account linked to its Steam account, and logs in with both. */
		bool bSendersOnEpicToo = false;
		TArray<FString> EpicAccounts;

		bool Start()
		{
			const TCHAR* const Names[] = { TEXT("Mia"), TEXT("Finn"), TEXT("Sven"), TEXT("Boris") };
			for (const TCHAR* Name : Names)
			{
				FCrossPlayer Player = FCrossPlayer::Named(Name, true);
				const bool bSender = Name != Names[Me];
				Player.CoreSettings = bSender ? SendersCoreSettings : FString();
				Player.EOSSettings = bSender && bSendersOnEpicToo ? TEXT("EpicAccountFromSteam=IfLinked\n") : TEXT("");
				const int32 Index = Players.Add(Player);
				EpicAccounts.Add(bSender && bSendersOnEpicToo ? AddEpicAccount(FString(Name) + TEXT(" on Epic"), Players.SteamId(Index)) : FString());
				if (!Players.LogIn(Index).Key.IsSuccess())
				{
					return false;
				}
				// Logged in through its Epic account, a player links its Steam account to its product user id next.
				if (bSender && bSendersOnEpicToo
					&& !Players.RunUntil([&] { return Players.Process(Index).LogContains(TEXT("Linked the Steam account to the tandemora player")); }))
				{
					return false;
				}
			}
			FSteamNetwork::Get().Block(Players.SteamUser(Me), Players.SteamUser(Blocked));
			MyProductUser.ProductUserId = Players.Puid(Me);
			return !MyProductUser.ProductUserId.IsEmpty();
		}

		/** The owner opens a service lobby and the sender, a member of it, invites me; the lobby id. */
		FString Invite(int32 Owner, int32 Sender)
		{
			const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(Owner, [&](FTandemoraLobbyCallback Done) { Players.Core(Owner)->CreateLobby(FTandemoraLobbySettings(), MoveTemp(Done)); });
			EXPECT_TRUE(Created.Key.IsSuccess() && Created.Value.bTandemora) << *Created.Key.Message;
			if (Sender != Owner)
			{
				const TPair<FTandemoraError, FTandemoraLobby> Joined = Players.Await<FTandemoraLobby>(Sender, [&](FTandemoraLobbyCallback Done) { Players.Core(Sender)->JoinLobby(Created.Value.LobbyId, MoveTemp(Done)); });
				EXPECT_TRUE(Joined.Key.IsSuccess()) << *Joined.Key.Message;
			}
			const FTandemoraError Sent = Players.Call(Sender, [&](FTandemoraErrorCallback Done) { Players.Core(Sender)->SendInvite(MyProductUser, MoveTemp(Done)); });
			EXPECT_TRUE(Sent.IsSuccess()) << *Sent.Message;
			Players.RunFor(1.0);
			return Created.Value.LobbyId;
		}

		TArray<FTandemoraInvite> Held() { return Players.Run(Me, [&] { return Players.Core(Me)->GetPendingInvites(); }); }
	};
}

TEST(TandemoraInviteScenario, AnInviteThatWaitedForTheLoginNamesNoSenderWhoeverOwnsItsLobby)
{
	struct FCase
	{
		const char* Name;
		int32 Owner;
		int32 Sender;
	};
	const FCase Cases[] = {
		{ "the owner's own", Friend, Friend },
		{ "a stranger's, to a friend's lobby", Friend, Stranger },
		{ "a blocked player's, to a friend's lobby", Friend, Blocked },
		{ "a friend's, to a blocked player's lobby", Blocked, Friend },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FInvitees Invitees;
		FCrossPlayers& Players = Invitees.Players;
		ASSERT_TRUE(Invitees.Start());
		Players.Run(Me, [&] { Players.Core(Me)->Logout(); });
		Players.RunFor(1.0);
		const FString LobbyId = Invitees.Invite(Case.Owner, Case.Sender);
		EXPECT_EQ(Players.Events(Me).Count(TEXT("Invite")), 0);

		// The service keeps it and names no one who sent it: it is shown, from no one, and never as
		// the lobby owner's.
		ASSERT_TRUE(Players.LogIn(Me).Key.IsSuccess());
		EXPECT_TRUE(Players.RunUntil([&] { return Players.Events(Me).Count(TEXT("Invite")) == 1; }));
		Players.RunFor(1.0);
		EXPECT_EQ(Players.Events(Me).Matching(TEXT("Invite")), TArray<FString>({ FString::Printf(TEXT("Invite %s "), *LobbyId) }));
		const TArray<FTandemoraInvite> Invites = Invitees.Held();
		ASSERT_EQ(Invites.Num(), 1);
		EXPECT_EQ(Invites[0].LobbyId, LobbyId);
		EXPECT_FALSE(Invites[0].From.IsValid()) << *Invites[0].From.ToString();
		EXPECT_EQ(Invites[0].From.Platform, ETandemoraPlatform::Unknown);

		// It is still the way in.
		const TPair<FTandemoraError, FTandemoraLobby> Joined = Players.Await<FTandemoraLobby>(Me, [&](FTandemoraLobbyCallback Done) { Players.Core(Me)->JoinLobby(LobbyId, MoveTemp(Done)); });
		EXPECT_TRUE(Joined.Key.IsSuccess()) << *Joined.Key.Message;
	}
}

TEST(TandemoraInviteScenario, AnInviteFromAPlayerBlockedByItsSteamIdIsDroppedWhenItShowsItsLinkedEpicAccount)
{
	FInvitees Invitees;
	Invitees.bSendersOnEpicToo = true;
	FCrossPlayers& Players = Invitees.Players;
	ASSERT_TRUE(Invitees.Start());
	// Each sender shows the Epic account the service links to it, in a lobby of its own, and invites me.
	TMap<int32, FString> InvitedTo;
	for (const int32 Sender : { Blocked, Friend })
	{
		const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(Sender, [&](FTandemoraLobbyCallback Done) { Players.Core(Sender)->CreateLobby(FTandemoraLobbySettings(), MoveTemp(Done)); });
		ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
		InvitedTo.Add(Sender, Created.Value.LobbyId);
		WriteOwnMemberAttribute(Players, Sender, Created.Value.LobbyId, TEXT("tdc_platform"), TEXT("2"));
		Players.RunFor(0.5);
		const FTandemoraError Sent = Players.Call(Sender, [&](FTandemoraErrorCallback Done) { Players.Core(Sender)->SendInvite(Invitees.MyProductUser, MoveTemp(Done)); });
		EXPECT_TRUE(Sent.IsSuccess()) << *Sent.Message;
	}
	Players.RunFor(2.0);

	// The blocked player's is neither kept nor announced; the friend's is, from his Epic account.
	const TArray<FTandemoraInvite> Invites = Invitees.Held();
	ASSERT_EQ(Invites.Num(), 1);
	EXPECT_EQ(Invites[0].LobbyId, InvitedTo[Friend]);
	EXPECT_EQ(Invites[0].From.Platform, ETandemoraPlatform::Epic);
	EXPECT_EQ(Invites[0].From.PlatformUserId, Invitees.EpicAccounts[Friend].ToLower());
	EXPECT_EQ(Invites[0].From.ProductUserId, Players.Puid(Friend));
	EXPECT_EQ(Players.Events(Me).Count(TEXT("Invite")), 1);
}

TEST(TandemoraInviteScenario, AnInviteWhoseSendersAccountsCannotBeReadAfterTheServiceAnsweredIsNotShownAndTheNextOneIs)
{
	struct FCase
	{
		const char* Name;
		/** The friend's lobby is a Steam lobby, and the invite a Steam one; else a service lobby's. */
		bool bSteamLobby;
	};
	const FCase Cases[] = { { "a service invite", false }, { "a Steam invite", true } };
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FInvitees Invitees;
		Invitees.SendersCoreSettings = Case.bSteamLobby ? TEXT("LobbyService=PlatformOnly\n") : TEXT("");
		FCrossPlayers& Players = Invitees.Players;
		ASSERT_TRUE(Invitees.Start());
		const TPair<FTandemoraError, FTandemoraLobby> Created = Players.Await<FTandemoraLobby>(Friend, [&](FTandemoraLobbyCallback Done) { Players.Core(Friend)->CreateLobby(FTandemoraLobbySettings(), MoveTemp(Done)); });
		ASSERT_TRUE(Created.Key.IsSuccess()) << *Created.Key.Message;
		ASSERT_EQ(Created.Value.bTandemora, !Case.bSteamLobby);
		FTandemoraUserId Invitee;
		if (Case.bSteamLobby)
		{
			Invitee.Platform = ETandemoraPlatform::Steam;
			Invitee.PlatformUserId = Players.SteamId(Me);
		}
		else
		{
			Invitee = Invitees.MyProductUser;
		}
		auto Invite = [&]
		{
			const FTandemoraError Sent = Players.Call(Friend, [&](FTandemoraErrorCallback Done) { Players.Core(Friend)->SendInvite(Invitee, MoveTemp(Done)); });
			EXPECT_TRUE(Sent.IsSuccess()) << *Sent.Message;
			Players.RunFor(1.0);
		};

		// The service answers the question about the sender, but its accounts cannot be read.
		const int32 Asked = Players.CountEOSCalls(Me, TEXT("EOS_Connect_QueryProductUserIdMappings"));
		// Steam tells of its invite once, so the service is asked three times, 5 s apart, before it is given up.
		const int32 Failures = Case.bSteamLobby ? 3 : 1;
		Players.Sim().GetFaults().FailCall(TEXT("EOS_Connect_GetProductUserIdMapping"), Failures, &Players.Process(Me));
		Invite();
		EXPECT_EQ(Players.CountEOSCalls(Me, TEXT("EOS_Connect_QueryProductUserIdMappings")), Asked + 1);
		EXPECT_EQ(Players.Events(Me).Count(TEXT("Invite")), 0);
		if (Case.bSteamLobby)
		{
			EXPECT_FALSE(Players.Process(Me).LogContains(TEXT("could not be looked up"))) << "asked again before it is given up";
			Players.RunFor(11.0);
			EXPECT_EQ(Players.CountEOSCalls(Me, TEXT("EOS_Connect_QueryProductUserIdMappings")), Asked + 3);
			EXPECT_EQ(Players.Events(Me).Count(TEXT("Invite")), 0);
		}
		EXPECT_TRUE(Invitees.Held().IsEmpty());
		EXPECT_TRUE(Players.Process(Me).LogContains(TEXT("could not be looked up")));
		if (Case.bSteamLobby)
		{
			// One failed answer costs a Steam invite nothing: it is shown when the service answers the next time.
			Players.Sim().GetFaults().FailCall(TEXT("EOS_Connect_GetProductUserIdMapping"), 1, &Players.Process(Me));
			Invite();
			EXPECT_EQ(Players.Events(Me).Count(TEXT("Invite")), 0);
			Players.RunFor(5.0);
			EXPECT_EQ(Players.Events(Me).Count(TEXT("Invite")), 1);
			Players.Events(Me).Clear();
		}

		// The next invite is asked about again, and shown.
		Invite();
		EXPECT_EQ(Players.Events(Me).Count(TEXT("Invite")), 1);
		const TArray<FTandemoraInvite> Invites = Invitees.Held();
		ASSERT_EQ(Invites.Num(), 1);
		EXPECT_EQ(Invites[0].LobbyId, Created.Value.LobbyId);
		EXPECT_EQ(Invites[0].From.PlatformUserId, Players.SteamId(Friend));
		EXPECT_EQ(Invites[0].From.ProductUserId, Players.Puid(Friend));
	}
}
