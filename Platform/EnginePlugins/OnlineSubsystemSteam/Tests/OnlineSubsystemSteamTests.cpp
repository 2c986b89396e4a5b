// The STEAM online service in game processes: it loads and starts Steam as the test set the
// process up, pumps it off the game thread, gives local user 0 its STEAM id, and lets a host
// listen on the Steam sockets driver where a client joins with that id.
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/MapRegistry.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/GameModeEvents.h"
#include "GameFramework/PlayerController.h"
#include "Interfaces/OnlineIdentityInterface.h"
#include "Online/CoreOnline.h"
#include "Misc/ThreadPhase.h"
#include "OnlineSubsystemSteam.h"
#include "SimProcess.h"
#include "Simulation.h"
#include "SteamCoreSocketsNetDriver.h"
#include "SteamNetwork.h"
#include "SteamSocketsNetDriver.h"
#include "UObject/UObjectGlobals.h"
#include "Windows/WindowsHWrapper.h"
#include "steam/steam_api.h"
#include <gtest/gtest.h>
#include <memory>

namespace
{
	const TCHAR* const ArenaMap = TEXT("/Game/Maps/SteamArena");

	// Builds an Engine.ini that makes STEAM the default service, enables it as app 480 and picks
	// the Steam sockets driver for GameNetDriver. The flag appends the section with the Steam Core
	// networking settings.
	FString SteamEngineIni(bool bSteamCoreNetworking = false)
	{
		FString Ini = TEXT(
			"[OnlineSubsystem]\n"
			"DefaultPlatformService=STEAM\n"
			"[OnlineSubsystemSteam]\n"
			"bEnabled=true\n"
			"SteamDevAppId=480\n"
			"[/Script/Engine.Engine]\n"
			"+NetDriverDefinitions=(DefName=\"GameNetDriver\",DriverClassName=\"/Script/SteamSockets.SteamSocketsNetDriver\",DriverClassNameFallback=\"/Script/OnlineSubsystemUtils.IpNetDriver\")\n");
		if (bSteamCoreNetworking)
		{
			Ini += TEXT("[OnlineSubsystemSteamCore]\nbUseSteamNetworking=true\nbAllowP2PPacketRelay=true\n");
		}
		return Ini;
	}

	/** Processes with the engine and the STEAM service; each one's Steam is set up before it starts. */
	class FSteamGame
	{
	public:
		FSteamGame() : Sim(FSimulation::SeedFromEnvironment(3))
		{
			// The static's initialiser runs once, so the map is registered a single time however
			// many games the tests make.
			static const bool bRegistered = [] { FMapRegistry::Get().Register(ArenaMap, FMapDefinition()); return true; }();
			(void)bRegistered;
		}

		// Adds a process and starts it as separate steps, so that Steam's state is in place before
		// the modules start. A null Setup leaves out the Steam client set-up, and ExcludedModules
		// names modules the process does without.
		FSimProcess& Add(const FString& Name, const FString& CommandLine, const FSteamClientSetup* Setup, const FString& EngineIni = SteamEngineIni(), const TArray<FString>& ExcludedModules = TArray<FString>())
		{
			FSimProcessOptions Options;
			Options.CommandLine = CommandLine;
			Options.EngineIni = EngineIni;
			Options.ExcludedModules = ExcludedModules;
			// Starting on add would let the Steam module look for a client before SetUpClient had
			// described one.
			Options.bStartOnAdd = false;
			FSimProcess& Process = Sim.AddProcess(Name, Options);
			if (Setup != nullptr) { FSteamNetwork::Get().SetUpClient(Process, *Setup); }
			Sim.StartProcess(Process);
			return Process;
		}

		// Adds a Steam user under the persona name and leaves the rest of the setup at its
		// defaults; a test that needs other values changes them before Add.
		FSteamClientSetup SetupFor(const FString& PersonaName)
		{
			FSteamClientSetup Setup;
			Setup.User = FSteamNetwork::Get().AddUser(PersonaName);
			return Setup;
		}

