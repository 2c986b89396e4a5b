// Lobby: lobbies with typed attributes, members, owners, invites, search and RTC rooms, with the
// lobby details, lobby search and lobby modification handles they hand out.
#pragma once

#include "eos_common.h"

// The three handle types point to structs that are only named here, so callers can hold and pass a
// handle but cannot look inside it. Each has its own struct tag, which lets the compiler reject a
// search handle passed where a details handle is expected. Each also has its own release function:
// EOS_LobbyDetails_Release, EOS_LobbySearch_Release or EOS_LobbyModification_Release.
typedef struct EOS_LobbyDetailsHandle* EOS_HLobbyDetails;
typedef struct EOS_LobbySearchHandle* EOS_HLobbySearch;
typedef struct EOS_LobbyModificationHandle* EOS_HLobbyModification;
/** A lobby id: UTF-8 text. */
typedef const char* EOS_LobbyId;
/** An overlay event id; 0 means none. */
typedef uint64_t EOS_UI_EventId;
// The cast gives the constant the full 64-bit event id type, so comparisons and overloads see an
// EOS_UI_EventId and not an int.
#define EOS_UI_EVENTID_INVALID ((EOS_UI_EventId)0)

/** Characters of an invite id; buffers need one more. */
#define EOS_LOBBY_INVITEID_MAX_LENGTH 64
/** An RTC room name is shorter than this many bytes, terminator included. */
#define EOS_LOBBY_RTCROOMNAME_MAX_LENGTH 256
// The upper end of the 1 to 64 range given for MaxLobbyMembers at creation and for MaxMembers in a
// later modification.
#define EOS_LOBBY_MAX_LOBBY_MEMBERS 64
// The upper end of the range for MaxResults in EOS_Lobby_CreateLobbySearchOptions.
#define EOS_LOBBY_MAX_SEARCH_RESULTS 200
/** Bytes of an attribute key, and of a string value. */
#define EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH 1000
/** Attributes a lobby, or one member, holds at most. */
#define EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES 64
/** Bytes of a bucket id. */
#define EOS_LOBBY_MAX_BUCKETID_LENGTH 256

// Zero is the publicly advertised level, so a zero-filled options struct asks for a lobby that
// searches can find. Set the level explicitly when the lobby should be less visible.
typedef EOS_ENUM_START(EOS_ELobbyPermissionLevel)
{
	/** Found by an attribute search. */
	EOS_LPL_PUBLICADVERTISED = 0,
	EOS_LPL_JOINVIAPRESENCE = 1,
	EOS_LPL_INVITEONLY = 2
} EOS_ELobbyPermissionLevel;

// Tells a member status notification what happened to its target. The values mix arrivals,
// departures, a change of role and the end of the lobby, so a handler must not treat everything
// other than EOS_LMS_JOINED as a departure: EOS_LMS_PROMOTED is not one.
typedef EOS_ENUM_START(EOS_ELobbyMemberStatus)
{
	EOS_LMS_JOINED = 0,
	EOS_LMS_LEFT = 1,
	EOS_LMS_DISCONNECTED = 2,
	EOS_LMS_KICKED = 3,
	EOS_LMS_PROMOTED = 4,
	EOS_LMS_CLOSED = 5
} EOS_ELobbyMemberStatus;

// Public is zero, so a zero-filled options struct makes an attribute public. Private attributes
// need the value set explicitly.
typedef EOS_ENUM_START(EOS_ELobbyAttributeVisibility)
{
	EOS_LAT_PUBLIC = 0,
	EOS_LAT_PRIVATE = 1
} EOS_ELobbyAttributeVisibility;

// The tag that says which member of the Value union in EOS_Lobby_AttributeData holds the data.
typedef EOS_ENUM_START(EOS_EAttributeType)
{
	EOS_AT_BOOLEAN = 0,
	EOS_AT_INT64 = 1,
	EOS_AT_DOUBLE = 2,
	EOS_AT_STRING = 3
} EOS_EAttributeType;

// Chosen per search parameter. The four ordering operators suit the numeric types, because strings
// and booleans are limited to the first two values.
typedef EOS_ENUM_START(EOS_EComparisonOp)
{
	EOS_CO_EQUAL = 0,
	EOS_CO_NOTEQUAL = 1,
	EOS_CO_GREATERTHAN = 2,
	EOS_CO_GREATERTHANOREQUAL = 3,
	EOS_CO_LESSTHAN = 4,
	EOS_CO_LESSTHANOREQUAL = 5
} EOS_EComparisonOp;

// The number to put in ApiVersion of the struct that follows. Each versioned struct has its own
// constant, and they differ (creating a lobby uses 10, joining by id uses 3), so one must not be
// borrowed for another.
#define EOS_LOBBY_ATTRIBUTEDATA_API_LATEST 1

// One key with one typed value, used in both directions: callers fill it for modifications and
// search parameters, and receive it inside a copied EOS_Lobby_Attribute. Key and AsUtf8 are
// pointers, so assigning the struct shares the text and does not duplicate it.
typedef struct EOS_Lobby_AttributeData
{
	// The versioned structs in this header start with this member. Set it from the matching
	// _API_LATEST constant before the call; the callback info structs carry no version.
	int32_t ApiVersion;
	/** UTF-8; keys compare without letter case. */
	const char* Key;
	// The members share the same storage, so only the one named by ValueType may be read. For
	// example, AsInt64 = 1 read back as AsDouble is not 1.0 but about 4.9e-324, the double with
	// the same bits.
	union
	{
		// As the first union member, this is the one a plain brace initializer fills. Assign the
		// other members by name.
		int64_t AsInt64;
		double AsDouble;
		EOS_Bool AsBool;
		// Holds an address and not the characters, so copy the text before releasing the attribute
		// it came from if it is needed later.
		const char* AsUtf8;
	} Value;
	// Must agree with the union member that was written. Nothing in the struct ties the two
	// together, so change them as a pair.
	EOS_EAttributeType ValueType;
} EOS_Lobby_AttributeData;

#define EOS_LOBBY_ATTRIBUTE_API_LATEST 1

