// RTC audio: what members of an RTC lobby's room send and receive, and the machine's audio devices.
//
// Service rules. A test trigger makes a participant speak or change status; UpdateSending changes
// what the others see (a ParticipantUpdated to each other member registered for the room).
// Receiving and volumes are recorded per participant; a null ParticipantId means everyone. Each
// machine has input and output device lists with a default flag, read after their query, and a
// trigger for device changes. A room call needs the caller to be in that room (else EOS_NotFound).
#include "EOSServiceData.h"

namespace
{
	/** The lobby whose room this is, with the caller in it; null otherwise. */
	std::shared_ptr<const FEOSLobbyState> FindRoom(FEOSServiceData& S, const std::string& RoomName, const std::string& User)
	{
		// Rooms are found by name with a linear scan. Closed lobbies and lobbies without an RTC
		// room are passed over, so a closed lobby that still carries the name cannot hide an open
		// one.
		for (const auto& Pair : S.Lobbies)
		{
			const FEOSLobbyState& Lobby = *Pair.second;
			if (!Lobby.bOpen || !Lobby.bRTCRoom || Lobby.RoomName != RoomName) { continue; }
			const FEOSLobbyMember* Member = Lobby.FindMember(User);
			// The first open lobby with this room name settles the answer: if the user is not in
			// its room, the result is null and no further lobby is tried. This relies on a room
			// name belonging to one open lobby at a time.
			return Member && Member->bInRoom ? Pair.second : nullptr;
		}
		return nullptr;
	}

	// Builds the log text before the arguments have been checked, so a null room name is written
	// as empty text. An id that is not valid also comes out empty.
	FString RoomFields(EOS_ProductUserId LocalUserId, const char* RoomName)
	{
		return FString::Printf(TEXT("LocalUserId=%s RoomName=%s"), EOSIds::Text(LocalUserId).c_str(), RoomName ? RoomName : "");
	}

	// Both ends are allowed, so 0 and the maximum pass. NaN fails both comparisons and is rejected
	// too.
	bool IsVolumeInRange(float Volume) { return Volume >= 0.0f && Volume <= EOS_RTCAUDIO_MAX_VOLUME; }

	/** The shape of the four room calls: checks, then a change recorded at the service. */
	template <typename InfoType, typename CallbackType>
	void RoomCall(FEOSAsyncCall& Call, EOS_ProductUserId LocalUserId, const char* RoomName, void* ClientData, CallbackType Callback,
		TFunction<void(FEOSServiceData&, const FEOSLobbyState&, const std::string&)> Apply, TFunction<void(InfoType&)> Fill)
	{
		// The null test must come before the room name is made into a std::string below, which is
		// undefined for a null pointer.
		if (!EOSIds::IsKnown(LocalUserId) || !RoomName) { return Call.Refuse(EOS_InvalidParameters); }
		// The user and the room are copied into owned strings because the lambdas run at later
		// ticks, when the caller's options may be gone.
		const std::string User = EOSIds::Text(LocalUserId);
		const std::string Room = RoomName;
		Call.Send([User, Room, Apply, Fill, ClientData, Callback](FEOSServiceData& S, FEOSAsyncCall& C) {
			// Membership is judged when the call reaches the service, not when it is made. A user
			// who leaves the room in between gets EOS_NotFound and nothing is recorded.
			std::shared_ptr<const FEOSLobbyState> Lobby = FindRoom(S, Room, User);
			// With no delivery function, the answer goes out through the failure callback given to
			// Begin, which sets only the result and ClientData.
			if (!Lobby) { return C.Reply(EOS_NotFound, nullptr); }
			// The change is applied before the reply is queued, so it is in place by the time the
			// caller hears of success. The shared pointer held here keeps this lobby state alive
			// even if Apply commits a newer one.
			Apply(S, *Lobby, User);
			C.Reply(EOS_Success, [User, Room, Fill, ClientData, Callback](FEOSPlatform&, EOS_EResult Result) {
				EOSAnswer<InfoType>(ClientData, Callback, Result, [&](InfoType& Info) {
					Info.LocalUserId = EOSProductUserId(User);
					// This points into the string captured by the delivery, so the name is good
					// only while the callback runs.
					Info.RoomName = Room.c_str();
					// Adds the outputs particular to one call. Like the two fields above, they are
					// set only when the result is EOS_Success.
					Fill(Info);
				});
			});
		});
	}

