// Lobby voice between two players: the room's connection and participants, the voice settings and
// their volume scale, and the audio devices.
#include "TandemoraEOSTestPlayers.h"

namespace
{
	// Logs both players in, has player 0 create a lobby with voice chat and player 1 join it, and
	// returns the lobby id. It returns a value, so it can only use EXPECT checks: a failed step is
	// recorded, but the helper carries on and the calling test still runs.
	FString VoiceLobby(FEOSTestPlayers& Players)
	{
		EXPECT_TRUE(Players.LogIn(0).IsSuccess());
		EXPECT_TRUE(Players.LogIn(1).IsSuccess());
		FTandemoraLobbySettings Settings;
		Settings.bVoiceChat = true;
		const FTandemoraLobby Lobby = Players.CreateLobby(0, Settings);
		EXPECT_TRUE(Lobby.bVoiceChat);
		FTandemoraError Error;
		Players.JoinLobby(1, Lobby.LobbyId, &Error);
		EXPECT_TRUE(Error.IsSuccess()) << *Error.Message;
		// A completed join covers the lobby; this simulated second lets both voice rooms connect
		// before a caller checks them.
		Players.RunFor(1.0);
		return Lobby.LobbyId;
	}
}

// One room serves the whole test, so the order matters: each block starts from the state the
// previous one left, and the failed leave comes last because it drops player 0's room.
TEST(TandemoraEOSVoice, RoomsParticipantsAndSettings)
{
	FEOSTestPlayers Players(2);
	const FString LobbyId = VoiceLobby(Players);
	for (int32 Index : { 0, 1 })
	{
		EXPECT_TRUE(Players.Run(Index, [&] { return Players.Backend(Index)->IsVoiceConnected(LobbyId); })) << Index;
		// At least one event is required, so repeated connection events are accepted.
		EXPECT_GE(Players.Events(Index).Count(TEXT("VoiceConnection")), 1) << Index;
	}

	// B speaks, then is muted by the service: A sees both.
	Players.Events(0).Clear();
	// Each state change gets its own half second, so the two arrive as separate updates in a known
	// order.
	FEOSSimService::Get().SetParticipantState(LobbyId, Players.Puid(1), true, EOS_RTCAS_Enabled);
	Players.RunFor(0.5);
	FEOSSimService::Get().SetParticipantState(LobbyId, Players.Puid(1), false, EOS_RTCAS_AdminDisabled);
	Players.RunFor(0.5);
	const TArray<FString> Updates = Players.Events(0).Matching(TEXT("VoiceMember"));
	// Stops the test here if the count is wrong, since the next lines index both entries.
	ASSERT_EQ(Updates.Num(), 2);
	EXPECT_TRUE(Updates[0].EndsWith(TEXT("speaking=1 muted=0")));
	EXPECT_TRUE(Updates[1].EndsWith(TEXT("speaking=0 muted=1")));

	// Volumes: the core's 1.0 is the SDK's 50; the scale is clamped, and a volume that is no number is silence.
	FTandemoraUserId B;
	B.ProductUserId = Players.Puid(1);
	struct FCase { float Volume; float Expected; };
	// Within range the result is the volume times 50, so 0.5 gives 25. 7.0 would give 350 and is
	// held at 100, and -3.0 would give -150 and is held at 0. NAN has its own case because
	// comparisons with it are false, so a plain range check can let it through.
	const FCase Cases[] = { { 1.0f, 50.0f }, { 0.5f, 25.0f }, { 2.0f, 100.0f }, { 7.0f, 100.0f }, { 0.0f, 0.0f }, { -3.0f, 0.0f }, { NAN, 0.0f } };
	for (const FCase& Case : Cases)
	{
		ASSERT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SetVoiceMemberVolume(LobbyId, B, Case.Volume, MoveTemp(Done)); }).IsSuccess());
		// Starts outside the 0 to 100 range, so a volume that was never written cannot match an
		// expected value. Player 0 must still be receiving at volume 0: silence by volume is not a
		// mute.
		float Volume = -1.0f;
		EXPECT_TRUE(FEOSSimService::Get().IsReceiving(LobbyId, Players.Puid(0), Players.Puid(1), &Volume));
		EXPECT_EQ(Volume, Case.Expected) << Case.Volume;
	}
	// Muting a member without an id would mute the whole room: refused.
	const FTandemoraError NoId = Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SetVoiceMemberMuted(LobbyId, FTandemoraUserId(), true, MoveTemp(Done)); });
	EXPECT_EQ(NoId.Result, ETandemoraResult::InvalidParameters);
	ASSERT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SetVoiceMemberMuted(LobbyId, B, true, MoveTemp(Done)); }).IsSuccess());
	EXPECT_FALSE(FEOSSimService::Get().IsReceiving(LobbyId, Players.Puid(0), Players.Puid(1)));

	// Input mute reaches the others, and outside a room it is kept for the next one.
	ASSERT_TRUE(Players.Call(1, [&](FTandemoraErrorCallback Done) { Players.Backend(1)->SetVoiceInputMuted(LobbyId, true, MoveTemp(Done)); }).IsSuccess());
	Players.RunFor(0.5);
	// The service left this player at AdminDisabled earlier, so the exact value shows that the
	// player's own mute took effect.
	EXPECT_EQ(FEOSSimService::Get().GetSendingStatus(LobbyId, Players.Puid(1)), EOS_RTCAS_Disabled);

	// Outside a room: the room's error.
	const FTandemoraError Outside = Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SetVoiceOutputVolume(TEXT("other-lobby"), 1.0f, MoveTemp(Done)); });
	EXPECT_EQ(Outside.Result, ETandemoraResult::NotFound);
	EXPECT_EQ(Outside.Message, TEXT("Not connected to the voice chat of lobby other-lobby"));

	// A failed leave still drops the room.
	Players.Run(0, [] { FSimulation::Get()->GetFaults().ForceResult(TEXT("EOS_Lobby_LeaveLobby"), EOS_UnexpectedError, 1); });
	EXPECT_FALSE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->LeaveLobby(LobbyId, MoveTemp(Done)); }).IsSuccess());
	// Leaving reported an error, yet the backend must no longer count the room as connected.
	EXPECT_FALSE(Players.Run(0, [&] { return Players.Backend(0)->IsVoiceConnected(LobbyId); }));
}

