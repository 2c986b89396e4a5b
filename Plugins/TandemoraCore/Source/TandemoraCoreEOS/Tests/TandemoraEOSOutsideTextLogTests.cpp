// Text that the service chose, walked through the EOS backend's log lines that show it: the id of
// a lobby it makes (joined, invited to, left, rejoined, shown in the overlay, or refused its
// attributes), and of an invite it sends (received, unreadable, pending for a closed lobby). Each
// line shows the text escaped and cut to its bound: it starts no line of its own, moves no
// terminal, reorders nothing a reader sees and cannot fill the log.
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

	/** The first player invites the product user to the lobby; the service names the invite InviteId unless it is empty. */
	void Invite(FEOSTestPlayers& Players, const FString& LobbyId, const FString& InviteeId, const FString& InviteId)
	{
		FTandemoraUserId Invitee;
		Invitee.ProductUserId = InviteeId;
		if (!InviteId.IsEmpty())
		{
			Players.Run(0, [&] { FEOSSimService::Get().NameNextInvite(InviteId); });
		}
		EXPECT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SendInvite(LobbyId, Invitee, MoveTemp(Done)); }).IsSuccess());
	}

	/** An invite of the service's naming to a lobby of its naming, sent after Fault was set in the invitee's process. */
	TArray<FString> AnInviteReceivedAfter(const FString& Text, void (*Fault)(FSimFaults& Faults, FSimProcess& Invitee))
	{
		return ALobbyTheServiceNames(Text, [&](FEOSTestPlayers& Players, const FString& LobbyId)
			{
				Players.Run(1, [&] { Fault(FSimulation::Get()->GetFaults(), Players.Process(1)); });
				Invite(Players, LobbyId, Players.Puid(1), Text);
			});
	}

	TArray<FString> AnInviteTheServiceNames(const FString& Text)
	{
		return AnInviteReceivedAfter(Text, [](FSimFaults&, FSimProcess&) {});
	}

	TArray<FString> AnInviteWhoseLobbyCannotBeCopied(const FString& Text)
	{
		return AnInviteReceivedAfter(Text, [](FSimFaults& Faults, FSimProcess& Invitee) { Faults.FailCall(TEXT("EOS_Lobby_CopyLobbyDetailsHandleByInviteId"), 1, &Invitee); });
	}

	TArray<FString> AnInviteWhoseLobbyCannotBeRead(const FString& Text)
	{
		return AnInviteReceivedAfter(Text, [](FSimFaults& Faults, FSimProcess& Invitee) { Faults.FailCall(TEXT("EOS_LobbyDetails_CopyInfo"), 1, &Invitee); });
	}

	TArray<FString> AnInviteWhoseSenderCannotBeLookedUp(const FString& Text)
	{
		return AnInviteReceivedAfter(Text, [](FSimFaults& Faults, FSimProcess& Invitee) { Faults.ForceResult(TEXT("EOS_Connect_QueryProductUserIdMappings"), EOS_UnexpectedError, 1, &Invitee); });
	}

	/**
	 * An invite of the service's naming sent while the invitee was logged out, to a lobby that closes
	 * before it logs in. The SDK hands out a pending invite's id only through a buffer of
	 * EOS_LOBBY_INVITEID_MAX_LENGTH bytes, refusing a longer one.
	 */
	TArray<FString> APendingInviteToAClosedLobby(const FString& Text)
	{
		return ALobbyTheServiceNames(Text, [&](FEOSTestPlayers& Players, const FString& LobbyId)
			{
				const FString Invitee = Players.Puid(1);
				Players.Run(1, [&] { Players.Core(1)->Logout(); });
				Invite(Players, LobbyId, Invitee, Text);
				EXPECT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Core(0)->LeaveLobby(MoveTemp(Done)); }).IsSuccess());
				Players.RunFor(1.0);
				EXPECT_FALSE(FEOSSimService::Get().IsLobbyOpen(LobbyId));
				EXPECT_TRUE(Players.LogIn(1).IsSuccess());
				Players.RunFor(2.0);
			});
	}

	TArray<FString> AnInviteAcceptedInTheOverlay(const FString& Text)
	{
		return ALobbyTheServiceNames(Text, [](FEOSTestPlayers& Players, const FString& LobbyId)
			{
				Invite(Players, LobbyId, Players.Puid(1), FString());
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

	/** The owner joins its own lobby again, as a process finds a membership an earlier one left behind, and cannot leave it first. */
	TArray<FString> AStaleOwnerMembershipThatCannotBeLeft(const FString& Text)
	{
		return ALobbyTheServiceNames(Text, [](FEOSTestPlayers& Players, const FString& LobbyId)
			{
				Players.JoinLobby(1, LobbyId);
				Players.RunFor(1.0);
				Players.Run(0, [&]
					{
						FSimulation::Get()->GetFaults().ForceResult(TEXT("EOS_Lobby_LeaveLobby"), EOS_UnexpectedError, 1, &Players.Process(0));
						Players.Backend(0)->JoinLobby(LobbyId, FTandemoraLobbyMember(), [](const FTandemoraError&, const FTandemoraLobby&) {});
					});
				Players.RunFor(3.0);
			});
	}

	/** A second game instance's backend on the player's platform makes a lobby the service names Text, and shuts down before the answer. */
	TArray<FString> ACreateAnsweredAfterShutdown(const FString& Text)
	{
		FEOSTestPlayers Players(1);
		EXPECT_TRUE(Players.LogIn(0).IsSuccess());
		UTandemoraBackend_EOS* Second = Players.AddBackend(0);
		EXPECT_TRUE(Players.LoginBackend(0, Second, FTandemoraExternalToken{ ETandemoraPlatform::DeviceId, FString(), FString(), TEXT("Late") }).IsSet());
		Players.Run(0, [&]
			{
				FEOSSimService::Get().NameNextLobby(Text);
				FSimulation::Get()->GetFaults().Hold(TEXT("EOS_Lobby_CreateLobby"), &Players.Process(0));
				Second->CreateLobby(FTandemoraLobbySettings(), FTandemoraLobbyMember(), [](const FTandemoraError&, const FTandemoraLobby&) {});
			});
		Players.RunFor(0.5);
		Players.Run(0, [&]
			{
				Second->Deinitialize();
				FSimulation::Get()->GetFaults().Release(TEXT("EOS_Lobby_CreateLobby"), &Players.Process(0));
			});
		Players.RunFor(3.0);
		return Players.Process(0).GetLogLines();
	}

	/** A player logged in with an Epic account opens the overlay to invite friends to a lobby the service names Text. */
	TArray<FString> TheInviteOverlayForALobbyTheServiceNames(const FString& Text)
	{
		FEOSTestPlayers Players(1, EOSSetup(FString(), TEXT("EpicAccountLogin=Always\n")));
		FEOSSimScriptedLogin Portal;
		Portal.AccountId = AddEpicAccount(TEXT("Alice"));
		FEOSSimService::Get().ScriptAccountPortal(Portal);
		EXPECT_TRUE(Players.LogIn(0).IsSuccess());
		Players.Run(0, [&] { FEOSSimService::Get().NameNextLobby(Text); });
		const FString LobbyId = Players.CreateLobby(0).LobbyId;
		EXPECT_EQ(LobbyId, Text);
		Players.Run(0, [&] { EXPECT_TRUE(Players.Backend(0)->ShowInviteOverlay(LobbyId, true)); });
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
		{ TEXT("a made lobby left again after a shutdown"), &ACreateAnsweredAfterShutdown, TEXT("Leaving lobby {text} again: the EOS backend shut down while entering it") },
		{ TEXT("a lobby joined again as its owner"), &AStaleOwnerMembershipThatCannotBeLeft, TEXT("Joined lobby {text} as its owner, so an earlier process left a membership behind; leaving and joining again") },
		{ TEXT("a lobby not left before joining it again"), &AStaleOwnerMembershipThatCannotBeLeft, TEXT("Could not leave lobby {text} before joining it again: ") },
		{ TEXT("an invite whose lobby cannot be copied"), &AnInviteWhoseLobbyCannotBeCopied, TEXT("The lobby of invite {text} could not be read: ") },
		{ TEXT("an invite whose lobby cannot be read"), &AnInviteWhoseLobbyCannotBeRead, TEXT("The lobby of invite {text} could not be read") },
		{ TEXT("a pending invite to a closed lobby"), &APendingInviteToAClosedLobby, TEXT("Rejecting pending invite {text}, its lobby is gone"), HostileLogText::Long, HostileLogText::LongShown,
			EOS_LOBBY_INVITEID_MAX_LENGTH },
		{ TEXT("a lobby of an invite whose sender cannot be looked up"), &AnInviteWhoseSenderCannotBeLookedUp, TEXT("The sender of an invite to lobby {text} could not be looked up (") },
		{ TEXT("a lobby in the invite overlay"), &TheInviteOverlayForALobbyTheServiceNames, TEXT("Epic overlay for inviting to lobby {text}: ") },
	};
	for (const FLogLineCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FString Why = HostileLogText::WhyNotShown(Case);
		EXPECT_TRUE(Why.IsEmpty()) << *Why;
	}
}
