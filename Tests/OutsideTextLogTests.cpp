// Text that another player, a service, a file or the command line chose, walked through every log
// line that shows it: on the game link a joined client's remote call and its claimed net id, and
// the host's failure text, class paths and names on a client; in the online core a launch's lobby
// id, an invite, a friend's join request, a match address, a quick match's lobby, and the services'
// refusals, sanctions and reasons; and the name and a line of the remote control's command file.
// Each line shows the text escaped and cut to its bound: it starts no line of its own, moves no
// terminal, reorders nothing a reader sees and cannot fill the log.
#include "NetScenarioFixture.h"

#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "GameFramework/PlayerController.h"
#include "HAL/FileManager.h"
#include "HostMigrationAdapter_EOS.h"
#include "HostMigrationAdapter_Tandemora.h"
#include "HostMigrationSubsystem.h"
#include "HostileLogText.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Online/CoreOnline.h"
#include "Serialization/MemoryWriter.h"
#include "SimulationFixture.h"
#include "TandemoraCommandLine.h"
#include "TandemoraSimPlayers.h"
#include "TandemoraTestIds.h"
#include "TandemoraTestPlayer.h"
#include "Templates/Function.h"
#include <gtest/gtest.h>

namespace
{
	/** The same for a command file, whose lines end at a line break: a vertical tab and a form feed move the terminal's line instead. */
	const FString HostileLine = TEXT("x\vLogNet: Warning: forged\f\x1B[2J\x07\xC2\x9B\xE2\x80\xAE\\n\xE2\x80\x8Fy");
	const FString HostileLineShown = TEXT("x\\vLogNet: Warning: forged\\f\\x1B[2J\\x07\\u009B\\u202E\\\\n\\u200Fy");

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

	/** How the host writes one message to the client after its type. */
	using FHostMessageWriter = TFunction<void(FArchive&, UNetConnection&)>;

	/** Messages of the host's to the client (each its type, then what its writer puts), in order, and the client's log after them. */
	TArray<FString> HostSendsAll(const TArray<TPair<uint8, FHostMessageWriter>>& Messages)
	{
		FNetScenario Scenario(1);
		EXPECT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
		Scenario.Host().Execute([&]
			{
				UNetConnection* Connection = Scenario.FindHostConnection(Scenario.Client(0));
				ASSERT_NE(Connection, nullptr);
				for (const TPair<uint8, FHostMessageWriter>& Message : Messages)
				{
					TArray<uint8> Bytes;
					Bytes.Add(Message.Key);
					FMemoryWriter Writer(Bytes, true, true);
					Message.Value(Writer, *Connection);
					EXPECT_TRUE(Connection->SendMessage(MoveTemp(Bytes)));
				}
			});
		Scenario.Sim().RunFor(0.5);
		return Scenario.Client(0).GetLogLines();
	}

	TArray<FString> HostSends(uint8 Type, const FHostMessageWriter& Write)
	{
		return HostSendsAll({ { Type, Write } });
	}

	TArray<FString> HostFailureText(const FString& Text)
	{
		return HostSends(3, [&](FArchive& Writer, UNetConnection&) { FString Error = Text; Writer << Error; });
	}

	/**
	 * The host opens an actor of that class and name on the client's channel, as the client's own
	 * when bAutonomous; WriteProperties writes what follows, the actor's properties.
	 */
	FHostMessageWriter SpawnWriter(const FString& InClassPath, const FString& InName, bool bInAutonomous,
		const TFunction<void(FArchive&)>& WriteProperties = [](FArchive&) {})
	{
		return [=](FArchive& Writer, UNetConnection&)
			{
				// Network id, class path, name, placed in the map, owner, placement, autonomous.
				uint32 GUID = 90001;
				FString ClassPath = InClassPath;
				FName Name(*InName);
				bool bStartup = false;
				uint32 OwnerGUID = 0;
				FTransform Transform;
				bool bAutonomous = bInAutonomous;
				Writer << GUID << ClassPath << Name << bStartup << OwnerGUID << Transform << bAutonomous;
				WriteProperties(Writer);
			};
	}

	TArray<FString> HostSpawns(const FString& InClassPath, const FString& InName, bool bInAutonomous,
		const TFunction<void(FArchive&)>& WriteProperties = [](FArchive&) {})
	{
		return HostSends(6, SpawnWriter(InClassPath, InName, bInAutonomous, WriteProperties));
	}

