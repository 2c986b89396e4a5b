// The subsystem's spine: which adapter it starts with, staying inert when switched off, its
// status texts, the travel queue, failing, the host's heartbeats and the players it keeps.
#include "Engine/Engine.h"
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/GameSession.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "GameMapsSettings.h"
#include "HostMigrationAdapter_Null.h"
#include "HostMigrationAdapter_TestLobby.h"
#include "HostMigrationCluster.h"
#include "HostMigrationSettings.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "HostMigrationTestTypes.h"
#include "MigrationIdComponent.h"

#include <gtest/gtest.h>

namespace
{
	// One row of the adapter table. The cluster is started with the row's settings and engine
	// configuration, and the class that comes out is compared with AdapterClass. A null Warning is
	// a strict expectation: the host may then log no Warning whatever in LogHostMigration, not
	// merely none about adapters.
	struct FAdapterChoice
	{
		// Becomes the suffix of the test's name, so it has to be unique in the table and made of
		// letters, digits or underscores; gtest rejects anything else.
		const char* Name;
		const TCHAR* Settings;
		const TCHAR* EngineIni;
		// Compared with UClass::GetName(), so it is written without the U prefix and without the
		// /Script/ path.
		const TCHAR* AdapterClass;
		/** A Warning the start logs, or null for none. */
		const TCHAR* Warning;
	};

	class AdapterChoice : public ::testing::TestWithParam<FAdapterChoice>
	{
	};

	// Both definitions keep the IP driver as the fallback and name the platform's driver first.
	// The Steam row expects the message to quote DriverClassName, so it is the configured first
	// choice that decides the warning, not the fallback. The leading + adds the entry to the array
	// instead of replacing it.
	const TCHAR* const SteamDriver = TEXT("[/Script/Engine.GameEngine]\n+NetDriverDefinitions=(DefName=\"GameNetDriver\",DriverClassName=\"/Script/SteamSockets.SteamSocketsNetDriver\",DriverClassNameFallback=\"/Script/OnlineSubsystemUtils.IpNetDriver\")\n");
	const TCHAR* const EOSDriver = TEXT("[/Script/Engine.GameEngine]\n+NetDriverDefinitions=(DefName=\"GameNetDriver\",DriverClassName=\"/Script/SocketSubsystemEOS.NetDriverEOS\",DriverClassNameFallback=\"/Script/OnlineSubsystemUtils.IpNetDriver\")\n");
}

TEST_P(AdapterChoice, TheConfiguredAdapterOrTheServicesOrNull)
{
	const FAdapterChoice& Case = GetParam();
	// No clients are needed, since the adapter is chosen when the host's subsystem starts. The
	// test lobby is switched off here so that the row's own settings decide; the Unset row could
	// not end on the Null adapter otherwise.
	FHostMigrationCluster Cluster(0, Case.Settings, /*bTestLobby*/ false, 11, Case.EngineIni);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Cluster.Host());
	ASSERT_NE(Found->GetAdapter(), nullptr);
	EXPECT_EQ(Found->GetAdapter()->GetClass()->GetName(), Case.AdapterClass);
	EXPECT_TRUE(Cluster.Host().LogContains(FString::Printf(TEXT("Host migration enabled, adapter %s"), Case.AdapterClass)));
	// Collects each Warning of the category, whatever it is about. A new Warning logged during a
	// normal start therefore breaks the rows that expect none, and the rows that expect exactly
	// one. The abstract class and the class that is no adapter fall back to Null without such a
	// line, unlike the path that cannot be loaded.
	const TArray<FString> Warnings = Cluster.Host().GetLogLines(TEXT("LogHostMigration")).FilterByPredicate([](const FString& Line) { return Line.Contains(TEXT(": Warning: ")); });
	if (Case.Warning == nullptr)
	{
		EXPECT_TRUE(Warnings.IsEmpty()) << (Warnings.IsEmpty() ? "" : *Warnings[0]);
	}
	else
	{
		// Has to stop the test when the count is wrong, because the next line reads element 0.
		ASSERT_EQ(Warnings.Num(), 1);
		// A part of the line is enough. The EOS driver row uses this and gives only the advice at
		// the end of the message.
		EXPECT_TRUE(Warnings[0].Contains(Case.Warning)) << *Warnings[0];
	}
	EXPECT_FALSE(Cluster.Host().LogContains(TEXT("Adapter Class not set")));
}

