/*
 * Covers both ways voice chat is served: by the service backend for a lobby with voice, and by the
 * engine's own voice interface during a match. The lobby tests push a lobby straight into the
 * subsystem and look at the resulting messages, mute calls and events. The match test hosts a
 * listen server in a simulated process with a stub online service, adds player states by hand, and
 * follows a mute from lobby member to player state to the controller's mute list. That test
 * depends on its order: register the service, log in, create the lobby, start the match, then
 * mute.
 */
#include "TandemoraTestPlayer.h"

#include "Engine/GameEngine.h"
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "Online.h"
#include "SimulationFixture.h"
#include <gtest/gtest.h>

namespace
{
	// Unlike a plain test player, it is already logged in on Steam with product id PUID-A. Events
	// from the login stay recorded until EnterLobby clears them.
	struct FPlayer : FTandemoraTestPlayer
	{
		FPlayer() : FTandemoraTestPlayer(TEXT("Player"))
		{
			SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
			LogIn();
		}

		// Puts the player in lobby L1 by delivering an update directly, without a backend call. A
		// second call reuses the same id, so it changes the flags of the current lobby. The only
		// listed member is PUID-B; the local player is deliberately not needed in the list.
		void EnterLobby(bool bTandemora, bool bVoiceChat)
		{
			FTandemoraLobby Lobby;
			Lobby.LobbyId = TEXT("L1");
			Lobby.bTandemora = bTandemora;
			Lobby.bVoiceChat = bVoiceChat;
			FTandemoraLobbyMember Member;
			Member.UserId.ProductUserId = TEXT("PUID-B");
			Member.UserId.Platform = ETandemoraPlatform::Steam;
			Member.UserId.PlatformUserId = TEXT("222");
			Lobby.Members.Add(Member);
			Run([&] { Subsystem->HandleLobbyUpdated(Lobby); });
			Events.Clear();
		}

		// Returns just the error text, which shows how far the request got. The callback writes to
		// a local by reference, so this relies on the answer arriving before Run returns.
		FString MemberVolume()
		{
			FString Message;
			Run([&] { Subsystem->SetVoiceMemberVolume(FTandemoraUserId(), 1.0f, [&](const FTandemoraError& Error) { Message = Error.Message; }); });
			return Message;
		}
	};
}

TEST(TandemoraVoice, MemberOperationsGoToTheLobbysVoiceBackend)
{
	FPlayer Player;
	EXPECT_EQ(Player.MemberVolume().ToStdString(), "Not in a lobby");
	Player.EnterLobby(true, false);
	EXPECT_EQ(Player.MemberVolume().ToStdString(), "The current lobby has no voice chat");
	Player.EnterLobby(true, true);
	// The scripted service keeps the base answer, which names the backend operation.
	EXPECT_EQ(Player.MemberVolume().ToStdString(), "SetVoiceMemberVolume");
}

TEST(TandemoraVoice, InputMuteReachesTheServiceWithItsVoiceLobbyOnly)
{
	FPlayer Player;
	// Has voice chat but is not a tandemora lobby, so the mute below reaches the service with an
	// empty lobby id.
	Player.EnterLobby(false, true);
	Player.Run([&]
	{
		Player.Subsystem->SetVoiceInputMuted(true, [](const FTandemoraError&) {});
		// The subsystem reports the mute itself, even though no voice lobby of the service is
		// active.
		EXPECT_TRUE(Player.Subsystem->IsVoiceInputMuted());
	});
	Player.EnterLobby(true, true);
	Player.Run([&] { Player.Subsystem->SetVoiceInputMuted(false, [](const FTandemoraError&) {}); });
	// Exactly two entries means that only the two explicit calls reached the service; neither
	// login nor entering a lobby sent one.
	ASSERT_EQ(Player.Service->VoiceInputMutes.Num(), 2);
	EXPECT_TRUE(Player.Service->VoiceInputMutes[0].Key.IsEmpty());
	EXPECT_EQ(Player.Service->VoiceInputMutes[1].Key.ToStdString(), "L1");
}