/** A copied attribute; Data may be null. Released with EOS_Lobby_Attribute_Release. */
typedef struct EOS_Lobby_Attribute
{
	int32_t ApiVersion;
	// Check this for null before reading the key or the value.
	EOS_Lobby_AttributeData* Data;
	// Visibility sits beside the key and value, not inside them, which is why the options for
	// adding an attribute also take it separately from their EOS_Lobby_AttributeData.
	EOS_ELobbyAttributeVisibility Visibility;
} EOS_Lobby_Attribute;

// Frees what the three attribute copy functions hand out: by index for the lobby, and by index or
// by key for a member. Key and string value pointers read from the attribute must not be used
// afterwards.
EOS_DECLARE_FUNC(void) EOS_Lobby_Attribute_Release(EOS_Lobby_Attribute* LobbyAttribute);

#define EOS_LOBBY_LOCALRTCOPTIONS_API_LATEST 2

// Audio settings for the local member's side of the lobby's RTC room. Creating and joining by id
// both take them through a pointer, so the same struct can serve either call.
typedef struct EOS_Lobby_LocalRTCOptions
{
	int32_t ApiVersion;
	uint32_t Flags;
	EOS_Bool bUseManualAudioInput;
	EOS_Bool bUseManualAudioOutput;
	/** The member's sending status starts disabled. */
	EOS_Bool bLocalAudioDeviceInputStartsMuted;
} EOS_Lobby_LocalRTCOptions;

// --- Create, join, leave, kick, promote ----------------------------------------------------------

#define EOS_LOBBY_CREATELOBBY_API_LATEST 10

// Everything the new lobby starts with, plus the local user's own choices for presence and audio.
// The permission level and the member limit can be changed later through a modification.
typedef struct EOS_Lobby_CreateLobbyOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	/** 1 to 64. */
	uint32_t MaxLobbyMembers;
	// Left at zero, this creates a publicly advertised lobby.
	EOS_ELobbyPermissionLevel PermissionLevel;
	EOS_Bool bPresenceEnabled;
	EOS_Bool bAllowInvites;
	/** Required, non-empty. */
	const char* BucketId;
	/** When set, the owner leaving closes the lobby instead of promoting the earliest member. */
	EOS_Bool bDisableHostMigration;
	// Concerns the lobby as a whole, while LocalRTCOptions describes only the local member's audio
	// in the room.
	EOS_Bool bEnableRTCRoom;
	const EOS_Lobby_LocalRTCOptions* LocalRTCOptions;
	/** Must be null: the service assigns the id. */
	const char* LobbyId;
	EOS_Bool bEnableJoinById;
	EOS_Bool bRejoinAfterKickRequiresInvite;
	// A bare array with no end marker, so its length has to come from AllowedPlatformIdsCount. The
	// count is in elements and not bytes: three ids take 12 bytes but give a count of 3.
	const uint32_t* AllowedPlatformIds;
	uint32_t AllowedPlatformIdsCount;
	EOS_Bool bCrossplayOptOut;
	int32_t RTCRoomJoinActionType;
} EOS_Lobby_CreateLobbyOptions;

// Delivers the outcome of the creation. LobbyId is where the caller learns the id the service
// assigned, since the options may not supply one. Check ResultCode before using it.
typedef struct EOS_Lobby_CreateLobbyCallbackInfo
{
	EOS_EResult ResultCode;
	// The pointer given to the call, handed back so that the callback can find its own state.
	// Whatever it points to has to stay alive until the callback has run.
	void* ClientData;
	// A pointer to text, so keeping a copy of this struct keeps only the address. Copy the
	// characters to remember the id.
	EOS_LobbyId LobbyId;
} EOS_Lobby_CreateLobbyCallbackInfo;
typedef void (*EOS_Lobby_OnCreateLobbyCallback)(const EOS_Lobby_CreateLobbyCallbackInfo* Data);

// Returns nothing, so failures as well as success are reported through ResultCode in the callback.
// The other calls here that take a CompletionDelegate follow the same pattern.
EOS_DECLARE_FUNC(void) EOS_Lobby_CreateLobby(EOS_HLobby Handle, const EOS_Lobby_CreateLobbyOptions* Options, void* ClientData, EOS_Lobby_OnCreateLobbyCallback CompletionDelegate);

#define EOS_LOBBY_JOINLOBBYBYID_API_LATEST 3

// Joins with just the id, without a details handle. Presence, audio and crossplay choices are
// given again here because they belong to the joining user and not to the lobby's creator.
typedef struct EOS_Lobby_JoinLobbyByIdOptions
{
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
	EOS_Bool bPresenceEnabled;
	const EOS_Lobby_LocalRTCOptions* LocalRTCOptions;
	EOS_Bool bCrossplayOptOut;
	int32_t RTCRoomJoinActionType;
} EOS_Lobby_JoinLobbyByIdOptions;

typedef struct EOS_Lobby_JoinLobbyByIdCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
} EOS_Lobby_JoinLobbyByIdCallbackInfo;
typedef void (*EOS_Lobby_OnJoinLobbyByIdCallback)(const EOS_Lobby_JoinLobbyByIdCallbackInfo* Data);

// The result arrives in the callback. After a success, the same lobby id and local user can be
// passed to EOS_Lobby_CopyLobbyDetailsHandle to read the lobby.
EOS_DECLARE_FUNC(void) EOS_Lobby_JoinLobbyById(EOS_HLobby Handle, const EOS_Lobby_JoinLobbyByIdOptions* Options, void* ClientData, EOS_Lobby_OnJoinLobbyByIdCallback CompletionDelegate);

#define EOS_LOBBY_LEAVELOBBY_API_LATEST 1

// The user comes before the lobby here, the reverse of the kick, promote and invite options, so a
// positional initializer cannot be carried over from those.
typedef struct EOS_Lobby_LeaveLobbyOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	EOS_LobbyId LobbyId;
} EOS_Lobby_LeaveLobbyOptions;

typedef struct EOS_Lobby_LeaveLobbyCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
} EOS_Lobby_LeaveLobbyCallbackInfo;
typedef void (*EOS_Lobby_OnLeaveLobbyCallback)(const EOS_Lobby_LeaveLobbyCallbackInfo* Data);

// The callback names the lobby but not the user who left. With two local users in the same lobby,
// use ClientData to tell the two completions apart.
EOS_DECLARE_FUNC(void) EOS_Lobby_LeaveLobby(EOS_HLobby Handle, const EOS_Lobby_LeaveLobbyOptions* Options, void* ClientData, EOS_Lobby_OnLeaveLobbyCallback CompletionDelegate);

