// The demo's story as scenarios: a host and three clients play the example game's Arena; the
// host's game crashes and a successor carries the match on from its last snapshot, a player quits
// while the new host waits and comes back later, and the new host hands the match over before it
// quits. Every seed tells every stage, and the same seed the same story.
#include "ArenaDemoStory.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "ExampleGame/ArenaControlPoint.h"
#include "ExampleGame/ArenaGameMode.h"
#include "ExampleGame/ArenaGameState.h"
#include "ExampleGame/ArenaMaps.h"
#include "ExampleGame/ArenaPlayerController.h"
#include "ExampleGame/ArenaPlayerState.h"
#include "ExampleGame/ArenaPickup.h"
#include "GameFramework/GameMode.h"
#include "HostMigrationSubsystem.h"
#include "EOSSimService.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "MigrationIdComponent.h"
#include "SteamNetwork.h"
#include "TandemoraBackend_EOS.h"
#include "TandemoraEOSState.h"
#include "TandemoraSubsystem.h"
#include <gtest/gtest.h>
#include <string>

namespace
{
	UWorld* GameWorld()
	{
		return GEngine != nullptr && GEngine->GetWorldContexts().Num() > 0 ? GEngine->GetWorldContexts()[0].World() : nullptr;
	}

	/** The host's players as "Name:Team", in join order. */
	TArray<FString> HostRoster(FSimProcess& Host)
	{
		return Host.Execute([]
		{
			TArray<FString> Roster;
			const AArenaGameState* State = GameWorld() != nullptr ? GameWorld()->GetGameState<AArenaGameState>() : nullptr;
			if (State != nullptr)
			{
				for (const APlayerState* Player : State->PlayerArray)
				{
					const AArenaPlayerState* ArenaPlayer = Cast<AArenaPlayerState>(Player);
					if (ArenaPlayer != nullptr)
					{
						Roster.Add(ArenaPlayer->GetPlayerName() + TEXT(":") + AArenaPlayerState::GetTeamName(ArenaPlayer->TeamIndex));
					}
				}
			}
			return Roster;
		});
	}

	FName HostMatchState(FSimProcess& Host)
	{
		return Host.Execute([]
		{
			const AArenaGameMode* Mode = GameWorld() != nullptr ? GameWorld()->GetAuthGameMode<AArenaGameMode>() : nullptr;
			return Mode != nullptr ? Mode->GetMatchState() : NAME_None;
		});
	}

	UTandemoraSubsystem* Online()
	{
		const UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine != nullptr && Engine->GameInstance != nullptr ? Engine->GameInstance->GetSubsystem<UTandemoraSubsystem>() : nullptr;
	}

	UHostMigrationSubsystem* Migration()
	{
		const UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine != nullptr && Engine->GameInstance != nullptr ? Engine->GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr;
	}

	/** What of the Arena a take-over carries: the clock, the team scores, each player's score, the crates. */
	struct FArenaLook
	{
		int32 SecondsLeft = 0;
		TArray<int32> TeamScores;
		TMap<FString, int32> Players;
		/** "<migration id> charges <n>[ claimed]", sorted. */
		TArray<FString> Crates;

		bool SameMatch(const FArenaLook& Other) const { return SecondsLeft == Other.SecondsLeft && TeamScores == Other.TeamScores && Crates == Other.Crates; }
		FString Describe() const
		{
			TArray<FString> Scores;
			for (const TPair<FString, int32>& Player : Players)
			{
				Scores.Add(FString::Printf(TEXT("%s=%d"), *Player.Key, Player.Value));
			}
			TArray<FString> Teams;
			for (int32 Score : TeamScores)
			{
				Teams.Add(FString::FromInt(Score));
			}
			return FString::Printf(TEXT("clock %d teams [%s] players [%s] crates [%s]"), SecondsLeft, *FString::Join(Teams, TEXT(",")), *FString::Join(Scores, TEXT(",")),
				*FString::Join(Crates, TEXT(",")));
		}
	};