TEST(TandemoraVoice, AudioDevicesNeedTheServicesVoiceCapability)
{
	FPlayer Player;
	Player.Run([&]
	{
		FString Message;
		Player.Subsystem->QueryAudioDevices([&](const FTandemoraError& Error, const TArray<FTandemoraAudioDevice>&, const TArray<FTandemoraAudioDevice>&) { Message = Error.Message; });
		// The operation's own name as the message means that the call reached the scripted
		// service, which does not implement it.
		EXPECT_EQ(Message.ToStdString(), "QueryAudioDevices");
		// Replaces the whole mask, which leaves out voice, so the next two calls are refused
		// before they reach the service.
		Player.Service->Capabilities = (uint8)ETandemoraCapabilities::Lobbies;
		Player.Subsystem->QueryAudioDevices([&](const FTandemoraError& Error, const TArray<FTandemoraAudioDevice>&, const TArray<FTandemoraAudioDevice>&) { Message = Error.Message; });
		EXPECT_EQ(Message.ToStdString(), "No backend with voice chat");
		Player.Subsystem->SetAudioDevice(false, TEXT("speakers"), [&](const FTandemoraError& Error) { Message = Error.Message; });
		EXPECT_EQ(Message.ToStdString(), "No backend with voice chat");
	});
}

TEST(TandemoraVoice, MemberUpdatesNameTheMemberOfTheCurrentLobby)
{
	FPlayer Player;
	Player.EnterLobby(true, true);
	Player.Run([&]
	{
		// Lobby L2 is not the current one, so this update is dropped.
		Player.Subsystem->HandleVoiceMemberUpdated(TEXT("L2"), TEXT("PUID-B"), true, false);
		// Lobby and member ids match regardless of case, and the event uses the spelling of the
		// member's record: PUID-B.
		Player.Subsystem->HandleVoiceMemberUpdated(TEXT("l1"), TEXT("puid-b"), true, false);
		// PUID-A and PUID-Z are not in the member list, yet both updates are passed on under the
		// id they came with.
		Player.Subsystem->HandleVoiceMemberUpdated(TEXT("L1"), TEXT("PUID-A"), false, true);
		Player.Subsystem->HandleVoiceMemberUpdated(TEXT("L1"), TEXT("PUID-Z"), true, true);
		// Connection changes are not filtered by lobby: L9 is announced although the current lobby
		// is L1.
		Player.Subsystem->HandleVoiceConnectionChanged(TEXT("L9"), true);
		EXPECT_EQ(FString::Join(Player.Events.Lines(), TEXT("|")).ToStdString(),
			"VoiceMember PUID-B speaking=1 muted=0|VoiceMember PUID-A speaking=0 muted=1|VoiceMember PUID-Z speaking=1 muted=1|VoiceConnection L9 connected");
	});
}

namespace
{
	const TCHAR* const VoiceMatchMap = TEXT("/Game/Maps/TandemoraVoiceArena");

	// A voice interface that carries no audio and only lets the test see whether someone has bound
	// the talking delegate.
	class FCountingVoice : public IOnlineVoice
	{
	public:
		virtual void StartNetworkedVoice(uint8) override {}
		virtual void StopNetworkedVoice(uint8) override {}
		bool HasTalkingHandler() const { return OnPlayerTalkingStateChangedDelegates.IsBound(); }
	};

	// Hands out one and the same voice object, so the test inspects the delegate that the
	// subsystem bound to.
	class FVoiceService : public IOnlineSubsystem
	{
	public:
		TSharedPtr<FCountingVoice, ESPMode::ThreadSafe> Voice = MakeShared<FCountingVoice, ESPMode::ThreadSafe>();
		virtual bool Init() override { return true; }
		virtual bool Shutdown() override { return true; }
		virtual FName GetSubsystemName() const override { return FName(TEXT("VOICETEST")); }
		virtual IOnlineVoicePtr GetVoiceInterface() const override { return Voice; }
	};

	// Returns the same service whatever instance is asked for, which lets the test hold it before
	// the engine requests it.
	class FVoiceServiceFactory : public IOnlineFactory
	{
	public:
		TSharedPtr<FVoiceService, ESPMode::ThreadSafe> Service = MakeShared<FVoiceService, ESPMode::ThreadSafe>();
		virtual IOnlineSubsystemPtr CreateSubsystem(FName) override { return Service; }
	};

	// Also registers the map, so it has a side effect beyond building options. As a constructor
	// argument it runs before the fixture starts its process.
	FSimProcessOptions VoiceHostOptions()
	{
		FMapRegistry::Get().Register(VoiceMatchMap, FMapDefinition());
		FSimProcessOptions Options;
		Options.GameIni = TEXT(
			"[/Script/TandemoraCore.TandemoraSettings]\n"
			"PlatformBackendClass=/Script/TandemoraCoreTestSupport.TandemoraScriptedPlatform\n"
			"ServiceBackendClass=/Script/TandemoraCoreTestSupport.TandemoraScriptedService\n");
		return Options;
	}

