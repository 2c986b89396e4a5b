// FRandomStream: a small deterministic generator that carries its own seed, so that a sequence
// can be replayed from the seed alone. FGlobalRandom is the one seeded source of the run behind
// FMath's random helpers and FGuid::NewGuid.
#pragma once

#include "CoreTypes.h"
#include "Math/UnrealMathUtility.h"

class FString;

struct CORE_API FRandomStream
{
	FRandomStream() : InitialSeed(0), Seed(0) {}
	explicit FRandomStream(int32 InSeed) { Initialize(InSeed); }

	void Initialize(int32 InSeed)
	{
		InitialSeed = InSeed;
		Seed = (uint32)InSeed;
	}
	/** Restarts the sequence from the initial seed. */
	void Reset() const { Seed = (uint32)InitialSeed; }
	int32 GetInitialSeed() const { return InitialSeed; }
	int32 GetCurrentSeed() const { return (int32)Seed; }
	/** Seeds from the run's global source. */
	void GenerateNewSeed();

	/** The next 32 random bits. */
	uint32 GetUnsignedInt() const
	{
		MutateSeed();
		// The LCG's low bits are weak; a finaliser spreads the high bits over all 32.
		uint32 X = Seed;
		X ^= X >> 16;
		X *= 0x7feb352dU;
		X ^= X >> 15;
		X *= 0x846ca68bU;
		X ^= X >> 16;
		return X;
	}
	/** A fraction in [0, 1). */
	float GetFraction() const
	{
		// 24 bits fill a float's mantissa exactly, so the result is never rounded up to 1.
		return (float)(GetUnsignedInt() >> 8) * (1.0f / 16777216.0f);
	}
	/** A fraction in [0, 1) with double precision. */
	double GetFractionDouble() const
	{
		const uint64 High = GetUnsignedInt() >> 5;
		const uint64 Low = GetUnsignedInt() >> 6;
		return (double)((High << 26) | Low) * (1.0 / 9007199254740992.0);
	}
	float FRand() const { return GetFraction(); }
	/** An integer in [0, A) (0 when A <= 0). */
	int32 RandHelper(int32 A) const
	{
		return A > 0 ? (int32)(((uint64)GetUnsignedInt() * (uint64)A) >> 32) : 0;
	}
	/** An integer in [Min, Max] (Min when Max <= Min). */
	int32 RandRange(int32 Min, int32 Max) const
	{
		if (Max <= Min)
		{
			return Min;
		}
		// Scaling 32 random bits by the range keeps the result below it without a division.
		const uint64 Range = (uint64)((int64)Max - (int64)Min) + 1;
		return (int32)((int64)Min + (int64)(((uint64)GetUnsignedInt() * Range) >> 32));
	}
	float FRandRange(float InMin, float InMax) const { return InMin + (InMax - InMin) * GetFraction(); }
	double FRandRange(double InMin, double InMax) const { return InMin + (InMax - InMin) * GetFractionDouble(); }
	bool RandBool() const { return (GetUnsignedInt() & 0x80000000U) != 0; }

	FString ToString() const;

private:
	void MutateSeed() const { Seed = Seed * 196314165U + 907633515U; }

	int32 InitialSeed;
	mutable uint32 Seed;
};

/**
 * The run's one seeded random source. The simulation calls SetSeed once at the start of a run
 * (and prints the seed); everything random in the stand-in (FMath::Rand/FRand/SRand/RandRange,
 * FGuid::NewGuid, FRandomStream::GenerateNewSeed) draws from it in call order, so the same seed
 * and the same steps give the same values. Without a SetSeed the seed is 0. It is one source for
 * the whole test binary (not one per simulated process), so two processes never draw the same
 * sequence. Calls are serialised by a lock.
 */
struct CORE_API FGlobalRandom
{
	static void SetSeed(int32 Seed);
	static int32 GetSeed();
	/** The next 32 random bits. */
	static uint32 GetUnsignedInt();
	/** A fraction in [0, 1). */
	static float GetFraction();
	static double GetFractionDouble();
	static int32 RandRange(int32 Min, int32 Max);
};
