// Lobby voice over the lobby's RTC room: its connection and participants, the voice settings, and
// the audio devices.
#include "TandemoraBackend_EOS.h"

#include "TandemoraEOSCallback.h"
#include "TandemoraEOSPrivate.h"
#include "TandemoraSubsystem.h"
#include <cmath>
#include <string>

using namespace TandemoraEOS;

namespace
{
	const TCHAR* const NoRTCMessage = TEXT("The EOS platform has no RTC");

	/** The core's volume (1.0 unchanged) as the SDK's 0..100 (50 unchanged); a volume that is no number is silence. */
	float ToSDKVolume(float Volume)
	{
		// Comparisons with NaN are false, so the clamps below could turn it into one of their
		// limits; testing it first gives 0. Otherwise 1.0 becomes 50, 0.5 becomes 25, 3.0 becomes
		// 150 and is cut to 100, and -1.0 becomes -50 and is raised to 0.
		if (std::isnan(Volume))
		{
			return 0.0f;
		}
		return FMath::Max(FMath::Min(Volume * 50.0f, 100.0f), 0.0f);
	}

	void EOS_CALL OnParticipantNotify(const EOS_RTCAudio_ParticipantUpdatedCallbackInfo* Info)
	{
		// The SDK hands back the NotifyClientData pointer that RefreshVoiceRoom registered. An
		// update is dropped when no backend can be reached through it, or when it was raised for
		// another local user.
		FTandemoraEOSNotifyClientData* Weak = static_cast<FTandemoraEOSNotifyClientData*>(Info->ClientData);
		UTandemoraBackend_EOS* Backend = Weak ? Weak->Get() : nullptr;
		if (!Backend || !Backend->IsNotificationForLocalUser(Info->LocalUserId))
		{
			return;
		}
		// Any audio status other than Enabled is passed on as no audio, which OnParticipantUpdated
		// then reports as muted.
		Backend->OnParticipantUpdated(FromUtf8(Info->RoomName), UTandemoraBackend_EOS::ProductUserIdToString(Info->ParticipantId),
			Info->bSpeaking == EOS_TRUE, Info->AudioStatus == EOS_RTCAS_Enabled);
	}

	/** The devices of one direction, read from the SDK's cache; an index that cannot be copied is left out. */
	template <typename InfoType, typename CountFunction, typename CopyFunction, typename ReleaseFunction>
	TArray<FTandemoraAudioDevice> ReadDevices(CountFunction&& Count, CopyFunction&& Copy, ReleaseFunction&& Release)
	{
		// The caller has to name InfoType, since it cannot be deduced from the three functions.
		// Failed copies leave no gap, so a position in the result is not an SDK device index; a
		// device is identified by its Id.
		TArray<FTandemoraAudioDevice> Devices;
		const uint32 Num = Count();
		for (uint32 Index = 0; Index < Num; ++Index)
		{
			InfoType* Info = nullptr;
			if (Copy(Index, &Info) == EOS_EResult::EOS_Success && Info)
			{
				FTandemoraAudioDevice& Device = Devices.AddDefaulted_GetRef();
				Device.Id = FromUtf8(Info->DeviceId);
				Device.Name = FromUtf8(Info->DeviceName);
				Device.bDefault = Info->bDefaultDevice == EOS_TRUE;
			}
			// The release depends on the pointer and not on the copy's result, so a struct handed
			// out together with an error is freed too.
			if (Info)
			{
				Release(Info);
			}
		}
		return Devices;
	}

