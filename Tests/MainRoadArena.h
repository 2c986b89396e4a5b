// What of the example game's Arena a host migration must carry, read from one process's world,
// and a way to hold the host's match still so its last delivered snapshot is its current state.
#pragma once

#include "CoreMinimal.h"
#include "SimProcess.h"
#include "Simulation.h"
#include <string>

class UHostMigrationSubsystem;
class UWorld;

struct FMainRoadArenaState
{
	/** "<player id>=<score>", sorted. */
	TArray<FString> Scores;
	TArray<int32> TeamScores;
	/** "<migration id>=<charges>", sorted: the health crates standing in the Arena. */
	TArray<FString> Crates;
	int32 CratesClaimed = 0;
	int32 MatchSeconds = 0;

	bool operator==(const FMainRoadArenaState& Other) const = default;
	FString Describe() const;
};

/** A match of players, host first, that the road crashes and follows. */
struct FMainRoadMatch
{
	FSimulation* Sim = nullptr;
	TArray<FSimProcess*> Players;
	/** The net driver every player plays over, before and after the crash. */
	FString DriverClass;
	/** The address a successor announces ("steam.<id>", "[EOS:<puid>]", ...), and its id text. */
	TFunction<FString(int32 Player)> HostAddressOf;
	TFunction<FString(int32 Player)> HostIdOf;
	/** The player who owns the match's lobby now (INDEX_NONE: none of them). */
	TFunction<int32()> LobbyOwner;
	/** For a failing assertion. */
	TFunction<std::string()> Describe;
};

namespace MainRoadArena
{
	/**
	 * The road from a started match on: every player reaches the host over the driver, the match
	 * plays, holds still until every client has the host's last snapshot, the host crashes, and
	 * the successor carries on with that state while the others return to it over the driver.
	 */
	void CrashHostAndCarryOn(const FMainRoadMatch& Match);

	/**
	 * From a started match of six on: the network splits as the host crashes, so the first and
	 * the second successor both host the new epoch, one with a single player and one with two;
	 * once it heals, the weaker yields, its players move to the stronger, and the lobby's owner
	 * ends on the stronger.
	 */
	void SplitBrainAfterTheHostIsLost(const FMainRoadMatch& Match);

	/**
	 * From a started match on: one client's link to the healthy host drops; the host is still in
	 * the lobby, so the client rejoins it over the driver at the address its own URL names, and the
	 * match goes on under the same host at the same epoch.
	 */
	void AClientWhoseLinkDropsRejoinsItsHost(const FMainRoadMatch& Match);

	UWorld* CurrentWorld();
	UHostMigrationSubsystem* Subsystem();
	/** The Arena as the current process's world has it (the game mode's counters only on a server). */
	FMainRoadArenaState Read();
	/** Stops the host's match from changing (the game mode, the points and the pads no longer tick). */
	void HoldMatch();
	/** Whether the client applied the host's current snapshot (the same sequence and state hash). */
	bool HoldsHostSnapshot(FSimProcess& Host, FSimProcess& Client);
}
