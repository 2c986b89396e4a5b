// FSteamUserStatsImpl: ISteamUserStats of one process's client.
#pragma once

#include "steam/steam_api.h"
#include <set>
#include <string>

class FSteamClient;

class FSteamUserStatsImpl : public ISteamUserStats
{
public:
	explicit FSteamUserStatsImpl(FSteamClient& InClient) : Client(InClient) {}

	bool SetAchievement(const char* pchName) override;
	bool GetAchievement(const char* pchName, bool* pbAchieved) override;
	bool ClearAchievement(const char* pchName) override;
	bool StoreStats() override;

private:
	/** The user's unlocked set for its app, when the app defines the name. */
	std::set<std::string>* FindUnlocked(const char* Function, const char* pchName);

	FSteamClient& Client;
};
