// A player of the match that forges host announcements while its host is lost: it claims an epoch,
// with more players than the match has, at a new address every two seconds. An epoch past what the
// match can have reached is refused; one within it is followed once and then no more, at whatever
// address it names. The successor the election picks still hosts the next epoch, and every
// player ends on it.
#include "HostMigrationCluster.h"
#include "HostMigrationSubsystem.h"

#include <gtest/gtest.h>

namespace
{
	struct FForgedEpochCase
	{
		const char* Name;
		int32 Epoch;
		/** How often an honest player may follow the forger before it gives up on it. */
		int32 MaxFollowed;
	};

	class ForgedEpoch : public ::testing::TestWithParam<FForgedEpochCase>
	{
	};

	void PrintTo(const FForgedEpochCase& Case, std::ostream* Out) { *Out << Case.Name; }
}

TEST_P(ForgedEpoch, TheElectedSuccessorHostsTheNextEpochAndEveryoneEndsOnIt)
{
	const FForgedEpochCase& Case = GetParam();
	FHostMigrationCluster Cluster(3, TEXT("ConnectAttemptTimeout=3"));
	ASSERT_TRUE(Cluster.StartMatch({ 10.0f, 20.0f, 30.0f })) << Cluster.Describe();
	FSimProcess& Successor = Cluster.Client(0);
	FSimProcess& Waiter = Cluster.Client(1);
	FSimProcess& Forger = Cluster.Client(2);
	UHostMigrationSubsystem* New = Cluster.Subsystem(Successor);
	const FString SuccessorAddress = Cluster.On(Successor, [] { return FHostMigrationCluster::SubsystemOf()->GetAdapter()->GetLocalHostAddress(); });

	Cluster.Sim().CrashProcess(Cluster.Host());
	int32 Forgeries = 0;
	const auto Settled = [&] {
		const auto OnSuccessor = [&](FSimProcess& Client) {
			UHostMigrationSubsystem* Subsystem = Cluster.Subsystem(Client);
			return Subsystem->GetState() == EHostMigrationState::Running && Subsystem->GetHostAddress() == SuccessorAddress;
		};
		return New->IsHosting() && New->GetState() == EHostMigrationState::Running && OnSuccessor(Waiter) && OnSuccessor(Forger);
	};
	// Every two seconds the forger claims the epoch again at an address nobody has tried.
	const bool bSettled = Cluster.Sim().RunUntil([&] {
		const int32 Due = int32(Cluster.Sim().GetElapsed() / 2.0);
		if (Due != Forgeries)
		{
			Forgeries = Due;
			Cluster.Lobby().Set(TEXT("Client3"), [&](FHostMigrationTestLobby::FMember& Member)
				{
					Member.Address = FString::Printf(TEXT("10.0.%d.%d:7777"), 1 + Due / 200, 1 + Due % 200);
					Member.Epoch = Case.Epoch;
					Member.NumPlayers = 99;
				});
		}
		return Settled();
	}, 200.0);
	ASSERT_TRUE(bSettled) << Cluster.Describe() << [&] {
		FString All;
		for (FSimProcess* Client : Cluster.Clients()) { for (const FString& Line : Client->GetLogLines(TEXT("LogHostMigration"))) { if (!Line.Contains(TEXT("Verbose"))) { All += Client->GetName() + TEXT(": ") + Line + TEXT("\n"); } } }
		return std::string(TCHAR_TO_UTF8(*All));
	}();
	EXPECT_EQ(New->GetEpoch(), 1);
	const FString Claim = FString::Printf(TEXT("Client3 is hosting epoch %d"), Case.Epoch);
	for (FSimProcess* Honest : { &Successor, &Waiter })
	{
		EXPECT_LE(Honest->CountLogLines(Claim), Case.MaxFollowed) << TCHAR_TO_UTF8(*Honest->GetName());
	}
	EXPECT_EQ(Successor.CountLogLines(TEXT("Split brain: yielding")), 0);
	if (Case.MaxFollowed == 0)
	{
		EXPECT_EQ(Waiter.CountLogLines(FString::Printf(TEXT("Ignoring the announced host Client3: epoch %d is beyond any this match can have reached"), Case.Epoch)), 1)
			<< "one warning for the claim, whatever address it names";
		EXPECT_EQ(Successor.CountLogLines(TEXT("Competing host")), 0);
	}
	// Long after, nobody has moved.
	Cluster.Sim().RunFor(30.0);
	EXPECT_TRUE(Settled()) << Cluster.Describe();
	EXPECT_EQ(Cluster.On(Successor, [] { return UHostMigrationSubsystem::CountRemotePlayers(FHostMigrationCluster::WorldOf()); }), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForgedEpoch,
	::testing::Values(FForgedEpochCase{ "TheLargestEpoch", 2147483647, 0 }, FForgedEpochCase{ "PastTheSuccessorList", 5, 0 },
		FForgedEpochCase{ "WithinTheSuccessorList", 2, 1 }, FForgedEpochCase{ "TheElectionsOwnEpoch", 1, 1 }),
	[](const ::testing::TestParamInfo<FForgedEpochCase>& Info) { return std::string(Info.param.Name); });
