// The per-player setting of the cross-platform online core, kept in the game user settings.
#pragma once

#include "CoreMinimal.h"

// =============================================================================================
// FTandemoraUserSettings
// =============================================================================================

/** "bTandemoraMatchmaking" in the section "TandemoraCore" of the game user settings file. Without
 *  a configuration system nothing is read or written. */
struct TANDEMORACORE_API FTandemoraUserSettings
{
	static const TCHAR* const Section;
	static const TCHAR* const MatchmakingKey;

	/** Reads the stored value into bInOutEnabled; a missing key leaves it as it is. True when read. */
	static bool ReadMatchmakingEnabled(bool& bInOutEnabled);

	/** Stores the value and flushes the file to disk at once. */
	static void WriteMatchmakingEnabled(bool bEnabled);
};
