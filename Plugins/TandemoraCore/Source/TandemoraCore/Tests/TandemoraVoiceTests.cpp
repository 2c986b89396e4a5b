#include "TandemoraTestPlayer.h"

#include <gtest/gtest.h>

namespace
{
	struct FPlayer : FTandemoraTestPlayer
	{
		FPlayer() : FTandemoraTestPlayer(TEXT("Player"))
		{
			SetUpSteamPlayer(TEXT("765"), TEXT("PUID-A"));
			LogIn();
		}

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
	Player.EnterLobby(false, true);
	Player.Run([&]
	{
		Player.Subsystem->SetVoiceInputMuted(true, [](const FTandemoraError&) {});
		EXPECT_TRUE(Player.Subsystem->IsVoiceInputMuted());
	});
	Player.EnterLobby(true, true);
	Player.Run([&] { Player.Subsystem->SetVoiceInputMuted(false, [](const FTandemoraError&) {}); });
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
		EXPECT_EQ(Message.ToStdString(), "QueryAudioDevices");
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
		Player.Subsystem->HandleVoiceMemberUpdated(TEXT("L2"), TEXT("PUID-B"), true, false);
		Player.Subsystem->HandleVoiceMemberUpdated(TEXT("l1"), TEXT("puid-b"), true, false);
		Player.Subsystem->HandleVoiceMemberUpdated(TEXT("L1"), TEXT("PUID-A"), false, true);
		Player.Subsystem->HandleVoiceMemberUpdated(TEXT("L1"), TEXT("PUID-Z"), true, true);
		Player.Subsystem->HandleVoiceConnectionChanged(TEXT("L9"), true);
		EXPECT_EQ(FString::Join(Player.Events.Lines(), TEXT("|")).ToStdString(),
			"VoiceMember PUID-B speaking=1 muted=0|VoiceMember PUID-A speaking=0 muted=1|VoiceMember PUID-Z speaking=1 muted=1|VoiceConnection L9 connected");
	});
}
