// Text that another player, a service, a file or the command line chose, walked through every log
// line that shows it: on the game link a joined client's remote call and its claimed net id, in
// the online core a launch's lobby id, an invite, a friend's join request and a match address,
// and a line of the remote control's command file. Each line shows the text escaped: it starts no
// line of its own, moves no terminal and reorders nothing a reader sees.
#include "NetScenarioFixture.h"

#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "GameFramework/PlayerController.h"
#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Online/CoreOnline.h"
#include "Serialization/MemoryWriter.h"
#include "SimulationFixture.h"
#include "TandemoraCommandLine.h"
#include "TandemoraSimPlayers.h"
#include "TandemoraTestPlayer.h"
#include <gtest/gtest.h>

namespace
{
	/** A line break and a forged line, a screen clear, a bell, a C1 CSI and a right-to-left override. */
	const FString Hostile = TEXT("x\nLogNet: Warning: forged\x1B[2J\x07\xC2\x9B\xE2\x80\xAEy");
	const FString HostileShown = TEXT("x\\nLogNet: Warning: forged\\x1B[2J\\x07\\u009B\\u202Ey");
	/** The same for a command file, whose lines end at a line break: a vertical tab and a form feed move the terminal's line instead. */
	const FString HostileLine = TEXT("x\vLogNet: Warning: forged\f\x1B[2J\x07\xC2\x9B\xE2\x80\xAEy");
	const FString HostileLineShown = TEXT("x\\vLogNet: Warning: forged\\f\\x1B[2J\\x07\\u009B\\u202Ey");

	/** A byte a terminal or a log reader acts on: C0, DEL, C1 in UTF-8, the line separators and the bidirectional controls. */
	bool HasRawControl(const FString& Line)
	{
		for (int32 Index = 0; Index < Line.Len(); ++Index)
		{
			const uint8 Char = (uint8)Line[Index];
			const uint8 Next = Index + 1 < Line.Len() ? (uint8)Line[Index + 1] : 0;
			const uint8 Third = Index + 2 < Line.Len() ? (uint8)Line[Index + 2] : 0;
			if (Char < 0x20 || Char == 0x7F || (Char == 0xC2 && Next >= 0x80 && Next <= 0x9F)
				|| (Char == 0xE2 && Next == 0x80 && (Third == 0xA8 || Third == 0xA9 || (Third >= 0xAA && Third <= 0xAE)))
				|| (Char == 0xE2 && Next == 0x81 && Third >= 0xA6 && Third <= 0xA9))
			{
				return true;
			}
		}
		return false;
	}

	void SetNetId(FSimProcess& Process, const FString& IdText)
	{
		Process.Execute([&]
			{
				UGameEngine* Engine = Cast<UGameEngine>(GEngine);
				Engine->GameInstance->GetFirstGamePlayer()->SetCachedUniqueNetId(FUniqueNetIdRepl(FUniqueNetIdString::Create(IdText, FName(TEXT("TEST")))));
			});
	}

	// --- The game link ------------------------------------------------------------------------

	TArray<FString> RemoteCallNamingNoFunction(const FString& Text)
	{
		FNetScenario Scenario(1);
		EXPECT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
		FSimProcess& Client = Scenario.Client(0);
		Client.Execute([&]
			{
				UNetDriver* Driver = Scenario.GetDriver(Client);
				uint32 GUID = Driver->FindNetGUID(Scenario.GetLocalController(Client));
				// A remote call as the protocol writes it: type, actor, component, function, parameters.
				TArray<uint8> ParmBytes;
				TArray<uint8> Bytes;
				Bytes.Add(10);
				FMemoryWriter Writer(Bytes, true, true);
				FString Subobject(TEXT("None"));
				FString Function = Text;
				Writer << GUID << Subobject << Function << ParmBytes;
				EXPECT_TRUE(Driver->ServerConnection->SendMessage(MoveTemp(Bytes)));
			});
		Scenario.Sim().RunFor(0.5);
		return Scenario.Host().GetLogLines();
	}

	TArray<FString> HelloClaimingANetId(const FString& Text)
	{
		FNetScenario Scenario(1);
		SetNetId(Scenario.Client(0), Text);
		EXPECT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
		return Scenario.Host().GetLogLines();
	}

