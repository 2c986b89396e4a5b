// The EOS net drivers between two games: meeting at the host's EOS address, plain IP with
// peer-to-peer off, and clear failures without the EOS sockets or a user.
#include "EOSPluginTestFixture.h"

#include "EOSSimService.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "GameFramework/GameModeEvents.h"
#include "IpNetDriver.h"
#include "NetDriverEOS.h"
#include "Online/CoreOnline.h"
#include "SimProcess.h"
#include "SocketSubsystemEOS.h"
#include "UObject/Package.h"
#include <gtest/gtest.h>

namespace
{
	/** The id the process's player claims when it joins; an empty text claims none. */
	void SetLocalNetId(FSimProcess& Process, const FString& IdText, const TCHAR* Type = TEXT("EOS"))
	{
		// Runs inside the process so that GEngine is that game's engine and not another's.
		Process.Execute([&]
			{
				UGameEngine* Engine = Cast<UGameEngine>(GEngine);
				ULocalPlayer* LocalPlayer = Engine != nullptr && Engine->GameInstance != nullptr ? Engine->GameInstance->GetFirstGamePlayer() : nullptr;
				// Without a first local player nothing is set and nothing is reported, so the game
				// must already have one when this is called.
				if (LocalPlayer != nullptr)
				{
					// A default FUniqueNetIdRepl is an invalid id, which is how a player without
					// any claim is made.
					LocalPlayer->SetCachedUniqueNetId(IdText.IsEmpty() ? FUniqueNetIdRepl() : FUniqueNetIdRepl(FUniqueNetIdString::Create(IdText, FName(Type))));
				}
			});
	}

	FString NetworkNumberOf(FSimProcess& Process, UNetDriver* Driver)
	{
		// The driver is asked inside its own process. A null driver gives an empty text, which
		// then fails the caller's comparison instead of crashing.
		return Driver != nullptr ? Process.Execute([Driver] { return Driver->LowLevelGetNetworkNumber(); }) : FString();
	}
}

// Runs the whole peer-to-peer path: both games log in and start their sockets, the host listens,
// and the client travels to the host's product user id. The checks then compare what each side
// says about itself with what the other side sees.
TEST(NetDriverEOS, TwoGamesMeetAtTheHostsEOSAddressAndThePreLoginSeesTheClient)
{
	FEOSPluginFixture Fixture;
	FSimProcess& Host = Fixture.AddGame(TEXT("Host"));
	FSimProcess& Client = Fixture.AddGame(TEXT("Client"));
	const FString HostId = Fixture.LogInAndStartSockets(Host);
	const FString ClientId = Fixture.LogInAndStartSockets(Client);
	ASSERT_FALSE(HostId.IsEmpty());
	ASSERT_FALSE(ClientId.IsEmpty());
	// Set before the travel, because this is the id the host's pre-login is expected to receive.
	SetLocalNetId(Client, ClientId);
	TArray<FString> PreLogins;
	Host.Execute([&]
		{
			FGameModeEvents::OnGameModePreLogin().AddLambda([&PreLogins](AGameModeBase*, const FUniqueNetIdRepl& UniqueId, FString&) { PreLogins.Add(UniqueId.ToString()); });
		});

	Fixture.Listen(Host);
	// The driver comes up while the simulation runs, so the test waits up to 5 simulated seconds
	// and tests for null before asking IsServer.
	ASSERT_TRUE(Fixture.Sim().RunUntil([&] { UNetDriver* Driver = Fixture.GetDriver(Host); return Driver != nullptr && Driver->IsServer(); }, 5.0));
	UNetDriver* HostDriver = Fixture.GetDriver(Host);
	// The exact class matters: the fallback IP driver would also be a listening server.
	EXPECT_EQ(HostDriver->GetClass(), UNetDriverEOS::StaticClass());
	// A host listens on the default socket name and channel 0, which is why a client can reach it
	// with the id alone.
	EXPECT_EQ(NetworkNumberOf(Host, HostDriver), FString::Printf(TEXT("EOS:%s:GameSocket:0"), *HostId));

	// The address a host reports for its match, in capitals: letter case never matters.
	Fixture.Travel(Client, FString::Printf(TEXT("[EOS:%s]"), *HostId.ToUpper()));
	ASSERT_TRUE(Fixture.Sim().RunUntil([&] { return Fixture.HasJoined(Client); }, 10.0));
	UNetDriver* ClientDriver = Fixture.GetDriver(Client);
	EXPECT_TRUE(CastChecked<UNetDriverEOSBase>(ClientDriver)->IsUsingP2P());
	// Only the start is compared, so the test does not depend on the channel the client got.
	EXPECT_TRUE(NetworkNumberOf(Client, ClientDriver).StartsWith(FString::Printf(TEXT("EOS:%s:GameSocket:"), *ClientId)));

	// Comparing the whole array proves that there was exactly one pre-login as well as whose it
	// was.
	EXPECT_EQ(PreLogins, TArray<FString>{ ClientId });
	ASSERT_EQ(HostDriver->ClientConnections.Num(), 1);
	const FString SeenFrom = Host.Execute([&] { return HostDriver->ClientConnections[0]->LowLevelGetRemoteAddress(true); });
	// The remote address comes in the lower-case wire form, unlike the network number above:
	// "eos:...:gamesocket:" here, "EOS:...:GameSocket:" there.
	EXPECT_TRUE(SeenFrom.StartsWith(FString::Printf(TEXT("eos:%s:gamesocket:"), *ClientId))) << *SeenFrom;

	EXPECT_TRUE(Fixture.SocketMisuses(Host).IsEmpty());
	EXPECT_TRUE(Fixture.SocketMisuses(Client).IsEmpty());
	EXPECT_TRUE(FEOSSimService::GetViolations(Host).IsEmpty());
	EXPECT_TRUE(FEOSSimService::GetViolations(Client).IsEmpty());
}

