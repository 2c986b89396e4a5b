/*
 * Formats an achievement's id and progress as one debug line.
 */
#include "Interfaces/OnlineAchievementsInterface.h"

FString FOnlineAchievement::ToDebugString() const
{
	return FString::Printf(TEXT("Id='%s', Progress=%f"), *Id, Progress);
}
