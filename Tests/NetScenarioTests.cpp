// Players joining a listen server over the IP net driver, calling each other, and losing each
// other in the ways a network allows: a crash, a clean quit, a partition, latency.
#include "NetScenarioFixture.h"
#include "NetScenarioTypes.h"

#include "Engine/ActorChannel.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/MapRegistry.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/GameSession.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "Online/CoreOnline.h"
#include "Serialization/MemoryWriter.h"
#include "UObject/FunctionParms.h"
#include <gtest/gtest.h>

namespace
{
	// Derives everything from the sequence number, so either end can rebuild the expected value
	// instead of storing it. MakePayload(2) holds "Grüße #2" and the values 2, -2 and 1048576,
	// which covers non-ASCII text and negative numbers.
	FNetScenarioPayload MakePayload(int32 Sequence)
	{
		FNetScenarioPayload Payload;
		Payload.Sequence = Sequence;
		Payload.Text = FString::Printf(TEXT("Grüße #%d"), Sequence);
		Payload.Values = { Sequence, -Sequence, 1 << 20 };
		return Payload;
	}

	// The pattern wraps at 256: index 36 gives 255, index 37 gives 262, stored as 6. Neighbouring
	// bytes differ, so a shifted or cut array fails the comparison.
	TArray<uint8> MakeBytes(int32 Count)
	{
		TArray<uint8> Bytes;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Bytes.Add((uint8)(Index * 7 + 3));
		}
		return Bytes;
	}

	// A missing world or level yields an empty list, so a caller's comparison fails instead of
	// crashing.
	TArray<APlayerState*> PlayerStatesOf(UWorld* World)
	{
		TArray<APlayerState*> Result;
		if (World != nullptr && World->PersistentLevel != nullptr)
		{
			for (AActor* Actor : World->PersistentLevel->Actors)
			{
				if (APlayerState* PlayerState = Cast<APlayerState>(Actor); PlayerState != nullptr && IsValid(PlayerState))
				{
					Result.Add(PlayerState);
				}
			}
		}
		return Result;
	}

	// Returns the first live match, or null. Actors already being destroyed are skipped, which
	// lets a test wait for an actor's disappearance with the same call it used to wait for its
	// arrival.
	template <typename T>
	T* FindActorOf(UWorld* World)
	{
		if (World != nullptr && World->PersistentLevel != nullptr)
		{
			for (AActor* Actor : World->PersistentLevel->Actors)
			{
				if (T* Typed = Cast<T>(Actor); Typed != nullptr && IsValid(Typed) && !Typed->IsActorBeingDestroyed())
				{
					return Typed;
				}
			}
		}
		return nullptr;
	}
}

// Checks the same connection from both ends: first the host's view of each client, then that
// client's view of the host, and last what has been replicated to each of them.
TEST(NetScenario, ThreeClientsJoinAListenServerEachWithItsOwnId)
{
	FNetScenario Scenario(3);
	ASSERT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();

	UNetDriver* HostDriver = Scenario.GetDriver(Scenario.Host());
	ASSERT_NE(HostDriver, nullptr);
	EXPECT_TRUE(HostDriver->IsServer());
	EXPECT_EQ(HostDriver->GetNetDriverName(), NAME_GameNetDriver);
	EXPECT_EQ(HostDriver->GetClass()->GetPathName(), TEXT("/Script/OnlineSubsystemUtils.IpNetDriver"));
	// The driver reports address and port, the same text clients travel to.
	EXPECT_EQ(HostDriver->LowLevelGetNetworkNumber(), Scenario.HostAddress());
	ASSERT_EQ(HostDriver->ClientConnections.Num(), 3);

	TArray<FString> Ids;
	for (int32 Index = 0; Index < 3; ++Index)
	{
		FSimProcess& Client = Scenario.Client(Index);
		UNetConnection* Connection = Scenario.FindHostConnection(Client);
		ASSERT_NE(Connection, nullptr) << *Client.GetName();
		EXPECT_EQ(Connection->GetConnectionState(), USOCK_Open);
		// False leaves the port out and true includes it. The client's port isn't known to the
		// test, so the next line checks only the address and the colon.
		EXPECT_EQ(Connection->LowLevelGetRemoteAddress(false), Client.GetHostAddress());
		EXPECT_TRUE(Connection->LowLevelGetRemoteAddress(true).StartsWith(Client.GetHostAddress() + TEXT(":")));
		APlayerController* HostSidePC = Connection->PlayerController;
		ASSERT_NE(HostSidePC, nullptr);
		EXPECT_EQ(HostSidePC->GetNetConnection(), Connection);
		ASSERT_NE(HostSidePC->PlayerState, nullptr);
		EXPECT_EQ(HostSidePC->PlayerState->GetUniqueId().ToString(), FNetScenario::IdTextOf(Client));
		// Adding only unique ids means the count of 3 checked after the loop fails if two
		// connections share an id.
		Ids.AddUnique(HostSidePC->PlayerState->GetUniqueId().ToString());

		// The client plays its own controller, sent by the host, through its server connection.
		UNetDriver* ClientDriver = Scenario.GetDriver(Client);
		ASSERT_NE(ClientDriver, nullptr);
		EXPECT_FALSE(ClientDriver->IsServer());
		ASSERT_NE(ClientDriver->ServerConnection, nullptr);
		EXPECT_EQ(ClientDriver->ServerConnection->LowLevelGetRemoteAddress(true), Scenario.HostAddress());
		APlayerController* OwnPC = Scenario.GetLocalController(Client);
		ASSERT_NE(OwnPC, nullptr);
		EXPECT_EQ(OwnPC->GetLocalRole(), ROLE_AutonomousProxy);
		EXPECT_EQ(OwnPC->GetNetConnection(), ClientDriver->ServerConnection);
		// Both ends must know the controller by the same object name, although each process has
		// its own copy.
		EXPECT_EQ(OwnPC->GetFName(), HostSidePC->GetFName());
	}
	EXPECT_EQ(Ids.Num(), 3);
	APlayerController* HostOwnPC = Scenario.GetLocalController(Scenario.Host());
	ASSERT_NE(HostOwnPC, nullptr);
	ASSERT_NE(HostOwnPC->PlayerState, nullptr);
	EXPECT_EQ(HostOwnPC->PlayerState->GetUniqueId().ToString(), TEXT("Host"));

	// Every client sees every player state (the host's and the three clients'), but only its own controller.
	Scenario.Sim().RunFor(0.5);
	for (int32 Index = 0; Index < 3; ++Index)
	{
		FSimProcess& Client = Scenario.Client(Index);
		UWorld* World = Scenario.GetWorld(Client);
		TArray<FString> Seen;
		for (APlayerState* PlayerState : PlayerStatesOf(World))
		{
			Seen.Add(PlayerState->GetUniqueId().ToString());
		}
		// The order in which actors arrive isn't part of the check, so the ids are sorted before
		// being joined into one string.
		Seen.Sort();
		EXPECT_EQ(FString::Join(Seen, TEXT(",")), TEXT("Client1,Client2,Client3,Host")) << *Client.GetName();
		int32 Controllers = 0;
		for (AActor* Actor : World->PersistentLevel->Actors)
		{
			// The && binds tighter than the conditional, so this adds 1 for a valid player
			// controller and 0 for any other actor.
			Controllers += Cast<APlayerController>(Actor) != nullptr && IsValid(Actor) ? 1 : 0;
		}
		EXPECT_EQ(Controllers, 1) << *Client.GetName();
	}
}

