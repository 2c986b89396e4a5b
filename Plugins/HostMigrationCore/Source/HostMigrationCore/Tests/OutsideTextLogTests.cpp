// Text that the old host, another player or the host's failure chose, walked through every
// host-migration log line that shows it: the class paths, map and match state of a saved snapshot,
// the player keys of the successor list, of announcements and of the players kept, returning or
// removed, and the host's failure text and reason for removing a player. Each line shows the text escaped and cut to its
// bound: it starts no line of its own, moves no terminal, reorders nothing a reader sees and cannot
// fill the log.
#include "HostMigrationCluster.h"

#include "Engine/Engine.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/World.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HostMigrationMemberKeys.h"
#include "HostMigrationRecordFactory.h"
#include "HostMigrationSubsystem.h"
#include "HostMigrationSubsystemState.h"
#include "HostMigrationTestCrate.h"
#include "MigrationIdComponent.h"
#include "HostileLogText.h"
#include "Logging/LogCapture.h"
#include "Templates/Function.h"

#include <gtest/gtest.h>

namespace
{
	/** A listen server and one client holding the host's state. */
	struct FSyncedPair
	{
		FHostMigrationCluster Cluster;
		explicit FSyncedPair(const FString& Settings = FString())
			: Cluster(1, Settings)
		{
			EXPECT_TRUE(Cluster.JoinAll()) << Cluster.Describe();
			EXPECT_TRUE(Cluster.RunUntilSynced(10.0)) << Cluster.Describe();
		}
		FSimProcess& Host() { return Cluster.Host(); }
		FSimProcess& Client() { return Cluster.Client(0); }
	};

	// --- The old host's snapshot, on the player that takes over -----------------------------------

	TArray<FString> SpawningARecordOfAnUnknownClass(const FString& Text)
	{
		FSyncedPair Pair;
		Pair.Cluster.On(Pair.Host(), [&]
			{
				FMigratedActorRecord Record;
				Record.Id = HostMigrationTest::MakeId(1);
				Record.ClassPath = Text;
				EXPECT_EQ(FHostMigrationCluster::SubsystemOf()->SpawnFromRecord(FHostMigrationCluster::WorldOf(), Record), nullptr);
			});
		return Pair.Host().GetLogLines();
	}

	TArray<FString> RestoringASavedPawnOfAnotherClass(const FString& Text)
	{
		FSyncedPair Pair;
		Pair.Cluster.On(Pair.Host(), [&]
			{
				UWorld* World = FHostMigrationCluster::WorldOf();
				APawn* GamePawn = World->SpawnActor<APawn>();
				FMigratedPlayerRecord Player;
				Player.NetId = HostMigrationTest::MakeNetId(TEXT("Returning"));
				FMigratedActorRecord Saved;
				Saved.Id = HostMigrationTest::MakeId(2);
				Saved.ClassPath = Text;
				Player.SavedActors.Add(Saved);
				EXPECT_FALSE(FHostMigrationCluster::SubsystemOf()->RestoreIntoPawn(World, GamePawn, Player));
			});
		return Pair.Host().GetLogLines();
	}

	TArray<FString> LinkingAControllerOfAnUnknownClass(const FString& Text)
	{
		FSyncedPair Pair;
		Pair.Cluster.On(Pair.Host(), [&]
			{
				UWorld* World = FHostMigrationCluster::WorldOf();
				FMigratedActorRecord Record;
				Record.Id = HostMigrationTest::MakeId(4);
				Record.ControllerClassPath = Text;
				FHostMigrationCluster::SubsystemOf()->ApplyActorLinks(World, World->SpawnActor<APawn>(), Record, TMap<FGuid, AActor*>());
			});
		return Pair.Host().GetLogLines();
	}

