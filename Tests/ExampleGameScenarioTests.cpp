// The demo's story as scenarios: a host and three clients play the example game's Arena; one
// client's game crashes, another player quits, and the others play the match to its end. Every
// seed tells every stage, and the same seed the same story.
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

TEST(ArenaStory, HostAndThreeClientsPlayTheArenaThroughACrashAndALeave)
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

	// Cleo's game crashes: the host keeps her until her connection times out.
	Story.RunTo(Story.GetCrashTime() + 1.0);
	EXPECT_EQ(Story.GetClient(2).GetState(), ESimProcessState::Crashed);
	EXPECT_EQ(HostRoster(Host).Num(), 4) << *Seed;
	Story.RunTo(Story.GetCrashTime() + 65.0);
	EXPECT_EQ(HostRoster(Host), (TArray<FString>{TEXT("Hana:Red"), TEXT("Ada:Blue"), TEXT("Bram:Red")})) << *Seed;
	EXPECT_TRUE(TimelineHas(Story, Host, TEXT("Cleo is out of the match"))) << *Seed;

	// Bram quits: the host lets him go at once, and the match goes on for the others.
	Story.RunTo(Story.GetQuitTime() + 1.0);
	EXPECT_EQ(HostRoster(Host), (TArray<FString>{TEXT("Hana:Red"), TEXT("Ada:Blue")})) << *Seed;
	EXPECT_EQ(HostMatchState(Host), MatchState::InProgress) << *Seed;

	// The clock runs out; Ada is still there to hear the result.
	Story.RunTo(Options.HostClosesAt - 1.0);
	EXPECT_EQ(HostMatchState(Host), MatchState::WaitingPostMatch) << *Seed;
	Story.GetClient(0).Execute([&]
	{
		const AArenaPlayerController* PC = GameWorld() != nullptr ? GameWorld()->GetFirstPlayerController<AArenaPlayerController>() : nullptr;
		ASSERT_NE(PC, nullptr);
		EXPECT_TRUE(PC->GetLastAnnouncement().StartsWith(TEXT("The match is over"))) << *PC->GetLastAnnouncement();
	});

	// The host closes the game: Ada is told, and lands at the front end.
	Story.RunTo(Options.RunSeconds);
	EXPECT_TRUE(TimelineHas(Story, Story.GetClient(0), TEXT("Lost the game"))) << *Seed;
	EXPECT_TRUE(TimelineHas(Story, Story.GetClient(0), TEXT("Back at the main menu"))) << *Seed;
	Story.GetClient(0).Execute([&]
	{
		ASSERT_NE(GameWorld(), nullptr);
		EXPECT_EQ(GameWorld()->GetMapName(), TEXT("Entry"));
	});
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

	// Once Cleo's machine stops answering she does nothing: no line of hers, no crate grabbed in her name.
	const FString Cleo = Story.GetClient(2).GetName();
	for (const FSimTraceEvent& Event : Story.GetSimulation().GetTrace())
	{
		const double At = Event.Time - Story.GetSimulation().GetStartTime();
		if (At > Story.GetCrashTime() + FSimulation::TimeEpsilon * 1000.0)
		{
			EXPECT_FALSE(Event.Process == Cleo && Event.Text != TEXT("process crashed")) << *Event.ToString();
			EXPECT_FALSE(Event.Text.StartsWith(TEXT("Cleo grabs"))) << *Event.ToString();
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Seeds, ArenaStorySeed, testing::Range<uint64>(1, 21),
	[](const testing::TestParamInfo<uint64>& Info) { return "Seed" + std::to_string(Info.param); });
