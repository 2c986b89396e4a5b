// Friends: the Epic friend graph of an Auth login (needs the friends-list scope) and its blocked list.
#pragma once

#include "eos_common.h"

// The relation between two Epic accounts as seen from the local one, so a pending invite has a
// direction: the sender holds EOS_FS_InviteSent while the receiver holds EOS_FS_InviteReceived.
typedef EOS_ENUM_START(EOS_EFriendsStatus)
{
	// Zero, so a zeroed record reads as no relation; this is the one status that keeps an account
	// out of EOS_Friends_GetFriendsCount.
	EOS_FS_NotFriends = 0,
	EOS_FS_InviteSent = 1,
	EOS_FS_InviteReceived = 2,
	EOS_FS_Friends = 3
} EOS_EFriendsStatus;

#define EOS_FRIENDS_QUERYFRIENDS_API_LATEST 1
// ApiVersion takes the matching _API_LATEST value; a version the SDK does not accept is answered
// with EOS_IncompatibleVersion.
typedef struct EOS_Friends_QueryFriendsOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; } EOS_Friends_QueryFriendsOptions;
typedef struct EOS_Friends_QueryFriendsCallbackInfo { EOS_EResult ResultCode; void* ClientData; EOS_EpicAccountId LocalUserId; } EOS_Friends_QueryFriendsCallbackInfo;
typedef void (*EOS_Friends_OnQueryFriendsCallback)(const EOS_Friends_QueryFriendsCallbackInfo* Data);
// Returns nothing, so a failure such as EOS_MissingPermissions (a login without the friends-list
// scope) shows only in the callback's ResultCode. Wait for that callback before reading the count,
// the entries or a status, which come from the last query or notification.
EOS_DECLARE_FUNC(void) EOS_Friends_QueryFriends(EOS_HFriends Handle, const EOS_Friends_QueryFriendsOptions* Options, void* ClientData, EOS_Friends_OnQueryFriendsCallback CompletionDelegate);

#define EOS_FRIENDS_GETFRIENDSCOUNT_API_LATEST 1
typedef struct EOS_Friends_GetFriendsCountOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; } EOS_Friends_GetFriendsCountOptions;
/** Every account whose status is not EOS_FS_NotFriends, as last queried or notified. */
EOS_DECLARE_FUNC(int32_t) EOS_Friends_GetFriendsCount(EOS_HFriends Handle, const EOS_Friends_GetFriendsCountOptions* Options);

#define EOS_FRIENDS_GETFRIENDATINDEX_API_LATEST 1
// Index runs from 0 to the count less one. Pending invites are listed too: with one friend and one
// invite sent, the count is 2 and the indexes are 0 and 1, so check EOS_Friends_GetStatus before
// treating an entry as a friend.
typedef struct EOS_Friends_GetFriendAtIndexOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; int32_t Index; } EOS_Friends_GetFriendAtIndexOptions;
EOS_DECLARE_FUNC(EOS_EpicAccountId) EOS_Friends_GetFriendAtIndex(EOS_HFriends Handle, const EOS_Friends_GetFriendAtIndexOptions* Options);

#define EOS_FRIENDS_GETSTATUS_API_LATEST 1
typedef struct EOS_Friends_GetStatusOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_Friends_GetStatusOptions;
// The status is the return value itself, which leaves no place for an error code.
EOS_DECLARE_FUNC(EOS_EFriendsStatus) EOS_Friends_GetStatus(EOS_HFriends Handle, const EOS_Friends_GetStatusOptions* Options);

