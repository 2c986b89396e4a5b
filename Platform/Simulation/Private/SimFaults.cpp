/*
 * Keeps rules that make calls, named by a key, return a forced result, fail, be held or be
 * dropped. The Take methods find a matching rule and use up one of its counts, while a hold is
 * only looked at and stays until it is released or cleared. A rule covers one process or, with a
 * null process, all of them.
 */
#include "SimFaults.h"

#include "SimProcess.h"

void FSimFaults::Add(EKind Kind, const FString& Key, const FSimProcess* Process, int32 Count, int32 Result)
{
	FRule Rule;
	Rule.Kind = Kind;
	Rule.Key = Key;
	Rule.Process = Process;
	// A count of zero or less makes a rule that never runs out.
	Rule.bEvery = Count <= 0;
	Rule.Remaining = Count > 0 ? Count : 0;
	Rule.Result = Result;
	Rules.Add(Rule);
}

// A rule for the current process beats one for all, wherever it stands in the list. Among equals
// the oldest wins, so results 5 and 7 forced once each come out as 5, then 7, then nothing.
int32 FSimFaults::FindRule(EKind Kind, const FString& Key) const
{
	const FSimProcess* Current = FSimProcess::Current();
	int32 ForAll = INDEX_NONE;
	for (int32 Index = 0; Index < Rules.Num(); ++Index)
	{
		const FRule& Rule = Rules[Index];
		if (Rule.Kind != Kind || !Rule.Key.Equals(Key)) { continue; }
		// The null test matters when no process is current: a rule for all would otherwise pass as
		// a specific one.
		if (Rule.Process && Rule.Process == Current) { return Index; }
		if (!Rule.Process && ForAll == INDEX_NONE) { ForAll = Index; }
	}
	return ForAll;
}

void FSimFaults::Consume(int32 Index)
{
	FRule& Rule = Rules[Index];
	if (Rule.bEvery) { return; }
	// Removal shifts the later rules down, so an index found before this call must not be used
	// after it.
	if (--Rule.Remaining <= 0) { Rules.RemoveAt(Index); }
}

void FSimFaults::ForceResult(const FString& Key, int32 Result, int32 Count, const FSimProcess* Process)
{
	Add(EKind::ForceResult, Key, Process, Count, Result);
}

TOptional<int32> FSimFaults::TakeForcedResult(const FString& Key)
{
	const int32 Index = FindRule(EKind::ForceResult, Key);
	if (Index == INDEX_NONE) { return TOptional<int32>(); }
	// Copied before Consume, which may remove the rule.
	const int32 Result = Rules[Index].Result;
	Consume(Index);
	return TOptional<int32>(Result);
}

void FSimFaults::FailCall(const FString& Key, int32 Count, const FSimProcess* Process)
{
	Add(EKind::FailCall, Key, Process, Count, 0);
}

bool FSimFaults::TakeCallFailure(const FString& Key)
{
	const int32 Index = FindRule(EKind::FailCall, Key);
	if (Index == INDEX_NONE) { return false; }
	Consume(Index);
	return true;
}

// Holds are not counted: holding twice is the same as once, and one Release ends it.
void FSimFaults::Hold(const FString& Key, const FSimProcess* Process)
{
	for (const FRule& Rule : Rules)
	{
		if (Rule.Kind == EKind::Hold && Rule.Key.Equals(Key) && Rule.Process == Process) { return; }
	}
	Add(EKind::Hold, Key, Process, 0, 0);
}

// The process must be the one given to Hold. Releasing with null leaves a hold on a single process
// in place.
void FSimFaults::Release(const FString& Key, const FSimProcess* Process)
{
	Rules.RemoveAll([&](const FRule& Rule) { return Rule.Kind == EKind::Hold && Rule.Key.Equals(Key) && Rule.Process == Process; });
}

bool FSimFaults::IsHeld(const FString& Key) const
{
	return FindRule(EKind::Hold, Key) != INDEX_NONE;
}

void FSimFaults::Drop(const FString& Key, int32 Count, const FSimProcess* Process)
{
	Add(EKind::Drop, Key, Process, Count, 0);
}

bool FSimFaults::TakeDrop(const FString& Key)
{
	const int32 Index = FindRule(EKind::Drop, Key);
	if (Index == INDEX_NONE) { return false; }
	Consume(Index);
	return true;
}

// Removes rules of every kind under the key, for all processes, holds included.
void FSimFaults::Clear(const FString& Key)
{
	Rules.RemoveAll([&](const FRule& Rule) { return Rule.Key.Equals(Key); });
}

void FSimFaults::ClearAll()
{
	Rules.Reset();
}
