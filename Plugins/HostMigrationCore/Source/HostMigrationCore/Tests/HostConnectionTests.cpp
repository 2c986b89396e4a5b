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

TEST(HostConnection, OneClientTimingOutIsNoLossOfTheHost)
{
	FHostMigrationCluster Cluster(2);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	ASSERT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
	Cluster.Sim().Partition({ &Cluster.Host() }, { &Cluster.Client(0) });
	Cluster.Sim().RunFor(75.0);
	EXPECT_FALSE(Cluster.Host().LogContains(TEXT("This host seems to have lost its connection")));
}
