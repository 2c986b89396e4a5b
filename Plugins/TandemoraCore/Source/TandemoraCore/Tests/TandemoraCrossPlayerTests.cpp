// Players in separate simulated processes meeting through one shared lobby board.
#include "TandemoraSimPlayers.h"

#include "GameFramework/PlayerController.h"
#include "Misc/ConfigCacheIni.h"
#include "Online.h"
#include <gtest/gtest.h>

using TandemoraSim::MatchMap;

// Calls on a player's subsystem go through that player's Fixture[Index].Execute, so they run in
// that player's process. The players share only the lobby board.
TEST(TandemoraCrossPlayer, LobbyCreatedByOnePlayerIsJoinedByAnother)
{
	FTandemoraPlayers Players(2);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	const FTandemoraLobby Lobby = Players.CreateLobby(0);
	// An empty id here means there is no lobby, and the search and join below would be
	// meaningless.
	ASSERT_FALSE(Lobby.LobbyId.IsEmpty());

	TArray<FTandemoraLobby> Found;
	// The default search sets no filter of its own. Found is read right after Execute, so the
	// search has to complete within the call.
	Players.Fixture[1].Execute([&] { Players.Core(1)->FindLobbies(FTandemoraLobbySearch(), [&](const FTandemoraError&, const TArray<FTandemoraLobby>& Lobbies) { Found = Lobbies; }); });
	ASSERT_EQ(Found.Num(), 1);
	EXPECT_TRUE(Players.JoinLobby(1, Found[0].LobbyId).IsSuccess());

	Players.Fixture[0].Execute([&]
	{
		const FTandemoraLobby Current = Players.Core(0)->GetCurrentLobby();
		EXPECT_EQ(Current.NumMembers, 2);
		EXPECT_EQ(Players.Events[0].Count(TEXT("MemberJoined")), 1);
		EXPECT_TRUE(Players.Core(0)->GetCurrentLobby().Owner.ProductUserId == TEXT("PUID-0"));
	});
	Players.Fixture[1].Execute([&]
	{
		EXPECT_EQ(Players.Core(1)->GetCurrentLobby().LobbyId, Lobby.LobbyId);
		EXPECT_EQ(Players.Core(1)->GetCurrentLobby().NumMembers, 2);
		// Inside a lambda a failed ASSERT leaves only the lambda, and the test goes on after
		// Execute.
		ASSERT_GE(Players.Events[1].Count(TEXT("LobbyUpdated")), 1);
		// Both players met each other.
		EXPECT_EQ(Players.Core(1)->GetRecentPlayers().Num(), 1);
	});

	// The member's leave reaches the owner.
	Players.Fixture[1].Execute([&] { Players.Core(1)->LeaveLobby([](const FTandemoraError&) {}); });
	// The total counts from the start of the test, since nothing clears the events. The updates
	// before the leave are therefore part of the 3.
	Players.Fixture[0].Execute([&] { EXPECT_EQ(Players.Events[0].Count(TEXT("LobbyUpdated")), 3); });
}

TEST(TandemoraCrossPlayer, BackendsReachTheWorldOfTheirGameInstance)
{
	FTandemoraPlayers Players(1);
	Players.Fixture[0].Execute([&]
	{
		UWorld* World = Players.Core(0)->GetGameInstance()->GetWorld();
		// Without this check two null worlds would compare equal below and the test would pass for
		// nothing.
		ASSERT_NE(World, nullptr);
		EXPECT_EQ(Players.Service(0)->GetWorld(), World);
		EXPECT_EQ(Players.Core(0)->GetPlatformBackend()->GetWorld(), World);
	});
}