	TArray<FTandemoraAudioDevice> ReadAudioDevices(EOS_HRTCAudio Audio, bool bInput)
	{
		// The SDK has separate calls and structs for input and output, so the two branches share
		// just the loop in ReadDevices. Nothing is queried here: QueryAudioDevices finishes both
		// queries first, and these calls read what they left in the cache.
		if (bInput)
		{
			return ReadDevices<EOS_RTCAudio_InputDeviceInformation>(
				[Audio] { EOS_RTCAudio_GetInputDevicesCountOptions O = {}; O.ApiVersion = 1; return EOS_RTCAudio_GetInputDevicesCount(Audio, &O); },
				[Audio](uint32 Index, EOS_RTCAudio_InputDeviceInformation** Out)
				{
					EOS_RTCAudio_CopyInputDeviceInformationByIndexOptions O = {};
					O.ApiVersion = 1;
					O.DeviceIndex = Index;
					return EOS_RTCAudio_CopyInputDeviceInformationByIndex(Audio, &O, Out);
				},
				[](EOS_RTCAudio_InputDeviceInformation* Info) { EOS_RTCAudio_InputDeviceInformation_Release(Info); });
		}
		return ReadDevices<EOS_RTCAudio_OutputDeviceInformation>(
			[Audio] { EOS_RTCAudio_GetOutputDevicesCountOptions O = {}; O.ApiVersion = 1; return EOS_RTCAudio_GetOutputDevicesCount(Audio, &O); },
			[Audio](uint32 Index, EOS_RTCAudio_OutputDeviceInformation** Out)
			{
				EOS_RTCAudio_CopyOutputDeviceInformationByIndexOptions O = {};
				O.ApiVersion = 1;
				O.DeviceIndex = Index;
				return EOS_RTCAudio_CopyOutputDeviceInformationByIndex(Audio, &O, Out);
			},
			[](EOS_RTCAudio_OutputDeviceInformation* Info) { EOS_RTCAudio_OutputDeviceInformation_Release(Info); });
	}
}

// ---------------------------------------------------------------------------------------------
// Rooms and participants
// ---------------------------------------------------------------------------------------------

FString FTandemoraEOSState::GetRTCRoomName(const FString& LobbyId) const
{
	// Each failure in this method comes back as an empty name, which RefreshVoiceRoom takes as
	// "not known yet" and tries again later.
	if (!PlatformHandle)
	{
		return FString();
	}
	// The pointer from TCHAR_TO_UTF8 lasts until the end of its own expression. The std::string
	// keeps the bytes alive until the SDK call has returned; the other calls here that pass text
	// do the same.
	const std::string LobbyIdUtf8 = TCHAR_TO_UTF8(*LobbyId);
	EOS_Lobby_GetRTCRoomNameOptions Options = {};
	Options.ApiVersion = 1;
	Options.LobbyId = LobbyIdUtf8.c_str();
	Options.LocalUserId = LocalProductUserId;
	char Buffer[EOS_LOBBY_RTCROOMNAME_MAX_LENGTH] = {};
	// The length goes in as the size of the buffer and the SDK writes the used length back into
	// it, so it must be set before the call.
	uint32_t Length = sizeof(Buffer);
	return EOS_Lobby_GetRTCRoomName(EOS_Platform_GetLobbyInterface(PlatformHandle), &Options, Buffer, &Length) == EOS_EResult::EOS_Success ? FromUtf8(Buffer) : FString();
}

void UTandemoraBackend_EOS::OnRTCRoomConnectionChanged(const FString& LobbyId, bool bConnected)
{
	if (!State || !State->PlatformHandle || !State->GetRTCInterface())
	{
		return;
	}
	EOS_HRTCAudio Audio = State->GetRTCAudioInterface();
	if (!Audio)
	{
		return;
	}
	// The old notification has to go before the Add below: Add replaces an existing entry for the
	// lobby, and the ParticipantNotifyId needed to remove the registration would be lost with it.
	// This matters when a lobby reports a connection twice in a row.
	State->RemoveParticipantNotification(LobbyId);
	if (bConnected)
	{
		State->VoiceRooms.Add(LobbyId, FTandemoraEOSVoiceRoom());
		RefreshVoiceRoom(LobbyId);
	}
	// The subsystem hears of a connection after the room has been entered and refreshed, so a
	// handler that asks IsVoiceConnected or changes a setting at once finds the room.
	if (UTandemoraSubsystem* Subsystem = GetOwner())
	{
		Subsystem->HandleVoiceConnectionChanged(LobbyId, bConnected);
	}
}