#define EOS_LOBBY_KICKMEMBER_API_LATEST 1

// LocalUserId is the one acting and TargetUserId the one to be removed. Both have the same type,
// so swapping them still compiles.
typedef struct EOS_Lobby_KickMemberOptions
{
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId TargetUserId;
} EOS_Lobby_KickMemberOptions;

// The removed member is not named here. A caller with several kicks under way must identify the
// target through ClientData.
typedef struct EOS_Lobby_KickMemberCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
} EOS_Lobby_KickMemberCallbackInfo;
typedef void (*EOS_Lobby_OnKickMemberCallback)(const EOS_Lobby_KickMemberCallbackInfo* Data);

// The callback reports the outcome of this request. The membership change itself is described by a
// member status notification with EOS_LMS_KICKED.
EOS_DECLARE_FUNC(void) EOS_Lobby_KickMember(EOS_HLobby Handle, const EOS_Lobby_KickMemberOptions* Options, void* ClientData, EOS_Lobby_OnKickMemberCallback CompletionDelegate);

#define EOS_LOBBY_PROMOTEMEMBER_API_LATEST 1

// LocalUserId makes the request and TargetUserId is to become the owner. As with a kick, the
// shared type means a swap goes unnoticed by the compiler.
typedef struct EOS_Lobby_PromoteMemberOptions
{
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId TargetUserId;
} EOS_Lobby_PromoteMemberOptions;

// Names only the lobby, so the promoted member has to be remembered through ClientData, or read
// afterwards with EOS_LobbyDetails_GetLobbyOwner on a fresh details handle.
typedef struct EOS_Lobby_PromoteMemberCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
} EOS_Lobby_PromoteMemberCallbackInfo;
typedef void (*EOS_Lobby_OnPromoteMemberCallback)(const EOS_Lobby_PromoteMemberCallbackInfo* Data);

EOS_DECLARE_FUNC(void) EOS_Lobby_PromoteMember(EOS_HLobby Handle, const EOS_Lobby_PromoteMemberOptions* Options, void* ClientData, EOS_Lobby_OnPromoteMemberCallback CompletionDelegate);

// --- Writes ------------------------------------------------------------------------------------

#define EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST 1

// Starts the write sequence: obtain a modification for this user and lobby, record changes on it
// with the EOS_LobbyModification functions, submit it with EOS_Lobby_UpdateLobby, then release it.
// The user matters later, since member attribute changes name no member of their own.
typedef struct EOS_Lobby_UpdateLobbyModificationOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	EOS_LobbyId LobbyId;
} EOS_Lobby_UpdateLobbyModificationOptions;

/** Sync: a new modification of a lobby the local user is in; release it with EOS_LobbyModification_Release. */
EOS_DECLARE_FUNC(EOS_EResult) EOS_Lobby_UpdateLobbyModification(EOS_HLobby Handle, const EOS_Lobby_UpdateLobbyModificationOptions* Options, EOS_HLobbyModification* OutLobbyModificationHandle);

#define EOS_LOBBY_UPDATELOBBY_API_LATEST 1

// Needs neither a user nor a lobby id, because the modification handle was created for a
// particular pair of them.
typedef struct EOS_Lobby_UpdateLobbyOptions
{
	int32_t ApiVersion;
	EOS_HLobbyModification LobbyModificationHandle;
} EOS_Lobby_UpdateLobbyOptions;

// One result covers the entire modification. A failure therefore means that none of its changes
// were applied, not that some of them were.
typedef struct EOS_Lobby_UpdateLobbyCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
} EOS_Lobby_UpdateLobbyCallbackInfo;
typedef void (*EOS_Lobby_OnUpdateLobbyCallback)(const EOS_Lobby_UpdateLobbyCallbackInfo* Data);

/** Applies the modification whole or not at all; the handle may be released right after the call. */
EOS_DECLARE_FUNC(void) EOS_Lobby_UpdateLobby(EOS_HLobby Handle, const EOS_Lobby_UpdateLobbyOptions* Options, void* ClientData, EOS_Lobby_OnUpdateLobbyCallback CompletionDelegate);

#define EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST 2

// Attribute is only pointed to, so the data, its key and a string value must be valid during the
// call.
typedef struct EOS_LobbyModification_AddAttributeOptions
{
	int32_t ApiVersion;
	const EOS_Lobby_AttributeData* Attribute;
	EOS_ELobbyAttributeVisibility Visibility;
} EOS_LobbyModification_AddAttributeOptions;

// Records the change on the handle and returns at once. The lobby itself is unaffected until the
// modification goes through EOS_Lobby_UpdateLobby, so a success here does not mean that members
// can see the attribute.
EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyModification_AddAttribute(EOS_HLobbyModification Handle, const EOS_LobbyModification_AddAttributeOptions* Options);

#define EOS_LOBBYMODIFICATION_REMOVEATTRIBUTE_API_LATEST 1

// The key alone identifies the attribute, and letter case is ignored: "Map" and "MAP" name the
// same one.
typedef struct EOS_LobbyModification_RemoveAttributeOptions
{
	int32_t ApiVersion;
	const char* Key;
} EOS_LobbyModification_RemoveAttributeOptions;

EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyModification_RemoveAttribute(EOS_HLobbyModification Handle, const EOS_LobbyModification_RemoveAttributeOptions* Options);

#define EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST 2

// Has no target member: the attribute goes to the local user for whom the modification was
// created. Its layout matches the lobby attribute options, so take care to call the function for
// the intended scope.
typedef struct EOS_LobbyModification_AddMemberAttributeOptions
{
	int32_t ApiVersion;
	const EOS_Lobby_AttributeData* Attribute;
	EOS_ELobbyAttributeVisibility Visibility;
} EOS_LobbyModification_AddMemberAttributeOptions;

EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyModification_AddMemberAttribute(EOS_HLobbyModification Handle, const EOS_LobbyModification_AddMemberAttributeOptions* Options);

#define EOS_LOBBYMODIFICATION_REMOVEMEMBERATTRIBUTE_API_LATEST 1

