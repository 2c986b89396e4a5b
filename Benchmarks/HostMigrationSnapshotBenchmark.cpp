// What the host spends on a full snapshot every interval, and the client on reading one: capture,
// hashing, encoding, compressing, and inflating plus decoding. The host pass reports its time over
// zlib's time for the same encoded bytes, measured in the same run (goal: at most 1.0: the system
// captures, hashes, encodes and compresses a match in no more time than zlib alone needs to
// compress it), and over the engine's compression service alone on those bytes (goal: at most
// 1.3: what the pass adds to the compressor it calls). zlib here is the fixed yardstick, called
// directly, whatever codec the engine's compression service uses. Run with
// --benchmark_repetitions=5 (or more): the README shows medians.
#include "HostMigrationBenchmarkMatch.h"
#include "HostMigrationCaptureWorld.h"
#include "Misc/Compression.h"

#include <libdeflate.h>
#include <zlib.h>

namespace
{
	using namespace HostMigrationBenchmark;

	/** zlib alone over bytes, at the level the engine's compression service uses. */
	int32 ZlibCompress(const TArray<uint8>& Bytes, TArray<uint8>& Out)
	{
		uLongf Size = compressBound((uLong)Bytes.Num());
		Out.SetNumUninitialized((int32)Size);
		compress2(Out.GetData(), &Size, Bytes.GetData(), (uLong)Bytes.Num(), Z_DEFAULT_COMPRESSION);
		return (int32)Size;
	}

	void SetMatchCounters(benchmark::State& State, const FHostMigrationSnapshot& Match)
	{
		State.SetItemsProcessed(State.iterations() * Match.Actors.Num());
		State.counters["actors"] = (double)Match.Actors.Num();
	}

	void BM_HashSnapshot(benchmark::State& State)
	{
		const FHostMigrationSnapshot Match = MakeMatch((int32)State.range(0), (int32)State.range(1));
		FHostMigrationStateHashes Hashes;
		for (auto _ : State)
		{
			HostMigration::HashSnapshot(Match, Hashes);
			benchmark::DoNotOptimize(Hashes.StateHash);
		}
		SetMatchCounters(State, Match);
	}

	void BM_EncodeSnapshot(benchmark::State& State)
	{
		const FHostMigrationSnapshot Match = MakeMatch((int32)State.range(0), (int32)State.range(1));
		TArray<uint8> Bytes;
		for (auto _ : State)
		{
			HostMigration::EncodeSnapshot(Match, Bytes);
			benchmark::DoNotOptimize(Bytes.GetData());
		}
		SetMatchCounters(State, Match);
		State.counters["bytes"] = (double)Bytes.Num();
		State.SetBytesProcessed(State.iterations() * Bytes.Num());
	}

	void BM_CompressSnapshot(benchmark::State& State)
	{
		const FHostMigrationSnapshot Match = MakeMatch((int32)State.range(0), (int32)State.range(1));
		TArray<uint8> Compressed;
		int32 UncompressedSize = 0;
		for (auto _ : State)
		{
			HostMigration::CompressSnapshot(Match, Compressed, UncompressedSize);
			benchmark::DoNotOptimize(Compressed.GetData());
		}
		SetMatchCounters(State, Match);
		State.counters["bytes"] = (double)UncompressedSize;
		State.counters["compressed"] = (double)Compressed.Num();
	}

	/** The host's encode, hash and compress in one walk (CompressAndHashSnapshot). */
	void BM_CompressAndHashSnapshot(benchmark::State& State)
	{
		const FHostMigrationSnapshot Match = MakeMatch((int32)State.range(0), (int32)State.range(1));
		TArray<uint8> Compressed;
		int32 UncompressedSize = 0;
		FHostMigrationStateHashes Hashes;
		for (auto _ : State)
		{
			HostMigration::CompressAndHashSnapshot(Match, Compressed, UncompressedSize, Hashes);
			benchmark::DoNotOptimize(Hashes.StateHash);
		}
		SetMatchCounters(State, Match);
	}

	void BM_DecompressAndDecodeSnapshot(benchmark::State& State)
	{
		const FHostMigrationSnapshot Match = MakeMatch((int32)State.range(0), (int32)State.range(1));
		TArray<uint8> Compressed;
		int32 UncompressedSize = 0;
		HostMigration::CompressSnapshot(Match, Compressed, UncompressedSize);
		for (auto _ : State)
		{
			FHostMigrationSnapshot Read;
			const bool bDecoded = HostMigration::DecompressSnapshot(Compressed, UncompressedSize, Read);
			benchmark::DoNotOptimize(bDecoded);
		}
		SetMatchCounters(State, Match);
	}

