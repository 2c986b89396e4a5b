// FSimRandom: the simulation's only source of randomness, a PCG32 generator seeded from the run's
// seed. Services and processes take named streams (Fork) so that adding a new user of randomness
// does not shift the numbers every other user draws.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

class FSimRandom
{
public:
	explicit FSimRandom(uint64 InSeed = 0, uint64 InStream = 0);

	uint64 GetSeed() const { return Seed; }

	uint32 NextUInt32();
	uint64 NextUInt64();
	/** Uniform in [0, Range); 0 when Range is 0. */
	uint32 RandHelper(uint32 Range);
	/** Uniform in [Min, Max] (inclusive); Min when Max < Min. */
	int32 RandRange(int32 Min, int32 Max);
	/** Uniform in [0, 1). */
	double FRand();
	/** Uniform in [Min, Max). */
	double FRandRange(double Min, double Max);
	/** True with the given probability. */
	bool Chance(double Probability);

	/** An independent stream for one user, fixed by the seed and the name alone (not by draws made so far). */
	FSimRandom Fork(const FString& StreamName) const;

	/** SplitMix64 step: spreads related seeds far apart. */
	static uint64 Mix(uint64 Value);
	/** A stable hash of a name, ignoring case (the same in every run and on every machine). */
	static uint64 HashName(const FString& Name);

private:
	uint64 Seed;
	uint64 Stream;
	uint64 State = 0;
	uint64 Increment = 1;
};