void UTandemoraBackend_EOS::OnParticipantUpdated(const FString& RoomName, const FString& ParticipantId, bool bSpeaking, bool bAudioEnabled)
{
	UTandemoraSubsystem* Subsystem = GetOwner();
	if (!Subsystem || !State)
	{
		return;
	}
	// The SDK reports by room name while the game knows lobbies by id, so the entry is searched by
	// its name. An update for a room that is not in the map is dropped. The loop ends at the first
	// match and does not go on over VoiceRooms after the subsystem has run.
	for (const TPair<FString, FTandemoraEOSVoiceRoom>& Entry : State->VoiceRooms)
	{
		if (SameText(Entry.Value.RoomName, RoomName))
		{
			Subsystem->HandleVoiceMemberUpdated(Entry.Key, ParticipantId, bSpeaking, !bAudioEnabled);
			return;
		}
	}
}

void UTandemoraBackend_EOS::OnAudioDevicesChanged()
{
	if (UTandemoraSubsystem* Subsystem = GetOwner())
	{
		Subsystem->HandleAudioDevicesChanged();
	}
}

bool UTandemoraBackend_EOS::IsVoiceConnected(const FString& LobbyId) const
{
	// An entry in the map is what counts as connected, even while its room name is still unread.
	// FindVoiceRoom is stricter and wants the name as well, so a setting can be refused in a lobby
	// for which this returns true.
	return State && State->VoiceRooms.Contains(LobbyId);
}

void UTandemoraBackend_EOS::RefreshVoiceRoom(const FString& LobbyId) const
{
	FTandemoraEOSVoiceRoom* Room = State ? State->VoiceRooms.Find(LobbyId) : nullptr;
	EOS_HRTCAudio Audio = State ? State->GetRTCAudioInterface() : nullptr;
	// A name that is already set means the participant notification was requested, so repeated
	// calls do not register twice. The audio interface is tested before the name is stored;
	// otherwise the name would be set without a registration and this test would skip the room
	// from then on.
	if (!Room || !Room->RoomName.IsEmpty() || !Audio)
	{
		return;
	}
	// The name can be missing while the platform's copy of the lobby has not caught up with the
	// connection; it is read again at the next use, and only then are participants followed.
	Room->RoomName = State->GetRTCRoomName(LobbyId);
	if (Room->RoomName.IsEmpty())
	{
		return;
	}
	const std::string RoomUtf8 = TCHAR_TO_UTF8(*Room->RoomName);
	EOS_RTCAudio_AddNotifyParticipantUpdatedOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = State->LocalProductUserId;
	Options.RoomName = RoomUtf8.c_str();
	// The id is kept in the room's entry because it is needed to take the notification off again.
	// The method is const, yet it changes the room through the shared State.
	Room->ParticipantNotifyId = EOS_RTCAudio_AddNotifyParticipantUpdated(Audio, &Options, State->NotifyClientData, &OnParticipantNotify);
}

void UTandemoraBackend_EOS::RefreshVoiceRooms() const
{
	if (!State)
	{
		return;
	}
	// The loop runs over a copy of the keys, and RefreshVoiceRoom looks each one up again, so a
	// lobby that has left the map by then is simply skipped.
	TArray<FString> Lobbies;
	State->VoiceRooms.GetKeys(Lobbies);
	for (const FString& LobbyId : Lobbies)
	{
		RefreshVoiceRoom(LobbyId);
	}
}

