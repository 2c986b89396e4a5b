// Text that the service chose, walked through every log line of the bridge that shows it: the ids
// of the lobbies it makes, finds, joins and leaves, a found lobby's match address that the
// service's ids give this player, and its reasons for refusing a create, join, search, update,
// leave, invite, presence or achievement. Each line shows the text escaped and cut to its bound:
// it starts no line of its own, moves no terminal, reorders nothing a reader sees and cannot fill
// the log.
#include "BridgeTestGame.h"
#include "HostileLogText.h"
#include "Misc/ConfigCacheIni.h"
#include "TandemoraSimPlayers.h"
#include "Templates/Function.h"

#include <gtest/gtest.h>

namespace
{
	/** One player whose default online service is the bridge, logged in through it; Walk runs in its process, and its log after. */
	TArray<FString> BridgePlayer(const TFunction<void(FTandemoraPlayers&, UTandemoraScriptedBackend&)>& Walk)
	{
		FTandemoraPlayers Players(1);
		Players.Fixture[0].Execute([&]
			{
				GConfig->LoadFromText(GEngineIni, TEXT("[OnlineSubsystem]\nDefaultPlatformService=TANDEMORA\n"));
				FBridgeTestGame::Identity()->Login(0, FOnlineAccountCredentials());
			});
		Players.Fixture.RunFor(0.1);
		Players.Fixture[0].Execute([&] { Walk(Players, *Players.Service(0)); });
		Players.Fixture.RunFor(0.5);
		return Players.Fixture.Log(0);
	}

	/** A lobby of the service's naming, owned by Owner. */
	FTandemoraLobby LobbyNamed(const FString& LobbyId, const FTandemoraUserId& Owner)
	{
		FTandemoraLobby Lobby;
		Lobby.LobbyId = LobbyId;
		Lobby.Owner = Owner;
		Lobby.MaxMembers = 4;
		Lobby.NumMembers = 1;
		Lobby.bAllowJoinInProgress = true;
		Lobby.bTandemora = true;
		return Lobby;
	}

	/** The service names the lobby a session is made on, then refuses updating, closing, inviting to and leaving it. */
	TArray<FString> ASessionOnALobbyTheServiceNames(const FString& Text)
	{
		return BridgePlayer([&](FTandemoraPlayers& Players, UTandemoraScriptedBackend& Service)
			{
				const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
				Service.SetStep(TEXT("CreateLobby"), ETandemoraScriptTiming::Now);
				Service.LobbyResult = LobbyNamed(Text, Players.Core(0)->GetLocalUser());
				ASSERT_TRUE(Sessions->CreateSession(0, NAME_GameSession, NoJoinInProgress()));
				Sessions->DumpSessionState();
				const FTandemoraError Refusal(ETandemoraResult::Failed, Text);
				for (const TCHAR* Operation : { TEXT("SetLobbyAttributes"), TEXT("UpdateLobbySettings"), TEXT("SendInvite"), TEXT("LeaveLobby") })
				{
					Service.SetStep(Operation, ETandemoraScriptTiming::Now, Refusal);
				}
				FOnlineSessionSettings Updated = NoJoinInProgress();
				Sessions->UpdateSession(NAME_GameSession, Updated, true);
				Sessions->StartSession(NAME_GameSession);
				Sessions->SendSessionInviteToFriend(0, NAME_GameSession, *FBridgeTestGame::Identity()->CreateUniquePlayerId(TEXT("PUID-7")));
				Sessions->DestroySession(NAME_GameSession);
			});
	}