	// Writes one listener's settings under (listener, other member) keys. Callers pass one of the
	// two maps and null for the other, whose value is then ignored. With members A, B and C and
	// listener A, an empty Participant writes (A,B) and (A,C), while Participant B writes only
	// (A,B). Entries are made for the members of this moment, so someone who joins later gets none
	// from an earlier call.
	void SetForParticipants(std::map<std::pair<std::string, std::string>, float>* Volumes, std::map<std::pair<std::string, std::string>, bool>* Receiving,
		const FEOSLobbyState& Lobby, const std::string& Listener, const std::string& Participant, float Volume, bool bReceiving)
	{
		for (const FEOSLobbyMember& Member : Lobby.Members)
		{
			// The listener is skipped even when named as the participant, so no one gets a setting
			// for their own voice.
			if (Member.ProductUserId == Listener || (!Participant.empty() && Member.ProductUserId != Participant)) { continue; }
			const auto Key = std::make_pair(Listener, Member.ProductUserId);
			// Assignment through operator[] creates the entry or overwrites it, so the latest call
			// wins.
			if (Volumes) { (*Volumes)[Key] = Volume; }
			if (Receiving) { (*Receiving)[Key] = bReceiving; }
		}
	}
}

// Tells the other members in the room about one participant's speaking flag and audio status; the
// participant gets no notification. If the lobby is unknown, closed or has no RTC room, nothing is
// sent.
void EOSNotifyParticipant(FEOSServiceData& S, const std::string& LobbyId, const std::string& ProductUserId, bool bSpeaking, EOS_ERTCAudioStatus AudioStatus)
{
	// The lobby is looked up again by id, so a caller that has just changed it must commit first.
	std::shared_ptr<const FEOSLobbyState> Lobby = S.FindLobby(LobbyId);
	if (!Lobby || !Lobby->bOpen || !Lobby->bRTCRoom) { return; }
	std::vector<std::string> Others;
	for (const FEOSLobbyMember& Member : Lobby->Members)
	{
		// Being a lobby member is not enough: someone who has not joined the room, or has left it,
		// hears nothing.
		if (Member.ProductUserId != ProductUserId && Member.bInRoom) { Others.push_back(Member.ProductUserId); }
	}
	// The delivery outlives this function, so it captures its own copy of the name instead of a
	// reference into the lobby.
	const std::string Room = Lobby->RoomName;
	S.DeliverToUsers(Others, TEXT("EOS_RTCAudio_AddNotifyParticipantUpdated"), [Room, ProductUserId, bSpeaking, AudioStatus](FEOSPlatform& Platform, const std::string& Recipient) {
		EOS_RTCAudio_ParticipantUpdatedCallbackInfo Info{};
		Info.LocalUserId = EOSProductUserId(Recipient);
		Info.RoomName = Room.c_str();
		Info.ParticipantId = EOSProductUserId(ProductUserId);
		Info.bSpeaking = bSpeaking ? EOS_TRUE : EOS_FALSE;
		Info.AudioStatus = AudioStatus;
		// GetRegistrations returns a copy, so a callback may add or remove registrations without
		// disturbing this loop. EOSNotify is not used because it calls every registration of the
		// kind, without the room and user filter needed here.
		for (const FEOSNotifyRegistration& Registration : Platform.GetRegistrations(TEXT("ParticipantUpdated")))
		{
			// One platform can have several local users. A registration made for user A is skipped
			// when the recipient is B, while one stored with no user text matches any recipient.
			// The room must always match.
			if (Registration.RoomName != Room || (!Registration.LocalUser.empty() && Registration.LocalUser != Recipient)) { continue; }
			Info.ClientData = Registration.ClientData;
			// The function was stored as void* when registered, so this cast must name the same
			// callback type as EOS_RTCAudio_AddNotifyParticipantUpdated takes.
			reinterpret_cast<EOS_RTCAudio_OnParticipantUpdatedCallback>(Registration.Function)(&Info);
			// A callback may release the platform, and the remaining registrations must then not
			// be called.
			if (!Platform.IsLive()) { return; }
		}
	});
}

