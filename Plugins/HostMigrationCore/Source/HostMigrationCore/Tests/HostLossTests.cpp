// Losing the host and carrying on, in the simulation: a crashed host's lowest-ping client takes
// the match over from the state it last received, the others follow it, and the grace period
// ends as they return; the decision between migrating and rejoining the same host (or neither);
// and a player the lost host kept, whose time runs on at the new host.
#include "Engine/MapRegistry.h"
#include "Engine/NetConnection.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/GameModeEvents.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "GameMapsSettings.h"
#include "HostMigrationAdapter_TestLobby.h"
#include "HostMigrationClientComponent.h"
#include "HostMigrationCluster.h"
#include "HostMigrationClusterTypes.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "MigrationIdComponent.h"

#include <gtest/gtest.h>

namespace
{
	void SetPings(FHostMigrationCluster& Cluster, const TArray<float>& Pings)
	{
		for (int32 Index = 0; Index < Pings.Num(); ++Index)
		{
			Cluster.HostControllerOf(Cluster.Client(Index))->PlayerState->SetExactPing(Pings[Index]);
		}
	}

	/** The crates' migration ids with their values, sorted. */
	TArray<FString> CrateIds(FHostMigrationCluster& Cluster, FSimProcess& Process)
	{
		return Cluster.On(Process, []
			{
				TArray<FString> Ids;
				for (TActorIterator<ATestStreamCrate> It(FHostMigrationCluster::WorldOf()); It; ++It)
				{
					if (!It->IsActorBeingDestroyed())
					{
						Ids.Add(FString::Printf(TEXT("%s=%d"), *UMigrationIdComponent::GetIdForActor(*It).ToString(), It->Value));
					}
				}
				Ids.Sort();
				return Ids;
			});
	}

	int32 RemotePlayersOf(FHostMigrationCluster& Cluster, FSimProcess& Process)
	{
		return Cluster.On(Process, [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); });
	}
}

TEST(HostLoss, AfterAHostCrashTheBestClientHostsTheLastStateItReceivedAndTheOthersFollow)
{
	FHostMigrationCluster Cluster(3, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	SetPings(Cluster, { 40.0f, 10.0f, 30.0f });
	Cluster.SpawnCrates(8, 32);
	Cluster.ChangeCrates(3);
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	const TArray<int32> Before = Cluster.CrateValues(Cluster.Host());
	const TArray<FString> BeforeIds = CrateIds(Cluster, Cluster.Host());
	const int32 Epoch = Cluster.Subsystem(Cluster.Client(1))->GetEpoch();

	Cluster.Sim().CrashProcess(Cluster.Host());
	FSimProcess& Successor = Cluster.Client(1);
	UHostMigrationSubsystem* New = Cluster.Subsystem(Successor);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return New->GetState() == EHostMigrationState::GracePeriod; }, 90.0)) << Cluster.Describe();
	EXPECT_TRUE(Successor.LogContains(TEXT("Host lost (ConnectionLost")) || Successor.LogContains(TEXT("Host lost (ConnectionTimeout")));
	EXPECT_TRUE(Successor.LogContains(*FString::Printf(TEXT("LoadMap: %s?listen"), FHostMigrationCluster::MapPath)));
	EXPECT_EQ(New->GetEpoch(), Epoch + 1);
	EXPECT_EQ(Cluster.CrateValues(Successor), Before);
	// Spawned crates are spawned again under their migration ids.
	EXPECT_EQ(CrateIds(Cluster, Successor), BeforeIds);

	// The others wait AssumedHostDelay for it, connect, and the grace period ends as the last returns.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return New->GetState() == EHostMigrationState::Running; }, 60.0)) << Cluster.Describe();
	EXPECT_EQ(RemotePlayersOf(Cluster, Successor), 2);
	for (int32 Index : { 0, 2 })
	{
		UHostMigrationSubsystem* Other = Cluster.Subsystem(Cluster.Client(Index));
		EXPECT_EQ(Other->GetState(), EHostMigrationState::Running) << Index;
		EXPECT_TRUE(Cluster.Client(Index).LogContains(TEXT("Waiting for Client2 to host epoch"))) << Index;
	}
	EXPECT_TRUE(Successor.LogContains(TEXT("Grace period")) == false);
	// The lost host is kept as inactive.
	EXPECT_EQ(New->GetNumInactivePlayers(), 1);
	EXPECT_TRUE(Successor.LogContains(TEXT("Keeping state of Host for 300s")));
	// The new host streams to its clients as the old one did.
	Cluster.Sim().RunFor(4.0);
	EXPECT_EQ(Cluster.State(Cluster.Client(0)).ReceivedSnapshot.Epoch, Epoch + 1);
}