// As with adding, the member is implied by the modification handle. A lobby attribute with the
// same key is a separate entry, removed by EOS_LobbyModification_RemoveAttribute.
typedef struct EOS_LobbyModification_RemoveMemberAttributeOptions
{
	int32_t ApiVersion;
	const char* Key;
} EOS_LobbyModification_RemoveMemberAttributeOptions;

EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyModification_RemoveMemberAttribute(EOS_HLobbyModification Handle, const EOS_LobbyModification_RemoveMemberAttributeOptions* Options);

#define EOS_LOBBYMODIFICATION_SETMAXMEMBERS_API_LATEST 1

typedef struct EOS_LobbyModification_SetMaxMembersOptions
{
	int32_t ApiVersion;
	/** 1 to 64. */
	uint32_t MaxMembers;
} EOS_LobbyModification_SetMaxMembersOptions;

// Like the other setters, this changes only the pending modification. The new limit takes effect
// with the rest of it or not at all.
EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyModification_SetMaxMembers(EOS_HLobbyModification Handle, const EOS_LobbyModification_SetMaxMembersOptions* Options);

#define EOS_LOBBYMODIFICATION_SETPERMISSIONLEVEL_API_LATEST 1

typedef struct EOS_LobbyModification_SetPermissionLevelOptions
{
	int32_t ApiVersion;
	// Zero means publicly advertised, so a forgotten assignment would request the most visible
	// level.
	EOS_ELobbyPermissionLevel PermissionLevel;
} EOS_LobbyModification_SetPermissionLevelOptions;

EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyModification_SetPermissionLevel(EOS_HLobbyModification Handle, const EOS_LobbyModification_SetPermissionLevelOptions* Options);

// Needed for each modification obtained, including one that is abandoned without being submitted.
// After submitting, there is no need to wait for the update callback.
EOS_DECLARE_FUNC(void) EOS_LobbyModification_Release(EOS_HLobbyModification LobbyModificationHandle);

// --- Reading lobbies ---------------------------------------------------------------------------

#define EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST 1

// Both ids are needed because the copy is made for one local user's membership. Update
// notifications carry exactly this pair, so their fields can be passed straight on.
typedef struct EOS_Lobby_CopyLobbyDetailsHandleOptions
{
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
} EOS_Lobby_CopyLobbyDetailsHandleOptions;

/** The platform's copy of a lobby the local user is in. */
EOS_DECLARE_FUNC(EOS_EResult) EOS_Lobby_CopyLobbyDetailsHandle(EOS_HLobby Handle, const EOS_Lobby_CopyLobbyDetailsHandleOptions* Options, EOS_HLobbyDetails* OutLobbyDetailsHandle);

#define EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYINVITEID_API_LATEST 1

// The invite id is enough, with no user or lobby id. This is how an invitee can look at a lobby
// before joining it.
typedef struct EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions
{
	int32_t ApiVersion;
	const char* InviteId;
} EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions;

/** The invite's copy of its lobby (readable after the lobby closed). */
EOS_DECLARE_FUNC(EOS_EResult) EOS_Lobby_CopyLobbyDetailsHandleByInviteId(EOS_HLobby Handle, const EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions* Options, EOS_HLobbyDetails* OutLobbyDetailsHandle);

#define EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYUIEVENTID_API_LATEST 1

// Takes the event id from a join accepted notification, which does not carry a lobby id of its
// own.
typedef struct EOS_Lobby_CopyLobbyDetailsHandleByUiEventIdOptions
{
	int32_t ApiVersion;
	EOS_UI_EventId UiEventId;
} EOS_Lobby_CopyLobbyDetailsHandleByUiEventIdOptions;

// The returned handle is an ordinary details handle, released with EOS_LobbyDetails_Release. That
// is separate from acknowledging the event.
EOS_DECLARE_FUNC(EOS_EResult) EOS_Lobby_CopyLobbyDetailsHandleByUiEventId(EOS_HLobby Handle, const EOS_Lobby_CopyLobbyDetailsHandleByUiEventIdOptions* Options, EOS_HLobbyDetails* OutLobbyDetailsHandle);

#define EOS_LOBBY_GETRTCROOMNAME_API_LATEST 1

// Asks for the room of one local member, so both the lobby and the user must be given. A buffer of
// EOS_LOBBY_RTCROOMNAME_MAX_LENGTH bytes fits the longest name with its terminator.
typedef struct EOS_Lobby_GetRTCRoomNameOptions
{
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
} EOS_Lobby_GetRTCRoomNameOptions;

/**
 * The local member's RTC room of the lobby. *InOutBufferLength is the buffer's size in and the
 * length written (terminator included) out; too small gives EOS_LimitExceeded and the length needed.
 */
EOS_DECLARE_FUNC(EOS_EResult) EOS_Lobby_GetRTCRoomName(EOS_HLobby Handle, const EOS_Lobby_GetRTCRoomNameOptions* Options, char* OutBuffer, uint32_t* InOutBufferLength);

// --- Invites -----------------------------------------------------------------------------------

#define EOS_LOBBY_SENDINVITE_API_LATEST 1

// LocalUserId sends and TargetUserId receives. In the notification the invitee gets, the roles are
// turned round: LocalUserId is the invitee and TargetUserId the sender.
typedef struct EOS_Lobby_SendInviteOptions
{
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId TargetUserId;
} EOS_Lobby_SendInviteOptions;

// The invited user is not repeated here, so when inviting several people at once, carry each one's
// identity through ClientData.
typedef struct EOS_Lobby_SendInviteCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
} EOS_Lobby_SendInviteCallbackInfo;
typedef void (*EOS_Lobby_OnSendInviteCallback)(const EOS_Lobby_SendInviteCallbackInfo* Data);

EOS_DECLARE_FUNC(void) EOS_Lobby_SendInvite(EOS_HLobby Handle, const EOS_Lobby_SendInviteOptions* Options, void* ClientData, EOS_Lobby_OnSendInviteCallback CompletionDelegate);

#define EOS_LOBBY_REJECTINVITE_API_LATEST 1

typedef struct EOS_Lobby_RejectInviteOptions
{
	int32_t ApiVersion;
	const char* InviteId;
	EOS_ProductUserId LocalUserId;
} EOS_Lobby_RejectInviteOptions;

