// The restore's pieces that run on one machine: a returning player's saved pawn state moved into the
// pawn the game spawned for them, a client's last snapshot freshened from its world before it
// migrates, and the players whose state the host keeps while they are away.
#include "EngineUtils.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/PlayerController.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystemState.h"
#include "HostMigrationTestMachine.h"
#include "HostMigrationTypes.h"
#include "Logging/LogCapture.h"
#include "MigrationIdComponent.h"

#include <gtest/gtest.h>

using namespace HostMigrationTest;

namespace
{
	FGuid IdOf(AActor* Actor) { return UMigrationIdComponent::GetIdForActor(Actor); }

	// Every test gets a fresh map and one machine, and enters that machine before it spawns or
	// reads anything in its world.
	class HostMigrationRestoreTest : public ::testing::Test
	{
	protected:
		// A fatal failure here makes gtest skip the test body, so no test runs against a world
		// that did not load.
		void SetUp() override { ASSERT_TRUE(Host.bLoaded); }

		// Collision handling is forced to AlwaysSpawn because the tests compare exact positions
		// and spawn several pawns close together; an overlap must neither refuse the spawn nor
		// shift it. A failed spawn or cast gives null, which the callers assert on.
		template <typename T>
		T* Spawn(const FVector& Location)
		{
			FActorSpawnParameters Parameters;
			Parameters.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
			const FRotator Rotation = FRotator::ZeroRotator;
			return Cast<T>(Host.World()->SpawnActor(T::StaticClass(), &Location, &Rotation, Parameters));
		}

		// The record belongs to Alice unless the caller overwrites NetId, as the test with two
		// players must. With SavedActors left empty, a pawn in the world is the one possible
		// source of state.
		FMigratedPlayerRecord PlayerWithPawn(const FGuid& PawnId, TArray<FMigratedActorRecord> SavedActors = {})
		{
			FMigratedPlayerRecord Player;
			Player.NetId = MakeNetId(TEXT("Alice"));
			Player.PawnId = PawnId;
			Player.SavedActors = MoveTemp(SavedActors);
			return Player;
		}

		// Declared before Host, so the map is set up before the machine is constructed and
		// outlives it on teardown.
		FScopedMigrationTestMap Map;
		FTestMachine Host{ TEXT("Host") };
	};
}

TEST_F(HostMigrationRestoreTest, TheSavedPawnStillInTheWorldHandsItsStateIdAndPlaceToTheGamePawn)
{
	auto Scope = Host.Enter();
	ATestMigratablePawn* Saved = Spawn<ATestMigratablePawn>(FVector(100.0, 20.0, 0.0));
	ATestMigratablePawn* Game = Spawn<ATestMigratablePawn>(FVector::ZeroVector);
	ASSERT_TRUE(Saved && Game);
	// Unlike the 100 a pawn starts with, so finding 42 on the game pawn shows that it was copied.
	Saved->Health = 42;
	// Read before the restore, which removes this pawn.
	const FGuid SavedId = IdOf(Saved);
	ASSERT_TRUE(SavedId.IsValid());

	EXPECT_TRUE(Host.Subsystem()->RestoreIntoPawn(Host.World(), Game, PlayerWithPawn(SavedId)));
	EXPECT_EQ(Game->Health, 42);
	EXPECT_EQ(IdOf(Game), SavedId);
	EXPECT_TRUE(Game->GetActorLocation().Equals(FVector(100.0, 20.0, 0.0)));
	// Either outcome counts: already invalid, or still marked for destruction.
	EXPECT_TRUE(!IsValid(Saved) || Saved->IsActorBeingDestroyed()) << "the saved pawn makes way";
	// Both pawns were candidates for this id; the lookup has to reach the game pawn, or references
	// by id would lead to the one going away.
	EXPECT_EQ(UMigrationIdComponent::FindActorById(Host.World(), SavedId), Game);
}

