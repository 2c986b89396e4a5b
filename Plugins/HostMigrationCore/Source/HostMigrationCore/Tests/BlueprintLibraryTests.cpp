// The Blueprint function library on a host, a client and without a world: each function's answer
// in one table, then the calls whose answer depends on the subsystem's state or a console variable.
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "HAL/IConsoleManager.h"
#include "HostMigrationBlueprintLibrary.h"
#include "HostMigrationCluster.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationTestTypes.h"
#include "MigrationIdComponent.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{
	// These overloads turn booleans and actors into text, so one table can hold library functions
	// with different return types. A null actor becomes "none", which cannot be confused with an
	// empty result.
	FString Text(bool bValue) { return bValue ? TEXT("true") : TEXT("false"); }
	FString Text(const AActor* Actor) { return Actor != nullptr ? Actor->GetName() : FString(TEXT("none")); }

	enum class EWhere
	{
		Host,
		Client,
		Nowhere,
	};

	/** A host and one synced client; the host holds a spawned migratable actor and a plain one. */
	class BlueprintLibrary : public ::testing::Test
	{
	protected:
		// The setup runs in the constructor, where GoogleTest's ASSERT macros cannot be used. Its
		// outcome is kept in bReady instead, and each test asserts that before touching the
		// actors.
		BlueprintLibrary()
			: Cluster(1, FString(), /*bTestLobby*/ false)
		{
			bReady = Cluster.JoinAll();
			Cluster.On(Cluster.Host(), [this]
				{
					Migratable = FHostMigrationCluster::WorldOf()->SpawnActor<ATestMigratableActor>();
					Plain = FHostMigrationCluster::WorldOf()->SpawnActor<AActor>();
				});
			// The conditions short-circuit, so the wait for the sync runs only when the join and
			// both spawns worked. Spawning comes first so that the synced state is reached with
			// both actors in the world.
			bReady = bReady && Migratable != nullptr && Plain != nullptr && Cluster.RunUntilSynced(10.0);
		}

		/** Runs Call on the machine with its world as the context (none for Nowhere). */
		FString Run(EWhere Where, const std::function<FString(UWorld*)>& Call)
		{
			if (Where == EWhere::Nowhere)
			{
				// Called directly, outside any machine, with a null world context.
				return Call(nullptr);
			}
			FString Result;
			// WorldOf takes no machine argument, so it is called inside On, where the chosen
			// machine is the current one.
			Cluster.On(Where == EWhere::Host ? Cluster.Host() : Cluster.Client(0), [&] { Result = Call(FHostMigrationCluster::WorldOf()); });
			return Result;
		}

		FHostMigrationCluster Cluster;
		// Both actors live in the host's world, not in the client's.
		AActor* Migratable = nullptr;
		AActor* Plain = nullptr;
		bool bReady = false;
	};
}

