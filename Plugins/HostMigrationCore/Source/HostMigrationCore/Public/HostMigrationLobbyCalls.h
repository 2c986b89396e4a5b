// Calls a lobby adapter makes back into its owning subsystem that not every build of the
// subsystem offers yet; each does nothing when the subsystem is gone.
#pragma once

#include "CoreMinimal.h"
#include "HostMigrationSubsystem.h"

namespace HostMigrationLobbyCalls
{
	/** The local player entered another lobby: a host with remote players hands its match over. */
	template <typename SubsystemType = UHostMigrationSubsystem>
	void NotifyLobbyChanged(SubsystemType* Subsystem)
	{
		if constexpr (requires(SubsystemType* S) { S->NotifyLobbyChanged(); })
		{
			if (Subsystem != nullptr) { Subsystem->NotifyLobbyChanged(); }
		}
		else
		{
			(void)Subsystem;
		}
	}
}
