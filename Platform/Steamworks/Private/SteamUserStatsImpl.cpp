/*
 * Reads and changes the achievements a user has unlocked in the client's app. The set, get and
 * clear calls share one lookup, which yields the stored set itself, so their edits take effect at
 * once. StoreStats commits nothing and only counts the call.
 */
#include "SteamUserStatsImpl.h"

#include "SteamClient.h"
#include "SteamNetworkState.h"

std::set<std::string>* FSteamUserStatsImpl::FindUnlocked(const char* Function, const char* pchName)
{
	FSteamNetwork::FState* State = Client.BeginCall(Function);
	if (State == nullptr || pchName == nullptr) { return nullptr; }
	auto Names = State->AchievementNames.find(Client.GetAppId());
	if (Names == State->AchievementNames.end() || Names->second.count(pchName) == 0) { return nullptr; }
	FSteamUserRecord* Record = State->FindUser(Client.GetUser().ConvertToUint64());
	// Indexing creates an empty set on first use, so even a read can add an entry for the app.
	return Record != nullptr ? &Record->Achievements[Client.GetAppId()] : nullptr;
}

bool FSteamUserStatsImpl::SetAchievement(const char* pchName)
{
	std::set<std::string>* Unlocked = FindUnlocked("ISteamUserStats::SetAchievement", pchName);
	if (Unlocked == nullptr) { return false; }
	Unlocked->insert(pchName);
	return true;
}

bool FSteamUserStatsImpl::GetAchievement(const char* pchName, bool* pbAchieved)
{
	std::set<std::string>* Unlocked = FindUnlocked("ISteamUserStats::GetAchievement", pchName);
	// On failure *pbAchieved is left untouched, so callers must check the return value first.
	if (Unlocked == nullptr || pbAchieved == nullptr) { return false; }
	*pbAchieved = Unlocked->count(pchName) != 0;
	return true;
}

bool FSteamUserStatsImpl::ClearAchievement(const char* pchName)
{
	std::set<std::string>* Unlocked = FindUnlocked("ISteamUserStats::ClearAchievement", pchName);
	if (Unlocked == nullptr) { return false; }
	Unlocked->erase(pchName);
	return true;
}

bool FSteamUserStatsImpl::StoreStats()
{
	FSteamNetwork::FState* State = Client.BeginCall("ISteamUserStats::StoreStats");
	if (State == nullptr) { return false; }
	// Without a user record nothing is counted, yet the call still succeeds.
	if (FSteamUserRecord* Record = State->FindUser(Client.GetUser().ConvertToUint64())) { ++Record->StoreStatsCount; }
	return true;
}