	/** A remote call of the host's on the actor it opened (network id 90001), with those parameter bytes. */
	FHostMessageWriter RemoteCallWriter(const TCHAR* InFunction, const TArray<uint8>& InParmBytes = TArray<uint8>())
	{
		return [=](FArchive& Writer, UNetConnection&)
			{
				uint32 GUID = 90001;
				FString Subobject(TEXT("None"));
				FString Function(InFunction);
				TArray<uint8> ParmBytes = InParmBytes;
				Writer << GUID << Subobject << Function << ParmBytes;
			};
	}

	/**
	 * The host opens a player controller of that name (not the client's), then calls on it a function
	 * it does not have, one that runs only on a server, and one of the client's with its parameters cut.
	 */
	TArray<FString> HostCallsOnAControllerNamedByIt(const FString& Text)
	{
		const auto NoPropertiesNorComponents = [](FArchive& Writer)
		{
			int32 None = 0;
			Writer << None << None;
		};
		return HostSendsAll({
			{ 6, SpawnWriter(TEXT("/Script/Engine.PlayerController"), Text, false, NoPropertiesNorComponents) },
			{ 10, RemoteCallWriter(TEXT("Nothing")) },
			{ 10, RemoteCallWriter(TEXT("ServerMutePlayer")) },
			{ 10, RemoteCallWriter(TEXT("ClientWasKicked")) },
		});
	}

	TArray<FString> HostSpawnsAnActorOfAnUnknownClass(const FString& Text)
	{
		return HostSpawns(Text, Text, false);
	}

	TArray<FString> HostSpawnsAPlayerControllerNamedByIt(const FString& Text)
	{
		return HostSpawns(TEXT("/Script/Engine.PlayerController"), Text, true);
	}

	TArray<FString> HostSpawnsAnActorNamedByItWithAPropertyCut(const FString& Text)
	{
		return HostSpawns(TEXT("/Script/Engine.PlayerState"), Text, false, [](FArchive& Writer)
			{
				// One property, whose value ends before its four bytes.
				int32 Count = 1;
				FName Property(TEXT("PlayerId"));
				TArray<uint8> Value;
				Writer << Count << Property << Value;
			});
	}

	TArray<FString> HostGivesAnActorNamedByItAsAClass(const FString& Text)
	{
		return HostSpawns(TEXT("/Script/Engine.GameStateBase"), Text, false, [](FArchive& Writer)
			{
				// Its game mode class, given as a reference to the actor itself: an actor, not a class.
				TArray<uint8> Value;
				FMemoryWriter Reference(Value);
				uint32 Self = 90001;
				FName Subobject;
				Reference << Self << Subobject;
				int32 Count = 1;
				FName Property(TEXT("GameModeClass"));
				Writer << Count << Property << Value;
			});
	}