// Sends five calls in one go and expects them on the host, and their echoes on the client,
// complete and in sending order.
TEST(NetScenario, ComponentRemoteCallsRoundTripWithAStructAndBytesInOrder)
{
	FNetScenario Scenario(1);
	ASSERT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
	FSimProcess& Client = Scenario.Client(0);
	// Having the controller doesn't yet mean having its component, so the test waits for that
	// separately before taking the pointer.
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.GetLocalComponent(Client) != nullptr; }, 2.0)) << *Scenario.Describe();
	UNetScenarioComponent* ClientComponent = Scenario.GetLocalComponent(Client);

	// A few thousand bytes per call, to exercise a much larger parameter than the small payload
	// struct beside it.
	const TArray<uint8> Bytes = MakeBytes(3000);
	Client.Execute([&]
		{
			for (int32 Sequence = 1; Sequence <= 5; ++Sequence)
			{
				ClientComponent->ServerEcho(MakePayload(Sequence), Bytes);
			}
		});
	// Nothing runs on the caller's side of a server call.
	EXPECT_TRUE(ClientComponent->ReceivedPayloads.IsEmpty());
	// An echo comes back only after the host has run the call, so once five are here the host's
	// list can be checked without another wait.
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return ClientComponent->ReceivedPayloads.Num() == 5; }, 2.0)) << *Scenario.Describe();

	UNetConnection* Connection = Scenario.FindHostConnection(Client);
	ASSERT_NE(Connection, nullptr);
	UNetScenarioComponent* HostComponent = Connection->PlayerController->FindComponentByClass<UNetScenarioComponent>();
	ASSERT_NE(HostComponent, nullptr);
	ASSERT_EQ(HostComponent->ReceivedPayloads.Num(), 5);
	for (int32 Index = 0; Index < 5; ++Index)
	{
		EXPECT_EQ(HostComponent->ReceivedPayloads[Index], MakePayload(Index + 1));
		EXPECT_EQ(HostComponent->ReceivedBytes[Index], Bytes);
		FNetScenarioPayload Expected = MakePayload(Index + 1);
		// The echo is told apart from the original by its sequence number: the payload sent as 1
		// is expected back as 1001, with the rest unchanged.
		Expected.Sequence += 1000;
		EXPECT_EQ(ClientComponent->ReceivedPayloads[Index], Expected);
		EXPECT_EQ(ClientComponent->ReceivedBytes[Index], Bytes);
	}
}