// One host meets a new client for each case. The EOS user behind the connection is known from its
// address, so a claimed player id can be held against it: an id that matches, or no id, is let in,
// and an id that is someone else's or cannot be mapped is refused before the pre-login.
TEST(NetDriverEOS, APeerToPeerHostLetsInOnlyAPlayerIdOfTheEOSUserAConnectionComesFrom)
{
	FEOSPluginFixture Fixture;
	FSimProcess& Host = Fixture.AddGame(TEXT("Host"));
	const FString HostId = Fixture.LogInAndStartSockets(Host);
	ASSERT_FALSE(HostId.IsEmpty());
	TArray<FString> PreLogins;
	Host.Execute([&]
		{
			// "(none)" marks a pre-login without a valid id, so that it can be told from one that
			// did not happen.
			FGameModeEvents::OnGameModePreLogin().AddLambda([&PreLogins](AGameModeBase*, const FUniqueNetIdRepl& UniqueId, FString&) { PreLogins.Add(UniqueId.IsValid() ? UniqueId.ToString() : FString(TEXT("(none)"))); });
		});
	Fixture.Listen(Host);
	ASSERT_TRUE(Fixture.Sim().RunUntil([&] { UNetDriver* Driver = Fixture.GetDriver(Host); return Driver != nullptr && Driver->IsServer(); }, 5.0));

	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Type;
		/** "%self" stands for the client's product user id, "%SELF" for it in capitals, "%host" for the host's. */
		FString Text;
		/** Empty: admitted. Otherwise the host's reason, after "EOS user <client> claims ". */
		FString Refusal;
	};
	// Type and Text together decide how a claim is read. "Steam:222" under NULL is taken as the
	// Steam account 222, while under STEAM the bare number is the account. The same product user
	// id text is accepted or refused depending on whether it belongs to the connecting client or
	// to the host.
	const FCase Cases[] = {
		{ TEXT("its own product user id"), TEXT("EOS"), TEXT("%self"), FString() },
		{ TEXT("an account id and its own product user id, in capitals"), TEXT("EOS"), TEXT("abc|%SELF"), FString() },
		{ TEXT("no id at all"), TEXT("EOS"), FString(), FString() },
		{ TEXT("the host's product user id"), TEXT("EOS"), TEXT("%host"), TEXT("the player id EOS \"%host\", which is not that user") },
		{ TEXT("a Steam account linked to nobody"), TEXT("NULL"), TEXT("Steam:222"), TEXT("the Steam account 222, which is linked to no EOS user") },
		{ TEXT("a STEAM id linked to nobody"), TEXT("STEAM"), TEXT("76561197960265999"), TEXT("the Steam account 76561197960265999, which is linked to no EOS user") },
		// Ids EOS Connect maps to no user of any kind: the host cannot say whose they are.
		{ TEXT("an id of an unknown platform"), TEXT("TANDEMORA"), TEXT("Unknown:%host"), TEXT("the player id TANDEMORA \"Unknown:%host\", which EOS Connect cannot map to a user") },
		{ TEXT("a developer login name"), TEXT("NULL"), TEXT("DevAuth:Bob"), TEXT("the player id NULL \"DevAuth:Bob\", which EOS Connect cannot map to a user") },
		{ TEXT("text that names nobody"), TEXT("NULL"), TEXT("not an id"), TEXT("the player id NULL \"not an id\", which EOS Connect cannot map to a user") },
	};
	int32 Number = 0;
	for (const FCase& Case : Cases)
	{
		// Each case gets its own game and so its own login, named Client1, Client2 and so on. All
		// of them travel to the same host.
		FSimProcess& Client = Fixture.AddGame(FString::Printf(TEXT("Client%d"), ++Number));
		const FString ClientId = Fixture.LogInAndStartSockets(Client);
		ASSERT_FALSE(ClientId.IsEmpty()) << Case.Name;
		auto Expand = [&](const FString& Text) { return Text.Replace(TEXT("%self"), *ClientId).Replace(TEXT("%SELF"), *ClientId.ToUpper()).Replace(TEXT("%host"), *HostId); };
		const FString Claimed = Expand(Case.Text);
		// The claim can be built only after the login has given the client its id, and must be in
		// place before the travel sends it.
		SetLocalNetId(Client, Claimed, Case.Type);
		// The list grows over the cases, so each one is judged by the difference: one more entry
		// if admitted, none if refused.
		const int32 PreLoginsBefore = PreLogins.Num();
		Fixture.Travel(Client, FString::Printf(TEXT("EOS:%s"), *HostId));
		if (Case.Refusal.IsEmpty())
		{
			ASSERT_TRUE(Fixture.Sim().RunUntil([&] { return Fixture.HasJoined(Client); }, 10.0)) << Case.Name;
			ASSERT_EQ(PreLogins.Num(), PreLoginsBefore + 1) << Case.Name;
			// The pre-login gets the claim as it was written, including an account id in front of
			// the "|".
			EXPECT_EQ(PreLogins.Last(), Claimed.IsEmpty() ? FString(TEXT("(none)")) : Claimed) << Case.Name;
		}
		else
		{
			// The client's log is expected to hold the general refusal text, and the host's log
			// the details of who claimed what.
			ASSERT_TRUE(Fixture.Sim().RunUntil([&] { return Client.LogContains(TEXT("The host refused us: The player id does not match the EOS user of the connection")); }, 10.0)) << Case.Name;
			// The refusal text holds placeholders too. For the host's id the reason becomes: EOS
			// user <client id> claims the player id EOS "<host id>", which is not that user.
			const FString Reason = FString::Printf(TEXT("EOS user %s claims %s"), *ClientId, *Expand(Case.Refusal));
			EXPECT_TRUE(Host.LogContains(Reason)) << Case.Name << ": " << *Reason;
			// A refused claim must be stopped before the game mode hears of the player.
			EXPECT_EQ(PreLogins.Num(), PreLoginsBefore) << Case.Name;
			EXPECT_FALSE(Fixture.HasJoined(Client)) << Case.Name;
		}
	}
}

