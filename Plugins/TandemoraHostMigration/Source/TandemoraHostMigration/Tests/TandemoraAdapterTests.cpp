// The cross-platform adapter over the core's lobby, with several games sharing one test lobby
// board: hand-over of the lobby and its match address, left-over announcements, and what forged
// member attributes cannot make the others do; and the match stories every platform's adapter
// plays, over a board whose match addresses reach the players' listen servers; and the outside
// text in the adapter's lines of a match, escaped and cut.
#include "HostMigrationAdapter_Tandemora.h"
#include "AdapterMatch.h"
#include "Engine/EngineLoop.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/MapRegistry.h"
#include "GameFramework/GameModeBase.h"
#include "HMTestLobbyBackend.h"
#include "HostMigrationMemberKeys.h"
#include "HostMigrationSubsystem.h"
#include "HostileLogText.h"
#include "Net/OnlineEngineInterface.h"
#include "Online/CoreOnline.h"
#include "Simulation.h"
#include "TandemoraSubsystem.h"
#include <gtest/gtest.h>

namespace
{
	const TCHAR* const MapPath = TEXT("/Game/Maps/TandemoraAdapterTest");

	FTandemoraAttribute Text(const TCHAR* Value) { FTandemoraAttribute A; A.Type = ETandemoraAttributeType::String; A.StringValue = Value; return A; }
	FTandemoraAttribute Number(int64 Value) { FTandemoraAttribute A; A.Type = ETandemoraAttributeType::Int; A.IntValue = Value; return A; }

	/**
	 * Games "A", "B", ... logged in to the core over the shared test board; ListenIndex hosts a
	 * listen server. Backend names the board's backend class (the board as it is, or one whose
	 * match addresses are reached). SetUpService tells the board what it gives players before they log in.
	 */
	class FTandemoraAdapterWorld
	{
	public:
		explicit FTandemoraAdapterWorld(int32 NumProcesses, int32 ListenIndex = -1, const TCHAR* Backend = TEXT("HMTestLobbyBackend"),
			const TFunction<void()>& SetUpService = [] {})
			: Sim(FSimulation::SeedFromEnvironment(3))
		{
			UHMTestLobbyBackend::ResetBoard();
			SetUpService();
			static const bool bMap = [] { FMapDefinition Map; Map.GameModeClass = AGameModeBase::StaticClass(); FMapRegistry::Get().Register(MapPath, MoveTemp(Map)); return true; }();
			(void)bMap;
			FSimHookList& Hooks = Sim.GetLocalHooks();
			Hooks.AddProcessHook(ESimProcessEvent::Start, FName(TEXT("TandemoraAdapterTest.Start")), [](FSimProcess& Process)
				{
					UOnlineEngineInterface* Online = UOnlineEngineInterface::Get();
					if (!Online->IsUniqueNetIdTypeRegistered(FName(TEXT("TEST")))) { Online->RegisterUniqueNetIdType(FName(TEXT("TEST"))); }
					UGameEngine* Engine = FEngineLoop::Init(false);
					if (ULocalPlayer* LocalPlayer = Engine->GameInstance ? Engine->GameInstance->GetFirstGamePlayer() : nullptr)
					{
						LocalPlayer->SetCachedUniqueNetId(FUniqueNetIdRepl(FUniqueNetIdString::Create(TEXT("net|") + Process.GetName(), FName(TEXT("TEST")))));
					}
					Engine->Start();
				});
			Hooks.AddProcessHook(ESimProcessEvent::Quit, FName(TEXT("TandemoraAdapterTest.Quit")), [](FSimProcess&) { FEngineLoop::Exit(); });
			Hooks.AddFrameHook(ESimFramePhase::World, FName(TEXT("TandemoraAdapterTest.Worlds")), [](FSimProcess&, float DeltaSeconds) { FEngineLoop::TickWorlds(DeltaSeconds); });
			Hooks.AddFrameHook(ESimFramePhase::Travel, FName(TEXT("TandemoraAdapterTest.Travel")), [](FSimProcess&, float DeltaSeconds) { FEngineLoop::TickQueuedTravel(DeltaSeconds); });
			const FString GameIni = FString(TEXT("[/Script/HostMigrationCore.HostMigrationSettings]\nAdapterClass=/Script/TandemoraHostMigration.HostMigrationAdapter_Tandemora\n"))
				+ FString::Printf(TEXT("[/Script/TandemoraCore.TandemoraSettings]\nPlatformBackendClass=/Script/TandemoraHostMigrationTests.%s\nServiceBackendClass=\nLobbyService=PlatformOnly\nbAutoJoinMatch=False\n"), Backend);
			for (int32 Index = 0; Index < NumProcesses; ++Index)
			{
				FSimProcessOptions Options;
				Options.GameIni = GameIni;
				Options.CommandLine = Index == ListenIndex ? FString::Printf(TEXT("%s?listen"), MapPath) : FString(MapPath);
				Processes.Add(&Sim.AddProcess(FString::Chr(TCHAR('A' + Index)), Options));
				Processes.Last()->Execute([] { Core()->Login([](const FTandemoraError&, const FTandemoraUserId&) {}); });
			}
			Sim.RunFor(0.2);
		}

		template <typename FunctionType>
		decltype(auto) Run(int32 Index, FunctionType&& Function) { return Processes[Index]->Execute(std::forward<FunctionType>(Function)); }

		FSimProcess& Process(int32 Index) { return *Processes[Index]; }