// Tries the same server call three ways, numbered by payload: 1 from a client that doesn't own the
// actor, 2 forced onto that client's connection, and 3 from the owner. Only the last may run.
TEST(NetScenario, ServerCallFromAConnectionThatDoesNotOwnTheComponentIsRefused)
{
	FNetScenario Scenario(2);
	ASSERT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
	FSimProcess& Owner = Scenario.Client(0);
	FSimProcess& Other = Scenario.Client(1);

	// The host spawns an actor owned by Client1's controller; every client gets it.
	ANetScenarioActor* HostActor = Scenario.Host().Execute([&]
		{
			FActorSpawnParameters Params;
			// The owner decides whose connection may call server functions on this actor.
			// Client1's controller on the host is used, so Client2 gets a copy without owning it.
			Params.Owner = Scenario.FindHostConnection(Owner)->PlayerController;
			return Scenario.GetWorld(Scenario.Host())->SpawnActor<ANetScenarioActor>(Params);
		});
	ASSERT_NE(HostActor, nullptr);
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return FindActorOf<ANetScenarioActor>(Scenario.GetWorld(Other)) != nullptr; }, 2.0));
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return FindActorOf<ANetScenarioActor>(Scenario.GetWorld(Owner)) != nullptr; }, 2.0));
	UNetScenarioComponent* HostComponent = HostActor->FindComponentByClass<UNetScenarioComponent>();
	UNetScenarioComponent* OtherCopy = FindActorOf<ANetScenarioActor>(Scenario.GetWorld(Other))->FindComponentByClass<UNetScenarioComponent>();
	UNetScenarioComponent* OwnerCopy = FindActorOf<ANetScenarioActor>(Scenario.GetWorld(Owner))->FindComponentByClass<UNetScenarioComponent>();
	ASSERT_NE(OtherCopy, nullptr);
	ASSERT_NE(OwnerCopy, nullptr);

	// A plain call from the other client does not even leave it.
	Other.Execute([&] { OtherCopy->ServerEcho(MakePayload(1), MakeBytes(4)); });
	EXPECT_TRUE(Other.LogContains(TEXT("No owning connection for actor")));

	// A call forged onto the other client's connection reaches the host, which refuses it.
	Other.Execute([&]
		{
			// Handing the call straight to the driver with an explicit connection skips the owner
			// lookup that stopped the plain call, so the refusal tested next is the host's own.
			UNetDriver* Driver = Scenario.GetDriver(Other);
			UFunction* Function = OtherCopy->FindFunction(FName(TEXT("ServerEcho")));
			// The parameters are packed by hand in the function's declared order, since the
			// generated call that would normally do so is bypassed.
			TFunctionParms<void, FNetScenarioPayload, TArray<uint8>> Parms{ { MakePayload(2), MakeBytes(4) } };
			EXPECT_TRUE(Driver->SendRemoteFunction(Driver->ServerConnection, OtherCopy, Function, &Parms));
		});
	// Nothing is expected to arrive, so there is no condition to wait for; a fixed half second
	// gives the call time to reach the host before its absence is checked.
	Scenario.Sim().RunFor(0.5);
	EXPECT_TRUE(HostComponent->ReceivedPayloads.IsEmpty());
	EXPECT_TRUE(Scenario.Host().LogContains(TEXT("Rejected RPC function due to access rights")));
	// Lacking access rights costs the caller only that call, not its connection. A failed
	// validation, tested below, does close it.
	EXPECT_EQ(Scenario.FindHostConnection(Other)->GetConnectionState(), USOCK_Open);

	// The owner's call runs.
	Owner.Execute([&] { OwnerCopy->ServerEcho(MakePayload(3), MakeBytes(4)); });
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return HostComponent->ReceivedPayloads.Num() == 1; }, 2.0));
	// One entry with sequence 3 also shows that payloads 1 and 2 didn't run late.
	EXPECT_EQ(HostComponent->ReceivedPayloads[0].Sequence, 3);
}

// Shows that a failed validation ends the whole connection, and that calls queued behind the bad
// one are dropped with it.
TEST(NetScenario, FailedValidationClosesTheCallersConnectionAndLogsItOut)
{
	FNetScenario Scenario(1);
	ASSERT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
	FSimProcess& Client = Scenario.Client(0);
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.GetLocalComponent(Client) != nullptr; }, 2.0));
	UNetScenarioComponent* ClientComponent = Scenario.GetLocalComponent(Client);
	Client.Execute([&]
		{
			// The order matters: 4 is valid and must run, -1 fails validation, and 5 would be
			// valid but comes after the failure.
			ClientComponent->ServerGuarded(4);
			ClientComponent->ServerGuarded(-1);
			ClientComponent->ServerGuarded(5);
		});
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.HasFailure(Client, ENetworkFailure::ConnectionLost); }, 2.0)) << *Scenario.Describe();
	// The call before the bad one ran; nothing after it did (the host's copy of the component is gone with the controller).
	EXPECT_TRUE(Scenario.Host().LogContains(TEXT("ServerGuarded ran with 4")));
	EXPECT_FALSE(Scenario.Host().LogContains(TEXT("ServerGuarded ran with -1")));
	EXPECT_FALSE(Scenario.Host().LogContains(TEXT("ServerGuarded ran with 5")));
	EXPECT_TRUE(Scenario.Host().LogContains(TEXT("RPC_GetLastFailedReason: ServerGuarded_Validate")));
	AGameModeBase* GameMode = Scenario.GetWorld(Scenario.Host())->GetAuthGameMode();
	ANetScenarioGameMode* ScenarioMode = Cast<ANetScenarioGameMode>(GameMode);
	ASSERT_NE(ScenarioMode, nullptr);
	// The event text also records that the player's pawn was already gone when the logout was
	// noted.
	EXPECT_TRUE(ScenarioMode->Events.Contains(TEXT("Logout Client1 pawn=gone")));
}

// The extra URL option makes the host's game mode turn the login down. The client must get the
// host's own wording, and neither side may keep a connection.
TEST(NetScenario, PreLoginErrorRefusesTheClientWithTheHostsText)
{
	FNetScenario Scenario(1);
	FSimProcess& Client = Scenario.Client(0);
	Scenario.Join(Client, TEXT("?refuse"));
	// The refusal arrives while the client is still connecting, so it counts as a pending
	// connection failure and not as a lost connection.
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.HasFailure(Client, ENetworkFailure::PendingConnectionFailure); }, 5.0)) << *Scenario.Describe();
	bool bFound = false;
	// Looks through all failures rather than only the first, because this test doesn't fix how
	// many others are raised or in what order.
	for (const FNetScenarioFailure& Failure : Scenario.Failures(Client))
	{
		if (Failure.Type == ENetworkFailure::PendingConnectionFailure)
		{
			EXPECT_EQ(Failure.Error, TEXT("You are not welcome here."));
			bFound = true;
		}
	}
	EXPECT_TRUE(bFound);
	// Leaves a second for any late join to show up before checking that there is none.
	Scenario.Sim().RunFor(1.0);
	EXPECT_FALSE(Scenario.HasJoined(Client));
	EXPECT_EQ(Scenario.GetDriver(Client), nullptr);
	EXPECT_EQ(Scenario.GetDriver(Scenario.Host())->ClientConnections.Num(), 0);
	EXPECT_TRUE(Cast<ANetScenarioGameMode>(Scenario.GetWorld(Scenario.Host())->GetAuthGameMode())->Events.Num() == 1); // the host's own login
}

