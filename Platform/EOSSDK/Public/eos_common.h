// Types every EOS interface shares: results, booleans, handles, account ids and the enumerations
// that more than one interface uses. C linkage, so a C or C++ caller sees the same symbols.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#define EOS_EXTERN_C extern "C"
#else
#define EOS_EXTERN_C
#endif

/** Every function of the interface is declared through this, with C linkage. */
#define EOS_DECLARE_FUNC(ReturnType) EOS_EXTERN_C ReturnType

/**
 * Every enumeration is 32 bits wide, so that any value a caller passes (another player's, a wrong
 * one) is a value of the type and can be checked and refused.
 */
#ifdef __cplusplus
#define EOS_ENUM_START(Name) enum Name : int32_t
#else
#define EOS_ENUM_START(Name) enum Name
#endif

typedef int32_t EOS_Bool;
#define EOS_TRUE 1
#define EOS_FALSE 0

/** Id of a notification registration; 0 means none (a refused registration gives 0). */
typedef uint64_t EOS_NotificationId;
#define EOS_INVALID_NOTIFICATIONID ((EOS_NotificationId)0)

/**
 * Result of every call. The values up to EOS_Lobby_TooManyPlayers are the ones games and plug-ins
 * rely on. Our own codes start at 20000 so that they never collide with those.
 */
typedef EOS_ENUM_START(EOS_EResult)
{
	EOS_Success = 0,
	EOS_NoConnection = 1,
	EOS_InvalidUser = 3,
	EOS_InvalidAuth = 4,
	EOS_InvalidParameters = 10,
	EOS_Canceled = 17,
	EOS_NotFound = 18,
	/** Not final: the same callback comes again with the final result. */
	EOS_OperationWillRetry = 19,
	EOS_DuplicateNotAllowed = 24,
	EOS_TimedOut = 27,
	/** The exchange code was used already, or was never issued. */
	EOS_Auth_ExchangeCodeNotFound = 1040,
	EOS_Lobby_NotOwner = 9000,
	EOS_Lobby_TooManyPlayers = 9004,

	/** A failure with no more specific code. */
	EOS_UnexpectedError = 20000,
	/** An options record with an ApiVersion this SDK does not accept. */
	EOS_IncompatibleVersion = 20001,
	/** An output buffer too small (the needed length is given back), or a count over its limit. */
	EOS_LimitExceeded = 20002,
	/** The call is not allowed now: SDK not initialised, library not loaded, nothing to act on yet. */
	EOS_InvalidState = 20003,
	/** A platform asked for a product, sandbox, deployment or client the service does not know. */
	EOS_NotConfigured = 20004,
	/** EOS_Initialize called again before EOS_Shutdown. */
	EOS_AlreadyConfigured = 20005,
	/** The Epic login lacks the scope the call needs (friends list, presence). */
	EOS_MissingPermissions = 20006,
	/** A handle or copied record that is released, foreign or of another platform; recorded as misuse. */
	EOS_InvalidHandle = 20007,
	/** The lobby does not allow invites, or the sender is not a member of it. */
	EOS_Lobby_InviteFailed = 20100,
	/** A kicked player tried to come back without an invite sent after the kick. */
	EOS_Lobby_NoPermission = 20101,
	/** The join by id is not enabled for that lobby. */
	EOS_Lobby_JoinByIdDisabled = 20102
} EOS_EResult;

/** The code's name ("EOS_NotFound"), or null for a value that is no code. */
EOS_DECLARE_FUNC(const char*) EOS_EResult_ToString(EOS_EResult Result);
/** False when the callback will come again with the final result (EOS_OperationWillRetry). */
EOS_DECLARE_FUNC(EOS_Bool) EOS_EResult_IsOperationComplete(EOS_EResult Result);

// --- Account ids -------------------------------------------------------------------------------

/** A player of a product (Connect). Distinct from an Epic account id; both are opaque. */
typedef struct EOS_ProductUserIdDetails* EOS_ProductUserId;
/** An Epic account (Auth). */
typedef struct EOS_EpicAccountIdDetails* EOS_EpicAccountId;

