// RTC and RTC audio: the voice rooms of RTC lobbies, what each participant sends and receives,
// volumes, and the machine's audio devices.
#pragma once

#include "eos_common.h"

/** The platform's RTC audio interface, or null. */
EOS_DECLARE_FUNC(EOS_HRTCAudio) EOS_RTC_GetAudioInterface(EOS_HRTC Handle);

// A request to EOS_RTCAudio_UpdateSending uses Enabled or Disabled; the remaining values describe
// states that a caller is told about. Zero is Unsupported, so a zero-filled request does not mean
// Disabled, which is 2.
typedef EOS_ENUM_START(EOS_ERTCAudioStatus)
{
	EOS_RTCAS_Unsupported = 0,
	EOS_RTCAS_Enabled = 1,
	EOS_RTCAS_Disabled = 2,
	EOS_RTCAS_AdminDisabled = 3,
	EOS_RTCAS_NotListeningDisabled = 4
} EOS_ERTCAudioStatus;

// Zero means Joined here, so a zero-filled value reads as a participant who is present, not as an
// unknown one.
typedef EOS_ENUM_START(EOS_ERTCParticipantStatus)
{
	EOS_RTCPS_Joined = 0,
	EOS_RTCPS_Left = 1
} EOS_ERTCParticipantStatus;

/** Volumes run from 0 to 100 (50 is unchanged). */
#define EOS_RTCAUDIO_MAX_VOLUME 100.0f

#define EOS_RTCAUDIO_ADDNOTIFYPARTICIPANTUPDATED_API_LATEST 1
// A registration covers one local user in one room. A player in two voice rooms needs two
// registrations and two ids to remove later.
typedef struct EOS_RTCAudio_AddNotifyParticipantUpdatedOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	/** Required: the room whose participants are watched. */
	const char* RoomName;
} EOS_RTCAudio_AddNotifyParticipantUpdatedOptions;
// Describes one participant at a time with current values, not differences, so a handler can
// overwrite what it stored for that RoomName and ParticipantId.
typedef struct EOS_RTCAudio_ParticipantUpdatedCallbackInfo
{
	void* ClientData;
	EOS_ProductUserId LocalUserId;
	const char* RoomName;
	EOS_ProductUserId ParticipantId;
	// Separate from AudioStatus: a participant whose audio is enabled may still be silent, so a
	// talking indicator follows this field and a mute icon follows AudioStatus.
	EOS_Bool bSpeaking;
	EOS_ERTCAudioStatus AudioStatus;
} EOS_RTCAudio_ParticipantUpdatedCallbackInfo;
typedef void (*EOS_RTCAudio_OnParticipantUpdatedCallback)(const EOS_RTCAudio_ParticipantUpdatedCallbackInfo* Data);
// The callback is a lasting registration despite the parameter's name, and runs for each update
// until the id is removed. ClientData must stay valid that long.
EOS_DECLARE_FUNC(EOS_NotificationId) EOS_RTCAudio_AddNotifyParticipantUpdated(EOS_HRTCAudio Handle, const EOS_RTCAudio_AddNotifyParticipantUpdatedOptions* Options, void* ClientData, EOS_RTCAudio_OnParticipantUpdatedCallback CompletionDelegate);
// Takes the id returned by the matching add call; call it before destroying the object behind
// ClientData.
EOS_DECLARE_FUNC(void) EOS_RTCAudio_RemoveNotifyParticipantUpdated(EOS_HRTCAudio Handle, EOS_NotificationId NotificationId);

