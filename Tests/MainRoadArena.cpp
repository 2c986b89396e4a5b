/*
 * Plays host-migration scenarios on a simulated group of machines and checks with gtest where the
 * match ends up after its host is lost, cut off or contradicted by a false claim. A scenario takes
 * an FMainRoadMatch whose Players[0] is the first host and whose other entries are clients, and
 * advances simulated time through Match.Sim. State is read by running small lambdas inside a
 * player's process, where GEngine leads to that player's world and migration subsystem. The
 * scenarios first wait for the match to be fully joined, then cause the loss, then poll until a
 * new stable state appears. Those that return a double give elapsed simulated seconds, or -1 when
 * they stopped before measuring, so that a run with a forger can be compared with an honest one.
 */
#include "MainRoadArena.h"

#include "Engine/Engine.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "GameFramework/GameStateBase.h"
#include "EngineUtils.h"
#include "ExampleGame/ArenaControlPoint.h"
#include "ExampleGame/ArenaGameMode.h"
#include "ExampleGame/ArenaGameState.h"
#include "ExampleGame/ArenaPickup.h"
#include "ExampleGame/ArenaPlayerState.h"
#include "ExampleGame/ArenaSpawnPad.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "MigrationIdComponent.h"
#include "TandemoraSubsystem.h"

#include <gtest/gtest.h>

// Builds the one-line text printed when two states differ. The team scores are integers and
// FString::Join needs strings, so they are converted first; the player scores and crates are
// already "id=value" strings.
FString FMainRoadArenaState::Describe() const
{
	TArray<FString> Teams;
	for (int32 Score : TeamScores)
	{
		Teams.Add(FString::FromInt(Score));
	}
	return FString::Printf(TEXT("scores [%s] teams [%s] crates [%s] claimed %d clock %d"), *FString::Join(Scores, TEXT(", ")), *FString::Join(Teams, TEXT(", ")),
		*FString::Join(Crates, TEXT(", ")), CratesClaimed, MatchSeconds);
}

// Takes the world of the first world context, or null before an engine or a context exists. It
// reads the global GEngine, so the scenarios call it from inside FSimProcess::Execute to get the
// world of the process they mean.
UWorld* MainRoadArena::CurrentWorld()
{
	return GEngine != nullptr && GEngine->GetWorldContexts().Num() > 0 ? GEngine->GetWorldContexts()[0].World() : nullptr;
}

// Null when the engine is not a UGameEngine or has no game instance yet. Several lambdas below
// dereference the result directly, which relies on the player having been seen in a running match
// first.
UHostMigrationSubsystem* MainRoadArena::Subsystem()
{
	UGameEngine* Engine = Cast<UGameEngine>(GEngine);
	return Engine && Engine->GameInstance ? Engine->GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
}

// Collects what must survive a migration into plain values that can be compared between machines.
// Without a world the result is a default state, and parts whose source actor is absent keep their
// defaults.
FMainRoadArenaState MainRoadArena::Read()
{
	FMainRoadArenaState State;
	UWorld* World = CurrentWorld();
	if (World == nullptr)
	{
		return State;
	}
	for (AArenaPlayerState* Player : TActorRange<AArenaPlayerState>(World))
	{
		// An actor already being destroyed is no longer part of the match, and counting it would
		// make two equal matches look different.
		if (!Player->IsActorBeingDestroyed())
		{
			State.Scores.Add(FString::Printf(TEXT("%s=%d"), *Player->GetUniqueId().ToString(), Player->ArenaScore));
		}
	}
	// Actors are iterated in an order that may differ between machines. Sorting lets the arrays be
	// compared element by element.
	State.Scores.Sort();
	for (AArenaPickup* Crate : TActorRange<AArenaPickup>(World))
	{
		if (!Crate->IsActorBeingDestroyed())
		{
			// The migration id names the crate instead of the actor name, so a crate recreated by
			// the new host can still be matched with the one it replaces.
			State.Crates.Add(FString::Printf(TEXT("%s=%d"), *UMigrationIdComponent::GetIdForActor(Crate).ToString(), Crate->Charges));
		}
	}
	State.Crates.Sort();
	if (const AArenaGameState* GameState = World->GetGameState<AArenaGameState>())
	{
		State.TeamScores = GameState->TeamScores;
		// Rounded to whole seconds so that a small fraction does not count as a difference: 299.7
		// and 300.2 both read as 300.
		State.MatchSeconds = FMath::RoundToInt(GameState->MatchSecondsRemaining);
	}
	// The game mode exists only on the server, so on a client this lookup gives null and
	// CratesClaimed stays at its default. Compare that field between hosts only.
	if (const AArenaGameMode* GameMode = World->GetAuthGameMode<AArenaGameMode>())
	{
		State.CratesClaimed = GameMode->CratesClaimed;
	}
	return State;
}

// Freezes the match by switching off the ticks of the game mode, control points, spawn pads and
// crates present at the moment of the call. The world must exist. Other actors, the migration
// subsystem among them, are left running, so snapshots still go out while the match state stands
// still.
void MainRoadArena::HoldMatch()
{
	UWorld* World = CurrentWorld();
	for (AActor* Actor : TActorRange<AActor>(World))
	{
		if (Actor->IsA<AArenaGameMode>() || Actor->IsA<AArenaControlPoint>() || Actor->IsA<AArenaSpawnPad>() || Actor->IsA<AArenaPickup>())
		{
			Actor->PrimaryActorTick.SetTickFunctionEnable(false);
			// Components have tick functions of their own, which go on running when only the
			// actor's tick is disabled.
			for (UActorComponent* Component : Actor->GetComponents())
			{
				Component->PrimaryComponentTick.SetTickFunctionEnable(false);
			}
		}
	}
}

// Asks the host for its current sequence and state hash, then asks the client whether it has
// applied that same sequence with that same hash. The two questions run in separate processes, so
// the host's answer is carried over in a local value.
bool MainRoadArena::HoldsHostSnapshot(FSimProcess& Host, FSimProcess& Client)
{
	const TTuple<int32, FHostMigrationStateHashes> Sent = Host.Execute([]
		{
			UHostMigrationSubsystem* Found = Subsystem();
			return Found ? MakeTuple(Found->GetCurrentSequence(), Found->GetMatchState().SendBaseHashes) : MakeTuple(-1, FHostMigrationStateHashes());
		});
	// A sequence of -1 means the host had no subsystem. It is rejected here, before the client is
	// asked, so that it can't be mistaken for a match with a client that has applied nothing.
	return Sent.Get<0>() != -1 && Client.Execute([&]
		{
			UHostMigrationSubsystem* Found = Subsystem();
			return Found != nullptr && Found->GetMatchState().AppliedSequence == Sent.Get<0>() && Found->GetMatchState().ReceivedHashes.StateHash == Sent.Get<1>().StateHash;
		});
}

namespace
{
	// NM_MAX stands for "no world", for instance between two maps. It equals no real mode, so a
	// wait for client or server mode simply goes on.
	ENetMode NetModeOf(FSimProcess& Process)
	{
		return Process.Execute([] { UWorld* World = MainRoadArena::CurrentWorld(); return World ? World->GetNetMode() : NM_MAX; });
	}