TEST_F(HostMigrationRestoreTest, WithoutThePawnInTheWorldItsOneSavedRecordIsUsed)
{
	auto Scope = Host.Enter();
	ATestMigratablePawn* Gone = Spawn<ATestMigratablePawn>(FVector(-50.0, 0.0, 10.0));
	ATestMigratablePawn* Game = Spawn<ATestMigratablePawn>(FVector::ZeroVector);
	ASSERT_TRUE(Gone && Game);
	Gone->Health = 7;
	// Taken before Destroy, since from then on the record is all that is left of the pawn's
	// health, id and place.
	const FMigratedActorRecord Record = Host.Subsystem()->MakeActorRecord(Gone);
	Gone->Destroy();

	EXPECT_TRUE(Host.Subsystem()->RestoreIntoPawn(Host.World(), Game, PlayerWithPawn(Record.Id, { Record })));
	EXPECT_EQ(Game->Health, 7);
	EXPECT_EQ(IdOf(Game), Record.Id) << "the record's pawn id, which the others' references name";
	EXPECT_TRUE(Game->GetActorLocation().Equals(FVector(-50.0, 0.0, 10.0)));
}

TEST_F(HostMigrationRestoreTest, AGamePawnOfAnotherClassKeepsItsOwnStateAndTheSavedPawnStays)
{
	auto Scope = Host.Enter();
	ATestMigratablePawn* Saved = Spawn<ATestMigratablePawn>(FVector(100.0, 0.0, 0.0));
	ATestOtherPawn* Game = Spawn<ATestOtherPawn>(FVector::ZeroVector);
	ASSERT_TRUE(Saved && Game);
	// Kept from before the call, to show that a refused restore does not hand over the saved id
	// either.
	const FGuid GameId = IdOf(Game);

	EXPECT_FALSE(Host.Subsystem()->RestoreIntoPawn(Host.World(), Game, PlayerWithPawn(IdOf(Saved))));
	EXPECT_EQ(IdOf(Game), GameId);
	EXPECT_TRUE(Game->GetActorLocation().Equals(FVector::ZeroVector));
	// Nobody took over its state, so removing it here would lose that state.
	EXPECT_TRUE(IsValid(Saved) && !Saved->IsActorBeingDestroyed());
}

TEST_F(HostMigrationRestoreTest, WithNeitherTheSavedPawnNorExactlyOneSavedRecordNothingIsRestored)
{
	auto Scope = Host.Enter();
	ATestMigratablePawn* Game = Spawn<ATestMigratablePawn>(FVector::ZeroVector);
	ASSERT_NE(Game, nullptr);
	FRandomStream Random(5);
	const FMigratedActorRecord Saved = MakeActor(Random, MakeId(9), 0);
	// One record is the usable count. With none there is no source, and with two nothing says
	// which is the pawn's.
	const int32 SavedRecordCounts[] = { 0, 2 };
	for (const int32 Count : SavedRecordCounts)
	{
		TArray<FMigratedActorRecord> Records;
		// Init fills the array with Count copies, so 0 leaves it empty.
		Records.Init(Saved, Count);
		EXPECT_FALSE(Host.Subsystem()->RestoreIntoPawn(Host.World(), Game, PlayerWithPawn(MakeId(77), Records))) << Count << " saved records";
	}
	// The pawn the record names is the game pawn itself: nothing to take from.
	EXPECT_FALSE(Host.Subsystem()->RestoreIntoPawn(Host.World(), Game, PlayerWithPawn(IdOf(Game))));
	// A single record would satisfy the count, so here it is the null target that has to be turned
	// down.
	EXPECT_FALSE(Host.Subsystem()->RestoreIntoPawn(Host.World(), nullptr, PlayerWithPawn(MakeId(77), { Saved })));
	// Still the starting value: no refused call left a partial write behind.
	EXPECT_EQ(Game->Health, 100);
}