EOS_DECLARE_FUNC(EOS_NotificationId) EOS_RTCAudio_AddNotifyParticipantUpdated(EOS_HRTCAudio Handle, const EOS_RTCAudio_AddNotifyParticipantUpdatedOptions* Options, void* ClientData, EOS_RTCAudio_OnParticipantUpdatedCallback CompletionDelegate)
{
	// Options of the accepted version with a null room are passed on with a null callback and no
	// filter, so the caller's function is not registered here without a room. Null options and
	// other versions go to the general call below.
	if (Options && Options->ApiVersion == EOS_RTCAUDIO_ADDNOTIFYPARTICIPANTUPDATED_API_LATEST && !Options->RoomName)
	{
		// The room is required.
		return EOSAddNotify("EOS_RTCAudio_AddNotifyParticipantUpdated", Handle, EEOSHandleKind::RTCAudio, Options, EOS_RTCAUDIO_ADDNOTIFYPARTICIPANTUPDATED_API_LATEST,
			ClientData, nullptr, TEXT("ParticipantUpdated"));
	}
	// These arguments are worked out before EOSAddNotify checks anything, so each one must cope
	// with null options. The kind text has to equal the one EOSNotifyParticipant asks for, or the
	// registration would never be found.
	return EOSAddNotify("EOS_RTCAudio_AddNotifyParticipantUpdated", Handle, EEOSHandleKind::RTCAudio, Options, EOS_RTCAUDIO_ADDNOTIFYPARTICIPANTUPDATED_API_LATEST,
		ClientData, reinterpret_cast<void*>(CompletionDelegate), TEXT("ParticipantUpdated"), Options && Options->RoomName ? std::string(Options->RoomName) : std::string(),
		Options ? EOSIds::Text(Options->LocalUserId) : std::string());
}

EOS_DECLARE_FUNC(void) EOS_RTCAudio_RemoveNotifyParticipantUpdated(EOS_HRTCAudio Handle, EOS_NotificationId NotificationId)
{
	// The kind is passed along with the id and must be the same text that was used to register.
	EOSRemoveNotify("EOS_RTCAudio_RemoveNotifyParticipantUpdated", Handle, EEOSHandleKind::RTCAudio, TEXT("ParticipantUpdated"), NotificationId);
}

EOS_DECLARE_FUNC(EOS_NotificationId) EOS_RTCAudio_AddNotifyAudioDevicesChanged(EOS_HRTCAudio Handle, const EOS_RTCAudio_AddNotifyAudioDevicesChangedOptions* Options, void* ClientData, EOS_RTCAudio_OnAudioDevicesChangedCallback CompletionDelegate)
{
	// No room or user is stored, because device changes concern the machine and not a room.
	return EOSAddNotify("EOS_RTCAudio_AddNotifyAudioDevicesChanged", Handle, EEOSHandleKind::RTCAudio, Options, EOS_RTCAUDIO_ADDNOTIFYAUDIODEVICESCHANGED_API_LATEST,
		ClientData, reinterpret_cast<void*>(CompletionDelegate), TEXT("AudioDevicesChanged"));
}

EOS_DECLARE_FUNC(void) EOS_RTCAudio_RemoveNotifyAudioDevicesChanged(EOS_HRTCAudio Handle, EOS_NotificationId NotificationId)
{
	EOSRemoveNotify("EOS_RTCAudio_RemoveNotifyAudioDevicesChanged", Handle, EEOSHandleKind::RTCAudio, TEXT("AudioDevicesChanged"), NotificationId);
}