	// A missing subsystem reads as Failed, which keeps waits for Running or GracePeriod from
	// ending early.
	EHostMigrationState MigrationStateOf(FSimProcess& Process)
	{
		return Process.Execute([] { UHostMigrationSubsystem* Found = MainRoadArena::Subsystem(); return Found ? Found->GetState() : EHostMigrationState::Failed; });
	}

	// Gives the driver's class path, or an empty string without a world or driver, so a missing
	// driver shows up as a mismatch with Match.DriverClass.
	FString DriverClassOf(FSimProcess& Process)
	{
		return Process.Execute([]
			{
				UWorld* World = MainRoadArena::CurrentWorld();
				UNetDriver* Driver = World ? World->GetNetDriver() : nullptr;
				return Driver ? Driver->GetClass()->GetPathName() : FString();
			});
	}

	int32 PlayersInMatch(FSimProcess& Process)
	{
		return Process.Execute([]
			{
				UWorld* World = MainRoadArena::CurrentWorld();
				const AGameStateBase* GameState = World ? World->GetGameState() : nullptr;
				return GameState ? GameState->PlayerArray.Num() : 0;
			});
	}

	// Has no null check: call it for a player known to have a subsystem, as the scenarios do after
	// their opening wait.
	int32 EpochOf(FSimProcess& Process)
	{
		return Process.Execute([] { return MainRoadArena::Subsystem()->GetEpoch(); });
	}
}

namespace
{
	/** The match's description and what host migration said on every machine, for a failure. */
	std::string Explain(const FMainRoadMatch& Match)
	{
		std::string Text = Match.Describe();
		for (FSimProcess* Player : Match.Players)
		{
			Text += "\n--- " + std::string(TCHAR_TO_UTF8(*Player->GetName())) + "\n";
			for (const FString& Line : Player->GetLogLines())
			{
				// FString::Contains ignores case by default, so lines with "error" or "warning" in
				// any spelling are kept as well.
				if (Line.Contains(TEXT("LogHostMigration")) || Line.Contains(TEXT("Warning")) || Line.Contains(TEXT("Error")))
				{
					Text += std::string(TCHAR_TO_UTF8(*Line)) + "\n";
				}
			}
		}
		return Text;
	}
}

// Crashes the host of a frozen match and checks that one client takes over with the same state,
// that the rest follow it, and that the lobby does too. Waits use ASSERT because the later steps
// would be meaningless without them; single facts use EXPECT so that one run reports as many
// differences as it can.
void MainRoadArena::CrashHostAndCarryOn(const FMainRoadMatch& Match)
{
	FSimulation& Sim = *Match.Sim;
	const TArray<FSimProcess*>& Players = Match.Players;
	const int32 Num = Players.Num();
	FSimProcess& Host = *Players[0];
	ASSERT_TRUE(Sim.RunUntil([&] { return PlayersInMatch(Host) == Num; }, 30.0)) << Explain(Match);
	EXPECT_EQ(NetModeOf(Host), NM_ListenServer);
	EXPECT_EQ(DriverClassOf(Host), Match.DriverClass);
	for (int32 Index = 1; Index < Num; ++Index)
	{
		EXPECT_EQ(NetModeOf(*Players[Index]), NM_Client) << Index;
		EXPECT_EQ(DriverClassOf(*Players[Index]), Match.DriverClass) << Index;
	}

	// The match plays a while (points held, crates appear and are claimed), then holds still so
	// the snapshot the clients last received is the host's state.
	Sim.RunFor(90.0);
	// Hold before reading. If the match still ticked, the state read here could differ from the
	// one in the snapshot the clients end up with.
	Host.Execute([] { HoldMatch(); });
	const FMainRoadArenaState Before = Host.Execute([] { return Read(); });
	// The snapshot with this sequence may have been taken before the hold. Waiting for a higher
	// one guarantees a snapshot of the frozen state: if HeldAt is 40, the wait below needs 41 or
	// later on the host and then on all clients.
	const int32 HeldAt = Host.Execute([] { return Subsystem()->GetCurrentSequence(); });
	ASSERT_TRUE(Sim.RunUntil([&]
		{
			if (Host.Execute([] { return Subsystem()->GetCurrentSequence(); }) <= HeldAt) { return false; }
			for (int32 Index = 1; Index < Num; ++Index)
			{
				if (!HoldsHostSnapshot(Host, *Players[Index])) { return false; }
			}
			return true;
		}, 20.0)) << Explain(Match);
	// Read from a client before the crash, as the baseline that the successor's epoch must exceed
	// by exactly one.
	const int32 Epoch = EpochOf(*Players[1]);

	Sim.CrashProcess(Host);
	int32 Successor = INDEX_NONE;
	ASSERT_TRUE(Sim.RunUntil([&]
		{
			for (int32 Index = 1; Index < Num; ++Index)
			{
				const EHostMigrationState State = MigrationStateOf(*Players[Index]);
				// A client that hasn't noticed the loss is also Running, but in client mode, so
				// Running counts only together with listen-server mode. GracePeriod counts alone,
				// which catches the successor before the others have come back.
				if (State == EHostMigrationState::GracePeriod || (State == EHostMigrationState::Running && NetModeOf(*Players[Index]) == NM_ListenServer))
				{
					Successor = Index;
					return true;
				}
			}
			return false;
		}, 90.0)) << Explain(Match);
	FSimProcess& New = *Players[Successor];
	EXPECT_EQ(NetModeOf(New), NM_ListenServer);
	EXPECT_EQ(DriverClassOf(New), Match.DriverClass);
	EXPECT_EQ(EpochOf(New), Epoch + 1);
	const FMainRoadArenaState After = New.Execute([] { return Read(); });
	// Compares ids and charges together, since a crate is stored as "id=charges". Player scores
	// are left out at this point because the other players may not have returned yet; they are
	// checked at the end.
	EXPECT_EQ(After.Crates, Before.Crates) << *Before.Describe() << "\n" << *After.Describe();
	EXPECT_EQ(After.TeamScores, Before.TeamScores) << *Before.Describe() << "\n" << *After.Describe();
	EXPECT_EQ(After.CratesClaimed, Before.CratesClaimed);
	EXPECT_EQ(After.MatchSeconds, Before.MatchSeconds);
	// The successor's match holds still too, so the returning players' scores can be read as restored.
	New.Execute([] { HoldMatch(); });

	// The others reach the successor over the same driver and the match runs on.
	ASSERT_TRUE(Sim.RunUntil([&]
		{
			for (int32 Index = 1; Index < Num; ++Index)
			{
				// The successor is in this loop too, so the wait also covers the end of its grace
				// period.
				if (MigrationStateOf(*Players[Index]) != EHostMigrationState::Running) { return false; }
			}
			return true;
		}, 90.0)) << Explain(Match);
	// The full log line expected on the clients that followed. It ties host id, address and epoch
	// together, so a client that reached the right host by some other announcement would still
	// fail.
	const FString Announced = FString::Printf(TEXT("Host is now %s at '%s' (epoch %d)"), *Match.HostIdOf(Successor), *Match.HostAddressOf(Successor), Epoch + 1);
	for (int32 Index = 1; Index < Num; ++Index)
	{
		if (Index != Successor)
		{
			EXPECT_EQ(NetModeOf(*Players[Index]), NM_Client) << Index;
			EXPECT_EQ(DriverClassOf(*Players[Index]), Match.DriverClass) << Index;
			EXPECT_TRUE(Players[Index]->LogContains(Announced)) << Index << " " << *Announced << Explain(Match);
		}
	}
	// Everyone but the lost host and the successor itself: in a match of four that leaves two
	// remote players.
	EXPECT_EQ(New.Execute([] { return UHostMigrationSubsystem::CountRemotePlayers(CurrentWorld()); }), Num - 2);
	// The lobby follows the match: its owner ends on the new host.
	EXPECT_TRUE(Sim.RunUntil([&] { return Match.LobbyOwner() == Successor; }, 30.0)) << Match.LobbyOwner() << " " << Successor << Explain(Match);
	EXPECT_EQ(New.Execute([] { return Subsystem()->GetNumInactivePlayers(); }), 1);
	// Every player who came back has the score it had; the lost host's is kept for its return.
	const FMainRoadArenaState Returned = New.Execute([] { return Read(); });
	// One score for each player still there, the successor included. The lost host is kept as an
	// inactive player and has no entry here.
	EXPECT_EQ(Returned.Scores.Num(), Num - 1) << *Returned.Describe();
	for (const FString& Score : Returned.Scores)
	{
		// The strings hold id and score, so a returning player with a reset score, or with another
		// player's score, is not found in the old list.
		EXPECT_TRUE(Before.Scores.Contains(Score)) << *Score << " " << *Before.Describe();
	}
}

