/*
 * Registers two integer console variables and turns their current values into decisions for the
 * overlay and the delta code; they are read on the game thread at each call, so a change takes
 * effect at once.
 */
#include "HostMigrationConsoleVariables.h"

#include "HAL/IConsoleManager.h"

namespace
{
	TAutoConsoleVariable<int32> CVarHostMigrationDebugOverlay(
		TEXT("HostMigration.Debug.Overlay"),
		0,
		TEXT("Host migration debug overlay. 0 = use the Show Debug Overlay setting, 1 = show, -1 = hide."));

	TAutoConsoleVariable<int32> CVarHostMigrationDropEveryNthDelta(
		TEXT("HostMigration.Debug.DropEveryNthDelta"),
		0,
		TEXT("Client: ignore every Nth snapshot delta, to test that clients resync with a full snapshot. 0 = off."));
}

int32 HostMigration::GetDebugOverlayOverride()
{
	return CVarHostMigrationDebugOverlay.GetValueOnGameThread();
}

bool HostMigration::IsDebugOverlayShown(bool bShowDebugOverlaySetting)
{
	const int32 Override = GetDebugOverlayOverride();
	if (Override != 0)
	{
		return Override > 0;
	}
	return bShowDebugOverlaySetting;
}

int32 HostMigration::GetDropEveryNthDelta()
{
	return CVarHostMigrationDropEveryNthDelta.GetValueOnGameThread();
}

bool HostMigration::ShouldDropDelta(int32 DeltasCounted)
{
	const int32 EveryNth = GetDropEveryNthDelta();
	// The first test also keeps 0 out of the modulo. With 3 set, deltas 3, 6 and 9 are dropped.
	return EveryNth > 0 && DeltasCounted > 0 && DeltasCounted % EveryNth == 0;
}