TEST(HostLoss, ATimeOnTheLostHostsClockReadsAsTheSameMomentOnTheNewHostsClock)
{
	FHostMigrationCluster Cluster(2, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	SetPings(Cluster, { 10.0f, 20.0f });
	// The match has run a while on the host; the successor's new world starts near 0.
	Cluster.Sim().RunFor(100.0);
	// A change, so the clients' last snapshot is of this moment.
	Cluster.SpawnCrates(1, 32);
	Cluster.Sim().RunFor(3.5);
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	Cluster.Sim().CrashProcess(Cluster.Host());
	FSimProcess& Successor = Cluster.Client(0);
	UHostMigrationSubsystem* New = Cluster.Subsystem(Successor);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return New->GetState() == EHostMigrationState::GracePeriod; }, 90.0)) << Cluster.Describe();
	const double Saved = Cluster.State(Successor).RestoreSnapshot->WorldTime;
	const double Now = Cluster.On(Successor, [] { return (double)FHostMigrationCluster::WorldOf()->GetTimeSeconds(); });
	ASSERT_GT(Saved, 100.0);
	ASSERT_LT(Now, 10.0);
	// The snapshot's moment is now, less what passed since it was taken (the restore follows it at once).
	EXPECT_NEAR(New->GetMigratedWorldTimeOffset(), Now - Saved, 0.5);
	EXPECT_NEAR(New->ToRestoredWorldTime(Saved), Now, 0.5);
	EXPECT_NEAR(New->ToRestoredWorldTime(Saved + 50.0), Now + 50.0, 0.5);
}

TEST(HostLoss, APayloadTheLostHostLeftHalfSentIsGoneOnArrivalAtTheNewHost)
{
	FHostMigrationCluster Cluster(2, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	SetPings(Cluster, { 10.0f, 20.0f });
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	// The lost host's last payload: one chunk of three in when the host went.
	FSimProcess& Follower = Cluster.Client(1);
	FHostMigrationSubsystemState& Received = Cluster.State(Follower);
	Cluster.On(Follower, [&]
		{
			Cluster.Subsystem(Follower)->ReceiveSnapshotChunk(nullptr, 12345, -1, 0, 3, 4096, TArray<uint8>{ 1, 2, 3 });
		});
	ASSERT_EQ(Received.AssemblySequence, 12345);
	ASSERT_EQ(Received.AssemblyChunkCount, 1);
	Cluster.Sim().CrashProcess(Cluster.Host());
	UHostMigrationSubsystem* Back = Cluster.Subsystem(Follower);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Back->GetState() != EHostMigrationState::Running; }, 90.0)) << Cluster.Describe();
	// Checked in the frame it is Running again on the new host, before that host's first chunk.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Back->GetState() == EHostMigrationState::Running; }, 60.0)) << Cluster.Describe();
	EXPECT_NE(Received.AssemblySequence, 12345);
	EXPECT_EQ(Received.AssemblyChunkCount, 0);
	EXPECT_TRUE(Received.AssemblyChunks.IsEmpty());
}

namespace
{
	/** How the connection to the host goes. */
	enum class ELoss : uint8
	{
		/** The host's process crashes: the connection times out 60 s later. */
		Crash,
		/** The host closes our connection and stays reachable. */
		Drop,
		/** The host closes our connection, and the link to it goes with it: it cannot be rejoined. */
		DropUnreachable,
		/** The host changes maps and refuses us at pre-login on the new one: our pending connection fails. */
		ServerTravelRefused,
	};

	/** What the client makes of the loss. */
	enum class EDecision : uint8
	{
		Migrate,
		Rejoin,
		/** Neither: the loss is left to the engine and the game, the state stays Running. */
		Neither,
	};