bool UTandemoraBackend_EOS::FindVoiceRoom(const FString& LobbyId, FString& OutRoomName) const
{
	if (!State || !State->GetRTCAudioInterface())
	{
		return false;
	}
	// Each setting passes through here, which makes it the "next use" at which a missing room name
	// is read again. A setting can therefore succeed although the same call failed a moment
	// earlier.
	RefreshVoiceRoom(LobbyId);
	// A room whose name cannot be read yet takes no setting: the SDK would refuse a call without it.
	const FTandemoraEOSVoiceRoom* Room = State->VoiceRooms.Find(LobbyId);
	if (!Room || Room->RoomName.IsEmpty())
	{
		return false;
	}
	// The name is copied out, so the caller holds no pointer into VoiceRooms. On false OutRoomName
	// is left as it was. True also tells the caller that State and the audio interface exist,
	// which the setters rely on when they use State without a test.
	OutRoomName = Room->RoomName;
	return true;
}

// ---------------------------------------------------------------------------------------------
// Voice settings
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::SetVoiceInputMuted(const FString& LobbyId, bool bMuted, FTandemoraErrorCallback Completion)
{
	if (!State)
	{
		Completion(NotLoggedInToEOSError());
		return;
	}
	// The choice is stored before the room is looked up, so it is kept without a voice room and
	// also when the SDK later refuses the update. With no room the call reports success; with a
	// connected room whose name is unread it reports an error.
	State->bVoiceInputMuted = bMuted;
	FString RoomName;
	if (!FindVoiceRoom(LobbyId, RoomName))
	{
		// The choice reaches the next room through the lobby's local RTC options; a connected room
		// that could not take it is not reported as muted.
		Completion(IsVoiceConnected(LobbyId) ? NotInVoiceError(LobbyId) : FTandemoraError());
		return;
	}
	const std::string RoomUtf8 = TCHAR_TO_UTF8(*RoomName);
	EOS_RTCAudio_UpdateSendingOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = State->LocalProductUserId;
	Options.RoomName = RoomUtf8.c_str();
	Options.AudioStatus = bMuted ? EOS_RTCAS_Disabled : EOS_RTCAS_Enabled;
	CallEOS(EOS_RTCAudio_UpdateSending, State->GetRTCAudioInterface(), Options, [Completion = MoveTemp(Completion)](const EOS_RTCAudio_UpdateSendingCallbackInfo& Info)
	{
		Completion(EOSResultError(Info.ResultCode, TEXT("UpdateSending")));
	});
}

bool UTandemoraBackend_EOS::FindVoiceParticipant(const FString& LobbyId, const FTandemoraUserId& Member, FString& OutRoomName, EOS_ProductUserId& OutParticipant,
	FTandemoraErrorCallback& Completion) const
{
	// On false the completion has already been called and the caller must just return; on true it
	// is still unused and the caller has to see that it runs. The room is checked first, so a bad
	// member id outside voice is reported as not in voice.
	if (!FindVoiceRoom(LobbyId, OutRoomName))
	{
		Completion(NotInVoiceError(LobbyId));
		return false;
	}
	// A null participant means everyone to the SDK: a member without an id must not reach the whole room.
	OutParticipant = ProductUserIdFromString(Member.ProductUserId);
	if (!IsValidId(OutParticipant))
	{
		Completion(FTandemoraError(ETandemoraResult::InvalidParameters, TEXT("The member needs a Product User Id")));
		return false;
	}
	return true;
}

void UTandemoraBackend_EOS::SetVoiceMemberMuted(const FString& LobbyId, const FTandemoraUserId& Member, bool bMuted, FTandemoraErrorCallback Completion)
{
	FString RoomName;
	EOS_ProductUserId Participant = nullptr;
	if (!FindVoiceParticipant(LobbyId, Member, RoomName, Participant, Completion))
	{
		return;
	}
	const std::string RoomUtf8 = TCHAR_TO_UTF8(*RoomName);
	EOS_RTCAudio_UpdateReceivingOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = State->LocalProductUserId;
	Options.RoomName = RoomUtf8.c_str();
	Options.ParticipantId = Participant;
	// The SDK asks whether audio is received, the opposite of muted. This changes what the local
	// user hears of this member; what the member sends to others stays as it is.
	Options.bAudioEnabled = bMuted ? EOS_FALSE : EOS_TRUE;
	CallEOS(EOS_RTCAudio_UpdateReceiving, State->GetRTCAudioInterface(), Options, [Completion = MoveTemp(Completion)](const EOS_RTCAudio_UpdateReceivingCallbackInfo& Info)
	{
		Completion(EOSResultError(Info.ResultCode, TEXT("UpdateReceiving")));
	});
}