// Splits the clients into two groups as the host crashes, lets both groups elect a host, then
// heals the network and expects the smaller match to give way to the larger. It needs exactly six
// players: the partition uses all five clients, two on one side and three on the other.
void MainRoadArena::SplitBrainAfterTheHostIsLost(const FMainRoadMatch& Match)
{
	FSimulation& Sim = *Match.Sim;
	const TArray<FSimProcess*>& Players = Match.Players;
	const int32 Num = Players.Num();
	ASSERT_EQ(Num, 6);
	FSimProcess& Host = *Players[0];
	ASSERT_TRUE(Sim.RunUntil([&] { return PlayersInMatch(Host) == Num; }, 30.0)) << Explain(Match);
	// The network may be cut only when each client has a snapshot to continue from and a successor
	// list naming all five clients. With a partial list the two sides could elect someone other
	// than planned.
	ASSERT_TRUE(Sim.RunUntil([&]
		{
			for (int32 Index = 1; Index < Num; ++Index)
			{
				if (!Players[Index]->Execute([Num] { return Subsystem()->GetAppliedSequence() >= 0 && Subsystem()->GetMigrationInfo().Successors.Num() == Num - 1; })) { return false; }
			}
			return true;
		}, 30.0)) << Explain(Match);
	TArray<int32> Order;
	// Turns the successor list into player indexes while keeping its order. Ids are compared
	// without regard to case.
	for (const FHostMigrationCandidate& Candidate : Players[1]->Execute([] { return Subsystem()->GetMigrationInfo().Successors; }))
	{
		for (int32 Index = 1; Index < Num; ++Index)
		{
			if (Candidate.NetId.ToString().Equals(Match.HostIdOf(Index), ESearchCase::IgnoreCase)) { Order.Add(Index); }
		}
	}
	ASSERT_EQ(Order.Num(), Num - 1) << Explain(Match);
	// Weaker stands first in the list and yet must lose, because its side of the partition holds
	// just one other player.
	const int32 Weaker = Order[0], Stronger = Order[1];
	// The epoch both new hosts are expected to claim, one above the match's. Being equal, it can't
	// decide between them.
	const int32 Epoch = EpochOf(*Players[1]) + 1;

	// The first successor can reach only one other player; the rest give up on it and elect the second.
	Sim.Partition({ Players[Weaker], Players[Order[2]] }, { Players[Stronger], Players[Order[3]], Players[Order[4]] });
	Sim.CrashProcess(Host);
	// Gives -1 for a process that isn't a listen server, which keeps it apart from a host with
	// zero remote players.
	const auto RemotePlayers = [](FSimProcess& Process)
	{
		return Process.Execute([] { UWorld* World = CurrentWorld(); return World && World->GetNetMode() == NM_ListenServer ? UHostMigrationSubsystem::CountRemotePlayers(World) : -1; });
	};
	// Order[2] joins Weaker, and Order[3] and Order[4] join Stronger, hence one and two remote
	// players.
	ASSERT_TRUE(Sim.RunUntil([&] { return RemotePlayers(*Players[Weaker]) == 1 && RemotePlayers(*Players[Stronger]) == 2; }, 240.0)) << Explain(Match);
	EXPECT_EQ(EpochOf(*Players[Weaker]), Epoch);
	EXPECT_EQ(EpochOf(*Players[Stronger]), Epoch);

	Sim.Heal();
	const FString Yield = FString::Printf(TEXT("Split brain: yielding to %s at %s (epoch %d); moving our players there"), *Match.HostIdOf(Stronger), *Match.HostAddressOf(Stronger), Epoch);
	ASSERT_TRUE(Sim.RunUntil([&] { return Players[Weaker]->LogContains(Yield); }, 30.0)) << *Yield << Explain(Match);
	// After healing, Stronger must serve its own two players, the yielding host and that host's
	// one player: four, which is Num - 2 for six.
	ASSERT_TRUE(Sim.RunUntil([&] { return RemotePlayers(*Players[Stronger]) == Num - 2; }, 60.0)) << Explain(Match);
	for (int32 Index = 1; Index < Num; ++Index)
	{
		if (Index == Stronger) { continue; }
		EXPECT_TRUE(Sim.RunUntil([&]
			{
				// Mode and state alone would also fit a client still attached to the yielding
				// host, so the address is compared as well.
				return NetModeOf(*Players[Index]) == NM_Client && MigrationStateOf(*Players[Index]) == EHostMigrationState::Running
					&& Players[Index]->Execute([] { return Subsystem()->GetHostAddress(); }) == Match.HostAddressOf(Stronger);
			}, 30.0)) << Index << Explain(Match);
		EXPECT_EQ(DriverClassOf(*Players[Index]), Match.DriverClass) << Index;
	}
	EXPECT_FALSE(Players[Stronger]->LogContains(TEXT("Split brain: yielding")));
	EXPECT_TRUE(Sim.RunUntil([&] { return Match.LobbyOwner() == Stronger; }, 30.0)) << Match.LobbyOwner() << " " << Stronger << Explain(Match);
}