	/** Where a row ends, after its decision. */
	enum class EEnd : uint8
	{
		/** Decided only: nothing after the decision is checked. */
		Decision,
		/** Still Running on the lost connection a while later, neither migrating nor rejoining. */
		StaysRunning,
		/** Back on the same host, Running. */
		Rejoined,
		/** Migrating: an election state. */
		Migrating,
		/** Failed, then on the default map. */
		Failed,
	};

	class MigrateOrRejoin;

	struct FLossCase
	{
		const char* Name;
		const TCHAR* Settings;
		ELoss Loss;
		/** The board before the loss (the host's values are seen by the clients at once). */
		TFunction<void(MigrateOrRejoin&)> Before;
		/** The decision, and a line it logged. */
		EDecision Decision;
		const TCHAR* DecisionLine;
		/** What happens once the decision is made, and how the row ends. */
		TFunction<void(MigrateOrRejoin&)> After;
		EEnd End;
		const TCHAR* EndLine;
		/** Seconds after the decision within which EndLine is logged. */
		double EndEarliest;
		double EndLatest;
		/** Seconds after the decision before the first connection attempt (0: at once). */
		double FirstAttemptAfter;
	};

	/**
	 * A host and two clients on the board, Client1 the better successor; Client2 (Me) loses its
	 * connection to the host. The host ticks every 0.5 s, so the clients read its heartbeat within
	 * half a second of a change.
	 */
	class MigrateOrRejoin : public ::testing::TestWithParam<FLossCase>
	{
	public:
		MigrateOrRejoin()
			: Cluster(2, FString(TEXT("SnapshotInterval=0.5\n")) + GetParam().Settings)
		{
		}

		FSimProcess& Me() { return Cluster.Client(1); }
		FSimProcess& Host() { return Cluster.Host(); }

		/** The host's heartbeat stops at a value the clients have not seen, Seconds before the loss. */
		void FreezeHeartbeat(double Seconds)
		{
			Cluster.Lobby().SetOffline(TEXT("Host"), true);
			SetHeartbeat(1000);
			Cluster.Sim().RunFor(Seconds);
		}
		void SetHeartbeat(int32 Beat)
		{
			Cluster.Lobby().Set(TEXT("Host"), [Beat](FHostMigrationTestLobby::FMember& Member) { Member.Heartbeat = Beat; });
		}
		void SetPresence(EHostMigrationPresence Presence)
		{
			Cluster.Lobby().Set(TEXT("Host"), [Presence](FHostMigrationTestLobby::FMember& Member) { Member.Presence = Presence; });
		}
		/** The host closes a client's connection to it. */
		void CloseConnectionOf(FSimProcess& Client)
		{
			APlayerController* Controller = Cluster.HostControllerOf(Client);
			Cluster.On(Host(), [Controller] { Controller->NetConnection->Close(); });
		}
		void Unreachable(FSimProcess& Client) { Cluster.Sim().DropLink(Host(), Client, true); }
		/** Our last snapshot is of MapPath, as a client still holding the host's previous map's would. */
		void KeepSnapshotOf(const TCHAR* MapPath) { Cluster.State(Me()).ReceivedSnapshot.MapPath = MapPath; }

		FHostMigrationCluster Cluster;
		FDelegateHandle Refusal;
	};

	void PrintTo(const FLossCase& Case, std::ostream* Out) { *Out << Case.Name; }

	bool IsElecting(EHostMigrationState State)
	{
		return State == EHostMigrationState::Electing || State == EHostMigrationState::WaitingForHost || State == EHostMigrationState::BecomingHost;
	}
}