void UTandemoraBackend_EOS::SetVoiceMemberVolume(const FString& LobbyId, const FTandemoraUserId& Member, float Volume, FTandemoraErrorCallback Completion)
{
	FString RoomName;
	EOS_ProductUserId Participant = nullptr;
	if (!FindVoiceParticipant(LobbyId, Member, RoomName, Participant, Completion))
	{
		return;
	}
	const std::string RoomUtf8 = TCHAR_TO_UTF8(*RoomName);
	EOS_RTCAudio_UpdateParticipantVolumeOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = State->LocalProductUserId;
	Options.RoomName = RoomUtf8.c_str();
	Options.ParticipantId = Participant;
	// This scales one participant for the local user: 1.0 is sent as 50, and volumes from 2.0
	// upward are all sent as 100.
	Options.Volume = ToSDKVolume(Volume);
	CallEOS(EOS_RTCAudio_UpdateParticipantVolume, State->GetRTCAudioInterface(), Options, [Completion = MoveTemp(Completion)](const EOS_RTCAudio_UpdateParticipantVolumeCallbackInfo& Info)
	{
		Completion(EOSResultError(Info.ResultCode, TEXT("UpdateParticipantVolume")));
	});
}

void UTandemoraBackend_EOS::SetVoiceOutputVolume(const FString& LobbyId, float Volume, FTandemoraErrorCallback Completion)
{
	FString RoomName;
	if (!FindVoiceRoom(LobbyId, RoomName))
	{
		Completion(NotInVoiceError(LobbyId));
		return;
	}
	const std::string RoomUtf8 = TCHAR_TO_UTF8(*RoomName);
	EOS_RTCAudio_UpdateReceivingVolumeOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = State->LocalProductUserId;
	Options.RoomName = RoomUtf8.c_str();
	// No participant is named here because this volume applies to all the audio received from the
	// room. It is a setting apart from the one SetVoiceMemberVolume makes for a single member.
	Options.Volume = ToSDKVolume(Volume);
	CallEOS(EOS_RTCAudio_UpdateReceivingVolume, State->GetRTCAudioInterface(), Options, [Completion = MoveTemp(Completion)](const EOS_RTCAudio_UpdateReceivingVolumeCallbackInfo& Info)
	{
		Completion(EOSResultError(Info.ResultCode, TEXT("UpdateReceivingVolume")));
	});
}

// ---------------------------------------------------------------------------------------------
// Audio devices
// ---------------------------------------------------------------------------------------------