INSTANTIATE_TEST_SUITE_P(Cases, AdapterChoice,
	::testing::Values(FAdapterChoice{ "Unset", TEXT(""), TEXT(""), TEXT("HostMigrationAdapter_Null"), nullptr },
		FAdapterChoice{ "Configured", TEXT("AdapterClass=/Script/HostMigrationCoreTests.HostMigrationAdapter_TestLobby"), TEXT(""), TEXT("HostMigrationAdapter_TestLobby"), nullptr },
		FAdapterChoice{ "Abstract", TEXT("AdapterClass=/Script/HostMigrationCore.HostMigrationSessionAdapter"), TEXT(""), TEXT("HostMigrationAdapter_Null"), nullptr },
		FAdapterChoice{ "NotAnAdapter", TEXT("AdapterClass=/Script/Engine.Actor"), TEXT(""), TEXT("HostMigrationAdapter_Null"), nullptr },
		FAdapterChoice{ "NotLoadable", TEXT("AdapterClass=/Script/Nowhere.NoSuchAdapter"), TEXT(""), TEXT("HostMigrationAdapter_Null"),
			TEXT("The host migration setting AdapterClass is '/Script/Nowhere.NoSuchAdapter', which cannot work; using the default None") },
		FAdapterChoice{ "SteamCoreWithoutItsAdapter", TEXT(""), TEXT("[OnlineSubsystem]\nDefaultPlatformService=steamcore\n"), TEXT("HostMigrationAdapter_Null"), nullptr },
		FAdapterChoice{ "EOSWithoutItsAdapter", TEXT(""), TEXT("[OnlineSubsystem]\nDefaultPlatformService=EOS\n"), TEXT("HostMigrationAdapter_Null"), nullptr },
		FAdapterChoice{ "TandemoraWithoutItsAdapter", TEXT(""), TEXT("[OnlineSubsystem]\nDefaultPlatformService=Tandemora\n"), TEXT("HostMigrationAdapter_Null"),
			TEXT("DefaultPlatformService is Tandemora but the host migration adapter is Null. Set Project Settings > Plugins > Host Migration > Adapter Class to Tandemora Lobby") },
		FAdapterChoice{ "SteamGameNetDriver", TEXT(""), SteamDriver, TEXT("HostMigrationAdapter_Null"),
			TEXT("The game net driver is /Script/SteamSockets.SteamSocketsNetDriver but the host migration adapter is Null. Set Project Settings > Plugins > Host Migration > Adapter Class to Steam Lobby") },
		FAdapterChoice{ "EOSGameNetDriver", TEXT(""), EOSDriver, TEXT("HostMigrationAdapter_Null"), TEXT("Adapter Class to EOS Lobby") },
		// The warning is for a Null adapter only.
		FAdapterChoice{ "SteamDriverWithALobbyAdapter", TEXT("AdapterClass=/Script/HostMigrationCoreTests.HostMigrationAdapter_TestLobby"), SteamDriver,
			TEXT("HostMigrationAdapter_TestLobby"), nullptr }),
	[](const ::testing::TestParamInfo<FAdapterChoice>& Info) { return std::string(Info.param.Name); });

