/*
 * Serves program-wide random numbers from one mutex-guarded FRandomStream, which the FGlobalRandom
 * and FMath functions share. A draw by one caller moves the sequence for the others, so a seed
 * repeats results only when the draws come in the same order. The stream starts at seed 0 until
 * SetSeed is called.
 */
#include "Math/RandomStream.h"

#include "Containers/UnrealString.h"

#include <mutex>

namespace
{
	struct FGlobalRandomState
	{
		std::mutex Mutex;
		FRandomStream Stream{ 0 };
	};

	FGlobalRandomState& GetGlobalState()
	{
		static FGlobalRandomState State;
		return State;
	}
}

void FRandomStream::GenerateNewSeed()
{
	// Takes the seed from the global stream, which moves on by one draw.
	Initialize((int32)FGlobalRandom::GetUnsignedInt());
}

FString FRandomStream::ToString() const
{
	return FString::Printf(TEXT("FRandomStream(InitialSeed=%d, Seed=%u)"), InitialSeed, Seed);
}

void FGlobalRandom::SetSeed(int32 Seed)
{
	FGlobalRandomState& State = GetGlobalState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	State.Stream.Initialize(Seed);
}

int32 FGlobalRandom::GetSeed()
{
	FGlobalRandomState& State = GetGlobalState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	return State.Stream.GetInitialSeed();
}

uint32 FGlobalRandom::GetUnsignedInt()
{
	FGlobalRandomState& State = GetGlobalState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	return State.Stream.GetUnsignedInt();
}

float FGlobalRandom::GetFraction()
{
	FGlobalRandomState& State = GetGlobalState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	return State.Stream.GetFraction();
}

double FGlobalRandom::GetFractionDouble()
{
	FGlobalRandomState& State = GetGlobalState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	return State.Stream.GetFractionDouble();
}

int32 FGlobalRandom::RandRange(int32 Min, int32 Max)
{
	FGlobalRandomState& State = GetGlobalState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	return State.Stream.RandRange(Min, Max);
}

int32 FMath::Rand()
{
	return (int32)(FGlobalRandom::GetUnsignedInt() & (uint32)RAND_MAX_VALUE);
}

void FMath::RandInit(int32 Seed)
{
	FGlobalRandom::SetSeed(Seed);
}

void FMath::SRandInit(int32 Seed)
{
	FGlobalRandom::SetSeed(Seed);
}

int32 FMath::GetRandSeed()
{
	return FGlobalRandom::GetSeed();
}

float FMath::SRand()
{
	return FGlobalRandom::GetFraction();
}

float FMath::FRand()
{
	return FGlobalRandom::GetFraction();
}

int32 FMath::RandRange(int32 Min, int32 Max)
{
	return FGlobalRandom::RandRange(Min, Max);
}

int64 FMath::RandRange(int64 Min, int64 Max)
{
	// An empty or single-value range returns Min without drawing, so the global sequence does not
	// move.
	if (Max <= Min)
	{
		return Min;
	}
	// Unsigned arithmetic wraps where signed would overflow: Min = -1 and Max = 1 gives 3.
	const uint64 Range = (uint64)Max - (uint64)Min + 1;
	// Two statements, so the draw order does not depend on the compiler.
	const uint64 High = FGlobalRandom::GetUnsignedInt();
	const uint64 Low = FGlobalRandom::GetUnsignedInt();
	const uint64 Bits = (High << 32) | Low;
	// Range == 0 means the full 64-bit span, where every value is fair.
	const uint64 Offset = Range == 0 ? Bits : (uint64)(((unsigned __int128)Bits * Range) >> 64);
	// Offset is the top half of a 128-bit product, so it stays below a non-zero Range: with Range
	// 3 and Bits at half its span, 1.5 is cut to 1.
	return (int64)((uint64)Min + Offset);
}

int32 FMath::RandHelper(int32 A)
{
	// Gives 0 to A - 1, and 0 when A is zero or negative.
	return A > 0 ? RandRange(0, A - 1) : 0;
}