	TArray<FString> ReattachingToAComponentNotThere(const FString& Text)
	{
		FSyncedPair Pair;
		Pair.Cluster.SpawnCrates(2, 32);
		Pair.Cluster.On(Pair.Host(), [&]
			{
				const TArray<ATestStreamCrate*> Crates = Pair.Cluster.HostCrates();
				FMigratedActorRecord Record;
				Record.Id = HostMigrationTest::MakeId(5);
				Record.AttachParentId = HostMigrationTest::MakeId(6);
				Record.AttachComponent = Text;
				TMap<FGuid, AActor*> Actors;
				Actors.Add(Record.AttachParentId, (AActor*)Crates[1]);
				FHostMigrationCluster::SubsystemOf()->ApplyActorLinks(FHostMigrationCluster::WorldOf(), (AActor*)Crates[0], Record, Actors);
			});
		return Pair.Host().GetLogLines();
	}

	/** The client takes over with the snapshot it holds, changed by Change first. */
	TArray<FString> TakingOverWith(const TFunction<void(FHostMigrationSnapshot&)>& Change, const FString& Settings = FString())
	{
		FSyncedPair Pair(Settings);
		UHostMigrationSubsystem* Subsystem = Pair.Cluster.Subsystem(Pair.Client());
		Change(Pair.Cluster.State(Pair.Client()).ReceivedSnapshot);
		Pair.Cluster.On(Pair.Client(), [&] { Subsystem->StartMigration(); });
		Pair.Cluster.Sim().RunFor(3.0);
		return Pair.Client().GetLogLines();
	}

	TArray<FString> TakingOverAnActorOfAnUnknownClass(const FString& Text)
	{
		return TakingOverWith([&](FHostMigrationSnapshot& Snapshot)
			{
				FMigratedActorRecord Record;
				Record.Id = HostMigrationTest::MakeId(3);
				Record.ClassPath = Text;
				Record.bSpawnedAtRuntime = true;
				Snapshot.Actors.Add(Record);
			});
	}

	TArray<FString> TakingOverTheMapOfTheSnapshot(const FString& Text)
	{
		return TakingOverWith([&](FHostMigrationSnapshot& Snapshot) { Snapshot.MapPath = Text; });
	}

	/** The new host's game mode keeps a match state, so the one the old host saved is applied. */
	TArray<FString> TakingOverTheMatchStateOfTheSnapshot(const FString& Text)
	{
		return TakingOverWith([&](FHostMigrationSnapshot& Snapshot) { Snapshot.MatchState = Text; }, TEXT("ListenOptions=listen?game=/Script/Engine.GameMode"));
	}

	// --- Losing the host ----------------------------------------------------------------------

	/** The client's game link reports Text as its loss of the host, after Prepare. */
	TArray<FString> HostLostWith(const FString& Text, const TFunction<void(FSyncedPair&)>& Prepare)
	{
		FSyncedPair Pair;
		Prepare(Pair);
		Pair.Cluster.On(Pair.Client(), [&]
			{
				UWorld* World = FHostMigrationCluster::WorldOf();
				GEngine->BroadcastNetworkFailure(World, World->GetNetDriver(), ENetworkFailure::ConnectionLost, Text);
			});
		return Pair.Client().GetLogLines();
	}

	TArray<FString> HostLostWhileInTheSession(const FString& Text)
	{
		return HostLostWith(Text, [](FSyncedPair&) {});
	}

	TArray<FString> HostLostAndGone(const FString& Text)
	{
		return HostLostWith(Text, [](FSyncedPair& Pair) { Pair.Cluster.Lobby().MemberQuit(TEXT("Host")); });
	}

	TArray<FString> HostLostWithASnapshotOfAnotherMap(const FString& Text)
	{
		return HostLostWith(TEXT("lost"), [&](FSyncedPair& Pair) { Pair.Cluster.State(Pair.Client()).ReceivedSnapshot.MapPath = Text; });
	}

	// --- Players' keys ------------------------------------------------------------------------