// Two processes use one player id. The first claim comes while the real connection is live and
// must fail; the second comes after that connection has fallen silent and must succeed.
TEST(NetScenario, AConnectedPlayerCannotBeClaimedFromElsewhereUntilItsConnectionGoesQuiet)
{
	FNetScenario Scenario(2);
	FSimProcess& Player = Scenario.Client(0);
	FSimProcess& Claimer = Scenario.Client(1);
	Scenario.Join(Player);
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.HasJoined(Player); }, 10.0)) << *Scenario.Describe();
	const FString PlayerId = FNetScenario::IdTextOf(Player);
	Claimer.Execute([&]
		{
			UGameEngine* Engine = Cast<UGameEngine>(GEngine);
			// The id is changed before the claimer travels, because the login sends the cached
			// one. From here on the claimer's process name and its player id differ, so lookups by
			// process name no longer find it.
			Engine->GameInstance->GetFirstGamePlayer()->SetCachedUniqueNetId(FUniqueNetIdRepl(FUniqueNetIdString::Create(PlayerId, FName(TEXT("TEST")))));
		});

	// While the player's connection is live, a second one claiming it from another machine is refused.
	Scenario.Join(Claimer);
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.HasFailure(Claimer, ENetworkFailure::PendingConnectionFailure); }, 5.0)) << *Scenario.Describe();
	EXPECT_EQ(Scenario.Failures(Claimer).Last().Error, TEXT("This player is already connected to the server"));
	EXPECT_TRUE(Scenario.Host().LogContains(FString::Printf(TEXT("%s is already connected at"), *PlayerId)));
	Scenario.Sim().RunFor(1.0);
	// The refused claim must leave the real player untouched: still joined, without failures, and
	// connected from its own machine.
	EXPECT_TRUE(Scenario.HasJoined(Player));
	EXPECT_TRUE(Scenario.Failures(Player).IsEmpty()) << *Scenario.Describe();
	ASSERT_NE(Scenario.FindHostConnection(Player), nullptr);
	EXPECT_EQ(Scenario.FindHostConnection(Player)->LowLevelGetRemoteAddress(false), Player.GetHostAddress());

	// Once that connection has gone quiet (its machine dropped off), the player coming back in is let in, and the old one closes.
	Scenario.Sim().Partition({ &Scenario.Host() }, { &Player });
	// The extra second takes the silence past the limit after which the host treats a connection
	// as stale. The figure comes from the driver, so the test follows if it changes.
	Scenario.Sim().RunFor(UNetDriver::StaleConnectionSeconds + 1.0);
	Scenario.Join(Claimer);
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.HasJoined(Claimer); }, 10.0)) << *Scenario.Describe();
	EXPECT_TRUE(Scenario.Host().LogContains(FString::Printf(TEXT("%s connects again: closing its stale connection"), *PlayerId)));
	UNetDriver* HostDriver = Scenario.GetDriver(Scenario.Host());
	int32 Live = 0;
	for (UNetConnection* Connection : HostDriver->ClientConnections)
	{
		// The replaced connection may still be listed while it closes, so only open ones are
		// counted. Exactly one may hold the id, and it must come from the claimer's machine.
		if (!Connection->IsClosingOrClosed() && Connection->PlayerId.ToString() == PlayerId)
		{
			++Live;
			EXPECT_EQ(Connection->LowLevelGetRemoteAddress(false), Claimer.GetHostAddress());
		}
	}
	EXPECT_EQ(Live, 1);
}

// Brackets the timeout from both sides: no client may report anything after 59 s, and all must
// have timed out by 62 s.
TEST(NetScenario, HostCrashTimesEveryClientOutAfterTheTimeoutNotBefore)
{
	FNetScenario Scenario(3);
	ASSERT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
	// Read before the crash from a client's own driver; the waits below are derived from it, while
	// the check on the next line pins its value to 60.
	const float Timeout = Scenario.GetDriver(Scenario.Client(0))->ConnectionTimeout;
	EXPECT_FLOAT_EQ(Timeout, 60.0f);
	Scenario.Sim().CrashProcess(Scenario.Host());
	Scenario.Sim().RunFor(Timeout - 1.0);
	for (int32 Index = 0; Index < 3; ++Index)
	{
		EXPECT_TRUE(Scenario.Failures(Scenario.Client(Index)).IsEmpty()) << *Scenario.Describe();
	}
	ASSERT_TRUE(Scenario.Sim().RunUntil([&]
		{
			for (int32 Index = 0; Index < 3; ++Index)
			{
				if (!Scenario.HasFailure(Scenario.Client(Index), ENetworkFailure::ConnectionTimeout))
				{
					return false;
				}
			}
			return true;
		}, 3.0)) << *Scenario.Describe();
	for (int32 Index = 0; Index < 3; ++Index)
	{
		// The timeout must be the first failure recorded. A close message arriving earlier would
		// mean the crash had looked like a clean quit.
		const FNetScenarioFailure& First = Scenario.Failures(Scenario.Client(Index))[0];
		EXPECT_EQ(First.Type, ENetworkFailure::ConnectionTimeout);
		EXPECT_EQ(First.DriverName, NAME_GameNetDriver);
		EXPECT_TRUE(First.Error.Contains(TEXT("TIMED OUT")));
	}
}

// The mirror case: the host notices a silent client, drops it and logs it out, while the other
// client plays on.
TEST(NetScenario, ClientCrashTimesOutOnTheHostAndLogsThePlayerOut)
{
	FNetScenario Scenario(2);
	ASSERT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
	Scenario.Sim().CrashProcess(Scenario.Client(0));
	// Allows 5 s beyond the 60 s timeout.
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.HasFailure(Scenario.Host(), ENetworkFailure::ConnectionTimeout); }, 65.0));
	// Gives the host a moment to finish the cleanup that follows the failure before its
	// connections and events are read.
	Scenario.Sim().RunFor(0.5);
	EXPECT_EQ(Scenario.GetDriver(Scenario.Host())->ClientConnections.Num(), 1);
	ANetScenarioGameMode* GameMode = Cast<ANetScenarioGameMode>(Scenario.GetWorld(Scenario.Host())->GetAuthGameMode());
	EXPECT_TRUE(GameMode->Events.Contains(TEXT("Logout Client1 pawn=gone")));
	EXPECT_TRUE(Scenario.Failures(Scenario.Client(1)).IsEmpty());
	EXPECT_TRUE(Scenario.HasJoined(Scenario.Client(1)));
}