TEST_F(HostMigrationRestoreTest, ASavedRecordSpawnsOnlyAnActorClassACaptureSaves)
{
	auto Scope = Host.Enter();
	ATestMigratablePawn* Gone = Spawn<ATestMigratablePawn>(FVector(-50.0, 0.0, 10.0));
	ASSERT_NE(Gone, nullptr);
	Gone->Health = 7;
	const FMigratedActorRecord Saved = Host.Subsystem()->MakeActorRecord(Gone);
	Gone->Destroy();
	// Counts subclasses too, through IsA. The world may already hold actors of these classes, so
	// the loop compares the count before and after instead of expecting zero.
	auto CountOf = [&](UClass* Class)
	{
		int32 Count = 0;
		for (TActorIterator<AActor> It(Host.World()); It; ++It)
		{
			Count += It->IsA(Class) ? 1 : 0;
		}
		return Count;
	};

	// Classes whose actors carry no migration id: nothing is spawned, and the log says why.
	UClass* const Refused[] = { AGameModeBase::StaticClass(), APlayerController::StaticClass(), AActor::StaticClass() };
	for (UClass* Class : Refused)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Class->GetPathName()));
		// A copy of a record that does spawn, as the end of this test shows, with just the id and
		// class changed; the refusal therefore comes down to the class.
		FMigratedActorRecord Record = Saved;
		Record.Id = MakeId(40);
		Record.ClassPath = Class->GetPathName();
		const int32 Before = CountOf(Class);
		// Opened inside the loop and before the spawn, so each class has to produce its own
		// message.
		FScopedLogCapture Capture(TEXT("LogHostMigration"));
		EXPECT_EQ(Host.Subsystem()->SpawnFromRecord(Host.World(), Record), nullptr);
		EXPECT_EQ(CountOf(Class), Before);
		EXPECT_TRUE(Capture.Contains(FString::Printf(TEXT("Not creating %s from the snapshot: no capture saves an actor of that class"), *Record.ClassPath)));
	}

	// The saved pawn's own record spawns it back, with its state and id.
	ATestMigratablePawn* Back = Cast<ATestMigratablePawn>(Host.Subsystem()->SpawnFromRecord(Host.World(), Saved));
	ASSERT_NE(Back, nullptr);
	EXPECT_EQ(Back->Health, 7);
	EXPECT_EQ(IdOf(Back), Saved.Id);
}

TEST_F(HostMigrationRestoreTest, FreshenMovesLiveActorsToWhereTheyAreAndForgetsTheSequence)
{
	auto Scope = Host.Enter();
	ATestMigratablePawn* Pawn = Spawn<ATestMigratablePawn>(FVector::ZeroVector);
	ASSERT_NE(Pawn, nullptr);
	FHostMigrationSubsystemState& State = Host.Subsystem()->GetMatchState();
	FRandomStream Random(6);
	FMigratedActorRecord Live = MakeActor(Random, IdOf(Pawn), 8);
	// A stale place, different from both the spawn point and the later location, so a match with
	// 300 can only come from the world.
	Live.Transform = FTransform(FVector(5.0, 0.0, 0.0));
	// No actor carries this id, so there is nothing to freshen it from and its transform must
	// survive.
	FMigratedActorRecord Absent = MakeActor(Random, MakeId(4242), 8);
	const FTransform AbsentTransform = Absent.Transform;
	State.ReceivedSnapshot.Actors = { Live, Absent };
	// Any value but -1 would do; it makes the reset visible.
	State.AppliedSequence = 7;
	Pawn->SetActorLocation(FVector(300.0, -4.0, 2.0));

	Host.Subsystem()->FreshenSnapshotFromWorld(Host.World());
	EXPECT_TRUE(State.ReceivedSnapshot.Actors[0].Transform.GetLocation().Equals(FVector(300.0, -4.0, 2.0)));
	EXPECT_EQ(State.ReceivedSnapshot.Actors[0].State, Live.State) << "only the place changes";
	EXPECT_TRUE(State.ReceivedSnapshot.Actors[1].Transform.Equals(AbsentTransform));
	EXPECT_EQ(State.AppliedSequence, -1) << "no delta may be applied onto the freshened snapshot";
}

