// Migration ids: stable ids of placed actors across machines and play-in-editor instances, ids of
// spawned actors, SpawnWithId, the per-world index and the host's list of destroyed placed actors.
#include "HostMigrationTestMachine.h"
#include "HostMigrationTypes.h"
#include "MigrationIdComponent.h"

#include <gtest/gtest.h>

using namespace HostMigrationTest;

namespace
{
	/** Records the component's id when the actor's play begins. */
	FGuid IdOf(AActor* Actor) { return UMigrationIdComponent::GetIdForActor(Actor); }

	// Members are built in declaration order and destroyed in reverse, so Map must stay above
	// Host: the machine then lives wholly within the test map's scope.
	class MigrationIdTest : public ::testing::Test
	{
	protected:
		FScopedMigrationTestMap Map;
		FTestMachine Host{ TEXT("Host") };
	};
}

TEST(MigrationIdStableId, IsTheMd5OfPackageAndNameAsUtf16AndIgnoresThePiePrefix)
{
	// MD5 of UTF-16LE "/Game/Maps/Arena.Crate_1", its bytes read as four little-endian words.
	const FGuid Expected(0x421A3C9Au, 0x4F8923D8u, 0xC1E04400u, 0xB05F4676u);
	// Little-endian reading means the first word, 0x421A3C9A, comes from the digest bytes 9A 3C 1A
	// 42. Another byte order would give another id for the same actor.
	EXPECT_EQ(UMigrationIdComponent::MakeStableId(TEXT("/Game/Maps/Arena"), TEXT("Crate_1")), Expected);
	EXPECT_EQ(UMigrationIdComponent::MakeStableId(TEXT("/Game/Maps/UEDPIE_0_Arena"), TEXT("Crate_1")), Expected);
	// A two-digit instance number checks that the whole prefix is removed, not a fixed count of
	// characters.
	EXPECT_EQ(UMigrationIdComponent::MakeStableId(TEXT("/Game/Maps/UEDPIE_12_Arena"), TEXT("Crate_1")), Expected);
	EXPECT_NE(UMigrationIdComponent::MakeStableId(TEXT("/Game/Maps/Arena"), TEXT("Crate_2")), Expected);
}

// The machines exchange nothing here. Equal ids can only come from both deriving them from the
// same package and actor name.
TEST_F(MigrationIdTest, ThePlacedActorHasTheSameIdOnTwoMachines)
{
	FTestMachine Client(TEXT("Client"));
	ASSERT_TRUE(Host.bLoaded);
	ASSERT_TRUE(Client.bLoaded);
	FGuid HostIds[2];
	FGuid ClientIds[2];
	{
		// Each block ends its scope before the next machine is entered, so the lookups run against
		// the right one.
		auto Scope = Host.Enter();
		HostIds[0] = IdOf(Host.FindPlaced<AActor>(TEXT("Crate_1")));
		HostIds[1] = IdOf(Host.FindPlaced<AActor>(TEXT("Crate_2")));
	}
	{
		auto Scope = Client.Enter();
		ClientIds[0] = IdOf(Client.FindPlaced<AActor>(TEXT("Crate_1")));
		ClientIds[1] = IdOf(Client.FindPlaced<AActor>(TEXT("Crate_2")));
	}
	// Equality alone would also hold if both machines returned the empty id, so validity is
	// checked separately.
	EXPECT_TRUE(HostIds[0].IsValid());
	EXPECT_EQ(HostIds[0], ClientIds[0]);
	EXPECT_EQ(HostIds[1], ClientIds[1]);
	EXPECT_NE(HostIds[0], HostIds[1]);
}

TEST_F(MigrationIdTest, PlacedActorsAreIndexedAndFoundById)
{
	auto Scope = Host.Enter();
	AActor* Crate = Host.FindPlaced<AActor>(TEXT("Crate_1"));
	ASSERT_NE(Crate, nullptr);
	EXPECT_EQ(UMigrationIdComponent::FindActorById(Host.World(), IdOf(Crate)), Crate);
	// Two kinds of miss are covered: the empty id, which must match no actor, and a well-formed id
	// that nobody holds.
	EXPECT_EQ(UMigrationIdComponent::FindActorById(Host.World(), FGuid()), nullptr);
	EXPECT_EQ(UMigrationIdComponent::FindActorById(Host.World(), FGuid(1, 2, 3, 4)), nullptr);
	EXPECT_EQ(UHostMigrationSubsystem::GatherMigratableActors(Host.World()).Num(), 2);
}

