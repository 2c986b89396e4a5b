// Sanctions: the active sanctions of a product user, as last queried.
#pragma once

#include "eos_common.h"

// Fetches a product user's active sanctions and then hands them out one by one. The query comes
// first and reports through a callback inside EOS_Platform_Tick; after that the count and the copy
// by index answer at once from what was fetched. A new query is needed to learn of later changes.
#define EOS_SANCTIONS_QUERYACTIVEPLAYERSANCTIONS_API_LATEST 2
typedef struct EOS_Sanctions_QueryActivePlayerSanctionsOptions { int32_t ApiVersion; EOS_ProductUserId TargetUserId; EOS_ProductUserId LocalUserId; } EOS_Sanctions_QueryActivePlayerSanctionsOptions;
typedef struct EOS_Sanctions_QueryActivePlayerSanctionsCallbackInfo { EOS_EResult ResultCode; void* ClientData; EOS_ProductUserId TargetUserId; EOS_ProductUserId LocalUserId; } EOS_Sanctions_QueryActivePlayerSanctionsCallbackInfo;
typedef void (*EOS_Sanctions_OnQueryActivePlayerSanctionsCallback)(const EOS_Sanctions_QueryActivePlayerSanctionsCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_Sanctions_QueryActivePlayerSanctions(EOS_HSanctions Handle, const EOS_Sanctions_QueryActivePlayerSanctionsOptions* Options, void* ClientData, EOS_Sanctions_OnQueryActivePlayerSanctionsCallback CompletionDelegate);

#define EOS_SANCTIONS_GETPLAYERSANCTIONCOUNT_API_LATEST 1
// Names the target alone, without the LocalUserId that the query also takes.
typedef struct EOS_Sanctions_GetPlayerSanctionCountOptions { int32_t ApiVersion; EOS_ProductUserId TargetUserId; } EOS_Sanctions_GetPlayerSanctionCountOptions;
EOS_DECLARE_FUNC(uint32_t) EOS_Sanctions_GetPlayerSanctionCount(EOS_HSanctions Handle, const EOS_Sanctions_GetPlayerSanctionCountOptions* Options);

#define EOS_SANCTIONS_PLAYERSANCTION_API_LATEST 2
// To test for expiry, check TimeExpires for 0 or less first: a plain comparison with the current
// time would take a permanent sanction for one that ran out in 1970.
typedef struct EOS_Sanctions_PlayerSanction
{
	int32_t ApiVersion;
	/** Seconds since 1970. */
	int64_t TimePlaced;
	const char* Action;
	/** Seconds since 1970; 0 or less: permanent. */
	int64_t TimeExpires;
	const char* ReferenceId;
} EOS_Sanctions_PlayerSanction;

#define EOS_SANCTIONS_COPYPLAYERSANCTIONBYINDEX_API_LATEST 1
// SanctionIndex runs from 0 to one less than the count for the same TargetUserId.
typedef struct EOS_Sanctions_CopyPlayerSanctionByIndexOptions { int32_t ApiVersion; EOS_ProductUserId TargetUserId; uint32_t SanctionIndex; } EOS_Sanctions_CopyPlayerSanctionByIndexOptions;
// On success the caller owns *OutSanction and its strings until it calls
// EOS_Sanctions_PlayerSanction_Release.
EOS_DECLARE_FUNC(EOS_EResult) EOS_Sanctions_CopyPlayerSanctionByIndex(EOS_HSanctions Handle, const EOS_Sanctions_CopyPlayerSanctionByIndexOptions* Options, EOS_Sanctions_PlayerSanction** OutSanction);
EOS_DECLARE_FUNC(void) EOS_Sanctions_PlayerSanction_Release(EOS_Sanctions_PlayerSanction* Sanction);
