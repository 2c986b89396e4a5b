// What of the example game's Arena a host migration must carry, read from one process's world,
// and a way to hold the host's match still so its last delivered snapshot is its current state.
#pragma once

#include "CoreMinimal.h"
#include "SimProcess.h"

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

namespace MainRoadArena
{
	UWorld* CurrentWorld();
	UHostMigrationSubsystem* Subsystem();
	/** The Arena as the current process's world has it (the game mode's counters only on a server). */
	FMainRoadArenaState Read();
	/** Stops the host's match from changing (the game mode, the points and the pads no longer tick). */
	void HoldMatch();
	/** Whether the client applied the host's current snapshot (the same sequence and state hash). */
	bool HoldsHostSnapshot(FSimProcess& Host, FSimProcess& Client);
}