EOS_DECLARE_FUNC(void) EOS_RTCAudio_UpdateSending(EOS_HRTCAudio Handle, const EOS_RTCAudio_UpdateSendingOptions* Options, void* ClientData, EOS_RTCAudio_OnUpdateSendingCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_RTCAudio_UpdateSending", Handle, EEOSHandleKind::RTCAudio, Options, EOS_RTCAUDIO_UPDATESENDING_API_LATEST, CompletionDelegate != nullptr);
	// The log fields are built before the options are checked, hence the null guard. Once Begin
	// has returned true the options are known to be present and of the accepted version, so the
	// code below may dereference them; after false the call is already dealt with.
	if (!Call.Begin(EOSMakeFail<EOS_RTCAudio_UpdateSendingCallbackInfo>(ClientData, CompletionDelegate),
		Options ? RoomFields(Options->LocalUserId, Options->RoomName) + FString::Printf(TEXT(" AudioStatus=%d"), (int32)Options->AudioStatus) : FString())) { return; }
	// Only these two states can be requested. Any other status is refused before the user and the
	// room are looked at.
	if (Options->AudioStatus != EOS_RTCAS_Enabled && Options->AudioStatus != EOS_RTCAS_Disabled) { return Call.Refuse(EOS_InvalidParameters); }
	const EOS_ERTCAudioStatus Status = Options->AudioStatus;
	RoomCall<EOS_RTCAudio_UpdateSendingCallbackInfo>(Call, Options->LocalUserId, Options->RoomName, ClientData, CompletionDelegate,
		[Status](FEOSServiceData& S, const FEOSLobbyState& Lobby, const std::string& User) {
			// Lobby states are shared as const, so the change is made through Edit and published
			// by Commit. FindRoom has just found this user among the members, which is why
			// FindMember is used without a null check.
			std::shared_ptr<FEOSLobbyState> Next = S.Edit(Lobby.Id);
			Next->FindMember(User)->Sending = Status;
			S.Commit(Next);
			// This must follow Commit, since the notification reads the lobby again. If A disables
			// sending while B and C are in the room, B and C each get a ParticipantUpdated with
			// bSpeaking false, and A gets only the completion.
			EOSNotifyParticipant(S, Lobby.Id, User, false, Status);
		},
		[Status](EOS_RTCAudio_UpdateSendingCallbackInfo& Info) { Info.AudioStatus = Status; });
}

EOS_DECLARE_FUNC(void) EOS_RTCAudio_UpdateReceiving(EOS_HRTCAudio Handle, const EOS_RTCAudio_UpdateReceivingOptions* Options, void* ClientData, EOS_RTCAudio_OnUpdateReceivingCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_RTCAudio_UpdateReceiving", Handle, EEOSHandleKind::RTCAudio, Options, EOS_RTCAUDIO_UPDATERECEIVING_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_RTCAudio_UpdateReceivingCallbackInfo>(ClientData, CompletionDelegate), Options ? RoomFields(Options->LocalUserId, Options->RoomName) : FString())) { return; }
	// A null id gives empty text, which SetForParticipants takes as every other member and the
	// completion turns back into a null ParticipantId.
	const std::string Participant = EOSIds::Text(Options->ParticipantId);
	// Any non-zero value counts as enabled, and the completion reports it as plain EOS_TRUE.
	const bool bEnabled = Options->bAudioEnabled != EOS_FALSE;
	RoomCall<EOS_RTCAudio_UpdateReceivingCallbackInfo>(Call, Options->LocalUserId, Options->RoomName, ClientData, CompletionDelegate,
		[Participant, bEnabled](FEOSServiceData& S, const FEOSLobbyState& Lobby, const std::string& User) {
			// Only this listener's own record changes: the lobby state is not edited and the
			// others are not notified. Volumes is null here, so the 0.0f is never stored.
			SetForParticipants(nullptr, &S.RoomVoices[Lobby.Id].Receiving, Lobby, User, Participant, 0.0f, bEnabled);
		},
		[Participant, bEnabled](EOS_RTCAudio_UpdateReceivingCallbackInfo& Info) {
			Info.ParticipantId = EOSProductUserId(Participant);
			Info.bAudioEnabled = bEnabled ? EOS_TRUE : EOS_FALSE;
		});
}