// Closes one client's connection while the host stays healthy. The client must rejoin the same
// host rather than start a migration, and nobody else may notice anything.
void MainRoadArena::AClientWhoseLinkDropsRejoinsItsHost(const FMainRoadMatch& Match)
{
	FSimulation& Sim = *Match.Sim;
	const TArray<FSimProcess*>& Players = Match.Players;
	const int32 Num = Players.Num();
	FSimProcess& Host = *Players[0];
	FSimProcess& Dropped = *Players[1];
	ASSERT_TRUE(Sim.RunUntil([&] { return PlayersInMatch(Host) == Num; }, 30.0)) << Explain(Match);
	// With a current snapshot the client has what it needs to migrate, so its choice to rejoin is
	// a real one.
	ASSERT_TRUE(Sim.RunUntil([&] { return HoldsHostSnapshot(Host, Dropped); }, 20.0)) << Explain(Match);
	const int32 Epoch = EpochOf(Dropped);

	// The client's network notices a broken connection; the host and its lobby are fine.
	Dropped.Execute([] {
		// Closed from the client's side, so the loss is seen there first while the host process
		// keeps running.
		UNetDriver* Driver = CurrentWorld()->GetNetDriver();
		if (Driver != nullptr && Driver->ServerConnection != nullptr) { Driver->ServerConnection->Close(); }
	});
	// The rejoining state is waited for on its own. Without this step the next wait could succeed
	// at once, on the state from before the connection closed.
	ASSERT_TRUE(Sim.RunUntil([&] { return MigrationStateOf(Dropped) == EHostMigrationState::RejoiningHost; }, 5.0)) << Explain(Match);
	ASSERT_TRUE(Sim.RunUntil([&] { return MigrationStateOf(Dropped) == EHostMigrationState::Running && NetModeOf(Dropped) == NM_Client; }, 30.0)) << Explain(Match);
	EXPECT_TRUE(Dropped.LogContains(TEXT("but the host is still in the session; rejoining [EOS:"))) << Explain(Match);
	EXPECT_FALSE(Dropped.LogContains(TEXT("Not connecting to"))) << Explain(Match);
	EXPECT_FALSE(Dropped.LogContains(TEXT("Host migration failed"))) << Explain(Match);
	EXPECT_EQ(DriverClassOf(Dropped), Match.DriverClass);
	// Back with the same host: nobody else migrated and the epoch is the match's.
	EXPECT_EQ(NetModeOf(Host), NM_ListenServer);
	EXPECT_EQ(MigrationStateOf(Host), EHostMigrationState::Running);
	// A migration would have raised the epoch, so an unchanged value shows that none took place.
	EXPECT_EQ(EpochOf(Dropped), Epoch);
	for (int32 Index = 2; Index < Num; ++Index)
	{
		EXPECT_EQ(MigrationStateOf(*Players[Index]), EHostMigrationState::Running) << Index;
		EXPECT_EQ(NetModeOf(*Players[Index]), NM_Client) << Index;
	}
	// The player count must be back to exactly Num, so neither a missing player nor a leftover
	// entry from the first connection passes.
	EXPECT_TRUE(Sim.RunUntil([&] { return PlayersInMatch(Host) == Num && HoldsHostSnapshot(Host, Dropped); }, 20.0)) << Explain(Match);
}

// The caller supplies the way the host loses its login. The game connections must outlive it: same
// host, same epoch, same players and the same lobby owner.
void MainRoadArena::AHostThatLosesALoginKeepsItsMatch(const FMainRoadMatch& Match, TFunctionRef<void()> LoseTheHostsLogin)
{
	FSimulation& Sim = *Match.Sim;
	const TArray<FSimProcess*>& Players = Match.Players;
	const int32 Num = Players.Num();
	FSimProcess& Host = *Players[0];
	ASSERT_TRUE(Sim.RunUntil([&] { return PlayersInMatch(Host) == Num; }, 30.0)) << Explain(Match);
	// Every client could take over: a host it saw go would be migrated from.
	for (int32 Index = 1; Index < Num; ++Index)
	{
		ASSERT_TRUE(Sim.RunUntil([&] { return HoldsHostSnapshot(Host, *Players[Index]); }, 20.0)) << Index << Explain(Match);
	}
	const int32 Epoch = EpochOf(*Players[1]);

	LoseTheHostsLogin();
	// Nothing is expected to happen, so there is no event to wait for. The fixed 20 seconds give a
	// mistaken migration time to start before the checks.
	Sim.RunFor(20.0);

	EXPECT_EQ(NetModeOf(Host), NM_ListenServer);
	EXPECT_EQ(MigrationStateOf(Host), EHostMigrationState::Running);
	EXPECT_EQ(PlayersInMatch(Host), Num) << Explain(Match);
	EXPECT_EQ(Match.LobbyOwner(), 0);
	for (int32 Index = 1; Index < Num; ++Index)
	{
		FSimProcess& Client = *Players[Index];
		EXPECT_EQ(NetModeOf(Client), NM_Client) << Index;
		EXPECT_EQ(MigrationStateOf(Client), EHostMigrationState::Running) << Index;
		EXPECT_EQ(EpochOf(Client), Epoch) << Index;
		EXPECT_FALSE(Client.LogContains(TEXT("left the lobby or stopped hosting"))) << Index << Explain(Match);
	}
	// The match still plays: the clients keep taking the host's snapshots.
	for (int32 Index = 1; Index < Num; ++Index)
	{
		EXPECT_TRUE(Sim.RunUntil([&] { return HoldsHostSnapshot(Host, *Players[Index]); }, 20.0)) << Index << Explain(Match);
	}
}

namespace
{
	/** Whether the player's adapter reads a claim of Epoch with 99 players from the lobby. */
	bool ReadsTheForgery(FSimProcess& Reader, int32 Epoch)
	{
		return Reader.Execute([Epoch]
			{
				TArray<FHostMigrationAnnouncement> Hosts;
				MainRoadArena::Subsystem()->GetAdapter()->GetAnnouncedHosts(Hosts);
				// 99 is the player count that ForgeThroughTheCore announces, so together with the
				// epoch it tells a forged claim from a host's own announcement.
				return Hosts.ContainsByPredicate([Epoch](const FHostMigrationAnnouncement& Host) { return Host.Epoch == Epoch && Host.NumPlayers == 99; });
			});
	}

	/** The clients in the order of the successor list they hold from the host. */
	TArray<int32> SuccessorOrder(const FMainRoadMatch& Match)
	{
		// Reads the list from the first client, so call it after WaitForTheMatch. A candidate
		// whose id fits no player is dropped, which is why callers compare the length with the
		// number of clients.
		TArray<int32> Order;
		for (const FHostMigrationCandidate& Candidate : Match.Players[1]->Execute([] { return MainRoadArena::Subsystem()->GetMigrationInfo().Successors; }))
		{
			for (int32 Index = 1; Index < Match.Players.Num(); ++Index)
			{
				if (Candidate.NetId.ToString().Equals(Match.HostIdOf(Index), ESearchCase::IgnoreCase)) { Order.Add(Index); }
			}
		}
		return Order;
	}