// Identifies the request by invite id, unlike most completions in this header, which give the
// lobby id.
typedef struct EOS_Lobby_RejectInviteCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	const char* InviteId;
} EOS_Lobby_RejectInviteCallbackInfo;
typedef void (*EOS_Lobby_OnRejectInviteCallback)(const EOS_Lobby_RejectInviteCallbackInfo* Data);

EOS_DECLARE_FUNC(void) EOS_Lobby_RejectInvite(EOS_HLobby Handle, const EOS_Lobby_RejectInviteOptions* Options, void* ClientData, EOS_Lobby_OnRejectInviteCallback CompletionDelegate);

#define EOS_LOBBY_QUERYINVITES_API_LATEST 1

// Refreshes the pending invites of one user. Wait for the callback, then read them with
// EOS_Lobby_GetInviteCount and EOS_Lobby_GetInviteIdByIndex.
typedef struct EOS_Lobby_QueryInvitesOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
} EOS_Lobby_QueryInvitesOptions;

// Contains no invites, only whose query finished and how it went. The ids are fetched separately
// for the same LocalUserId.
typedef struct EOS_Lobby_QueryInvitesCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_ProductUserId LocalUserId;
} EOS_Lobby_QueryInvitesCallbackInfo;
typedef void (*EOS_Lobby_OnQueryInvitesCallback)(const EOS_Lobby_QueryInvitesCallbackInfo* Data);

EOS_DECLARE_FUNC(void) EOS_Lobby_QueryInvites(EOS_HLobby Handle, const EOS_Lobby_QueryInvitesOptions* Options, void* ClientData, EOS_Lobby_OnQueryInvitesCallback CompletionDelegate);

#define EOS_LOBBY_GETINVITECOUNT_API_LATEST 1

typedef struct EOS_Lobby_GetInviteCountOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
} EOS_Lobby_GetInviteCountOptions;

/** Pending invites of the local user, as last queried or notified. */
EOS_DECLARE_FUNC(uint32_t) EOS_Lobby_GetInviteCount(EOS_HLobby Handle, const EOS_Lobby_GetInviteCountOptions* Options);

#define EOS_LOBBY_GETINVITEIDBYINDEX_API_LATEST 1

typedef struct EOS_Lobby_GetInviteIdByIndexOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	// Counts from zero up to one less than EOS_Lobby_GetInviteCount for the same user, so three
	// invites have indexes 0, 1 and 2. The buffer should hold 65 bytes: 64 characters and the
	// terminator.
	uint32_t Index;
} EOS_Lobby_GetInviteIdByIndexOptions;

/** Writes the invite id (64 characters and a terminator; the length in and out as for ids). */
EOS_DECLARE_FUNC(EOS_EResult) EOS_Lobby_GetInviteIdByIndex(EOS_HLobby Handle, const EOS_Lobby_GetInviteIdByIndexOptions* Options, char* OutBuffer, int32_t* InOutBufferLength);

#define EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST 1

typedef struct EOS_Lobby_CreateLobbySearchOptions
{
	int32_t ApiVersion;
	/** 1 to 200. */
	uint32_t MaxResults;
} EOS_Lobby_CreateLobbySearchOptions;

// Starts the search sequence: create the handle, set parameters or a lobby id, call
// EOS_LobbySearch_Find, and after its callback read the results by index. Release the search
// handle only when the results have been read.
EOS_DECLARE_FUNC(EOS_EResult) EOS_Lobby_CreateLobbySearch(EOS_HLobby Handle, const EOS_Lobby_CreateLobbySearchOptions* Options, EOS_HLobbySearch* OutLobbySearchHandle);

// --- Notifications -----------------------------------------------------------------------------
// Each names its recipient in LocalUserId: a platform with two local users gets one for each.

#define EOS_LOBBY_ADDNOTIFYLOBBYUPDATERECEIVED_API_LATEST 1
// Registering needs nothing beyond the version, so the callback is not limited to one lobby or
// user. Filter on the ids it receives where that matters.
typedef struct EOS_Lobby_AddNotifyLobbyUpdateReceivedOptions { int32_t ApiVersion; } EOS_Lobby_AddNotifyLobbyUpdateReceivedOptions;
// Says which lobby changed but not what changed. Pass LobbyId and LocalUserId to
// EOS_Lobby_CopyLobbyDetailsHandle for a new copy, since a details handle is a copy of the lobby.
// There is no ResultCode, because this reports an event and not the outcome of a request.
typedef struct EOS_Lobby_LobbyUpdateReceivedCallbackInfo
{
	void* ClientData;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
} EOS_Lobby_LobbyUpdateReceivedCallbackInfo;
typedef void (*EOS_Lobby_OnLobbyUpdateReceivedCallback)(const EOS_Lobby_LobbyUpdateReceivedCallbackInfo* Data);
// Keep the returned id: it is what the matching remove function needs. ClientData must outlive the
// registration, since the callback can run many times.
EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Lobby_AddNotifyLobbyUpdateReceived(EOS_HLobby Handle, const EOS_Lobby_AddNotifyLobbyUpdateReceivedOptions* Options, void* ClientData, EOS_Lobby_OnLobbyUpdateReceivedCallback NotificationFn);
// Each notification kind has its own remove function, so an id should go back to the one paired
// with the function that issued it.
EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyLobbyUpdateReceived(EOS_HLobby Handle, EOS_NotificationId InId);

#define EOS_LOBBY_ADDNOTIFYLOBBYMEMBERUPDATERECEIVED_API_LATEST 1
typedef struct EOS_Lobby_AddNotifyLobbyMemberUpdateReceivedOptions { int32_t ApiVersion; } EOS_Lobby_AddNotifyLobbyMemberUpdateReceivedOptions;
// Carries no attribute values. Take a new details handle and read TargetUserId's attributes from
// it by index or by key.
typedef struct EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo
{
	void* ClientData;
	EOS_LobbyId LobbyId;
	/** The member whose attributes changed. */
	EOS_ProductUserId TargetUserId;
	EOS_ProductUserId LocalUserId;
} EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo;
typedef void (*EOS_Lobby_OnLobbyMemberUpdateReceivedCallback)(const EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo* Data);
EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Lobby_AddNotifyLobbyMemberUpdateReceived(EOS_HLobby Handle, const EOS_Lobby_AddNotifyLobbyMemberUpdateReceivedOptions* Options, void* ClientData, EOS_Lobby_OnLobbyMemberUpdateReceivedCallback NotificationFn);
EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyLobbyMemberUpdateReceived(EOS_HLobby Handle, EOS_NotificationId InId);