TEST_P(MigrateOrRejoin, DecidesAtTheLossAndTheRejoinEndsByItsRules)
{
	const FLossCase& Case = GetParam();
	ASSERT_TRUE(Cluster.StartMatch({ 10.0f, 20.0f })) << Cluster.Describe();
	Cluster.Sim().RunFor(1.0);
	if (Case.Before)
	{
		Case.Before(*this);
	}
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Me());
	const int32 Epoch = Found->GetEpoch();
	switch (Case.Loss)
	{
	case ELoss::Crash: Cluster.Sim().CrashProcess(Host()); break;
	case ELoss::Drop:
	case ELoss::DropUnreachable: CloseConnectionOf(Me()); break;
	case ELoss::ServerTravelRefused:
		Cluster.On(Host(), [this]
			{
				Refusal = FGameModeEvents::GameModePreLoginEvent.AddLambda([](AGameModeBase*, const FUniqueNetIdRepl& Id, FString& Error)
					{
						if (Id.ToString() == TEXT("Client2"))
						{
							Error = TEXT("Server full");
						}
					});
				FHostMigrationCluster::WorldOf()->ServerTravel(FString(FHostMigrationCluster::MapPath) + TEXT("?listen"), true);
			});
		break;
	}
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] {
		return Case.Decision == EDecision::Neither ? Me().LogContains(Case.DecisionLine) : Found->GetState() != EHostMigrationState::Running;
	}, 90.0)) << Cluster.Describe();
	if (Case.Loss == ELoss::DropUnreachable)
	{
		Unreachable(Me());
	}
	const double Decided = Cluster.Sim().GetElapsed();
	const EHostMigrationState After = Found->GetState();
	EXPECT_EQ(After == EHostMigrationState::RejoiningHost, Case.Decision == EDecision::Rejoin) << (int32)After;
	EXPECT_EQ(IsElecting(After), Case.Decision == EDecision::Migrate) << (int32)After;
	EXPECT_EQ(After == EHostMigrationState::Running, Case.Decision == EDecision::Neither) << (int32)After;
	EXPECT_TRUE(Me().LogContains(Case.DecisionLine)) << TCHAR_TO_UTF8(Case.DecisionLine);
	if (Case.After)
	{
		Case.After(*this);
	}
	if (Case.FirstAttemptAfter > 0.0)
	{
		Cluster.Sim().RunFor(Decided + Case.FirstAttemptAfter - 0.1 - Cluster.Sim().GetElapsed());
		EXPECT_FALSE(Me().LogContains(TEXT("Connecting to 10.0.0.2:7777 (attempt 1)")));
	}
	if (Case.End == EEnd::Decision)
	{
		return;
	}
	if (Case.End == EEnd::StaysRunning)
	{
		Cluster.Sim().RunFor(30.0);
		EXPECT_EQ(Found->GetState(), EHostMigrationState::Running);
		EXPECT_EQ(Found->GetEpoch(), Epoch);
		EXPECT_FALSE(Me().LogContains(TEXT("starting migration")));
		EXPECT_FALSE(Me().LogContains(TEXT("State Running -> ")));
		return;
	}
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Me().LogContains(Case.EndLine); }, Case.EndLatest + 1.0)) << TCHAR_TO_UTF8(Case.EndLine) << ": " << Cluster.Describe();
	const double Ended = Cluster.Sim().GetElapsed() - Decided;
	EXPECT_GE(Ended, Case.EndEarliest);
	EXPECT_LE(Ended, Case.EndLatest);
	switch (Case.End)
	{
	case EEnd::Rejoined:
		ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Found->GetState() == EHostMigrationState::Running; }, 5.0)) << Cluster.Describe();
		EXPECT_EQ(Found->GetEpoch(), Epoch);
		EXPECT_TRUE(Cluster.Sim().RunUntil([&] { return RemotePlayersOf(Cluster, Host()) == 2; }, 5.0)) << "the host serves us again";
		break;
	case EEnd::Migrating: EXPECT_TRUE(IsElecting(Found->GetState()) || Found->GetState() == EHostMigrationState::Reconnecting) << (int32)Found->GetState(); break;
	case EEnd::Failed:
	{
		EXPECT_EQ(Found->GetState(), EHostMigrationState::Failed);
		const FString DefaultMap = Cluster.On(Me(), [] { return UGameMapsSettings::GetGameDefaultMap(); });
		EXPECT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.On(Me(), [] { return UHostMigrationSubsystem::CurrentMapPath(FHostMigrationCluster::WorldOf()); }) == DefaultMap; }, 5.0));
		break;
	}
	default: break;
	}
	if (Refusal.IsValid())
	{
		Cluster.On(Host(), [this] { FGameModeEvents::GameModePreLoginEvent.Remove(Refusal); });
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, MigrateOrRejoin,
	::testing::Values(
		// The board drops a crashed host: nothing to rejoin.
		FLossCase{ "GoneFromTheLobby", TEXT(""), ELoss::Crash, [](MigrateOrRejoin& T) { T.SetPresence(EHostMigrationPresence::Gone); }, EDecision::Migrate,
			TEXT("Host lost (ConnectionTimeout: "), nullptr, EEnd::Decision, nullptr, 0.0, 0.0, 0.0 },
		// An adapter that cannot tell (as the Null adapter): the host counts as gone.
		FLossCase{ "UnknownPresence", TEXT(""), ELoss::Crash, [](MigrateOrRejoin& T) { T.SetPresence(EHostMigrationPresence::Unknown); }, EDecision::Migrate,
			TEXT("Host lost (ConnectionTimeout: "), nullptr, EEnd::Decision, nullptr, 0.0, 0.0, 0.0 },
		FLossCase{ "PresentRejoinOff", TEXT("RejoinTimeout=0"), ELoss::Drop, nullptr, EDecision::Migrate, TEXT("Host lost (ConnectionLost: "), nullptr, EEnd::Decision, nullptr, 0.0, 0.0, 0.0 },
		// Present, its heartbeat seen changing: rejoined, on the same host and epoch.
		FLossCase{ "PresentWithALiveHeartbeat", TEXT(""), ELoss::Drop, nullptr, EDecision::Rejoin, TEXT("but the host is still in the session; rejoining 10.0.0.2:7777"), nullptr,
			EEnd::Rejoined, TEXT("Connected to 10.0.0.2:7777"), 0.0, 2.0, 0.0 },
		// Either side of the 15 s staleness limit; the host's beat moves on once we rejoin.
		FLossCase{ "HeartbeatFourteenSecondsOld", TEXT(""), ELoss::Drop, [](MigrateOrRejoin& T) { T.FreezeHeartbeat(14.0); }, EDecision::Rejoin,
			TEXT("but the host is still in the session; rejoining 10.0.0.2:7777"),
			[](MigrateOrRejoin& T)
			{
				T.Cluster.Lobby().SetOffline(TEXT("Host"), false);
				T.SetHeartbeat(1001);
			},
			EEnd::Rejoined, TEXT("Connected to 10.0.0.2:7777"), 0.0, 2.0, 0.0 },
		FLossCase{ "HeartbeatSixteenSecondsOld", TEXT(""), ELoss::Drop, [](MigrateOrRejoin& T) { T.FreezeHeartbeat(16.0); }, EDecision::Migrate,
			TEXT("The host has not updated its lobby heartbeat for 16s; treating it as gone"), nullptr, EEnd::Decision, nullptr, 0.0, 0.0, 0.0 },
		// No heartbeat read before the loss: the first reading starts the clock, and one that does not
		// change during the rejoin turns it into a migration 15 s on.
		FLossCase{ "HeartbeatFirstReadAtTheLoss", TEXT(""), ELoss::DropUnreachable,
			[](MigrateOrRejoin& T)
			{
				T.Cluster.Lobby().SetOffline(TEXT("Host"), true);
				T.SetHeartbeat(-1);
				T.Cluster.Sim().RunFor(20.0);
				T.SetHeartbeat(1000);
			},
			EDecision::Rejoin, TEXT("but the host is still in the session; rejoining 10.0.0.2:7777"), nullptr, EEnd::Migrating,
			TEXT("The host left the session while we were rejoining; migrating"), 15.0, 16.6, 0.0 },
		FLossCase{ "HostLeavesWhileWeRejoin", TEXT(""), ELoss::DropUnreachable, nullptr, EDecision::Rejoin, TEXT("but the host is still in the session; rejoining 10.0.0.2:7777"),
			[](MigrateOrRejoin& T)
			{
				T.Cluster.Sim().RunFor(3.0);
				T.SetPresence(EHostMigrationPresence::Gone);
			},
			EEnd::Migrating, TEXT("The host left the session while we were rejoining; migrating"), 3.0, 4.1, 0.0 },
		FLossCase{ "RejoinDeadlinePasses", TEXT(""), ELoss::DropUnreachable, nullptr, EDecision::Rejoin, TEXT("but the host is still in the session; rejoining 10.0.0.2:7777"), nullptr,
			EEnd::Failed, TEXT("Host migration failed: the host is still in the session but we cannot reach it"), 20.0, 21.1, 0.0 },
		// Migrating past the deadline is allowed, but not away from a host that still serves Client1.
		FLossCase{ "HostStillServesOthers", TEXT("bMigrateWhenHostUnreachable=True"), ELoss::DropUnreachable, nullptr, EDecision::Rejoin,
			TEXT("but the host is still in the session; rejoining 10.0.0.2:7777"), nullptr, EEnd::Failed,
			TEXT("Host migration failed: the host is still running the match for other players but we cannot reach it"), 20.0, 21.1, 0.0 },
		FLossCase{ "UnreachableHostServingNobody", TEXT("bMigrateWhenHostUnreachable=True"), ELoss::DropUnreachable, nullptr, EDecision::Rejoin,
			TEXT("but the host is still in the session; rejoining 10.0.0.2:7777"),
			[](MigrateOrRejoin& T)
			{
				// Client1 loses the host the same way: nobody is left for it to serve.
				T.CloseConnectionOf(T.Cluster.Client(0));
				UHostMigrationSubsystem* Other = T.Cluster.Subsystem(T.Cluster.Client(0));
				T.Cluster.Sim().RunUntil([Other] { return Other->GetState() != EHostMigrationState::Running; }, 5.0);
				T.Unreachable(T.Cluster.Client(0));
			},
			EEnd::Migrating, TEXT("Host is still in the session but unreachable; migrating anyway (bMigrateWhenHostUnreachable)"), 20.0, 21.1, 0.0 },
		// The host moves to a new map and its pre-login turns us away: a rejoin without heartbeats, its
		// first attempt after ReconnectRetryDelay; the host lets us in again.
		FLossCase{ "FailedServerTravel", TEXT(""), ELoss::ServerTravelRefused, nullptr, EDecision::Rejoin,
			TEXT("Could not follow the host to its new map (PendingConnectionFailure) but the host is still in the session; rejoining"),
			[](MigrateOrRejoin& T) { T.Cluster.On(T.Host(), [&T] { FGameModeEvents::GameModePreLoginEvent.Remove(T.Refusal); }); }, EEnd::Rejoined,
			TEXT("Connected to 10.0.0.2:7777"), 1.5, 4.0, 1.6 },
		// A snapshot of another map than the one loaded is nothing to migrate with, even from a host
		// that would be rejoined; the same map in other letters is this map.
		FLossCase{ "SnapshotOfAnotherMap", TEXT(""), ELoss::Drop, [](MigrateOrRejoin& T) { T.KeepSnapshotOf(TEXT("/Game/Maps/Elsewhere")); }, EDecision::Neither,
			TEXT("Host lost but our snapshot is for /Game/Maps/Elsewhere, not /Game/Maps/MigrationCluster; not migrating"), nullptr, EEnd::StaysRunning, nullptr, 0.0,
			0.0, 0.0 },
		FLossCase{ "SnapshotOfThisMapInOtherLetters", TEXT(""), ELoss::Drop, [](MigrateOrRejoin& T) { T.KeepSnapshotOf(TEXT("/game/maps/migrationcluster")); },
			EDecision::Rejoin, TEXT("but the host is still in the session; rejoining 10.0.0.2:7777"), nullptr, EEnd::Rejoined, TEXT("Connected to 10.0.0.2:7777"), 0.0,
			2.0, 0.0 }),
	[](const ::testing::TestParamInfo<FLossCase>& Info) { return std::string(Info.param.Name); });

