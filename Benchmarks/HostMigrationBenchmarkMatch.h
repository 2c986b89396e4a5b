// The matches the host-migration benchmarks measure: N actors with a given number of bytes of own
// state each, made from a fixed seed so every run measures the same bytes.
#pragma once

#include "HostMigrationRecordFactory.h"
#include "HostMigrationSerializer.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace HostMigrationBenchmark
{
	/** N = 100, 1,000, 10,000 actors times 0, 64, 512 bytes of own state. */
	inline void MatchSizes(benchmark::internal::Benchmark* Bench)
	{
		for (int64_t Actors : { 100, 1000, 10000 })
		{
			for (int64_t StateBytes : { 0, 64, 512 })
			{
				Bench->Args({ Actors, StateBytes });
			}
		}
	}

	/** The match sizes times 0, 1, 10 and 100 % of the actors changed. */
	inline void DeltaSizes(benchmark::internal::Benchmark* Bench)
	{
		for (int64_t Actors : { 100, 1000, 10000 })
		{
			for (int64_t StateBytes : { 0, 64, 512 })
			{
				for (int64_t Percent : { 0, 1, 10, 100 })
				{
					Bench->Args({ Actors, StateBytes, Percent });
				}
			}
		}
	}

	inline FHostMigrationSnapshot MakeMatch(int32 Actors, int32 StateBytes)
	{
		FRandomStream Random(Actors * 1000 + StateBytes);
		return HostMigrationTest::MakeSnapshot(Random, Actors, StateBytes, 16, 4);
	}

	/** The match after Percent % of its actors moved and changed state. */
	inline FHostMigrationSnapshot ChangeMatch(const FHostMigrationSnapshot& Base, int32 Percent)
	{
		FRandomStream Random(Percent + 7);
		FHostMigrationSnapshot Newer = Base;
		HostMigrationTest::ChangeActors(Random, Newer, (int32)(((int64)Base.Actors.Num() * Percent) / 100));
		Newer.WorldTime += 3.0;
		return Newer;
	}

	inline FHostMigrationStateHashes HashesOf(const FHostMigrationSnapshot& Snapshot)
	{
		FHostMigrationStateHashes Hashes;
		HostMigration::HashSnapshot(Snapshot, Hashes);
		return Hashes;
	}

	/** Seconds of a steady clock, for ratios reported beside the measured time. */
	inline double Now()
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
	}
}
