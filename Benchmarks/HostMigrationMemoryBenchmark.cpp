// What host migration keeps in memory, against the encoded snapshot it stands for. The host keeps
// between send passes the snapshot it captures into, its hash index, the encode and compression
// scratch and the last payload (goal: at most 2.5 x the encoded snapshot); a client taking a later
// full snapshot holds, at its peak, the snapshot it had, the payload, the inflated bytes and
// whatever the new snapshot needs beside them (goal: at most 2 x the snapshot it holds). Every
// allocation of the program is counted (operator new and delete are replaced here), so the
// figures are bytes the allocator hands out, exact and the same in every run; time is not measured.
#include "HostMigrationCaptureWorld.h"
#include "HostMigrationSerializer.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
	std::atomic<int64_t> LiveBytes{ 0 };
	std::atomic<int64_t> PeakBytes{ 0 };

	void* Count(void* Block)
	{
		if (Block == nullptr)
		{
			throw std::bad_alloc();
		}
		const int64_t Live = LiveBytes.fetch_add((int64_t)malloc_usable_size(Block)) + (int64_t)malloc_usable_size(Block);
		int64_t Peak = PeakBytes.load();
		while (Live > Peak && !PeakBytes.compare_exchange_weak(Peak, Live))
		{
		}
		return Block;
	}

	void Uncount(void* Block)
	{
		if (Block != nullptr)
		{
			LiveBytes.fetch_sub((int64_t)malloc_usable_size(Block));
			std::free(Block);
		}
	}

	void* CountAligned(std::size_t Size, std::align_val_t Alignment)
	{
		const std::size_t Align = (std::size_t)Alignment < sizeof(void*) ? sizeof(void*) : (std::size_t)Alignment;
		void* Block = nullptr;
		if (posix_memalign(&Block, Align, Size == 0 ? 1 : Size) != 0)
		{
			Block = nullptr;
		}
		return Count(Block);
	}
}

void* operator new(std::size_t Size) { return Count(std::malloc(Size == 0 ? 1 : Size)); }
void* operator new[](std::size_t Size) { return Count(std::malloc(Size == 0 ? 1 : Size)); }
void* operator new(std::size_t Size, std::align_val_t Alignment) { return CountAligned(Size, Alignment); }
void* operator new[](std::size_t Size, std::align_val_t Alignment) { return CountAligned(Size, Alignment); }
void operator delete(void* Block) noexcept { Uncount(Block); }
void operator delete[](void* Block) noexcept { Uncount(Block); }
void operator delete(void* Block, std::size_t) noexcept { Uncount(Block); }
void operator delete[](void* Block, std::size_t) noexcept { Uncount(Block); }
void operator delete(void* Block, std::align_val_t) noexcept { Uncount(Block); }
void operator delete[](void* Block, std::align_val_t) noexcept { Uncount(Block); }
void operator delete(void* Block, std::size_t, std::align_val_t) noexcept { Uncount(Block); }
void operator delete[](void* Block, std::size_t, std::align_val_t) noexcept { Uncount(Block); }

namespace
{
	using namespace HostMigrationBenchmark;

	int64_t Live() { return LiveBytes.load(); }

	/** Starts a new peak from what is live now. */
	void RestartPeak() { PeakBytes.store(LiveBytes.load()); }

	double Over(int64_t Bytes, int64_t Of) { return Of > 0 ? (double)Bytes / (double)Of : 0.0; }