TEST(HostLoss, AHostThatQuitsIsDecidedOnOneAndAHalfSecondsLater)
{
	FHostMigrationCluster Cluster(2, FString(), /*bTestLobby*/ false);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	SetPings(Cluster, { 10.0f, 20.0f });
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	UHostMigrationSubsystem* Other = Cluster.Subsystem(Cluster.Client(1));
	EXPECT_TRUE(Cluster.On(Cluster.Client(1), [&] { return Other->IsMigrationNetworkFailure(ENetworkFailure::ConnectionLost); }));
	EXPECT_FALSE(Cluster.On(Cluster.Client(1), [&] { return Other->IsMigrationNetworkFailure(ENetworkFailure::OutdatedClient); }));
	Cluster.Sim().QuitProcess(Cluster.Host());
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Client(1).LogContains(TEXT("The host closed the connection (")); }, 5.0)) << Cluster.Describe();
	const double Closed = Cluster.Sim().GetElapsed();
	EXPECT_EQ(Other->GetState(), EHostMigrationState::Running);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Other->GetState() != EHostMigrationState::Running; }, 5.0)) << Cluster.Describe();
	EXPECT_NEAR(Cluster.Sim().GetElapsed() - Closed, 1.5, 0.1);
	EXPECT_TRUE(Cluster.Client(1).LogContains(TEXT("Host lost and the match is still running; starting migration")));
	EXPECT_TRUE(Cluster.On(Cluster.Client(1), [&] { return Other->IsMigrationNetworkFailure(ENetworkFailure::ConnectionLost); }));
	// Both end on the best client's new host.
	UHostMigrationSubsystem* Successor = Cluster.Subsystem(Cluster.Client(0));
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Successor->GetState() == EHostMigrationState::Running && Other->GetState() == EHostMigrationState::Running; }, 60.0))
		<< Cluster.Describe();
	EXPECT_EQ(RemotePlayersOf(Cluster, Cluster.Client(0)), 1);
}

