/*
 * Checks how the subsystem takes, drops, rejects and sends lobby invites, and how it turns join
 * requests into joined lobbies. A test scripts the fake service and platform backends, calls the
 * subsystem inside Player.Run, then reads the outcome from the recorded events, the backends'
 * request lists and the captured log. Backend answers have to be scripted before the call they
 * belong to, because the results are read straight after it. The local player is PUID-A with the
 * Steam account 765 throughout.
 */
#include "TandemoraTestIds.h"
#include "TandemoraTestPlayer.h"

#include "Logging/LogCapture.h"
#include <gtest/gtest.h>

namespace
{
	// One of four places is taken, so a lack of room never decides these tests. Handing the result
	// to HandleLobbyUpdated puts the player in that lobby; storing it in LobbyResult makes it the
	// lobby a scripted join answers with.
	FTandemoraLobby ServiceLobby(const TCHAR* Id)
	{
		FTandemoraLobby Lobby;
		Lobby.LobbyId = Id;
		Lobby.bTandemora = true;
		Lobby.MaxMembers = 4;
		Lobby.NumMembers = 1;
		Lobby.Owner = MakeTestUserId(TEXT("PUID-A"), ETandemoraPlatform::Steam, TEXT("765"));
		return Lobby;
	}

	// Clears the events last, so that whatever setup and login raised stays out of the counts.
	// With bLogIn false the test picks the moment of the login itself.
	struct FPlayer : FTandemoraTestPlayer
	{
		explicit FPlayer(const FTandemoraTestPlayerOptions& Options = FTandemoraTestPlayerOptions(), bool bLogIn = true)
			: FTandemoraTestPlayer(TEXT("Player"), Options)
		{
			SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
			if (bLogIn)
			{
				LogIn();
			}
			Events.Clear();
		}
	};
}

TEST(TandemoraInvites, OnlyTheLatestInviteOfALobbyIsHeld)
{
	FPlayer Player;
	Player.Run([&]
	{
		Player.Subsystem->HandleInviteReceived(TEXT("L5"), MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Epic, TEXT("")));
		// The id differs from the first only in case and still counts as the same lobby, so this
		// invite replaces the one from PUID-B.
		Player.Subsystem->HandleInviteReceived(TEXT("l5"), MakeTestUserId(TEXT("PUID-C"), ETandemoraPlatform::Epic, TEXT("")));
		const TArray<FTandemoraInvite> Invites = Player.Subsystem->GetPendingInvites();
		// An ASSERT inside the lambda returns from the lambda alone; here it keeps Invites[0] from
		// being read out of an empty array.
		ASSERT_EQ(Invites.Num(), 1);
		EXPECT_EQ(Invites[0].From.ProductUserId.ToStdString(), "PUID-C");
		// Replacing a held invite still raises an event, hence two events for one held invite.
		EXPECT_EQ(Player.Events.Count(TEXT("Invite")), 2);
	});
}

TEST(TandemoraInvites, InvitesFromUsOrForOurLobbyAreDroppedWithTheOlderOne)
{
	FPlayer Player;
	Player.Run([&]
	{
		Player.Subsystem->HandleInviteReceived(TEXT("L1"), MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Epic, TEXT("")));
		// The sender is the local player, matched although the id is in lower case. The invite is
		// not held and also takes the older one from PUID-B for L1 with it.
		Player.Subsystem->HandleInviteReceived(TEXT("L1"), MakeTestUserId(TEXT("puid-a"), ETandemoraPlatform::Steam, TEXT("765")));
		EXPECT_EQ(Player.Subsystem->GetPendingInvites().Num(), 0);
		Player.Subsystem->HandleInviteReceived(TEXT("L2"), MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Epic, TEXT("")));
		// Entering L2 removes the invite held for it, and the next invite to L2 is dropped on
		// arrival.
		Player.Subsystem->HandleLobbyUpdated(ServiceLobby(TEXT("L2")));
		EXPECT_EQ(Player.Subsystem->GetPendingInvites().Num(), 0);
		Player.Subsystem->HandleInviteReceived(TEXT("L2"), MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Epic, TEXT("")));
		EXPECT_EQ(Player.Subsystem->GetPendingInvites().Num(), 0);
		// Of the four invites received, the first for L1 and the first for L2 raised an event; the
		// two dropped ones raised none.
		EXPECT_EQ(Player.Events.Count(TEXT("Invite")), 2);
	});
}

