/*
 * Keeps the matchmaking switch in the user's game settings file.
 */
#include "TandemoraUserSettings.h"

#include "Misc/ConfigCacheIni.h"

const TCHAR* const FTandemoraUserSettings::Section = TEXT("TandemoraCore");
const TCHAR* const FTandemoraUserSettings::MatchmakingKey = TEXT("bTandemoraMatchmaking");

bool FTandemoraUserSettings::ReadMatchmakingEnabled(bool& bInOutEnabled)
{
	if (!GConfig)
	{
		return false;
	}
	// A missing key leaves the caller's value as it was, so a default can be passed in.
	return GConfig->GetBool(Section, MatchmakingKey, bInOutEnabled, GGameUserSettingsIni);
}

void FTandemoraUserSettings::WriteMatchmakingEnabled(bool bEnabled)
{
	if (!GConfig)
	{
		return;
	}
	GConfig->SetBool(Section, MatchmakingKey, bEnabled, GGameUserSettingsIni);
	// Writes the change to disk now rather than at a later flush.
	GConfig->Flush(false, GGameUserSettingsIni);
}