	/**
	 * Capture alone: the world's migratable actors into the snapshot of the last capture, as the
	 * host's send pass keeps one and captures into it every interval.
	 */
	void BM_CaptureSnapshot(benchmark::State& State)
	{
		FCaptureWorld Host((int32)State.range(0), (int32)State.range(1));
		FHostMigrationSnapshot Snapshot;
		// A running host has captured before: the timed captures write over a kept snapshot.
		Host.Subsystem()->BuildSnapshot(Host.World(), Snapshot);
		for (auto _ : State)
		{
			Host.Subsystem()->BuildSnapshot(Host.World(), Snapshot);
			benchmark::DoNotOptimize(Snapshot.Actors.Num());
		}
		SetMatchCounters(State, Snapshot);
	}

	/** The engine's compression service alone over bytes, into a buffer kept at its bound. */
	int32 ServiceCompress(const TArray<uint8>& Bytes, TArray<uint8>& Out)
	{
		const int32 Bound = FCompression::CompressMemoryBound(NAME_Zlib, Bytes.Num());
		if (Out.Num() < Bound)
		{
			Out.SetNumUninitialized(Bound);
		}
		int32 Size = Out.Num();
		return FCompression::CompressMemory(NAME_Zlib, Out.GetData(), Size, Bytes.GetData(), Bytes.Num(), COMPRESS_NoFlags) ? Size : 0;
	}

	/**
	 * The host's whole pass every interval: capture the world, then encode, compress and index the
	 * snapshot's hashes (the next delta base) in one walk of its records; against the compression
	 * service alone and zlib alone over the same encoded bytes, each timed in the same iterations.
	 * The snapshot, the hash index and the payload are kept from one pass to the next and written
	 * over, as the subsystem's send pass keeps them.
	 */
	void BM_HostPass(benchmark::State& State)
	{
		FCaptureWorld Host((int32)State.range(0), (int32)State.range(1));
		FHostMigrationStateHashes Hashes;
		TArray<uint8> Compressed;
		TArray<uint8> Encoded;
		TArray<uint8> ServiceOut;
		TArray<uint8> ZlibOut;
		int32 UncompressedSize = 0;
		FHostMigrationSnapshot Snapshot;
		double CaptureSeconds = 0.0;
		double PackSeconds = 0.0;
		double ServiceSeconds = 0.0;
		double ZlibSeconds = 0.0;
		// A running host has passed before: the timed passes write over what the last one kept
		// (a large match runs only a few iterations, which would otherwise time the first pass).
		Host.Subsystem()->BuildSnapshot(Host.World(), Snapshot);
		HostMigration::CompressAndHashSnapshot(Snapshot, Compressed, UncompressedSize, Hashes);
		for (auto _ : State)
		{
			const double Start = Now();
			Host.Subsystem()->BuildSnapshot(Host.World(), Snapshot);
			const double Captured = Now();
			HostMigration::CompressAndHashSnapshot(Snapshot, Compressed, UncompressedSize, Hashes);
			const double PassEnd = Now();
			HostMigration::EncodeSnapshot(Snapshot, Encoded);
			const double ServiceStart = Now();
			benchmark::DoNotOptimize(ServiceCompress(Encoded, ServiceOut));
			const double ZlibStart = Now();
			benchmark::DoNotOptimize(ZlibCompress(Encoded, ZlibOut));
			ZlibSeconds += Now() - ZlibStart;
			ServiceSeconds += ZlibStart - ServiceStart;
			CaptureSeconds += Captured - Start;
			PackSeconds += PassEnd - Captured;
		}
		SetMatchCounters(State, Snapshot);
		auto Over = [](double Seconds, double Yardstick) { return Yardstick > 0.0 ? Seconds / Yardstick : 0.0; };
		State.counters["PassOverZlib"] = Over(CaptureSeconds + PackSeconds, ZlibSeconds);
		// The pass over the compressor it calls: what capture, encoding and hashing add to it.
		State.counters["PassOverCompressor"] = Over(CaptureSeconds + PackSeconds, ServiceSeconds);
		// The pass's two parts over the same zlib time: capture, and encode + hash + compress.
		State.counters["CaptureOverZlib"] = Over(CaptureSeconds, ZlibSeconds);
		State.counters["PackOverZlib"] = Over(PackSeconds, ZlibSeconds);
		// The pass and the yardsticks in milliseconds per iteration (the iteration's own time also
		// holds the yardsticks' encode and compression), and the pass per actor in microseconds.
		const double Iterations = State.iterations() > 0 ? (double)State.iterations() : 1.0;
		State.counters["PassMs"] = (CaptureSeconds + PackSeconds) * 1e3 / Iterations;
		State.counters["CompressorMs"] = ServiceSeconds * 1e3 / Iterations;
		State.counters["ZlibMs"] = ZlibSeconds * 1e3 / Iterations;
		State.counters["PassUsPerActor"] = Snapshot.Actors.Num() > 0 ? (CaptureSeconds + PackSeconds) * 1e6 / Iterations / Snapshot.Actors.Num() : 0.0;
		State.counters["bytes"] = (double)UncompressedSize;
		State.counters["compressed"] = (double)Compressed.Num();
	}