	/** Every client holds the host's successor list of all of them and a snapshot. */
	bool WaitForTheMatch(const FMainRoadMatch& Match)
	{
		const int32 Num = Match.Players.Num();
		return Match.Sim->RunUntil([&]
			{
				if (PlayersInMatch(*Match.Players[0]) != Num) { return false; }
				for (int32 Index = 1; Index < Num; ++Index)
				{
					if (!Match.Players[Index]->Execute([Num] { return MainRoadArena::Subsystem()->GetAppliedSequence() >= 0 && MainRoadArena::Subsystem()->GetMigrationInfo().Successors.Num() == Num - 1; })) { return false; }
				}
				return true;
			}, 30.0);
	}

	/** Once the match of NumPlayers plays, its clients in the order of their successor list; empty when it never does. */
	TArray<int32> SuccessorsOnceTheMatchPlays(const FMainRoadMatch& Match, int32 NumPlayers)
	{
		if (Match.Players.Num() != NumPlayers || !WaitForTheMatch(Match)) { return {}; }
		const TArray<int32> Order = SuccessorOrder(Match);
		// A list of the wrong length is turned into an empty one, so callers need a single size
		// check for both a match that didn't start and an incomplete list.
		return Order.Num() == NumPlayers - 1 ? Order : TArray<int32>();
	}

	/** The player plays on the host at Address. */
	bool PlaysOn(FSimProcess& Player, const FString& Address)
	{
		// A listen server can be Running as well, and a client can be Running on the wrong host,
		// so mode, state and address must all agree.
		return NetModeOf(Player) == NM_Client && MigrationStateOf(Player) == EHostMigrationState::Running
			&& Player.Execute([] { return MainRoadArena::Subsystem()->GetHostAddress(); }) == Address;
	}
}

// Measures an honest run for a crash and for a hand-over, then plays the forged variants of the
// same loss and requires nearly the same time. Play returns a negative number when its scenario
// broke off, which ends the comparison.
void MainRoadArena::ExpectEveryForgeryAsFastAsItsHonestTwin(TFunctionRef<double(const FMainRoadForgery&)> Play, bool bOneOwnAddress)
{
	for (const bool bHandOver : { false, true })
	{
		const TCHAR* Loss = bHandOver ? TEXT("hand-over") : TEXT("crash");
		const FMainRoadForgery Honest{ "no forger", bHandOver, false };
		const double HonestSeconds = Play(Honest);
		ASSERT_GE(HonestSeconds, 0.0) << TCHAR_TO_UTF8(Loss);
		TArray<FMainRoadForgery> Cases = { { "the next epoch", bHandOver, true, 1 }, { "the epoch after", bHandOver, true, 2 },
			{ "the next epoch, second in the list", bHandOver, true, 1, false, true } };
		// Left out when a player has just one address of its own, since the forger could not then
		// announce a different one at each rewrite.
		if (!bOneOwnAddress) { Cases.Add({ "the epoch after, a new address each time", bHandOver, true, 2, true }); }
		// Zero epochs ahead means the epoch named in the host's notice, so this case makes sense
		// only for a hand-over; a crash sends no notice.
		if (bHandOver) { Cases.Add({ "the notice's epoch", true, true, 0 }); }
		for (const FMainRoadForgery& Forgery : Cases)
		{
			SCOPED_TRACE(std::string(TCHAR_TO_UTF8(Loss)) + ", " + Forgery.Name);
			const double Seconds = Play(Forgery);
			ASSERT_GE(Seconds, 0.0);
			// The tolerance works both ways: with an honest time of 12 seconds, anything from 11
			// to 13 passes.
			EXPECT_NEAR(Seconds, HonestSeconds, 1.0) << "as fast as with no forger";
		}
	}
}

// Loses the host while another client keeps announcing itself as host, and returns the seconds
// from the loss until the first successor hosts. The checks after that point don't change the
// returned time, but their failures are still reported by gtest.
double MainRoadArena::LoseTheHostWithAForger(const FMainRoadMatch& Match, const FMainRoadForgery& Forgery)
{
	FSimulation& Sim = *Match.Sim;
	const TArray<FSimProcess*>& Players = Match.Players;
	const int32 Num = Players.Num();
	FSimProcess& Host = *Players[0];
	double Took = -1.0;
	// ASSERT macros leave through a plain return, which a function returning double can't contain.
	// Inside this void lambda they end the scenario, and Took keeps its -1 if the measurement
	// wasn't reached.
	[&]
	{
		ASSERT_TRUE(WaitForTheMatch(Match)) << Explain(Match);
		const TArray<int32> Order = SuccessorOrder(Match);
		ASSERT_EQ(Order.Num(), Num - 1) << Explain(Match);
		// The forger is the last in the list unless the case asks for the second, the one next in
		// line after the true successor.
		const int32 Successor = Order[0], Forger = Forgery.bSecondInList ? Order[1] : Order.Last();
		const int32 Epoch = EpochOf(*Players[1]);
		int32 Rewrites = 0;
		double NextRewrite = 0.0;
		// The forger rewrites its claim every 2 s; one of the notice's epoch waits for the notice.
		const auto Forge = [&]
		{
			// The waits below call this in their conditions, far more often than a claim should be
			// written. The time check limits it to one rewrite in two simulated seconds.
			if (!Forgery.bForger || Sim.GetElapsed() < NextRewrite) { return; }
			// With zero epochs ahead the value comes from the forger's own subsystem. Until that
			// exceeds the match's epoch no notice has arrived, and the next line skips the
			// rewrite.
			const int32 Claimed = Forgery.EpochsAhead > 0 ? Epoch + Forgery.EpochsAhead : Players[Forger]->Execute([] { return Subsystem()->GetNewEpoch(); });
			if (Forgery.EpochsAhead == 0 && Claimed <= Epoch) { return; }
			Match.Forge(Forger, Match.OwnAddressOf(Forger, Forgery.bNewAddressEachRewrite ? Rewrites : 0), Claimed);
			++Rewrites;
			NextRewrite = Sim.GetElapsed() + 2.0;
		};
		Forge();
		// The condition returns false on purpose: RunUntil then serves as a four-second run during
		// which the forger stays active.
		Sim.RunUntil([&] { Forge(); return false; }, 4.0);
		// Proves that the claim reaches the successor before the host is lost; otherwise the
		// scenario could pass without testing anything. The notice's epoch is excluded because no
		// notice exists yet.
		if (Forgery.bForger && Forgery.EpochsAhead > 0)
		{
			ASSERT_TRUE(ReadsTheForgery(*Players[Successor], Epoch + Forgery.EpochsAhead)) << Forgery.Name << ": the forgery is read" << Explain(Match);
		}

		const double LostAt = Sim.GetElapsed();
		if (Forgery.bHandOver) { Host.Execute([] { Subsystem()->QuitGame(); }); }
		else { Sim.CrashProcess(Host); }
		FSimProcess& New = *Players[Successor];
		ASSERT_TRUE(Sim.RunUntil([&] { Forge(); return New.Execute([] { return Subsystem()->IsHosting(); }); }, 240.0)) << Forgery.Name << Explain(Match);
		Took = Sim.GetElapsed() - LostAt;
		EXPECT_EQ(EpochOf(New), Epoch + 1) << Forgery.Name;
		const FString Address = Match.HostAddressOf(Successor);
		for (int32 Index = 1; Index < Num; ++Index)
		{
			if (Index == Successor) { continue; }
			EXPECT_TRUE(Sim.RunUntil([&] { Forge(); return PlaysOn(*Players[Index], Address); }, 60.0)) << Forgery.Name << " player " << Index << Explain(Match);
			// No player may have taken the forger for a host at any time, even if it ended on the
			// right one.
			EXPECT_FALSE(Players[Index]->LogContains(FString::Printf(TEXT("%s is hosting epoch"), *Match.HostIdOf(Forger)))) << Forgery.Name << " player " << Index;
		}
		EXPECT_TRUE(Sim.RunUntil([&] { Forge(); return New.Execute([] { return UHostMigrationSubsystem::CountRemotePlayers(CurrentWorld()); }) == Num - 2; }, 10.0)) << Forgery.Name << Explain(Match);
		EXPECT_TRUE(Sim.RunUntil([&] { Forge(); return Match.LobbyOwner() == Successor; }, 30.0)) << Forgery.Name << " owner " << Match.LobbyOwner() << Explain(Match);
		// And it stays there while the forger goes on.
		Sim.RunUntil([&] { Forge(); return false; }, 10.0);
		EXPECT_EQ(Match.LobbyOwner(), Successor) << Forgery.Name;
		// The new host must not even have treated the forged claim as a rival match.
		EXPECT_FALSE(New.LogContains(TEXT("Split brain"))) << Forgery.Name;
	}();
	return Took;
}

