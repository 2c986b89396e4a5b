// UI: the Epic overlay's friends and block-player pages, and the acknowledgement of overlay events.
#pragma once

#include "eos_common.h"
#include "eos_lobby.h"

// Opens overlay pages for an Epic account and reports how an overlay event was handled. The two
// page calls are asynchronous and answer through a callback inside EOS_Platform_Tick, while the
// acknowledgement returns its result directly.
#define EOS_UI_SHOWFRIENDS_API_LATEST 1
// Takes an Epic account id, not the product user id that the voice and sanction calls use.
typedef struct EOS_UI_ShowFriendsOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; } EOS_UI_ShowFriendsOptions;
typedef struct EOS_UI_ShowFriendsCallbackInfo { EOS_EResult ResultCode; void* ClientData; EOS_EpicAccountId LocalUserId; } EOS_UI_ShowFriendsCallbackInfo;
typedef void (*EOS_UI_OnShowFriendsCallback)(const EOS_UI_ShowFriendsCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_UI_ShowFriends(EOS_HUI Handle, const EOS_UI_ShowFriendsOptions* Options, void* ClientData, EOS_UI_OnShowFriendsCallback CompletionDelegate);

#define EOS_UI_SHOWBLOCKPLAYER_API_LATEST 1
typedef struct EOS_UI_ShowBlockPlayerOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_UI_ShowBlockPlayerOptions;
// Gives back both accounts, so the handler can tell which target the result is about.
typedef struct EOS_UI_OnShowBlockPlayerCallbackInfo { EOS_EResult ResultCode; void* ClientData; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_UI_OnShowBlockPlayerCallbackInfo;
typedef void (*EOS_UI_OnShowBlockPlayerCallback)(const EOS_UI_OnShowBlockPlayerCallbackInfo* Data);
/** Blocks the target as the test scripted (by default the player confirms). */
EOS_DECLARE_FUNC(void) EOS_UI_ShowBlockPlayer(EOS_HUI Handle, const EOS_UI_ShowBlockPlayerOptions* Options, void* ClientData, EOS_UI_OnShowBlockPlayerCallback CompletionDelegate);

#define EOS_UI_ACKNOWLEDGEEVENTID_API_LATEST 1
// UiEventId ties the answer to the overlay event that started the action, and Result tells the
// overlay how that action ended, failures included.
typedef struct EOS_UI_AcknowledgeEventIdOptions { int32_t ApiVersion; EOS_UI_EventId UiEventId; EOS_EResult Result; } EOS_UI_AcknowledgeEventIdOptions;
// The return value is about the acknowledgement itself, not about the action reported in Result.
EOS_DECLARE_FUNC(EOS_EResult) EOS_UI_AcknowledgeEventId(EOS_HUI Handle, const EOS_UI_AcknowledgeEventIdOptions* Options);
