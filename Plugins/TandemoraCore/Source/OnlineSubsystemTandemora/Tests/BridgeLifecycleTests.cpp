// The bridge's service object: whether it starts, its native-service check, its voice, and how it
// finds the core as game instances come and go.
#include "BridgeTestGame.h"
#include "Misc/ConfigCacheIni.h"
#include "OnlineSubsystemTandemora.h"
#include "TandemoraOnlineEvents.h"
#include "TandemoraSimPlayers.h"

#include <gtest/gtest.h>

namespace
{
	// The name under which the engine's registry finds the bridge; the tests use the same spelling
	// in the configuration text that makes it the default service.
	const FName Tandemora(TEXT("TANDEMORA"));

	// Looks the service up on each call instead of caching it, because every simulated process has
	// its own. The cast is unchecked and the callers dereference the result at once, so use it
	// only inside a process's Execute where the bridge is enabled.
	FOnlineSubsystemTandemora* Bridge() { return static_cast<FOnlineSubsystemTandemora*>(IOnlineSubsystem::Get(Tandemora)); }
}

TEST(TandemoraBridgeLifecycle, TheServiceStartsUnlessDisabledAndChecksTheNativeService)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* EngineIni;
		bool bStarts;
		const TCHAR* LogLine; // null: no warning of the native service
	};
	// Both spellings of the section must disable the service. A native service that names the
	// bridge itself, here in lower case, must pass without a warning, while an unknown one is only
	// warned about and the bridge still starts.
	const FCase Cases[] = {
		{"Default", TEXT(""), true, nullptr},
		{"Disabled", TEXT("[OnlineSubsystemTANDEMORA]\nbEnabled=False\n"), false, TEXT("LogTandemora: The Tandemora online subsystem is disabled")},
		{"DisabledInTheSystemsSpelling", TEXT("[OnlineSubsystemTandemora]\nbEnabled=False\n"), false, TEXT("LogTandemora: The Tandemora online subsystem is disabled")},
		{"NativeIsItself", TEXT("[OnlineSubsystem]\nNativePlatformService=tandemora\n"), true, nullptr},
		{"NativeUnknown", TEXT("[OnlineSubsystem]\nNativePlatformService=Nowhere\n"), true, TEXT("LogTandemora: Warning: The native platform service Nowhere could not be loaded")},
	};
	for (const FCase& Case : Cases)
	{
		// Each case gets a new simulation, so that neither the configuration nor a log line of one
		// case can decide the result of the next.
		FSimulation Simulation(FSimulation::SeedFromEnvironment(9));
		FSimProcessOptions Options;
		Options.EngineIni = Case.EngineIni;
		FSimProcess& Process = Simulation.AddProcess(TEXT("Game"), Options);
		Process.Execute([&] {
			IOnlineSubsystem* Service = IOnlineSubsystem::Get(Tandemora);
			// A disabled service shows up as null from the engine's lookup, so the checks below
			// run only for the cases that start.
			EXPECT_EQ(Service != nullptr, Case.bStarts) << Case.Name;
			if (Service != nullptr)
			{
				EXPECT_EQ(Service->GetOnlineServiceName().ToString(), TEXT("Tandemora"));
				EXPECT_EQ(Service->GetOnlineServiceName().GetNamespace(), TEXT("OnlineSubsystemTandemora"));
				EXPECT_EQ(Service->GetAppId(), TEXT(""));
				FString Excluded;
				// Interfaces the bridge does not offer come back null, not as stubs that fail
				// later, so a game can tell from the pointer alone.
				EXPECT_EQ(Service->GetExternalUIInterface(), nullptr);
				EXPECT_EQ(Service->GetStoreV2Interface(), nullptr);
				EXPECT_EQ(Service->GetLeaderboardsInterface(), nullptr);
				EXPECT_EQ(Service->GetUserCloudInterface(), nullptr);
				EXPECT_EQ(Service->GetPartyInterface(), nullptr);
				EXPECT_EQ(Service->GetStatsInterface(), nullptr);
				EXPECT_EQ(Service->GetMessageSanitizer(0, Excluded), nullptr);
			}
		});
		if (Case.LogLine != nullptr)
		{
			EXPECT_TRUE(Process.LogContains(Case.LogLine)) << Case.Name;
		}
		else
		{
			// Searches for a fragment shared by any such warning, not for one full line, so a
			// warning that names another service fails the case too.
			EXPECT_FALSE(Process.LogContains(TEXT("native platform service"))) << Case.Name;
		}
	}
}

TEST(TandemoraBridgeLifecycle, AFailedVoiceStartLeavesTheServiceWithoutVoiceForGood)
{
	FSimulation Simulation(FSimulation::SeedFromEnvironment(9));
	FSimProcessOptions Options;
	Options.EngineIni = TEXT("[OnlineSubsystem]\nbHasVoiceEnabled=False\n");
	FSimProcess& Process = Simulation.AddProcess(TEXT("Game"), Options);
	Process.Execute([&] {
		EXPECT_EQ(Bridge()->GetVoiceInterface(), nullptr);
		// Voice allowed again: the service does not try a second time.
		GConfig->LoadFromText(GEngineIni, TEXT("[OnlineSubsystem]\nbHasVoiceEnabled=True\n"));
		// Null here although the configuration now allows voice: the outcome of the first request
		// is kept for the life of the service.
		EXPECT_EQ(Bridge()->GetVoiceInterface(), nullptr);
	});
}