	void BM_ZlibAlone(benchmark::State& State)
	{
		const FHostMigrationSnapshot Match = MakeMatch((int32)State.range(0), (int32)State.range(1));
		TArray<uint8> Encoded;
		TArray<uint8> Out;
		HostMigration::EncodeSnapshot(Match, Encoded);
		int32 Size = 0;
		for (auto _ : State)
		{
			Size = ZlibCompress(Encoded, Out);
			benchmark::DoNotOptimize(Size);
		}
		SetMatchCounters(State, Match);
		State.counters["compressed"] = (double)Size;
	}

	/**
	 * The codec on the bytes the pass really sends: a captured world's encoded snapshot, compressed
	 * by libdeflate in the same zlib format at a level (third argument), against zlib at its
	 * default level timed in the same iterations.
	 */
	void BM_LibdeflateAgainstZlib(benchmark::State& State)
	{
		TArray<uint8> Encoded;
		{
			FCaptureWorld Host((int32)State.range(0), (int32)State.range(1));
			FHostMigrationSnapshot Snapshot;
			Host.Subsystem()->BuildSnapshot(Host.World(), Snapshot);
			HostMigration::EncodeSnapshot(Snapshot, Encoded);
		}
		libdeflate_compressor* Compressor = libdeflate_alloc_compressor((int)State.range(2));
		TArray<uint8> Out;
		Out.SetNumUninitialized((int32)libdeflate_zlib_compress_bound(Compressor, (size_t)Encoded.Num()));
		TArray<uint8> ZlibOut;
		size_t Size = 0;
		int32 ZlibSize = 0;
		double Seconds = 0.0;
		double ZlibSeconds = 0.0;
		for (auto _ : State)
		{
			const double Start = Now();
			Size = libdeflate_zlib_compress(Compressor, Encoded.GetData(), (size_t)Encoded.Num(), Out.GetData(), (size_t)Out.Num());
			const double Middle = Now();
			ZlibSize = ZlibCompress(Encoded, ZlibOut);
			ZlibSeconds += Now() - Middle;
			Seconds += Middle - Start;
			benchmark::DoNotOptimize(Size);
		}
		libdeflate_free_compressor(Compressor);
		State.counters["bytes"] = (double)Encoded.Num();
		State.counters["compressed"] = (double)Size;
		State.counters["ZlibCompressed"] = (double)ZlibSize;
		State.counters["TimeOverZlib"] = ZlibSeconds > 0.0 ? Seconds / ZlibSeconds : 0.0;
		State.counters["SizeOverZlib"] = ZlibSize > 0 ? (double)Size / (double)ZlibSize : 0.0;
	}

	void CodecSizes(benchmark::internal::Benchmark* Bench)
	{
		for (int64_t Actors : { 100, 1000, 10000, 50000 })
		{
			for (int64_t StateBytes : { 0, 64, 512 })
			{
				for (int64_t Level : { 1, 3, 4, 5, 6 })
				{
					Bench->Args({ Actors, StateBytes, Level });
				}
			}
		}
	}

	/** The match sizes and a large match, for the passes over a captured world. */
	void CaptureSizes(benchmark::internal::Benchmark* Bench)
	{
		for (int64_t Actors : { 100, 1000, 10000, 50000 })
		{
			for (int64_t StateBytes : { 0, 64, 512 })
			{
				Bench->Args({ Actors, StateBytes });
			}
		}
	}
}

BENCHMARK(BM_HashSnapshot)->Apply(MatchSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeSnapshot)->Apply(MatchSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompressSnapshot)->Apply(MatchSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompressAndHashSnapshot)->Apply(MatchSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecompressAndDecodeSnapshot)->Apply(MatchSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibAlone)->Apply(MatchSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibdeflateAgainstZlib)->Apply(CodecSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureSnapshot)->Apply(CaptureSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostPass)->Apply(CaptureSizes)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