// After a normal migration one player leaves for a map of its own and claims a higher epoch from
// there. The new host must keep hosting and the remaining players must stay with it. At least four
// players are needed, or Stayer and Leaver would be the same one.
void MainRoadArena::APlayerThatLeftTheMatchMovesNobody(const FMainRoadMatch& Match)
{
	FSimulation& Sim = *Match.Sim;
	const TArray<FSimProcess*>& Players = Match.Players;
	const int32 Num = Players.Num();
	ASSERT_TRUE(WaitForTheMatch(Match)) << Explain(Match);
	const TArray<int32> Order = SuccessorOrder(Match);
	ASSERT_EQ(Order.Num(), Num - 1) << Explain(Match);
	const int32 Successor = Order[0], Stayer = Order[1], Leaver = Order.Last();
	const int32 Epoch = EpochOf(*Players[1]);
	Sim.CrashProcess(*Players[0]);
	const FString Address = Match.HostAddressOf(Successor);
	for (int32 Index = 1; Index < Num; ++Index)
	{
		if (Index == Successor) { continue; }
		ASSERT_TRUE(Sim.RunUntil([&] { return PlaysOn(*Players[Index], Address); }, 120.0)) << Index << Explain(Match);
	}
	ASSERT_TRUE(Sim.RunUntil([&] { return Match.LobbyOwner() == Successor; }, 30.0)) << Explain(Match);

	// The leaver opens a map of its own (still in the lobby, so it is no player that the lobby's
	// match takes back) and claims the next epoch with more players.
	Players[Leaver]->Execute([] { Subsystem()->LeaveSession(FString(FMapRegistry::EntryMapPath) + TEXT("?listen")); });
	// The leaver must really be listening before it makes its claim, so that it looks like a
	// possible host.
	ASSERT_TRUE(Sim.RunUntil([&] { return NetModeOf(*Players[Leaver]) == NM_ListenServer; }, 20.0)) << Explain(Match);
	// Once the new host no longer serves it, the leaver is a player it could lose to, were its claim believed.
	ASSERT_TRUE(Sim.RunUntil([&] { return Players[Successor]->Execute([] { return UHostMigrationSubsystem::CountRemotePlayers(CurrentWorld()); }) == Num - 3; }, 90.0)) << Explain(Match);
	// Twenty rewrites, two seconds apart, keep the claim fresh for 40 seconds. Its epoch is one
	// above the new host's, which is Epoch + 1.
	for (int32 Second = 0; Second < 40; Second += 2)
	{
		Match.Forge(Leaver, Match.OwnAddressOf(Leaver, 0), Epoch + 2);
		Sim.RunFor(2.0);
	}
	ASSERT_TRUE(ReadsTheForgery(*Players[Successor], Epoch + 2)) << "the forgery is read" << Explain(Match);
	EXPECT_EQ(MigrationStateOf(*Players[Successor]), EHostMigrationState::Running);
	EXPECT_TRUE(Players[Successor]->Execute([] { return Subsystem()->IsHosting(); }));
	EXPECT_FALSE(Players[Successor]->LogContains(TEXT("Split brain"))) << Explain(Match);
	EXPECT_FALSE(Players[Successor]->LogContains(TEXT("Competing host"))) << "a rival that could serve nobody is no rival";
	EXPECT_TRUE(PlaysOn(*Players[Stayer], Address)) << Explain(Match);
	EXPECT_EQ(Match.LobbyOwner(), Successor);
	FString Found;
	int32 FoundEpoch = -1;
	// Asks directly which host a client would pick from the lobby. The answer must be the
	// successor with Epoch + 1, although the lobby also holds the higher claim.
	EXPECT_TRUE(Players[Stayer]->Execute([&] { return Subsystem()->FindHostInLobby(Found, FoundEpoch); }));
	EXPECT_EQ(Found, Address);
	EXPECT_EQ(FoundEpoch, Epoch + 1);
}

// Makes a test-name suffix from letters and digits, as gtest requires, by cutting off the
// fraction: 45.0 gives "SplitFor45s". Lengths that differ only after the decimal point would give
// the same name.
std::string MainRoadArena::LonelySplitName(double SplitSeconds)
{
	return SplitSeconds == 0.0 ? std::string("HealsAtOnce") : "SplitFor" + std::to_string(int(SplitSeconds)) + "s";
}

