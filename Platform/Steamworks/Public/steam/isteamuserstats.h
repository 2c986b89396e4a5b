// ISteamUserStats ("STEAMUSERSTATS_INTERFACE_VERSION013"): achievements.
#pragma once

#include "steam/steam_api_common.h"

#define STEAMUSERSTATS_INTERFACE_VERSION "STEAMUSERSTATS_INTERFACE_VERSION013"

class ISteamUserStats
{
public:
	virtual ~ISteamUserStats() = default;

	/** False for a name the app does not define. */
	virtual bool SetAchievement(const char* pchName) = 0;
	virtual bool GetAchievement(const char* pchName, bool* pbAchieved) = 0;
	virtual bool ClearAchievement(const char* pchName) = 0;
	virtual bool StoreStats() = 0;
};