EOS_DECLARE_FUNC(void) EOS_RTCAudio_UpdateParticipantVolume(EOS_HRTCAudio Handle, const EOS_RTCAudio_UpdateParticipantVolumeOptions* Options, void* ClientData, EOS_RTCAudio_OnUpdateParticipantVolumeCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_RTCAudio_UpdateParticipantVolume", Handle, EEOSHandleKind::RTCAudio, Options, EOS_RTCAUDIO_UPDATEPARTICIPANTVOLUME_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_RTCAudio_UpdateParticipantVolumeCallbackInfo>(ClientData, CompletionDelegate),
		Options ? RoomFields(Options->LocalUserId, Options->RoomName) + FString::Printf(TEXT(" Volume=%g"), Options->Volume) : FString())) { return; }
	// The range is checked before RoomCall, so a bad volume answers EOS_InvalidParameters even
	// when the room does not exist.
	if (!IsVolumeInRange(Options->Volume)) { return Call.Refuse(EOS_InvalidParameters); }
	const std::string Participant = EOSIds::Text(Options->ParticipantId);
	const float Volume = Options->Volume;
	RoomCall<EOS_RTCAudio_UpdateParticipantVolumeCallbackInfo>(Call, Options->LocalUserId, Options->RoomName, ClientData, CompletionDelegate,
		[Participant, Volume](FEOSServiceData& S, const FEOSLobbyState& Lobby, const std::string& User) {
			// Receiving is null, so the final true is never stored. Volume and receiving are
			// separate records: a volume of 0 leaves the receiving flag as it was.
			SetForParticipants(&S.RoomVoices[Lobby.Id].Volumes, nullptr, Lobby, User, Participant, Volume, true);
		},
		[Participant, Volume](EOS_RTCAudio_UpdateParticipantVolumeCallbackInfo& Info) {
			Info.ParticipantId = EOSProductUserId(Participant);
			Info.Volume = Volume;
		});
}

EOS_DECLARE_FUNC(void) EOS_RTCAudio_UpdateReceivingVolume(EOS_HRTCAudio Handle, const EOS_RTCAudio_UpdateReceivingVolumeOptions* Options, void* ClientData, EOS_RTCAudio_OnUpdateReceivingVolumeCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_RTCAudio_UpdateReceivingVolume", Handle, EEOSHandleKind::RTCAudio, Options, EOS_RTCAUDIO_UPDATERECEIVINGVOLUME_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_RTCAudio_UpdateReceivingVolumeCallbackInfo>(ClientData, CompletionDelegate),
		Options ? RoomFields(Options->LocalUserId, Options->RoomName) + FString::Printf(TEXT(" Volume=%g"), Options->Volume) : FString())) { return; }
	if (!IsVolumeInRange(Options->Volume)) { return Call.Refuse(EOS_InvalidParameters); }
	const float Volume = Options->Volume;
	// This volume is kept once per listener, not per pair of members, so the volumes set by
	// EOS_RTCAudio_UpdateParticipantVolume stay as they are.
	RoomCall<EOS_RTCAudio_UpdateReceivingVolumeCallbackInfo>(Call, Options->LocalUserId, Options->RoomName, ClientData, CompletionDelegate,
		[Volume](FEOSServiceData& S, const FEOSLobbyState& Lobby, const std::string& User) { S.RoomVoices[Lobby.Id].ReceivingVolume[User] = Volume; },
		[Volume](EOS_RTCAudio_UpdateReceivingVolumeCallbackInfo& Info) { Info.Volume = Volume; });
}

// --- Audio devices ---------------------------------------------------------------------------------------

namespace
{
	// Copies the machine's device list from the service into the platform's cache. The count and
	// copy functions read only that cache, so they show the devices as of the last completed
	// query, and none before the first.
	template <typename InfoType, typename CallbackType>
	void QueryDevices(const char* Function, EOS_HRTCAudio Handle, const void* Options, int32 Expected, void* ClientData, CallbackType Callback, bool bInput)
	{
		FEOSAsyncCall Call(Function, Handle, EEOSHandleKind::RTCAudio, Options, Expected, Callback != nullptr);
		if (!Call.Begin(EOSMakeFail<InfoType>(ClientData, Callback), FString())) { return; }
		Call.Send([bInput, ClientData, Callback](FEOSServiceData& S, FEOSAsyncCall& C) {
			FEOSPlatform* Platform = C.GetPlatform();
			// If the platform is gone by the time the call reaches the service, no reply is made.
			if (!Platform) { return; }
			auto Found = S.AudioDevices.find(Platform->Machine);
			std::vector<FEOSSimAudioDevice> Devices;
			// In each machine's pair the first list holds inputs and the second outputs. A machine
			// without an entry gives an empty list, and the query still succeeds.
			if (Found != S.AudioDevices.end()) { Devices = bInput ? Found->second.first : Found->second.second; }
			// The list is captured by value at the service's moment. The cache is replaced just
			// before the completion is called, so the callback can already count and copy the new
			// devices.
			C.Reply(EOS_Success, [Devices, bInput, ClientData, Callback](FEOSPlatform& Target, EOS_EResult Result) {
				(bInput ? Target.InputDevices : Target.OutputDevices) = Devices;
				(bInput ? Target.bInputDevicesQueried : Target.bOutputDevicesQueried) = true;
				EOSAnswer<InfoType>(ClientData, Callback, Result, [](InfoType&) {});
			});
		});
	}