#define EOS_LOBBY_ADDNOTIFYLOBBYMEMBERSTATUSRECEIVED_API_LATEST 1
typedef struct EOS_Lobby_AddNotifyLobbyMemberStatusReceivedOptions { int32_t ApiVersion; } EOS_Lobby_AddNotifyLobbyMemberStatusReceivedOptions;
// TargetUserId is the member concerned, and LocalUserId the recipient. If local users A and B
// share a lobby from which C is kicked, the callback runs twice, both times with C as the target,
// once for A and once for B. Handlers that count members must allow for that.
typedef struct EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo
{
	void* ClientData;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId TargetUserId;
	EOS_ELobbyMemberStatus CurrentStatus;
	EOS_ProductUserId LocalUserId;
} EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo;
typedef void (*EOS_Lobby_OnLobbyMemberStatusReceivedCallback)(const EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo* Data);
EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Lobby_AddNotifyLobbyMemberStatusReceived(EOS_HLobby Handle, const EOS_Lobby_AddNotifyLobbyMemberStatusReceivedOptions* Options, void* ClientData, EOS_Lobby_OnLobbyMemberStatusReceivedCallback NotificationFn);
EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyLobbyMemberStatusReceived(EOS_HLobby Handle, EOS_NotificationId InId);

#define EOS_LOBBY_ADDNOTIFYLOBBYINVITERECEIVED_API_LATEST 1
typedef struct EOS_Lobby_AddNotifyLobbyInviteReceivedOptions { int32_t ApiVersion; } EOS_Lobby_AddNotifyLobbyInviteReceivedOptions;
// Gives the invite id but not the lobby id. Use EOS_Lobby_CopyLobbyDetailsHandleByInviteId to
// learn about the lobby.
typedef struct EOS_Lobby_LobbyInviteReceivedCallbackInfo
{
	void* ClientData;
	const char* InviteId;
	/** The invitee (a local user of this platform). */
	EOS_ProductUserId LocalUserId;
	/** The sender. */
	EOS_ProductUserId TargetUserId;
} EOS_Lobby_LobbyInviteReceivedCallbackInfo;
typedef void (*EOS_Lobby_OnLobbyInviteReceivedCallback)(const EOS_Lobby_LobbyInviteReceivedCallbackInfo* Data);
EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Lobby_AddNotifyLobbyInviteReceived(EOS_HLobby Handle, const EOS_Lobby_AddNotifyLobbyInviteReceivedOptions* Options, void* ClientData, EOS_Lobby_OnLobbyInviteReceivedCallback NotificationFn);
EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyLobbyInviteReceived(EOS_HLobby Handle, EOS_NotificationId InId);

#define EOS_LOBBY_ADDNOTIFYLOBBYINVITEACCEPTED_API_LATEST 1
typedef struct EOS_Lobby_AddNotifyLobbyInviteAcceptedOptions { int32_t ApiVersion; } EOS_Lobby_AddNotifyLobbyInviteAcceptedOptions;
// Includes the lobby id as well as the invite id, so the lobby can be identified without first
// resolving the invite.
typedef struct EOS_Lobby_LobbyInviteAcceptedCallbackInfo
{
	void* ClientData;
	const char* InviteId;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId TargetUserId;
	EOS_LobbyId LobbyId;
} EOS_Lobby_LobbyInviteAcceptedCallbackInfo;
typedef void (*EOS_Lobby_OnLobbyInviteAcceptedCallback)(const EOS_Lobby_LobbyInviteAcceptedCallbackInfo* Data);
EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Lobby_AddNotifyLobbyInviteAccepted(EOS_HLobby Handle, const EOS_Lobby_AddNotifyLobbyInviteAcceptedOptions* Options, void* ClientData, EOS_Lobby_OnLobbyInviteAcceptedCallback NotificationFn);
EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyLobbyInviteAccepted(EOS_HLobby Handle, EOS_NotificationId InId);

#define EOS_LOBBY_ADDNOTIFYLOBBYINVITEREJECTED_API_LATEST 1
typedef struct EOS_Lobby_AddNotifyLobbyInviteRejectedOptions { int32_t ApiVersion; } EOS_Lobby_AddNotifyLobbyInviteRejectedOptions;
// Has the same fields as the accepted notification, but a distinct type, so the compiler keeps the
// two kinds of callback apart.
typedef struct EOS_Lobby_LobbyInviteRejectedCallbackInfo
{
	void* ClientData;
	const char* InviteId;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId TargetUserId;
	EOS_LobbyId LobbyId;
} EOS_Lobby_LobbyInviteRejectedCallbackInfo;
typedef void (*EOS_Lobby_OnLobbyInviteRejectedCallback)(const EOS_Lobby_LobbyInviteRejectedCallbackInfo* Data);
EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Lobby_AddNotifyLobbyInviteRejected(EOS_HLobby Handle, const EOS_Lobby_AddNotifyLobbyInviteRejectedOptions* Options, void* ClientData, EOS_Lobby_OnLobbyInviteRejectedCallback NotificationFn);
EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyLobbyInviteRejected(EOS_HLobby Handle, EOS_NotificationId InId);

#define EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST 1
typedef struct EOS_Lobby_AddNotifyJoinLobbyAcceptedOptions { int32_t ApiVersion; } EOS_Lobby_AddNotifyJoinLobbyAcceptedOptions;
// The lobby is known only through the event id, so resolve that before trying to join.
typedef struct EOS_Lobby_JoinLobbyAcceptedCallbackInfo
{
	void* ClientData;
	EOS_ProductUserId LocalUserId;
	/** Resolves through EOS_Lobby_CopyLobbyDetailsHandleByUiEventId; acknowledge it with EOS_UI_AcknowledgeEventId. */
	EOS_UI_EventId UiEventId;
} EOS_Lobby_JoinLobbyAcceptedCallbackInfo;
typedef void (*EOS_Lobby_OnJoinLobbyAcceptedCallback)(const EOS_Lobby_JoinLobbyAcceptedCallbackInfo* Data);
EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Lobby_AddNotifyJoinLobbyAccepted(EOS_HLobby Handle, const EOS_Lobby_AddNotifyJoinLobbyAcceptedOptions* Options, void* ClientData, EOS_Lobby_OnJoinLobbyAcceptedCallback NotificationFn);
EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyJoinLobbyAccepted(EOS_HLobby Handle, EOS_NotificationId InId);