TEST(HostMigrationSubsystem, SwitchedOffItStaysInertThroughALostHost)
{
	FHostMigrationCluster Cluster(1, TEXT("bEnabled=False"));
	Cluster.Join(Cluster.Client(0));
	// Simulated seconds, which give the client time to connect and the host time to do periodic
	// work if it wrongly had any. The assertion that follows proves the client really was in the
	// match; without it, losing the host would show nothing.
	Cluster.Sim().RunFor(7.0);
	ASSERT_NE(Cluster.HostControllerOf(Cluster.Client(0)), nullptr);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Cluster.Client(0));
	EXPECT_EQ(Found->GetAdapter(), nullptr);
	// Still -1 after seven seconds of hosting with a player connected, so the host's sequence has
	// not begun.
	EXPECT_EQ(Cluster.Subsystem(Cluster.Host())->GetCurrentSequence(), -1);
	Cluster.Sim().CrashProcess(Cluster.Host());
	// Long enough for the client to notice that the host is gone. Its state must stay Running and
	// its log category empty, which also rules out the "Host migration enabled" line of a normal
	// start.
	Cluster.Sim().RunFor(40.0);
	EXPECT_EQ(Found->GetState(), EHostMigrationState::Running);
	// Cluster.On runs the lambda as the given process. Code that depends on which process is
	// current, such as WorldOf() with no argument or the settings' default object, has to go
	// through it.
	EXPECT_TRUE(Cluster.On(Cluster.Client(0), [&] { return Found->GetStatusText().IsEmpty(); }));
	EXPECT_TRUE(Cluster.Client(0).GetLogLines(TEXT("LogHostMigration")).IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// States and their texts
// ---------------------------------------------------------------------------------------------

TEST(HostMigrationSubsystem, EveryStateHasItsTextAndAChangeIsRaisedOnce)
{
	FHostMigrationCluster Cluster(0);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Cluster.Host());
	// The order of the rows matters. The subsystem starts in Running, so the first row must be
	// another state to count as a change, and Failed has to come right before Running for the
	// transitions checked after the loop. Running directly after Failed expects an empty text: a
	// bare SetState(Failed) does not leave the lingering failure text that Fail does.
	const struct
	{
		EHostMigrationState State;
		const TCHAR* Text;
	} Cases[] = {
		{ EHostMigrationState::Electing, TEXT("The host left. Finding a new host") },
		{ EHostMigrationState::BecomingHost, TEXT("You are the new host. Loading the match") },
		{ EHostMigrationState::WaitingForHost, TEXT("Waiting for the new host") },
		{ EHostMigrationState::Reconnecting, TEXT("Connecting to the new host") },
		{ EHostMigrationState::GracePeriod, TEXT("Waiting for players to return (3 left)") },
		{ EHostMigrationState::RejoiningHost, TEXT("Connection lost. Reconnecting") },
		{ EHostMigrationState::Failed, TEXT("Could not continue the match") },
		{ EHostMigrationState::Running, TEXT("") },
	};
	// The grace period text counts the awaited players, so three empty entries give "(3 left)".
	// They stand for no real player and are taken out again at the end of the test.
	Found->GetMatchState().AwaitedPlayers.SetNum(3);
	Cluster.On(Cluster.Host(), [&]
		{
			for (const auto& Case : Cases)
			{
				const double Entered = Found->GetStateEnterTime();
				Found->SetState(Case.State);
				// Checked straight after SetState with no simulated time in between, so the text
				// has to follow the state at once and not wait for a tick.
				EXPECT_EQ(Found->GetStatusText().ToString(), Case.Text);
				// The same state again is no change.
				const int32 Lines = FLogHistory::Get().Lines(TEXT("LogHostMigration")).Num();
				// The log serves as the witness for a change: a real one writes a "State A -> B"
				// line. The count is taken after the first call, so if the repeated call passed
				// for a change, the number of lines would grow.
				Found->SetState(Case.State);
				EXPECT_EQ(FLogHistory::Get().Lines(TEXT("LogHostMigration")).Num(), Lines);
				(void)Entered;
			}
		});
	EXPECT_TRUE(Cluster.Host().LogContains(TEXT("State Running -> Electing")));
	EXPECT_TRUE(Cluster.Host().LogContains(TEXT("State Failed -> Running")));
	Found->GetMatchState().AwaitedPlayers.Empty();
}

TEST(HostMigrationSubsystem, FailEndsOnTheDefaultMapThenRunningAndTheTextOutlastsIt)
{
	FHostMigrationCluster Cluster(1);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	FSimProcess& Me = Cluster.Client(0);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Me);
	// Fail is called directly on a connected client, so the test covers the way out of a failure
	// whatever led to it. The state is Failed as soon as the call returns; the return to the
	// default map and to Running needs the simulation to run on.
	Cluster.On(Me, [&] { Found->Fail(TEXT("testing")); });
	EXPECT_EQ(Found->GetState(), EHostMigrationState::Failed);
	EXPECT_TRUE(Me.LogContains(TEXT("Host migration failed: testing")));
	// Waits for Running before looking at the map, because the state goes back only once the
	// travel is over. Two simulated seconds is the upper limit for the whole return.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Found->GetState() == EHostMigrationState::Running; }, 2.0)) << Cluster.Describe();
	EXPECT_EQ(Cluster.On(Me, [] { return UHostMigrationSubsystem::CurrentMapPath(FHostMigrationCluster::WorldOf()); }), FMapRegistry::EntryMapPath);
	// Back in Running, yet the failure text stays for FailedOverlaySeconds (4 s).
	const double Failed = Cluster.Sim().GetElapsed();
	EXPECT_EQ(Cluster.On(Me, [&] { return Found->GetStatusText().ToString(); }), TEXT("Could not continue the match"));
	// The clock value in Failed was taken on the return to Running, not when Fail was called. The
	// checks therefore fall 3.9 s and, after another 0.2 s, 4.1 s later, one on each side of the 4
	// s limit. Subtracting the time already gone keeps the first one at 3.9 s even if the calls in
	// between had moved the clock.
	Cluster.Sim().RunFor(3.9 - (Cluster.Sim().GetElapsed() - Failed));
	EXPECT_EQ(Cluster.On(Me, [&] { return Found->GetStatusText().ToString(); }), TEXT("Could not continue the match"));
	Cluster.Sim().RunFor(0.2);
	EXPECT_EQ(Cluster.On(Me, [&] { return Found->GetStatusText().ToString(); }), TEXT(""));
}

