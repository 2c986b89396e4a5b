// A second loss while the match is still settling after the first: the new host goes as well,
// during its grace period or within 3 s of a player's arrival. Whatever the moment, every run ends
// as a first loss does: one host serving the survivors (a survivor may be in a clean Failed), or
// every survivor in a clean Failed; never two hosts serving players, nothing still migrating.
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "HostMigrationCluster.h"
#include "HostMigrationClusterTypes.h"
#include "HostMigrationEnding.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "HostMigrationTestTypes.h"
#include "MigrationIdComponent.h"

#include <gtest/gtest.h>

using namespace HostMigrationTest;

namespace
{
	enum class EMoment : uint8
	{
		/** Seconds after the new host's grace period began. */
		GracePeriod,
		/** Seconds after the first player arrived on the new host. */
		AfterArrival,
	};

	struct FSecondLossCase
	{
		const char* Name;
		bool bBoard;
		EMoment Moment;
		bool bQuit;
		/** The second loss comes this many seconds after the moment, one run each. */
		TArray<double> Delays;
	};

	class SecondLoss : public ::testing::TestWithParam<FSecondLossCase>
	{
	};

	void PrintTo(const FSecondLossCase& Case, std::ostream* Out) { *Out << Case.Name; }
}

TEST_P(SecondLoss, TheMatchEndsOnOneHostOrInACleanFailure)
{
	const FSecondLossCase& Case = GetParam();
	for (const double Delay : Case.Delays)
	{
		FHostMigrationCluster Cluster(3, FString(), Case.bBoard);
		ASSERT_TRUE(Cluster.StartMatch({ 10.0f, 20.0f, 30.0f }, 6)) << Cluster.Describe();
		Cluster.Sim().RunFor(2.0);

		// The host crashes; Client1 takes over.
		Cluster.Sim().CrashProcess(Cluster.Host());
		FSimProcess& NewHost = Cluster.Client(0);
		UHostMigrationSubsystem* New = Cluster.Subsystem(NewHost);
		if (Case.Moment == EMoment::GracePeriod)
		{
			ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return New->GetState() == EHostMigrationState::GracePeriod; }, 120.0)) << Cluster.Describe();
		}
		else
		{
			ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Client(1).LogContains(TEXT("Connected to")) || Cluster.Client(2).LogContains(TEXT("Connected to")); }, 150.0))
				<< Cluster.Describe();
		}
		Cluster.Sim().RunFor(Delay);
		const bool bStillSettling = New->GetState() == EHostMigrationState::GracePeriod;
		if (Case.bQuit)
		{
			Cluster.Sim().QuitProcess(NewHost);
		}
		else
		{
			Cluster.Sim().CrashProcess(NewHost);
		}
		const double Lost = Cluster.Sim().GetElapsed();
		Cluster.Sim().RunUntil([&] { return IsSettled(Cluster) && Cluster.Sim().GetElapsed() - Lost > 150.0; }, 300.0);
		const FHostMigrationEnding Ending = JudgeEnding(Cluster, Cluster.Host());
		const std::string When = "second loss " + std::to_string(Delay) + " s after the moment" + (bStillSettling ? " (in the grace period)" : "") + ": ";
		EXPECT_TRUE(Ending.Wrong.empty()) << When << Ending.Wrong << "; " << Cluster.Describe();
		// Here nobody is cut off: the next in line hosts again and the last one follows it.
		EXPECT_EQ(Ending.Host, &Cluster.Client(1)) << When << Cluster.Describe();
		EXPECT_EQ(Ending.Served, 1) << When << Cluster.Describe();
		EXPECT_GE(Cluster.Subsystem(Cluster.Client(2))->GetEpoch(), 1) << When << Cluster.Describe();
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondLoss,
	::testing::Values(FSecondLossCase{ "NullCrashInTheGracePeriod", false, EMoment::GracePeriod, false, { 0.0, 0.5, 2.0, 5.0, 15.0, 29.0 } },
		FSecondLossCase{ "NullCrashAfterAnArrival", false, EMoment::AfterArrival, false, { 0.0, 0.3, 1.0, 2.0, 3.0 } },
		FSecondLossCase{ "NullQuitAfterAnArrival", false, EMoment::AfterArrival, true, { 0.0, 0.3, 1.0, 2.0, 3.0 } },
		FSecondLossCase{ "BoardCrashInTheGracePeriod", true, EMoment::GracePeriod, false, { 0.0, 0.5, 2.0, 5.0, 15.0, 29.0 } },
		FSecondLossCase{ "BoardCrashAfterAnArrival", true, EMoment::AfterArrival, false, { 0.0, 0.3, 1.0, 2.0, 3.0 } },
		FSecondLossCase{ "BoardQuitAfterAnArrival", true, EMoment::AfterArrival, true, { 0.0, 0.3, 1.0, 2.0, 3.0 } }),
	[](const ::testing::TestParamInfo<FSecondLossCase>& Info) { return std::string(Info.param.Name); });