TEST(TandemoraCrossPlayer, InviteReachesTheInvitedPlayerWhoJoinsIt)
{
	// Player 0 invites, player 2 is invited, and player 1 is there to show that an invite does not
	// reach others who are logged in.
	FTandemoraPlayers Players(3);
	for (int32 Index = 0; Index < 3; ++Index)
	{
		ASSERT_TRUE(Players.LogIn(Index).IsSuccess());
	}
	const FTandemoraLobby Lobby = Players.CreateLobby(0);
	FTandemoraUserId Target;
	Target.ProductUserId = TEXT("PUID-2");
	// Starts as a failure, so a callback that is not run cannot pass for a sent invite.
	FTandemoraError Sent(ETandemoraResult::Failed);
	Players.Fixture[0].Execute([&] { Players.Core(0)->SendInvite(Target, [&](const FTandemoraError& Error) { Sent = Error; }); });
	EXPECT_TRUE(Sent.IsSuccess());
	Players.Fixture[2].Execute([&]
	{
		EXPECT_EQ(Players.Events[2].Count(*FString::Printf(TEXT("Invite %s PUID-0"), *Lobby.LobbyId)), 1);
		ASSERT_EQ(Players.Core(2)->GetPendingInvites().Num(), 1);
	});
	Players.Fixture[1].Execute([&] { EXPECT_EQ(Players.Events[1].Count(TEXT("Invite")), 0); });
	// Player 2 joins by lobby id, and joining also removes the matching invite: one pending
	// before, none after.
	EXPECT_TRUE(Players.JoinLobby(2, Lobby.LobbyId).IsSuccess());
	Players.Fixture[2].Execute([&] { EXPECT_EQ(Players.Core(2)->GetPendingInvites().Num(), 0); });
}

// Follows a match through its life: a refused start by a member, the owner's start, the member's
// travel to the owner's address, and the end.
TEST(TandemoraCrossPlayer, MatchPublishedByTheOwnerIsJoinedByTheMembers)
{
	FTandemoraPlayers Players(2);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	const FTandemoraLobby Lobby = Players.CreateLobby(0);
	ASSERT_TRUE(Players.JoinLobby(1, Lobby.LobbyId).IsSuccess());

	// A member cannot start the match.
	FTandemoraError MemberStart;
	// The refusal arrives within the call, without the simulation running on.
	Players.Fixture[1].Execute([&] { Players.Core(1)->StartMatch(MatchMap, [&](const FTandemoraError& Error) { MemberStart = Error; }); });
	EXPECT_EQ(MemberStart.Message.ToStdString(), "Only the lobby owner can start the match");

	// The wait below watches this counter and not Started, because Started already holds a failure
	// and could not tell "failed" from "not yet completed".
	int32 Completions = 0;
	FTandemoraError Started(ETandemoraResult::Failed, TEXT("not completed"));
	FTandemoraError Second;
	Players.Fixture[0].Execute([&]
	{
		Players.Core(0)->StartMatch(MatchMap, [&](const FTandemoraError& Error) { ++Completions; Started = Error; });
		// Called in the same Execute, so no time passes and the first start is still under way.
		// The second is refused at once, and its refusal must not disturb the first.
		Players.Core(0)->StartMatch(MatchMap, [&](const FTandemoraError& Error) { Second = Error; });
	});
	EXPECT_EQ(Second.Message.ToStdString(), "The match is already starting");
	// Starting includes a map travel, so the fixture has to run for it to complete. 5.0 is the
	// limit for the wait, and a timeout prints the state of all players.
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Completions > 0; }, 5.0)) << Players.Fixture.Describe().ToStdString();
	EXPECT_TRUE(Started.IsSuccess()) << Started.Message.ToStdString();
	EXPECT_EQ(Players.NetMode(0), NM_ListenServer);

	// The member sees the address and travels on the next tick.
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Players.NetMode(1) == NM_Client; }, 10.0)) << Players.Fixture.Describe().ToStdString();
	// The address the member is expected to receive is built from the owner's host address and
	// port 7777.
	const FString Address = Players.Fixture[0].GetHostAddress() + TEXT(":7777");
	Players.Fixture[1].Execute([&]
	{
		EXPECT_EQ(Players.Events[1].Count(*FString::Printf(TEXT("MatchStarting %s %s"), *Lobby.LobbyId, *Address)), 1);
		EXPECT_TRUE(Players.Fixture.LogContains(1, FString::Printf(TEXT("Joining the match at %s"), *Address)));
	});
	// The event is for those who have to travel. The owner already hosts the match and gets none.
	Players.Fixture[0].Execute([&] { EXPECT_EQ(Players.Events[0].Count(TEXT("MatchStarting")), 0); });

	// The owner ends it: the members learn it from the lobby.
	FTandemoraError Ended(ETandemoraResult::Failed, TEXT("not completed"));
	Players.Fixture[0].Execute([&] { Players.Core(0)->EndMatch(FString(), [&](const FTandemoraError& Error) { Ended = Error; }); });
	EXPECT_TRUE(Ended.IsSuccess());
	Players.Fixture[1].Execute([&] { EXPECT_EQ(Players.Events[1].Count(*FString::Printf(TEXT("MatchEnded %s"), *Lobby.LobbyId)), 1); });
}