	FArenaLook LookAtArena()
	{
		FArenaLook Look;
		UWorld* World = GameWorld();
		const AArenaGameState* State = World != nullptr ? World->GetGameState<AArenaGameState>() : nullptr;
		if (State == nullptr)
		{
			return Look;
		}
		Look.SecondsLeft = FMath::RoundToInt(State->MatchSecondsRemaining);
		Look.TeamScores = State->TeamScores;
		for (const APlayerState* Player : State->PlayerArray)
		{
			if (const AArenaPlayerState* ArenaPlayer = Cast<AArenaPlayerState>(Player))
			{
				Look.Players.Add(ArenaPlayer->GetPlayerName(), ArenaPlayer->ArenaScore);
			}
		}
		for (AArenaPickup* Crate : TActorRange<AArenaPickup>(World))
		{
			if (!Crate->IsActorBeingDestroyed())
			{
				Look.Crates.Add(FString::Printf(TEXT("%s charges %d%s"), *UMigrationIdComponent::GetIdForActor(Crate).ToString(), Crate->Charges, Crate->IsClaimed() ? TEXT(" claimed") : TEXT("")));
			}
		}
		Look.Crates.Sort();
		return Look;
	}

	bool TimelineHas(FArenaDemoStory& Story, const FSimProcess& Process, const FString& Text)
	{
		for (const FSimTraceEvent& Event : Story.GetSimulation().GetTrace())
		{
			if (Event.Process == Process.GetName() && Event.Text.Contains(Text))
			{
				return true;
			}
		}
		return false;
	}
}