		static UGameInstance* GameInstance() { UGameEngine* Engine = Cast<UGameEngine>(GEngine); return Engine ? Engine->GameInstance : nullptr; }
		static UTandemoraSubsystem* Core() { return GameInstance() ? GameInstance()->GetSubsystem<UTandemoraSubsystem>() : nullptr; }
		static UHostMigrationSubsystem* Subsystem() { return GameInstance() ? GameInstance()->GetSubsystem<UHostMigrationSubsystem>() : nullptr; }
		static UHostMigrationAdapter_Tandemora* Adapter()
		{
			UHostMigrationSubsystem* Owner = Subsystem();
			return Owner ? Cast<UHostMigrationAdapter_Tandemora>(Owner->GetAdapter()) : nullptr;
		}

		FString MakeLobby(int32 Count)
		{
			Run(0, [] { Core()->CreateLobby(FTandemoraLobbySettings(), [](const FTandemoraError&, const FTandemoraLobby&) {}); });
			Sim.RunFor(0.2);
			const FString Lobby = Run(0, [] { return Core()->GetCurrentLobby().LobbyId; });
			for (int32 Index = 1; Index < Count; ++Index)
			{
				Run(Index, [&] { Core()->JoinLobby(Lobby, [](const FTandemoraError&, const FTandemoraLobby&) {}); });
				Sim.RunFor(0.2);
			}
			return Lobby;
		}

		int32 CountLog(int32 Index, const FString& Needle)
		{
			return Processes[Index]->CountLogLines(Needle);
		}

		int32 FindLog(int32 Index, const FString& Needle)
		{
			return Processes[Index]->FindLogLine(Needle);
		}

		TArray<FHostMigrationAnnouncement> Announcements(int32 Reader)
		{
			return Run(Reader, [] { TArray<FHostMigrationAnnouncement> Hosts; Adapter()->GetAnnouncedHosts(Hosts); return Hosts; });
		}

		FSimulation Sim;
		TArray<FSimProcess*> Processes;
	};

	/**
	 * A match's games: the first hosts a listen server, a player's lobby match address reaches its
	 * listen server, and the service notices a crashed game 10 s on (its member leaves the lobby).
	 */
	class FTandemoraMatchWorld : public FTandemoraAdapterWorld
	{
	public:
		static constexpr double CrashNoticeSeconds = 10.0;

		explicit FTandemoraMatchWorld(int32 NumProcesses) : FTandemoraAdapterWorld(NumProcesses, /*ListenIndex*/ 0, TEXT("HMTestReachableLobbyBackend"))
		{
			Sim.GetLocalHooks().AddProcessHook(ESimProcessEvent::Crash, FName(TEXT("TandemoraAdapterTest.CrashNotice")), [this](FSimProcess& Crashed)
				{
					const FString User = Crashed.GetName();
					Sim.Schedule(CrashNoticeSeconds, [User] { UHMTestLobbyBackend::DropMember(User); });
				});
		}
	};

	struct FTandemoraMatchTraits
	{
		using FWorld = FTandemoraMatchWorld;
		using FLobby = FString;

		/**
		 * The adapter carries no heartbeat: a crashed host's member leaving the lobby is how its
		 * clients learn it is gone, so the service notices the crash as it would (10 s on).
		 */
		static void KeepCrashedMembers(FWorld&) {}

		/** The first player makes the lobby, the others join it, and the host publishes its match there. */
		static void OpenLobby(FWorld& World, int32 NumMembers, FLobby& OutLobby)
		{
			OutLobby = World.MakeLobby(NumMembers);
			ASSERT_EQ(UHMTestLobbyBackend::GetBoardLobby(OutLobby).Members.Num(), NumMembers);
			World.Run(0, [] { FTandemoraAdapterWorld::Core()->PublishMatch([](const FTandemoraError&) {}); });
			World.Sim.RunFor(0.2);
			ASSERT_EQ(UHMTestLobbyBackend::GetBoardLobby(OutLobby).MatchAddress, HostAddress(World, 0));
		}

		static FUniqueNetIdRepl NetId(FWorld& World, int32 Index)
		{
			return FUniqueNetIdRepl(FUniqueNetIdString::Create(TEXT("net|") + World.Process(Index).GetName(), FName(TEXT("TEST"))));
		}

		/** The player's lobby match address: its game's address and the default port. */
		static FString HostAddress(FWorld& World, int32 Index) { return FString::Printf(TEXT("%s:%d"), *World.Process(Index).GetHostAddress(), FURL::DefaultPort); }

		/** The board knows one address of a member's own. */
		static FString OwnAddress(FWorld& World, int32 Member, int32) { return HostAddress(World, Member); }

		/**
		 * The member's game announces itself through its own adapter, in the keys and form a host's
		 * announcement has (its "hm_id" and "hm_netid" name it, so its own adapter takes them for no
		 * left-over of an earlier run), then names Address.
		 */
		static void ForgeAnnouncement(FWorld& World, const FLobby& Lobby, int32 Member, const FString& Address, const FString& Epoch, const FString& Players)
		{
			World.Run(Member, [&] { FTandemoraAdapterWorld::Adapter()->PublishHostReady(FCString::Atoi(*Epoch), FCString::Atoi(*Players)); });
			FTandemoraAttributeMap Named;
			AttributeMapAdd(Named, TEXT("hm_addr"), Text(*Address));
			UHMTestLobbyBackend::WriteMemberRaw(Lobby, World.Process(Member).GetName(), Named);
		}

		static int32 OwnerOf(FWorld& World, const FLobby& Lobby)
		{
			const FString Owner = UHMTestLobbyBackend::GetBoardLobby(Lobby).Owner.PlatformUserId;
			return World.Processes.IndexOfByPredicate([&](const FSimProcess* Process) { return !Owner.IsEmpty() && Process->GetName() == Owner; });
		}

		static FString LobbyMatchAddress(FWorld&, const FLobby& Lobby) { return UHMTestLobbyBackend::GetBoardLobby(Lobby).MatchAddress; }
		/** A listen server of a player's game is reached at its match address. */
		static constexpr bool bAnnouncedHostsAreReached = true;
	};