// A map that cannot be loaded has to end the start with an error instead of leaving the caller
// waiting.
TEST(TandemoraCrossPlayer, StartMatchReportsAFailedTravel)
{
	FTandemoraPlayers Players(1);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	Players.CreateLobby(0);
	int32 Completions = 0;
	FTandemoraError Started;
	Players.Fixture[0].Execute([&] { Players.Core(0)->StartMatch(TEXT("/Game/Maps/DoesNotExist"), [&](const FTandemoraError& Error) { ++Completions; Started = Error; }); });
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Completions > 0; }, 5.0)) << Players.Fixture.Describe().ToStdString();
	EXPECT_EQ(Completions, 1);
	EXPECT_EQ(Started.Result, ETandemoraResult::Failed);
	EXPECT_TRUE(Started.Message.StartsWith(TEXT("Travel failed: "))) << Started.Message.ToStdString();
	// Runs on after the first completion to catch a late second one: the callback has to be called
	// exactly once.
	Players.Fixture.RunFor(1.0);
	EXPECT_EQ(Completions, 1);
}

namespace
{
	/** The engine's voice over the game connection, counting what the core asks of it. */
	class FTestVoice : public IOnlineVoice
	{
	public:
		// Calls are kept in order with the local user number, so local user 0 starting and then
		// stopping reads "Start0,Stop0".
		virtual void StartNetworkedVoice(uint8 LocalUserNum) override { Calls.Add(FString::Printf(TEXT("Start%d"), LocalUserNum)); }
		virtual void StopNetworkedVoice(uint8 LocalUserNum) override { Calls.Add(FString::Printf(TEXT("Stop%d"), LocalUserNum)); }
		// Tells only whether something is bound: 1 stands for one or more handlers.
		int32 NumTalkingHandlers() const { return OnPlayerTalkingStateChangedDelegates.IsBound() ? 1 : 0; }
		TArray<FString> Calls;
	};

	class FTestVoiceService : public IOnlineSubsystem
	{
	public:
		// Created together with the service, so the test can hold the same voice object that the
		// core gets from GetVoiceInterface.
		TSharedPtr<FTestVoice, ESPMode::ThreadSafe> Voice = MakeShared<FTestVoice, ESPMode::ThreadSafe>();
		virtual bool Init() override { return true; }
		virtual bool Shutdown() override { return true; }
		virtual FName GetSubsystemName() const override { return FName(TEXT("TESTVOICE")); }
		virtual IOnlineVoicePtr GetVoiceInterface() const override { return Voice; }
	};

	class FTestVoiceFactory : public IOnlineFactory
	{
	public:
		TSharedPtr<FTestVoiceService, ESPMode::ThreadSafe> Service = MakeShared<FTestVoiceService, ESPMode::ThreadSafe>();
		// Returns the one service made with the factory, whatever name is asked for. The test can
		// then inspect it through Factory.Service.
		virtual IOnlineSubsystemPtr CreateSubsystem(FName) override { return Service; }
	};
}

namespace
{
	/** Player 1 has the test's voice service as its default service and joins player 0's match; the lobby of the match. */
	FTandemoraLobby JoinMatchWithTestVoice(FTandemoraPlayers& Players, FTestVoiceFactory& Factory)
	{
		// Has to run before player 1 logs in and travels, so that the service is already the
		// default when the match voice looks for it. The registration keeps the address of the
		// factory, so the caller must keep the factory alive and unregister it in this same
		// process.
		Players.Fixture[1].Execute([&]
		{
			FOnlineSubsystemModule::Get().RegisterPlatformService(FName(TEXT("TESTVOICE")), &Factory);
			GConfig->LoadFromText(GEngineIni, TEXT("[OnlineSubsystem]\nDefaultPlatformService=TESTVOICE\n"));
		});
		// EXPECT is used because the ASSERT macros need a function that returns void.
		EXPECT_TRUE(Players.LogIn(0).IsSuccess());
		EXPECT_TRUE(Players.LogIn(1).IsSuccess());
		const FTandemoraLobby Lobby = Players.CreateLobby(0);
		EXPECT_TRUE(Players.JoinLobby(1, Lobby.LobbyId).IsSuccess());
		Players.Fixture[0].Execute([&] { Players.Core(0)->StartMatch(MatchMap, [](const FTandemoraError&) {}); });
		// The result of the wait is not passed on, so each caller checks NetMode(1) itself.
		Players.Fixture.RunUntil([&] { return Players.NetMode(1) == NM_Client; }, 10.0);
		return Lobby;
	}
}