	TArray<FString> KeepingAPlayersState(const FString& Text)
	{
		FSyncedPair Pair;
		Pair.Cluster.On(Pair.Host(), [&]
			{
				UHostMigrationSubsystem* Subsystem = FHostMigrationCluster::SubsystemOf();
				FMigratedPlayerRecord Record;
				Record.NetId = HostMigrationTest::MakeNetId(Text);
				Subsystem->AddInactivePlayer(Record, 1.0f);
			});
		Pair.Cluster.Sim().RunFor(2.0);
		Pair.Cluster.On(Pair.Host(), [] { FHostMigrationCluster::SubsystemOf()->ExpireInactivePlayers(FHostMigrationCluster::WorldOf()); });
		return Pair.Host().GetLogLines();
	}

	/** A client claiming the id Text; Prepare runs on the host before it joins, and the host's log after. */
	TArray<FString> AClientClaiming(const FString& Text, const FString& Settings, const TFunction<void(FHostMigrationCluster&)>& Prepare,
		const TFunction<void(FHostMigrationCluster&)>& Then = [](FHostMigrationCluster&) {})
	{
		FHostMigrationCluster Cluster(1, Settings);
		Cluster.On(Cluster.Client(0), [&]
			{
				ULocalPlayer* Player = Cast<UGameEngine>(GEngine)->GameInstance->GetFirstGamePlayer();
				Player->SetCachedUniqueNetId(HostMigrationTest::MakeNetId(Text));
			});
		Prepare(Cluster);
		Cluster.Join(Cluster.Client(0));
		Cluster.Sim().RunFor(5.0);
		Then(Cluster);
		return Cluster.Host().GetLogLines();
	}

	/** The host keeps the state of a player of that id who had a pawn and owned a crate; the player returns. */
	TArray<FString> AKeptPlayerReturns(const FString& Text)
	{
		return AClientClaiming(Text, TEXT("bRestoreIntoGamePawn=True"), [&](FHostMigrationCluster& Cluster)
			{
				Cluster.SpawnCrates(1, 32);
				Cluster.On(Cluster.Host(), [&]
					{
						UHostMigrationSubsystem* Subsystem = FHostMigrationCluster::SubsystemOf();
						FMigratedPlayerRecord Record;
						Record.NetId = HostMigrationTest::MakeNetId(Text);
						Record.PawnId = HostMigrationTest::MakeId(8);
						Subsystem->AddInactivePlayer(Record, 300.0f);
						Subsystem->GetMatchState().InactivePlayers.FindChecked(Text).OwnedActorIds = { UMigrationIdComponent::GetIdForActor((AActor*)Cluster.HostCrates()[0]) };
					});
			});
	}

	/** The player of that id drops out of the match, leaving its pawn behind. */
	TArray<FString> APlayerDropsOut(const FString& Text)
	{
		return AClientClaiming(Text, FString(), [](FHostMigrationCluster&) {}, [](FHostMigrationCluster& Cluster)
			{
				Cluster.Sim().CrashProcess(Cluster.Client(0));
				Cluster.Sim().RunUntil([&] { return Cluster.Subsystem(Cluster.Host())->GetNumInactivePlayers() == 1; }, 90.0);
			});
	}

	/**
	 * The successor list names the player of Text first: Prepare changes the lobby before the
	 * election, and Then runs on the client as the election starts.
	 */
	TArray<FString> ElectingWithAStrangerFirst(const FString& Text, const TFunction<void(FSyncedPair&)>& Prepare,
		const TFunction<void(UHostMigrationSubsystem&)>& Then = [](UHostMigrationSubsystem&) {})
	{
		FSyncedPair Pair;
		Prepare(Pair);
		UHostMigrationSubsystem* Subsystem = Pair.Cluster.Subsystem(Pair.Client());
		FHostMigrationInfo Info = Subsystem->GetMigrationInfo();
		FHostMigrationCandidate Stranger;
		Stranger.NetId = Pair.Cluster.On(Pair.Client(), [&] { return HostMigrationTest::MakeNetId(Text); });
		Info.Successors.Insert(Stranger, 0);
		Subsystem->SetMigrationInfo(Info);
		Pair.Cluster.On(Pair.Client(), [&]
			{
				Subsystem->StartMigration();
				Then(*Subsystem);
			});
		return Pair.Client().GetLogLines();
	}