	// Depends on GEngine, so it must be called inside Host.Execute. Gives null while there is no
	// game engine or game instance.
	UTandemoraSubsystem* HostCore()
	{
		UGameEngine* Engine = Cast<UGameEngine>(GEngine);
		return Engine && Engine->GameInstance ? Engine->GameInstance->GetSubsystem<UTandemoraSubsystem>() : nullptr;
	}

	// Builds a net id of type TANDEMORA from text in the form ToString gives a user id: a product
	// id such as PUID-1, or platform and id such as Unknown:333.
	FUniqueNetIdRepl TandemoraNetId(const TCHAR* Text)
	{
		return FUniqueNetIdRepl(FUniqueNetIdPtr(FUniqueNetIdString::Create(Text, FName(TEXT("TANDEMORA")))));
	}
}

TEST(TandemoraVoice, MatchVoiceMutesAMemberThroughTheServerByTheIdOfItsPlayerState)
{
	FSimulationFixture Fixture(1, 1, VoiceHostOptions());
	FSimProcess& Host = Fixture[0];
	// Registered by address below, so it must stay alive until the last block unregisters it.
	FVoiceServiceFactory Factory;
	FVoiceService* Service = Factory.Service.Get();
	Host.Execute([&]
	{
		FOnlineSubsystemModule::Get().RegisterPlatformService(FName(TEXT("VOICETEST")), &Factory);
		// Makes the stub the default online service before the match starts and voice is looked
		// up.
		GConfig->LoadFromText(GEngineIni, TEXT("[OnlineSubsystem]\nDefaultPlatformService=VOICETEST\n"));
		UTandemoraSubsystem* Core = HostCore();
		ASSERT_NE(Core, nullptr);
		auto* Platform = Cast<UTandemoraScriptedBackend>(Core->GetPlatformBackend());
		auto* Backend = Cast<UTandemoraScriptedBackend>(Core->GetServiceBackend());
		Platform->LocalUserId.Platform = ETandemoraPlatform::Steam;
		Platform->LocalUserId.PlatformUserId = TEXT("100");
		Platform->TokenResult.Platform = ETandemoraPlatform::Steam;
		Platform->TokenResult.PlatformUserId = TEXT("100");
		// The scripted answers have to be in place before Login, which uses them.
		Backend->LoginResult.ProductUserId = TEXT("PUID-0");
		Core->Login([](const FTandemoraError&, const FTandemoraUserId&) {});
		// A lobby without voice chat whose other member is a Steam player known to the service.
		FTandemoraLobby Lobby;
		Lobby.LobbyId = TEXT("L1");
		Lobby.bTandemora = true;
		// Filled only after the login above, so the lobby cannot be built earlier.
		Lobby.Owner = Core->GetLocalUser();
		FTandemoraLobbyMember Local;
		Local.UserId = Core->GetLocalUser();
		FTandemoraLobbyMember Other;
		Other.UserId.ProductUserId = TEXT("PUID-1");
		Other.UserId.Platform = ETandemoraPlatform::Steam;
		Other.UserId.PlatformUserId = TEXT("222");
		// A member whose platform id the service has not vouched for: its record names no platform.
		FTandemoraLobbyMember Unconfirmed;
		Unconfirmed.UserId.ProductUserId = TEXT("PUID-2");
		Unconfirmed.UserId.PlatformUserId = TEXT("333");
		Lobby.Members = {Local, Other, Unconfirmed};
		// What the scripted service answers to CreateLobby, so it must be set first.
		Backend->LobbyResult = Lobby;
		Core->CreateLobby(FTandemoraLobbySettings(), [](const FTandemoraError&, const FTandemoraLobby&) {});
		ASSERT_TRUE(Core->IsInLobby());
		Core->StartMatch(VoiceMatchMap, [](const FTandemoraError&) {});
	});
	// The map change takes simulated time. Waits until the host has a listen server world with a
	// game state, which the next block needs for adding player states.
	ASSERT_TRUE(Fixture.RunUntil([&] { return Host.Execute([] { UWorld* World = HostCore()->GetWorld(); return World && World->GetNetMode() == NM_ListenServer && World->GetGameState(); }); }, 10.0))
		<< Fixture.Describe().ToStdString();

	APlayerController* Controller = nullptr;
	Host.Execute([&]
	{
		Controller = HostCore()->GetGameInstance()->GetFirstLocalPlayerController();
		ASSERT_NE(Controller, nullptr);
		// Set by hand in place of the exchange between client and server that normally completes
		// it.
		Controller->MuteList.bHasVoiceHandshakeCompleted = true;
		// The other member's player state, as its connection would have brought it.
		APlayerState* Remote = HostCore()->GetWorld()->SpawnActor<APlayerState>();
		// This net id is the link between the lobby member and the player in the match, so it has
		// to equal the member's product id.
		Remote->SetUniqueId(TandemoraNetId(TEXT("PUID-1")));
		HostCore()->GetWorld()->GetGameState()->AddPlayerState(Remote);
		// A player whose net id reads as that unvouched platform id, and who is not that member.
		APlayerState* Namesake = HostCore()->GetWorld()->SpawnActor<APlayerState>();
		Namesake->SetUniqueId(TandemoraNetId(TEXT("Unknown:333")));
		HostCore()->GetWorld()->GetGameState()->AddPlayerState(Namesake);
	});
	// Gives the subsystem some ticks to pick up the match's voice before the connection is
	// checked.
	Fixture.RunFor(0.15);
	Host.Execute([&]
	{
		UTandemoraSubsystem* Core = HostCore();
		ASSERT_TRUE(Core->IsVoiceConnected());
		EXPECT_TRUE(Service->Voice->HasTalkingHandler());
		// Carries no product id. The mute must find the lobby member with Steam id 222, take its
		// PUID-1, and from there reach the player state with that net id.
		FTandemoraUserId BySteamId;
		BySteamId.Platform = ETandemoraPlatform::Steam;
		BySteamId.PlatformUserId = TEXT("222");
		FTandemoraError Result(ETandemoraResult::Failed);
		Core->SetVoiceMemberMuted(BySteamId, true, [&](const FTandemoraError& Error) { Result = Error; });
		EXPECT_TRUE(Result.IsSuccess()) << Result.Message.ToStdString();
		EXPECT_TRUE(Controller->IsPlayerMuted(TandemoraNetId(TEXT("PUID-1"))));
		Core->SetVoiceMemberMuted(BySteamId, false, [&](const FTandemoraError& Error) { Result = Error; });
		EXPECT_TRUE(Result.IsSuccess());
		EXPECT_FALSE(Controller->IsPlayerMuted(TandemoraNetId(TEXT("PUID-1"))));

		// Steam id 999 belongs to no lobby member and no player state, so the mute ends in
		// NotFound.
		FTandemoraUserId Stranger;
		Stranger.Platform = ETandemoraPlatform::Steam;
		Stranger.PlatformUserId = TEXT("999");
		Core->SetVoiceMemberMuted(Stranger, true, [&](const FTandemoraError& Error) { Result = Error; });
		EXPECT_EQ(Result.Result, ETandemoraResult::NotFound);
		EXPECT_EQ(Result.Message.ToStdString(), "The member is not in the match");

		// The member whose platform is unknown is not the player whose net id reads the same: its
		// mute reaches nobody, by its record or by the platform id alone.
		FTandemoraUserId UnconfirmedId;
		UnconfirmedId.ProductUserId = TEXT("PUID-2");
		UnconfirmedId.PlatformUserId = TEXT("333");
		FTandemoraUserId UnknownPlatformId;
		UnknownPlatformId.PlatformUserId = TEXT("333");
		// Tries the full record and the bare platform id. The second prints as Unknown:333,
		// exactly the namesake's net id, so a lookup by text alone would mute the wrong player.
		for (const FTandemoraUserId& Named : {UnconfirmedId, UnknownPlatformId})
		{
			Core->SetVoiceMemberMuted(Named, true, [&](const FTandemoraError& Error) { Result = Error; });
			EXPECT_EQ(Result.Message.ToStdString(), "The member is not in the match") << Named.ToString().ToStdString();
		}
		EXPECT_FALSE(Controller->IsPlayerMuted(TandemoraNetId(TEXT("Unknown:333"))));
		// The same member that could be muted has no volume control here: match voice only
		// supports muting.
		Core->SetVoiceMemberVolume(BySteamId, 1.0f, [&](const FTandemoraError& Error) { Result = Error; });
		EXPECT_EQ(Result.Message.ToStdString(), "Match voice chat has no per-member volume");

		// Deinitialize takes the talking handler off the engine's voice interface.
		Core->Deinitialize();
		EXPECT_FALSE(Service->Voice->HasTalkingHandler());
		// Comes after Deinitialize and before the factory goes out of scope, so no registered
		// pointer outlives it.
		FOnlineSubsystemModule::Get().UnregisterPlatformService(FName(TEXT("VOICETEST")));
	});
}