	using FMatch = TAdapterMatch<FTandemoraMatchTraits>;

	/** An earlier process of A hosted: the lobby's match address is A's, and A's member still announces it, at epoch 2. */
	void LeaveAnEarlierHostingOfA(const FString& Lobby)
	{
		UHMTestLobbyBackend::SetMatchAddressRaw(Lobby, TEXT("test.A"));
		FTandemoraAttributeMap Left;
		AttributeMapAdd(Left, TEXT("hm_addr"), Text(TEXT("test.A")));
		AttributeMapAdd(Left, TEXT("hm_epoch"), Number(2));
		UHMTestLobbyBackend::WriteMemberRaw(Lobby, TEXT("A"), Left);
	}
}

TEST(TandemoraAdapter, IsChosenByItsClassPathAndAnnouncesTheMembersOwnMatchAddress)
{
	FTandemoraAdapterWorld World(2);
	ASSERT_NE(World.Run(0, [] { return FTandemoraAdapterWorld::Adapter(); }), nullptr);
	World.MakeLobby(2);
	ASSERT_EQ(World.Run(1, [] { return FTandemoraAdapterWorld::Core()->GetCurrentLobby().Members.Num(); }), 2);
	World.Run(1, [] { FTandemoraAdapterWorld::Adapter()->PublishHostReady(2, 3); });
	World.Sim.RunFor(1.2);
	const TArray<FHostMigrationAnnouncement> Hosts = World.Announcements(0);
	ASSERT_EQ(Hosts.Num(), 1);
	EXPECT_EQ(Hosts[0].HostKey, FString(TEXT("net|B")));
	EXPECT_EQ(Hosts[0].Address, FString(TEXT("test.B")));
	EXPECT_EQ(Hosts[0].Epoch, 2);
	EXPECT_EQ(Hosts[0].NumPlayers, 3);
	EXPECT_EQ(World.CountLog(1, TEXT("Tandemora adapter: announced test.B for epoch 2 (3 players)")), 1);

	World.Run(1, [] { FTandemoraAdapterWorld::Adapter()->ClearHostReady(); });
	World.Sim.RunFor(1.2);
	EXPECT_TRUE(World.Announcements(0).IsEmpty());
	// B announced and withdrew while still in the lobby: Gone for the election.
	EXPECT_EQ(World.Run(0, [] { return FTandemoraAdapterWorld::Adapter()->GetMemberPresence(FUniqueNetIdRepl(FUniqueNetIdString::Create(TEXT("net|B"), FName(TEXT("TEST"))))); }),
		EHostMigrationPresence::Gone);
}

TEST(TandemoraAdapter, OwnerHandsTheLobbyToTheHostItPlaysOnWhichMovesTheMatchAddress)
{
	FTandemoraAdapterWorld World(4, /*ListenIndex*/ 1);
	const FString Lobby = World.MakeLobby(3);
	UHMTestLobbyBackend::SetMatchAddressRaw(Lobby, TEXT("test.A"));
	// C announces more players and a newer epoch than B, but the owner plays on B's match.
	World.Run(1, [] { FTandemoraAdapterWorld::Adapter()->PublishHostReady(2, 1); });
	World.Run(2, [] { FTandemoraAdapterWorld::Adapter()->PublishHostReady(3, 4); });
	World.Sim.RunFor(3.0);
	EXPECT_EQ(UHMTestLobbyBackend::GetBoardLobby(Lobby).Owner.PlatformUserId, FString(TEXT("A"))) << "an announcement alone moves nothing";
	const FString HostUrl = FString::Printf(TEXT("%s:%d"), *World.Processes[1]->GetHostAddress(), FURL::DefaultPort);
	World.Run(0, [&] { GEngine->SetClientTravel(FTandemoraAdapterWorld::GameInstance()->GetWorld(), *HostUrl, TRAVEL_Absolute); });
	ASSERT_TRUE(World.Sim.RunUntil([&] { return UHMTestLobbyBackend::GetBoardLobby(Lobby).Owner.PlatformUserId == TEXT("B"); }, 20.0));
	EXPECT_EQ(World.CountLog(0, TEXT("Tandemora adapter: handing the lobby to the host")), 1);
	ASSERT_TRUE(World.Sim.RunUntil([&] { return UHMTestLobbyBackend::GetBoardLobby(Lobby).MatchAddress == TEXT("test.B"); }, 2.5));
	EXPECT_EQ(World.CountLog(1, TEXT("Tandemora adapter: moving the lobby's match address to test.B")), 1);
	// The address goes back at once: the host moves it again, but not within 5 s of the last move.
	const double Moved = World.Sim.GetElapsed();
	UHMTestLobbyBackend::SetMatchAddressRaw(Lobby, TEXT("test.A"));
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.CountLog(1, TEXT("Tandemora adapter: moving the lobby's match address to test.B")) == 2; }, 7.0));
	EXPECT_GE(World.Sim.GetElapsed() - Moved, 4.0);
	EXPECT_EQ(UHMTestLobbyBackend::GetBoardLobby(Lobby).MatchAddress, FString(TEXT("test.B")));
	World.Sim.RunFor(6.0);
	EXPECT_EQ(World.CountLog(1, TEXT("Tandemora adapter: moving the lobby's match address")), 2) << "nothing more once it points at the host";
	// A player who joins late finds the new host's match.
	World.Run(3, [&] { FTandemoraAdapterWorld::Core()->JoinLobby(Lobby, [](const FTandemoraError&, const FTandemoraLobby&) {}); });
	World.Sim.RunFor(0.2);
	EXPECT_EQ(World.Run(3, [] { return FTandemoraAdapterWorld::Core()->GetCurrentLobby().MatchAddress; }), FString(TEXT("test.B")));
}