// Does its own setup instead of using VoiceLobby, because the mute has to fall between the login
// and the join.
TEST(TandemoraEOSVoice, AnEarlierInputMuteReachesTheNextRoom)
{
	FEOSTestPlayers Players(2);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	ASSERT_TRUE(Players.Call(1, [&](FTandemoraErrorCallback Done) { Players.Backend(1)->SetVoiceInputMuted(FString(), true, MoveTemp(Done)); }).IsSuccess());
	// With no lobby yet, the mute can only be remembered in the backend's state.
	EXPECT_TRUE(Players.State(1).bVoiceInputMuted);
	FTandemoraLobbySettings Settings;
	Settings.bVoiceChat = true;
	const FString LobbyId = Players.CreateLobby(0, Settings).LobbyId;
	FTandemoraError Error;
	Players.JoinLobby(1, LobbyId, &Error);
	Players.RunFor(1.0);
	EXPECT_EQ(FEOSSimService::Get().GetSendingStatus(LobbyId, Players.Puid(1)), EOS_RTCAS_Disabled);
	// Player 0 still sends, so the remembered mute belongs to one player and not to the room.
	EXPECT_EQ(FEOSSimService::Get().GetSendingStatus(LobbyId, Players.Puid(0)), EOS_RTCAS_Enabled);
}

TEST(TandemoraEOSVoice, DevicesAreReadableBeforeLogin)
{
	FEOSTestPlayers Players(1);
	FEOSSimAudioDevice Mic;
	Mic.Id = TEXT("mic-1");
	Mic.Name = TEXT("Desk microphone");
	Mic.bDefault = true;
	FEOSSimAudioDevice Speakers;
	Speakers.Id = TEXT("out-1");
	Speakers.Name = TEXT("Speakers");
	// Devices are registered under the process name. Only the microphone is marked default, so
	// both values of the flag are checked on the way back.
	FEOSSimService::Get().SetAudioDevices(Players.Process(0).GetName(), { Mic }, { Speakers });
	struct FResult { bool bDone = false; FTandemoraError Error; TArray<FTandemoraAudioDevice> Inputs; TArray<FTandemoraAudioDevice> Outputs; };
	// The callback shares ownership of the result, so a completion that comes after the wait has
	// given up still writes to live memory.
	TSharedRef<FResult> Result = MakeShared<FResult>();
	Players.Run(0, [&] { Players.Backend(0)->QueryAudioDevices([Result](const FTandemoraError& Error, const TArray<FTandemoraAudioDevice>& In, const TArray<FTandemoraAudioDevice>& Out) { Result->bDone = true; Result->Error = Error; Result->Inputs = In; Result->Outputs = Out; }); });
	// If this times out, the arrays stay empty and the count checks below fail.
	Players.RunUntil([Result] { return Result->bDone; });
	ASSERT_TRUE(Result->Error.IsSuccess()) << *Result->Error.Message;
	ASSERT_EQ(Result->Inputs.Num(), 1);
	EXPECT_EQ(Result->Inputs[0].Id, TEXT("mic-1"));
	EXPECT_TRUE(Result->Inputs[0].bDefault);
	ASSERT_EQ(Result->Outputs.Num(), 1);
	EXPECT_EQ(Result->Outputs[0].Name, TEXT("Speakers"));
	EXPECT_FALSE(Result->Outputs[0].bDefault);
	// Choosing one needs the login.
	EXPECT_EQ(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SetAudioDevice(true, TEXT("mic-1"), MoveTemp(Done)); }).Result, ETandemoraResult::NotLoggedIn);
	// The same call with the same arguments is repeated after login, so login is the only
	// difference between refusal and success.
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	EXPECT_TRUE(Players.Call(0, [&](FTandemoraErrorCallback Done) { Players.Backend(0)->SetAudioDevice(true, TEXT("mic-1"), MoveTemp(Done)); }).IsSuccess());
}

