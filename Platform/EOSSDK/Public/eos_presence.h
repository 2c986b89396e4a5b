// Presence: per Epic account, with the product id of the platform that set it; readable after a
// query by the account itself and by its friends. Needs the presence scope.
#pragma once

#include "eos_common.h"

// Reads and writes presence along two asynchronous paths. To read, a caller queries a target
// account, waits for the callback inside EOS_Platform_Tick, then copies the result into an
// EOS_Presence_Info and releases it. To write, it creates a modification for a local account,
// stages a status and rich text on it, passes it to EOS_Presence_SetPresence and releases it. A
// change notification names the account whose presence changed but carries no values, so its
// handler has to read them through the first path.
typedef struct EOS_PresenceModificationHandle* EOS_HPresenceModification;

// Offline is zero, so a zero-filled EOS_Presence_Info or set-status option reads as offline rather
// than as unset.
typedef EOS_ENUM_START(EOS_Presence_EStatus)
{
	EOS_PS_Offline = 0,
	EOS_PS_Online = 1,
	EOS_PS_Away = 2,
	EOS_PS_ExtendedAway = 3,
	EOS_PS_DoNotDisturb = 4
} EOS_Presence_EStatus;

/** Bytes of rich text. */
#define EOS_PRESENCE_RICH_TEXT_MAX_VALUE_LENGTH 255