TEST(TandemoraCrossPlayer, MatchVoiceConnectsAfterTheHandshakeWhenTheLobbyHasNoVoiceChat)
{
	FTandemoraPlayers Players(2);
	FTestVoiceFactory Factory;
	const FTandemoraLobby Lobby = JoinMatchWithTestVoice(Players, Factory);
	ASSERT_EQ(Players.NetMode(1), NM_Client) << Players.Fixture.Describe().ToStdString();
	// Being a client does not yet mean having a player controller. The handshake flag is set on
	// the controller, so the test waits for it.
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return Players.Fixture[1].Execute([&] { return Players.Core(1)->GetGameInstance()->GetFirstLocalPlayerController() != nullptr; }); }, 10.0));

	FTestVoice& Voice = *Factory.Service->Voice;
	Players.Fixture[1].Execute([&]
	{
		// Before the handshake nothing connects.
		EXPECT_FALSE(Players.Core(1)->IsVoiceConnected());
		// The test sets the flag by hand, in place of the server's side of the handshake.
		Players.Core(1)->GetGameInstance()->GetFirstLocalPlayerController()->MuteList.bHasVoiceHandshakeCompleted = true;
	});
	Players.Fixture.RunFor(0.15);
	Players.Fixture[1].Execute([&]
	{
		EXPECT_TRUE(Players.Core(1)->IsVoiceConnected());
		EXPECT_EQ(Players.Events[1].Count(*FString::Printf(TEXT("VoiceConnection %s connected"), *Lobby.LobbyId)), 1);
		// The connection is reported first and the microphone starts later: 0.15 seconds after the
		// handshake nothing has been started yet, and after 0.75 seconds in all "Start0" is there.
		EXPECT_EQ(Voice.Calls.Num(), 0);
		FTandemoraError Device;
		Players.Core(1)->SetAudioDevice(true, TEXT("mic"), [&](const FTandemoraError& Error) { Device = Error; });
		EXPECT_EQ(Device.Message.ToStdString(), "Match voice chat uses the system default devices");
		FTandemoraError Volume;
		Players.Core(1)->SetVoiceOutputVolume(0.5f, [&](const FTandemoraError& Error) { Volume = Error; });
		EXPECT_EQ(Volume.Message.ToStdString(), "Match voice chat has no output volume");
	});
	Players.Fixture.RunFor(0.6);
	Players.Fixture[1].Execute([&]
	{
		EXPECT_EQ(FString::Join(Voice.Calls, TEXT(",")).ToStdString(), "Start0");
		// Talking players are reported by their lobby identity; only the local player can be muted.
		Voice.TriggerOnPlayerTalkingStateChangedDelegates(FUniqueNetIdString::Create(TEXT("PUID-0"), FName(TEXT("TANDEMORA"))), true);
		EXPECT_EQ(Players.Events[1].Count(TEXT("VoiceMember PUID-0 speaking=1 muted=0")), 1);
		// Muting takes effect at once, as a stop of networked voice, and is also passed on to the
		// service backend.
		Players.Core(1)->SetVoiceInputMuted(true, [](const FTandemoraError&) {});
		EXPECT_EQ(FString::Join(Voice.Calls, TEXT(",")).ToStdString(), "Start0,Stop0");
		ASSERT_EQ(Players.Service(1)->VoiceInputMutes.Num(), 1);
		EXPECT_TRUE(Players.Service(1)->VoiceInputMutes[0].Key.IsEmpty());
		// The local player is still reported as speaking, but now with muted=1, where PUID-0 above
		// had muted=0.
		Voice.TriggerOnPlayerTalkingStateChangedDelegates(FUniqueNetIdString::Create(TEXT("PUID-1"), FName(TEXT("TANDEMORA"))), true);
		EXPECT_EQ(Players.Events[1].Count(TEXT("VoiceMember PUID-1 speaking=1 muted=1")), 1);

		// Lobby voice chat coming up takes over at the next tick.
		FTandemoraLobby WithVoice = Players.Core(1)->GetCurrentLobby();
		// Changes a copy of the lobby and hands it in the way an update would arrive. The switch
		// is made on a later tick, hence the run below.
		WithVoice.bVoiceChat = true;
		Players.Core(1)->HandleLobbyUpdated(WithVoice);
	});
	Players.Fixture.RunFor(0.15);
	Players.Fixture[1].Execute([&]
	{
		EXPECT_EQ(Players.Events[1].Count(*FString::Printf(TEXT("VoiceConnection %s disconnected"), *Lobby.LobbyId)), 1);
		// The talking handler must be unbound after the takeover, or match voice would go on
		// reporting speakers next to the lobby's voice chat.
		EXPECT_EQ(Voice.NumTalkingHandlers(), 0);
		// The factory is declared after Players and is destroyed before it, so its registration is
		// removed while both still exist.
		FOnlineSubsystemModule::Get().UnregisterPlatformService(FName(TEXT("TESTVOICE")));
	});
}