	/** The host removes the client, whose claimed id is IdText, for Reason; the log of the host or of the client. */
	TArray<FString> RemovingTheClient(const FString& IdText, const FString& Reason, bool bClientLog)
	{
		FSyncedPair Pair;
		APlayerController* Controller = Pair.Cluster.HostControllerOf(Pair.Client());
		Pair.Cluster.On(Pair.Host(), [&]
			{
				ASSERT_NE(Controller, nullptr);
				Controller->PlayerState->SetUniqueId(HostMigrationTest::MakeNetId(IdText));
				EXPECT_TRUE(FHostMigrationCluster::SubsystemOf()->KickPlayer(Controller, FText::FromString(Reason)));
			});
		Pair.Cluster.Sim().RunFor(1.0);
		return bClientLog ? Pair.Client().GetLogLines() : Pair.Host().GetLogLines();
	}

	TArray<FString> RemovingAPlayer(const FString& Text)
	{
		return RemovingTheClient(Text, TEXT("cheating"), false);
	}

	TArray<FString> RemovedForAReason(const FString& Text)
	{
		return RemovingTheClient(TEXT("Client1"), Text, true);
	}

	TArray<FString> ASuccessorGoneFromTheLobby(const FString& Text)
	{
		return ElectingWithAStrangerFirst(Text, [&](FSyncedPair& Pair) { Pair.Cluster.Lobby().MemberQuit(Text); });
	}

	TArray<FString> ASuccessorToWaitFor(const FString& Text)
	{
		return ElectingWithAStrangerFirst(Text, [](FSyncedPair&) {});
	}

	/** While the client waits for the player of Text to host, Announce reports a host as its lobby would. */
	TArray<FString> AnAnnouncementWhileWaiting(const FString& Text, const TFunction<void(UHostMigrationSubsystem&)>& Announce)
	{
		return ElectingWithAStrangerFirst(Text, [](FSyncedPair&) {}, Announce);
	}

	TArray<FString> TheAwaitedSuccessorAnnounces(const FString& Text)
	{
		return AnAnnouncementWhileWaiting(Text, [&](UHostMigrationSubsystem& Subsystem)
			{
				Subsystem.HandleHostAnnounced(HostMigrationTest::MakeNetId(Text), TEXT("10.0.0.9:7777"), 1);
			});
	}

	TArray<FString> APlayerOfNoMatchAnnounces(const FString& Text)
	{
		return AnAnnouncementWhileWaiting(TEXT("Awaited"), [&](UHostMigrationSubsystem& Subsystem)
			{
				Subsystem.HandleHostAnnounced(HostMigrationTest::MakeNetId(Text), TEXT("10.0.0.9:7777"), 1);
			});
	}

	TArray<FString> AnAnnouncedAddressNotToTravelTo(const FString& Text)
	{
		return AnAnnouncementWhileWaiting(Text, [&](UHostMigrationSubsystem& Subsystem)
			{
				Subsystem.HandleHostAnnounced(HostMigrationTest::MakeNetId(Text), Text, 1);
			});
	}

	using HostileLogText::FLogLineCase;
}