#define EOS_PRESENCE_QUERYPRESENCE_API_LATEST 1
// LocalUserId is the account that asks and TargetUserId the one whose presence is wanted; an
// account reading its own presence passes the same id in both.
typedef struct EOS_Presence_QueryPresenceOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_Presence_QueryPresenceOptions;
// Holds the outcome and the pair of ids, not the presence itself. On success the handler passes
// the same two ids to EOS_Presence_CopyPresence to get the values.
typedef struct EOS_Presence_QueryPresenceCallbackInfo { EOS_EResult ResultCode; void* ClientData; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_Presence_QueryPresenceCallbackInfo;
typedef void (*EOS_Presence_OnQueryPresenceCompleteCallback)(const EOS_Presence_QueryPresenceCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_Presence_QueryPresence(EOS_HPresence Handle, const EOS_Presence_QueryPresenceOptions* Options, void* ClientData, EOS_Presence_OnQueryPresenceCompleteCallback CompletionDelegate);

#define EOS_PRESENCE_INFO_API_LATEST 3
// Compare ProductId with the id of the running product before acting on RichText, since a friend's
// presence may have been set by another product.
typedef struct EOS_Presence_Info
{
	int32_t ApiVersion;
	EOS_Presence_EStatus Status;
	EOS_EpicAccountId UserId;
	/** The product id of the platform that set it. */
	const char* ProductId;
	const char* ProductVersion;
	const char* Platform;
	const char* RichText;
} EOS_Presence_Info;

#define EOS_PRESENCE_COPYPRESENCE_API_LATEST 3
// Uses the same local and target pair as the query; the copy reads what that query brought in and
// starts no request of its own.
typedef struct EOS_Presence_CopyPresenceOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_Presence_CopyPresenceOptions;
// Answers at once through the return value, without a callback. On success the caller owns
// *OutPresence and must hand it to EOS_Presence_Info_Release, strings included, so keep no pointer
// into it after that.
EOS_DECLARE_FUNC(EOS_EResult) EOS_Presence_CopyPresence(EOS_HPresence Handle, const EOS_Presence_CopyPresenceOptions* Options, EOS_Presence_Info** OutPresence);
EOS_DECLARE_FUNC(void) EOS_Presence_Info_Release(EOS_Presence_Info* PresenceInfo);

#define EOS_PRESENCE_CREATEPRESENCEMODIFICATION_API_LATEST 1
// There is no target field: a modification is for the local account's own presence.
typedef struct EOS_Presence_CreatePresenceModificationOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; } EOS_Presence_CreatePresenceModificationOptions;
// Gives an empty set of changes to fill in. Other players see nothing of it until
// EOS_Presence_SetPresence sends it.
EOS_DECLARE_FUNC(EOS_EResult) EOS_Presence_CreatePresenceModification(EOS_HPresence Handle, const EOS_Presence_CreatePresenceModificationOptions* Options, EOS_HPresenceModification* OutPresenceModificationHandle);

#define EOS_PRESENCEMODIFICATION_SETSTATUS_API_LATEST 1
// Stages a status on the modification; it is independent of the rich text, so either can be set
// without the other.
typedef struct EOS_PresenceModification_SetStatusOptions { int32_t ApiVersion; EOS_Presence_EStatus Status; } EOS_PresenceModification_SetStatusOptions;
EOS_DECLARE_FUNC(EOS_EResult) EOS_PresenceModification_SetStatus(EOS_HPresenceModification Handle, const EOS_PresenceModification_SetStatusOptions* Options);

#define EOS_PRESENCEMODIFICATION_SETRAWRICHTEXT_API_LATEST 1
typedef struct EOS_PresenceModification_SetRawRichTextOptions { int32_t ApiVersion; const char* RichText; } EOS_PresenceModification_SetRawRichTextOptions;
/** At most 255 bytes. */
EOS_DECLARE_FUNC(EOS_EResult) EOS_PresenceModification_SetRawRichText(EOS_HPresenceModification Handle, const EOS_PresenceModification_SetRawRichTextOptions* Options);

// Needed for each modification created, also when a setter failed and it was never sent.
EOS_DECLARE_FUNC(void) EOS_PresenceModification_Release(EOS_HPresenceModification PresenceModificationHandle);

#define EOS_PRESENCE_SETPRESENCE_API_LATEST 1
typedef struct EOS_Presence_SetPresenceOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; EOS_HPresenceModification PresenceModificationHandle; } EOS_Presence_SetPresenceOptions;
// The handler learns here whether the staged changes were accepted; a successful setter call says
// nothing about that.
typedef struct EOS_Presence_SetPresenceCallbackInfo { EOS_EResult ResultCode; void* ClientData; EOS_EpicAccountId LocalUserId; } EOS_Presence_SetPresenceCallbackInfo;
typedef void (*EOS_Presence_SetPresenceCompleteCallback)(const EOS_Presence_SetPresenceCallbackInfo* Data);
/** The modification may be released right after the call. */
EOS_DECLARE_FUNC(void) EOS_Presence_SetPresence(EOS_HPresence Handle, const EOS_Presence_SetPresenceOptions* Options, void* ClientData, EOS_Presence_SetPresenceCompleteCallback CompletionDelegate);

#define EOS_PRESENCE_ADDNOTIFYONPRESENCECHANGED_API_LATEST 1
typedef struct EOS_Presence_AddNotifyOnPresenceChangedOptions { int32_t ApiVersion; } EOS_Presence_AddNotifyOnPresenceChangedOptions;
// LocalUserId is the account that receives the news and PresenceUserId the one whose presence
// changed.
typedef struct EOS_Presence_PresenceChangedCallbackInfo { void* ClientData; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId PresenceUserId; } EOS_Presence_PresenceChangedCallbackInfo;
typedef void (*EOS_Presence_OnPresenceChangedCallback)(const EOS_Presence_PresenceChangedCallbackInfo* Data);
// Unlike the one-shot callbacks above, the handler can run many times, so whatever ClientData
// points to must live until the notification is removed. Keep the returned id; removal needs it.
EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Presence_AddNotifyOnPresenceChanged(EOS_HPresence Handle, const EOS_Presence_AddNotifyOnPresenceChangedOptions* Options, void* ClientData, EOS_Presence_OnPresenceChangedCallback NotificationHandler);
EOS_DECLARE_FUNC(void) EOS_Presence_RemoveNotifyOnPresenceChanged(EOS_HPresence Handle, EOS_NotificationId NotificationId);