TEST(HostMigrationSubsystem, OfTwoTravelsQueuedInOneFrameOnlyTheSecondIsMade)
{
	const TCHAR* const Other = TEXT("/Game/Maps/MigrationOther");
	// The registry is shared by the whole test program, so the map is registered before the travel
	// needs it and unregistered at the end, leaving nothing behind for other tests.
	FMapRegistry::Get().Register(Other, FMapDefinition());
	FHostMigrationCluster Cluster(0);
	UHostMigrationSubsystem* Found = Cluster.Subsystem(Cluster.Host());
	Cluster.On(Cluster.Host(), [&]
		{
			// Both calls are made inside one On, with no tick between them. The queue holds a
			// single URL, so the second call replaces the first.
			Found->QueueTravel(FMapRegistry::EntryMapPath);
			Found->QueueTravel(Other);
		});
	Cluster.Sim().RunFor(0.5);
	EXPECT_EQ(Cluster.On(Cluster.Host(), [] { return UHostMigrationSubsystem::CurrentMapPath(FHostMigrationCluster::WorldOf()); }), Other);
	EXPECT_TRUE(Found->GetQueuedTravelURL().IsEmpty());
	// Ending on the right map is not proof enough: two travels made one after the other would end
	// there too. That no load of the Entry map was logged shows the first travel was dropped
	// before it began.
	EXPECT_FALSE(Cluster.Host().LogContains(TEXT("LoadMap: /Engine/Maps/Entry")));
	FMapRegistry::Get().Unregister(Other);
}

// ---------------------------------------------------------------------------------------------
// Hosting
// ---------------------------------------------------------------------------------------------

TEST(HostMigrationSubsystem, HeartbeatsGoOutAtLeastFiveSecondsApartOnTheHostTick)
{
	// Heartbeats are sent from the host tick, which comes every SnapshotInterval seconds, and at
	// least 5 s must have passed since the last beat. With 3 s, the tick at 3 s is too early and
	// the one at 6 s sends, so beats are 6 s apart; with 10 s, each tick is late enough and they
	// are 10 s apart.
	for (const auto& Case : { std::pair<const TCHAR*, double>{ TEXT("SnapshotInterval=3"), 6.0 }, std::pair<const TCHAR*, double>{ TEXT("SnapshotInterval=10"), 10.0 } })
	{
		FHostMigrationCluster Cluster(1, Case.first);
		ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
		Cluster.Sim().RunFor(40.0);
		const TArray<double> Times = Cluster.Adapter(Cluster.Host())->TimesOf(TEXT("PublishHeartbeat"));
		// The first beat comes with the start of hosting, the rest from the ticks.
		ASSERT_GE(Times.Num(), 4) << *FString(Case.first);
		// Starts at 2 so that the first gap compared lies between two beats sent from ticks. The
		// gap from beat 0 to beat 1 begins at the start of hosting, which need not line up with a
		// tick. At least four beats are demanded above, so no fewer than two gaps are compared.
		for (int32 Index = 2; Index < Times.Num(); ++Index)
		{
			EXPECT_NEAR(Times[Index] - Times[Index - 1], Case.second, 0.05) << *FString(Case.first) << " beat " << Index;
		}
		// The counter must have moved once for each published beat, with no beat sent without
		// counting and none counted without sending.
		EXPECT_EQ(Cluster.Subsystem(Cluster.Host())->GetHeartbeatCounter(), Times.Num());
	}
}

TEST(HostMigrationSubsystem, HostingAnnouncesTheRemotePlayersAsTheyChange)
{
	FHostMigrationCluster Cluster(2);
	// The clients join one at a time, four seconds apart, so that each arrival is a change of its
	// own. Joined together, they could be announced in one step from 0 to 2.
	Cluster.Join(Cluster.Client(0));
	Cluster.Sim().RunFor(4.0);
	Cluster.Join(Cluster.Client(1));
	Cluster.Sim().RunFor(4.0);
	const TArray<FString>& Calls = Cluster.Adapter(Cluster.Host())->Calls;
	// Each start of hosting (the start map loads twice here) announces no players; then one per change.
	TArray<FString> Ready = Calls.FilterByPredicate([](const FString& Call) { return Call.StartsWith(TEXT("PublishHostReady")); });
	// Last(n) counts back from the end, so Last(2) needs at least three entries. Reading from the
	// end also leaves the test independent of how often hosting started before the first player
	// came.
	ASSERT_GE(Ready.Num(), 3);
	EXPECT_EQ(Ready.Last(2), TEXT("PublishHostReady 0 0"));
	EXPECT_EQ(Ready.Last(1), TEXT("PublishHostReady 0 1"));
	EXPECT_EQ(Ready.Last(0), TEXT("PublishHostReady 0 2"));
	EXPECT_TRUE(Cluster.Subsystem(Cluster.Host())->IsHosting());
	// Clients learn the host from its info.
	EXPECT_EQ(Cluster.Subsystem(Cluster.Client(0))->GetHostAddress(), Cluster.HostAddress());
	EXPECT_EQ(Cluster.Subsystem(Cluster.Client(0))->GetKnownHostId().ToString(), TEXT("Host"));
}

// ---------------------------------------------------------------------------------------------
// Players who leave
// ---------------------------------------------------------------------------------------------

