// Watches the largest single heap allocation made while a scope is open, so that tests can show a
// decoder fed hostile counts and lengths allocates nothing big. The test program replaces the global
// allocation functions (AllocationWatch.cpp) to see every allocation, engine containers included.
#pragma once

#include <cstddef>

class FLargestAllocationWatch
{
public:
	FLargestAllocationWatch();
	~FLargestAllocationWatch();

	/** Size in bytes of the largest allocation since the watch opened. */
	std::size_t GetLargest() const;
};