void UTandemoraBackend_EOS::QueryAudioDevices(FTandemoraAudioDevicesCallback Completion)
{
	// The platform is acquired but no login is asked for, so devices can be listed before the
	// player has signed in. SetAudioDevice does need a login, as its options carry the local user
	// id.
	if (!State || !State->AcquireEOSPlatform() || !State->GetRTCAudioInterface())
	{
		Completion(MakeNotSupportedError(NoRTCMessage), TArray<FTandemoraAudioDevice>(), TArray<FTandemoraAudioDevice>());
		return;
	}
	EOS_RTCAudio_QueryInputDevicesInformationOptions Options = {};
	Options.ApiVersion = 1;
	// The callbacks hold the shared state rather than this backend, so the state stays alive until
	// both queries have answered even if the backend is gone by then.
	FTandemoraEOSStateRef InState = State.ToSharedRef();
	// The queries run one after the other: input, then output, then both lists are read. The
	// lambda is mutable because it moves the completion on into the inner callback; without that
	// the move would fall back to a copy.
	CallEOS(EOS_RTCAudio_QueryInputDevicesInformation, State->GetRTCAudioInterface(), Options,
		[InState, Completion = MoveTemp(Completion)](const EOS_RTCAudio_OnQueryInputDevicesInformationCallbackInfo& Info) mutable
	{
		// The handle is fetched again in each callback instead of being captured, because the
		// platform can have gone away while the query was running.
		EOS_HRTCAudio Audio = InState->GetRTCAudioInterface();
		if (Info.ResultCode != EOS_EResult::EOS_Success || !Audio)
		{
			Completion(EOSResultError(Info.ResultCode, TEXT("QueryInputDevicesInformation")), TArray<FTandemoraAudioDevice>(), TArray<FTandemoraAudioDevice>());
			return;
		}
		EOS_RTCAudio_QueryOutputDevicesInformationOptions OutputOptions = {};
		OutputOptions.ApiVersion = 1;
		CallEOS(EOS_RTCAudio_QueryOutputDevicesInformation, Audio, OutputOptions,
			[InState, Completion = MoveTemp(Completion)](const EOS_RTCAudio_OnQueryOutputDevicesInformationCallbackInfo& OutputInfo)
		{
			EOS_HRTCAudio NowAudio = InState->GetRTCAudioInterface();
			if (OutputInfo.ResultCode != EOS_EResult::EOS_Success || !NowAudio)
			{
				// A failed output query gives two empty lists, although the input query before it
				// succeeded. The caller gets both directions or neither.
				Completion(EOSResultError(OutputInfo.ResultCode, TEXT("QueryOutputDevicesInformation")), TArray<FTandemoraAudioDevice>(), TArray<FTandemoraAudioDevice>());
				return;
			}
			Completion(FTandemoraError(), ReadAudioDevices(NowAudio, true), ReadAudioDevices(NowAudio, false));
		});
	});
}

void UTandemoraBackend_EOS::SetAudioDevice(bool bInput, const FString& DeviceId, FTandemoraErrorCallback Completion)
{
	if (!State || !State->IsLoggedIn())
	{
		Completion(NotLoggedInToEOSError());
		return;
	}
	EOS_HRTCAudio Audio = State->GetRTCAudioInterface();
	if (!Audio)
	{
		Completion(MakeNotSupportedError(NoRTCMessage));
		return;
	}
	const std::string DeviceUtf8 = TCHAR_TO_UTF8(*DeviceId);
	// A null id selects the default device in the SDK, so an empty DeviceId returns the player to
	// it. The pointer looks into DeviceUtf8, which therefore has to stay in scope for both
	// branches.
	const char* RealDeviceId = DeviceId.IsEmpty() ? nullptr : DeviceUtf8.c_str();
	if (bInput)
	{
		EOS_RTCAudio_SetInputDeviceSettingsOptions Options = {};
		Options.ApiVersion = 1;
		Options.LocalUserId = State->LocalProductUserId;
		Options.RealDeviceId = RealDeviceId;
		// Platform echo cancellation is sent as off with each change of input device, since the
		// SDK takes it in the same call.
		Options.bPlatformAEC = EOS_FALSE;
		CallEOS(EOS_RTCAudio_SetInputDeviceSettings, Audio, Options, [Completion = MoveTemp(Completion)](const EOS_RTCAudio_OnSetInputDeviceSettingsCallbackInfo& Info)
		{
			Completion(EOSResultError(Info.ResultCode, TEXT("SetInputDeviceSettings")));
		});
		return;
	}
	EOS_RTCAudio_SetOutputDeviceSettingsOptions Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = State->LocalProductUserId;
	Options.RealDeviceId = RealDeviceId;
	CallEOS(EOS_RTCAudio_SetOutputDeviceSettings, Audio, Options, [Completion = MoveTemp(Completion)](const EOS_RTCAudio_OnSetOutputDeviceSettingsCallbackInfo& Info)
	{
		Completion(EOSResultError(Info.ResultCode, TEXT("SetOutputDeviceSettings")));
	});
}