namespace
{
	// One way of leaving and what the host must still have afterwards. In these rows the pawn is
	// found in one place at most: in the world, or saved in the player's record.
	struct FLeaveCase
	{
		const char* Name;
		// Empty means the default settings. The DroppedKeepInWorld row has no line here, so it
		// relies on KeepInWorld being the default of LeavingPlayerPawn.
		const TCHAR* Settings;
		/** The host kicks the player (its connection stays up), else the client's process crashes. */
		bool bKicked;
		// The expected number of inactive players, 0 or 1, since a single client leaves.
		int32 Kept;
		/** The left pawn: kept in the world, or its record kept with the player. */
		bool bPawnInWorld;
		bool bPawnRecordKept;
	};

	class PlayerLeaves : public ::testing::TestWithParam<FLeaveCase>
	{
	};

	// Looks the pawn up by its migration id, because a pointer taken before the player left may be
	// dangling by now. A pawn already being destroyed counts as gone. The lambda states its return
	// type because it returns both a pawn pointer and nullptr, from which no common type could be
	// deduced.
	APawn* FindPawnById(FHostMigrationCluster& Cluster, const FGuid& Id)
	{
		return Cluster.On(Cluster.Host(), [&]() -> APawn*
			{
				for (TActorIterator<APawn> It(FHostMigrationCluster::WorldOf()); It; ++It)
				{
					if (!It->IsActorBeingDestroyed() && UMigrationIdComponent::GetIdForActor(*It) == Id)
					{
						return *It;
					}
				}
				return nullptr;
			});
	}
}

TEST_P(PlayerLeaves, TheHostKeepsWhatThePolicySaysForAsLongAsTheTimeout)
{
	const FLeaveCase& Case = GetParam();
	FHostMigrationCluster Cluster(2, Case.Settings);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	// The controller and its pawn's id are read while the player is still connected; afterwards
	// both objects may be gone, and the id is what the later checks search for.
	APlayerController* Leaving = Cluster.HostControllerOf(Cluster.Client(0));
	ASSERT_NE(Leaving->GetPawn(), nullptr);
	const FGuid PawnId = UMigrationIdComponent::GetIdForActor(Leaving->GetPawn());
	ASSERT_TRUE(PawnId.IsValid());
	if (Case.bKicked)
	{
		Cluster.On(Cluster.Host(), [&] { FHostMigrationCluster::WorldOf()->GetAuthGameMode()->GameSession->KickPlayer(Leaving, FText::FromString(TEXT("bye"))); });
	}
	else
	{
		Cluster.Sim().CrashProcess(Cluster.Client(0));
	}
	// A kick and a crash both end with the host having no controller for the client, but a crashed
	// process says no goodbye: the host notices only when the connection times out. Hence the long
	// limit of 90 simulated seconds.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.HostControllerOf(Cluster.Client(0)) == nullptr; }, 90.0)) << Cluster.Describe();
	Cluster.Sim().RunFor(0.5);
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	EXPECT_EQ(Host->GetNumInactivePlayers(), Case.Kept);
	if (Case.bKicked)
	{
		EXPECT_TRUE(Cluster.Host().LogContains(TEXT("Client1 was removed by the host; not keeping their state")));
	}
	// The map is keyed by the lower-case player id, whereas the log lines write Client1.
	const FHostMigrationInactivePlayer* Kept = Host->GetMatchState().InactivePlayers.Find(TEXT("client1"));
	EXPECT_EQ(Kept != nullptr, Case.Kept == 1);
	EXPECT_EQ(FindPawnById(Cluster, PawnId) != nullptr, Case.bPawnInWorld);
	if (Kept != nullptr)
	{
		// With Destroy the pawn went before the logout, and no id is kept for it.
		EXPECT_EQ(Kept->Record.PawnId, Case.bPawnInWorld || Case.bPawnRecordKept ? PawnId : FGuid());
		// Only RespawnOnRejoin saves the pawn as data. With KeepInWorld the pawn itself is still
		// in the world, so the record has its id but no saved actor.
		EXPECT_EQ(Kept->Record.SavedActors.Num(), Case.bPawnRecordKept ? 1 : 0);
		// None of the rows that keep a player set a timeout, so this is the default of 300 s.
		// About half a second has passed since the logout, which leaves roughly 299.5. ExpiresAt
		// is measured on the host's clock, so the current time has to be read in the host's
		// process.
		EXPECT_NEAR(Kept->ExpiresAt - Cluster.On(Cluster.Host(), [] { return FPlatformTime::Seconds(); }), 300.0, 30.0);
	}
}