TEST(TandemoraAdapter, AnOwnerWhosePromotionIsRefusedAsksAgainOnlyFiveSecondsLater)
{
	FTandemoraAdapterWorld World(2, /*ListenIndex*/ 1);
	const FString Lobby = World.MakeLobby(2);
	UHMTestLobbyBackend::SetMatchAddressRaw(Lobby, TEXT("test.A"));
	UHMTestLobbyBackend::SetPromotionsRefused(true);
	const FString HostUrl = FString::Printf(TEXT("%s:%d"), *World.Processes[1]->GetHostAddress(), FURL::DefaultPort);
	World.Run(0, [&] { GEngine->SetClientTravel(FTandemoraAdapterWorld::GameInstance()->GetWorld(), *HostUrl, TRAVEL_Absolute); });
	const TCHAR* const Refused = TEXT("Tandemora adapter: handing the lobby to the host failed: The service refused the promotion");
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.CountLog(0, Refused) == 1; }, 20.0));
	const double First = World.Sim.GetElapsed();
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.CountLog(0, Refused) == 2; }, 7.0));
	EXPECT_GE(World.Sim.GetElapsed() - First, 4.8);
	EXPECT_EQ(UHMTestLobbyBackend::GetBoardLobby(Lobby).Owner.PlatformUserId, FString(TEXT("A")));
	UHMTestLobbyBackend::SetPromotionsRefused(false);
	ASSERT_TRUE(World.Sim.RunUntil([&] { return UHMTestLobbyBackend::GetBoardLobby(Lobby).Owner.PlatformUserId == TEXT("B"); }, 7.0));
}

TEST(TandemoraAdapter, ForgedMemberAttributesNeitherPoseNorRedirect)
{
	FTandemoraAdapterWorld World(3);
	const FString Lobby = World.MakeLobby(3);
	UHMTestLobbyBackend::SetMatchAddressRaw(Lobby, TEXT("test.A"));
	// B, earlier in the member list than C, claims C's ids and C's address with the highest epoch.
	FTandemoraAttributeMap Forged;
	AttributeMapAdd(Forged, TEXT("hm_addr"), Text(TEXT("test.C")));
	AttributeMapAdd(Forged, TEXT("hm_epoch"), Number(99999999999ll));
	AttributeMapAdd(Forged, TEXT("hm_players"), Number(50));
	AttributeMapAdd(Forged, TEXT("hm_id"), Text(TEXT("net|C")));
	AttributeMapAdd(Forged, TEXT("hm_netid"), Text(TEXT("net|C")));
	UHMTestLobbyBackend::WriteMemberRaw(Lobby, TEXT("B"), Forged);
	World.Sim.RunFor(0.2);
	EXPECT_TRUE(World.Announcements(0).IsEmpty());
	EXPECT_EQ(World.CountLog(0, TEXT("Tandemora adapter: ignoring the host announcement of member B")), 1);
	const FString Found = World.Run(0, [] {
		const FTandemoraLobby Copy = FTandemoraAdapterWorld::Core()->GetCurrentLobby();
		const FTandemoraLobbyMember* Member = UHostMigrationAdapter_Tandemora::FindMemberByNetId(Copy, TEXT("net|C"));
		return Member ? Member->UserId.PlatformUserId : FString();
	});
	EXPECT_EQ(Found, FString(TEXT("C"))) << "another's hm_netid does not find the forger";

	// B's own address with "?listen" is refused too; its own plain address is an announcement, saturated.
	FTandemoraAttributeMap Listen;
	AttributeMapAdd(Listen, TEXT("hm_addr"), Text(TEXT("test.B?listen")));
	UHMTestLobbyBackend::WriteMemberRaw(Lobby, TEXT("B"), Listen);
	EXPECT_TRUE(World.Announcements(0).IsEmpty());
	// (B's own adapter clears what it takes for a left-over of an earlier run once, so write it all again.)
	FTandemoraAttributeMap Honest = Forged;
	AttributeMapAdd(Honest, TEXT("hm_addr"), Text(TEXT("test.B")));
	UHMTestLobbyBackend::WriteMemberRaw(Lobby, TEXT("B"), Honest);
	const TArray<FHostMigrationAnnouncement> Hosts = World.Announcements(0);
	ASSERT_EQ(Hosts.Num(), 1);
	EXPECT_EQ(Hosts[0].HostKey, FString(TEXT("B"))) << "hm_id naming another is not taken";
	EXPECT_EQ(Hosts[0].Epoch, 2147483647);
	// Not even that makes the owner, which follows no host, hand it the lobby.
	World.Sim.RunFor(3.0);
	EXPECT_EQ(UHMTestLobbyBackend::GetBoardLobby(Lobby).Owner.PlatformUserId, FString(TEXT("A")));
}

TEST(TandemoraAdapter, AMemberClaimingAnAbsentPlayersNetIdIsNotThatPlayer)
{
	// C plays the match but is no member of the lobby; B claims C's net id and announces its own match address.
	FTandemoraAdapterWorld World(3);
	const FString Lobby = World.MakeLobby(2);
	World.Sim.RunFor(1.5);
	FTandemoraAttributeMap Claim;
	AttributeMapAdd(Claim, TEXT("hm_netid"), Text(TEXT("net|C")));
	AttributeMapAdd(Claim, TEXT("hm_addr"), Text(TEXT("test.B")));
	UHMTestLobbyBackend::WriteMemberRaw(Lobby, TEXT("B"), Claim);
	World.Sim.RunFor(0.2);
	const auto NetId = [](const TCHAR* Text) { return FUniqueNetIdRepl(FUniqueNetIdString::Create(Text, FName(TEXT("TEST")))); };
	FHostMigrationCandidate Absent;
	Absent.NetId = NetId(TEXT("net|C"));
	EXPECT_EQ(World.Run(0, [&] { return FTandemoraAdapterWorld::Adapter()->GetMemberPresence(Absent.NetId); }), EHostMigrationPresence::Gone);
	EXPECT_FALSE(World.Run(0, [&] { return FTandemoraAdapterWorld::Adapter()->IsCandidateAvailable(Absent); }));
	EXPECT_EQ(World.Run(0, [&] { return FTandemoraAdapterWorld::Adapter()->GetConnectAddress(Absent); }), FString()) << "never the claimer's address";
	// B is still found as itself.
	FHostMigrationCandidate Claimer;
	Claimer.NetId = NetId(TEXT("net|B"));
	EXPECT_EQ(World.Run(0, [&] { return FTandemoraAdapterWorld::Adapter()->GetMemberPresence(Claimer.NetId); }), EHostMigrationPresence::Present);
	EXPECT_EQ(World.Run(0, [&] { return FTandemoraAdapterWorld::Adapter()->GetConnectAddress(Claimer); }), FString(TEXT("test.B")));
}