	// Shared by the input and output copies. EOSCopyRecord makes the checks, tracks the record and
	// logs the call; the lambda only fills the record from the cached list.
	template <typename RecordType>
	EOS_EResult CopyDevice(const char* Function, EOS_HRTCAudio Handle, const void* Options, int32 Expected, uint32 Index, RecordType** Out, bool bInput, EEOSHandleKind Kind, int32 RecordVersion)
	{
		FEOSCallScope Scope(Function, Handle, EEOSHandleKind::RTCAudio);
		// The index is passed a second time as the fault index, so a test can make one device's
		// copy fail while the others succeed.
		return EOSCopyRecord(Scope, Options, Expected, Out, Kind, FString::Printf(TEXT("DeviceIndex=%u"), Index), [&](TEOSRecord<RecordType>& Object) {
			// The lambda runs only after the handle and the version have been accepted, so
			// Scope.Platform is not null here.
			const std::vector<FEOSSimAudioDevice>& Devices = bInput ? Scope.Platform->InputDevices : Scope.Platform->OutputDevices;
			// Valid indexes run from 0 to size - 1. With two devices, index 2 makes this false and
			// the caller gets EOS_NotFound.
			if (Index >= Devices.size()) { return false; }
			Object.Record.ApiVersion = RecordVersion;
			Object.Record.bDefaultDevice = Devices[Index].bDefault ? EOS_TRUE : EOS_FALSE;
			// The record keeps its own copy of each text, so its pointers stay good until release
			// even if a new query replaces the cached list.
			Object.Record.DeviceId = Object.Keep(Devices[Index].Id.ToStdString());
			Object.Record.DeviceName = Object.Keep(Devices[Index].Name.ToStdString());
			return true;
		}, Index);
	}

	// Checks a chosen device against the service's list for the caller's machine, not the
	// platform's cache, so no earlier query is needed.
	template <typename InfoType, typename CallbackType>
	void SetDevice(FEOSAsyncCall& Call, EOS_ProductUserId LocalUserId, const char* RealDeviceId, void* ClientData, CallbackType Callback, bool bInput)
	{
		if (!EOSIds::IsKnown(LocalUserId)) { return Call.Refuse(EOS_InvalidParameters); }
		const std::string DeviceId = EOSText::From(RealDeviceId);
		Call.Send([DeviceId, bInput, ClientData, Callback](FEOSServiceData& S, FEOSAsyncCall& C) {
			FEOSPlatform* Platform = C.GetPlatform();
			if (!Platform) { return; }
			// An empty id, which is also what a null one becomes, is accepted without a matching
			// device, even on a machine with no list.
			bool bKnown = DeviceId.empty();
			auto Found = S.AudioDevices.find(Platform->Machine);
			if (Found != S.AudioDevices.end())
			{
				// The id must match exactly, including case. Only the list for the given direction
				// is searched, so an output's id passed as an input answers EOS_NotFound unless an
				// input shares it.
				for (const FEOSSimAudioDevice& Device : bInput ? Found->second.first : Found->second.second) { bKnown = bKnown || Device.Id.ToStdString() == DeviceId; }
			}
			// A delivery is given for both results. On EOS_NotFound EOSAnswer skips the fill, so
			// RealDeviceId stays null.
			C.Reply(bKnown ? EOS_Success : EOS_NotFound, [DeviceId, ClientData, Callback](FEOSPlatform&, EOS_EResult Result) {
				EOSAnswer<InfoType>(ClientData, Callback, Result, [&](InfoType& Info) { Info.RealDeviceId = DeviceId.c_str(); });
			});
		});
	}
}

