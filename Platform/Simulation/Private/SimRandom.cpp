/*
 * Produces repeatable random numbers with the PCG32 generator, set up through SplitMix64 mixing.
 * Every draw comes down to NextUInt32, so the order of calls decides the values.
 */
#include "SimRandom.h"

#include "Misc/CString.h"

FSimRandom::FSimRandom(uint64 InSeed, uint64 InStream)
	: Seed(InSeed)
	, Stream(InStream)
{
	// The increment must be odd for the full period of 2^64, which the low bit ensures for each
	// stream.
	Increment = (Mix(InStream ^ 0xda3e39cb94b95bdbull) << 1) | 1u;
	State = 0;
	NextUInt32();
	State += Mix(InSeed);
	NextUInt32();
}

uint64 FSimRandom::Mix(uint64 Value)
{
	uint64 Z = Value + 0x9e3779b97f4a7c15ull;
	Z = (Z ^ (Z >> 30)) * 0xbf58476d1ce4e5b9ull;
	Z = (Z ^ (Z >> 27)) * 0x94d049bb133111ebull;
	return Z ^ (Z >> 31);
}

uint64 FSimRandom::HashName(const FString& Name)
{
	// FNV-1a over the lower-cased bytes.
	uint64 Hash = 0xcbf29ce484222325ull;
	for (TCHAR C : Name.ToStdString())
	{
		Hash ^= (uint8)FChar::ToLower(C);
		Hash *= 0x100000001b3ull;
	}
	return Hash;
}

uint32 FSimRandom::NextUInt32()
{
	const uint64 Old = State;
	State = Old * 6364136223846793005ull + Increment;
	const uint32 XorShifted = (uint32)(((Old >> 18u) ^ Old) >> 27u);
	const uint32 Rot = (uint32)(Old >> 59u);
	return (XorShifted >> Rot) | (XorShifted << ((0u - Rot) & 31u));
}

uint64 FSimRandom::NextUInt64()
{
	const uint64 High = NextUInt32();
	return (High << 32) | NextUInt32();
}

uint32 FSimRandom::RandHelper(uint32 Range)
{
	if (Range == 0) { return 0; }
	// Rejection keeps every value equally likely.
	const uint32 Threshold = (0u - Range) % Range;
	// For Range 6 the threshold is 4, so 0 to 3 are drawn again and the remaining 4294967292
	// values split evenly over six results.
	for (;;)
	{
		const uint32 Value = NextUInt32();
		if (Value >= Threshold) { return Value % Range; }
	}
}

int32 FSimRandom::RandRange(int32 Min, int32 Max)
{
	if (Max <= Min) { return Min; }
	const uint64 Span = (uint64)((int64)Max - (int64)Min) + 1;
	// The full int32 range has a span of 2^32, which would become 0 as a uint32; a raw draw covers
	// it.
	const uint64 Offset = Span > 0xffffffffull ? NextUInt32() : RandHelper((uint32)Span);
	return (int32)((int64)Min + (int64)Offset);
}

double FSimRandom::FRand()
{
	// The top 53 bits over 2^53 give a value from 0 up to, but not including, 1.
	return (double)(NextUInt64() >> 11) * (1.0 / 9007199254740992.0);
}

double FSimRandom::FRandRange(double Min, double Max)
{
	return Max <= Min ? Min : Min + (Max - Min) * FRand();
}

bool FSimRandom::Chance(double Probability)
{
	return Probability > 0.0 && FRand() < Probability;
}

FSimRandom FSimRandom::Fork(const FString& StreamName) const
{
	const uint64 NameHash = HashName(StreamName);
	// State is left out, so a fork does not depend on how many numbers were drawn before.
	return FSimRandom(Mix(Seed ^ NameHash), Mix(Stream + NameHash));
}