// The same EOS driver class is used, but with peer-to-peer switched off it must listen, connect
// and report addresses as an IP driver does.
TEST(NetDriverEOS, WithPeerToPeerOffTheDriversUseIPAddresses)
{
	FEOSPluginFixture Fixture;
	FSimProcess& Host = Fixture.AddGame(TEXT("Host"));
	FSimProcess& Client = Fixture.AddGame(TEXT("Client"));
	// Both games are switched before either has a driver for the match, so host and client agree
	// on the kind of address.
	FEOSPluginFixture::SetP2P(Host, false);
	FEOSPluginFixture::SetP2P(Client, false);

	// No EOS login and no EOS sockets: none is needed.
	Fixture.Listen(Host);
	ASSERT_TRUE(Fixture.Sim().RunUntil([&] { UNetDriver* Driver = Fixture.GetDriver(Host); return Driver != nullptr && Driver->IsServer(); }, 5.0));
	UNetDriver* HostDriver = Fixture.GetDriver(Host);
	// Still the EOS class and not the fallback: the IP addresses come from its own mode, which the
	// next check confirms.
	EXPECT_EQ(HostDriver->GetClass(), UNetDriverEOS::StaticClass());
	EXPECT_FALSE(CastChecked<UNetDriverEOSBase>(HostDriver)->IsUsingP2P());
	const FString HostAddress = NetworkNumberOf(Host, HostDriver);
	// 7777 is the engine's default port, as the listen call names no other.
	EXPECT_EQ(HostAddress, FString::Printf(TEXT("%s:7777"), *Host.GetHostAddress()));

	Fixture.Travel(Client, HostAddress);
	ASSERT_TRUE(Fixture.Sim().RunUntil([&] { return Fixture.HasJoined(Client); }, 10.0));
	ASSERT_EQ(HostDriver->ClientConnections.Num(), 1);
	// False leaves the port off, so the result can be compared with the client's bare host
	// address.
	const FString SeenFrom = Host.Execute([&] { return HostDriver->ClientConnections[0]->LowLevelGetRemoteAddress(false); });
	EXPECT_EQ(SeenFrom, Client.GetHostAddress());
}