TEST(OutsideTextInTheLog, EveryHostMigrationLineShowsItEscaped)
{
	const FLogLineCase Cases[] = {
		{ TEXT("a record's class, spawned"), &SpawningARecordOfAnUnknownClass, TEXT("Could not spawn {text}") },
		{ TEXT("a controller's class"), &LinkingAControllerOfAnUnknownClass, TEXT("Could not load controller class {text} for ") },
		{ TEXT("a component to reattach to"), &ReattachingToAComponentNotThere, TEXT(" has no component {text}") },
		{ TEXT("a saved pawn's class"), &RestoringASavedPawnOfAnotherClass, TEXT(", but the saved pawn is {text}; keeping the game's pawn") },
		{ TEXT("a record's class, taken over"), &TakingOverAnActorOfAnUnknownClass, TEXT("Could not load class {text}") },
		{ TEXT("the snapshot's map, taken over"), &TakingOverTheMapOfTheSnapshot, TEXT("Becoming host for epoch 1 on {text}") },
		{ TEXT("the snapshot's match state, taken over"), &TakingOverTheMatchStateOfTheSnapshot, TEXT("Match state was {text} on the old host; now ") },
		{ TEXT("the host's failure text, host in the session"), &HostLostWhileInTheSession, TEXT("Lost connection (ConnectionLost: {text}) but the host is still in the session") },
		{ TEXT("the host's failure text, host gone"), &HostLostAndGone, TEXT("Host lost (ConnectionLost: {text}); starting migration") },
		{ TEXT("the snapshot's map, host lost"), &HostLostWithASnapshotOfAnotherMap, TEXT("Host lost but our snapshot is for {text}, not ") },
		{ TEXT("a kept player's key"), &KeepingAPlayersState, TEXT("Keeping state of {text} for 1s") },
		{ TEXT("a kept player's key, dropped"), &KeepingAPlayersState, TEXT("Dropped inactive player {text}") },
		{ TEXT("a kept player's key, its pawn kept"), &APlayerDropsOut, TEXT("Kept the pawn of {text} in the world") },
		{ TEXT("a returning player's key, waiting for its pawn"), &AKeptPlayerReturns, TEXT("Restored player {text}; waiting for the game to spawn their pawn") },
		{ TEXT("a returning player's key, restored"), &AKeptPlayerReturns, TEXT("Restored player {text} (") },
		{ TEXT("a returning player's key, its actors given back"), &AKeptPlayerReturns, TEXT("Gave 1 actors back to {text} as their owner") },
		{ TEXT("a removed player's key"), &RemovingAPlayer, TEXT("Removed {text} from the match") },
		{ TEXT("a removed player's key, leaving"), &RemovingAPlayer, TEXT("{text} was removed by the host; not keeping their state") },
		{ TEXT("the host's reason for removing us"), &RemovedForAReason, TEXT("The host removed us from the match ({text}); not rejoining or migrating") },
		{ TEXT("the host's reason, as the game link shows it"), &RemovedForAReason, TEXT("Removed from the game by the host: {text}") },
		{ TEXT("a successor gone from the lobby"), &ASuccessorGoneFromTheLobby, TEXT("Candidate {text} unavailable, skipping") },
		{ TEXT("a successor to wait for"), &ASuccessorToWaitFor, TEXT("Waiting for {text} to host epoch 1") },
		{ TEXT("the awaited successor's announcement"), &TheAwaitedSuccessorAnnounces, TEXT("{text} is hosting epoch 1 at 10.0.0.9:7777") },
		{ TEXT("the host it becomes"), &TheAwaitedSuccessorAnnounces, TEXT("Host is now {text} at '10.0.0.9:7777'") },
		{ TEXT("an announcement of no player of the match"), &APlayerOfNoMatchAnnounces, TEXT("Ignoring the announced host {text}: not a player of this match") },
		{ TEXT("an announced address not to travel to"), &AnAnnouncedAddressNotToTravelTo, TEXT("Ignoring the announced host {text}: '{text}' is not an address to travel to") },
	};
	for (const FLogLineCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FString Why = HostileLogText::WhyNotShown(Case);
		EXPECT_TRUE(Why.IsEmpty()) << *Why;
	}
}

// --- The election's judgement of hosts, and the lobby's announcements ---------------------------