TEST(ArenaStory, TheHostCrashesAndTheMatchGoesOnUnderASuccessorThenAThirdHost)
{
	FArenaDemoOptions Options;
	Options.Seed = FSimulation::SeedFromEnvironment(1);
	FArenaDemoStory Story(Options);
	FSimProcess& Host = Story.GetHost();
	const FString Seed = FString::Printf(TEXT("seed %llu"), (unsigned long long)Options.Seed);

	// Everyone is in and the match runs.
	Story.RunTo(Options.ChatAt);
	const TArray<FString> FullRoster = {TEXT("Hana:Red"), TEXT("Ada:Blue"), TEXT("Bram:Red"), TEXT("Cleo:Blue")};
	ASSERT_EQ(HostRoster(Host), FullRoster) << *Seed;
	EXPECT_EQ(HostMatchState(Host), MatchState::InProgress) << *Seed;
	for (int32 Index = 0; Index < FArenaDemoStory::NumClients; ++Index)
	{
		SCOPED_TRACE(*Story.GetClient(Index).GetName());
		Story.GetClient(Index).Execute([&]
		{
			UWorld* World = GameWorld();
			ASSERT_NE(World, nullptr);
			EXPECT_EQ(World->GetNetMode(), NM_Client);
			EXPECT_EQ(World->GetMapName(), TEXT("Arena"));
			// The placed actors are there under the same names as on the host.
			int32 NamedPoints = 0;
			for (AArenaControlPoint* Point : TActorRange<AArenaControlPoint>(World))
			{
				NamedPoints += Point->GetFName() == FName(FArenaMaps::NorthPointName) || Point->GetFName() == FName(FArenaMaps::SouthPointName);
			}
			EXPECT_EQ(NamedPoints, 2);
			const AArenaPlayerController* PC = World->GetFirstPlayerController<AArenaPlayerController>();
			ASSERT_NE(PC, nullptr);
			EXPECT_EQ(PC->GetLastAnnouncement(), TEXT("The match begins: 4 players, 3:00 on the clock"));
		});
	}

	// The host's match as it stood at each of its last snapshots before the crash.
	TArray<FArenaLook> Snapshots;
	int32 Sequence = -1;
	for (double At = Story.GetCrashTime() - 7.0; At < Story.GetCrashTime(); At += 1.0 / 30.0)
	{
		Story.RunTo(FMath::Min(At, Story.GetCrashTime() - 1e-4));
		const int32 Now = Host.Execute([] { return Migration()->GetCurrentSequence(); });
		if (Now != Sequence)
		{
			Sequence = Now;
			Snapshots.Add(Host.Execute([] { return LookAtArena(); }));
		}
	}
	ASSERT_GE(Snapshots.Num(), 2) << *Seed;
	ASSERT_FALSE(Snapshots.Last().Crates.IsEmpty()) << "a crate spawned in the match, to follow; " << *Seed;

	// The host crashes; a client notices, and the successor restores the last snapshot it received.
	Story.RunTo(Story.GetCrashTime() + 1.0);
	EXPECT_EQ(Host.GetState(), ESimProcessState::Crashed);
	for (double At = Story.GetCrashTime() + 1.0; At < Story.GetCrashTime() + 60.0 && (Story.GetMigrations().Num() == 0 || Story.GetMigrations()[0].Restored < 0.0); At += 0.5)
	{
		Story.RunTo(At);
	}
	ASSERT_EQ(Story.GetMigrations().Num(), 1) << *Seed;
	const FArenaDemoMigration First = Story.GetMigrations()[0];
	ASSERT_GE(First.Restored, 0.0) << *Seed;
	EXPECT_FALSE(First.bHandOver);
	EXPECT_EQ(First.LostHost, 0);
	ASSERT_NE(First.Successor, INDEX_NONE);
	FSimProcess& Successor = Story.GetMachine(First.Successor);
	const FArenaLook Restored = Successor.Execute([] { return LookAtArena(); });
	// The clock, the team scores and the crates (spawned during the match, claimed or waiting) of
	// one of the host's last snapshots: the last, or the one before if that was still on its way.
	const FArenaLook* Taken = Snapshots.FindByPredicate([&](const FArenaLook& Look) { return Look.SameMatch(Restored); });
	ASSERT_NE(Taken, nullptr) << *Restored.Describe() << " | " << *Snapshots.Last().Describe() << " | " << *Snapshots[Snapshots.Num() - 2].Describe() << " " << *Seed;
	EXPECT_GE(Taken - Snapshots.GetData(), Snapshots.Num() - 2) << *Seed;

	// The others return while the game is held, each with the score it had; one quits instead.
	Story.RunTo(First.Restored + 5.0);
	ASSERT_NE(Story.GetQuitter(), INDEX_NONE) << *Seed;
	ASSERT_NE(Story.GetQuitter(), First.Successor) << *Seed;
	const FArenaLook Returned = Successor.Execute([] { return LookAtArena(); });
	// The successor's own player is its own, not the lost host's; the lost host is not in the match.
	EXPECT_EQ(Returned.Players.Num(), FArenaDemoStory::NumMachines - 2) << *Returned.Describe();
	EXPECT_TRUE(Returned.Players.Contains(FArenaDemoStory::Machines[First.Successor].Player)) << *Returned.Describe();
	EXPECT_FALSE(Returned.Players.Contains(FArenaDemoStory::Machines[0].Player)) << *Returned.Describe();
	for (const TPair<FString, int32>& Player : Returned.Players)
	{
		EXPECT_EQ(Taken->Players.FindRef(Player.Key), Player.Value) << *Player.Key << " " << *Seed;
	}
	EXPECT_EQ(Successor.Execute([] { return Migration()->GetState(); }), EHostMigrationState::GracePeriod);

	// The grace period ends: the lost host and the quitter are kept as inactive, and play resumes.
	Story.RunTo(First.Restored + Options.RestartAfterSeconds - 5.0);
	const FArenaDemoMigration Resumed = Story.GetMigrations()[0];
	EXPECT_GT(Resumed.Resumed, First.Restored) << *Seed;
	EXPECT_EQ(Successor.Execute([] { return Migration()->GetState(); }), EHostMigrationState::Running);
	EXPECT_EQ(Successor.Execute([] { return Migration()->GetNumInactivePlayers(); }), 2) << *Seed;

	// The quitter starts its game again and comes back with its score.
	const FString QuitterName = FArenaDemoStory::Machines[Story.GetQuitter()].Player;
	Story.RunTo(Story.GetQuitTime() + Options.RestartAfterSeconds + 10.0);
	EXPECT_NE(&Story.GetMachine(Story.GetQuitter()), &Story.GetClient(Story.GetQuitter() - 1));
	const FArenaLook Rejoined = Successor.Execute([] { return LookAtArena(); });
	ASSERT_TRUE(Rejoined.Players.Contains(QuitterName)) << *Rejoined.Describe();
	EXPECT_EQ(Rejoined.Players[QuitterName], Taken->Players.FindRef(QuitterName)) << *Seed;
	EXPECT_EQ(Successor.Execute([] { return Migration()->GetNumInactivePlayers(); }), 1) << *Seed;
	Story.GetMachine(Story.GetQuitter()).Execute([&] { EXPECT_EQ(GameWorld()->GetNetMode(), NM_Client); });

	// The new host hands the match over and quits; a third host carries it to its end.
	Story.RunTo(Options.HandOverAt + 5.0);
	ASSERT_EQ(Story.GetMigrations().Num(), 2) << *Seed;
	const FArenaDemoMigration HandOver = Story.GetMigrations()[1];
	EXPECT_TRUE(HandOver.bHandOver);
	EXPECT_EQ(HandOver.LostHost, First.Successor);
	ASSERT_NE(HandOver.Successor, INDEX_NONE);
	EXPECT_NE(HandOver.Successor, First.Successor);
	EXPECT_EQ(Successor.GetState(), ESimProcessState::Quit);
	// A hand-over loses nothing: play resumes within a second.
	EXPECT_LT(HandOver.Resumed - HandOver.HostGone, 1.0) << *Seed;
	FSimProcess& Third = Story.GetMachine(HandOver.Successor);
	Story.RunTo(Options.RunSeconds);
	EXPECT_EQ(HostMatchState(Third), MatchState::WaitingPostMatch) << *Seed;
	EXPECT_TRUE(TimelineHas(Story, Third, TEXT("The match is over: "))) << *Seed;
	for (int32 Machine = 1; Machine < FArenaDemoStory::NumMachines; ++Machine)
	{
		if (Machine != HandOver.Successor && Machine != HandOver.LostHost)
		{
			Story.GetMachine(Machine).Execute([&]
			{
				const AArenaPlayerController* PC = GameWorld() != nullptr ? GameWorld()->GetFirstPlayerController<AArenaPlayerController>() : nullptr;
				ASSERT_NE(PC, nullptr);
				EXPECT_TRUE(PC->GetLastAnnouncement().StartsWith(TEXT("The match is over"))) << *PC->GetLastAnnouncement();
			});
		}
	}
}