TEST(TandemoraAdapter, AMemberIsFoundByTheIdsTheServicesBindBeforeWhatItWrote)
{
	// F is listed first and names V by its own "hm_netid"; its record carries V's product user id as
	// the platform id a service lobby member once wrote of itself.
	const auto Member = [](const TCHAR* ProductUserId, const TCHAR* PlatformUserId, const TCHAR* NetId)
	{
		FTandemoraLobbyMember Made;
		Made.UserId.ProductUserId = ProductUserId;
		Made.UserId.Platform = ETandemoraPlatform::Steam;
		Made.UserId.PlatformUserId = PlatformUserId;
		if (*NetId) { AttributeMapAdd(Made.Attributes, TEXT("hm_netid"), Text(NetId)); }
		return Made;
	};
	struct FCase
	{
		const TCHAR* Name;
		TArray<FTandemoraLobbyMember> Members;
		const TCHAR* NetId;
		const TCHAR* Found;
	};
	const FCase Cases[] = {
		{ TEXT("the named member is listed after the forger"), { Member(TEXT("pf"), TEXT("pv"), TEXT("net|pv")), Member(TEXT("pv"), TEXT("765"), TEXT("net|pv")) }, TEXT("net|pv"), TEXT("pv") },
		{ TEXT("by a platform id the service binds"), { Member(TEXT("pf"), TEXT("111"), TEXT("net|222")), Member(TEXT("pv"), TEXT("222"), TEXT("")) }, TEXT("STEAM|222"), TEXT("pv") },
		{ TEXT("an id of its own in its hm_netid"), { Member(TEXT("pf"), TEXT("111"), TEXT("")), Member(TEXT("pv"), TEXT("222"), TEXT("engine|pv")) }, TEXT("engine|pv"), TEXT("pv") },
		{ TEXT("another's id in its hm_netid, the other absent"), { Member(TEXT("pf"), TEXT("111"), TEXT("net|pv")) }, TEXT("net|pv"), TEXT("") },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTandemoraLobby Lobby;
		Lobby.LobbyId = TEXT("L");
		Lobby.Members = Case.Members;
		const FTandemoraLobbyMember* Found = UHostMigrationAdapter_Tandemora::FindMemberByNetId(Lobby, Case.NetId);
		EXPECT_EQ(Found ? Found->UserId.ProductUserId : FString(), FString(Case.Found));
	}
}

TEST(TandemoraAdapter, ALeftOverAnnouncementIsClearedOncePerLobby)
{
	FTandemoraAdapterWorld World(2);
	const FString Lobby = World.MakeLobby(2);
	FTandemoraAttributeMap Left;
	AttributeMapAdd(Left, TEXT("hm_addr"), Text(TEXT("test.B")));
	UHMTestLobbyBackend::WriteMemberRaw(Lobby, TEXT("B"), Left);
	World.Sim.RunFor(1.5);
	EXPECT_EQ(World.CountLog(1, TEXT("Tandemora adapter: clearing a host announcement left in lobby ") + Lobby), 1);
	EXPECT_TRUE(World.Announcements(0).IsEmpty());
	UHMTestLobbyBackend::WriteMemberRaw(Lobby, TEXT("B"), Left);
	World.Sim.RunFor(2.5);
	EXPECT_EQ(World.CountLog(1, TEXT("clearing a host announcement left in lobby")), 1) << "the same lobby is not checked again";
	// The player id is published once.
	EXPECT_EQ(UHMTestLobbyBackend::GetBoardLobby(Lobby).Members[1].Attributes.FindRef(TEXT("hm_netid")).StringValue, FString(TEXT("net|B")));
}