	/** The service refuses a create, a search and a join. */
	TArray<FString> ARefusedCreateSearchAndJoin(const FString& Text)
	{
		return BridgePlayer([&](FTandemoraPlayers&, UTandemoraScriptedBackend& Service)
			{
				const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
				const FTandemoraError Refusal(ETandemoraResult::Failed, Text);
				Service.SetStep(TEXT("CreateLobby"), ETandemoraScriptTiming::Now, Refusal);
				Sessions->CreateSession(0, NAME_GameSession, NoJoinInProgress());
				Service.SetStep(TEXT("FindLobbies"), ETandemoraScriptTiming::Now, Refusal);
				Sessions->FindSessions(0, MakeShared<FOnlineSessionSearch>());
				FTandemoraUserId Other;
				Other.ProductUserId = TEXT("PUID-9");
				Service.SearchResults = { LobbyNamed(TEXT("joined"), Other) };
				Service.SetStep(TEXT("FindLobbies"), ETandemoraScriptTiming::Now);
				const TSharedRef<FOnlineSessionSearch> Search = MakeShared<FOnlineSessionSearch>();
				Sessions->FindSessions(0, Search);
				ASSERT_EQ(Search->SearchResults.Num(), 1);
				Service.SetStep(TEXT("JoinLobby"), ETandemoraScriptTiming::Now, Refusal);
				Sessions->JoinSession(0, NAME_GameSession, Search->SearchResults[0]);
			});
	}

	/** The service finds a lobby of its naming, and the player joins it. */
	TArray<FString> JoiningALobbyTheServiceNames(const FString& Text)
	{
		return BridgePlayer([&](FTandemoraPlayers&, UTandemoraScriptedBackend& Service)
			{
				const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
				FTandemoraUserId Other;
				Other.ProductUserId = TEXT("PUID-9");
				Service.SearchResults = { LobbyNamed(Text, Other) };
				Service.SetStep(TEXT("FindLobbies"), ETandemoraScriptTiming::Now);
				const TSharedRef<FOnlineSessionSearch> Search = MakeShared<FOnlineSessionSearch>();
				Sessions->FindSessions(0, Search);
				ASSERT_EQ(Search->SearchResults.Num(), 1);
				Service.LobbyResult = Service.SearchResults[0];
				Service.SetStep(TEXT("JoinLobby"), ETandemoraScriptTiming::Now);
				Sessions->JoinSession(0, NAME_GameSession, Search->SearchResults[0]);
			});
	}

	/**
	 * The player joins a lobby whose match address is the one the service's ids give this player,
	 * published there by an earlier session of it, and asks where to connect.
	 */
	TArray<FString> AnAddressOfAnEarlierSessionOfThisPlayer(const FString& Text)
	{
		return BridgePlayer([&](FTandemoraPlayers& Players, UTandemoraScriptedBackend& Service)
			{
				const IOnlineSessionPtr Sessions = FBridgeTestGame::Sessions();
				FTandemoraUserId Other;
				Other.ProductUserId = TEXT("PUID-9");
				FTandemoraLobby Lobby = LobbyNamed(TEXT("published"), Other);
				Lobby.MatchAddress = Text;
				Service.MatchAddresses.Add(Players.Core(0)->GetLocalUser().ToString(), Text);
				Service.SearchResults = { Lobby };
				Service.SetStep(TEXT("FindLobbies"), ETandemoraScriptTiming::Now);
				const TSharedRef<FOnlineSessionSearch> Search = MakeShared<FOnlineSessionSearch>();
				Sessions->FindSessions(0, Search);
				ASSERT_EQ(Search->SearchResults.Num(), 1);
				Service.LobbyResult = Lobby;
				Service.SetStep(TEXT("JoinLobby"), ETandemoraScriptTiming::Now);
				ASSERT_TRUE(Sessions->JoinSession(0, NAME_GameSession, Search->SearchResults[0]));
				FString Connect;
				EXPECT_FALSE(Sessions->GetResolvedConnectString(NAME_GameSession, Connect));
			});
	}

	/** The core enters a lobby of the service's naming by itself, then leaves it. */
	TArray<FString> ALobbyTheCoreEntersAndLeaves(const FString& Text)
	{
		return BridgePlayer([&](FTandemoraPlayers& Players, UTandemoraScriptedBackend& Service)
			{
				Players.Core(0)->HandleLobbyUpdated(LobbyNamed(Text, Players.Core(0)->GetLocalUser()));
				Service.SetStep(TEXT("LeaveLobby"), ETandemoraScriptTiming::Now);
				Players.Core(0)->LeaveLobby([](const FTandemoraError&) {});
			});
	}