TEST(ArenaStory, ThePlayersMeetInACrossPlatformLobbyAndTravelToTheMatchOverEOS)
{
	FArenaDemoOptions Options;
	Options.Seed = FSimulation::SeedFromEnvironment(4);
	FArenaDemoStory Story(Options);
	Story.RunTo(Options.ChatAt);
	const FString Seed = FString::Printf(TEXT("seed %llu"), (unsigned long long)Options.Seed);

	// How each logged in: Hana with a device id, Bram through the developer tool, the Steam players
	// with their Web API tickets into EOS (Ada's Steam account is linked to an Epic account).
	struct FLogin
	{
		ETandemoraPlatform Platform;
		bool bSteamBackend;
		bool bEpicAccount;
	};
	const FLogin Logins[FArenaDemoStory::NumMachines] = {
		{ETandemoraPlatform::DeviceId, false, false},
		{ETandemoraPlatform::Steam, true, true},
		{ETandemoraPlatform::DevAuth, false, true},
		{ETandemoraPlatform::Steam, true, false},
	};
	const FString HostUser = Story.GetHost().Execute([] { return Online()->GetLocalUser().ProductUserId; });
	const FString LobbyId = Story.GetHost().Execute([] { return Online()->GetCurrentLobby().LobbyId; });
	ASSERT_FALSE(LobbyId.IsEmpty()) << *Seed;
	TSet<FString> ProductUsers;
	for (int32 Machine = 0; Machine < FArenaDemoStory::NumMachines; ++Machine)
	{
		SCOPED_TRACE(*Story.GetMachine(Machine).GetName());
		Story.GetMachine(Machine).Execute([&]
		{
			UTandemoraSubsystem* Core = Online();
			ASSERT_NE(Core, nullptr);
			const FTandemoraUserId User = Core->GetLocalUser();
			EXPECT_EQ(User.Platform, Logins[Machine].Platform);
			EXPECT_EQ(Core->GetPlatformBackend() != nullptr, Logins[Machine].bSteamBackend);
			const UTandemoraBackend_EOS* Service = Cast<UTandemoraBackend_EOS>(Core->GetServiceBackend());
			ASSERT_NE(Service, nullptr);
			EXPECT_EQ(Service->GetEOSState()->LocalEpicAccountId != nullptr, Logins[Machine].bEpicAccount);
			ProductUsers.Add(User.ProductUserId);

			// One cross-platform lobby on the service, owned by Hana, with everyone in it.
			const FTandemoraLobby Lobby = Core->GetCurrentLobby();
			EXPECT_EQ(Lobby.LobbyId, LobbyId);
			EXPECT_TRUE(Lobby.bTandemora);
			EXPECT_EQ(Lobby.Owner.ProductUserId, HostUser);
			EXPECT_EQ(Lobby.Members.Num(), FArenaDemoStory::NumMachines);
			EXPECT_EQ(Core->GetCurrentLobbyBackend(), Service);

			// Every machine plays the match over the EOS net driver.
			UNetDriver* Driver = GameWorld() != nullptr ? GameWorld()->GetNetDriver() : nullptr;
			ASSERT_NE(Driver, nullptr);
			EXPECT_EQ(Driver->GetClass()->GetName(), TEXT("NetDriverEOS"));
			if (Machine == 0)
			{
				EXPECT_EQ(GameWorld()->GetNetMode(), NM_ListenServer);
				EXPECT_EQ(Driver->ClientConnections.Num(), FArenaDemoStory::NumClients);
			}
			else
			{
				ASSERT_NE(Driver->ServerConnection, nullptr);
				EXPECT_EQ(Driver->ServerConnection->GetConnectionState(), USOCK_Open);
				EXPECT_TRUE(Driver->ServerConnection->LowLevelGetRemoteAddress(false).Contains(HostUser)) << *Driver->ServerConnection->LowLevelGetRemoteAddress(false);
			}
		});
	}
	EXPECT_EQ(ProductUsers.Num(), FArenaDemoStory::NumMachines) << "one product user each";
	EXPECT_EQ(FEOSSimService::Get().GetLobbyMembers(LobbyId).Num(), FArenaDemoStory::NumMachines);

	// Cleo came in from Ada's Steam game invite.
	const TArray<FSteamGameInvite> Invites = FSteamNetwork::Get().GetGameInvites(CSteamID(Story.GetSteamUser(3)));
	ASSERT_EQ(Invites.Num(), 1);
	EXPECT_EQ(Invites[0].From, CSteamID(Story.GetSteamUser(1)));
	EXPECT_EQ(Invites[0].ConnectString, TEXT("+tandemora_lobby ") + LobbyId);

	// Cleo's hello and Ada's team reached every member, whatever its platform.
	for (int32 Machine = 0; Machine < FArenaDemoStory::NumMachines; ++Machine)
	{
		EXPECT_TRUE(TimelineHas(Story, Story.GetMachine(Machine), TEXT("Lobby chat, Cleo: hej from Steam"))) << *Story.GetMachine(Machine).GetName();
		EXPECT_TRUE(TimelineHas(Story, Story.GetMachine(Machine), TEXT("Ada wants to play for Blue"))) << *Story.GetMachine(Machine).GetName();
	}

	// A player coming into the lobby is news to the others, never to itself.
	for (int32 Machine = 0; Machine < FArenaDemoStory::NumMachines; ++Machine)
	{
		const FString Arrival = FString(FArenaDemoStory::Machines[Machine].Player) + TEXT(" comes into the lobby");
		EXPECT_FALSE(TimelineHas(Story, Story.GetMachine(Machine), Arrival)) << *Arrival;
		EXPECT_EQ(Machine > 0, TimelineHas(Story, Story.GetHost(), Arrival)) << *Arrival;
	}
}