EOS_DECLARE_FUNC(void) EOS_RTCAudio_QueryInputDevicesInformation(EOS_HRTCAudio Handle, const EOS_RTCAudio_QueryInputDevicesInformationOptions* Options, void* ClientData, EOS_RTCAudio_OnQueryInputDevicesInformationCallback CompletionDelegate)
{
	// The last argument picks the direction, and the Info type has to be the one this completion
	// takes.
	QueryDevices<EOS_RTCAudio_OnQueryInputDevicesInformationCallbackInfo>("EOS_RTCAudio_QueryInputDevicesInformation", Handle, Options, EOS_RTCAUDIO_QUERYINPUTDEVICESINFORMATION_API_LATEST, ClientData, CompletionDelegate, true);
}

EOS_DECLARE_FUNC(void) EOS_RTCAudio_QueryOutputDevicesInformation(EOS_HRTCAudio Handle, const EOS_RTCAudio_QueryOutputDevicesInformationOptions* Options, void* ClientData, EOS_RTCAudio_OnQueryOutputDevicesInformationCallback CompletionDelegate)
{
	QueryDevices<EOS_RTCAudio_OnQueryOutputDevicesInformationCallbackInfo>("EOS_RTCAudio_QueryOutputDevicesInformation", Handle, Options, EOS_RTCAUDIO_QUERYOUTPUTDEVICESINFORMATION_API_LATEST, ClientData, CompletionDelegate, false);
}

EOS_DECLARE_FUNC(uint32_t) EOS_RTCAudio_GetInputDevicesCount(EOS_HRTCAudio Handle, const EOS_RTCAudio_GetInputDevicesCountOptions* Options)
{
	FEOSCallScope Scope("EOS_RTCAudio_GetInputDevicesCount", Handle, EEOSHandleKind::RTCAudio);
	// The scope is tested first because the platform pointer is null for a bad handle. A refused
	// call returns 0, the same as an empty list, so the count alone does not show an error.
	if (!Scope || FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_RTCAUDIO_GETINPUTDEVICESCOUNT_API_LATEST) != EOS_Success) { return 0; }
	return (uint32_t)Scope.Platform->InputDevices.size();
}