	/** The services refuse the player's presence and an achievement. */
	TArray<FString> ARefusedPresenceAndAchievement(const FString& Text)
	{
		return BridgePlayer([&](FTandemoraPlayers& Players, UTandemoraScriptedBackend&)
			{
				const FTandemoraError Refusal(ETandemoraResult::Failed, Text);
				for (UTandemoraBackend* Backend : { Players.Core(0)->GetPlatformBackend(), Players.Core(0)->GetServiceBackend() })
				{
					Cast<UTandemoraScriptedBackend>(Backend)->SetStep(TEXT("SetPresence"), ETandemoraScriptTiming::Now, Refusal);
					Cast<UTandemoraScriptedBackend>(Backend)->SetStep(TEXT("UnlockAchievement"), ETandemoraScriptTiming::Now, Refusal);
				}
				const FUniqueNetIdPtr Self = FBridgeTestGame::Identity()->GetUniquePlayerId(0);
				ASSERT_TRUE(Self.IsValid());
				FOnlineUserPresenceStatus Status;
				Status.StatusStr = TEXT("Playing Arena");
				FBridgeTestGame::Online()->GetPresenceInterface()->SetPresence(*Self, Status);
				FOnlineAchievementsWriteRef Write = MakeShared<FOnlineAchievementsWrite, ESPMode::ThreadSafe>();
				Write->SetIntStat(FName(TEXT("FirstWin")), 100);
				FBridgeTestGame::Online()->GetAchievementsInterface()->WriteAchievements(*Self, Write);
			});
	}

	using HostileLogText::FLogLineCase;
}

TEST(OutsideTextInTheLog, EveryBridgeLineShowsItEscaped)
{
	const FLogLineCase Cases[] = {
		{ TEXT("a made lobby's id"), &ASessionOnALobbyTheServiceNames, TEXT("Created session GameSession on lobby {text}") },
		{ TEXT("a made lobby's id, in the session dump"), &ASessionOnALobbyTheServiceNames, TEXT(", lobby {text}, ") },
		{ TEXT("the service's update refusal"), &ASessionOnALobbyTheServiceNames, TEXT("Updating session GameSession failed: {text}") },
		{ TEXT("the service's join-in-progress refusal"), &ASessionOnALobbyTheServiceNames, TEXT("Could not close session GameSession for join in progress: {text}") },
		{ TEXT("the service's invite refusal"), &ASessionOnALobbyTheServiceNames, TEXT("Session invite to PUID-7 failed: {text}") },
		{ TEXT("the service's leave refusal"), &ASessionOnALobbyTheServiceNames, TEXT("Leaving the lobby of session GameSession failed: {text}") },
		{ TEXT("the service's create refusal"), &ARefusedCreateSearchAndJoin, TEXT("Creating session GameSession failed: {text}") },
		{ TEXT("the service's search refusal"), &ARefusedCreateSearchAndJoin, TEXT("Session search failed: {text}") },
		{ TEXT("the service's join refusal"), &ARefusedCreateSearchAndJoin, TEXT("Joining session GameSession failed: {text}") },
		{ TEXT("a joined lobby's id"), &JoiningALobbyTheServiceNames, TEXT("Joined session GameSession on lobby {text}") },
		{ TEXT("an address of an earlier session of this player"), &AnAddressOfAnEarlierSessionOfThisPlayer,
			TEXT("Cannot connect to session GameSession: the match address {text} points at this player but was published by an earlier session, and no new host has moved it") },
		{ TEXT("a lobby the core enters"), &ALobbyTheCoreEntersAndLeaves, TEXT("Lobby {text} is now session GameSession") },
		{ TEXT("a lobby the core leaves"), &ALobbyTheCoreEntersAndLeaves, TEXT("Left lobby {text}, removing session GameSession") },
		{ TEXT("the service's presence refusal"), &ARefusedPresenceAndAchievement, TEXT("SetPresence through the online subsystem failed: {text}") },
		{ TEXT("the service's achievement refusal"), &ARefusedPresenceAndAchievement, TEXT("Unlocking achievement FirstWin failed: {text}") },
	};
	for (const FLogLineCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FString Why = HostileLogText::WhyNotShown(Case);
		EXPECT_TRUE(Why.IsEmpty()) << *Why;
	}
}