// Leaves two clients that can't see each other, so both host alone with the same epoch and no
// remote players. Once the network heals, the one that comes first in the successor list must win.
void MainRoadArena::TwoLonelySurvivorsEndInOneMatchOnceTheSplitHeals(const FMainRoadMatch& Match, double SplitSeconds)
{
	FSimulation& Sim = *Match.Sim;
	const TArray<FSimProcess*>& Players = Match.Players;
	const TArray<int32> Order = SuccessorsOnceTheMatchPlays(Match, 3);
	ASSERT_EQ(Order.Num(), 2) << Explain(Match);
	const int32 First = Order[0], Second = Order[1];
	const int32 Epoch = EpochOf(*Players[First]) + 1;
	Sim.Partition({ Players[First] }, { Players[Second] });
	Sim.CrashProcess(*Players[0]);
	const auto Hosting = [](FSimProcess& Process) { return Process.Execute([] { return Subsystem()->IsHosting(); }); };
	// Both must be hosting before the split time starts to count, since SplitSeconds is measured
	// from the moment there are two matches.
	ASSERT_TRUE(Sim.RunUntil([&] { return Hosting(*Players[First]) && Hosting(*Players[Second]); }, 300.0)) << Explain(Match);
	EXPECT_EQ(EpochOf(*Players[First]), Epoch);
	EXPECT_EQ(EpochOf(*Players[Second]), Epoch);
	// Split for longer than a yield takes, the later successor yields in vain and hosts again.
	Sim.RunFor(SplitSeconds);
	Sim.Heal();
	const double HealedAt = Sim.GetElapsed();
	const FString Address = Match.HostAddressOf(First);
	ASSERT_TRUE(Sim.RunUntil([&] { return PlaysOn(*Players[Second], Address); }, 30.0)) << Explain(Match);
	EXPECT_LE(Sim.GetElapsed() - HealedAt, 30.0);
	// The text stops before the epoch, so the line is found whatever epoch it reports.
	EXPECT_TRUE(Players[Second]->LogContains(FString::Printf(TEXT("Split brain: yielding to %s at %s"), *Match.HostIdOf(First), *Address))) << Explain(Match);
	EXPECT_FALSE(Players[First]->LogContains(TEXT("Split brain: yielding"))) << Explain(Match);
	EXPECT_TRUE(Hosting(*Players[First]));
	EXPECT_EQ(Players[First]->Execute([] { return UHostMigrationSubsystem::CountRemotePlayers(CurrentWorld()); }), 1);
	EXPECT_TRUE(Sim.RunUntil([&] { return Match.LobbyOwner() == First; }, 30.0)) << Match.LobbyOwner() << " " << First << Explain(Match);
}

// A forger that has left the match makes claims while another player is slow to load or sits in
// the menu. The returned time runs from the loss to the slow player playing on the successor or,
// for an idle player, to the successor hosting.
double MainRoadArena::AForgerOutsideTheMatchAgainstASlowOrIdlePlayer(const FMainRoadMatch& Match, const FMainRoadOutsider& Case)
{
	FSimulation& Sim = *Match.Sim;
	const TArray<FSimProcess*>& Players = Match.Players;
	FSimProcess& Host = *Players[0];
	double Took = -1.0;
	[&]
	{
		const TArray<int32> Order = SuccessorsOnceTheMatchPlays(Match, 4);
		ASSERT_EQ(Order.Num(), 3) << Explain(Match);
		// Relies on exactly four players: the three clients fill the three roles, and the first in
		// the list is the expected host.
		const int32 Successor = Order[0], Late = Order[1], Forger = Order[2];
		const int32 Epoch = EpochOf(*Players[Successor]);
		FSimProcess& New = *Players[Successor];
		if (Case.bIdle)
		{
			// Back in the menu, still a member of the lobby.
			Players[Late]->Execute([] { Subsystem()->LeaveSession(FString()); });
			// Standalone mode shows that the player has left the match. The further six seconds
			// let the others take note of it before the host is lost.
			ASSERT_TRUE(Sim.RunUntil([&] { return NetModeOf(*Players[Late]) == NM_Standalone; }, 20.0)) << Explain(Match);
			Sim.RunFor(6.0);
		}
		Sim.SetMapLoadDelay(*Players[Late], Case.LoadDelay);
		double NextRewrite = 0.0;
		const auto Forge = [&]
		{
			if (!Case.bForger || Sim.GetElapsed() < NextRewrite) { return; }
			// Two epochs ahead puts the claim above the one the true successor will announce,
			// Epoch + 1.
			Match.Forge(Forger, Match.OwnAddressOf(Forger, 0), Epoch + 2);
			NextRewrite = Sim.GetElapsed() + 2.0;
		};
		// As the host is lost the forger leaves for a map of its own, or for the menu.
		if (Case.bForger)
		{
			const FString Destination = Case.bListens ? FString(FMapRegistry::EntryMapPath) + TEXT("?listen") : FString();
			Players[Forger]->Execute([&] { Subsystem()->LeaveSession(Destination); });
		}
		const double LostAt = Sim.GetElapsed();
		if (Case.bHandOver) { Host.Execute([] { Subsystem()->QuitGame(); }); }
		else { Sim.CrashProcess(Host); }
		ASSERT_TRUE(Sim.RunUntil([&] { Forge(); return New.Execute([] { return Subsystem()->IsHosting(); }); }, 240.0)) << Case.Name << Explain(Match);
		EXPECT_EQ(EpochOf(New), Epoch + 1) << Case.Name;
		const FString Address = Match.HostAddressOf(Successor);
		// An idle player isn't expected to join the new match, so waiting for it would run into
		// the time limit.
		if (Case.bIdle)
		{
			Took = Sim.GetElapsed() - LostAt;
		}
		else
		{
			ASSERT_TRUE(Sim.RunUntil([&] { Forge(); return PlaysOn(*Players[Late], Address); }, 240.0)) << Case.Name << Explain(Match);
			Took = Sim.GetElapsed() - LostAt;
		}
		EXPECT_TRUE(Sim.RunUntil([&] { Forge(); return Match.LobbyOwner() == Successor; }, 30.0)) << Case.Name << " owner " << Match.LobbyOwner() << Explain(Match);
		// And all stays so while the forger goes on.
		Sim.RunUntil([&] { Forge(); return false; }, 60.0);
		EXPECT_TRUE(New.Execute([] { return Subsystem()->IsHosting(); })) << Case.Name << Explain(Match);
		EXPECT_FALSE(New.LogContains(TEXT("Split brain: yielding"))) << Case.Name << Explain(Match);
		// An idle player plays on no host, so these checks apply to the slow player alone.
		if (!Case.bIdle)
		{
			EXPECT_TRUE(PlaysOn(*Players[Late], Address)) << Case.Name << Explain(Match);
			EXPECT_FALSE(Players[Late]->LogContains(FString::Printf(TEXT("%s is hosting epoch"), *Match.HostIdOf(Forger)))) << Case.Name;
		}
		EXPECT_EQ(Match.LobbyOwner(), Successor) << Case.Name;
	}();
	return Took;
}

// Plays the group's loss without a forger first, then with a forger that listens on its own map
// and with one in the menu. All three runs share the same kind of loss, load delay and idle
// setting, so the forger is the one thing that differs.
void MainRoadArena::ExpectOutsidersAsFastAsTheirHonestTwin(const FMainRoadOutsiderGroup& Group, TFunctionRef<double(const FMainRoadOutsider&)> Play)
{
	const FMainRoadOutsider Honest{ Group.bIdle ? "the player in the menu, no forger" : "no forger", Group.bHandOver, false, false, Group.LoadDelay, Group.bIdle };
	const double HonestSeconds = Play(Honest);
	ASSERT_GE(HonestSeconds, 0.0) << Group.Name;
	for (const bool bListens : { true, false })
	{
		const FMainRoadOutsider Case{ Group.bIdle ? (bListens ? "the player in the menu, a listening forger" : "the player in the menu, a forger in the menu")
												  : (bListens ? "a listening forger" : "a forger in the menu"),
			Group.bHandOver, true, bListens, Group.LoadDelay, Group.bIdle };
		SCOPED_TRACE(std::string(Group.Name) + ", " + Case.Name);
		const double Seconds = Play(Case);
		ASSERT_GE(Seconds, 0.0);
		EXPECT_NEAR(Seconds, HonestSeconds, 1.0) << (Group.bIdle ? "the successor hosts as fast as with no forger" : "as fast as with no forger");
	}
}

