// SDK start-up and platforms: EOS_Initialize once per process, then one platform per product
// configuration, ticked by its owner every frame. Callbacks and notifications run only inside
// EOS_Platform_Tick of the platform that made the call.
#pragma once

#include "eos_common.h"

#define EOS_INITIALIZE_API_LATEST 4

typedef struct EOS_InitializeOptions
{
	/** EOS_INITIALIZE_API_LATEST. */
	int32_t ApiVersion;
	/** Required, at most 64 bytes. */
	const char* ProductName;
	/** Required, at most 64 bytes. */
	const char* ProductVersion;
	void* Reserved;
} EOS_InitializeOptions;

#define EOS_INITIALIZEOPTIONS_PRODUCTNAME_MAX_LENGTH 64

/** Once per process: EOS_AlreadyConfigured when already initialised, EOS_InvalidState when the SDK library is not loaded. */
EOS_DECLARE_FUNC(EOS_EResult) EOS_Initialize(const EOS_InitializeOptions* Options);
/** Ends the SDK for the process; platforms still live are recorded as left live. */
EOS_DECLARE_FUNC(EOS_EResult) EOS_Shutdown(void);

typedef struct EOS_Platform_ClientCredentials
{
	const char* ClientId;
	/** A secret: never logged (masked in the call log). */
	const char* ClientSecret;
} EOS_Platform_ClientCredentials;

#define EOS_WINDOWS_RTCOPTIONS_API_LATEST 1

typedef struct EOS_Windows_RTCOptions
{
	/** EOS_WINDOWS_RTCOPTIONS_API_LATEST. */
	int32_t ApiVersion;
	const char* XAudio29DllPath;
} EOS_Windows_RTCOptions;

typedef EOS_ENUM_START(EOS_ERTCBackgroundMode)
{
	EOS_RTCBM_LeaveRooms = 0,
	EOS_RTCBM_KeepRoomsAlive = 1
} EOS_ERTCBackgroundMode;

#define EOS_PLATFORM_RTCOPTIONS_API_LATEST 3

typedef struct EOS_Platform_RTCOptions
{
	/** EOS_PLATFORM_RTCOPTIONS_API_LATEST. */
	int32_t ApiVersion;
	const EOS_Windows_RTCOptions* PlatformSpecificOptions;
	EOS_ERTCBackgroundMode BackgroundMode;
} EOS_Platform_RTCOptions;

#define EOS_PLATFORM_OPTIONS_API_LATEST 15

typedef struct EOS_Platform_Options
{
	/** EOS_PLATFORM_OPTIONS_API_LATEST. */
	int32_t ApiVersion;
	void* Reserved;
	/** ProductId, SandboxId, DeploymentId and the client credentials must be a product registered with the service. */
	const char* ProductId;
	const char* SandboxId;
	EOS_Platform_ClientCredentials ClientCredentials;
	EOS_Bool bIsServer;
	const char* EncryptionKey;
	const char* OverrideCountryCode;
	const char* OverrideLocaleCode;
	const char* DeploymentId;
	uint64_t Flags;
	const char* CacheDirectory;
	uint32_t TickBudgetInMilliseconds;
	/** Null: the platform has no RTC (EOS_Platform_GetRTCInterface gives null, lobbies get no voice room). */
	const EOS_Platform_RTCOptions* RTCOptions;
	void* IntegratedPlatformOptionsContainerHandle;
	const void* SystemSpecificOptions;
} EOS_Platform_Options;

/** A new platform, or null (SDK not initialised, library not loaded, bad options, unknown product). */
EOS_DECLARE_FUNC(EOS_HPlatform) EOS_Platform_Create(const EOS_Platform_Options* Options);
/** Releases the platform; its lobby memberships stay until the service finds them stale. */
EOS_DECLARE_FUNC(void) EOS_Platform_Release(EOS_HPlatform Handle);
/** Runs the callbacks and notifications that are due for this platform, in due order. */
EOS_DECLARE_FUNC(void) EOS_Platform_Tick(EOS_HPlatform Handle);

EOS_DECLARE_FUNC(EOS_HAuth) EOS_Platform_GetAuthInterface(EOS_HPlatform Handle);
EOS_DECLARE_FUNC(EOS_HConnect) EOS_Platform_GetConnectInterface(EOS_HPlatform Handle);
EOS_DECLARE_FUNC(EOS_HLobby) EOS_Platform_GetLobbyInterface(EOS_HPlatform Handle);
/** Null when the platform was created without RTC options. */
EOS_DECLARE_FUNC(EOS_HRTC) EOS_Platform_GetRTCInterface(EOS_HPlatform Handle);
EOS_DECLARE_FUNC(EOS_HFriends) EOS_Platform_GetFriendsInterface(EOS_HPlatform Handle);
EOS_DECLARE_FUNC(EOS_HPresence) EOS_Platform_GetPresenceInterface(EOS_HPlatform Handle);
EOS_DECLARE_FUNC(EOS_HUserInfo) EOS_Platform_GetUserInfoInterface(EOS_HPlatform Handle);
EOS_DECLARE_FUNC(EOS_HAchievements) EOS_Platform_GetAchievementsInterface(EOS_HPlatform Handle);
EOS_DECLARE_FUNC(EOS_HSanctions) EOS_Platform_GetSanctionsInterface(EOS_HPlatform Handle);
EOS_DECLARE_FUNC(EOS_HReports) EOS_Platform_GetReportsInterface(EOS_HPlatform Handle);
EOS_DECLARE_FUNC(EOS_HUI) EOS_Platform_GetUIInterface(EOS_HPlatform Handle);
