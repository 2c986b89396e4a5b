/*
 * Replaces the program's global new and delete with malloc and free, and while a watch object is
 * alive records the biggest size requested. All watch objects share one flag and one maximum, so
 * only one may be open at a time.
 */
#include "AllocationWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
	std::atomic<bool> bWatching{ false };
	std::atomic<std::size_t> Largest{ 0 };

	void* Allocate(std::size_t Size)
	{
		if (bWatching.load(std::memory_order_relaxed))
		{
			std::size_t Seen = Largest.load(std::memory_order_relaxed);
			// A failed exchange reloads Seen, so the loop ends once this size is stored or another
			// thread has stored one at least as large.
			while (Size > Seen && !Largest.compare_exchange_weak(Seen, Size))
			{
			}
		}
		// malloc(0) may return null, which would be taken for exhausted memory; a one-byte request
		// avoids that.
		if (void* Memory = std::malloc(Size == 0 ? 1 : Size))
		{
			return Memory;
		}
		throw std::bad_alloc();
	}
}

FLargestAllocationWatch::FLargestAllocationWatch()
{
	// Cleared before the flag goes up, so the reset cannot wipe a size counted for this watch.
	Largest = 0;
	bWatching = true;
}

FLargestAllocationWatch::~FLargestAllocationWatch()
{
	bWatching = false;
}

std::size_t FLargestAllocationWatch::GetLargest() const
{
	return Largest.load();
}

void* operator new(std::size_t Size) { return Allocate(Size); }
void* operator new[](std::size_t Size) { return Allocate(Size); }
void operator delete(void* Memory) noexcept { std::free(Memory); }
void operator delete[](void* Memory) noexcept { std::free(Memory); }
void operator delete(void* Memory, std::size_t) noexcept { std::free(Memory); }
void operator delete[](void* Memory, std::size_t) noexcept { std::free(Memory); }
// The non-throwing forms must pair with the replaced deletes too (the standard library's
// temporary buffers use them), or a checking allocator sees mismatched frees.
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept
{
	try { return Allocate(Size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept
{
	try { return Allocate(Size); } catch (...) { return nullptr; }
}
void operator delete(void* Memory, const std::nothrow_t&) noexcept { std::free(Memory); }
void operator delete[](void* Memory, const std::nothrow_t&) noexcept { std::free(Memory); }
