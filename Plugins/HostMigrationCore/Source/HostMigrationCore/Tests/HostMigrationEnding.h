// How a run that lost its host ended, by the rule every such run keeps: exactly one host serving the
// surviving players (a survivor may be in a clean Failed instead), or every survivor in a clean
// Failed; never two hosts serving players, nothing still migrating.
#pragma once

#include "CoreMinimal.h"
#include "HostMigrationSubsystem.h"
#include <string>

class FHostMigrationCluster;
class FSimProcess;

namespace HostMigrationTest
{
	struct FHostMigrationEnding
	{
		/** The client that hosts at the end, if one does. */
		FSimProcess* Host = nullptr;
		/** Survivors on that host, and survivors in a clean Failed. */
		int32 Served = 0;
		int32 Failed = 0;
		/** Empty when the run ended by the rule; else what broke it. */
		std::string Wrong;
	};

	inline bool IsMigrating(EHostMigrationState State) { return State != EHostMigrationState::Running && State != EHostMigrationState::Failed; }

	/** The remote players a listen server serves; -1 when the process is gone or no listen server. */
	int32 ListenServerPlayers(FHostMigrationCluster& Cluster, FSimProcess& Process);

	/** No living client is migrating. */
	bool IsSettled(FHostMigrationCluster& Cluster);

	/** A survivor that failed its migration cleanly (it may be Running again on the default map). */
	bool HasFailedCleanly(FHostMigrationCluster& Cluster, FSimProcess& Client);

	/** Judges the clients at the run's end; OldHost counts as a host only while it still serves players. */
	FHostMigrationEnding JudgeEnding(FHostMigrationCluster& Cluster, FSimProcess& OldHost);
}