#define EOS_RTCAUDIO_ADDNOTIFYAUDIODEVICESCHANGED_API_LATEST 1
// Names no user or room, because audio devices belong to the machine rather than to a voice room.
typedef struct EOS_RTCAudio_AddNotifyAudioDevicesChangedOptions { int32_t ApiVersion; } EOS_RTCAudio_AddNotifyAudioDevicesChangedOptions;
// Says that something changed but not which device. A handler that shows a device list runs the
// input and output queries again and rebuilds it.
typedef struct EOS_RTCAudio_AudioDevicesChangedCallbackInfo { void* ClientData; } EOS_RTCAudio_AudioDevicesChangedCallbackInfo;
typedef void (*EOS_RTCAudio_OnAudioDevicesChangedCallback)(const EOS_RTCAudio_AudioDevicesChangedCallbackInfo* Data);
EOS_DECLARE_FUNC(EOS_NotificationId) EOS_RTCAudio_AddNotifyAudioDevicesChanged(EOS_HRTCAudio Handle, const EOS_RTCAudio_AddNotifyAudioDevicesChangedOptions* Options, void* ClientData, EOS_RTCAudio_OnAudioDevicesChangedCallback CompletionDelegate);
// Ids from the participant notification belong to EOS_RTCAudio_RemoveNotifyParticipantUpdated, not
// here; both are plain EOS_NotificationId values, so the compiler cannot catch a mix-up.
EOS_DECLARE_FUNC(void) EOS_RTCAudio_RemoveNotifyAudioDevicesChanged(EOS_HRTCAudio Handle, EOS_NotificationId NotificationId);

// --- Sending, receiving, volumes -----------------------------------------------------------------

#define EOS_RTCAUDIO_UPDATESENDING_API_LATEST 1
// Controls what the local user sends into one room. Muting the microphone everywhere takes one
// request for each joined room.
typedef struct EOS_RTCAudio_UpdateSendingOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	const char* RoomName;
	/** EOS_RTCAS_Enabled or EOS_RTCAS_Disabled. */
	EOS_ERTCAudioStatus AudioStatus;
} EOS_RTCAudio_UpdateSendingOptions;
// Repeats the room and status so that one callback can serve several requests. With quick mute and
// unmute presses, check AudioStatus here before updating the display rather than assuming the
// latest press.
typedef struct EOS_RTCAudio_UpdateSendingCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_ProductUserId LocalUserId;
	const char* RoomName;
	EOS_ERTCAudioStatus AudioStatus;
} EOS_RTCAudio_UpdateSendingCallbackInfo;
typedef void (*EOS_RTCAudio_OnUpdateSendingCallback)(const EOS_RTCAudio_UpdateSendingCallbackInfo* Data);
// The change is confirmed by the callback during a platform tick, so a caller that stops ticking
// never hears the result.
EOS_DECLARE_FUNC(void) EOS_RTCAudio_UpdateSending(EOS_HRTCAudio Handle, const EOS_RTCAudio_UpdateSendingOptions* Options, void* ClientData, EOS_RTCAudio_OnUpdateSendingCallback CompletionDelegate);

