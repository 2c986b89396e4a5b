// A broken invariant is a finding: stop at once so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(Condition) \
	do \
	{ \
		if (!(Condition)) \
		{ \
			std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #Condition); \
			std::abort(); \
		} \
	} while (false)