		static UWorld* WorldOf(FSimProcess& Process)
		{
			// GEngine is read inside Execute so that it is the engine of the given process, not of
			// whichever ran last.
			return Process.Execute([]() -> UWorld*
				{
					UGameEngine* Engine = Cast<UGameEngine>(GEngine);
					return Engine != nullptr && Engine->GameInstance != nullptr ? Engine->GameInstance->GetWorld() : nullptr;
				});
		}
		// Null until the world has a driver, which lets a RunUntil condition poll it while a
		// connection is still being made.
		static UNetDriver* DriverOf(FSimProcess& Process)
		{
			UWorld* World = WorldOf(Process);
			return World != nullptr ? World->GetNetDriver() : nullptr;
		}

		FSimulation Sim;
	};

	/** A callback registration that notes whether it ran on the game thread. */
	struct FEnterProbe
	{
		// Binding the callback registers it with Steam, so a probe has to be made inside its
		// process's Execute while the library is loaded.
		FEnterProbe() : Callback(this, &FEnterProbe::OnEnter) {}
		void OnEnter(LobbyEnter_t*)
		{
			++Calls;
			// Once true it stays true, so a single call on the game thread is enough to fail the
			// test.
			bOnGameThread = bOnGameThread || IsInGameThread();
		}
		int32 Calls = 0;
		bool bOnGameThread = false;
		// Declared last, so the counters are initialised before the registration is made.
		CCallback<FEnterProbe, LobbyEnter_t> Callback;
	};
}

// Follows one host through start-up, identity, callback delivery and the unloading of the library.
TEST(OnlineSubsystemSteam, TheServiceStartsSteamAsSetUpAndPumpsItOffTheGameThread)
{
	FSteamGame Game;
	// The name goes beyond ASCII, so the nickname check below also covers text conversion.
	const FSteamClientSetup Setup = Game.SetupFor(TEXT("Gastgeber \xC3\x9F"));
	FSimProcess& Host = Game.Add(TEXT("Host"), ArenaMap, &Setup);
	Game.Sim.RunFor(0.1);

	EXPECT_TRUE(Host.IsLibraryLoaded(TEXT("steam_api64.dll")));
	EXPECT_TRUE(FSteamNetwork::Get().IsClientRunning(Host));
	EXPECT_EQ(FSteamNetwork::Get().GetClientAppId(Host), 480u);
	Host.Execute([&]
		{
			IOnlineSubsystem* Steam = IOnlineSubsystem::Get(FName(TEXT("STEAM")));
			ASSERT_NE(Steam, nullptr);
			EXPECT_EQ(IOnlineSubsystem::Get(), Steam) << "the default service";
			EXPECT_EQ(Steam->GetSessionInterface(), nullptr);
			EXPECT_EQ(Steam->GetFriendsInterface(), nullptr);
			const IOnlineIdentityPtr Identity = Steam->GetIdentityInterface();
			ASSERT_TRUE(Identity.IsValid());
			const FUniqueNetIdPtr Id = Identity->GetUniquePlayerId(0);
			ASSERT_TRUE(Id.IsValid());
			EXPECT_EQ(Id->GetType(), FName(TEXT("STEAM")));
			EXPECT_EQ(Id->ToString(), FString::Printf(TEXT("%llu"), Setup.User.ConvertToUint64()));
			EXPECT_EQ(Identity->GetPlayerNickname(0), FString(TEXT("Gastgeber \xC3\x9F")));
			// Only local user 0 has a Steam identity; any other index has to give null.
			EXPECT_FALSE(Identity->GetUniquePlayerId(1).IsValid());
		});

	// Held by pointer so that the probe can be both made and destroyed inside the host process.
	auto Probe = Host.Execute([] { return std::make_unique<FEnterProbe>(); });
	// The creator of a lobby also enters it, so Steam sends the LobbyEnter_t that the probe
	// counts. It is delivered by the pump, so frames have to run before the check.
	Host.Execute([] { SteamMatchmaking()->CreateLobby(k_ELobbyTypePublic, 4); });
	Game.Sim.RunFor(0.1);
	EXPECT_EQ(Probe->Calls, 1);
	EXPECT_FALSE(Probe->bOnGameThread);

	// Unloading the library stops every call into it; the pump keeps away.
	Host.SetLibraryLoaded(TEXT("steam_api64.dll"), false);
	// Asks for an id while the library is out, so the identity's own check is tested along with
	// the pump's.
	Host.Execute([] { IOnlineSubsystem::Get(FName(TEXT("STEAM")))->GetIdentityInterface()->GetUniquePlayerId(0); });
	// One second gives the pump many frames in which a stray call would be counted.
	Game.Sim.RunFor(1.0);
	EXPECT_EQ(FSteamNetwork::Get().GetCallsWhileUnloaded(Host), 0);
	// Loaded again before the probe goes, because destroying its callback calls into the library
	// to unregister.
	Host.SetLibraryLoaded(TEXT("steam_api64.dll"), true);
	Host.Execute([&] { Probe.reset(); });
}