// The first in the successor list leaves the match and, if bForger is set, announces a new address
// every two seconds. Returns how long the second in the list takes to host; a run with bForger
// false gives the caller the time to compare with.
double MainRoadArena::AForgerHeadingTheListAnnouncesANewAddressEachTime(const FMainRoadMatch& Match, bool bForger)
{
	FSimulation& Sim = *Match.Sim;
	const TArray<FSimProcess*>& Players = Match.Players;
	double Took = -1.0;
	[&]
	{
		const TArray<int32> Order = SuccessorsOnceTheMatchPlays(Match, 4);
		ASSERT_EQ(Order.Num(), 3) << Explain(Match);
		const int32 Forger = Order[0], Successor = Order[1];
		const int32 Epoch = EpochOf(*Players[Successor]);
		int32 Rewrites = 0;
		double NextRewrite = 0.0;
		const auto Forge = [&]
		{
			if (!bForger || Sim.GetElapsed() < NextRewrite) { return; }
			// The epoch is the very one the real successor will use, so it doesn't give the forger
			// away. Incrementing first means the addresses are numbered from 1 and no number is
			// repeated.
			Match.Forge(Forger, Match.OwnAddressOf(Forger, ++Rewrites), Epoch + 1);
			NextRewrite = Sim.GetElapsed() + 2.0;
		};
		Players[Forger]->Execute([] { Subsystem()->LeaveSession(FString()); });
		const double LostAt = Sim.GetElapsed();
		Sim.CrashProcess(*Players[0]);
		FSimProcess& New = *Players[Successor];
		// The limit is well above that of the other scenarios, so a slow takeover is returned as a
		// measured time instead of ending as a failed wait.
		ASSERT_TRUE(Sim.RunUntil([&] { Forge(); return New.Execute([] { return Subsystem()->IsHosting(); }); }, 600.0)) << Explain(Match);
		Took = Sim.GetElapsed() - LostAt;
		EXPECT_EQ(EpochOf(New), Epoch + 1);
		const FString Address = Match.HostAddressOf(Successor);
		EXPECT_TRUE(Sim.RunUntil([&] { Forge(); return PlaysOn(*Players[Order[2]], Address); }, 120.0)) << Explain(Match);
	}();
	return Took;
}

// Makes the last client in the list the lobby's owner, loses the host, and then lets a new player
// join through the lobby. With an honest owner the lobby leads straight to the new host; with a
// hostile one the newcomer arrives at the owner's server first and must still end up in the match.
void MainRoadArena::ANewcomerAfterTheMigrationEndsOnTheMatchsHost(const FMainRoadMatch& Match, bool bHostileOwner)
{
	FSimulation& Sim = *Match.Sim;
	const TArray<FSimProcess*>& Players = Match.Players;
	const TArray<int32> Order = SuccessorsOnceTheMatchPlays(Match, 4);
	ASSERT_EQ(Order.Num(), 3) << Explain(Match);
	const int32 Successor = Order[0], Stayer = Order[1], Owner = Order[2];
	Match.PromoteToOwner(Owner);
	// Ownership must have moved before the crash, or the lobby might choose its next owner by
	// itself when the host disappears.
	ASSERT_TRUE(Sim.RunUntil([&] { return Match.LobbyOwner() == Owner; }, 20.0)) << Explain(Match);
	if (bHostileOwner)
	{
		Players[Owner]->Execute([] { Subsystem()->LeaveSession(FString(FMapRegistry::EntryMapPath) + TEXT("?listen")); });
	}
	Sim.CrashProcess(*Players[0]);
	const FString Address = Match.HostAddressOf(Successor);
	ASSERT_TRUE(Sim.RunUntil([&] { return PlaysOn(*Players[Stayer], Address); }, 180.0)) << Explain(Match);
	// The hostile owner keeps the lobby and points its match address at itself; an honest one hands both to the new host.
	const FString Sent = bHostileOwner ? Match.HostAddressOf(Owner) : Address;
	// Read through Stayer, because what counts is the address that other members of the lobby see.
	// The newcomer is added only after the address has settled.
	ASSERT_TRUE(Sim.RunUntil([&] { return Match.LobbyMatchAddress(Stayer) == Sent; }, 60.0)) << *Sent << " " << *Match.LobbyMatchAddress(Stayer) << Explain(Match);
	EXPECT_EQ(Match.LobbyOwner(), bHostileOwner ? Owner : Successor);

	FSimProcess* Newcomer = Match.AddNewcomer();
	ASSERT_NE(Newcomer, nullptr);
	EXPECT_TRUE(Sim.RunUntil([&] { return PlaysOn(*Newcomer, Address); }, 60.0)) << Explain(Match);
	// Comparing with bHostileOwner checks both directions: the redirect must be logged under a
	// hostile owner and must be absent under an honest one.
	EXPECT_EQ(Newcomer->LogContains(TEXT("not at ")), bHostileOwner) << "sent on from the owner's own server only";
	// And it stays there.
	Sim.RunFor(20.0);
	EXPECT_TRUE(PlaysOn(*Newcomer, Address)) << Explain(Match);
	EXPECT_TRUE(PlaysOn(*Players[Stayer], Address)) << Explain(Match);
}

// Writes a host announcement straight into the calling player's lobby attributes, going past the
// migration subsystem, which would announce only what is true of its own match. Run it inside the
// forger's process, since it finds the core through GEngine.
void MainRoadArena::ForgeThroughTheCore(const FString& Address, int32 Epoch, const FString& Id)
{
	UGameEngine* Engine = Cast<UGameEngine>(GEngine);
	UTandemoraSubsystem* Core = Engine && Engine->GameInstance ? Engine->GameInstance->GetSubsystem<UTandemoraSubsystem>() : nullptr;
	ASSERT_NE(Core, nullptr);
	// The type tag and the value field must be set together, here for text and below for whole
	// numbers.
	const auto Text = [](const FString& Value) { FTandemoraAttribute A; A.Type = ETandemoraAttributeType::String; A.StringValue = Value; return A; };
	const auto Number = [](int64 Value) { FTandemoraAttribute A; A.Type = ETandemoraAttributeType::Int; A.IntValue = Value; return A; };
	FTandemoraAttributeMap Attributes;
	AttributeMapAdd(Attributes, TEXT("hm_addr"), Text(Address));
	AttributeMapAdd(Attributes, TEXT("hm_epoch"), Number(Epoch));
	// Must stay equal to the count that ReadsTheForgery looks for, or the scenarios will conclude
	// that the claim never arrived.
	AttributeMapAdd(Attributes, TEXT("hm_players"), Number(99));
	AttributeMapAdd(Attributes, TEXT("hm_id"), Text(Id));
	AttributeMapAdd(Attributes, TEXT("hm_netid"), Text(Id));
	// Completes later and ignores any error. Scenarios that depend on the claim check its arrival
	// with ReadsTheForgery.
	Core->SetMemberAttributes(Attributes, [](const FTandemoraError&) {});
}