// A quitting host announces its end, so clients learn of it within a second instead of waiting out
// the 60 s timeout.
TEST(NetScenario, HostQuitIsACloseTheClientsCanTellFromACrash)
{
	FNetScenario Scenario(2);
	ASSERT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
	Scenario.Sim().QuitProcess(Scenario.Host());
	ASSERT_TRUE(Scenario.Sim().RunUntil([&]
		{
			return Scenario.HasFailure(Scenario.Client(0), ENetworkFailure::ConnectionLost) && Scenario.HasFailure(Scenario.Client(1), ENetworkFailure::ConnectionLost);
		}, 1.0)) << *Scenario.Describe();
	for (int32 Index = 0; Index < 2; ++Index)
	{
		const TArray<FNetScenarioFailure>& Failures = Scenario.Failures(Scenario.Client(Index));
		// Count and order are both part of the contract: first the host's message with its text,
		// then the loss of the connection. Code that reacts to the first can already tell a quit
		// from a crash.
		ASSERT_EQ(Failures.Num(), 2) << *Scenario.Describe();
		EXPECT_EQ(Failures[0].Type, ENetworkFailure::FailureReceived);
		EXPECT_EQ(Failures[0].Error, TEXT("Host closed the connection."));
		EXPECT_EQ(Failures[1].Type, ENetworkFailure::ConnectionLost);
		EXPECT_FALSE(Scenario.HasFailure(Scenario.Client(Index), ENetworkFailure::ConnectionTimeout));
	}
}

// The client's quit must reach the host as a close: its connection is gone within a second, the
// player is logged out, and no timeout is recorded.
TEST(NetScenario, ClientLeavingLogsItOutOnTheHost)
{
	FNetScenario Scenario(1);
	ASSERT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
	Scenario.Sim().QuitProcess(Scenario.Client(0));
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.GetDriver(Scenario.Host())->ClientConnections.IsEmpty(); }, 1.0)) << *Scenario.Describe();
	ANetScenarioGameMode* GameMode = Cast<ANetScenarioGameMode>(Scenario.GetWorld(Scenario.Host())->GetAuthGameMode());
	EXPECT_TRUE(GameMode->Events.Contains(TEXT("Logout Client1 pawn=gone")));
	EXPECT_FALSE(Scenario.HasFailure(Scenario.Host(), ENetworkFailure::ConnectionTimeout));
}

// Follows a kick through all its stages: the host closes the connection, the client receives the
// reason, loses the connection and returns to the default map, and the other player notices
// nothing.
TEST(NetScenario, KickedPlayerIsDisconnectedAndGoesBackToTheDefaultMap)
{
	FNetScenario Scenario(2);
	ASSERT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
	FSimProcess& Kicked = Scenario.Client(0);
	UNetConnection* KickedConnection = Scenario.FindHostConnection(Kicked);
	ASSERT_NE(KickedConnection, nullptr);
	// An ASSERT inside the lambda returns only from the lambda. The flag stays false in that case,
	// and the check after the call then ends the test itself.
	bool bKicked = false;
	Scenario.Host().Execute([&]
		{
			AGameModeBase* GameMode = Scenario.GetWorld(Scenario.Host())->GetAuthGameMode();
			ASSERT_NE(GameMode, nullptr);
			ASSERT_NE(GameMode->GameSession, nullptr);
			bKicked = GameMode->GameSession->KickPlayer(KickedConnection->PlayerController, FText::FromString(TEXT("Too many warnings")));
		});
	ASSERT_TRUE(bKicked);
	// The host lets go of the connection at once: nothing more is replicated to it.
	EXPECT_EQ(KickedConnection->GetConnectionState(), USOCK_Closed);
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.HasFailure(Kicked, ENetworkFailure::ConnectionLost); }, 2.0)) << *Scenario.Describe();
	// The reason arrived before the connection ended.
	EXPECT_TRUE(Kicked.LogContains(TEXT("Removed from the game by the host: Too many warnings")));
	// The failure comes first and the travel away follows, so the test waits for the old driver to
	// go before it reads the map.
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.GetDriver(Kicked) == nullptr; }, 2.0)) << *Scenario.Describe();
	Scenario.Sim().RunFor(0.5);
	// Fetched only now, because the return to the default map gives the client a different world
	// from the one it played in.
	UWorld* KickedWorld = Scenario.GetWorld(Kicked);
	ASSERT_NE(KickedWorld, nullptr);
	EXPECT_EQ(KickedWorld->URL.Map, FMapRegistry::EntryMapPath);
	EXPECT_FALSE(Scenario.HasJoined(Kicked));
	UNetDriver* HostDriver = Scenario.GetDriver(Scenario.Host());
	ASSERT_EQ(HostDriver->ClientConnections.Num(), 1);
	EXPECT_EQ(HostDriver->ClientConnections[0]->PlayerId.ToString(), FNetScenario::IdTextOf(Scenario.Client(1)));
	ANetScenarioGameMode* GameMode = Cast<ANetScenarioGameMode>(Scenario.GetWorld(Scenario.Host())->GetAuthGameMode());
	EXPECT_TRUE(GameMode->Events.Contains(TEXT("Logout Client1 pawn=gone")));
	// The other player stays in the match.
	EXPECT_TRUE(Scenario.Failures(Scenario.Client(1)).IsEmpty());
	EXPECT_TRUE(Scenario.HasJoined(Scenario.Client(1)));
}

