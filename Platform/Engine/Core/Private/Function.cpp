/*
 * Keeps one atomic counter that concurrent callers can raise and read without locking.
 */
#include "Templates/Function.h"

#include <atomic>

namespace
{
	std::atomic<int64> UnsetFunctionCalls{0};
}

int64 UE::Core::GetUnsetFunctionCalls()
{
	return UnsetFunctionCalls.load();
}

void UE::Core::Private::NoteUnsetFunctionCall()
{
	++UnsetFunctionCalls;
}