EOS_DECLARE_FUNC(uint32_t) EOS_RTCAudio_GetOutputDevicesCount(EOS_HRTCAudio Handle, const EOS_RTCAudio_GetOutputDevicesCountOptions* Options)
{
	FEOSCallScope Scope("EOS_RTCAudio_GetOutputDevicesCount", Handle, EEOSHandleKind::RTCAudio);
	// Refusals give 0 here as well. Valid indexes for the output copy are those below this count.
	if (!Scope || FEOSCallScope::CheckVersion(Options, EOSApiVersion(Options), EOS_RTCAUDIO_GETOUTPUTDEVICESCOUNT_API_LATEST) != EOS_Success) { return 0; }
	return (uint32_t)Scope.Platform->OutputDevices.size();
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_RTCAudio_CopyInputDeviceInformationByIndex(EOS_HRTCAudio Handle, const EOS_RTCAudio_CopyInputDeviceInformationByIndexOptions* Options, EOS_RTCAudio_InputDeviceInformation** OutInputDeviceInformation)
{
	// The index is read before the options are checked, so null options give 0 for now and are
	// then refused by EOSCopyRecord. The kind must match the one the release function names.
	return CopyDevice("EOS_RTCAudio_CopyInputDeviceInformationByIndex", Handle, Options, EOS_RTCAUDIO_COPYINPUTDEVICEINFORMATIONBYINDEX_API_LATEST,
		Options ? Options->DeviceIndex : 0, OutInputDeviceInformation, true, EEOSHandleKind::InputDeviceInfo, EOS_RTCAUDIO_INPUTDEVICEINFORMATION_API_LATEST);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_RTCAudio_CopyOutputDeviceInformationByIndex(EOS_HRTCAudio Handle, const EOS_RTCAudio_CopyOutputDeviceInformationByIndexOptions* Options, EOS_RTCAudio_OutputDeviceInformation** OutOutputDeviceInformation)
{
	return CopyDevice("EOS_RTCAudio_CopyOutputDeviceInformationByIndex", Handle, Options, EOS_RTCAUDIO_COPYOUTPUTDEVICEINFORMATIONBYINDEX_API_LATEST,
		Options ? Options->DeviceIndex : 0, OutOutputDeviceInformation, false, EEOSHandleKind::OutputDeviceInfo, EOS_RTCAUDIO_OUTPUTDEVICEINFORMATION_API_LATEST);
}

EOS_DECLARE_FUNC(void) EOS_RTCAudio_InputDeviceInformation_Release(EOS_RTCAudio_InputDeviceInformation* DeviceInformation)
{
	// The library is checked before the SDK state is touched. A null pointer is allowed and does
	// nothing, while a record of another kind is recorded as misuse.
	if (EOSCheckLibrary("EOS_RTCAudio_InputDeviceInformation_Release")) { FEOSSDKState::Get().Release(DeviceInformation, EEOSHandleKind::InputDeviceInfo, "EOS_RTCAudio_InputDeviceInformation_Release"); }
}

EOS_DECLARE_FUNC(void) EOS_RTCAudio_OutputDeviceInformation_Release(EOS_RTCAudio_OutputDeviceInformation* DeviceInformation)
{
	// A released record is kept for a while, so releasing it twice is recognised as misuse.
	if (EOSCheckLibrary("EOS_RTCAudio_OutputDeviceInformation_Release")) { FEOSSDKState::Get().Release(DeviceInformation, EEOSHandleKind::OutputDeviceInfo, "EOS_RTCAudio_OutputDeviceInformation_Release"); }
}

EOS_DECLARE_FUNC(void) EOS_RTCAudio_SetInputDeviceSettings(EOS_HRTCAudio Handle, const EOS_RTCAudio_SetInputDeviceSettingsOptions* Options, void* ClientData, EOS_RTCAudio_OnSetInputDeviceSettingsCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_RTCAudio_SetInputDeviceSettings", Handle, EEOSHandleKind::RTCAudio, Options, EOS_RTCAUDIO_SETINPUTDEVICESETTINGS_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_RTCAudio_OnSetInputDeviceSettingsCallbackInfo>(ClientData, CompletionDelegate),
		Options ? FString::Printf(TEXT("RealDeviceId=%s"), Options->RealDeviceId ? Options->RealDeviceId : "") : FString())) { return; }
	// Reading the options is fine here because Begin has returned true. The final true selects the
	// input list.
	SetDevice<EOS_RTCAudio_OnSetInputDeviceSettingsCallbackInfo>(Call, Options->LocalUserId, Options->RealDeviceId, ClientData, CompletionDelegate, true);
}

EOS_DECLARE_FUNC(void) EOS_RTCAudio_SetOutputDeviceSettings(EOS_HRTCAudio Handle, const EOS_RTCAudio_SetOutputDeviceSettingsOptions* Options, void* ClientData, EOS_RTCAudio_OnSetOutputDeviceSettingsCallback CompletionDelegate)
{
	FEOSAsyncCall Call("EOS_RTCAudio_SetOutputDeviceSettings", Handle, EEOSHandleKind::RTCAudio, Options, EOS_RTCAUDIO_SETOUTPUTDEVICESETTINGS_API_LATEST, CompletionDelegate != nullptr);
	if (!Call.Begin(EOSMakeFail<EOS_RTCAudio_OnSetOutputDeviceSettingsCallbackInfo>(ClientData, CompletionDelegate),
		Options ? FString::Printf(TEXT("RealDeviceId=%s"), Options->RealDeviceId ? Options->RealDeviceId : "") : FString())) { return; }
	// The final false makes SetDevice search the output list.
	SetDevice<EOS_RTCAudio_OnSetOutputDeviceSettingsCallbackInfo>(Call, Options->LocalUserId, Options->RealDeviceId, ClientData, CompletionDelegate, false);
}