namespace
{
	const TCHAR* const PlainAddress = TEXT("10.0.0.9:7777");

	/** The client's election with the players of Keys in front of its successor list; Then runs on it as the election starts, and the simulation runs Seconds on. */
	TArray<FString> ElectingBehind(const TArray<FString>& Keys, const TFunction<void(UHostMigrationSubsystem&)>& Then, double Seconds = 0.0)
	{
		FSyncedPair Pair;
		UHostMigrationSubsystem* Subsystem = Pair.Cluster.Subsystem(Pair.Client());
		FHostMigrationInfo Info = Subsystem->GetMigrationInfo();
		for (int32 Index = 0; Index < Keys.Num(); ++Index)
		{
			FHostMigrationCandidate Candidate;
			Candidate.NetId = Pair.Cluster.On(Pair.Client(), [&] { return HostMigrationTest::MakeNetId(Keys[Index]); });
			Info.Successors.Insert(Candidate, Index);
		}
		Subsystem->SetMigrationInfo(Info);
		Pair.Cluster.On(Pair.Client(), [&]
			{
				Subsystem->StartMigration();
				Then(*Subsystem);
			});
		Pair.Cluster.Sim().RunFor(Seconds);
		return Pair.Client().GetLogLines();
	}

	/** Announces, while the client waits for the first of Awaited, that HostKey hosts Epoch at Address. */
	TArray<FString> AnnouncedWhileWaitingFor(const TArray<FString>& Awaited, const FString& HostKey, const FString& Address, int32 Epoch)
	{
		return ElectingBehind(Awaited, [&](UHostMigrationSubsystem& Subsystem) { Subsystem.HandleHostAnnounced(HostMigrationTest::MakeNetId(HostKey), Address, Epoch); });
	}

	TArray<FString> ASuccessorStillLoading(const FString& Text)
	{
		// The successor's lobby values say it loads the map for the election's epoch, past the candidate timeout.
		return ElectingBehind({ Text }, [&](UHostMigrationSubsystem&)
			{ FHostMigrationTestLobby::Get()->Set(Text, [](FHostMigrationTestLobby::FMember& Member) { Member.LoadingEpoch = 1; }); }, 14.0);
	}

	TArray<FString> AnAnnouncementOfASuccessorNotReached(const FString& Text)
	{
		return AnnouncedWhileWaitingFor({ TEXT("Awaited"), Text }, Text, PlainAddress, 1);
	}

	TArray<FString> AnAnnouncementBeyondAnyEpoch(const FString& Text)
	{
		return AnnouncedWhileWaitingFor({ Text }, Text, PlainAddress, 1000);
	}

	TArray<FString> AnAnnouncedAddressFollowed(const FString& Text)
	{
		return AnnouncedWhileWaitingFor({ TEXT("Awaited") }, TEXT("Awaited"), Text, 1);
	}

	/**
	 * The client judges a rival that announces itself in the lobby at Address, one player of the
	 * match that it could serve and a lobby member that says it plays there: once it warns of it,
	 * the second time it yields to it.
	 */
	TArray<FString> JudgingARival(const FString& Rival, const FString& Address)
	{
		FSyncedPair Pair;
		UHostMigrationSubsystem* Subsystem = Pair.Cluster.Subsystem(Pair.Client());
		FHostMigrationInfo Info = Subsystem->GetMigrationInfo();
		for (const FString& Key : { Rival, FString(TEXT("Other")) })
		{
			FHostMigrationCandidate Candidate;
			Candidate.NetId = Pair.Cluster.On(Pair.Client(), [&] { return HostMigrationTest::MakeNetId(Key); });
			Info.Successors.Add(Candidate);
		}
		Subsystem->SetMigrationInfo(Info);
		Pair.Cluster.Lobby().Set(Rival, [&](FHostMigrationTestLobby::FMember& Member) { Member.Address = Address; });
		Pair.Cluster.Lobby().Set(TEXT("Guest"), [&](FHostMigrationTestLobby::FMember& Member) { Member.PlaysOn = Rival; });
		Pair.Cluster.On(Pair.Client(), [&]
			{
				Subsystem->CheckForCompetingHosts(FHostMigrationCluster::WorldOf());
				Subsystem->CheckForCompetingHosts(FHostMigrationCluster::WorldOf());
			});
		return Pair.Client().GetLogLines();
	}