TEST(TandemoraAdapter, AClientReportsItsHostLostOnceAfterTwoMissedTicks)
{
	FTandemoraAdapterWorld World(2, /*ListenIndex*/ 1);
	const FString Lobby = World.MakeLobby(2);
	const FString HostUrl = FString::Printf(TEXT("%s:%d"), *World.Processes[1]->GetHostAddress(), FURL::DefaultPort);
	World.Run(0, [&] { GEngine->SetClientTravel(Cast<UGameEngine>(GEngine)->GameInstance->GetWorld(), *HostUrl, TRAVEL_Absolute); });
	ASSERT_TRUE(World.Sim.RunUntil([&] {
		return World.Run(0, [] {
			UHostMigrationSubsystem* Owner = FTandemoraAdapterWorld::GameInstance()->GetSubsystem<UHostMigrationSubsystem>();
			UWorld* Game = FTandemoraAdapterWorld::GameInstance()->GetWorld();
			return Game != nullptr && Game->GetNetMode() == NM_Client && Owner->GetHostAddress() == TEXT("test.B");
		});
	}, 15.0));
	const TCHAR* const Lost = TEXT("Tandemora adapter: the host at test.B left the lobby or stopped hosting; treating the connection as lost");
	World.Sim.RunFor(3.0);
	EXPECT_EQ(World.CountLog(0, Lost), 0) << "the host is announced at its own address";

	// Withdrawn for one tick, then back: no failure.
	FTandemoraAttributeMap Withdrawn;
	AttributeMapAdd(Withdrawn, TEXT("hm_addr"), Text(TEXT("")));
	FTandemoraAttributeMap Back;
	AttributeMapAdd(Back, TEXT("hm_addr"), Text(TEXT("test.B")));
	UHMTestLobbyBackend::WriteMemberRaw(Lobby, TEXT("B"), Withdrawn);
	World.Sim.RunFor(1.0);
	UHMTestLobbyBackend::WriteMemberRaw(Lobby, TEXT("B"), Back);
	World.Sim.RunFor(2.0);
	EXPECT_EQ(World.CountLog(0, Lost), 0);

	// Withdrawn for good: two ticks later exactly one lost connection.
	UHMTestLobbyBackend::WriteMemberRaw(Lobby, TEXT("B"), Withdrawn);
	World.Sim.RunFor(4.0);
	EXPECT_EQ(World.CountLog(0, Lost), 1);
}

TEST(TandemoraAdapter, AHostThatLeavesTheLobbyIsReportedLostOnTheSecondTickThatMissesIt)
{
	FTandemoraAdapterWorld World(2, /*ListenIndex*/ 1);
	World.MakeLobby(2);
	const FString HostUrl = FString::Printf(TEXT("%s:%d"), *World.Processes[1]->GetHostAddress(), FURL::DefaultPort);
	World.Run(0, [&] { GEngine->SetClientTravel(Cast<UGameEngine>(GEngine)->GameInstance->GetWorld(), *HostUrl, TRAVEL_Absolute); });
	ASSERT_TRUE(World.Sim.RunUntil([&] {
		return World.Run(0, [] { return FTandemoraAdapterWorld::GameInstance()->GetSubsystem<UHostMigrationSubsystem>()->GetHostAddress() == TEXT("test.B"); });
	}, 15.0));
	World.Sim.RunFor(2.0);
	const TCHAR* const Lost = TEXT("Tandemora adapter: the host at test.B left the lobby or stopped hosting; treating the connection as lost");
	ASSERT_EQ(World.CountLog(0, Lost), 0);

	World.Run(1, [] { FTandemoraAdapterWorld::Core()->LeaveLobby([](const FTandemoraError&) {}); });
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.Run(0, [] { return FTandemoraAdapterWorld::Core()->GetCurrentLobby().Members.Num() == 1; }); }, 1.0));
	const double Seen = World.Sim.Now();
	// Every 1 s tick from here on misses the host: the second of them reports it, 1 to 2 s on.
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.CountLog(0, Lost) == 1; }, 2.5));
	EXPECT_GE(World.Sim.Now() - Seen, 0.95);
	EXPECT_LE(World.Sim.Now() - Seen, 2.0);
}

TEST(TandemoraAdapter, AClientRejoinsAHostThatStaysInTheLobbyForItCarriesNoHeartbeat)
{
	FTandemoraAdapterWorld World(2, /*ListenIndex*/ 1);
	World.MakeLobby(2);
	const FString HostUrl = FString::Printf(TEXT("%s:%d"), *World.Processes[1]->GetHostAddress(), FURL::DefaultPort);
	World.Run(0, [&] { GEngine->SetClientTravel(FTandemoraAdapterWorld::GameInstance()->GetWorld(), *HostUrl, TRAVEL_Absolute); });
	const auto Subsystem = [] { return FTandemoraAdapterWorld::GameInstance()->GetSubsystem<UHostMigrationSubsystem>(); };
	ASSERT_TRUE(World.Sim.RunUntil([&] {
		return World.Run(0, [&] { return Subsystem()->GetAppliedSequence() >= 0 && !Subsystem()->GetMigrationInfo().Successors.IsEmpty(); });
	}, 20.0));

	// The host's game stops, its member and announcement stay on the board; the client's network notices.
	World.Sim.CrashProcess(*World.Processes[1]);
	World.Sim.RunFor(3.0);
	World.Run(0, [] {
		UNetDriver* Driver = FTandemoraAdapterWorld::GameInstance()->GetWorld()->GetNetDriver();
		if (Driver != nullptr && Driver->ServerConnection != nullptr) { Driver->ServerConnection->Close(); }
	});
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.Run(0, [&] { return Subsystem()->GetState(); }) == EHostMigrationState::RejoiningHost; }, 2.0));
	EXPECT_EQ(World.CountLog(0, TEXT("but the host is still in the session; rejoining")), 1);
	// However long the host is silent, it is never taken for gone: the rejoin runs out of time instead.
	ASSERT_TRUE(World.Sim.RunUntil([&] { return World.Run(0, [&] { return Subsystem()->GetState(); }) != EHostMigrationState::RejoiningHost; }, 30.0));
	EXPECT_EQ(World.Run(0, [&] { return Subsystem()->GetState(); }), EHostMigrationState::Failed);
	EXPECT_GE(World.CountLog(0, TEXT("the host is still in the session but we cannot reach it")), 1);
	EXPECT_EQ(World.CountLog(0, TEXT("treating it as gone")), 0);
	EXPECT_EQ(World.CountLog(0, TEXT("Tandemora adapter: the host at")), 0) << "the host never left the lobby";
}