	/**
	 * The host's send pass as the subsystem keeps it: the snapshot captured into, its hash index
	 * and the payload, written over at every pass (a few passes, so that every buffer is at the
	 * length a running match keeps); then each part is let go in turn to see what it kept.
	 */
	void BM_HostKeptMemory(benchmark::State& State)
	{
		FCaptureWorld Host((int32)State.range(0), (int32)State.range(1));
		const int64_t Before = Live();
		int64_t Encoded = 0;
		int64_t Kept = 0;
		int64_t SnapshotBytes = 0;
		int64_t IndexBytes = 0;
		int64_t PayloadBytes = 0;
		for (auto _ : State)
		{
			FHostMigrationSnapshot Snapshot;
			FHostMigrationStateHashes Hashes;
			TArray<uint8> Payload;
			int32 UncompressedSize = 0;
			for (int32 Pass = 0; Pass < 3; ++Pass)
			{
				Host.Subsystem()->BuildSnapshot(Host.World(), Snapshot);
				// The subsystem hands each payload on and compresses the next into a new array.
				Payload = TArray<uint8>();
				HostMigration::CompressAndHashSnapshot(Snapshot, Payload, UncompressedSize, Hashes);
			}
			Encoded = UncompressedSize;
			Kept = Live() - Before;
			int64_t Mark = Live();
			Payload = TArray<uint8>();
			PayloadBytes = Mark - Live();
			Mark = Live();
			Hashes = FHostMigrationStateHashes();
			IndexBytes = Mark - Live();
			Mark = Live();
			Snapshot = FHostMigrationSnapshot();
			SnapshotBytes = Mark - Live();
		}
		const int64_t ScratchBytes = Kept - PayloadBytes - IndexBytes - SnapshotBytes;
		State.counters["actors"] = (double)State.range(0);
		State.counters["encoded"] = (double)Encoded;
		State.counters["KeptOverEncoded"] = Over(Kept, Encoded);
		State.counters["SnapshotOverEncoded"] = Over(SnapshotBytes, Encoded);
		State.counters["IndexOverEncoded"] = Over(IndexBytes, Encoded);
		State.counters["ScratchOverEncoded"] = Over(ScratchBytes, Encoded);
		State.counters["PayloadOverEncoded"] = Over(PayloadBytes, Encoded);
	}

	/**
	 * A client holding a full snapshot and its hash index takes a later full snapshot of the same
	 * match: its peak (everything it allocated from before the first snapshot, the new payload's
	 * bytes included) over the snapshot it held.
	 */
	void BM_ClientPeakMemory(benchmark::State& State)
	{
		FCaptureWorld Host((int32)State.range(0), (int32)State.range(1));
		TArray<uint8> First;
		TArray<uint8> Later;
		int32 FirstSize = 0;
		int32 LaterSize = 0;
		{
			FHostMigrationSnapshot Snapshot;
			Host.Subsystem()->BuildSnapshot(Host.World(), Snapshot);
			HostMigration::CompressSnapshot(Snapshot, First, FirstSize);
			// A later state: every actor moved.
			for (FMigratedActorRecord& Record : Snapshot.Actors)
			{
				Record.Transform.AddToTranslation(FVector(0.0, 1.0, 0.0));
			}
			Snapshot.WorldTime += 3.0;
			HostMigration::CompressSnapshot(Snapshot, Later, LaterSize);
		}
		int64_t HeldBytes = 0;
		int64_t HeldIndexBytes = 0;
		int64_t PeakBytesUsed = 0;
		bool bDecoded = true;
		for (auto _ : State)
		{
			const int64_t Before = Live();
			{
				FHostMigrationSnapshot Held;
				FHostMigrationStateHashes Hashes;
				{
					TArray<uint8> Received = First;
					bDecoded &= HostMigration::DecompressSnapshot(Received, FirstSize, Held);
				}
				HeldBytes = Live() - Before;
				HostMigration::HashSnapshot(Held, Hashes);
				HeldIndexBytes = Live() - Before - HeldBytes;
				RestartPeak();
				{
					TArray<uint8> Received = Later;
					bDecoded &= HostMigration::DecompressSnapshot(Received, LaterSize, Held);
				}
				HostMigration::HashSnapshot(Held, Hashes);
				PeakBytesUsed = PeakBytes.load() - Before;
			}
		}
		if (!bDecoded)
		{
			State.SkipWithError("a snapshot did not decode");
			return;
		}
		State.counters["actors"] = (double)State.range(0);
		State.counters["encoded"] = (double)LaterSize;
		State.counters["HeldOverEncoded"] = Over(HeldBytes, LaterSize);
		State.counters["IndexOverHeld"] = Over(HeldIndexBytes, HeldBytes);
		State.counters["PeakOverHeld"] = Over(PeakBytesUsed, HeldBytes);
	}

	void Sizes(benchmark::internal::Benchmark* Bench)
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

BENCHMARK(BM_HostKeptMemory)->Apply(Sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientPeakMemory)->Apply(Sizes)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
