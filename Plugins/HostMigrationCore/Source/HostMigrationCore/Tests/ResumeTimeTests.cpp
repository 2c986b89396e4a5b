// How long a match stands still when its host is lost: the virtual-clock time from the loss to the
// new host's return to Running with every survivor back, against the least time the settings and
// the fixed waits allow on that path (the detection or close wait, the heartbeat's staleness, the
// wait for the successor, map loads and the connect hand-shake). Ticks are not part of that least
// time; the difference must stay within a second.
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HAL/PlatformTime.h"
#include "HostMigrationAdapter_Null.h"
#include "HostMigrationAdapter_TestLobby.h"
#include "HostMigrationCluster.h"
#include "HostMigrationSubsystem.h"
#include "PacketNetwork.h"

#include <gtest/gtest.h>
#include <cstdio>

namespace
{
	enum class ELoss : uint8
	{
		Crash,
		/** The process quits: the close message, then the lost connection. */
		Quit,
		/** The game link is cut and the host's online service is unreachable. */
		Offline,
		/** QuitGame: the host hands the match over before it goes. */
		HandOver,
	};

	struct FResumeCase
	{
		const char* Name;
		bool bBoard;
		ELoss Loss;
	};

	/** A client's close-message wait before it decides, fixed by the subsystem. */
	constexpr double HostClosedWait = 1.5;
	/** A heartbeat that has not changed for longer is stale. */
	constexpr double HeartbeatStaleAfter = 15.0;
	constexpr double MapLoad = 0.5;
	constexpr double Allowance = 1.0;

	class ResumeTime : public ::testing::TestWithParam<FResumeCase>
	{
	};
}

TEST_P(ResumeTime, TheNewHostRunsAgainWithinASecondOfTheLeastTimeThePathAllows)
{
	const FResumeCase& Case = GetParam();
	FHostMigrationCluster Cluster(3, FString(), Case.bBoard);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	const float Pings[] = { 40.0f, 10.0f, 30.0f };
	for (int32 Index = 0; Index < 3; ++Index)
	{
		Cluster.HostControllerOf(Cluster.Client(Index))->PlayerState->SetExactPing(Pings[Index]);
	}
	Cluster.SpawnCrates(8, 32);
	// Long enough for every client to see the board's heartbeat change.
	Cluster.Sim().RunFor(12.0);
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	for (FSimProcess* Process : Cluster.Sim().GetProcesses())
	{
		Cluster.Sim().SetMapLoadDelay(*Process, MapLoad);
	}

	// The terms of the least time.
	const double Latency = FPacketNetwork::DefaultLatencySeconds;
	const double ConnectionTimeout = Cluster.On(Cluster.Client(0), [] { return (double)FHostMigrationCluster::WorldOf()->GetNetDriver()->ConnectionTimeout; });
	const double AssumedHostDelay = GetDefault<UHostMigrationAdapter_Null>()->AssumedHostDelay;
	const double LossTime = Cluster.On(Cluster.Host(), [] { return FPlatformTime::Seconds(); });
	double Detection = 0.0;
	switch (Case.Loss)
	{
	case ELoss::Crash:
	case ELoss::Offline: Detection = ConnectionTimeout; break;
	case ELoss::Quit: Detection = Latency + HostClosedWait; break;
	case ELoss::HandOver: Detection = Latency; break;
	}
	// A host the board still lists is rejoined until its heartbeat is stale.
	double Stale = 0.0;
	if (Case.bBoard && (Case.Loss == ELoss::Crash || Case.Loss == ELoss::Offline))
	{
		const TArray<double> Beats = Cluster.Adapter(Cluster.Host())->TimesOf(TEXT("PublishHeartbeat"));
		ASSERT_FALSE(Beats.IsEmpty());
		Stale = Beats.Last() + Cluster.Lobby().ReadDelay + HeartbeatStaleAfter - LossTime;
	}
	// Null: the others assume the successor hosts after AssumedHostDelay; board: they read its announcement.
	const double SuccessorWait = Case.bBoard ? MapLoad + Cluster.Lobby().ReadDelay : FMath::Max(AssumedHostDelay, MapLoad);
	// Hello and welcome, the client's own load of the map, and its join.
	const double Connect = 2.0 * Latency + MapLoad + Latency;
	const double Floor = FMath::Max(Detection, Stale) + SuccessorWait + Connect;

	switch (Case.Loss)
	{
	case ELoss::Crash: Cluster.Sim().CrashProcess(Cluster.Host()); break;
	case ELoss::Quit: Cluster.Sim().QuitProcess(Cluster.Host()); break;
	case ELoss::Offline:
		Cluster.Sim().Partition({ &Cluster.Host() }, Cluster.Clients());
		Cluster.Lobby().SetOffline(TEXT("Host"), true);
		break;
	case ELoss::HandOver: Cluster.On(Cluster.Host(), [&] { Cluster.Subsystem(Cluster.Host())->QuitGame(); }); break;
	}
	const double Start = Cluster.Sim().GetElapsed();
	FSimProcess& Successor = Cluster.Client(1);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&]
		{
			return Cluster.Subsystem(Successor)->GetState() == EHostMigrationState::Running && Cluster.On(Successor, []
				{
					UWorld* World = FHostMigrationCluster::WorldOf();
					return World->GetNetMode() == NM_ListenServer && UHostMigrationSubsystem::CountRemotePlayers(World) == 2;
				});
		}, 180.0))
		<< Cluster.Describe();
	const double Resume = Cluster.Sim().GetElapsed() - Start;
	std::printf("%s: floor %.2f s (detection %.2f, stale %.2f, successor %.2f, connect %.2f), resume %.2f s, difference %.2f s\n", Case.Name, Floor, Detection,
		Stale, SuccessorWait, Connect, Resume, Resume - Floor);
	EXPECT_GE(Resume, Floor - 0.02) << "the least time is not a floor";
	EXPECT_LE(Resume - Floor, Allowance);
}

INSTANTIATE_TEST_SUITE_P(Paths, ResumeTime,
	::testing::Values(FResumeCase{ "NullCrash", false, ELoss::Crash }, FResumeCase{ "BoardCrash", true, ELoss::Crash },
		FResumeCase{ "NullQuit", false, ELoss::Quit }, FResumeCase{ "BoardQuit", true, ELoss::Quit }, FResumeCase{ "BoardHostOffline", true, ELoss::Offline },
		FResumeCase{ "NullHandOver", false, ELoss::HandOver }, FResumeCase{ "BoardHandOver", true, ELoss::HandOver }),
	[](const ::testing::TestParamInfo<FResumeCase>& Info) { return std::string(Info.param.Name); });