// Two processes show the two ways to have no service at start-up: Late has the setting but no
// running Steam, Plain lacks the setting.
TEST(OnlineSubsystemSteam, WithoutSteamAtStartTheServiceCanStartLateAndWithoutTheSettingNothingLoads)
{
	FSteamGame Game;
	FSteamClientSetup Setup = Game.SetupFor(TEXT("Sp\xC3\xA4t"));
	Setup.bSteamRunning = false;
	FSimProcess& Late = Game.Add(TEXT("Late"), ArenaMap, &Setup);
	// The empty Engine.ini leaves bEnabled at its default of false, so the module returns before
	// it marks the library as loaded.
	FSimProcess& Plain = Game.Add(TEXT("Plain"), ArenaMap, nullptr, FString());
	Game.Sim.RunFor(0.1);

	EXPECT_TRUE(Late.IsLibraryLoaded(TEXT("steam_api64.dll")));
	EXPECT_FALSE(FSteamNetwork::Get().IsClientRunning(Late));
	// DoesInstanceExist is asked instead of Get, because Get would itself try to make the service.
	Late.Execute([] { EXPECT_FALSE(IOnlineSubsystem::DoesInstanceExist(FName(TEXT("STEAM")))); });
	// From here Init can succeed, and the Get on the next line is what triggers it.
	FSteamNetwork::Get().SetSteamRunning(Late, true);
	Late.Execute([] { EXPECT_NE(IOnlineSubsystem::Get(FName(TEXT("STEAM"))), nullptr); });
	EXPECT_TRUE(FSteamNetwork::Get().IsClientRunning(Late));

	EXPECT_FALSE(Plain.IsLibraryLoaded(TEXT("steam_api64.dll")));
	Plain.Execute([] { EXPECT_EQ(IOnlineSubsystem::Get(FName(TEXT("STEAM"))), nullptr); });
	// The request for the missing service must not have reached the Steam API either.
	EXPECT_EQ(FSteamNetwork::Get().GetCallsWhileUnloaded(Plain), 0);
}