	TArray<FString> HelloClaimingAConnectedPlayersId(const FString& Text)
	{
		FNetScenario Scenario(2);
		SetNetId(Scenario.Client(0), Text);
		SetNetId(Scenario.Client(1), Text);
		Scenario.Join(Scenario.Client(0));
		EXPECT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.HasJoined(Scenario.Client(0)); }, 10.0)) << *Scenario.Describe();
		Scenario.Join(Scenario.Client(1));
		EXPECT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.HasFailure(Scenario.Client(1), ENetworkFailure::PendingConnectionFailure); }, 5.0)) << *Scenario.Describe();
		return Scenario.Host().GetLogLines();
	}

	// --- The online core ----------------------------------------------------------------------

	TArray<FString> LaunchWithALobbyId(const FString& Text)
	{
		FScopedLogCapture Capture(TEXT("LogTandemora"));
		FTandemoraCommandLineJoinRequest Request;
		const FString Line = FString::Printf(TEXT("-game +tandemora_lobby \"%s\""), *Text);
		EXPECT_FALSE(FTandemoraCommandLine::ReadJoinRequest(*Line, Request));
		return Capture.Lines();
	}

	TArray<FString> InviteFromAnotherPlayer(const FString& Text)
	{
		FTandemoraTestPlayer Player(TEXT("Player"));
		Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
		Player.LogIn();
		return Player.Run([&]
		{
			FScopedLogCapture Capture(TEXT("LogTandemora"));
			FTandemoraUserId From;
			From.ProductUserId = Text;
			Player.Subsystem->HandleInviteReceived(Text, From);
			return Capture.Lines();
		});
	}

	TArray<FString> JoinRequestFromAFriendsPresence(const FString& Text)
	{
		FTandemoraTestPlayer Player(TEXT("Player"));
		Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
		return Player.Run([&]
		{
			FScopedLogCapture Capture(TEXT("LogTandemora"));
			Player.Subsystem->HandleJoinRequested(Text, true);
			EXPECT_EQ(Player.Events.Count(TEXT("JoinRequested")), 0);
			return Capture.Lines();
		});
	}

	TArray<FString> MatchAddressInTheLobby(const FString& Text)
	{
		FTandemoraPlayers Players(2);
		EXPECT_TRUE(Players.LogIn(0).IsSuccess());
		EXPECT_TRUE(Players.LogIn(1).IsSuccess());
		const FString LobbyId = Players.CreateLobby(0).LobbyId;
		EXPECT_TRUE(Players.JoinLobby(1, LobbyId).IsSuccess());
		// The owner's record of the lobby names the match: the member reads it and goes there.
		if (FTandemoraTestLobbyBoard::FEntry* Entry = Players.Board.Lobbies.Find(LobbyId)) { Entry->Lobby.MatchAddress = Text; }
		Players.Board.NotifyUpdated(LobbyId);
		Players.Fixture.RunFor(0.5);
		return Players.Fixture.Log(1);
	}

	// --- The remote control -------------------------------------------------------------------

	TArray<FString> CommandFileLine(const FString& Text)
	{
		FSimulation Sim(FSimulation::SeedFromEnvironment(1));
		FSimProcessOptions Options;
		Options.bStartOnAdd = false;
		FSimProcess& Game = Sim.AddProcess(TEXT("Game"), Options);
		const FString CommandFile = FPaths::Combine(Game.GetContext().GetRootDir(), TEXT("remote.txt"));
		Game.Execute([&] { FCommandLine::Set(*FString::Printf(TEXT("-log ExampleRemoteFile=%s"), *CommandFile)); });
		Game.Start();
		Game.Execute([&] { EXPECT_TRUE(FFileHelper::SaveStringToFile(TEXT("Test.Nothing ") + Text, *CommandFile)); });
		Sim.RunFor(1.0);
		return Game.GetLogLines();
	}

	struct FLogLineCase
	{
		const TCHAR* Name;
		TArray<FString> (*Walk)(const FString& Text);
		const FString& Text;
		/** The line's own words around the escaped text, "{text}" standing for it. */
		const TCHAR* Shows;
	};
}

TEST(OutsideTextInTheLog, EveryLineShowsItEscaped)
{
	const FLogLineCase Cases[] = {
		{ TEXT("a remote call naming no function"), &RemoteCallNamingNoFunction, Hostile, TEXT("Dropped the remote call {text} on ") },
		{ TEXT("a hello's claimed net id"), &HelloClaimingANetId, Hostile, TEXT(" ({text}) to ") },
		{ TEXT("a claimed net id already connected"), &HelloClaimingAConnectedPlayersId, Hostile, TEXT(": {text} is already connected at ") },
		{ TEXT("a launch's lobby id"), &LaunchWithALobbyId, Hostile, TEXT("Ignoring the launch's join request: {text} is no lobby id") },
		{ TEXT("an invite's sender and lobby"), &InviteFromAnotherPlayer, Hostile, TEXT("Invite received from {text} for lobby {text}") },
		{ TEXT("a friend's join request"), &JoinRequestFromAFriendsPresence, Hostile, TEXT("Ignoring a join request: {text} is no lobby id") },
		{ TEXT("a match address in the lobby"), &MatchAddressInTheLobby, Hostile, TEXT("Joining the match at {text}") },
		{ TEXT("a command file's line"), &CommandFileLine, HostileLine, TEXT("Remote command: Test.Nothing {text}") },
	};
	for (const FLogLineCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FString Shown = &Case.Text == &HostileLine ? HostileLineShown : HostileShown;
		const FString Expected = FString(Case.Shows).Replace(TEXT("{text}"), *Shown, ESearchCase::CaseSensitive);
		const TArray<FString> Lines = Case.Walk(Case.Text);
		EXPECT_TRUE(Lines.ContainsByPredicate([&](const FString& Line) { return Line.Contains(Expected, ESearchCase::CaseSensitive); }))
			<< "no line shows " << *Expected;
		for (const FString& Line : Lines)
		{
			EXPECT_FALSE(HasRawControl(Line)) << *Line;
		}
	}
}