TEST_F(BlueprintLibrary, AnswersOnTheHostTheClientAndWithoutAWorld)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	using Lib = UHostMigrationBlueprintLibrary;
	FGuid MigratableId;
	// Read before the table is built, because the table's Expected column is filled at
	// construction while the calls run later, in the loop.
	Cluster.On(Cluster.Host(), [&] { MigratableId = UMigrationIdComponent::GetIdForActor(Migratable); });
	ASSERT_TRUE(MigratableId.IsValid());
	FString ClientIdText;
	Cluster.On(Cluster.Client(0), [&] { ClientIdText = Cluster.Subsystem(Cluster.Client(0))->GetLocalPlayerId().ToString(); });
	ASSERT_FALSE(ClientIdText.IsEmpty());

	// Call gets the world that Run chose and ignores it where the library function takes no
	// context. Expected is compared as text, so a failure prints both answers readably.
	struct FCase
	{
		const char* Name;
		EWhere Where;
		std::function<FString(UWorld*)> Call;
		FString Expected;
	};
	// Most functions appear with a good input and with an empty one: a zero id, a null actor, an
	// empty net id or no world. The empty ones must give a neutral answer and not crash. For
	// network failures the machine matters as well as the type: ConnectionLost is true on the
	// client but false on the host, and PendingConnectionFailure is false even on the client.
	const FCase Cases[] = {
		{ "FindActorByMigrationId", EWhere::Host, [&](UWorld* W) { return Text(Lib::FindActorByMigrationId(W, MigratableId)); }, Migratable->GetName() },
		{ "FindActorByMigrationId zero id", EWhere::Host, [](UWorld* W) { return Text(Lib::FindActorByMigrationId(W, FGuid())); }, TEXT("none") },
		{ "FindActorByMigrationId no context", EWhere::Nowhere, [&](UWorld* W) { return Text(Lib::FindActorByMigrationId(W, MigratableId)); }, TEXT("none") },
		{ "GetMigrationId", EWhere::Host, [&](UWorld*) { return Lib::GetMigrationId(Migratable).ToString(); }, MigratableId.ToString() },
		{ "GetMigrationId without component", EWhere::Host, [&](UWorld*) { return Lib::GetMigrationId(Plain).ToString(); }, FGuid().ToString() },
		{ "GetMigrationId null actor", EWhere::Nowhere, [](UWorld*) { return Lib::GetMigrationId(nullptr).ToString(); }, FGuid().ToString() },
		{ "IsHostMigrationInProgress running", EWhere::Client, [](UWorld* W) { return Text(Lib::IsHostMigrationInProgress(W)); }, TEXT("false") },
		{ "IsHostMigrationInProgress no context", EWhere::Nowhere, [](UWorld* W) { return Text(Lib::IsHostMigrationInProgress(W)); }, TEXT("false") },
		{ "IsHostMigrationNetworkFailure lost", EWhere::Client, [](UWorld* W) { return Text(Lib::IsHostMigrationNetworkFailure(W, ENetworkFailure::ConnectionLost)); }, TEXT("true") },
		{ "IsHostMigrationNetworkFailure timeout", EWhere::Client, [](UWorld* W) { return Text(Lib::IsHostMigrationNetworkFailure(W, ENetworkFailure::ConnectionTimeout)); }, TEXT("true") },
		{ "IsHostMigrationNetworkFailure other type", EWhere::Client, [](UWorld* W) { return Text(Lib::IsHostMigrationNetworkFailure(W, ENetworkFailure::PendingConnectionFailure)); }, TEXT("false") },
		{ "IsHostMigrationNetworkFailure on the host", EWhere::Host, [](UWorld* W) { return Text(Lib::IsHostMigrationNetworkFailure(W, ENetworkFailure::ConnectionLost)); }, TEXT("false") },
		{ "IsHostMigrationNetworkFailure no context", EWhere::Nowhere, [](UWorld* W) { return Text(Lib::IsHostMigrationNetworkFailure(W, ENetworkFailure::ConnectionLost)); }, TEXT("false") },
		{ "IsMigrationHost host", EWhere::Host, [](UWorld* W) { return Text(Lib::IsMigrationHost(W)); }, TEXT("true") },
		{ "IsMigrationHost client", EWhere::Client, [](UWorld* W) { return Text(Lib::IsMigrationHost(W)); }, TEXT("false") },
		{ "IsMigrationHost no context", EWhere::Nowhere, [](UWorld* W) { return Text(Lib::IsMigrationHost(W)); }, TEXT("false") },
		{ "UniqueNetIdToString", EWhere::Client, [&](UWorld*) { return Lib::UniqueNetIdToString(Cluster.Subsystem(Cluster.Client(0))->GetLocalPlayerId()); }, ClientIdText },
		{ "UniqueNetIdToString empty", EWhere::Nowhere, [](UWorld*) { return Lib::UniqueNetIdToString(FUniqueNetIdRepl()); }, FString() },
	};
	for (const FCase& Case : Cases)
	{
		// The rows share this one line, so the name is what tells which of them failed. EXPECT
		// lets the remaining rows run after a failure.
		EXPECT_EQ(Run(Case.Where, Case.Call), Case.Expected) << Case.Name;
	}
}

TEST_F(BlueprintLibrary, AMigrationIsInProgressFromItsStartAndNotWithHostMigrationOff)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	Cluster.On(Cluster.Client(0), [&]
		{
			// The question is asked in the same block as the start, so the answer must already be
			// true before any simulated time passes.
			Cluster.Subsystem(Cluster.Client(0))->StartMigration();
			EXPECT_TRUE(UHostMigrationBlueprintLibrary::IsHostMigrationInProgress(FHostMigrationCluster::WorldOf()));
		});

	// A second cluster with no clients and the feature switched off. The subsystem still exists
	// there but has no adapter, so both library calls must answer false without relying on one.
	FHostMigrationCluster Off(0, TEXT("bEnabled=False\n"), /*bTestLobby*/ false);
	Off.On(Off.Host(), [&]
		{
			UHostMigrationSubsystem* Subsystem = Off.Subsystem(Off.Host());
			ASSERT_NE(Subsystem, nullptr);
			EXPECT_EQ(Subsystem->GetAdapter(), nullptr);
			EXPECT_FALSE(UHostMigrationBlueprintLibrary::IsHostMigrationInProgress(FHostMigrationCluster::WorldOf()));
			EXPECT_FALSE(UHostMigrationBlueprintLibrary::IsHostMigrationNetworkFailure(FHostMigrationCluster::WorldOf(), ENetworkFailure::ConnectionLost));
		});
}

TEST_F(BlueprintLibrary, TheDebugOverlaySwitchOverridesTheSettingBothWays)
{
	ASSERT_TRUE(bReady) << Cluster.Describe();
	Cluster.On(Cluster.Client(0), [&]
		{
			IConsoleVariable* Variable = IConsoleManager::Get().FindConsoleVariable(TEXT("HostMigration.Debug.Overlay"));
			ASSERT_NE(Variable, nullptr);
			UHostMigrationBlueprintLibrary::SetDebugOverlayVisible(true);
			// Showing writes 1 and hiding writes -1, not 0, so hiding stays distinct from the
			// value 0.
			EXPECT_EQ(Variable->GetString(), TEXT("1"));
			UHostMigrationBlueprintLibrary::SetDebugOverlayVisible(false);
			EXPECT_EQ(Variable->GetString(), TEXT("-1"));
			// Ends on 0, which the switch itself writes in neither direction, so neither choice
			// outlasts the test.
			Variable->Set(TEXT("0"));
		});
}