namespace
{
	/** The cluster's map with one placed actor, for one test; the plain map comes back after it. */
	struct FClusterMapWithADoor
	{
		static constexpr const TCHAR* DoorName = TEXT("Door_1");
		static constexpr const TCHAR* SecondDoorName = TEXT("Door_2");
		FClusterMapWithADoor()
		{
			// The cluster registers its plain map once, with the first cluster: after that, this one.
			{
				FHostMigrationCluster First(0);
			}
			FMapDefinition Map;
			Map.GameModeClass = ATestClusterGameMode::StaticClass();
			for (const TCHAR* Name : { DoorName, SecondDoorName })
			{
				FPlacedActorDefinition& Door = Map.Actors.AddDefaulted_GetRef();
				Door.Name = FName(Name);
				Door.Class = ATestMigratableActor::StaticClass();
			}
			FMapRegistry::Get().Register(FHostMigrationCluster::MapPath, MoveTemp(Map));
		}
		~FClusterMapWithADoor()
		{
			FMapDefinition Map;
			Map.GameModeClass = ATestClusterGameMode::StaticClass();
			FMapRegistry::Get().Register(FHostMigrationCluster::MapPath, MoveTemp(Map));
		}
	};

	AActor* FindDoor(const TCHAR* Name = FClusterMapWithADoor::DoorName)
	{
		for (TActorIterator<ATestMigratableActor> It(FHostMigrationCluster::WorldOf()); It; ++It)
		{
			if (!It->IsActorBeingDestroyed() && It->GetFName() == FName(Name))
			{
				return *It;
			}
		}
		return nullptr;
	}

	/** The process that hosts its clients again, Running, among Candidates. */
	FSimProcess* RunningHostAmong(FHostMigrationCluster& Cluster, const TArray<FSimProcess*>& Candidates)
	{
		for (FSimProcess* Candidate : Candidates)
		{
			const bool bHosting = Cluster.On(*Candidate, [] { return FHostMigrationCluster::WorldOf()->GetNetMode() == NM_ListenServer; });
			if (bHosting && Cluster.Subsystem(*Candidate)->GetState() == EHostMigrationState::Running)
			{
				return Candidate;
			}
		}
		return nullptr;
	}
}