TEST(TandemoraEOSVoice, AConnectedRoomWhoseNameCannotBeReadTakesNoSettingUntilItCan)
{
	FEOSTestPlayers Players(2);
	ASSERT_TRUE(Players.LogIn(0).IsSuccess());
	ASSERT_TRUE(Players.LogIn(1).IsSuccess());
	FTandemoraLobbySettings Voice;
	Voice.bVoiceChat = true;
	const FString LobbyId = Players.CreateLobby(0, Voice).LobbyId;
	// Player 1's platform cannot tell the room's name for now.
	Players.Run(1, [] { FSimulation::Get()->GetFaults().FailCall(TEXT("EOS_Lobby_GetRTCRoomName"), 1000, FSimProcess::Current()); });
	FTandemoraError Error;
	Players.JoinLobby(1, LobbyId, &Error);
	ASSERT_TRUE(Error.IsSuccess()) << *Error.Message;
	Players.RunFor(1.0);
	// The room counts as connected even without its name, so the refusals below come from the
	// missing name and not from a missing connection.
	ASSERT_TRUE(Players.Run(1, [&] { return Players.Backend(1)->IsVoiceConnected(LobbyId); }));

	FTandemoraUserId A;
	A.ProductUserId = Players.Puid(0);
	UTandemoraBackend_EOS* Backend = Players.Backend(1);
	// The table is run twice, once while the name is unreadable and once after. The lambdas
	// capture locals by reference, which is fine because Call invokes them before it starts
	// waiting.
	const TPair<const TCHAR*, TFunction<void(FTandemoraErrorCallback)>> Settings[] = {
		{ TEXT("input mute"), [&](FTandemoraErrorCallback Done) { Backend->SetVoiceInputMuted(LobbyId, true, MoveTemp(Done)); } },
		{ TEXT("member mute"), [&](FTandemoraErrorCallback Done) { Backend->SetVoiceMemberMuted(LobbyId, A, true, MoveTemp(Done)); } },
		{ TEXT("member volume"), [&](FTandemoraErrorCallback Done) { Backend->SetVoiceMemberVolume(LobbyId, A, 0.5f, MoveTemp(Done)); } },
		{ TEXT("output volume"), [&](FTandemoraErrorCallback Done) { Backend->SetVoiceOutputVolume(LobbyId, 0.5f, MoveTemp(Done)); } },
	};
	// Adds up player 1's calls to the four room functions since its process started; callbacks are
	// not counted.
	const auto RoomCalls = [&]
	{
		int32 Count = 0;
		for (const TCHAR* Function : { TEXT("EOS_RTCAudio_UpdateSending"), TEXT("EOS_RTCAudio_UpdateReceiving"), TEXT("EOS_RTCAudio_UpdateParticipantVolume"), TEXT("EOS_RTCAudio_UpdateReceivingVolume") })
		{
			Count += Players.CountCalls(1, Function);
		}
		return Count;
	};
	for (const auto& Setting : Settings)
	{
		const FTandemoraError Refused = Players.Call(1, Setting.Value);
		EXPECT_EQ(Refused.Result, ETandemoraResult::NotFound) << Setting.Key;
		EXPECT_EQ(Refused.Message, TEXT("Not connected to the voice chat of lobby ") + LobbyId) << Setting.Key;
	}
	// An error alone could also come from a call that was made and failed; the zero count rules
	// that out.
	EXPECT_EQ(RoomCalls(), 0) << "no room call without the room's name";

	// Once the name can be read, the same settings reach the room.
	Players.Run(1, [] { FSimulation::Get()->GetFaults().Clear(TEXT("EOS_Lobby_GetRTCRoomName")); });
	for (const auto& Setting : Settings)
	{
		const FTandemoraError Applied = Players.Call(1, Setting.Value);
		EXPECT_TRUE(Applied.IsSuccess()) << Setting.Key << ": " << *Applied.Message;
	}
	// Zero calls before plus one for each of the four settings. Replaying the refused settings
	// would push the total above four.
	EXPECT_EQ(RoomCalls(), 4);
	Players.RunFor(0.5);
	EXPECT_EQ(FEOSSimService::Get().GetSendingStatus(LobbyId, Players.Puid(1)), EOS_RTCAS_Disabled);
}
