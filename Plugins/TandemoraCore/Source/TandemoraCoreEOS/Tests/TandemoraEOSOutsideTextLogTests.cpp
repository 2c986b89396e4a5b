// Text that the service chose, walked through the EOS backend's log lines that show it: the id of
// a lobby it makes (joined, invited to, left, or refused its attributes), and of an invite it sends. Each line shows the text escaped and cut to its
// bound: it starts no line of its own, moves no terminal, reorders nothing a reader sees and
// cannot fill the log.
#include "HostileLogText.h"
#include "TandemoraEOSTestPlayers.h"

namespace
{
	/** Two players logged in; the first makes a lobby the service names Text; Then runs after, and the players' logs after it. */
	TArray<FString> ALobbyTheServiceNames(const FString& Text, const TFunction<void(FEOSTestPlayers&, const FString&)>& Then)
	{
		FEOSTestPlayers Players(2);
		EXPECT_TRUE(Players.LogIn(0).IsSuccess());
		EXPECT_TRUE(Players.LogIn(1).IsSuccess());
		Players.Run(0, [&] { FEOSSimService::Get().NameNextLobby(Text); });
		const FString LobbyId = Players.CreateLobby(0).LobbyId;
		EXPECT_EQ(LobbyId, Text);
		Then(Players, LobbyId);
		Players.RunFor(1.0);
		TArray<FString> Lines = Players.Process(0).GetLogLines();
		Lines.Append(Players.Process(1).GetLogLines());
		return Lines;
	}

	TArray<FString> AJoinFromTheOverlay(const FString& Text)
	{
		return ALobbyTheServiceNames(Text, [](FEOSTestPlayers& Players, const FString& LobbyId)
			{
				FEOSSimService::Get().AcceptJoinInOverlay(Players.Process(1), Players.Puid(1), LobbyId);
			});
	}

	TArray<FString> AnInviteTheServiceNames(const FString& Text)
	{
		return ALobbyTheServiceNames(Text, [&](FEOSTestPlayers& Players, const FString& LobbyId)
			{
				FTandemoraUserId Invitee;
				Invitee.ProductUserId = Players.Puid(1);
				Players.Run(0, [&] { FEOSSimService::Get().NameNextInvite(Text); });
				EXPECT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SendInvite(LobbyId, Invitee, MoveTemp(Done)); }).IsSuccess());
			});
	}

	TArray<FString> AnInviteAcceptedInTheOverlay(const FString& Text)
	{
		return ALobbyTheServiceNames(Text, [](FEOSTestPlayers& Players, const FString& LobbyId)
			{
				FTandemoraUserId Invitee;
				Invitee.ProductUserId = Players.Puid(1);
				EXPECT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SendInvite(LobbyId, Invitee, MoveTemp(Done)); }).IsSuccess());
				Players.RunFor(1.0);
				TArray<FString> InviteIds;
				Players.State(1).InviteLobbies.GetKeys(InviteIds);
				ASSERT_EQ(InviteIds.Num(), 1);
				FEOSSimService::Get().AcceptInviteInOverlay(Players.Process(1), Players.Puid(1), InviteIds[0]);
			});
	}

	TArray<FString> AJoinWhoseMemberAttributesCannotBeSet(const FString& Text)
	{
		return ALobbyTheServiceNames(Text, [](FEOSTestPlayers& Players, const FString& LobbyId)
			{
				Players.Run(1, [] { FSimulation::Get()->GetFaults().FailCall(TEXT("EOS_LobbyModification_AddMemberAttribute"), 1); });
				Players.JoinLobby(1, LobbyId);
			});
	}

	TArray<FString> ACreateWhoseAttributesCannotBeSet(const FString& Text)
	{
		FEOSTestPlayers Players(1);
		EXPECT_TRUE(Players.LogIn(0).IsSuccess());
		Players.Run(0, [&]
			{
				FEOSSimService::Get().NameNextLobby(Text);
				FSimulation::Get()->GetFaults().FailCall(TEXT("EOS_LobbyModification_AddAttribute"), 1);
			});
		Players.CreateLobby(0);
		Players.RunFor(1.0);
		return Players.Process(0).GetLogLines();
	}

	TArray<FString> LeavingOnShutdown(const FString& Text)
	{
		return ALobbyTheServiceNames(Text, [](FEOSTestPlayers& Players, const FString& LobbyId)
			{
				Players.Run(0, [&] { Players.Backend(0)->LeaveLobbyBlocking(LobbyId); });
			});
	}

	using HostileLogText::FLogLineCase;
}

TEST(OutsideTextInTheLog, EveryEOSLineShowsItEscaped)
{
	const FLogLineCase Cases[] = {
		{ TEXT("a lobby joined from the overlay"), &AJoinFromTheOverlay, TEXT("Join from the Epic overlay for lobby {text}") },
		{ TEXT("an invite received"), &AnInviteTheServiceNames, TEXT("EOS lobby invite {text} received from ") },
		{ TEXT("a lobby of an invite accepted in the overlay"), &AnInviteAcceptedInTheOverlay, TEXT("EOS lobby invite for lobby {text} accepted in the Epic overlay") },
		{ TEXT("a joined lobby whose member attributes cannot be set"), &AJoinWhoseMemberAttributesCannotBeSet, TEXT("Joined lobby {text}, but member attributes were not set: ") },
		{ TEXT("a made lobby whose attributes cannot be set"), &ACreateWhoseAttributesCannotBeSet, TEXT("Lobby {text} was created, but its attributes could not be set (") },
		{ TEXT("a lobby left on shutdown"), &LeavingOnShutdown, TEXT("Left lobby {text} on shutdown") },
	};
	for (const FLogLineCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FString Why = HostileLogText::WhyNotShown(Case);
		EXPECT_TRUE(Why.IsEmpty()) << *Why;
	}
}
