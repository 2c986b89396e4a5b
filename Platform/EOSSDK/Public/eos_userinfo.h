// UserInfo: display names of Epic accounts, readable after their query.
#pragma once

#include "eos_common.h"

// Looks up account details in two steps: a query that finishes through a callback inside
// EOS_Platform_Tick, then a direct copy of what it fetched. The caller releases each copy.
#define EOS_USERINFO_QUERYUSERINFO_API_LATEST 1
typedef struct EOS_UserInfo_QueryUserInfoOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_UserInfo_QueryUserInfoOptions;
// Carries no name; on success, pass the same two ids to EOS_UserInfo_CopyUserInfo.
typedef struct EOS_UserInfo_QueryUserInfoCallbackInfo { EOS_EResult ResultCode; void* ClientData; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_UserInfo_QueryUserInfoCallbackInfo;
typedef void (*EOS_UserInfo_OnQueryUserInfoCallback)(const EOS_UserInfo_QueryUserInfoCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_UserInfo_QueryUserInfo(EOS_HUserInfo Handle, const EOS_UserInfo_QueryUserInfoOptions* Options, void* ClientData, EOS_UserInfo_OnQueryUserInfoCallback CompletionDelegate);

#define EOS_USERINFO_API_LATEST 3
// The strings belong to this structure, so copy DisplayName before releasing it.
typedef struct EOS_UserInfo
{
	int32_t ApiVersion;
	EOS_EpicAccountId UserId;
	const char* Country;
	/** UTF-8. */
	const char* DisplayName;
	const char* PreferredLanguage;
	const char* Nickname;
} EOS_UserInfo;

#define EOS_USERINFO_COPYUSERINFO_API_LATEST 3
typedef struct EOS_UserInfo_CopyUserInfoOptions { int32_t ApiVersion; EOS_EpicAccountId LocalUserId; EOS_EpicAccountId TargetUserId; } EOS_UserInfo_CopyUserInfoOptions;
// On success *OutUserInfo is the caller's and needs one EOS_UserInfo_Release.
EOS_DECLARE_FUNC(EOS_EResult) EOS_UserInfo_CopyUserInfo(EOS_HUserInfo Handle, const EOS_UserInfo_CopyUserInfoOptions* Options, EOS_UserInfo** OutUserInfo);
EOS_DECLARE_FUNC(void) EOS_UserInfo_Release(EOS_UserInfo* UserInfo);
