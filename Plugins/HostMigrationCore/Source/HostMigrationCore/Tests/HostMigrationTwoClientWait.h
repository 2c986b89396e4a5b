// A host and two clients on an adapter of the test's choosing, synced, with Client1 the faster:
// Client2 (Me) is the machine that migrates and Client1 its first successor.
#pragma once

#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HostMigrationCluster.h"
#include "HostMigrationSubsystem.h"

#include <gtest/gtest.h>

namespace HostMigrationTest
{
	template <typename TAdapter>
	class TTwoClientWait : public ::testing::Test
	{
	protected:
		explicit TTwoClientWait(const FString& ExtraSettings = FString())
			: Cluster(2, ExtraSettings, /*bTestLobby*/ false)
		{
			bReady = Cluster.JoinAll();
			Cluster.HostControllerOf(Cluster.Client(0))->PlayerState->SetExactPing(10.0f);
			Cluster.HostControllerOf(Cluster.Client(1))->PlayerState->SetExactPing(20.0f);
			bReady = bReady && Cluster.RunUntilSynced(10.0);
			Found = Cluster.Subsystem(Me());
			Adapter = Cast<TAdapter>(Found->GetAdapter());
			bReady = bReady && Adapter != nullptr && Found->GetMigrationInfo().Successors.Num() == 2;
		}

		FSimProcess& Me() { return Cluster.Client(1); }
		const FHostMigrationCandidate& Successor(int32 Index) { return Found->GetMigrationInfo().Successors[Index]; }
		void Start() { Cluster.On(Me(), [this] { Found->StartMigration(); }); }
		double Elapsed() { return Cluster.Sim().GetElapsed(); }

		FHostMigrationCluster Cluster;
		UHostMigrationSubsystem* Found = nullptr;
		TAdapter* Adapter = nullptr;
		bool bReady = false;
	};
}