TEST(TandemoraCrossPlayer, MatchVoiceStartsAgainOnTheNewPlayerControllerAfterATravel)
{
	FTandemoraPlayers Players(2);
	FTestVoiceFactory Factory;
	const FTandemoraLobby Lobby = JoinMatchWithTestVoice(Players, Factory);
	ASSERT_EQ(Players.NetMode(1), NM_Client) << Players.Fixture.Describe().ToStdString();
	const auto LocalController = [&] { return Players.Fixture[1].Execute([&] { return Players.Core(1)->GetGameInstance()->GetFirstLocalPlayerController(); }); };
	// The handshake completes as soon as the client has a controller for it.
	const auto HandshakeOnNewController = [&](APlayerController* Old)
	{
		// Polls until there is a controller other than Old and completes the handshake in the same
		// step. A null Old accepts the first controller found.
		return Players.Fixture.RunUntil([&]
		{
			APlayerController* Controller = LocalController();
			if (Controller == nullptr || Controller == Old)
			{
				return false;
			}
			Controller->MuteList.bHasVoiceHandshakeCompleted = true;
			return true;
		}, 10.0);
	};
	ASSERT_TRUE(HandshakeOnNewController(nullptr));
	FTestVoice& Voice = *Factory.Service->Voice;
	Players.Fixture.RunFor(0.7);
	EXPECT_EQ(FString::Join(Voice.Calls, TEXT(",")).ToStdString(), "Start0");

	// The client travels to the match again and comes back with a new controller.
	const TWeakObjectPtr<APlayerController> Before = LocalController();
	// Cleared before the travel, so "Start0" at the end can only come from the new controller.
	Voice.Calls.Reset();
	Players.Travel(1, Players.Fixture[0].GetHostAddress() + TEXT(":7777"));
	ASSERT_TRUE(Players.Fixture.RunUntil([&] { return !Before.IsValid(); }, 10.0)) << Players.Fixture.Describe().ToStdString();
	// Passing null is enough, because the wait above has already seen the old controller
	// disappear.
	ASSERT_TRUE(HandshakeOnNewController(nullptr)) << Players.Fixture.Describe().ToStdString();
	// The short wait starts again on it, then the input state is applied to it.
	Players.Fixture.RunFor(0.3);
	EXPECT_TRUE(Voice.Calls.IsEmpty()) << FString::Join(Voice.Calls, TEXT(",")).ToStdString();
	// 0.3 seconds after the handshake nothing may have started, after 0.7 it must have. A wait
	// carried over from the old controller would fail the first check.
	Players.Fixture.RunFor(0.4);
	EXPECT_EQ(FString::Join(Voice.Calls, TEXT(",")).ToStdString(), "Start0");
	Players.Fixture[1].Execute([&] { FOnlineSubsystemModule::Get().UnregisterPlatformService(FName(TEXT("TESTVOICE"))); });
}