	TArray<FString> ARivalNamedByIt(const FString& Text)
	{
		return JudgingARival(Text, PlainAddress);
	}

	TArray<FString> ARivalAtItsAddress(const FString& Text)
	{
		return JudgingARival(TEXT("Rival"), Text);
	}

	/** A member of the lobby, listed under Text, announces Text, which is not its own address. */
	TArray<FString> AnAnnouncementOfAnotherAddress(const FString& Text)
	{
		FScopedLogCapture Capture(TEXT("LogHostMigration"));
		FHostMigrationAnnouncementReader Reader(TEXT("Tandemora"));
		FHostMigrationMemberValues Member;
		Member.WriterIds = { Text };
		Member.Addr = Text;
		TArray<FHostMigrationAnnouncement> Hosts;
		Reader.Append(EHostMigrationKeyChannel::Tandemora, Member, PlainAddress, Hosts);
		EXPECT_TRUE(Hosts.IsEmpty());
		return Capture.Lines();
	}
}

TEST(OutsideTextInTheLog, EveryElectionAndLobbyLineShowsItEscaped)
{
	const FLogLineCase Cases[] = {
		{ TEXT("a successor still loading"), &ASuccessorStillLoading, TEXT("{text} is still loading the map; waiting up to ") },
		{ TEXT("an announcement of a successor not reached"), &AnAnnouncementOfASuccessorNotReached,
			TEXT("Ignoring the announced host {text}: a successor the election has not reached") },
		{ TEXT("an announcement beyond any epoch"), &AnAnnouncementBeyondAnyEpoch,
			TEXT("Ignoring the announced host {text}: epoch 1000 is beyond any this match can have reached ("), HostileLogText::Long, HostileLogText::LongShownAsKey },
		{ TEXT("an announced address followed"), &AnAnnouncedAddressFollowed, TEXT("Awaited is hosting epoch 1 at {text}"), HostileLogText::Address, HostileLogText::AddressShown },
		{ TEXT("the known host's address"), &AnAnnouncedAddressFollowed, TEXT("Host is now Awaited at '{text}' (epoch 1)"), HostileLogText::Address, HostileLogText::AddressShown },
		{ TEXT("a competing host's key"), &ARivalNamedByIt, TEXT("Competing host {text} at 10.0.0.9:7777 (epoch 0, 1 players) vs us (epoch 0, 0 players)") },
		{ TEXT("the host yielded to"), &ARivalNamedByIt, TEXT("Split brain: yielding to {text} at 10.0.0.9:7777 (epoch 0); moving our players there") },
		{ TEXT("a competing host's address"), &ARivalAtItsAddress, TEXT("Competing host Rival at {text} (epoch 0, 1 players)"), HostileLogText::Address, HostileLogText::AddressShown },
		{ TEXT("the address yielded to"), &ARivalAtItsAddress, TEXT("Split brain: yielding to Rival at {text} (epoch 0)"), HostileLogText::Address, HostileLogText::AddressShown },
		{ TEXT("a lobby member's announcement of another's address"), &AnAnnouncementOfAnotherAddress,
			TEXT("Tandemora adapter: ignoring the host announcement of member {text}: {text} is not its own address"), HostileLogText::Long, HostileLogText::LongShownAsKey },
	};
	for (const FLogLineCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FString Why = HostileLogText::WhyNotShown(Case);
		EXPECT_TRUE(Why.IsEmpty()) << *Why;
	}
}