TEST(TandemoraAdapter, ARestartedPlayerClearsItsLeftOverAnnouncementAndFollowsWhereThePlayersSayTheyPlay)
{
	// B hosts and D says it plays on B; C, a member that hosts nothing, announces what it likes.
	// The match can have reached at most the epoch A left behind (2), plus one per member, plus one: 7.
	const struct
	{
		const char* Name;
		int64 ForgedEpoch;
		int32 ForgedPlayers;
		int32 HostEpoch;
		/** D says it plays on C instead (the forger has a friend). */
		bool bFriendOnForger;
		/** The addresses A joins, in order: none of them is on this network, so each join fails. */
		TArray<FString> Joins;
	} Cases[] = {
		{ "no forger", -1, 0, 3, false, { TEXT("test.B") } },
		// More players than there are, at an epoch past any the match can have reached.
		{ "the largest epoch", MAX_int32, 99, 3, false, { TEXT("test.B") } },
		{ "the first epoch past reach", 2 + 4 + 1 + 1, 99, 3, false, { TEXT("test.B") } },
		// The match is where the players are, not where the newest epoch or the most claimed players are;
		// once the host failed A, the next believable announcement is tried, once.
		{ "a newer epoch within reach that nobody plays on", 4, 99, 3, false, { TEXT("test.B"), TEXT("test.C") } },
		{ "a forger a friend says it plays on", 4, 99, 3, true, { TEXT("test.C"), TEXT("test.B") } },
		// The reach counts from the epoch A left behind, not from none.
		{ "the match moved on while this player was away", -1, 0, 2 + 4 + 1, false, { TEXT("test.B") } },
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTandemoraAdapterWorld World(4);
		const FString Lobby = World.MakeLobby(4);
		LeaveAnEarlierHostingOfA(Lobby);
		World.Run(1, [&] { FTandemoraAdapterWorld::Adapter()->PublishHostReady(Case.HostEpoch, 1); });
		if (Case.ForgedEpoch >= 0)
		{
			World.Run(2, [&] { FTandemoraAdapterWorld::Adapter()->PublishHostReady(int32(Case.ForgedEpoch), Case.ForgedPlayers); });
		}
		World.Run(3, [&] {
			if (Case.bFriendOnForger) { FTandemoraAdapterWorld::Adapter()->PublishPlayingOn(TEXT("net|C"), int32(Case.ForgedEpoch)); }
			else { FTandemoraAdapterWorld::Adapter()->PublishPlayingOn(TEXT("net|B"), Case.HostEpoch); }
		});
		World.Sim.RunFor(2.5);
		EXPECT_EQ(World.CountLog(0, TEXT("Tandemora adapter: clearing a host announcement left in lobby ") + Lobby + TEXT(" by an earlier process")), 1);
		EXPECT_TRUE(UHMTestLobbyBackend::GetBoardLobby(Lobby).Members[0].Attributes.FindRef(TEXT("hm_addr")).StringValue.IsEmpty());
		const FString First = Case.Joins[0];
		const int32 FirstEpoch = First == TEXT("test.B") ? Case.HostEpoch : int32(Case.ForgedEpoch);
		EXPECT_EQ(World.CountLog(0, FString::Printf(
			TEXT("Tandemora adapter: the lobby's match address is left over from an earlier process; following the announced host at %s (epoch %d)"), *First, FirstEpoch)), 1);
		// Each join goes nowhere (its connection times out); each address is tried once, in order, and then no more.
		World.Sim.RunFor(200.0);
		TArray<FString> Joined;
		for (const FString& Line : World.Processes[0]->GetLogLines())
		{
			const int32 At = Line.Find(TEXT("Joining the match at "));
			if (At != INDEX_NONE) { Joined.Add(Line.Mid(At + 21)); }
		}
		EXPECT_EQ(Joined, Case.Joins) << *FString::Join(Joined, TEXT(", ")) << "\n" << *FString::Join(World.Processes[0]->GetLogLines(), TEXT("\n"));
		EXPECT_EQ(World.CountLog(0, TEXT("clearing a host announcement left")), 1);
	}
}

TEST(TandemoraAdapterMatch, AClientsForgedAnnouncementMovesNeitherThePlayersNorTheLobby)
{
	FMatch::AForgedAnnouncementMovesNeitherThePlayersNorTheLobby();
}

TEST(TandemoraAdapterMatch, AForgedEpochDuringAnElectionIsNotFollowed)
{
	FMatch::AForgedEpochDuringAnElectionIsNotFollowed();
}

// --- Outside text in the adapter's lines ------------------------------------------------------

namespace
{
	/**
	 * A restarted A finds the lobby's match address and its own member's announcement left over from
	 * its earlier hosting; B hosts at the match address the service gives it, Address, and C plays there.
	 */
	TArray<FString> ARestartedHostFollowsAHostAt(const FString& Address)
	{
		FTandemoraAdapterWorld World(3, -1, TEXT("HMTestLobbyBackend"), [&] { UHMTestLobbyBackend::SetMatchAddressOf(TEXT("B"), Address); });
		const FString Lobby = World.MakeLobby(3);
		LeaveAnEarlierHostingOfA(Lobby);
		World.Run(1, [] { FTandemoraAdapterWorld::Adapter()->PublishHostReady(3, 1); });
		World.Run(2, [] { FTandemoraAdapterWorld::Adapter()->PublishPlayingOn(TEXT("net|B"), 3); });
		World.Sim.RunFor(2.5);
		return World.Process(0).GetLogLines();
	}

	/** A travels to B's listen server and plays there; its migration follows B, at ToB. */
	void APlaysOnB(FTandemoraAdapterWorld& World, const FString& ToB)
	{
		const FString HostUrl = FString::Printf(TEXT("%s:%d"), *World.Processes[1]->GetHostAddress(), FURL::DefaultPort);
		World.Run(0, [&] { GEngine->SetClientTravel(FTandemoraAdapterWorld::GameInstance()->GetWorld(), *HostUrl, TRAVEL_Absolute); });
		EXPECT_TRUE(World.Sim.RunUntil([&] {
			return World.Run(0, [&] {
				UWorld* Game = FTandemoraAdapterWorld::GameInstance()->GetWorld();
				return Game != nullptr && Game->GetNetMode() == NM_Client && FTandemoraAdapterWorld::Subsystem()->GetHostAddress() == ToB;
			});
		}, 15.0));
	}