TEST(ArenaStory, EveryMachineNamesTheSameActorsAlike)
{
	FArenaDemoOptions Options;
	Options.Seed = FSimulation::SeedFromEnvironment(2);
	FArenaDemoStory Story(Options);
	// The first crate has appeared and waits on its pad.
	Story.RunTo(Options.ChatAt + 20.0);

	// Placed actors by name, crates as a set: each with its migration id.
	auto Ids = [](FSimProcess& Process)
	{
		return Process.Execute([]
		{
			TMap<FString, FGuid> Placed;
			TArray<FString> Crates;
			for (AActor* Actor : TActorRange<AActor>(GameWorld()))
			{
				const FGuid Id = UMigrationIdComponent::GetIdForActor(Actor);
				if (Cast<AArenaPickup>(Actor) != nullptr)
				{
					Crates.Add(Id.ToString());
				}
				else if (Actor->IsNetStartupActor() && Id.IsValid())
				{
					Placed.Add(Actor->GetName(), Id);
				}
			}
			Crates.Sort();
			return TPair<TMap<FString, FGuid>, TArray<FString>>(Placed, Crates);
		});
	};
	const auto OnHost = Ids(Story.GetHost());
	ASSERT_EQ(OnHost.Key.Num(), 4) << "seed " << Options.Seed;
	ASSERT_EQ(OnHost.Value.Num(), 1) << "seed " << Options.Seed;
	for (int32 Index = 0; Index < FArenaDemoStory::NumClients; ++Index)
	{
		SCOPED_TRACE(*Story.GetClient(Index).GetName());
		const auto OnClient = Ids(Story.GetClient(Index));
		EXPECT_EQ(OnClient.Key.Num(), OnHost.Key.Num());
		for (const auto& Entry : OnHost.Key)
		{
			const FGuid* ClientId = OnClient.Key.Find(Entry.Key);
			ASSERT_NE(ClientId, nullptr) << *Entry.Key;
			EXPECT_EQ(*ClientId, Entry.Value) << *Entry.Key;
		}
		EXPECT_EQ(OnClient.Value, OnHost.Value);
	}
}

