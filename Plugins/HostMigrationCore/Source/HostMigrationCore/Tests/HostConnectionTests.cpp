// The host's watch of its own connection: every client timing out within a few seconds means the
// host, not its clients, lost the network.
#include "HostMigrationCluster.h"
#include "HostMigrationSubsystem.h"

#include <gtest/gtest.h>

TEST(HostConnection, AllClientsTimingOutAtOnceIsReportedOnceWithTheirCount)
{
	FHostMigrationCluster Cluster(3);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	Cluster.Sim().Partition({ &Cluster.Host() }, Cluster.Clients());
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return UHostMigrationSubsystem::CountRemotePlayers(Cluster.On(Cluster.Host(), [] { return FHostMigrationCluster::WorldOf(); })) == 0; }, 90.0))
		<< Cluster.Describe();
	Cluster.Sim().RunFor(1.0);
	const TArray<FString> Reports = Cluster.Host().GetLogLines(TEXT("LogHostMigration")).FilterByPredicate([](const FString& Line)
		{ return Line.Contains(TEXT("This host seems to have lost its connection")); });
	ASSERT_EQ(Reports.Num(), 1);
	EXPECT_TRUE(Reports[0].Contains(TEXT("all 3 clients timed out at once"))) << *Reports[0];
}

namespace
{
	/** What the host noted of its clients' time-outs. */
	struct FTimeoutAccess : UHostMigrationSubsystem
	{
		static int32 TimeoutsSeen(const UHostMigrationSubsystem& Subsystem) { return (Subsystem.*(&FTimeoutAccess::ClientTimeoutTimes)).Num(); }
	};
}

TEST(HostConnection, OneClientTimingOutIsNoLossOfTheHost)
{
	// With one client, and with one of two: a single time-out says nothing of the host's network.
	for (const int32 NumClients : { 1, 2 })
	{
		SCOPED_TRACE(NumClients);
		FHostMigrationCluster Cluster(NumClients);
		ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
		ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
		UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
		Cluster.Sim().Partition({ &Cluster.Host() }, { &Cluster.Client(0) });
		// The host's side of the link times out (60 s) and the host notes it.
		ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return FTimeoutAccess::TimeoutsSeen(*Host) == 1; }, 75.0)) << Cluster.Describe();
		EXPECT_EQ(Cluster.HostControllerOf(Cluster.Client(0)), nullptr);
		Cluster.Sim().RunFor(10.0);
		EXPECT_FALSE(Cluster.Host().LogContains(TEXT("This host seems to have lost its connection")));
	}
}
