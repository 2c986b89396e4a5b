// The two debugging console variables of host migration, registered when the program loads.
#pragma once

#include "CoreMinimal.h"

namespace HostMigration
{
	/** "HostMigration.Debug.Overlay": above 0 shows the debug overlay, below 0 hides it, 0 leaves it to the setting. */
	HOSTMIGRATIONCORE_API int32 GetDebugOverlayOverride();

	/** Whether the debug overlay is drawn, given the Show Debug Overlay setting and the console variable. */
	HOSTMIGRATIONCORE_API bool IsDebugOverlayShown(bool bShowDebugOverlaySetting);

	/** "HostMigration.Debug.DropEveryNthDelta": on a client, N above 0 drops every Nth delta about to be applied. */
	HOSTMIGRATIONCORE_API int32 GetDropEveryNthDelta();

	/** Whether the delta counted as DeltasCounted (1 for the first) is to be dropped. */
	HOSTMIGRATIONCORE_API bool ShouldDropDelta(int32 DeltasCounted);
}