TEST(ArenaStory, TheSameSeedTellsTheSameStoryAndAnotherMovesTheFaults)
{
	auto Tell = [](uint64 Seed)
	{
		FArenaDemoOptions Options;
		Options.Seed = Seed;
		FArenaDemoStory Story(Options);
		Story.Run();
		return TPair<TArray<FString>, FString>(Story.GetTimelineLines(), FDemoTimelineSvg::Write(Story.GetTimeline()));
	};
	const uint64 Seed = FSimulation::SeedFromEnvironment(3);
	const auto First = Tell(Seed);
	ASSERT_FALSE(First.Key.IsEmpty());
	const auto Again = Tell(Seed);
	EXPECT_EQ(First.Key, Again.Key) << "seed " << Seed;
	EXPECT_EQ(First.Value, Again.Value) << "seed " << Seed;
	EXPECT_NE(First.Key, Tell(Seed + 1).Key) << "seeds " << Seed << " and " << Seed + 1;
}

// Seeds 1 to 20, one test each so that they run side by side.
class ArenaStorySeed : public testing::TestWithParam<uint64>
{
};

TEST_P(ArenaStorySeed, TellsEveryStageInOrder)
{
	const uint64 Seed = GetParam();
	FArenaDemoOptions Options;
	Options.Seed = Seed;
	FArenaDemoStory Story(Options);
	Story.Run();

	const TArray<double> Told = Story.GetStageTimes();
	const TArray<FArenaDemoStage>& Stages = FArenaDemoStory::GetStages();
	ASSERT_EQ(Told.Num(), Stages.Num());
	for (int32 Index = 0; Index < Stages.Num(); ++Index)
	{
		EXPECT_GE(Told[Index], 0.0) << Stages[Index].Title;
		if (Index > 0)
		{
			EXPECT_GE(Told[Index], Told[Index - 1]) << Stages[Index].Title;
		}
	}

	// Two migrations, each told step by step in order.
	ASSERT_EQ(Story.GetMigrations().Num(), 2);
	for (const FArenaDemoMigration& Migration : Story.GetMigrations())
	{
		SCOPED_TRACE(Migration.bHandOver ? "hand-over" : "crash");
		EXPECT_GE(Migration.HostLost, Migration.HostGone);
		EXPECT_GE(Migration.Elected, Migration.HostLost);
		EXPECT_GE(Migration.Restored, Migration.Elected);
		EXPECT_GE(Migration.PlayersBack, Migration.Restored);
		EXPECT_GE(Migration.Resumed, Migration.PlayersBack);
		EXPECT_TRUE(FArenaDemoStory::DescribeMigration(Migration).Last().StartsWith(TEXT("from host loss to play resumed: ")));
	}

	// Once the host's machine stops answering it does nothing: no line of its game, no crate grabbed
	// in its player's name; nor does the quitter from its quit until its game starts again.
	const FString Hana = Story.GetHost().GetName();
	const int32 Quitter = Story.GetQuitter();
	ASSERT_NE(Quitter, INDEX_NONE);
	const FString QuitterProcess = FArenaDemoStory::GetMachineName(Quitter);
	const FString QuitterGrabs = FString(FArenaDemoStory::Machines[Quitter].Player) + TEXT(" grabs");
	double Restarted = -1.0;
	for (const FSimTraceEvent& Event : Story.GetSimulation().GetTrace())
	{
		const double At = Event.Time - Story.GetSimulation().GetStartTime();
		if (At > Story.GetCrashTime() + FSimulation::TimeEpsilon * 1000.0)
		{
			EXPECT_FALSE(Event.Process == Hana && Event.Text != TEXT("process crashed")) << *Event.ToString();
			EXPECT_FALSE(Event.Text.StartsWith(TEXT("Hana grabs"))) << *Event.ToString();
		}
		if (Restarted < 0.0 && Event.Text.EndsWith(TEXT(" starts the game again")))
		{
			Restarted = At;
		}
		// Its game's own shut-down lines come within the quit's frame.
		if (At > Story.GetQuitTime() + 0.5 && (Restarted < 0.0 || At < Restarted))
		{
			EXPECT_FALSE(Event.Process == QuitterProcess) << *Event.ToString();
			EXPECT_FALSE(Event.Text.StartsWith(QuitterGrabs)) << *Event.ToString();
		}
	}
	EXPECT_GT(Restarted, Story.GetQuitTime());
}