	/**
	 * A, the lobby's owner, plays on B's listen server, whose player the service gives the match
	 * address ToB and, unless empty, the product user id ProductUserIdOfB; then B leaves the lobby.
	 * The log is A's, then B's.
	 */
	TArray<FString> APlaysOnBThenBLeaves(const FString& ToB, const FString& ProductUserIdOfB = FString())
	{
		FTandemoraAdapterWorld World(2, /*ListenIndex*/ 1, TEXT("HMTestLobbyBackend"), [&]
			{
				UHMTestLobbyBackend::SetMatchAddressOf(TEXT("B"), ToB);
				if (!ProductUserIdOfB.IsEmpty()) { UHMTestLobbyBackend::SetProductUserIdOf(TEXT("B"), ProductUserIdOfB); }
			});
		const FString Lobby = World.MakeLobby(2);
		UHMTestLobbyBackend::SetMatchAddressRaw(Lobby, TEXT("test.A"));
		APlaysOnB(World, ToB);
		World.Sim.RunFor(2.0);
		World.Run(1, [] { FTandemoraAdapterWorld::Core()->LeaveLobby([](const FTandemoraError&) {}); });
		World.Sim.RunFor(3.0);
		TArray<FString> Lines = World.Process(0).GetLogLines();
		Lines.Append(World.Process(1).GetLogLines());
		return Lines;
	}

	TArray<FString> TheLobbyHandedToAHostTheServiceNames(const FString& Text)
	{
		return APlaysOnBThenBLeaves(TEXT("test.B"), Text);
	}

	TArray<FString> AHostGoneFromTheLobbyAt(const FString& Address)
	{
		return APlaysOnBThenBLeaves(Address);
	}

	/**
	 * A plays on B's listen server, where the lobby's match address sent it; C announces a host that
	 * D and E say they play on, more players than A's. The service gives B and C the match
	 * addresses ToB and ToC. The log is A's.
	 */
	TArray<FString> AClientOfBWhileThePlayersAreOnC(const FString& ToB, const FString& ToC)
	{
		FTandemoraAdapterWorld World(5, /*ListenIndex*/ 1, TEXT("HMTestLobbyBackend"), [&]
			{
				UHMTestLobbyBackend::SetMatchAddressOf(TEXT("B"), ToB);
				UHMTestLobbyBackend::SetMatchAddressOf(TEXT("C"), ToC);
			});
		const FString Lobby = World.MakeLobby(5);
		UHMTestLobbyBackend::SetMatchAddressRaw(Lobby, ToB);
		APlaysOnB(World, ToB);
		World.Run(2, [] { FTandemoraAdapterWorld::Adapter()->PublishHostReady(1, 2); });
		World.Run(3, [] { FTandemoraAdapterWorld::Adapter()->PublishPlayingOn(TEXT("net|C"), 1); });
		World.Run(4, [] { FTandemoraAdapterWorld::Adapter()->PublishPlayingOn(TEXT("net|C"), 1); });
		World.Sim.RunFor(3.0);
		return World.Process(0).GetLogLines();
	}

	TArray<FString> ThePlayersAt(const FString& Address)
	{
		return AClientOfBWhileThePlayersAreOnC(TEXT("test.B"), Address);
	}

	TArray<FString> ThePlayersNotAt(const FString& Address)
	{
		return AClientOfBWhileThePlayersAreOnC(Address, TEXT("test.C"));
	}
}

TEST(OutsideTextInTheLog, EveryCrossPlatformAdapterLineOfAMatchShowsItEscaped)
{
	// A lobby member's announced address is one no check of addresses refuses; the others come from the service unchecked.
	const HostileLogText::FLogLineCase Cases[] = {
		{ TEXT("a host followed from a left-over match address"), &ARestartedHostFollowsAHostAt,
			TEXT("Tandemora adapter: the lobby's match address is left over from an earlier process; following the announced host at {text} (epoch 3)"),
			HostileLogText::PlainAddress, HostileLogText::PlainAddressShown },
		{ TEXT("the host the lobby is handed to"), &TheLobbyHandedToAHostTheServiceNames, TEXT("Tandemora adapter: handing the lobby to the host {text}") },
		{ TEXT("a host gone from the lobby"), &AHostGoneFromTheLobbyAt,
			TEXT("Tandemora adapter: the host at {text} left the lobby or stopped hosting; treating the connection as lost"), HostileLogText::Address, HostileLogText::AddressShown },
		{ TEXT("the host's own match address, moved to"), &AHostGoneFromTheLobbyAt, TEXT("Tandemora adapter: moving the lobby's match address to {text}"),
			HostileLogText::Address, HostileLogText::AddressShown },
		{ TEXT("where the match's players are"), &ThePlayersAt,
			TEXT("Tandemora adapter: the match's players are at {text} (epoch 1), not at test.B where the lobby's match address sent this player; following them"),
			HostileLogText::PlainAddress, HostileLogText::PlainAddressShownAsKey },
		{ TEXT("where the lobby's match address sent this player"), &ThePlayersNotAt,
			TEXT("Tandemora adapter: the match's players are at test.C (epoch 1), not at {text} where the lobby's match address sent this player; following them"),
			HostileLogText::PlainAddress, HostileLogText::PlainAddressShownAsKey },
	};
	for (const HostileLogText::FLogLineCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FString Why = HostileLogText::WhyNotShown(Case);
		EXPECT_TRUE(Why.IsEmpty()) << *Why;
	}
}