#define EOS_LOBBY_ADDNOTIFYRTCROOMCONNECTIONCHANGED_API_LATEST 2
// The two filters work together. A lobby id with a null user reports that lobby for each local
// user, while leaving both null reports everything.
typedef struct EOS_Lobby_AddNotifyRTCRoomConnectionChangedOptions
{
	int32_t ApiVersion;
	/** Null: every lobby. */
	EOS_LobbyId LobbyId;
	/** Null: every local user. */
	EOS_ProductUserId LocalUserId;
} EOS_Lobby_AddNotifyRTCRoomConnectionChangedOptions;
typedef struct EOS_Lobby_RTCRoomConnectionChangedCallbackInfo
{
	void* ClientData;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
	EOS_Bool bIsConnected;
	// Explains a lost connection, so it is of interest when bIsConnected is false.
	EOS_EResult DisconnectReason;
} EOS_Lobby_RTCRoomConnectionChangedCallbackInfo;
typedef void (*EOS_Lobby_OnRTCRoomConnectionChangedCallback)(const EOS_Lobby_RTCRoomConnectionChangedCallbackInfo* Data);
EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Lobby_AddNotifyRTCRoomConnectionChanged(EOS_HLobby Handle, const EOS_Lobby_AddNotifyRTCRoomConnectionChangedOptions* Options, void* ClientData, EOS_Lobby_OnRTCRoomConnectionChangedCallback NotificationFn);
EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyRTCRoomConnectionChanged(EOS_HLobby Handle, EOS_NotificationId InId);

// --- Lobby details -----------------------------------------------------------------------------

#define EOS_LOBBYDETAILS_INFO_API_LATEST 1

// The lobby's settings as held by one details handle. It does not follow later changes; to see
// those, take a new handle and copy the info again.
typedef struct EOS_LobbyDetails_Info
{
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LobbyOwnerUserId;
	EOS_ELobbyPermissionLevel PermissionLevel;
	uint32_t AvailableSlots;
	uint32_t MaxMembers;
	EOS_Bool bAllowInvites;
	const char* BucketId;
	// Worded the opposite way round from bDisableHostMigration in the creation options, so negate
	// one before comparing them.
	EOS_Bool bAllowHostMigration;
	EOS_Bool bRTCRoomEnabled;
	EOS_Bool bAllowJoinById;
	EOS_Bool bRejoinAfterKickRequiresInvite;
	EOS_Bool bPresenceEnabled;
} EOS_LobbyDetails_Info;

#define EOS_LOBBYDETAILS_COPYINFO_API_LATEST 1
typedef struct EOS_LobbyDetails_CopyInfoOptions { int32_t ApiVersion; } EOS_LobbyDetails_CopyInfoOptions;
// Hands back a struct through a pointer to a pointer, so the caller passes the address of a null
// EOS_LobbyDetails_Info pointer and allocates nothing itself.
EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyDetails_CopyInfo(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_CopyInfoOptions* Options, EOS_LobbyDetails_Info** OutLobbyDetailsInfo);
// Releases only the copied info. The details handle it was read from has its own release.
EOS_DECLARE_FUNC(void) EOS_LobbyDetails_Info_Release(EOS_LobbyDetails_Info* LobbyDetailsInfo);

#define EOS_LOBBYDETAILS_GETLOBBYOWNER_API_LATEST 1
typedef struct EOS_LobbyDetails_GetLobbyOwnerOptions { int32_t ApiVersion; } EOS_LobbyDetails_GetLobbyOwnerOptions;
// Returns the owner directly instead of a result code, so there is no reason to inspect when no
// owner comes back.
EOS_DECLARE_FUNC(EOS_ProductUserId) EOS_LobbyDetails_GetLobbyOwner(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetLobbyOwnerOptions* Options);

#define EOS_LOBBYDETAILS_GETATTRIBUTECOUNT_API_LATEST 1
typedef struct EOS_LobbyDetails_GetAttributeCountOptions { int32_t ApiVersion; } EOS_LobbyDetails_GetAttributeCountOptions;
// Gives the limit for AttrIndex when copying lobby attributes. With a count of 2, the indexes are
// 0 and 1.
EOS_DECLARE_FUNC(uint32_t) EOS_LobbyDetails_GetAttributeCount(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetAttributeCountOptions* Options);

#define EOS_LOBBYDETAILS_COPYATTRIBUTEBYINDEX_API_LATEST 1
typedef struct EOS_LobbyDetails_CopyAttributeByIndexOptions { int32_t ApiVersion; uint32_t AttrIndex; } EOS_LobbyDetails_CopyAttributeByIndexOptions;
// Each attribute copied in a loop is a separate object to pass to EOS_Lobby_Attribute_Release.
EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyDetails_CopyAttributeByIndex(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_CopyAttributeByIndexOptions* Options, EOS_Lobby_Attribute** OutAttribute);

#define EOS_LOBBYDETAILS_GETMEMBERCOUNT_API_LATEST 1
typedef struct EOS_LobbyDetails_GetMemberCountOptions { int32_t ApiVersion; } EOS_LobbyDetails_GetMemberCountOptions;
// Gives the limit for MemberIndex. Use the same details handle for the count and the lookups, so
// that both describe the same state of the lobby.
EOS_DECLARE_FUNC(uint32_t) EOS_LobbyDetails_GetMemberCount(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetMemberCountOptions* Options);

#define EOS_LOBBYDETAILS_GETMEMBERBYINDEX_API_LATEST 1
typedef struct EOS_LobbyDetails_GetMemberByIndexOptions { int32_t ApiVersion; uint32_t MemberIndex; } EOS_LobbyDetails_GetMemberByIndexOptions;
/** Members in join order; null for an index out of range. */
EOS_DECLARE_FUNC(EOS_ProductUserId) EOS_LobbyDetails_GetMemberByIndex(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetMemberByIndexOptions* Options);

