// What the host spends on a full snapshot every interval, and the client on reading one: capture,
// hashing, encoding, compressing, and inflating plus decoding. The host pass reports its time over
// zlib's time for the same encoded bytes, measured in the same run (goal: at most 1.0: the system
// captures, hashes, encodes and compresses a match in no more time than zlib alone needs to
// compress it). zlib here is the fixed yardstick, called directly, whatever codec the engine's
// compression service uses. Run with --benchmark_repetitions=3 (or more): the README shows medians.
#include "HostMigrationBenchmarkActor.h"
#include "HostMigrationBenchmarkMatch.h"
#include "HostMigrationSubsystem.h"
#include "Engine/EngineLoop.h"
#include "Engine/GameEngine.h"
#include "Engine/GameInstance.h"
#include "Engine/MapRegistry.h"
#include "Engine/World.h"
#include "Misc/ProcessContext.h"
#include <memory>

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

	/** A host process with a loaded map that places N benchmark actors of StateBytes own state each. */
	class FCaptureWorld
	{
	public:
		FCaptureWorld(int32 NumActors, int32 StateBytes)
			: Process(std::make_unique<FProcessContext>(TEXT("BenchmarkHost")))
			, Scope(*Process)
		{
			FMapDefinition Map;
			for (int32 Index = 0; Index < NumActors; ++Index)
			{
				FPlacedActorDefinition& Placed = Map.Actors.AddDefaulted_GetRef();
				Placed.Name = FName(*FString::Printf(TEXT("Crate_%d"), Index));
				Placed.Class = ABenchmarkMigratableActor::StaticClass();
				Placed.Transform = FTransform(FVector((double)Index, 0.0, 0.0));
				Placed.Configure = [StateBytes, Index](AActor& Actor)
				{
					TArray<uint8>& Payload = static_cast<ABenchmarkMigratableActor&>(Actor).Payload;
					Payload.SetNumUninitialized(StateBytes);
					for (int32 Byte = 0; Byte < StateBytes; ++Byte)
					{
						Payload[Byte] = (uint8)((Index * 31 + Byte * 7) & 0xFF);
					}
				};
			}
			FMapRegistry::Get().Register(MapPath, MoveTemp(Map));
			UGameEngine* Engine = FEngineLoop::Init(false);
			GameInstance = Engine ? Engine->GameInstance : nullptr;
			FString Error;
			if (GameInstance != nullptr)
			{
				Engine->LoadMap(*GameInstance->GetWorldContext(), FURL(MapPath), nullptr, Error);
			}
		}

		~FCaptureWorld()
		{
			FEngineLoop::Exit();
			FMapRegistry::Get().Unregister(MapPath);
		}

		UWorld* World() const { return GameInstance ? GameInstance->GetWorld() : nullptr; }
		UHostMigrationSubsystem* Subsystem() const { return GameInstance ? GameInstance->GetSubsystem<UHostMigrationSubsystem>() : nullptr; }

	private:
		const TCHAR* MapPath = TEXT("/Game/Maps/CaptureBenchmark");
		std::unique_ptr<FProcessContext> Process;
		FScopedProcessContext Scope;
		UGameInstance* GameInstance = nullptr;
	};

	/**
	 * Capture alone: the world's migratable actors into the snapshot of the last capture, as the
	 * host's send pass keeps one and captures into it every interval.
	 */
	void BM_CaptureSnapshot(benchmark::State& State)
	{
		FCaptureWorld Host((int32)State.range(0), (int32)State.range(1));
		FHostMigrationSnapshot Snapshot;
		for (auto _ : State)
		{
			Host.Subsystem()->BuildSnapshot(Host.World(), Snapshot);
			benchmark::DoNotOptimize(Snapshot.Actors.Num());
		}
		SetMatchCounters(State, Snapshot);
	}

	/**
	 * The host's whole pass every interval: capture the world, then encode, compress and index the
	 * snapshot's hashes (the next delta base) in one walk of its records; against zlib alone over
	 * the same encoded bytes, timed in the same iterations. The snapshot and the hash index are
	 * kept from one pass to the next and written over, as the subsystem's send pass keeps them.
	 */
	void BM_HostPass(benchmark::State& State)
	{
		FCaptureWorld Host((int32)State.range(0), (int32)State.range(1));
		FHostMigrationStateHashes Hashes;
		TArray<uint8> Compressed;
		TArray<uint8> Encoded;
		TArray<uint8> ZlibOut;
		int32 UncompressedSize = 0;
		FHostMigrationSnapshot Snapshot;
		double CaptureSeconds = 0.0;
		double PackSeconds = 0.0;
		double ZlibSeconds = 0.0;
		for (auto _ : State)
		{
			const double Start = Now();
			Host.Subsystem()->BuildSnapshot(Host.World(), Snapshot);
			const double Captured = Now();
			HostMigration::CompressAndHashSnapshot(Snapshot, Compressed, UncompressedSize, Hashes);
			const double PassEnd = Now();
			HostMigration::EncodeSnapshot(Snapshot, Encoded);
			const double ZlibStart = Now();
			benchmark::DoNotOptimize(ZlibCompress(Encoded, ZlibOut));
			ZlibSeconds += Now() - ZlibStart;
			CaptureSeconds += Captured - Start;
			PackSeconds += PassEnd - Captured;
		}
		SetMatchCounters(State, Snapshot);
		auto OverZlib = [ZlibSeconds](double Seconds) { return ZlibSeconds > 0.0 ? Seconds / ZlibSeconds : 0.0; };
		State.counters["PassOverZlib"] = OverZlib(CaptureSeconds + PackSeconds);
		// The pass's two parts over the same zlib time: capture, and encode + hash + compress.
		State.counters["CaptureOverZlib"] = OverZlib(CaptureSeconds);
		State.counters["PackOverZlib"] = OverZlib(PackSeconds);
		// The pass and zlib in milliseconds per iteration: the iteration's own time also holds the
		// yardstick's encode and compression.
		const double Iterations = State.iterations() > 0 ? (double)State.iterations() : 1.0;
		State.counters["PassMs"] = (CaptureSeconds + PackSeconds) * 1e3 / Iterations;
		State.counters["ZlibMs"] = ZlibSeconds * 1e3 / Iterations;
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
	 * The candidate codec on the same payloads: libdeflate writing the same zlib format, at a level
	 * (third argument), against zlib at its default level timed in the same iterations.
	 */
	void BM_LibdeflateAgainstZlib(benchmark::State& State)
	{
		const FHostMigrationSnapshot Match = MakeMatch((int32)State.range(0), (int32)State.range(1));
		TArray<uint8> Encoded;
		HostMigration::EncodeSnapshot(Match, Encoded);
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
		SetMatchCounters(State, Match);
		State.counters["compressed"] = (double)Size;
		State.counters["ZlibCompressed"] = (double)ZlibSize;
		State.counters["TimeOverZlib"] = ZlibSeconds > 0.0 ? Seconds / ZlibSeconds : 0.0;
		State.counters["SizeOverZlib"] = ZlibSize > 0 ? (double)Size / (double)ZlibSize : 0.0;
	}

	void CodecSizes(benchmark::internal::Benchmark* Bench)
	{
		for (int64_t Actors : { 100, 1000, 10000 })
		{
			for (int64_t StateBytes : { 0, 64, 512 })
			{
				for (int64_t Level : { 1, 4, 5, 6 })
				{
					Bench->Args({ Actors, StateBytes, Level });
				}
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
BENCHMARK(BM_CaptureSnapshot)->Apply(MatchSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostPass)->Apply(MatchSizes)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