// Takes a listen host and a client through a whole join over Steam sockets, then checks the id the
// host holds for the client and how logging off affects the driver.
TEST(OnlineSubsystemSteam, AHostListensOnSteamSocketsAndAClientJoinsWithItsSteamId)
{
	FSteamGame Game;
	const FSteamClientSetup HostSetup = Game.SetupFor(TEXT("Host"));
	const FSteamClientSetup ClientSetup = Game.SetupFor(TEXT("Client"));
	// The listen option makes the host open its net driver with the map; the client starts on the
	// same map without one and travels later.
	FSimProcess& Host = Game.Add(TEXT("Host"), FString::Printf(TEXT("%s?listen"), ArenaMap), &HostSetup);
	FSimProcess& Client = Game.Add(TEXT("Client"), ArenaMap, &ClientSetup);
	Game.Sim.RunFor(0.2);

	UNetDriver* HostDriver = FSteamGame::DriverOf(Host);
	ASSERT_NE(HostDriver, nullptr);
	EXPECT_EQ(HostDriver->GetClass()->GetPathName(), FString(TEXT("/Script/SteamSockets.SteamSocketsNetDriver")));
	// The form is steam.<decimal Steam id>:<port>. The same text is the expected listen address
	// here and the travel target below.
	const FString HostAddress = FString::Printf(TEXT("steam.%llu:7777"), HostSetup.User.ConvertToUint64());
	EXPECT_EQ(Host.Execute([&] { return HostDriver->LowLevelGetNetworkNumber(); }), HostAddress);

	// This only records the request; the travel itself happens in the frames that RunUntil runs.
	Client.Execute([&] { GEngine->SetClientTravel(FSteamGame::WorldOf(Client), *HostAddress, TRAVEL_Absolute); });
	ASSERT_TRUE(Game.Sim.RunUntil([&]
		{
			UNetDriver* Driver = FSteamGame::DriverOf(Client);
			APlayerController* Controller = Client.Execute([]() -> APlayerController*
				{
					UGameEngine* Engine = Cast<UGameEngine>(GEngine);
					return Engine != nullptr && Engine->GameInstance != nullptr ? Engine->GameInstance->GetFirstLocalPlayerController() : nullptr;
				});
			// The client had a player controller in its own map before travelling, but with
			// authority over it. One without authority, on a driver that is not a server, shows
			// that the controller came from the host.
			return Driver != nullptr && !Driver->IsServer() && Controller != nullptr && !Controller->HasAuthority() && HostDriver->ClientConnections.Num() == 1;
		}, 10.0));
	UNetDriver* ClientDriver = FSteamGame::DriverOf(Client);
	EXPECT_EQ(ClientDriver->GetClass()->GetPathName(), FString(TEXT("/Script/SteamSockets.SteamSocketsNetDriver")));
	// The id the host stored for the connection, which shows that the client's identity travelled
	// with the join.
	const FUniqueNetIdRepl& Joined = HostDriver->ClientConnections[0]->PlayerId;
	EXPECT_EQ(Joined.GetType(), FName(TEXT("STEAM")));
	EXPECT_EQ(Joined.ToString(), FString::Printf(TEXT("%llu"), ClientSetup.User.ConvertToUint64()));

	// Logged off, the driver is unavailable.
	auto IsAvailable = [](FSimProcess& Process, UClass* Class) { return Process.Execute([Class] { return Cast<UNetDriver>(Class->GetDefaultObject())->IsAvailable(); }); };
	// Checked first while logged on, so that the false after LogOff can be put down to the log-off
	// alone.
	EXPECT_TRUE(IsAvailable(Client, USteamSocketsNetDriver::StaticClass()));
	FSteamNetwork::Get().LogOff(Client);
	EXPECT_FALSE(IsAvailable(Client, USteamSocketsNetDriver::StaticClass()));
}

