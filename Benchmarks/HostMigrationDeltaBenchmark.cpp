// Deltas at 0, 1, 10 and 100 % changed actors: building one from two hash indexes, compressing it,
// and applying it on the client. Reported beside the times: the compressed delta's size over the
// compressed full snapshot (goal at 1 %: under 0.05), bytes per changed actor, and, in the
// linearity benchmarks, the per-record time at 10,000 actors over that at 1,000 (goal: at most 1.5).
// Run with --benchmark_repetitions=3 (or more): the README shows medians.
#include "HostMigrationBenchmarkMatch.h"

namespace
{
	using namespace HostMigrationBenchmark;

	struct FDeltaCase
	{
		FHostMigrationSnapshot Base;
		FHostMigrationSnapshot Newer;
		FHostMigrationStateHashes BaseHashes;
		FHostMigrationStateHashes NewHashes;
		FHostMigrationDelta Delta;
		int32 Changed = 0;

		FDeltaCase(int32 Actors, int32 StateBytes, int32 Percent)
			: Base(MakeMatch(Actors, StateBytes))
			, Newer(ChangeMatch(Base, Percent))
			, BaseHashes(HashesOf(Base))
			, NewHashes(HashesOf(Newer))
		{
			HostMigration::BuildDelta(Newer, NewHashes, BaseHashes, Delta);
			Changed = Delta.ChangedActors.Num();
		}
	};

	void BM_BuildDelta(benchmark::State& State)
	{
		const FDeltaCase Case((int32)State.range(0), (int32)State.range(1), (int32)State.range(2));
		FHostMigrationDelta Delta;
		for (auto _ : State)
		{
			HostMigration::BuildDelta(Case.Newer, Case.NewHashes, Case.BaseHashes, Delta);
			benchmark::DoNotOptimize(Delta.StateHash);
		}
		State.SetItemsProcessed(State.iterations() * Case.Newer.Actors.Num());
		State.counters["changed"] = (double)Case.Changed;
	}

	void BM_CompressDelta(benchmark::State& State)
	{
		const FDeltaCase Case((int32)State.range(0), (int32)State.range(1), (int32)State.range(2));
		TArray<uint8> Compressed;
		int32 UncompressedSize = 0;
		for (auto _ : State)
		{
			HostMigration::CompressDelta(Case.Delta, Compressed, UncompressedSize);
			benchmark::DoNotOptimize(Compressed.GetData());
		}
		TArray<uint8> Full;
		int32 FullSize = 0;
		HostMigration::CompressSnapshot(Case.Newer, Full, FullSize);
		State.counters["changed"] = (double)Case.Changed;
		State.counters["compressed"] = (double)Compressed.Num();
		State.counters["DeltaOverFull"] = Full.Num() > 0 ? (double)Compressed.Num() / (double)Full.Num() : 0.0;
		State.counters["BytesPerChangedActor"] = Case.Changed > 0 ? (double)Compressed.Num() / (double)Case.Changed : 0.0;
	}

	void BM_ApplyDelta(benchmark::State& State)
	{
		const FDeltaCase Case((int32)State.range(0), (int32)State.range(1), (int32)State.range(2));
		for (auto _ : State)
		{
			State.PauseTiming();
			FHostMigrationSnapshot Client = Case.Base;
			FHostMigrationStateHashes ClientHashes = Case.BaseHashes;
			State.ResumeTiming();
			const bool bApplied = HostMigration::ApplyDelta(Client, ClientHashes, Case.Delta);
			benchmark::DoNotOptimize(bApplied);
		}
		State.SetItemsProcessed(State.iterations() * Case.Base.Actors.Num());
		State.counters["changed"] = (double)Case.Changed;
	}

	/**
	 * Writes over more memory than the caches hold. A host builds one delta per interval with a
	 * frame of game code in between, so its records are never still cached; without this the small
	 * match, run ten times in a row, would be timed from cache and the large one from memory, and
	 * the ratio would measure the cache size instead of the work per record.
	 */
	void EvictCaches()
	{
		static TArray<uint8> Sweep;
		if (Sweep.IsEmpty())
		{
			Sweep.SetNumZeroed(96 * 1024 * 1024);
		}
		for (int32 Offset = 0; Offset < Sweep.Num(); Offset += 64)
		{
			Sweep[Offset] = (uint8)(Sweep[Offset] + 1);
		}
		benchmark::ClobberMemory();
	}

	/** Seconds per record of one delta operation at a size, averaged over Repeats runs, each from cold caches. */
	template<typename FOperation>
	double SecondsPerRecord(FDeltaCase& Case, int32 Repeats, FOperation&& Operation)
	{
		double Seconds = 0.0;
		for (int32 Run = 0; Run < Repeats; ++Run)
		{
			EvictCaches();
			Seconds += Operation(Case);
		}
		return Seconds / Repeats / Case.Base.Actors.Num();
	}

	/** As a host does, every build of a case goes into the one delta it keeps. */
	double TimeBuild(FDeltaCase& Case)
	{
		FHostMigrationDelta& Delta = Case.Delta;
		const double Start = Now();
		HostMigration::BuildDelta(Case.Newer, Case.NewHashes, Case.BaseHashes, Delta);
		const double Seconds = Now() - Start;
		benchmark::DoNotOptimize(Delta.StateHash);
		return Seconds;
	}

	double TimeApply(const FDeltaCase& Case)
	{
		FHostMigrationSnapshot Client = Case.Base;
		FHostMigrationStateHashes ClientHashes = Case.BaseHashes;
		EvictCaches();
		const double Start = Now();
		const bool bApplied = HostMigration::ApplyDelta(Client, ClientHashes, Case.Delta);
		const double Seconds = Now() - Start;
		benchmark::DoNotOptimize(bApplied);
		return Seconds;
	}

	/** Per-record time at 10,000 actors over that at 1,000, same state size and share changed. */
	template<typename FOperation>
	void Linearity(benchmark::State& State, FOperation&& Operation)
	{
		FDeltaCase Small(1000, (int32)State.range(0), (int32)State.range(1));
		FDeltaCase Large(10000, (int32)State.range(0), (int32)State.range(1));
		double SmallSeconds = 0.0;
		double LargeSeconds = 0.0;
		for (auto _ : State)
		{
			SmallSeconds += SecondsPerRecord(Small, 10, Operation);
			LargeSeconds += SecondsPerRecord(Large, 1, Operation);
		}
		State.counters["PerRecord10kOver1k"] = SmallSeconds > 0.0 ? LargeSeconds / SmallSeconds : 0.0;
	}

	void BM_BuildDeltaLinearity(benchmark::State& State) { Linearity(State, TimeBuild); }
	void BM_ApplyDeltaLinearity(benchmark::State& State) { Linearity(State, TimeApply); }

	void LinearitySizes(benchmark::internal::Benchmark* Bench)
	{
		for (int64_t StateBytes : { 0, 64, 512 })
		{
			for (int64_t Percent : { 1, 10, 100 })
			{
				Bench->Args({ StateBytes, Percent });
			}
		}
	}
}

BENCHMARK(BM_BuildDelta)->Apply(DeltaSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompressDelta)->Apply(DeltaSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyDelta)->Apply(DeltaSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildDeltaLinearity)->Apply(LinearitySizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyDeltaLinearity)->Apply(LinearitySizes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
