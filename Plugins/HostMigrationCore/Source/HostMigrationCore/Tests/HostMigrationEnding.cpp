/*
 * Judges a finished run from each living client's net mode, player count and migration state.
 * JudgeEnding goes over the clients twice: the first pass finds the host and counts failures, the
 * second counts the survivors that host has to serve, and that count is then compared with the
 * host's own. A broken rule returns early, so the counts are complete only when Wrong is empty.
 */
#include "HostMigrationEnding.h"

#include "Engine/World.h"
#include "HostMigrationCluster.h"

namespace HostMigrationTest
{
	int32 ListenServerPlayers(FHostMigrationCluster& Cluster, FSimProcess& Process)
	{
		// -1 keeps "no listen server" apart from a server with 0 players, which still counts as a
		// host when it is a client.
		return !Process.IsAlive() ? -1 : Cluster.On(Process, []
			{
				UWorld* World = FHostMigrationCluster::WorldOf();
				return World != nullptr && World->GetNetMode() == NM_ListenServer ? UHostMigrationSubsystem::CountRemotePlayers(World) : -1;
			});
	}

	bool IsSettled(FHostMigrationCluster& Cluster)
	{
		for (FSimProcess* Client : Cluster.Clients())
		{
			if (Client->IsAlive() && IsMigrating(Cluster.Subsystem(*Client)->GetState()))
			{
				return false;
			}
		}
		return true;
	}

	bool HasFailedCleanly(FHostMigrationCluster& Cluster, FSimProcess& Client)
	{
		// The log is searched as well, since the state no longer shows the failure once the client
		// is Running again.
		return Cluster.Subsystem(Client)->GetState() == EHostMigrationState::Failed || Client.LogContains(TEXT("Host migration failed: "));
	}

	FHostMigrationEnding JudgeEnding(FHostMigrationCluster& Cluster, FSimProcess& OldHost)
	{
		FHostMigrationEnding Ending;
		// The old host adds to Serving but never becomes Ending.Host, so survivors still playing
		// on it are not counted as a good ending.
		int32 Serving = ListenServerPlayers(Cluster, OldHost) > 0 ? 1 : 0;
		for (FSimProcess* Client : Cluster.Clients())
		{
			if (!Client->IsAlive())
			{
				continue;
			}
			if (IsMigrating(Cluster.Subsystem(*Client)->GetState()))
			{
				Ending.Wrong = "still migrating at the bound";
				return Ending;
			}
			if (ListenServerPlayers(Cluster, *Client) >= 0)
			{
				++Serving;
				Ending.Host = Client;
			}
			else if (HasFailedCleanly(Cluster, *Client))
			{
				++Ending.Failed;
			}
		}
		if (Serving > 1)
		{
			Ending.Wrong = "two hosts serve players";
			return Ending;
		}
		for (FSimProcess* Client : Cluster.Clients())
		{
			if (!Client->IsAlive() || Client == Ending.Host || HasFailedCleanly(Cluster, *Client))
			{
				continue;
			}
			++Ending.Served;
			const bool bClient = Cluster.On(*Client, []
				{
					UWorld* World = FHostMigrationCluster::WorldOf();
					return World != nullptr && World->GetNetMode() == NM_Client;
				});
			if (Ending.Host == nullptr || !bClient)
			{
				Ending.Wrong = "a survivor is neither served nor in a clean Failed";
				return Ending;
			}
		}
		// With four living clients, one hosting and one failed, Served is 2 and the host must
		// count exactly 2 remote players.
		if (Ending.Host != nullptr && ListenServerPlayers(Cluster, *Ending.Host) != Ending.Served)
		{
			Ending.Wrong = "the new host does not serve every survivor that is not in Failed";
		}
		return Ending;
	}
}