// Starts drivers directly, without a map, so that the exact error text of InitListen and
// InitConnect can be read. The last part then opens a listen map to show what the engine does
// after such a failure.
TEST(NetDriverEOS, WithoutTheEOSSocketsOrAUserTheDriversFailClearly)
{
	struct FCase
	{
		const TCHAR* Name;
		bool bWithSockets;
		bool bListen;
		FString URL;
		const TCHAR* Error;
	};
	const FString SomeId = TEXT("0123456789abcdef0123456789abcdef");
	// The malformed addresses are tried without a user, yet the address error is expected, so the
	// address is checked before the user. In the last case the control character 0x01 must appear
	// in the message as the four characters \x01, while the printable letter after it stays as it
	// is.
	const FCase Cases[] = {
		{ TEXT("listen, no EOS sockets"), false, true, TEXT("/Game/Maps/EOSPluginArena?listen"), TEXT("EOS P2P listen needs the EOS socket subsystem, and none is registered as \"EOS\"") },
		{ TEXT("listen, no user"), true, true, TEXT("/Game/Maps/EOSPluginArena?listen"), TEXT("EOS P2P listen needs a logged-in EOS Connect user, and the EOS socket subsystem has none") },
		{ TEXT("connect, no user"), true, false, FString::Printf(TEXT("[EOS:%s]"), *SomeId), TEXT("EOS P2P connect needs a logged-in EOS Connect user, and the EOS socket subsystem has none") },
		{ TEXT("connect, malformed"), true, false, TEXT("EOS:not-an-id"), TEXT("EOS P2P connect: 'EOS:not-an-id' is not an EOS address (EOS:<product user id>[:<socket>[:<channel>]])") },
		{ TEXT("connect, unprintable"), true, false, TEXT("EOS:\x01\xc3\xa9"), TEXT("EOS P2P connect: 'EOS:\\x01\xc3\xa9' is not an EOS address (EOS:<product user id>[:<socket>[:<channel>]])") },
	};
	FEOSPluginFixture Fixture;
	FSimProcess& Game = Fixture.AddGame(TEXT("Game"));
	// The platform is there for all cases but nobody logs in, so the sockets made below have no
	// user.
	ASSERT_TRUE(Fixture.CreatePlatform(Game).IsValid());
	for (const FCase& Case : Cases)
	{
		// Without this call nothing is registered as "EOS", which is what the first case needs.
		FSocketSubsystemEOS* Sockets = Case.bWithSockets ? Fixture.MakeSockets(Game, nullptr) : nullptr;
		Game.Execute([&]
			{
				UNetDriverEOS* Driver = NewObject<UNetDriverEOS>(GetTransientPackage());
				FURL URL(nullptr, *Case.URL, TRAVEL_Absolute);
				FString Error;
				const bool bStarted = Case.bListen ? Driver->InitListen(nullptr, URL, false, Error) : Driver->InitConnect(nullptr, URL, Error);
				EXPECT_FALSE(bStarted) << Case.Name;
				EXPECT_EQ(Error, FString(Case.Error)) << Case.Name;
				// A driver that failed to start must not report an address.
				EXPECT_EQ(Driver->LowLevelGetNetworkNumber(), FString()) << Case.Name;
				// The driver belongs to no world that would clean it up, so it is ended here.
				Driver->ConditionalBeginDestroy();
			});
		if (Sockets != nullptr)
		{
			// Gives up the name "EOS", so that the next case starts from an empty registry.
			Game.Execute([&] { Sockets->Shutdown(); });
		}
	}

	// A listen map opened without a user: the engine's fallback IP driver takes over, and the log says why.
	Fixture.MakeSockets(Game, nullptr);
	Fixture.Listen(Game);
	ASSERT_TRUE(Fixture.Sim().RunUntil([&] { UNetDriver* Driver = Fixture.GetDriver(Game); return Driver != nullptr && Driver->IsServer(); }, 5.0));
	// Here the fallback is the right outcome: the EOS driver's InitListen failed and the engine
	// went on to the next class.
	EXPECT_EQ(Fixture.GetDriver(Game)->GetClass(), UIpNetDriver::StaticClass());
	EXPECT_TRUE(Game.LogContains(TEXT("EOS P2P listen needs a logged-in EOS Connect user")));
	EXPECT_TRUE(Fixture.SocketMisuses(Game).IsEmpty());
}