TEST(SecondMigration, APlacedActorDestroyedOnAnEarlierHostStaysDestroyed)
{
	FClusterMapWithADoor Map;
	FHostMigrationCluster Cluster(3);
	ASSERT_TRUE(Cluster.StartMatch({ 10.0f, 20.0f, 30.0f })) << Cluster.Describe();
	const FGuid DoorId = Cluster.On(Cluster.Host(), [] { return UMigrationIdComponent::GetIdForActor(FindDoor()); });
	ASSERT_TRUE(DoorId.IsValid());
	Cluster.On(Cluster.Host(), [] { FindDoor()->Destroy(); });
	Cluster.Sim().RunFor(3.5);
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	for (FSimProcess* Client : Cluster.Clients())
	{
		ASSERT_TRUE(Cluster.State(*Client).ReceivedSnapshot.DestroyedActorIds.Contains(DoorId)) << TCHAR_TO_UTF8(*Client->GetName());
	}

	// The first loss: the door goes on the successor too, and its snapshots still say so.
	Cluster.Sim().CrashProcess(Cluster.Host());
	FSimProcess* First = nullptr;
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] {
		First = RunningHostAmong(Cluster, Cluster.Clients());
		return First != nullptr && UHostMigrationSubsystem::CountRemotePlayers(Cluster.On(*First, [] { return FHostMigrationCluster::WorldOf(); })) == 2;
	}, 120.0)) << Cluster.Describe();
	EXPECT_EQ(Cluster.On(*First, [] { return FindDoor(); }), nullptr);
	// And one the new host destroys itself.
	const FGuid SecondDoorId = Cluster.On(*First, [] { return UMigrationIdComponent::GetIdForActor(FindDoor(FClusterMapWithADoor::SecondDoorName)); });
	ASSERT_TRUE(SecondDoorId.IsValid());
	Cluster.On(*First, [] { FindDoor(FClusterMapWithADoor::SecondDoorName)->Destroy(); });
	TArray<FSimProcess*> Others = Cluster.Clients();
	Others.Remove(First);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] {
		for (FSimProcess* Other : Others)
		{
			const FHostMigrationSnapshot& Held = Cluster.State(*Other).ReceivedSnapshot;
			if (Held.Epoch != 1 || Cluster.State(*Other).AppliedSequence == -1 || !Held.DestroyedActorIds.Contains(SecondDoorId)) { return false; }
		}
		return true;
	}, 20.0)) << Cluster.Describe();
	for (FSimProcess* Other : Others)
	{
		EXPECT_TRUE(Cluster.State(*Other).ReceivedSnapshot.DestroyedActorIds.Contains(DoorId)) << TCHAR_TO_UTF8(*Other->GetName());
	}

	// The second loss: the door is not back.
	Cluster.Sim().CrashProcess(*First);
	FSimProcess* Second = nullptr;
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] {
		Second = RunningHostAmong(Cluster, Others);
		return Second != nullptr && UHostMigrationSubsystem::CountRemotePlayers(Cluster.On(*Second, [] { return FHostMigrationCluster::WorldOf(); })) == 1;
	}, 120.0)) << Cluster.Describe();
	EXPECT_EQ(Cluster.On(*Second, [] { return FindDoor(); }), nullptr);
	EXPECT_EQ(Cluster.On(*Second, [] { return FindDoor(FClusterMapWithADoor::SecondDoorName); }), nullptr);
	EXPECT_TRUE(Cluster.Subsystem(*Second)->GetDestroyedLevelActorIds().Contains(DoorId));
	EXPECT_TRUE(Cluster.Subsystem(*Second)->GetDestroyedLevelActorIds().Contains(SecondDoorId));
}

TEST(SecondLoss, ANewHostLostBeforeItsInfoArrivesIsFollowedByANewEpochNotItsOwn)
{
	FHostMigrationCluster Cluster(3, FString(), /*bBoard*/ true);
	ASSERT_TRUE(Cluster.StartMatch({ 10.0f, 20.0f, 30.0f }, 6)) << Cluster.Describe();
	Cluster.Sim().RunFor(2.0);
	const FHostMigrationInfo FirstInfo = Cluster.Subsystem(Cluster.Client(1))->GetMigrationInfo();

	// Client1 takes over at epoch 1; the others reach it, and it is lost before they hold its
	// migration info. The board keeps its announcement of epoch 1 and its two players.
	Cluster.Sim().CrashProcess(Cluster.Host());
	FSimProcess& Lost = Cluster.Client(0);
	UHostMigrationSubsystem* Second = Cluster.Subsystem(Cluster.Client(1));
	UHostMigrationSubsystem* Third = Cluster.Subsystem(Cluster.Client(2));
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] {
		return Cluster.On(Lost, [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); }) == 2
			&& Second->GetState() == EHostMigrationState::Running && Third->GetState() == EHostMigrationState::Running;
	}, 150.0)) << Cluster.Describe();
	ASSERT_EQ(Cluster.Subsystem(Lost)->GetEpoch(), 1);
	// (Whatever it sent before the crash is delivered first, then taken back.)
	Cluster.Sim().CrashProcess(Lost);
	Cluster.Sim().RunFor(0.5);
	for (UHostMigrationSubsystem* Survivor : { Second, Third })
	{
		Survivor->SetMigrationInfo(FirstInfo);
	}

	// Client2 hosts next, at an epoch of its own (the lost host's announcement of epoch 1 stays on the
	// board); Client3 ends on it, and nobody yields to the lost host.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] {
		return Second->IsHosting() && Second->GetState() == EHostMigrationState::Running && Third->GetState() == EHostMigrationState::Running
			&& Cluster.On(Cluster.Client(1), [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); }) == 1;
	}, 200.0)) << Cluster.Describe();
	EXPECT_EQ(Second->GetEpoch(), 2) << "not the epoch the lost host claimed";
	Cluster.Sim().RunFor(20.0);
	EXPECT_EQ(Third->GetEpoch(), 2);
	EXPECT_FALSE(Cluster.Client(1).LogContains(TEXT("Split brain: yielding"))) << Cluster.Describe();
	EXPECT_TRUE(Second->IsHosting());
}