TEST(TandemoraInvites, RejectAsksTheBackendEvenWithoutAHeldInvite)
{
	FPlayer Player;
	Player.Run([&]
	{
		// The return value tells whether an invite was held, not whether the backend was asked: it
		// is false here, yet the call is recorded.
		EXPECT_FALSE(Player.Subsystem->RejectInvite(TEXT("L7")));
		EXPECT_EQ(Player.Service->NumCalls(TEXT("RejectInvite L7")), 1);
		Player.Subsystem->HandleInviteReceived(TEXT("L7"), MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Epic, TEXT("")));
		EXPECT_TRUE(Player.Subsystem->RejectInvite(TEXT("L7")));
		EXPECT_EQ(Player.Subsystem->GetPendingInvites().Num(), 0);
	});
}

TEST(TandemoraInvites, SendingNeedsALobby)
{
	FPlayer Player;
	Player.Run([&]
	{
		FScopedLogCapture Capture(TEXT("LogTandemora"));
		FTandemoraError Result;
		// The callback writes to a local by reference and has run by the time SendInvite returns,
		// as the next line reads the result.
		Player.Subsystem->SendInvite(MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Epic, TEXT("")), [&](const FTandemoraError& Error) { Result = Error; });
		EXPECT_EQ(Result.Result, ETandemoraResult::NotFound);
		EXPECT_EQ(Result.Message.ToStdString(), "Not in a lobby");
		EXPECT_TRUE(Capture.Contains(TEXT("Warning: Not sending an invite to PUID-B, not in a lobby")));
	});
}

TEST(TandemoraInvites, PlatformFriendIsResolvedToAServiceAccount)
{
	FPlayer Player;
	// The service can turn the platform account 222 into PUID-B. Account 333 is left out on
	// purpose, for the failing half of the test.
	Player.Service->KnownProductUserIds.Add(TEXT("222"), TEXT("PUID-B"));
	Player.Run([&]
	{
		Player.Subsystem->HandleLobbyUpdated(ServiceLobby(TEXT("L1")));
		// Starts as Failed, so the success expected below can come from nowhere but the callback.
		FTandemoraError Known(ETandemoraResult::Failed);
		// The empty product user id forces the lookup by platform account before the service can
		// send anything.
		Player.Subsystem->SendInvite(MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("222")), [&](const FTandemoraError& Error) { Known = Error; });
		EXPECT_TRUE(Known.IsSuccess());
		ASSERT_EQ(Player.Service->InvitesSent.Num(), 1);
		EXPECT_EQ(Player.Service->InvitesSent[0].Value.ProductUserId.ToStdString(), "PUID-B");
		FTandemoraError Unknown;
		Player.Subsystem->SendInvite(MakeTestUserId(TEXT(""), ETandemoraPlatform::Steam, TEXT("333")), [&](const FTandemoraError& Error) { Unknown = Error; });
		EXPECT_EQ(Unknown.Result, ETandemoraResult::NotFound);
		EXPECT_EQ(Unknown.Message.ToStdString(), "The player has never logged in to this game with tandemora");
		// The platform was asked to send its own game invite both times, also for account 333,
		// which the service does not know.
		EXPECT_EQ(Player.Platform->NumCalls(TEXT("SendGameInvite")), 2);
	});
}

TEST(TandemoraInvites, APlatformGameInviteCountsAsSentWhateverTheServiceSays)
{
	FPlayer Player;
	Player.Platform->bSendsGameInvites = true;
	// The service refuses while the platform sends. The caller must still see success, and the
	// service must still have been asked once.
	Player.Service->SetStep(TEXT("SendInvite"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("no")));
	Player.Run([&]
	{
		Player.Subsystem->HandleLobbyUpdated(ServiceLobby(TEXT("L1")));
		FScopedLogCapture Capture(TEXT("LogTandemora"));
		FTandemoraError Result(ETandemoraResult::Failed);
		Player.Subsystem->SendInvite(MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Steam, TEXT("222")), [&](const FTandemoraError& Error) { Result = Error; });
		EXPECT_TRUE(Result.IsSuccess());
		EXPECT_EQ(Player.Service->NumCalls(TEXT("SendInvite")), 1);
		EXPECT_TRUE(Capture.Contains(TEXT("Invite to PUID-B sent")));
	});
}