#define EOS_FRIENDS_SENDINVITE_API_LATEST 1
typedef struct EOS_Friends_SendInviteOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_Friends_SendInviteOptions;
// Carries both account ids besides ClientData, so one callback function can tell several invites
// in flight apart.
typedef struct EOS_Friends_SendInviteCallbackInfo { EOS_EResult ResultCode; void* ClientData; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_Friends_SendInviteCallbackInfo;
typedef void (*EOS_Friends_OnSendInviteCallback)(const EOS_Friends_SendInviteCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_Friends_SendInvite(EOS_HFriends Handle, const EOS_Friends_SendInviteOptions* Options, void* ClientData, EOS_Friends_OnSendInviteCallback CompletionDelegate);

#define EOS_FRIENDS_ACCEPTINVITE_API_LATEST 1
// TargetUserId is the account that sent the invite; LocalUserId is the one that received it.
typedef struct EOS_Friends_AcceptInviteOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_Friends_AcceptInviteOptions;
typedef struct EOS_Friends_AcceptInviteCallbackInfo { EOS_EResult ResultCode; void* ClientData; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_Friends_AcceptInviteCallbackInfo;
typedef void (*EOS_Friends_OnAcceptInviteCallback)(const EOS_Friends_AcceptInviteCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_Friends_AcceptInvite(EOS_HFriends Handle, const EOS_Friends_AcceptInviteOptions* Options, void* ClientData, EOS_Friends_OnAcceptInviteCallback CompletionDelegate);

#define EOS_FRIENDS_REJECTINVITE_API_LATEST 1
typedef struct EOS_Friends_RejectInviteOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_Friends_RejectInviteOptions;
typedef struct EOS_Friends_RejectInviteCallbackInfo { EOS_EResult ResultCode; void* ClientData; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_Friends_RejectInviteCallbackInfo;
typedef void (*EOS_Friends_OnRejectInviteCallback)(const EOS_Friends_RejectInviteCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_Friends_RejectInvite(EOS_HFriends Handle, const EOS_Friends_RejectInviteOptions* Options, void* ClientData, EOS_Friends_OnRejectInviteCallback CompletionDelegate);

#define EOS_FRIENDS_GETBLOCKEDUSERSCOUNT_API_LATEST 1
typedef struct EOS_Friends_GetBlockedUsersCountOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; } EOS_Friends_GetBlockedUsersCountOptions;
/** Read without a query. */
EOS_DECLARE_FUNC(int32_t) EOS_Friends_GetBlockedUsersCount(EOS_HFriends Handle, const EOS_Friends_GetBlockedUsersCountOptions* Options);

#define EOS_FRIENDS_GETBLOCKEDUSERATINDEX_API_LATEST 1
// Index counts within the blocked list, bounded by EOS_Friends_GetBlockedUsersCount and not by the
// friends count.
typedef struct EOS_Friends_GetBlockedUserAtIndexOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; int32_t Index; } EOS_Friends_GetBlockedUserAtIndexOptions;
EOS_DECLARE_FUNC(EOS_EpicAccountId) EOS_Friends_GetBlockedUserAtIndex(EOS_HFriends Handle, const EOS_Friends_GetBlockedUserAtIndexOptions* Options);

#define EOS_FRIENDS_ADDNOTIFYFRIENDSUPDATE_API_LATEST 1
typedef struct EOS_Friends_AddNotifyFriendsUpdateOptions { int32_t ApiVersion; } EOS_Friends_AddNotifyFriendsUpdateOptions;
// Has no ResultCode because it reports a change, not the outcome of a call. Accepting a received
// invite, for example, takes the local account's status from EOS_FS_InviteReceived (2) to
// EOS_FS_Friends (3).
typedef struct EOS_Friends_OnFriendsUpdateInfo
{
	void* ClientData;
	EOS_EpicAccountId LocalUserId;
	EOS_EpicAccountId TargetUserId;
	EOS_EFriendsStatus PreviousStatus;
	EOS_EFriendsStatus CurrentStatus;
} EOS_Friends_OnFriendsUpdateInfo;
typedef void (*EOS_Friends_OnFriendsUpdateCallback)(const EOS_Friends_OnFriendsUpdateInfo* Data);
// Keep the returned id, since removal needs it; EOS_INVALID_NOTIFICATIONID (0) means the
// registration was refused. Unlike a completion callback, the handler can run many times.
EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Friends_AddNotifyFriendsUpdate(EOS_HFriends Handle, const EOS_Friends_AddNotifyFriendsUpdateOptions* Options, void* ClientData, EOS_Friends_OnFriendsUpdateCallback FriendsUpdateHandler);
// Call this before whatever ClientData points to is destroyed, because a handler still registered
// would be given the stale pointer at the next change.
EOS_DECLARE_FUNC(void) EOS_Friends_RemoveNotifyFriendsUpdate(EOS_HFriends Handle, EOS_NotificationId NotificationId);