TEST(HostLoss, WithTheEnginesOwnDisconnectTravelAQuittingHostEndsTheMatch)
{
	FHostMigrationCluster Cluster(2, FString(), /*bTestLobby*/ false, 11, TEXT("[/Script/Engine.Engine]\nbTravelOnNetworkFailure=True\n"));
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	UHostMigrationSubsystem* Other = Cluster.Subsystem(Cluster.Client(1));
	Cluster.Sim().QuitProcess(Cluster.Host());
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Client(1).LogContains(TEXT("the match ended; not rejoining or migrating")); }, 5.0)) << Cluster.Describe();
	EXPECT_EQ(Other->GetState(), EHostMigrationState::Running);
	EXPECT_EQ(Cluster.On(Cluster.Client(1), [] { return UHostMigrationSubsystem::CurrentMapPath(FHostMigrationCluster::WorldOf()); }), FMapRegistry::EntryMapPath);
	Cluster.Sim().RunFor(20.0);
	EXPECT_FALSE(Cluster.Client(1).LogContains(TEXT("starting migration")));
}

TEST(HostLoss, AHostThatRestartsItsMapTakesItsClientsAlongWithoutARejoin)
{
	FHostMigrationCluster Cluster(2);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	// The host closes the old map's connections as it leaves it; the clients are on its new map, with
	// its first snapshot there, before the closing is decided.
	Cluster.On(Cluster.Host(), [] { FHostMigrationCluster::WorldOf()->ServerTravel(FString(FHostMigrationCluster::MapPath) + TEXT("?listen"), true); });
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Client(1).LogContains(TEXT("the match ended; not rejoining or migrating")); }, 5.0)) << Cluster.Describe();
	Cluster.Sim().RunFor(5.0);
	for (FSimProcess* Client : Cluster.Clients())
	{
		EXPECT_EQ(Cluster.Subsystem(*Client)->GetState(), EHostMigrationState::Running) << TCHAR_TO_UTF8(*Client->GetName());
		EXPECT_FALSE(Client->LogContains(TEXT("the match is still running"))) << TCHAR_TO_UTF8(*Client->GetName());
		EXPECT_FALSE(Client->LogContains(TEXT("State Running -> RejoiningHost"))) << TCHAR_TO_UTF8(*Client->GetName());
	}
	EXPECT_EQ(RemotePlayersOf(Cluster, Cluster.Host()), 2);
}