// Each case lets a new client claim one id and checks how far it gets. An admitted claim shows up
// in PreLogins; a refused one is looked for in both logs and must leave PreLogins unchanged.
TEST(OnlineSubsystemSteam, ASteamSocketsHostLetsInOnlyThePlayerIdOfTheSteamUserAConnectionComesFrom)
{
	FSteamGame Game;
	const FSteamClientSetup HostSetup = Game.SetupFor(TEXT("Host"));
	FSimProcess& Host = Game.Add(TEXT("Host"), FString::Printf(TEXT("%s?listen"), ArenaMap), &HostSetup);
	Game.Sim.RunFor(0.2);
	UNetDriver* HostDriver = FSteamGame::DriverOf(Host);
	ASSERT_NE(HostDriver, nullptr);
	const FString HostAddress = FString::Printf(TEXT("steam.%llu:7777"), HostSetup.User.ConvertToUint64());
	const FString HostSteamId = FString::Printf(TEXT("%llu"), HostSetup.User.ConvertToUint64());
	// What passes the driver reaches the game mode's pre-login (which may still refuse an id of another service).
	TArray<FString> PreLogins;
	Host.Execute([&]
		{
			// Notes each id that gets past the driver, so a growing count means admitted and a
			// steady one means refused earlier.
			FGameModeEvents::OnGameModePreLogin().AddLambda([&PreLogins](AGameModeBase*, const FUniqueNetIdRepl& UniqueId, FString&) { PreLogins.Add(UniqueId.ToString()); });
		});

	struct FCase
	{
		const TCHAR* Name;
		/** The id the client claims: empty type for its own STEAM id; "%self" stands for its Steam id. */
		const TCHAR* Type;
		FString Text;
		bool bAdmitted;
	};
	const FCase Cases[] = {
		{ TEXT("its own STEAM id"), TEXT(""), FString(), true },
		{ TEXT("its own Steam id as text of another type"), TEXT("NULL"), TEXT("steam:%self"), true },
		{ TEXT("another Steam user as text"), TEXT("NULL"), TEXT("Steam:222"), false },
		{ TEXT("the host's STEAM id"), TEXT("STEAM"), HostSteamId, false },
		{ TEXT("a text that names no Steam user"), TEXT("NULL"), TEXT("Ada-1"), false },
	};
	// Gives each case its own user and process. Every client therefore has its own log, and a
	// refusal written for an earlier case cannot satisfy a later one.
	int32 Number = 0;
	for (const FCase& Case : Cases)
	{
		const FSteamClientSetup Setup = Game.SetupFor(FString::Printf(TEXT("Client%d"), ++Number));
		const FString SelfId = FString::Printf(TEXT("%llu"), Setup.User.ConvertToUint64());
		FSimProcess& Client = Game.Add(FString::Printf(TEXT("Client%d"), Number), ArenaMap, &Setup);
		Game.Sim.RunFor(0.2);
		// For a client whose Steam id is 123, "steam:%self" becomes "steam:123"; texts without the
		// marker stay as they are.
		const FString Claimed = Case.Text.Replace(TEXT("%self"), *SelfId);
		const FString Type = Case.Type;
		Client.Execute([&]
			{
				UGameEngine* Engine = Cast<UGameEngine>(GEngine);
				ULocalPlayer* LocalPlayer = Engine->GameInstance->GetFirstGamePlayer();
				// With an empty type the local player keeps the id it got from the service, so
				// that case tests the ordinary join.
				if (!Type.IsEmpty())
				{
					LocalPlayer->SetCachedUniqueNetId(FUniqueNetIdRepl(FUniqueNetIdString::Create(Claimed, FName(*Type))));
				}
				GEngine->SetClientTravel(FSteamGame::WorldOf(Client), *HostAddress, TRAVEL_Absolute);
			});
		// Taken before any further frame runs, so the pre-login of this case cannot be counted too
		// early.
		const int32 PreLoginsBefore = PreLogins.Num();
		if (Case.bAdmitted)
		{
			ASSERT_TRUE(Game.Sim.RunUntil([&] { return PreLogins.Num() > PreLoginsBefore; }, 10.0)) << Case.Name;
			// The claim has to arrive as it was sent: a "steam:<id>" text is checked against the
			// connection but not rewritten to the bare id.
			EXPECT_EQ(PreLogins.Last(), Type.IsEmpty() ? SelfId : Claimed) << Case.Name;
			// Only the STEAM id is followed to a finished join, since pre-login may still turn the
			// other type away.
			if (Type.IsEmpty())
			{
				ASSERT_TRUE(Game.Sim.RunUntil([&] { return Client.LogContains(TEXT("Received our player controller")); }, 10.0)) << Case.Name;
				// Clients of earlier cases may still be connected, so the newest connection is
				// taken from the end of the list.
				const FString SeenFrom = Host.Execute([&] { return HostDriver->ClientConnections.Last()->LowLevelGetRemoteAddress(true); });
				// Only the part up to the colon is compared, which leaves the client's port open.
				EXPECT_TRUE(SeenFrom.StartsWith(FString::Printf(TEXT("steam.%s:"), *SelfId))) << Case.Name << " " << *SeenFrom;
			}
		}
		else
		{
			// The client is told the general reason, while the host's log also names the Steam
			// user and the claimed id.
			ASSERT_TRUE(Game.Sim.RunUntil([&] { return Client.LogContains(TEXT("The host refused us: The player id does not match the Steam user of the connection")); }, 10.0)) << Case.Name;
			EXPECT_TRUE(Host.LogContains(FString::Printf(TEXT("Steam user %s claims the player id %s \"%s\", which is not that user"), *SelfId, *Type, *Claimed))) << Case.Name;
			// An unchanged count shows that the refusal came before the game mode was asked.
			EXPECT_EQ(PreLogins.Num(), PreLoginsBefore) << Case.Name;
		}
	}
}