TEST_F(HostMigrationRestoreTest, KeptPlayersAreListedWithTheSecondsLeftNeverBelowZero)
{
	auto Scope = Host.Enter();
	UHostMigrationSubsystem* Subsystem = Host.Subsystem();
	FMigratedPlayerRecord Alice = PlayerWithPawn(MakeId(1));
	// A decoy: the 60 seconds passed to AddInactivePlayer must win over it.
	Alice.SecondsLeft = 99.0f;
	FMigratedPlayerRecord Bob = PlayerWithPawn(MakeId(2));
	Bob.NetId = MakeNetId(TEXT("Bob"));
	Subsystem->AddInactivePlayer(Alice, 60.0f);
	Subsystem->AddInactivePlayer(Bob, 0.0f);
	Subsystem->AddInactivePlayer(Bob, -5.0f);
	EXPECT_EQ(Subsystem->GetNumInactivePlayers(), 1) << "no time kept, nobody kept";

	// Builds a new snapshot on each call, so the seconds left are worked out at the current
	// virtual time.
	auto InactiveOf = [&]() {
		FHostMigrationSnapshot Snapshot;
		Subsystem->BuildSnapshot(Host.World(), Snapshot);
		return Snapshot.InactivePlayers;
	};
	FVirtualClock::Get().Advance(20.0);
	TArray<FMigratedPlayerRecord> Inactive = InactiveOf();
	ASSERT_EQ(Inactive.Num(), 1);
	EXPECT_EQ(Inactive[0].NetId, Alice.NetId);
	EXPECT_EQ(Inactive[0].PawnId, Alice.PawnId);
	// 60 seconds kept minus 20 elapsed leaves 40; counting from the record's 99 would give 79.
	EXPECT_NEAR(Inactive[0].SecondsLeft, 40.0f, 0.01f) << "counted from the expiry, not the record's own value";

	// The same player again (the key ignores letter case) replaces the kept state and its time.
	FMigratedPlayerRecord AliceAgain = PlayerWithPawn(MakeId(3));
	AliceAgain.NetId = MakeNetId(TEXT("ALICE"));
	Subsystem->AddInactivePlayer(AliceAgain, 10.0f);
	Inactive = InactiveOf();
	ASSERT_EQ(Inactive.Num(), 1);
	EXPECT_EQ(Inactive[0].PawnId, MakeId(3));
	EXPECT_NEAR(Inactive[0].SecondsLeft, 10.0f, 0.01f);

	// Runs 90 seconds past the expiry: 10 - 100 is -90, reported as 0. Building a snapshot does
	// not drop the expired player, who is still listed.
	FVirtualClock::Get().Advance(100.0);
	Inactive = InactiveOf();
	ASSERT_EQ(Inactive.Num(), 1);
	EXPECT_EQ(Inactive[0].SecondsLeft, 0.0f);
}

TEST_F(HostMigrationRestoreTest, DuringTheGracePeriodPlayersStillAwaitedAreHandedOnWithTheWholeTimeout)
{
	auto Scope = Host.Enter();
	UHostMigrationSubsystem* Subsystem = Host.Subsystem();
	FHostMigrationSubsystemState& State = Subsystem->GetMatchState();
	FRandomStream Random(8);
	FHostMigrationSnapshot Restored;
	Restored.Players = { MakePlayer(Random, 1, 16), MakePlayer(Random, 2, 16) };
	State.RestoreSnapshot = Restored;
	// Just the second of the two restored players is awaited, so the first must not show up as
	// inactive. The awaited list holds net ids; the saved state comes from the matching player in
	// RestoreSnapshot.
	State.AwaitedPlayers = { Restored.Players[1].NetId };

	// Built with the same awaited player but before the state changes, so the later difference is
	// due to the grace period alone.
	FHostMigrationSnapshot Running;
	Subsystem->BuildSnapshot(Host.World(), Running);
	EXPECT_TRUE(Running.InactivePlayers.IsEmpty()) << "only during the grace period";

	Subsystem->SetState(EHostMigrationState::GracePeriod);
	FHostMigrationSnapshot InGrace;
	Subsystem->BuildSnapshot(Host.World(), InGrace);
	ASSERT_EQ(InGrace.InactivePlayers.Num(), 1);
	EXPECT_EQ(InGrace.InactivePlayers[0].NetId, Restored.Players[1].NetId);
	EXPECT_EQ(InGrace.InactivePlayers[0].State, Restored.Players[1].State);
	// Compared exactly, because no elapsed time is subtracted for a player who is still awaited.
	EXPECT_EQ(InGrace.InactivePlayers[0].SecondsLeft, GetDefault<UHostMigrationSettings>()->InactivePlayerTimeout);
}