// The values after the settings are kicked, kept, pawn in the world and pawn saved in the record.
// TimeoutZero shows that the timeout outranks the pawn policy: the policy is still KeepInWorld,
// but with nobody kept the pawn goes as well.
INSTANTIATE_TEST_SUITE_P(Cases, PlayerLeaves,
	::testing::Values(FLeaveCase{ "Kicked", TEXT(""), true, 0, false, false }, FLeaveCase{ "DroppedKeepInWorld", TEXT(""), false, 1, true, false },
		FLeaveCase{ "DroppedRespawnOnRejoin", TEXT("LeavingPlayerPawn=RespawnOnRejoin"), false, 1, false, true },
		FLeaveCase{ "DroppedDestroy", TEXT("LeavingPlayerPawn=Destroy"), false, 1, false, false },
		FLeaveCase{ "TimeoutZero", TEXT("InactivePlayerTimeout=0"), false, 0, false, false }),
	[](const ::testing::TestParamInfo<FLeaveCase>& Info) { return std::string(Info.param.Name); });

TEST(HostMigrationSubsystem, AnExpiredPlayerIsDroppedWithThePawnNobodyControls)
{
	FHostMigrationCluster Cluster(2, TEXT("InactivePlayerTimeout=20"));
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	const FGuid PawnId = UMigrationIdComponent::GetIdForActor(Cluster.HostControllerOf(Cluster.Client(0))->GetPawn());
	Cluster.Sim().CrashProcess(Cluster.Client(0));
	// First the crash has to be noticed, which takes as long as the connection's time-out, and
	// only then do the 20 s of keeping begin. The second wait allows 25 s, a little more than the
	// timeout. In between, the pawn must still be in the world, or its absence at the end would
	// prove nothing.
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Subsystem(Cluster.Host())->GetNumInactivePlayers() == 1; }, 90.0)) << Cluster.Describe();
	ASSERT_NE(FindPawnById(Cluster, PawnId), nullptr);
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Subsystem(Cluster.Host())->GetNumInactivePlayers() == 0; }, 25.0)) << Cluster.Describe();
	EXPECT_TRUE(Cluster.Host().LogContains(TEXT("Dropped inactive player Client1")));
	Cluster.Sim().RunFor(0.1);
	EXPECT_EQ(FindPawnById(Cluster, PawnId), nullptr);
}

TEST(HostMigrationSubsystem, AMapLoadOnTheHostLeavesAKeptPlayerNothingOfTheOldMap)
{
	FHostMigrationCluster Cluster(1);
	ASSERT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
	const FGuid PawnId = UMigrationIdComponent::GetIdForActor(Cluster.HostControllerOf(Cluster.Client(0))->GetPawn());
	Cluster.Sim().CrashProcess(Cluster.Client(0));
	UHostMigrationSubsystem* Host = Cluster.Subsystem(Cluster.Host());
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Host->GetNumInactivePlayers() == 1; }, 90.0)) << Cluster.Describe();
	// As a grace period ends: the player left owning actors of this map (a placed one among them).
	FHostMigrationInactivePlayer& Kept = Cluster.State(Cluster.Host()).InactivePlayers.FindChecked(TEXT("client1"));
	// Ids are planted here instead of playing through a grace period. The first is derived from
	// the map's path and the actor's name, so loading the same map again would give the new door
	// the same id; it must be forgotten all the same. The second is an arbitrary id, as for an
	// actor spawned during play.
	Kept.OwnedActorIds = { UMigrationIdComponent::MakeStableId(FHostMigrationCluster::MapPath, TEXT("Door_1")), FGuid(5, 6, 7, 8) };
	// Makes sure there is a pawn id to lose, or finding none after the load would mean nothing.
	ASSERT_TRUE(Kept.Record.PawnId == PawnId);

	// Loads the same map again, as a listen server. SetClientTravel only notes the URL and the
	// load follows on a later tick, so the test waits for its log line.
	Cluster.On(Cluster.Host(), [] { GEngine->SetClientTravel(FHostMigrationCluster::WorldOf(), *FString::Printf(TEXT("%s?listen"), FHostMigrationCluster::MapPath), TRAVEL_Absolute); });
	ASSERT_TRUE(Cluster.Sim().RunUntil([&] { return Cluster.Host().CountLogLines(*FString::Printf(TEXT("LoadMap: %s?listen"), FHostMigrationCluster::MapPath)) >= 2; }, 10.0))
		<< Cluster.Describe();
	Cluster.Sim().RunFor(0.5);
	ASSERT_EQ(Host->GetNumInactivePlayers(), 1) << "the player's own state stays for their return";
	// Looked up afresh, since the reference taken before the travel may no longer point at the
	// entry.
	const FHostMigrationInactivePlayer& After = Host->GetMatchState().InactivePlayers.FindChecked(TEXT("client1"));
	EXPECT_FALSE(After.Record.PawnId.IsValid());
	EXPECT_TRUE(After.Record.SavedActors.IsEmpty());
	EXPECT_TRUE(After.OwnedActorIds.IsEmpty());
}