/** The text of either id is 32 lower-case hexadecimal characters; buffers need one more for the terminator. */
#define EOS_PRODUCTUSERID_MAX_LENGTH 32
#define EOS_EPICACCOUNTID_MAX_LENGTH 32

/** Checks the id's form (it came from this SDK and is well formed), not whether such a player exists. */
EOS_DECLARE_FUNC(EOS_Bool) EOS_ProductUserId_IsValid(EOS_ProductUserId AccountId);
/**
 * Writes the 32 characters and a terminator. *InOutBufferLength is the buffer's size in, the
 * length written (terminator included) out. Too small: EOS_LimitExceeded and the length needed;
 * an invalid id or a null argument: EOS_InvalidParameters. Nothing is written on failure.
 */
EOS_DECLARE_FUNC(EOS_EResult) EOS_ProductUserId_ToString(EOS_ProductUserId AccountId, char* OutBuffer, int32_t* InOutBufferLength);
/** Takes only the canonical text (32 hexadecimal characters, either case); anything else gives an invalid (null) id. */
EOS_DECLARE_FUNC(EOS_ProductUserId) EOS_ProductUserId_FromString(const char* ProductUserIdString);

EOS_DECLARE_FUNC(EOS_Bool) EOS_EpicAccountId_IsValid(EOS_EpicAccountId AccountId);
EOS_DECLARE_FUNC(EOS_EResult) EOS_EpicAccountId_ToString(EOS_EpicAccountId AccountId, char* OutBuffer, int32_t* InOutBufferLength);
EOS_DECLARE_FUNC(EOS_EpicAccountId) EOS_EpicAccountId_FromString(const char* AccountIdString);

/** A single-use token a failed login hands back, for creating or linking a user; bound to its platform. */
typedef struct EOS_ContinuanceTokenDetails* EOS_ContinuanceToken;

// --- Interface handles ---------------------------------------------------------------------------

typedef struct EOS_PlatformHandle* EOS_HPlatform;
typedef struct EOS_AuthHandle* EOS_HAuth;
typedef struct EOS_ConnectHandle* EOS_HConnect;
typedef struct EOS_LobbyHandle* EOS_HLobby;
typedef struct EOS_RTCHandle* EOS_HRTC;
typedef struct EOS_RTCAudioHandle* EOS_HRTCAudio;
typedef struct EOS_FriendsHandle* EOS_HFriends;
typedef struct EOS_PresenceHandle* EOS_HPresence;
typedef struct EOS_UserInfoHandle* EOS_HUserInfo;
typedef struct EOS_AchievementsHandle* EOS_HAchievements;
typedef struct EOS_SanctionsHandle* EOS_HSanctions;
typedef struct EOS_ReportsHandle* EOS_HReports;
typedef struct EOS_UIHandle* EOS_HUI;

// --- Shared enumerations -----------------------------------------------------------------------

/** Login status of an Epic account (Auth) or a product user (Connect). */
typedef EOS_ENUM_START(EOS_ELoginStatus)
{
	EOS_LS_NotLoggedIn = 0,
	EOS_LS_UsingLocalProfile = 1,
	EOS_LS_LoggedIn = 2
} EOS_ELoginStatus;

/** The kind of credential an Auth external login or a Connect login presents. */
typedef EOS_ENUM_START(EOS_EExternalCredentialType)
{
	EOS_ECT_EPIC = 0,
	EOS_ECT_DEVICEID_ACCESS_TOKEN = 10,
	EOS_ECT_EPIC_ID_TOKEN = 16,
	EOS_ECT_STEAM_SESSION_TICKET = 18
} EOS_EExternalCredentialType;

/** The kind of external account a mapping query looks up. */
typedef EOS_ENUM_START(EOS_EExternalAccountType)
{
	EOS_EAT_EPIC = 0,
	EOS_EAT_STEAM = 1
} EOS_EExternalAccountType;