#define EOS_RTCAUDIO_UPDATERECEIVING_API_LATEST 1
// Controls what the local user hears; it does not stop the participant from sending to others.
// With bAudioEnabled false, a set ParticipantId silences that one person for this user, and null
// silences the whole room.
typedef struct EOS_RTCAudio_UpdateReceivingOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	const char* RoomName;
	/** Null: every participant. */
	EOS_ProductUserId ParticipantId;
	// A plain on or off switch, unlike sending, which takes an EOS_ERTCAudioStatus.
	EOS_Bool bAudioEnabled;
} EOS_RTCAudio_UpdateReceivingOptions;
// Carries the room, participant and switch value, enough to match the answer to its request when
// several mutes are pending.
typedef struct EOS_RTCAudio_UpdateReceivingCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_ProductUserId LocalUserId;
	const char* RoomName;
	EOS_ProductUserId ParticipantId;
	EOS_Bool bAudioEnabled;
} EOS_RTCAudio_UpdateReceivingCallbackInfo;
typedef void (*EOS_RTCAudio_OnUpdateReceivingCallback)(const EOS_RTCAudio_UpdateReceivingCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_RTCAudio_UpdateReceiving(EOS_HRTCAudio Handle, const EOS_RTCAudio_UpdateReceivingOptions* Options, void* ClientData, EOS_RTCAudio_OnUpdateReceivingCallback CompletionDelegate);

#define EOS_RTCAUDIO_UPDATEPARTICIPANTVOLUME_API_LATEST 1
// Sets how loud one participant sounds to the local user. As 50 is the unchanged level, a slider
// where 1.0 means normal is multiplied by 50: 0.5 gives 25, 1.0 gives 50 and 2.0 gives 100.
// Passing 1.0 unscaled would be almost silent.
typedef struct EOS_RTCAudio_UpdateParticipantVolumeOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	const char* RoomName;
	/** Null: every participant. */
	EOS_ProductUserId ParticipantId;
	/** 0 to 100. */
	float Volume;
} EOS_RTCAudio_UpdateParticipantVolumeOptions;
// Volume is on the same 0 to 100 scale as the request; divide by 50 to get back to a slider where
// 1.0 is normal.
typedef struct EOS_RTCAudio_UpdateParticipantVolumeCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_ProductUserId LocalUserId;
	const char* RoomName;
	EOS_ProductUserId ParticipantId;
	float Volume;
} EOS_RTCAudio_UpdateParticipantVolumeCallbackInfo;
typedef void (*EOS_RTCAudio_OnUpdateParticipantVolumeCallback)(const EOS_RTCAudio_UpdateParticipantVolumeCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_RTCAudio_UpdateParticipantVolume(EOS_HRTCAudio Handle, const EOS_RTCAudio_UpdateParticipantVolumeOptions* Options, void* ClientData, EOS_RTCAudio_OnUpdateParticipantVolumeCallback CompletionDelegate);

#define EOS_RTCAUDIO_UPDATERECEIVINGVOLUME_API_LATEST 1
// Has no ParticipantId: this is the level of the room's incoming audio as a whole, while
// EOS_RTCAudio_UpdateParticipantVolume adjusts individual people.
typedef struct EOS_RTCAudio_UpdateReceivingVolumeOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	const char* RoomName;
	/** 0 to 100. */
	float Volume;
} EOS_RTCAudio_UpdateReceivingVolumeOptions;
// Check ResultCode before storing Volume as the level in force.
typedef struct EOS_RTCAudio_UpdateReceivingVolumeCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_ProductUserId LocalUserId;
	const char* RoomName;
	float Volume;
} EOS_RTCAudio_UpdateReceivingVolumeCallbackInfo;
typedef void (*EOS_RTCAudio_OnUpdateReceivingVolumeCallback)(const EOS_RTCAudio_UpdateReceivingVolumeCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_RTCAudio_UpdateReceivingVolume(EOS_HRTCAudio Handle, const EOS_RTCAudio_UpdateReceivingVolumeOptions* Options, void* ClientData, EOS_RTCAudio_OnUpdateReceivingVolumeCallback CompletionDelegate);

// --- Audio devices -----------------------------------------------------------------------------

#define EOS_RTCAUDIO_INPUTDEVICEINFORMATION_API_LATEST 1
// DeviceId identifies the device to the SDK and is what goes into RealDeviceId of the input
// settings; DeviceName is the text to show a player.
typedef struct EOS_RTCAudio_InputDeviceInformation
{
	int32_t ApiVersion;
	EOS_Bool bDefaultDevice;
	const char* DeviceId;
	const char* DeviceName;
} EOS_RTCAudio_InputDeviceInformation;

#define EOS_RTCAUDIO_OUTPUTDEVICEINFORMATION_API_LATEST 1
// Same layout as the input structure but a separate type with its own release function, which
// keeps the two lists from being mixed.
typedef struct EOS_RTCAudio_OutputDeviceInformation
{
	int32_t ApiVersion;
	EOS_Bool bDefaultDevice;
	const char* DeviceId;
	const char* DeviceName;
} EOS_RTCAudio_OutputDeviceInformation;

#define EOS_RTCAUDIO_QUERYINPUTDEVICESINFORMATION_API_LATEST 1
// First step of listing microphones: query, wait for the callback, read the count, then copy each
// entry by index.
typedef struct EOS_RTCAudio_QueryInputDevicesInformationOptions { int32_t ApiVersion; } EOS_RTCAudio_QueryInputDevicesInformationOptions;
// Reports only that the query finished and how; the devices themselves are fetched with the count
// and copy calls.
typedef struct EOS_RTCAudio_OnQueryInputDevicesInformationCallbackInfo { EOS_EResult ResultCode; void* ClientData; } EOS_RTCAudio_OnQueryInputDevicesInformationCallbackInfo;
typedef void (*EOS_RTCAudio_OnQueryInputDevicesInformationCallback)(const EOS_RTCAudio_OnQueryInputDevicesInformationCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_RTCAudio_QueryInputDevicesInformation(EOS_HRTCAudio Handle, const EOS_RTCAudio_QueryInputDevicesInformationOptions* Options, void* ClientData, EOS_RTCAudio_OnQueryInputDevicesInformationCallback CompletionDelegate);

#define EOS_RTCAUDIO_GETINPUTDEVICESCOUNT_API_LATEST 1
typedef struct EOS_RTCAudio_GetInputDevicesCountOptions { int32_t ApiVersion; } EOS_RTCAudio_GetInputDevicesCountOptions;
// Read it after the query's callback. Valid indexes run from 0 to one less than the count, so a
// count of 3 gives 0, 1 and 2.
EOS_DECLARE_FUNC(uint32_t) EOS_RTCAudio_GetInputDevicesCount(EOS_HRTCAudio Handle, const EOS_RTCAudio_GetInputDevicesCountOptions* Options);

#define EOS_RTCAUDIO_COPYINPUTDEVICEINFORMATIONBYINDEX_API_LATEST 1
// An index is a position in the list, not a lasting name for a device. Store the DeviceId instead,
// since a later query may order devices differently.
typedef struct EOS_RTCAudio_CopyInputDeviceInformationByIndexOptions { int32_t ApiVersion; uint32_t DeviceIndex; } EOS_RTCAudio_CopyInputDeviceInformationByIndexOptions;
// On success the caller owns the copy and releases it with
// EOS_RTCAudio_InputDeviceInformation_Release; copy DeviceId and DeviceName out first if they are
// needed longer.
EOS_DECLARE_FUNC(EOS_EResult) EOS_RTCAudio_CopyInputDeviceInformationByIndex(EOS_HRTCAudio Handle, const EOS_RTCAudio_CopyInputDeviceInformationByIndexOptions* Options, EOS_RTCAudio_InputDeviceInformation** OutInputDeviceInformation);
EOS_DECLARE_FUNC(void) EOS_RTCAudio_InputDeviceInformation_Release(EOS_RTCAudio_InputDeviceInformation* DeviceInformation);

#define EOS_RTCAUDIO_QUERYOUTPUTDEVICESINFORMATION_API_LATEST 1
// Output devices are queried separately; an input query does not stand in for this one.
typedef struct EOS_RTCAudio_QueryOutputDevicesInformationOptions { int32_t ApiVersion; } EOS_RTCAudio_QueryOutputDevicesInformationOptions;
typedef struct EOS_RTCAudio_OnQueryOutputDevicesInformationCallbackInfo { EOS_EResult ResultCode; void* ClientData; } EOS_RTCAudio_OnQueryOutputDevicesInformationCallbackInfo;
typedef void (*EOS_RTCAudio_OnQueryOutputDevicesInformationCallback)(const EOS_RTCAudio_OnQueryOutputDevicesInformationCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_RTCAudio_QueryOutputDevicesInformation(EOS_HRTCAudio Handle, const EOS_RTCAudio_QueryOutputDevicesInformationOptions* Options, void* ClientData, EOS_RTCAudio_OnQueryOutputDevicesInformationCallback CompletionDelegate);

#define EOS_RTCAUDIO_GETOUTPUTDEVICESCOUNT_API_LATEST 1
typedef struct EOS_RTCAudio_GetOutputDevicesCountOptions { int32_t ApiVersion; } EOS_RTCAudio_GetOutputDevicesCountOptions;
// Bounds the index for output copies alone; the number of input devices can differ.
EOS_DECLARE_FUNC(uint32_t) EOS_RTCAudio_GetOutputDevicesCount(EOS_HRTCAudio Handle, const EOS_RTCAudio_GetOutputDevicesCountOptions* Options);

#define EOS_RTCAUDIO_COPYOUTPUTDEVICEINFORMATIONBYINDEX_API_LATEST 1
typedef struct EOS_RTCAudio_CopyOutputDeviceInformationByIndexOptions { int32_t ApiVersion; uint32_t DeviceIndex; } EOS_RTCAudio_CopyOutputDeviceInformationByIndexOptions;
// Follows the input copy's ownership rule, with EOS_RTCAudio_OutputDeviceInformation_Release as
// the matching release.
EOS_DECLARE_FUNC(EOS_EResult) EOS_RTCAudio_CopyOutputDeviceInformationByIndex(EOS_HRTCAudio Handle, const EOS_RTCAudio_CopyOutputDeviceInformationByIndexOptions* Options, EOS_RTCAudio_OutputDeviceInformation** OutOutputDeviceInformation);
EOS_DECLARE_FUNC(void) EOS_RTCAudio_OutputDeviceInformation_Release(EOS_RTCAudio_OutputDeviceInformation* DeviceInformation);

#define EOS_RTCAUDIO_SETINPUTDEVICESETTINGS_API_LATEST 1
// Chooses a microphone for a local user. No room is named, so the choice is not made room by room.
typedef struct EOS_RTCAudio_SetInputDeviceSettingsOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	/** Null or empty: the default device. */
	const char* RealDeviceId;
	EOS_Bool bPlatformAEC;
} EOS_RTCAudio_SetInputDeviceSettingsOptions;
// Repeats the device id but not the user, so with several local users the caller has to carry the
// user through ClientData.
typedef struct EOS_RTCAudio_OnSetInputDeviceSettingsCallbackInfo { EOS_EResult ResultCode; void* ClientData; const char* RealDeviceId; } EOS_RTCAudio_OnSetInputDeviceSettingsCallbackInfo;
typedef void (*EOS_RTCAudio_OnSetInputDeviceSettingsCallback)(const EOS_RTCAudio_OnSetInputDeviceSettingsCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_RTCAudio_SetInputDeviceSettings(EOS_HRTCAudio Handle, const EOS_RTCAudio_SetInputDeviceSettingsOptions* Options, void* ClientData, EOS_RTCAudio_OnSetInputDeviceSettingsCallback CompletionDelegate);

#define EOS_RTCAUDIO_SETOUTPUTDEVICESETTINGS_API_LATEST 1
// RealDeviceId takes a DeviceId from the output list; ids from the input list name microphones.
typedef struct EOS_RTCAudio_SetOutputDeviceSettingsOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	const char* RealDeviceId;
} EOS_RTCAudio_SetOutputDeviceSettingsOptions;
// As with input settings, no user is given back. ClientData is the way to tell whose request
// finished.
typedef struct EOS_RTCAudio_OnSetOutputDeviceSettingsCallbackInfo { EOS_EResult ResultCode; void* ClientData; const char* RealDeviceId; } EOS_RTCAudio_OnSetOutputDeviceSettingsCallbackInfo;
typedef void (*EOS_RTCAudio_OnSetOutputDeviceSettingsCallback)(const EOS_RTCAudio_OnSetOutputDeviceSettingsCallbackInfo* Data);
// Changes where voice is played, not how loud it is; volumes have their own calls above.
EOS_DECLARE_FUNC(void) EOS_RTCAudio_SetOutputDeviceSettings(EOS_HRTCAudio Handle, const EOS_RTCAudio_SetOutputDeviceSettingsOptions* Options, void* ClientData, EOS_RTCAudio_OnSetOutputDeviceSettingsCallback CompletionDelegate);