#define EOS_LOBBYDETAILS_GETMEMBERATTRIBUTECOUNT_API_LATEST 1
// Attributes are counted per member, so ask again for each TargetUserId and do not reuse one
// member's count for another.
typedef struct EOS_LobbyDetails_GetMemberAttributeCountOptions { int32_t ApiVersion; EOS_ProductUserId TargetUserId; } EOS_LobbyDetails_GetMemberAttributeCountOptions;
EOS_DECLARE_FUNC(uint32_t) EOS_LobbyDetails_GetMemberAttributeCount(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetMemberAttributeCountOptions* Options);

#define EOS_LOBBYDETAILS_COPYMEMBERATTRIBUTEBYINDEX_API_LATEST 1
typedef struct EOS_LobbyDetails_CopyMemberAttributeByIndexOptions { int32_t ApiVersion; EOS_ProductUserId TargetUserId; uint32_t AttrIndex; } EOS_LobbyDetails_CopyMemberAttributeByIndexOptions;
// AttrIndex is relative to the target member's own attributes. Release each result with
// EOS_Lobby_Attribute_Release.
EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyDetails_CopyMemberAttributeByIndex(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_CopyMemberAttributeByIndexOptions* Options, EOS_Lobby_Attribute** OutAttribute);

#define EOS_LOBBYDETAILS_COPYMEMBERATTRIBUTEBYKEY_API_LATEST 1
// Finds one known attribute without walking the indexes. Keys ignore letter case, so AttrKey need
// not match the stored spelling exactly.
typedef struct EOS_LobbyDetails_CopyMemberAttributeByKeyOptions { int32_t ApiVersion; EOS_ProductUserId TargetUserId; const char* AttrKey; } EOS_LobbyDetails_CopyMemberAttributeByKeyOptions;
EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbyDetails_CopyMemberAttributeByKey(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_CopyMemberAttributeByKeyOptions* Options, EOS_Lobby_Attribute** OutAttribute);

// Ends a details handle whichever way it was obtained: by lobby, by invite, by UI event or from a
// search result.
EOS_DECLARE_FUNC(void) EOS_LobbyDetails_Release(EOS_HLobbyDetails LobbyHandle);

// --- Lobby search ------------------------------------------------------------------------------

#define EOS_LOBBYSEARCH_SETPARAMETER_API_LATEST 1
// Reuses the attribute struct as a filter: Key picks the attribute, and the value, read according
// to ValueType, is what ComparisonOp compares against.
typedef struct EOS_LobbySearch_SetParameterOptions
{
	int32_t ApiVersion;
	const EOS_Lobby_AttributeData* Parameter;
	/** Strings and booleans take EOS_CO_EQUAL and EOS_CO_NOTEQUAL only. */
	EOS_EComparisonOp ComparisonOp;
} EOS_LobbySearch_SetParameterOptions;
// Set parameters before calling EOS_LobbySearch_Find. The return value covers only this parameter,
// not the search.
EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbySearch_SetParameter(EOS_HLobbySearch Handle, const EOS_LobbySearch_SetParameterOptions* Options);

#define EOS_LOBBYSEARCH_SETLOBBYID_API_LATEST 1
typedef struct EOS_LobbySearch_SetLobbyIdOptions { int32_t ApiVersion; EOS_LobbyId LobbyId; } EOS_LobbySearch_SetLobbyIdOptions;
/** A search by id finds the lobby at every permission level. */
EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbySearch_SetLobbyId(EOS_HLobbySearch Handle, const EOS_LobbySearch_SetLobbyIdOptions* Options);

#define EOS_LOBBYSEARCH_FIND_API_LATEST 1
typedef struct EOS_LobbySearch_FindOptions { int32_t ApiVersion; EOS_ProductUserId LocalUserId; } EOS_LobbySearch_FindOptions;
// Does not identify the search handle, so ClientData or the caller's own state must lead back to
// it. Treat EOS_NotFound as an empty result and not as a fault.
typedef struct EOS_LobbySearch_FindCallbackInfo
{
	/** EOS_NotFound when nothing matched (unless the service is switched to answer Success with no results). */
	EOS_EResult ResultCode;
	void* ClientData;
} EOS_LobbySearch_FindCallbackInfo;
typedef void (*EOS_LobbySearch_OnFindCallback)(const EOS_LobbySearch_FindCallbackInfo* Data);
// Results belong to the search handle, so keep it after this call returns; it is needed again to
// count and copy them.
EOS_DECLARE_FUNC(void) EOS_LobbySearch_Find(EOS_HLobbySearch Handle, const EOS_LobbySearch_FindOptions* Options, void* ClientData, EOS_LobbySearch_OnFindCallback CompletionDelegate);

#define EOS_LOBBYSEARCH_GETSEARCHRESULTCOUNT_API_LATEST 1
typedef struct EOS_LobbySearch_GetSearchResultCountOptions { int32_t ApiVersion; } EOS_LobbySearch_GetSearchResultCountOptions;
// Gives the limit for LobbyIndex. Read it after the find callback, and handle zero, since a search
// may also succeed with no results.
EOS_DECLARE_FUNC(uint32_t) EOS_LobbySearch_GetSearchResultCount(EOS_HLobbySearch Handle, const EOS_LobbySearch_GetSearchResultCountOptions* Options);

#define EOS_LOBBYSEARCH_COPYSEARCHRESULTBYINDEX_API_LATEST 1
// LobbyIndex runs from zero to one less than the result count. Each copy is a details handle that
// needs its own EOS_LobbyDetails_Release.
typedef struct EOS_LobbySearch_CopySearchResultByIndexOptions { int32_t ApiVersion; uint32_t LobbyIndex; } EOS_LobbySearch_CopySearchResultByIndexOptions;
/** A result as of the search, in lobby creation order. */
EOS_DECLARE_FUNC(EOS_EResult) EOS_LobbySearch_CopySearchResultByIndex(EOS_HLobbySearch Handle, const EOS_LobbySearch_CopySearchResultByIndexOptions* Options, EOS_HLobbyDetails* OutLobbyDetailsHandle);

// The counterpart of EOS_Lobby_CreateLobbySearch. Details handles copied from the results are
// released separately.
EOS_DECLARE_FUNC(void) EOS_LobbySearch_Release(EOS_HLobbySearch LobbySearchHandle);
