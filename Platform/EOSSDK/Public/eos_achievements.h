// Achievements: defined per product; unlocks recorded per product user.
#pragma once

#include "eos_common.h"

#define EOS_ACHIEVEMENTS_UNLOCKACHIEVEMENTS_API_LATEST 1
typedef struct EOS_Achievements_UnlockAchievementsOptions
{
	int32_t ApiVersion;
	EOS_ProductUserId UserId;
	/** 1 or more ids, each defined for the platform's product (else EOS_NotFound, nothing unlocked). */
	const char** AchievementIds;
	uint32_t AchievementsCount;
} EOS_Achievements_UnlockAchievementsOptions;
typedef struct EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo
{
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_ProductUserId UserId;
	uint32_t AchievementsCount;
} EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo;
typedef void (*EOS_Achievements_OnUnlockAchievementsCompleteCallback)(const EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo* Data);
EOS_DECLARE_FUNC(void) EOS_Achievements_UnlockAchievements(EOS_HAchievements Handle, const EOS_Achievements_UnlockAchievementsOptions* Options, void* ClientData, EOS_Achievements_OnUnlockAchievementsCompleteCallback CompletionDelegate);