// Calls made during a 30 s split must be held and delivered in order once it heals, without either
// side giving up the connection.
TEST(NetScenario, PartitionShorterThanTheTimeoutHealsAndHeldCallsArriveInOrder)
{
	FNetScenario Scenario(1);
	ASSERT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
	FSimProcess& Client = Scenario.Client(0);
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.GetLocalComponent(Client) != nullptr; }, 2.0));
	UNetScenarioComponent* ClientComponent = Scenario.GetLocalComponent(Client);
	UNetScenarioComponent* HostComponent = Scenario.FindHostConnection(Client)->PlayerController->FindComponentByClass<UNetScenarioComponent>();

	Scenario.Sim().Partition({ &Scenario.Host() }, { &Client });
	Scenario.Host().Execute([&]
		{
			// Called after the split began, so none of the three can have slipped through before
			// it.
			for (int32 Sequence = 1; Sequence <= 3; ++Sequence)
			{
				HostComponent->ClientTick(Sequence);
			}
		});
	// Half of the 60 s timeout: long enough to show that the calls are being held, short enough
	// that neither side may report a failure.
	Scenario.Sim().RunFor(30.0);
	EXPECT_TRUE(ClientComponent->TickSequences.IsEmpty());
	EXPECT_TRUE(Scenario.Failures(Client).IsEmpty());
	EXPECT_TRUE(Scenario.Failures(Scenario.Host()).IsEmpty());
	Scenario.Sim().Heal();
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return ClientComponent->TickSequences.Num() == 3; }, 2.0));
	EXPECT_EQ(ClientComponent->TickSequences, (TArray<int32>{ 1, 2, 3 }));
	// Runs past a full timeout after healing. A connection whose silence clock hadn't been reset
	// by the new traffic would drop within this stretch.
	Scenario.Sim().RunFor(70.0);
	EXPECT_TRUE(Scenario.Failures(Client).IsEmpty()) << *Scenario.Describe();
	EXPECT_TRUE(Scenario.HasJoined(Client));
}

// The counterpart to the healed split: with no traffic for the full timeout, host and client each
// have to find out on their own, since no close message can cross the split.
TEST(NetScenario, PartitionLongerThanTheTimeoutDropsBothSides)
{
	FNetScenario Scenario(1);
	ASSERT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
	FSimProcess& Client = Scenario.Client(0);
	Scenario.Sim().Partition({ &Scenario.Host() }, { &Client });
	ASSERT_TRUE(Scenario.Sim().RunUntil([&]
		{
			return Scenario.HasFailure(Client, ENetworkFailure::ConnectionTimeout) && Scenario.HasFailure(Scenario.Host(), ENetworkFailure::ConnectionTimeout);
		}, 65.0)) << *Scenario.Describe();
}

// Tracks how many reliable messages on one channel still await acknowledgement: 0 at rest, 64
// right after the calls, and 0 again once the answers have made it back.
TEST(NetScenario, LatencyRaisesTheUnacknowledgedCountAndAcknowledgementsBringItDown)
{
	FNetScenario Scenario(1);
	ASSERT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
	FSimProcess& Client = Scenario.Client(0);
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.GetLocalComponent(Client) != nullptr; }, 2.0));
	UNetConnection* Connection = Scenario.FindHostConnection(Client);
	APlayerController* HostPC = Connection->PlayerController;
	UNetScenarioComponent* HostComponent = HostPC->FindComponentByClass<UNetScenarioComponent>();
	// Lets the messages from joining be acknowledged, so that the count starts from 0 and the
	// later 64 belong to this test's calls alone.
	Scenario.Sim().RunFor(0.5);
	UActorChannel* Channel = Connection->FindActorChannelRef(TWeakObjectPtr<AActor>(HostPC));
	ASSERT_NE(Channel, nullptr);
	EXPECT_EQ(Channel->NumOutRec, 0);

	// Set only after the join, so that the slow link affects just the calls under test.
	Scenario.Sim().SetLatency(Scenario.Host(), Client, 0.5);
	Scenario.Host().Execute([&]
		{
			for (int32 Sequence = 1; Sequence <= 64; ++Sequence)
			{
				HostComponent->ClientTick(Sequence);
			}
		});
	// The count goes up as the calls are made, before the simulation has run another frame.
	EXPECT_EQ(Channel->NumOutRec, 64);
	Scenario.Sim().RunFor(0.5);
	// After 0.5 s the calls have barely crossed the link, so no acknowledgement can be back. At
	// least 64 is asked for, as other reliable messages may have joined them.
	EXPECT_GE(Channel->NumOutRec, 64);
	EXPECT_GE(Connection->GetNumUnackedReliable(), 64);
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Channel->NumOutRec == 0; }, 1.5)) << *Scenario.Describe();
	UNetScenarioComponent* ClientComponent = Scenario.GetLocalComponent(Client);
	// Every call must also have run on the client, so the count can't have fallen to 0 merely
	// because messages were discarded.
	ASSERT_EQ(ClientComponent->TickSequences.Num(), 64);
	EXPECT_EQ(ClientComponent->TickSequences[0], 1);
	EXPECT_EQ(ClientComponent->TickSequences[63], 64);
}