namespace
{
	/** How the successor learns that the host keeps a player who left. */
	enum class EListedBy : uint8
	{
		/** The delta that follows the leave. */
		Delta,
		/** A full snapshot 20 s later (a resync), after the delta. */
		FullSnapshot,
	};

	struct FKeptCase
	{
		const char* Name;
		EListedBy ListedBy;
	};

	class KeptPlayerThroughAHostLoss : public ::testing::TestWithParam<FKeptCase>
	{
	};

	void PrintTo(const FKeptCase& Case, std::ostream* Out) { *Out << Case.Name; }
}

TEST_P(KeptPlayerThroughAHostLoss, IsDroppedByTheNewHostWhenTheOldHostWouldHaveDroppedIt)
{
	const FKeptCase& Case = GetParam();
	// Client1 takes over; Client2 leaves before the host is lost and is kept for 200 s. Hosts tick
	// every second, so a kept player is dropped within a second of its time.
	FHostMigrationCluster Cluster(2, TEXT("InactivePlayerTimeout=200\nSnapshotInterval=1"), /*bTestLobby*/ false);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	SetPings(Cluster, { 10.0f, 20.0f });
	Cluster.SpawnCrates(4, 32);
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	FSimProcess& Successor = Cluster.Client(0);
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	Cluster.Sim().CrashProcess(Cluster.Client(1));
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Host->GetNumInactivePlayers() == 1; }, 90.0)) << Cluster.Describe();
	const double OldHostDrops = Cluster.Sim().GetElapsed() + 200.0;
	// Client2 is gone: only the successor's copy is followed.
	const auto RunUntilSuccessorSynced = [&] { return Cluster.Sim().RunUntil([&] { return Cluster.IsSynced(Successor); }, 10.0); };
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.State(Successor).ReceivedSnapshot.InactivePlayers.Num() == 1; }, 10.0)) << Cluster.Describe();

	// The match goes on: deltas that leave the kept list as it is (its countdown is no change).
	auto Play = [&](double Seconds)
	{
		for (double Played = 0.0; Played < Seconds; Played += 2.0)
		{
			Cluster.ChangeCrates(1);
			Cluster.Sim().RunFor(2.0);
		}
		ASSERT_TRUE(RunUntilSuccessorSynced()) << Cluster.Describe();
		ASSERT_EQ(Cluster.State(Successor).ReceivedSnapshot.InactivePlayers.Num(), 1);
	};
	Play(20.0);
	if (Case.ListedBy == EListedBy::FullSnapshot)
	{
		const int32 Fulls = Host->GetSnapshotStats().FullsSent;
		Cluster.On(Successor, [] { FHostMigrationCluster::WorldOf()->GetFirstPlayerController()->FindComponentByClass<UHostMigrationClientComponent>()->ServerRequestFullSnapshot(); });
		ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Host->GetSnapshotStats().FullsSent > Fulls && Cluster.IsSynced(Successor); }, 10.0)) << Cluster.Describe();
		Play(20.0);
	}
	Cluster.Sim().CrashProcess(Cluster.Host());
	UHostMigrationSubsystem* New = Cluster.Subsystem(Successor);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return New->GetState() == EHostMigrationState::Running && New->IsLocalHost(); }, 120.0)) << Cluster.Describe();
	ASSERT_TRUE(Cluster.State(Successor).InactivePlayers.Contains(TEXT("client2")));
	ASSERT_LT(Cluster.Sim().GetElapsed(), OldHostDrops - 60.0) << "the new host runs well before the kept time is over";

	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Successor.LogContains(TEXT("Dropped inactive player Client2")); }, 250.0)) << Cluster.Describe();
	// Not a fresh full time-out, and aged from the snapshot that listed the player: late by at most
	// the take-over's map load and one host tick.
	const double Late = Cluster.Sim().GetElapsed() - OldHostDrops;
	EXPECT_GE(Late, -0.5);
	EXPECT_LE(Late, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptPlayerThroughAHostLoss,
	::testing::Values(FKeptCase{ "ListedByADelta", EListedBy::Delta }, FKeptCase{ "ListedByAFullSnapshot", EListedBy::FullSnapshot }),
	[](const ::testing::TestParamInfo<FKeptCase>& Info) { return std::string(Info.param.Name); });