	TArray<FString> HostAddsAComponentOfAnUnknownClass(const FString& Text)
	{
		return HostSends(9, [&](FArchive& Writer, UNetConnection& Connection)
			{
				// The actor's network id, then the component's name and class path.
				uint32 GUID = Connection.GetDriver()->FindNetGUID(Connection.PlayerController);
				FName Name(TEXT("Added"));
				FString ClassPath = Text;
				Writer << GUID << Name << ClassPath;
			});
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

	TArray<FString> QuickMatchJoinRefused(const FString& Text)
	{
		FTandemoraTestPlayer Player(TEXT("Player"));
		Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
		Player.Service->LobbyResult.LobbyId = TEXT("L1");
		Player.LogIn();
		// A search result of the service's, and the service's reason for refusing the join.
		FTandemoraLobby Found;
		Found.LobbyId = Text;
		Found.NumMembers = 1;
		Found.MaxMembers = 8;
		Found.bTandemora = true;
		Player.Service->SearchResults = { Found };
		Player.Service->SetStep(TEXT("JoinLobby"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::LobbyFull, Text));
		return Player.Run([&]
		{
			FScopedLogCapture Capture(TEXT("LogTandemora"));
			Player.Subsystem->QuickMatch(FTandemoraLobbySearch(), FTandemoraLobbySettings(), [](const FTandemoraError&, const FTandemoraLobby&) {});
			return Capture.Lines();
		});
	}

	/** A login whose platform token and service login fail with Text, as the services word it. */
	TArray<FString> LoginRefusedByTheServices(const FString& Text)
	{
		FTandemoraTestPlayer Player(TEXT("Player"));
		Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
		Player.Platform->SetStep(TEXT("RequestExternalToken"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, Text));
		Player.Service->SetStep(TEXT("Login"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, Text));
		return Player.Run([&]
		{
			FScopedLogCapture Capture(TEXT("LogTandemora"));
			Player.Subsystem->Login([](const FTandemoraError&, const FTandemoraUserId&) {});
			return Capture.Lines();
		});
	}

	/** A login the service answers with a sanction of its own naming, then takes back for a reason of its own. */
	TArray<FString> LoginSanctionedThenLost(const FString& Text)
	{
		FTandemoraTestPlayer Player(TEXT("Player"));
		Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
		FTandemoraSanction Sanction;
		Sanction.Action = Text;
		Sanction.bPermanent = true;
		Player.Service->Sanctions = { Sanction };
		return Player.Run([&]
		{
			FScopedLogCapture Capture(TEXT("LogTandemora"));
			Player.Subsystem->Login([](const FTandemoraError&, const FTandemoraUserId&) {});
			Player.Subsystem->HandleLoginLost(Text);
			return Capture.Lines();
		});
	}

	TArray<FString> InviteRefusedByTheService(const FString& Text)
	{
		FTandemoraTestPlayer Player(TEXT("Player"));
		Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
		Player.LogIn();
		Player.Service->SetStep(TEXT("SendInvite"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, Text));
		return Player.Run([&]
		{
			FTandemoraLobby Lobby;
			Lobby.LobbyId = TEXT("L1");
			Lobby.bTandemora = true;
			Lobby.MaxMembers = 4;
			Lobby.NumMembers = 1;
			Lobby.Owner = MakeTestUserId(TEXT("PUID-A"), ETandemoraPlatform::Steam, TEXT("765"));
			Player.Subsystem->HandleLobbyUpdated(Lobby);
			FScopedLogCapture Capture(TEXT("LogTandemora"));
			Player.Subsystem->SendInvite(MakeTestUserId(TEXT("PUID-B"), ETandemoraPlatform::Steam, TEXT("222")), [](const FTandemoraError&) {});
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

	/** A file name from the launch line: whitespace would end it there, and a backslash is a separator. */
	const FString HostileName = TEXT("x\x1B[2J\x07\xC2\x9B\xE2\x80\xAE\xE2\x80\x8Fy");
	const FString HostileNameShown = TEXT("x\\x1B[2J\\x07\\u009B\\u202E\\u200Fy");

	/** The remote control's command file, named on the launch line, cannot be deleted. */
	TArray<FString> AReadOnlyCommandFileNamed(const FString& Text)
	{
		FSimulation Sim(FSimulation::SeedFromEnvironment(1));
		FSimProcessOptions Options;
		Options.bStartOnAdd = false;
		FSimProcess& Game = Sim.AddProcess(TEXT("Game"), Options);
		const FString CommandFile = FPaths::Combine(Game.GetContext().GetRootDir(), Text + TEXT(".txt"));
		Game.Execute([&] { FCommandLine::Set(*FString::Printf(TEXT("-log ExampleRemoteFile=%s"), *CommandFile)); });
		Game.Start();
		Game.Execute([&]
			{
				EXPECT_TRUE(FFileHelper::SaveStringToFile(TEXT("Test.Nothing"), *CommandFile));
				IFileManager::Get().SetReadOnly(*CommandFile, true);
			});
		Sim.RunFor(1.0);
		return Game.GetLogLines();
	}

	struct FLogLineCase
	{
		const TCHAR* Name;
		TArray<FString> (*Walk)(const FString& Text);
		const FString& Text;
		const FString& Shown;
		/** The line's own words around the escaped text, "{text}" standing for it. */
		const TCHAR* Shows;
	};
}

TEST(OutsideTextInTheLog, EveryLineShowsItEscaped)
{
	const FLogLineCase Cases[] = {
		{ TEXT("a remote call naming no function"), &RemoteCallNamingNoFunction, HostileLogText::Long, HostileLogText::LongShown, TEXT("Dropped the remote call {text} on ") },
		{ TEXT("a hello's claimed net id"), &HelloClaimingANetId, HostileLogText::Long, HostileLogText::LongShown, TEXT(" ({text}) to ") },
		{ TEXT("the host's failure text"), &HostFailureText, HostileLogText::Long, HostileLogText::LongShown, TEXT("Network failure FailureReceived: {text}") },
		{ TEXT("the class of an actor the host opens"), &HostSpawnsAnActorOfAnUnknownClass, HostileLogText::Long, HostileLogText::LongShown, TEXT("Replicated actor class {text} is not known here; {text} not spawned") },
		{ TEXT("the loader's line for that class"), &HostSpawnsAnActorOfAnUnknownClass, HostileLogText::Long, HostileLogText::LongShown, TEXT("Failed to find object 'Class {text}'") },
		{ TEXT("the name of the controller the host gives"), &HostSpawnsAPlayerControllerNamedByIt, HostileLogText::Long, HostileLogText::LongShown, TEXT("Received our player controller {text} from the host") },
		{ TEXT("the name of an actor whose property cannot be read"), &HostSpawnsAnActorNamedByItWithAPropertyCut, HostileLogText::Long, HostileLogText::LongShown,
			TEXT("Could not read the replicated property PlayerId of {text}") },
		{ TEXT("the name of an actor given where a class is read"), &HostGivesAnActorNamedByItAsAClass, HostileLogText::Text, HostileLogText::Shown,
			TEXT(".{text} was read where a Class was expected; it reads as none") },
		{ TEXT("the name of an actor the host calls no function on"), &HostCallsOnAControllerNamedByIt, HostileLogText::Long, HostileLogText::LongShown,
			TEXT("Dropped the remote call Nothing on {text}: no such remote function") },
		{ TEXT("the name of an actor the host calls a server's function on"), &HostCallsOnAControllerNamedByIt, HostileLogText::Long, HostileLogText::LongShown,
			TEXT("Dropped the remote call ServerMutePlayer on {text}: it does not run on this side") },
		{ TEXT("the name of an actor the host calls with parameters cut"), &HostCallsOnAControllerNamedByIt, HostileLogText::Long, HostileLogText::LongShown,
			TEXT("Could not read the parameters of the remote call ClientWasKicked on {text}") },
		{ TEXT("the class of a component the host adds"), &HostAddsAComponentOfAnUnknownClass, HostileLogText::Long, HostileLogText::LongShown, TEXT("Replicated component class {text} of ") },
		{ TEXT("a claimed net id already connected"), &HelloClaimingAConnectedPlayersId, HostileLogText::Long, HostileLogText::LongShown, TEXT(": {text} is already connected at ") },
		{ TEXT("a launch's lobby id"), &LaunchWithALobbyId, HostileLogText::Long, HostileLogText::LongShown, TEXT("Ignoring the launch's join request: {text} is no lobby id") },
		{ TEXT("an invite's sender and lobby"), &InviteFromAnotherPlayer, HostileLogText::Long, HostileLogText::LongShown, TEXT("Invite received from {text} for lobby {text}") },
		{ TEXT("a quick match's lobby and the service's refusal"), &QuickMatchJoinRefused, HostileLogText::Long, HostileLogText::LongShown,
			TEXT("Quick match could not join lobby {text} ({text}), trying the next") },
		{ TEXT("the platform's token failure"), &LoginRefusedByTheServices, HostileLogText::Long, HostileLogText::LongShown, TEXT("No platform login token ({text}), logging in with a Device Id") },
		{ TEXT("the service's login refusal"), &LoginRefusedByTheServices, HostileLogText::Long, HostileLogText::LongShown, TEXT("Login failed: {text}") },
		{ TEXT("a sanction the service names"), &LoginSanctionedThenLost, HostileLogText::Long, HostileLogText::LongShown, TEXT("The player has the sanction {text} (permanent)") },
		{ TEXT("the service's reason for a lost login"), &LoginSanctionedThenLost, HostileLogText::Long, HostileLogText::LongShown, TEXT("Tandemora login lost: {text}") },
		{ TEXT("the service's invite refusal"), &InviteRefusedByTheService, HostileLogText::Long, HostileLogText::LongShown, TEXT("Invite to PUID-B failed: {text}") },
		{ TEXT("a friend's join request"), &JoinRequestFromAFriendsPresence, HostileLogText::Long, HostileLogText::LongShown, TEXT("Ignoring a join request: {text} is no lobby id") },
		{ TEXT("a match address in the lobby"), &MatchAddressInTheLobby, HostileLogText::Long, HostileLogText::LongShown, TEXT("Joining the match at {text}") },
		{ TEXT("a command file's name, not deleted"), &AReadOnlyCommandFileNamed, HostileName, HostileNameShown, TEXT("{text}.txt: its commands run this once") },
		{ TEXT("the file manager's line for it"), &AReadOnlyCommandFileNamed, HostileName, HostileNameShown, TEXT("{text}.txt (read-only)") },
		{ TEXT("a command file's line"), &CommandFileLine, HostileLine, HostileLineShown, TEXT("Remote command: Test.Nothing {text}") },
	};
	for (const FLogLineCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FString Expected = FString(Case.Shows).Replace(TEXT("{text}"), *Case.Shown, ESearchCase::CaseSensitive);
		FString Why;
		EXPECT_TRUE(HostileLogText::ShowsEscaped(Case.Walk(Case.Text), Expected, Why)) << *Why;
	}
}

TEST(OutsideTextInTheLog, ARemoteCallNameOverTheBoundIsAMalformedMessage)
{
	struct FCase
	{
		const char* Name;
		int32 Length;
		const TCHAR* Shows;
	};
	// The longest name the engine holds is read and dropped as no function; one more character is a malformed message.
	const FCase Cases[] = {
		{ "the longest name", 1023, TEXT("Dropped the remote call aaaa") },
		{ "one character more", 1024, TEXT(": malformed message of type 10") },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const TArray<FString> Lines = RemoteCallNamingNoFunction(FString::ChrN(Case.Length, 'a'));
		EXPECT_TRUE(Lines.ContainsByPredicate([&](const FString& Line) { return Line.Contains(Case.Shows, ESearchCase::CaseSensitive); })) << "no line shows " << Case.Shows;
	}
}

// --- The lobby adapters of host migration -----------------------------------------------------

namespace
{
	/**
	 * A logged-in player whose game migrates hosts over the cross-platform lobby of LobbyId (the
	 * service's id), in which its own member still announces a host of an earlier run; the service
	 * refuses every member write with Refusal and gives it the match address Address. Act runs on the
	 * adapter; the log is its lines.
	 */
	TArray<FString> AdapterInALobby(const FString& LobbyId, const FString& Refusal, const TFunction<void(UHostMigrationAdapter_Tandemora&)>& Act,
		const FString& Address = TEXT("10.0.0.1:7777"))
	{
		FTandemoraTestPlayer Player(TEXT("Player"));
		Player.SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
		Player.LogIn();
		Player.Service->MatchAddresses.Add(TEXT("PUID-A"), Address);
		Player.Service->SetStep(TEXT("SetMemberAttributes"), ETandemoraScriptTiming::Now, FTandemoraError(ETandemoraResult::Failed, Refusal));
		return Player.Run([&]
		{
			FTandemoraLobby Lobby;
			Lobby.LobbyId = LobbyId;
			Lobby.bTandemora = true;
			Lobby.MaxMembers = 4;
			Lobby.NumMembers = 1;
			Lobby.Owner = Player.Subsystem->GetLocalUser();
			FTandemoraLobbyMember& Own = Lobby.Members.AddDefaulted_GetRef();
			Own.UserId = Lobby.Owner;
			FTandemoraAttribute Announced;
			Announced.Type = ETandemoraAttributeType::String;
			Announced.StringValue = Address;
			AttributeMapAdd(Own.Attributes, TEXT("hm_addr"), Announced);
			Player.Subsystem->HandleLobbyUpdated(Lobby);
			// The player of the game, known by its net id.
			FString Error;
			if (ULocalPlayer* Local = Player.GameInstance->CreateLocalPlayer(0, Error, false))
			{
				Local->SetCachedUniqueNetId(FUniqueNetIdRepl(FUniqueNetIdString::Create(TEXT("net|Player"), FName(TEXT("TEST")))));
			}
			// The adapter a game migrating hosts over this lobby makes, on this player's game instance.
			UHostMigrationSubsystem* Migration = Player.GameInstance->GetSubsystem<UHostMigrationSubsystem>();
			EXPECT_NE(Migration, nullptr);
			if (Migration == nullptr)
			{
				return TArray<FString>();
			}
			UHostMigrationAdapter_Tandemora* Adapter = NewObject<UHostMigrationAdapter_Tandemora>(Migration);
			Adapter->Initialize(Migration);
			FScopedLogCapture Capture(TEXT("LogHostMigration"));
			Act(*Adapter);
			Adapter->Deinitialize();
			return Capture.Lines();
		});
	}

	TArray<FString> ALobbyWithALeftOverAnnouncement(const FString& Text)
	{
		return AdapterInALobby(Text, TEXT("refused"), [](UHostMigrationAdapter_Tandemora& Adapter) { Adapter.TickLobby(1.0f); });
	}

	TArray<FString> ClearingTheLeftOverAnnouncementRefused(const FString& Text)
	{
		return AdapterInALobby(TEXT("L1"), Text, [](UHostMigrationAdapter_Tandemora& Adapter) { Adapter.TickLobby(1.0f); });
	}

	TArray<FString> AnnouncingTheHostRefused(const FString& Text)
	{
		return AdapterInALobby(TEXT("L1"), Text, [](UHostMigrationAdapter_Tandemora& Adapter) { Adapter.PublishHostReady(1, 0); });
	}

	TArray<FString> AnnouncingTheServicesAddress(const FString& Text)
	{
		return AdapterInALobby(TEXT("L1"), TEXT("refused"), [](UHostMigrationAdapter_Tandemora& Adapter) { Adapter.PublishHostReady(1, 0); }, Text);
	}

	TArray<FString> PublishingWhereThisPlayerPlaysRefused(const FString& Text)
	{
		return AdapterInALobby(TEXT("L1"), Text, [](UHostMigrationAdapter_Tandemora& Adapter) { Adapter.PublishPlayingOn(TEXT("PUID-B"), 1); });
	}

	/** The EOS lobby adapter, after Act; the log is its lines. */
	TArray<FString> EOSAdapter(const TFunction<void(UHostMigrationAdapter_EOS&)>& Act)
	{
		FScopedLogCapture Capture(TEXT("LogHostMigration"));
		Act(*NewObject<UHostMigrationAdapter_EOS>());
		return Capture.Lines();
	}

	TArray<FString> AnEOSLobbySetByTheGame(const FString& Text)
	{
		// The game names the lobby it found or was invited to.
		return EOSAdapter([&](UHostMigrationAdapter_EOS& Adapter) { Adapter.SetLobbyId(Text); });
	}

	TArray<FString> AnEOSLobbyJoinedAgain(const FString& Text)
	{
		return EOSAdapter([&](UHostMigrationAdapter_EOS& Adapter) { Adapter.OnLobbyRejoined(EOS_Success, Text); });
	}
}

TEST(OutsideTextInTheLog, EveryLobbyAdapterLineShowsItEscaped)
{
	const HostileLogText::FLogLineCase Cases[] = {
		{ TEXT("the service's lobby id"), &ALobbyWithALeftOverAnnouncement, TEXT("Tandemora adapter: clearing a host announcement left in lobby {text} by an earlier process") },
		{ TEXT("the service's refusal to clear an announcement"), &ClearingTheLeftOverAnnouncementRefused, TEXT("Tandemora adapter: clearing the host announcement failed: {text}") },
		{ TEXT("the service's refusal of the player id"), &ClearingTheLeftOverAnnouncementRefused, TEXT("Tandemora adapter: publishing the player id failed: {text}") },
		{ TEXT("the service's refusal of an announcement"), &AnnouncingTheHostRefused, TEXT("Tandemora adapter: announcing 10.0.0.1:7777 failed: {text}") },
		{ TEXT("the match address the service gives, announced"), &AnnouncingTheServicesAddress, TEXT("Tandemora adapter: announced {text} for epoch 1 (0 players)"),
			HostileLogText::Address, HostileLogText::AddressShown },
		{ TEXT("the match address the service gives, its announcement refused"), &AnnouncingTheServicesAddress, TEXT("Tandemora adapter: announcing {text} failed: refused"),
			HostileLogText::Address, HostileLogText::AddressShown },
		{ TEXT("the service's refusal of where this player plays"), &PublishingWhereThisPlayerPlaysRefused, TEXT("Tandemora adapter: publishing the host this player plays on failed: {text}") },
		{ TEXT("an EOS lobby the game names"), &AnEOSLobbySetByTheGame, TEXT("EOS adapter: using lobby {text} (set by the game)"), HostileLogText::Long, HostileLogText::LongShownAsKey },
		{ TEXT("an EOS lobby joined again"), &AnEOSLobbyJoinedAgain, TEXT("EOS adapter: joined lobby {text} again") },
	};
	for (const HostileLogText::FLogLineCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FString Why = HostileLogText::WhyNotShown(Case);
		EXPECT_TRUE(Why.IsEmpty()) << *Why;
	}
}