TEST(TandemoraJoinRequests, WaitForLoginAndTheLatestWins)
{
	// Not logged in yet, so requests have to be kept until LogIn is called below.
	FPlayer Player(FTandemoraTestPlayerOptions(), false);
	Player.Service->LobbyResult = ServiceLobby(TEXT("L2"));
	Player.Run([&]
	{
		Player.Subsystem->HandleJoinRequested(TEXT("L1"), true);
		// Takes the place of the waiting request for L1; requests are not queued up, so L1 is
		// never raised after the login.
		Player.Subsystem->HandleJoinRequested(TEXT("L2"), true);
		EXPECT_EQ(Player.Events.Lines().Num(), 0);
		Player.LogIn();
		// Passing true as the second argument marks a service lobby, which shows up as "service"
		// in the event.
		EXPECT_EQ(Player.Events.Count(TEXT("JoinRequested L2 service")), 1);
		EXPECT_EQ(Player.Events.Count(TEXT("JoinRequested L1")), 0);
		ASSERT_EQ(Player.Service->JoinRequests.Num(), 1);
		EXPECT_EQ(Player.Service->JoinRequests[0].ToStdString(), "L2");
		EXPECT_EQ(Player.Subsystem->GetCurrentLobby().LobbyId.ToStdString(), "L2");
	});
}

TEST(TandemoraJoinRequests, ForTheCurrentLobbyNothingIsJoinedForAnotherTheLobbyIsLeftFirst)
{
	FPlayer Player;
	Player.Service->LobbyResult = ServiceLobby(TEXT("L2"));
	// Even a failed leave must not stop the move to the other lobby: L1 is asked to be left, the
	// answer is "down", and L2 is joined all the same.
	Player.Service->SetStep(TEXT("LeaveLobby"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, TEXT("down")));
	Player.Run([&]
	{
		Player.Subsystem->HandleLobbyUpdated(ServiceLobby(TEXT("L1")));
		// A request for the lobby the player is already in is raised as an event, but no join
		// follows.
		Player.Subsystem->HandleJoinRequested(TEXT("L1"), true);
		EXPECT_EQ(Player.Events.Count(TEXT("JoinRequested L1 service")), 1);
		EXPECT_EQ(Player.Service->JoinRequests.Num(), 0);
		Player.Subsystem->HandleJoinRequested(TEXT("L2"), true);
		EXPECT_EQ(FString::Join(Player.Service->LeaveRequests, TEXT(",")).ToStdString(), "L1");
		ASSERT_EQ(Player.Service->JoinRequests.Num(), 1);
		EXPECT_EQ(Player.Subsystem->GetCurrentLobby().LobbyId.ToStdString(), "L2");
	});
}

TEST(TandemoraJoinRequests, FailuresAreRaised)
{
	FPlayer Player;
	Player.Service->SetStep(TEXT("JoinLobby"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::LobbyFull, TEXT("The lobby is full")));
	Player.Run([&]
	{
		FScopedLogCapture Capture(TEXT("LogTandemora"));
		Player.Subsystem->HandleJoinRequested(TEXT("L3"), true);
		EXPECT_EQ(Player.Events.Count(TEXT("JoinRequestFailed L3 The lobby is full")), 1);
		EXPECT_TRUE(Capture.Contains(TEXT("Warning: Joining lobby L3 from a join request failed: The lobby is full")));
		// Without capabilities the platform hosts no lobbies, so a request with false as its
		// second argument fails before any join.
		Player.Platform->Capabilities = 0;
		Player.Subsystem->AcceptJoinRequest(TEXT("9001"), false);
		EXPECT_EQ(Player.Events.Count(TEXT("JoinRequestFailed 9001 Platform lobbies are not available")), 1);
		// Logging out takes the service lobbies away, which gives the other "not available"
		// message for a request with true.
		Player.Subsystem->Logout();
		Player.Subsystem->AcceptJoinRequest(TEXT("L4"), true);
		EXPECT_EQ(Player.Events.Count(TEXT("JoinRequestFailed L4 Tandemora lobbies are not available")), 1);
	});
}

TEST(TandemoraJoinRequests, CommandLineRequestWithoutAnIdIsIgnored)
{
	FTandemoraTestPlayerOptions Options;
	// The switch stands at the end of the command line, with no lobby id after it.
	Options.CommandLine = TEXT("+connect_lobby");
	FPlayer Player(Options);
	Player.Run([&] { EXPECT_EQ(Player.Events.Count(TEXT("JoinRequested")), 0); });
}