TEST(TandemoraBridgeLifecycle, ABridgeMadeLateCatchesUpFollowsANewGameInstanceAndFindsNoCoreAfterShutdown)
{
	// Both players log in and share a lobby through the core alone, before any game binds to the
	// bridge. Whatever the bridge reports afterwards must therefore come from reading the core's
	// present state, not from events it heard.
	FTandemoraPlayers Players(2);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	const FTandemoraLobby Lobby = Players.CreateLobby(0);
	ASSERT_FALSE(Lobby.LobbyId.IsEmpty());
	ASSERT_TRUE(Players.JoinLobby(1, Lobby.LobbyId).IsSuccess());

	FBridgeTestGame Games[2];
	for (int32 Index = 0; Index < 2; ++Index)
	{
		Players.Fixture[Index].Execute([&] {
			GConfig->LoadFromText(GEngineIni, TEXT("[OnlineSubsystem]\nDefaultPlatformService=TANDEMORA\n"));
			Games[Index].Bind();
			EXPECT_EQ(Bridge()->GetRelay(), nullptr) << "nothing looked the core up yet";
		});
	}
	// The relay is still null at this point; running simulated time gives the bridge the tick in
	// which it finds the core.
	Players.Fixture.RunFor(0.1);
	for (int32 Index = 0; Index < 2; ++Index)
	{
		Players.Fixture[Index].Execute([&] {
			const FString Id = FString::Printf(TEXT("PUID-%d"), Index);
			// The catch-up reports the change of status but no "login" event, since no game called
			// Login on the bridge.
			EXPECT_EQ(Games[Index].Take(), FString::Printf(TEXT("status 0 NotLoggedIn LoggedIn %s"), *Id)) << Index;
			FNamedOnlineSession* Session = FBridgeTestGame::Sessions()->GetNamedSession(NAME_GameSession);
			ASSERT_NE(Session, nullptr);
			EXPECT_EQ(Session->SessionState, EOnlineSessionState::Pending);
			// Only player 0 made the lobby, so only its session is hosting, while both sessions
			// name PUID-0 as the owner.
			EXPECT_EQ(Session->bHosting, Index == 0);
			EXPECT_EQ(Session->SessionInfo->ToString(), Lobby.LobbyId);
			EXPECT_EQ(Session->OwningUserId->ToString(), TEXT("PUID-0"));
			ASSERT_NE(Bridge()->GetRelay(), nullptr);
			EXPECT_EQ(Bridge()->GetRelay()->GetBoundCore(), FTandemoraPlayers::FindSubsystem());
			EXPECT_EQ(Bridge()->GetRelay()->GetClass()->GetPathName(), TEXT("/Script/OnlineSubsystemTandemora.TandemoraOnlineEvents"));
		});
	}

	// The first player's game instance is replaced: the next tick binds the relay to the new core.
	UTandemoraOnlineEvents* Relay = Players.Fixture[0].Execute([] { return Bridge()->GetRelay(); });
	// Kept only to be compared with the new core's address; it must not be dereferenced once the
	// game instance has been replaced.
	UTandemoraSubsystem* OldCore = Players.Core(0);
	Players.Fixture[0].Execute([] { Cast<UGameEngine>(GEngine)->ReplaceGameInstance(); });
	Players.Fixture.RunFor(0.1);
	Players.Fixture[0].Execute([&] {
		UTandemoraSubsystem* NewCore = FTandemoraPlayers::FindSubsystem();
		ASSERT_NE(NewCore, nullptr);
		EXPECT_NE(NewCore, OldCore);
		EXPECT_EQ(Bridge()->GetRelay(), Relay) << "one relay, rebound";
		EXPECT_EQ(Relay->GetBoundCore(), NewCore);
		// The new core has nobody logged in, so the rebound relay reports the opposite transition,
		// and the player's id is gone with it.
		EXPECT_EQ(Games[0].Take(), TEXT("status 0 LoggedIn NotLoggedIn PUID-0"));
		EXPECT_EQ(FBridgeTestGame::Identity()->GetUniquePlayerId(0), nullptr);

		// Shut down, the held interfaces find no core.
		const IOnlineIdentityPtr HeldIdentity = FBridgeTestGame::Identity();
		const IOnlineSessionPtr HeldSessions = FBridgeTestGame::Sessions();
		// The two shared pointers above keep the interfaces alive past this call, so the next
		// checks reach objects whose service has been shut down. They must answer false without
		// touching a core.
		FOnlineSubsystemModule::Get().DestroyOnlineSubsystem(Tandemora);
		EXPECT_FALSE(HeldIdentity->Login(0, FOnlineAccountCredentials()));
		EXPECT_FALSE(HeldSessions->CreateSession(0, NAME_GameSession, FOnlineSessionSettings()));
		// The core belongs to the game instance and outlives the service, so a delegate left bound
		// here would still call into the relay after shutdown.
		EXPECT_EQ(NewCore->OnLoginStatusChanged.IsBound(), false) << "the relay was unbound";
	});
}