INSTANTIATE_TEST_SUITE_P(Seeds, ArenaStorySeed, testing::Range<uint64>(1, 21),
	[](const testing::TestParamInfo<uint64>& Info) { return "Seed" + std::to_string(Info.param); });

// The timeline names players, not ids: a product user id stands whole only where its player's
// login introduces it, and is otherwise told with its player's name; "back" is said only of a
// player that was away from the host that says it.
TEST(ArenaStory, TheTimelineNamesPlayersAndSaysBackOnlyOfPlayersThatCameBack)
{
	FArenaDemoOptions Options;
	Options.Seed = FSimulation::SeedFromEnvironment(6);
	FArenaDemoStory Story(Options);
	Story.Run();
	TMap<FString, FString> PlayerOfId;
	for (const FSimTraceEvent& Event : Story.GetSimulation().GetTrace())
	{
		const int32 At = Event.Text.Find(TEXT(" is logged in ("));
		const int32 As = Event.Text.Find(TEXT(") as "));
		if (At != INDEX_NONE && As != INDEX_NONE)
		{
			PlayerOfId.Add(Event.Text.Mid(As + 5), Event.Text.Left(At));
		}
	}
	ASSERT_EQ(PlayerOfId.Num(), FArenaDemoStory::NumMachines);
	int32 Named = 0;
	int32 Back = 0;
	for (const FSimTraceEvent& Event : Story.GetSimulation().GetTrace())
	{
		for (const TPair<FString, FString>& Id : PlayerOfId)
		{
			if (!Event.Text.Contains(TEXT(" is logged in (")))
			{
				EXPECT_FALSE(Event.Text.Contains(Id.Key)) << *Event.Process << ": " << *Event.Text;
			}
			Named += Event.Text.Contains(FString::Printf(TEXT("%s (%s...)"), *Id.Value, *Id.Key.Left(8))) ? 1 : 0;
		}
		const int32 IsBack = Event.Text.Find(TEXT(" is back with "));
		if (IsBack != INDEX_NONE)
		{
			++Back;
			EXPECT_FALSE(Event.Process.StartsWith(Event.Text.Left(IsBack) + TEXT(" ("))) << *Event.Process << ": " << *Event.Text;
		}
	}
	EXPECT_GT(Named, 0);
	// The successor of the crash takes back one client, the third host one, and the quitter comes back.
	EXPECT_GE(Back, 3);
	EXPECT_TRUE(Story.GetTimelineLines().ContainsByPredicate([](const FString& Line) { return Line.Contains(TEXT("'s own state is restored: ")); }));
}