TEST(HostMigrationSubsystem, AtTheStartASettingThatCannotWorkIsReplacedByItsDefaultWithAWarningNamingIt)
{
	// Has to be declared before the table and outlive it, because one row keeps a pointer to this
	// string's characters.
	const FString WaitOnThePlayedMap = FString::Printf(TEXT("ClientWaitMap=%s"), FHostMigrationCluster::MapPath);
	const struct
	{
		// Handed to the cluster unchanged as its settings, in the form Key=Value.
		const TCHAR* Line;
		/** The key's value once the subsystem has started, as the configuration would write it. */
		TFunction<FString(const UHostMigrationSettings&)> Read;
		// Enums are compared by number: 1 is KeepInWorld for LeavingPlayerPawn and TopRight for
		// DebugOverlayCorner, while the warning gives the name. An unset map likewise reads as an
		// empty text here but appears as None in the warning.
		const TCHAR* After;
		/** The Warning, or null when the value can work and stays. */
		const TCHAR* Warning;
	} Cases[] = {
		// A grace period that never ends, a candidate waited for for ever, a tick every frame.
		{ TEXT("ReconnectGracePeriod=nan"), [](const UHostMigrationSettings& S) { return FString::Printf(TEXT("%g"), S.ReconnectGracePeriod); }, TEXT("30"),
			TEXT("The host migration setting ReconnectGracePeriod is 'nan', which cannot work; using the default 30") },
		{ TEXT("CandidateTimeout=nan"), [](const UHostMigrationSettings& S) { return FString::Printf(TEXT("%g"), S.CandidateTimeout); }, TEXT("12"),
			TEXT("The host migration setting CandidateTimeout is 'nan', which cannot work; using the default 12") },
		{ TEXT("CandidateTimeout=0"), [](const UHostMigrationSettings& S) { return FString::Printf(TEXT("%g"), S.CandidateTimeout); }, TEXT("12"),
			TEXT("The host migration setting CandidateTimeout is '0', which cannot work; using the default 12") },
		{ TEXT("SnapshotInterval=-1"), [](const UHostMigrationSettings& S) { return FString::Printf(TEXT("%g"), S.SnapshotInterval); }, TEXT("3"),
			TEXT("The host migration setting SnapshotInterval is '-1', which cannot work; using the default 3") },
		{ TEXT("RejoinTimeout=1e999"), [](const UHostMigrationSettings& S) { return FString::Printf(TEXT("%g"), S.RejoinTimeout); }, TEXT("20"),
			TEXT("The host migration setting RejoinTimeout is 'inf', which cannot work; using the default 20") },
		{ TEXT("GameReadyTimeout=nan"), [](const UHostMigrationSettings& S) { return FString::Printf(TEXT("%g"), S.GameReadyTimeout); }, TEXT("30"),
			TEXT("The host migration setting GameReadyTimeout is 'nan', which cannot work; using the default 30") },
		{ TEXT("MaxSnapshotBytes=0"), [](const UHostMigrationSettings& S) { return FString::FromInt(S.MaxSnapshotBytes); }, TEXT("524288"),
			TEXT("The host migration setting MaxSnapshotBytes is '0', which cannot work; using the default 524288") },
		{ TEXT("LeavingPlayerPawn=7"), [](const UHostMigrationSettings& S) { return FString::FromInt((int32)S.LeavingPlayerPawn); }, TEXT("1"),
			TEXT("The host migration setting LeavingPlayerPawn is '7', which cannot work; using the default KeepInWorld") },
		// Numbers past the enum's byte that would wrap into Destroy and BottomLeft, and a name it does not have.
		{ TEXT("LeavingPlayerPawn=256"), [](const UHostMigrationSettings& S) { return FString::FromInt((int32)S.LeavingPlayerPawn); }, TEXT("1"),
			TEXT("The host migration setting LeavingPlayerPawn is '256', which cannot work; using the default KeepInWorld") },
		{ TEXT("DebugOverlayCorner=258"), [](const UHostMigrationSettings& S) { return FString::FromInt((int32)S.DebugOverlayCorner); }, TEXT("1"),
			TEXT("The host migration setting DebugOverlayCorner is '258', which cannot work; using the default TopRight") },
		{ TEXT("LeavingPlayerPawn=Vanish"), [](const UHostMigrationSettings& S) { return FString::FromInt((int32)S.LeavingPlayerPawn); }, TEXT("1"),
			TEXT("The host migration setting LeavingPlayerPawn is 'Vanish', which cannot work; using the default KeepInWorld") },
		// An attempt with no time-out waits on a host that never answers for ever.
		{ TEXT("ConnectAttemptTimeout=0"), [](const UHostMigrationSettings& S) { return FString::Printf(TEXT("%g"), S.ConnectAttemptTimeout); }, TEXT("30"),
			TEXT("The host migration setting ConnectAttemptTimeout is '0', which cannot work; using the default 30") },
		{ TEXT("ConnectAttemptTimeout=-2"), [](const UHostMigrationSettings& S) { return FString::Printf(TEXT("%g"), S.ConnectAttemptTimeout); }, TEXT("30"),
			TEXT("The host migration setting ConnectAttemptTimeout is '-2', which cannot work; using the default 30") },
		// The waiting players' travel to a map that does not exist would fail.
		{ TEXT("ClientWaitMap=/Game/Maps/Nowhere.Nowhere"), [](const UHostMigrationSettings& S) { return S.ClientWaitMap.ToString(); }, TEXT(""),
			TEXT("The host migration setting ClientWaitMap is '/Game/Maps/Nowhere.Nowhere', which cannot work; using the default None") },
		// The new host's map would load as no server: every migration would fail.
		{ TEXT("ListenOptions="), [](const UHostMigrationSettings& S) { return S.ListenOptions; }, TEXT("listen"),
			TEXT("The host migration setting ListenOptions is '', which cannot work; using the default listen") },
		{ TEXT("ListenOptions=bIsLanMatch=1"), [](const UHostMigrationSettings& S) { return S.ListenOptions; }, TEXT("listen"),
			TEXT("The host migration setting ListenOptions is 'bIsLanMatch=1', which cannot work; using the default listen") },
		// Values that work are left as they are: rejoining and keeping players switched off, 1-byte chunks.
		{ TEXT("RejoinTimeout=0"), [](const UHostMigrationSettings& S) { return FString::Printf(TEXT("%g"), S.RejoinTimeout); }, TEXT("0"), nullptr },
		{ TEXT("InactivePlayerTimeout=-5"), [](const UHostMigrationSettings& S) { return FString::Printf(TEXT("%g"), S.InactivePlayerTimeout); }, TEXT("-5"), nullptr },
		{ TEXT("ChunkSize=0"), [](const UHostMigrationSettings& S) { return FString::FromInt(S.ChunkSize); }, TEXT("0"), nullptr },
		{ TEXT("ListenOptions=listen?bIsLanMatch=1"), [](const UHostMigrationSettings& S) { return S.ListenOptions; }, TEXT("listen?bIsLanMatch=1"), nullptr },
		{ TEXT("ConnectAttemptTimeout=0.5"), [](const UHostMigrationSettings& S) { return FString::Printf(TEXT("%g"), S.ConnectAttemptTimeout); }, TEXT("0.5"), nullptr },
		{ TEXT("LeavingPlayerPawn=2"), [](const UHostMigrationSettings& S) { return FString::FromInt((int32)S.LeavingPlayerPawn); }, TEXT("2"), nullptr },
		{ *WaitOnThePlayedMap, [](const UHostMigrationSettings& S) { return S.ClientWaitMap.GetLongPackageName(); },
			FHostMigrationCluster::MapPath, nullptr },
	};
	// The defaults the replacements must be: a host started without any of these lines.
	TArray<FString> Defaults;
	{
		// Lives in its own block, so this cluster is gone before the loop below starts its own.
		// Defaults gets one entry per row, in the table's order, and is read later by the same
		// index.
		FHostMigrationCluster Plain(0);
		for (const auto& Case : Cases)
		{
			Defaults.Add(Plain.On(Plain.Host(), [&] { return Case.Read(*GetDefault<UHostMigrationSettings>()); }));
		}
	}
	for (int32 Index = 0; Index < (int32)UE_ARRAY_COUNT(Cases); ++Index)
	{
		const auto& Case = Cases[Index];
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Line));
		// A new cluster for each row, because the settings are checked when the subsystem starts.
		FHostMigrationCluster Cluster(0, Case.Line);
		EXPECT_EQ(Cluster.On(Cluster.Host(), [&] { return Case.Read(*GetDefault<UHostMigrationSettings>()); }), FString(Case.After));
		if (Case.Warning != nullptr)
		{
			// Ties the expected value to the real default, so that a changed default fails here
			// with a clear message. Rows without a warning are left out, since their value may
			// well differ: RejoinTimeout=0 stays 0 while its default is 20.
			EXPECT_EQ(Defaults[Index], FString(Case.After)) << "the default";
		}
		// Counts the wording that the replacement warnings share, so a second setting replaced by
		// mistake in the same start makes the count 2 and fails the row.
		const int32 Warnings = Cluster.Host().CountLogLines(TEXT("which cannot work; using the default"));
		if (Case.Warning != nullptr)
		{
			EXPECT_EQ(Warnings, 1);
			EXPECT_TRUE(Cluster.Host().LogContains(Case.Warning)) << TCHAR_TO_UTF8(Case.Warning);
		}
		else
		{
			EXPECT_EQ(Warnings, 0);
		}
	}
}