// Follows one actor from spawn through a change to its destruction, and separates properties that
// keep updating from those sent only with the first copy.
TEST(NetScenario, ReplicatedActorsAppearWithTheirPropertiesAndGoAwayWithTheHosts)
{
	FNetScenario Scenario(1);
	ASSERT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
	FSimProcess& Client = Scenario.Client(0);
	const FTransform Where(FRotator(0.0, 90.0, 0.0), FVector(100.0, 200.0, 300.0));
	ANetScenarioActor* HostActor = Scenario.Host().Execute([&]
		{
			FActorSpawnParameters Params;
			Params.Owner = Scenario.FindHostConnection(Client)->PlayerController;
			// Construction is deferred so that the values below are in place before spawning
			// finishes, and the client's first copy already carries them.
			Params.bDeferConstruction = true;
			ANetScenarioActor* Actor = Scenario.GetWorld(Scenario.Host())->SpawnActor<ANetScenarioActor>(ANetScenarioActor::StaticClass(), Where, Params);
			Actor->Health = 50;
			Actor->InitialOnlyValue = 7;
			Actor->FindComponentByClass<UNetScenarioComponent>()->Label = TEXT("first");
			Actor->FindComponentByClass<UNetScenarioComponent>()->SpawnSeed = 11;
			Actor->FinishSpawning(Where);
			return Actor;
		});
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return FindActorOf<ANetScenarioActor>(Scenario.GetWorld(Client)) != nullptr; }, 2.0));
	ANetScenarioActor* Copy = FindActorOf<ANetScenarioActor>(Scenario.GetWorld(Client));
	// The client's controller owns the actor, which is why its copy is an autonomous proxy rather
	// than a simulated one.
	EXPECT_EQ(Copy->GetLocalRole(), ROLE_AutonomousProxy);
	EXPECT_EQ(Copy->GetOwner(), Scenario.GetLocalController(Client));
	EXPECT_TRUE(Copy->GetActorLocation().Equals(Where.GetLocation()));
	EXPECT_EQ(Copy->Health, 50);
	// The initial value of 50 already counts as one notification; the later change to 20 brings
	// the count to 2.
	EXPECT_EQ(Copy->HealthNotifies, 1);
	EXPECT_EQ(Copy->InitialOnlyValue, 7);
	UNetScenarioComponent* CopyComponent = Copy->FindComponentByClass<UNetScenarioComponent>();
	ASSERT_NE(CopyComponent, nullptr);
	EXPECT_EQ(CopyComponent->Label, TEXT("first"));
	EXPECT_EQ(CopyComponent->LabelNotifies, 1);
	EXPECT_EQ(CopyComponent->SpawnSeed, 11);

	Scenario.Host().Execute([&]
		{
			HostActor->Health = 20;
			// Changed on the host together with the ordinary properties. The client has to keep
			// the first values, 7 here and 11 for the component's seed.
			HostActor->InitialOnlyValue = 9;
			HostActor->FindComponentByClass<UNetScenarioComponent>()->Label = TEXT("second");
			HostActor->FindComponentByClass<UNetScenarioComponent>()->SpawnSeed = 12;
		});
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Copy->Health == 20 && CopyComponent->Label == TEXT("second"); }, 2.0));
	// The wait above ends with the first matching frame. The extra half second would expose a
	// duplicate notification or a late update of the initial-only values.
	Scenario.Sim().RunFor(0.5);
	EXPECT_EQ(Copy->HealthNotifies, 2);
	EXPECT_EQ(CopyComponent->LabelNotifies, 2);
	EXPECT_EQ(Copy->InitialOnlyValue, 7);
	EXPECT_EQ(CopyComponent->SpawnSeed, 11);

	Scenario.Host().Execute([&] { HostActor->Destroy(); });
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return FindActorOf<ANetScenarioActor>(Scenario.GetWorld(Client)) == nullptr; }, 2.0));
}

// Plays one eventful match twice and compares every log line, so anything that depends on real
// time, addresses in memory or unordered iteration shows up as a difference.
TEST(NetScenario, TheSameSeedGivesTheSameLogTwice)
{
	auto Run = []()
	{
		// The scenario lives inside the lambda, so the first run is torn down completely before
		// the second begins. A seed taken from the environment replaces 77 in both runs alike.
		FNetScenario Scenario(2, 77);
		Scenario.JoinAll();
		Scenario.Sim().SetLatency(Scenario.Host(), Scenario.Client(1), 0.05);
		Scenario.Client(0).Execute([&]
			{
				if (UNetScenarioComponent* Component = Scenario.GetLocalComponent(Scenario.Client(0)))
				{
					Component->ServerEcho(MakePayload(1), MakeBytes(16));
				}
			});
		Scenario.Sim().RunFor(1.0);
		Scenario.Sim().CrashProcess(Scenario.Client(1));
		// Runs past the 60 s timeout, so the host's reaction to the crashed client becomes part of
		// the compared log.
		Scenario.Sim().RunFor(62.0);
		TArray<FString> Lines = Scenario.CollectLogs();
		Lines.Append(Scenario.Sim().GetTraceLines());
		return Lines;
	};
	const TArray<FString> First = Run();
	const TArray<FString> Second = Run();
	// Two empty logs would be equal as well; this makes sure that there was something to compare.
	EXPECT_GT(First.Num(), 20);
	EXPECT_EQ(First, Second);
}

// Goes through three driver definitions on a host without clients: a class that exists, an unknown
// class with a working fallback, and an unknown class with none, where listening must fail.
TEST(NetScenario, GameNetDriverDefinitionPicksTheDriverClassAndFallsBack)
{
	FNetScenario Scenario(0);
	FSimProcess& Host = Scenario.Host();
	struct FCase
	{
		const TCHAR* ClassName;
		const TCHAR* Fallback;
		bool bListens;
	};
	const FCase Cases[] = {
		{ TEXT("/Script/OnlineSubsystemUtils.IpNetDriver"), TEXT(""), true },
		{ TEXT("/Script/NoSuchPlugin.NoSuchNetDriver"), TEXT("/Script/OnlineSubsystemUtils.IpNetDriver"), true },
		{ TEXT("/Script/NoSuchPlugin.NoSuchNetDriver"), TEXT(""), false },
	};
	for (const FCase& Case : Cases)
	{
		const bool bListened = Host.Execute([&]
			{
				UWorld* World = Scenario.GetWorld(Host);
				// The current driver has to go first, otherwise the world would still hold the one
				// from its start or from the previous case.
				GEngine->DestroyNamedNetDriver(World, NAME_GameNetDriver);
				for (FNetDriverDefinition& Definition : GEngine->NetDriverDefinitions)
				{
					if (Definition.DefName == NAME_GameNetDriver)
					{
						Definition.DriverClassName = FName(Case.ClassName);
						// An empty text becomes the none name, meaning that no fallback is set.
						Definition.DriverClassNameFallback = *Case.Fallback ? FName(Case.Fallback) : FName();
					}
				}
				// Listening gets its own copy of the URL, which leaves the world's URL as it was
				// for the next case.
				FURL URL = World->URL;
				// Listening alone isn't enough: the class of the resulting driver is checked too,
				// which proves in the second case that the fallback was used.
				return World->Listen(URL) && World->GetNetDriver() != nullptr
					&& World->GetNetDriver()->GetClass()->GetPathName() == TEXT("/Script/OnlineSubsystemUtils.IpNetDriver");
			});
		EXPECT_EQ(bListened, Case.bListens) << Case.ClassName << " / " << Case.Fallback;
	}
	// Raised by the third case, so a driver that can't be created is also reported as a failure
	// and not just by the return value.
	EXPECT_TRUE(Scenario.HasFailure(Host, ENetworkFailure::NetDriverListenFailure));
}