// The class cannot be found at all here, unlike the case where it is found and fails to start. The
// engine must reach the same fallback, with a different message in the log.
TEST(NetDriverEOS, AGameWithoutTheModuleFindsNoEOSDriverClassAndListensOnTheFallback)
{
	FEOSPluginFixture Fixture;
	// The list names the modules this game goes without.
	FSimProcess& Game = Fixture.AddGame(TEXT("Game"), true, { TEXT("SocketSubsystemEOS") });
	Game.Execute([]
		{
			for (const TCHAR* Path : { TEXT("/Script/SocketSubsystemEOS.NetDriverEOS"), TEXT("/Script/SocketSubsystemEOS.NetDriverEOSBase") })
			{
				// LOAD_Quiet keeps these expected misses from being logged as load warnings.
				EXPECT_EQ(StaticLoadClass(UNetDriver::StaticClass(), nullptr, Path, nullptr, LOAD_Quiet), nullptr) << Path;
			}
		});
	Fixture.Listen(Game);
	ASSERT_TRUE(Fixture.Sim().RunUntil([&] { UNetDriver* Driver = Fixture.GetDriver(Game); return Driver != nullptr && Driver->IsServer(); }, 5.0));
	EXPECT_EQ(Fixture.GetDriver(Game)->GetClass(), UIpNetDriver::StaticClass());
	EXPECT_TRUE(Game.LogContains(TEXT("Net driver class /Script/SocketSubsystemEOS.NetDriverEOS is not loaded")));
}
