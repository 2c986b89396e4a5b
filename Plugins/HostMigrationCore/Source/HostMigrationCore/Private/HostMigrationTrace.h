// The VeryVerbose traces of the operations a capture runs per actor and per component. Asking the
// log whether such a line is wanted costs more than most of those operations themselves, so an
// FHostMigrationTraceScope asks once and the traces inside it (on this thread, in the same process)
// reuse the answer. Nothing changes a log category's verbosity in the middle of a capture; outside
// any scope a trace asks the log as UE_LOG does.
#pragma once

#include "CoreMinimal.h"
#include "HostMigrationLog.h"
#include "Misc/ProcessContext.h"

class FHostMigrationTraceScope
{
public:
	FHostMigrationTraceScope()
		: Outer(Current)
		, Process(&FProcessContext::Current())
	{
		bVeryVerbose = (Outer != nullptr && Outer->Process == Process) ? Outer->bVeryVerbose : UE_LOG_ACTIVE(LogHostMigration, VeryVerbose);
		Current = this;
	}
	~FHostMigrationTraceScope() { Current = Outer; }

	FHostMigrationTraceScope(const FHostMigrationTraceScope&) = delete;
	FHostMigrationTraceScope& operator=(const FHostMigrationTraceScope&) = delete;

	/** False only when a scope of the running process knows that VeryVerbose lines are not wanted. */
	static bool MayTraceVeryVerbose()
	{
		const FHostMigrationTraceScope* Scope = Current;
		return Scope == nullptr || Scope->bVeryVerbose || Scope->Process != &FProcessContext::Current();
	}

private:
	// The module is linked at program start, never loaded later, so the initial-exec model holds
	// and spares each trace a call to find the variable.
	static inline thread_local const FHostMigrationTraceScope* Current __attribute__((tls_model("initial-exec"))) = nullptr;

	const FHostMigrationTraceScope* Outer;
	const FProcessContext* Process;
	bool bVeryVerbose = false;
};

/** UE_LOG(LogHostMigration, VeryVerbose, Text), answered by the innermost trace scope when there is one. */
#define HOST_MIGRATION_TRACE(Text) \
	do \
	{ \
		if (FHostMigrationTraceScope::MayTraceVeryVerbose()) \
		{ \
			UE_LOG(LogHostMigration, VeryVerbose, Text); \
		} \
	} while (false)