// Three processes separate the conditions: Plain has the driver without its settings, Configured
// has both, and Without has the settings but not the driver modules.
TEST(OnlineSubsystemSteam, SteamCoreSocketsIsFoundButAvailableOnlyWithItsSettings)
{
	FSteamGame Game;
	const FSteamClientSetup Setup = Game.SetupFor(TEXT("Core"));
	const FSteamClientSetup ConfiguredSetup = Game.SetupFor(TEXT("Configured"));
	const FSteamClientSetup WithoutSetup = Game.SetupFor(TEXT("Without"));
	FSimProcess& Plain = Game.Add(TEXT("Plain"), ArenaMap, &Setup);
	FSimProcess& Configured = Game.Add(TEXT("Configured"), ArenaMap, &ConfiguredSetup, SteamEngineIni(true));
	// Uses the same settings as Configured, so classes that cannot be found are due to the
	// excluded modules.
	FSimProcess& Without = Game.Add(TEXT("Without"), ArenaMap, &WithoutSetup, SteamEngineIni(true), { TEXT("SteamSockets"), TEXT("SteamCoreSockets") });
	Game.Sim.RunFor(0.1);

	// A game that does not enable the plug-ins finds neither class.
	Without.Execute([]
		{
			EXPECT_EQ(StaticLoadClass(UNetDriver::StaticClass(), nullptr, TEXT("/Script/SteamSockets.SteamSocketsNetDriver")), nullptr);
			EXPECT_EQ(StaticLoadClass(UNetDriver::StaticClass(), nullptr, TEXT("/Script/SteamCoreSockets.SteamCoreSocketsNetDriver")), nullptr);
		});

	// Gives false both for a missing class and for an unavailable driver, so a false result needs
	// a separate check that the class exists.
	auto Probe = [](FSimProcess& Process)
	{
		return Process.Execute([]
			{
				UClass* Class = StaticLoadClass(UNetDriver::StaticClass(), nullptr, TEXT("/Script/SteamCoreSockets.SteamCoreSocketsNetDriver"));
				return Class != nullptr && Cast<UNetDriver>(Class->GetDefaultObject())->IsAvailable();
			});
	};
	// Shows that the class is there, so the false on the next line means unavailable and not
	// missing.
	Plain.Execute([] { EXPECT_NE(StaticLoadClass(UNetDriver::StaticClass(), nullptr, TEXT("/Script/SteamCoreSockets.SteamCoreSocketsNetDriver")), nullptr); });
	EXPECT_FALSE(Probe(Plain));
	EXPECT_TRUE(Probe(Configured));
	// The settings stay as they were, so only Steam's state can change the answer.
	FSteamNetwork::Get().LogOff(Configured);
	EXPECT_FALSE(Probe(Configured)) << "Steam must run too";
}