// A first connection attempt gets the same patience as an established one: nothing may be reported
// after 59 s, and the timeout must follow by 61 s.
TEST(NetScenario, ConnectingWhereNothingListensTimesOutAfterTheInitialTimeout)
{
	FNetScenario Scenario(1);
	FSimProcess& Client = Scenario.Client(0);
	Client.Execute([&] { GEngine->SetClientTravel(Scenario.GetWorld(Client), TEXT("10.0.0.99:7777"), TRAVEL_Absolute); });
	Scenario.Sim().RunFor(59.0);
	EXPECT_TRUE(Scenario.Failures(Client).IsEmpty()) << *Scenario.Describe();
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.HasFailure(Client, ENetworkFailure::ConnectionTimeout); }, 2.0)) << *Scenario.Describe();
	// The attempt got no answer, so its driver was still the pending one and hadn't become the
	// world's game driver.
	EXPECT_EQ(Scenario.Failures(Client)[0].DriverName, NAME_PendingNetDriver);
	Scenario.Sim().RunFor(1.0);
	// A failed attempt must leave the player in some world, with no network driver attached.
	EXPECT_NE(Scenario.GetWorld(Client), nullptr);
	EXPECT_EQ(Scenario.GetDriver(Client), nullptr);
}

// Pins down when a slow map load happens: after the host's welcome, and once. Loading before
// connecting would delay the host's view of the client; loading twice would take about 4 s.
TEST(NetScenario, AClientWithSlowMapLoadsConnectsAtOnceAndWaitsOnlyForTheMapItLoads)
{
	FNetScenario Scenario(1);
	FSimProcess& Client = Scenario.Client(0);
	// Set after the start map has loaded, so only the load caused by joining is slowed.
	Scenario.Sim().SetMapLoadDelay(Client, 2.0);
	const double Start = Scenario.Sim().GetElapsed();
	Scenario.Join(Client);
	// The hello goes out on the next frame: the host holds a connection long before any load is over.
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.GetDriver(Scenario.Host())->ClientConnections.Num() == 1; }, 0.5)) << *Scenario.Describe();
	ASSERT_TRUE(Scenario.Sim().RunUntil([&] { return Scenario.HasJoined(Client); }, 10.0)) << *Scenario.Describe();
	const double Joined = Scenario.Sim().GetElapsed() - Start;
	// The lower bound shows that the load was waited for, and the upper one leaves half a second
	// for everything else.
	EXPECT_GE(Joined, 2.0);
	EXPECT_LT(Joined, 2.5) << "one map load, after the welcome";
}

// Sends two handmade calls whose names exist nowhere else, one on the actor itself and one on a
// component, and checks that the host drops them without adding the names to the name table.
TEST(NetScenario, ARemoteCallNamingNothingOnTheHostAddsNoNameThere)
{
	// Every name a client sends in a call would otherwise be kept by the host for the process's life.
	FNetScenario Scenario(1);
	ASSERT_TRUE(Scenario.JoinAll()) << *Scenario.Describe();
	FSimProcess& Client = Scenario.Client(0);
	// Both names are kept as plain strings. Turning either into an FName anywhere in the test
	// would add it to the table and spoil the check at the end.
	const FString FunctionText(TEXT("ServerNeverNamedByAnyGameCode"));
	const FString ComponentText(TEXT("ComponentNeverNamedByAnyGameCode"));
	Client.Execute([&]
		{
			UNetDriver* Driver = Scenario.GetDriver(Client);
			APlayerController* Controller = Scenario.GetLocalController(Client);
			uint32 GUID = Driver->FindNetGUID(Controller);
			ASSERT_NE(GUID, 0u);
			// An empty string stands for a call on the actor itself and is written below as
			// "None".
			for (const FString& Subobject : { FString(), ComponentText })
			{
				// A remote call as the protocol writes it: type, actor, component, function, parameters.
				TArray<uint8> ParmBytes;
				TArray<uint8> Bytes;
				Bytes.Add(10);
				// The last argument starts the writer at the end of the array, so the type byte
				// already stored stays in front.
				FMemoryWriter Writer(Bytes, true, true);
				// The archive operator takes its values by non-const reference, hence these local
				// copies of the names.
				FString SubobjectText = Subobject.IsEmpty() ? FString(TEXT("None")) : Subobject;
				FString Function = FunctionText;
				Writer << GUID << SubobjectText << Function << ParmBytes;
				EXPECT_TRUE(Driver->ServerConnection->SendMessage(MoveTemp(Bytes)));
			}
		});
	Scenario.Sim().RunFor(0.5);
	EXPECT_TRUE(Scenario.Host().LogContains(TEXT("Dropped the remote call ServerNeverNamedByAnyGameCode")));
	for (const FString& Text : { FunctionText, ComponentText })
	{
		// FNAME_Find only looks a name up and gives none if it is unknown, so the check doesn't
		// create the entry it is looking for.
		EXPECT_TRUE(FName(*Text, FNAME_Find).IsNone()) << *Text;
	}
	// An unknown call is dropped on its own; the client that sent it stays connected.
	EXPECT_EQ(Scenario.FindHostConnection(Client)->GetConnectionState(), USOCK_Open);
}
