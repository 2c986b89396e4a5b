// Invites between Steam players logged in to the EOS service: an invite that waited in the service
// while the player was away names no sender, whoever owns its lobby.
#include "CrossPlayPlayers.h"

namespace
{
	constexpr int32 Me = 0, Friend = 1, Stranger = 2, Blocked = 3;

	/** Mia, whom Finn and Sven may invite; she blocks Boris on Steam. Everyone is logged in. */
	struct FInvitees
	{
		FCrossPlayers Players;
		FTandemoraUserId MyProductUser;

		bool Start()
		{
			const TCHAR* const Names[] = { TEXT("Mia"), TEXT("Finn"), TEXT("Sven"), TEXT("Boris") };
			for (const TCHAR* Name : Names)
			{
				const int32 Index = Players.Add(FCrossPlayer::Named(Name, true));
				if (!Players.LogIn(Index).Key.IsSuccess())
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