TEST_F(MigrationIdTest, ASpawnedActorGetsARandomIdAtBeginPlayOnTheAuthority)
{
	auto Scope = Host.Enter();
	ATestMigratableActor* Spawned = Host.World()->SpawnActor<ATestMigratableActor>();
	ASSERT_NE(Spawned, nullptr);
	// Read straight after the spawn, with no tick in between, so the id and its index entry must
	// exist by the time SpawnActor returns.
	const FGuid Id = IdOf(Spawned);
	EXPECT_TRUE(Id.IsValid());
	EXPECT_FALSE(Spawned->MigrationIdComponent->IsPlacedInLevel());
	EXPECT_EQ(UMigrationIdComponent::FindActorById(Host.World(), Id), Spawned);
}

TEST_F(MigrationIdTest, SpawnWithIdSetsTheIdBeforeBeginPlay)
{
	auto Scope = Host.Enter();
	FMigratedActorRecord Record;
	Record.Id = FGuid(0xAAu, 0xBBu, 0xCCu, 0xDDu);
	Record.Transform = FTransform(FVector(10.0, 20.0, 30.0));
	// The record's id has to be in place before play begins, or the actor would be given a random
	// one as in the test above.
	AActor* Actor = SpawnWithId(Host.World(), ATestMigratableActor::StaticClass(), Record);
	ASSERT_NE(Actor, nullptr);
	EXPECT_EQ(IdOf(Actor), Record.Id);
	EXPECT_EQ(UMigrationIdComponent::FindActorById(Host.World(), Record.Id), Actor);
	EXPECT_EQ(Actor->GetActorLocation(), FVector(10.0, 20.0, 30.0));
	// The id is set aside only for that spawn.
	ATestMigratableActor* Next = Host.World()->SpawnActor<ATestMigratableActor>();
	ASSERT_NE(Next, nullptr);
	// A set-aside id that outlived its spawn would show up here, giving two actors the same
	// identity.
	EXPECT_NE(IdOf(Next), Record.Id);
	EXPECT_EQ(SpawnWithId(Host.World(), nullptr, Record), nullptr);
}

TEST_F(MigrationIdTest, DestroyedActorsLeaveTheIndexAndOnlyPlacedOnesAreRememberedInOrder)
{
	auto Scope = Host.Enter();
	// Crate_2 is destroyed before Crate_1 on purpose, so a list sorted by name would not pass for
	// one in destruction order.
	AActor* Second = Host.FindPlaced<AActor>(TEXT("Crate_2"));
	AActor* First = Host.FindPlaced<AActor>(TEXT("Crate_1"));
	ATestMigratableActor* Spawned = Host.World()->SpawnActor<ATestMigratableActor>();
	// The ids are taken while the actors are alive, because they are needed for lookups after the
	// actors are gone.
	const FGuid SecondId = IdOf(Second);
	const FGuid FirstId = IdOf(First);
	const FGuid SpawnedId = IdOf(Spawned);
	ASSERT_TRUE(Second->Destroy());
	ASSERT_TRUE(First->Destroy());
	ASSERT_TRUE(Spawned->Destroy());
	EXPECT_EQ(UMigrationIdComponent::FindActorById(Host.World(), SecondId), nullptr);
	EXPECT_EQ(UMigrationIdComponent::FindActorById(Host.World(), SpawnedId), nullptr);
	// Two placed crates and one spawned actor existed, and all three were destroyed, which leaves
	// none to gather.
	EXPECT_EQ(UHostMigrationSubsystem::GatherMigratableActors(Host.World()).Num(), 0);
	ASSERT_NE(Host.Subsystem(), nullptr);
	// Destruction order, not hash order: the snapshot's global hash depends on it.
	EXPECT_EQ(Host.Subsystem()->GetDestroyedLevelActorIds(), (TArray<FGuid>{ SecondId, FirstId }));
}

// When two components share an id, the latest to register owns the index entry. Removal must
// therefore check that the entry still belongs to the component that is leaving.
TEST_F(MigrationIdTest, ALaterComponentUnderTheSameIdKeepsItsEntryWhenTheEarlierOneGoes)
{
	auto Scope = Host.Enter();
	ATestMigratableActor* Earlier = Host.World()->SpawnActor<ATestMigratableActor>();
	ATestMigratableActor* Later = Host.World()->SpawnActor<ATestMigratableActor>();
	const FGuid Shared(7, 7, 7, 7);
	Earlier->MigrationIdComponent->SetMigrationId(Shared);
	Later->MigrationIdComponent->SetMigrationId(Shared);
	EXPECT_EQ(UMigrationIdComponent::FindActorById(Host.World(), Shared), Later);
	Earlier->Destroy();
	// Removal by id alone would have erased Later's entry along with Earlier, and this lookup
	// would give null.
	EXPECT_EQ(UMigrationIdComponent::FindActorById(Host.World(), Shared), Later);
}
