/*
 * Keeps named callbacks for the phases of a simulated frame and for process events, and runs them
 * in a fixed order. Registrant objects add a hook to the global list when they are built and
 * remove it when they are destroyed, so a static one serves as long as its library is loaded. Each
 * run works on a copy of the list that shares the entries, so a change made by a hook shows from
 * the next run on.
 */
#include "SimHooks.h"

#include "SimProcess.h"
#include <algorithm>
#include <utility>

const TCHAR* LexToString(ESimFramePhase Phase)
{
	switch (Phase)
	{
	case ESimFramePhase::BeginFrame: return TEXT("BeginFrame");
	case ESimFramePhase::GameThreadTasks: return TEXT("GameThreadTasks");
	case ESimFramePhase::SteamOnlineThread: return TEXT("SteamOnlineThread");
	case ESimFramePhase::EOSPlatformTick: return TEXT("EOSPlatformTick");
	case ESimFramePhase::CoreTicker: return TEXT("CoreTicker");
	case ESimFramePhase::OnlineSubsystemTick: return TEXT("OnlineSubsystemTick");
	case ESimFramePhase::World: return TEXT("World");
	case ESimFramePhase::Travel: return TEXT("Travel");
	case ESimFramePhase::EndFrame: return TEXT("EndFrame");
	// Num only marks the end of the phases; the list methods refuse it as an index.
	case ESimFramePhase::Num: break;
	}
	return TEXT("Unknown");
}

// Built on first use, so static registrants can reach it whatever order their libraries start in.
FSimHookList& FSimHookList::Global()
{
	// Never destroyed: libraries unregister from their static destructors at exit.
	static FSimHookList* List = new FSimHookList();
	return *List;
}

// Keeps names unique within one list. A known name gets the new callback but keeps its old order
// and sequence, so the order passed in is ignored: a hook added with order 0 and again with 10
// still runs at 0.
template <typename HookType>
void FSimHookList::Insert(std::vector<std::shared_ptr<TEntry<HookType>>>& List, FName Name, HookType Hook, int32 Order)
{
	for (std::shared_ptr<TEntry<HookType>>& Existing : List)
	{
		if (Existing->Name == Name)
		{
			// A fresh entry, so a run that already holds the old one finishes with it.
			auto Replacement = std::make_shared<TEntry<HookType>>(*Existing);
			Replacement->Hook = std::move(Hook);
			Existing = std::move(Replacement);
			return;
		}
	}
	auto Entry = std::make_shared<TEntry<HookType>>();
	Entry->Name = Name;
	Entry->Order = Order;
	Entry->Sequence = NextSequence++;
	Entry->Hook = std::move(Hook);
	List.push_back(std::move(Entry));
	// Hooks A, B and C registered in that turn with orders 10, 0 and 0 run as B, C, A. The
	// sequence number settles ties by age.
	std::stable_sort(List.begin(), List.end(), [](const auto& A, const auto& B) {
		return A->Order != B->Order ? A->Order < B->Order : A->Sequence < B->Sequence;
	});
}

namespace
{
	/** Removes the hooks of that name from a list; true when there was one. */
	template <typename EntryPtrType>
	bool RemoveByName(std::vector<EntryPtrType>& List, FName Name)
	{
		const size_t Before = List.size();
		List.erase(std::remove_if(List.begin(), List.end(), [&](const EntryPtrType& Entry) { return Entry->Name == Name; }), List.end());
		// The size differs only if the name was found.
		return List.size() != Before;
	}
}

// A phase out of range or an unset callback is ignored without a report, so each stored entry can
// be called without a check.
void FSimHookList::AddFrameHook(ESimFramePhase Phase, FName Name, FSimFrameHook Hook, int32 Order)
{
	if (Phase >= ESimFramePhase::Num || !Hook.IsSet()) { return; }
	Insert(FrameHooks[(int32)Phase], Name, std::move(Hook), Order);
}

bool FSimHookList::RemoveFrameHook(ESimFramePhase Phase, FName Name)
{
	if (Phase >= ESimFramePhase::Num) { return false; }
	return RemoveByName(FrameHooks[(int32)Phase], Name);
}

void FSimHookList::AddProcessHook(ESimProcessEvent Event, FName Name, FSimProcessHook Hook, int32 Order)
{
	if (Event >= ESimProcessEvent::Num || !Hook.IsSet()) { return; }
	Insert(ProcessHooks[(int32)Event], Name, std::move(Hook), Order);
}

bool FSimHookList::RemoveProcessHook(ESimProcessEvent Event, FName Name)
{
	if (Event >= ESimProcessEvent::Num) { return false; }
	return RemoveByName(ProcessHooks[(int32)Event], Name);
}

bool FSimHookList::HasFrameHook(ESimFramePhase Phase, FName Name) const
{
	if (Phase >= ESimFramePhase::Num) { return false; }
	for (const auto& Entry : FrameHooks[(int32)Phase])
	{
		if (Entry->Name == Name) { return true; }
	}
	return false;
}

void FSimHookList::RunFrameHooks(ESimFramePhase Phase, FSimProcess& Process, float DeltaSeconds) const
{
	if (Phase >= ESimFramePhase::Num) { return; }
	// A snapshot: hooks may register or remove hooks while they run.
	const std::vector<std::shared_ptr<FFrameEntry>> Snapshot = FrameHooks[(int32)Phase];
	for (const std::shared_ptr<FFrameEntry>& Entry : Snapshot)
	{
		// Asked before each hook, because the one before may have ended the process; the rest of
		// the phase is then skipped.
		if (!Process.IsRunning()) { return; }
		// A hook that an earlier one removed in this same run is still called, since the copy
		// holds its entry.
		Entry->Hook(Process, DeltaSeconds);
	}
}

void FSimHookList::RunProcessHooks(ESimProcessEvent Event, FSimProcess& Process) const
{
	if (Event >= ESimProcessEvent::Num) { return; }
	std::vector<std::shared_ptr<FProcessEntry>> Snapshot = ProcessHooks[(int32)Event];
	// Quit hooks run backwards, so what has the highest order is shut down first and can still use
	// what lies below it.
	if (Event == ESimProcessEvent::Quit) { std::reverse(Snapshot.begin(), Snapshot.end()); }
	for (const std::shared_ptr<FProcessEntry>& Entry : Snapshot)
	{
		// A start hook may crash the process; nothing more of its start-up runs then.
		if (Event == ESimProcessEvent::Start && !Process.IsRunning()) { return; }
		// For events other than Start the hooks all run, even when the process is no longer
		// running.
		Entry->Hook(Process);
	}
}

// Names come in the order the hooks run.
TArray<FName> FSimHookList::GetFrameHookNames(ESimFramePhase Phase) const
{
	TArray<FName> Names;
	if (Phase >= ESimFramePhase::Num) { return Names; }
	for (const auto& Entry : FrameHooks[(int32)Phase]) { Names.Add(Entry->Name); }
	return Names;
}

FSimFrameHookRegistrant::FSimFrameHookRegistrant(ESimFramePhase InPhase, const TCHAR* InName, FSimFrameHook Hook, int32 Order)
	: Phase(InPhase)
	, Name(InName)
{
	FSimHookList::Global().AddFrameHook(Phase, Name, std::move(Hook), Order);
}

// Goes by name alone, so it removes whichever hook now holds that name in the phase, even one that
// has replaced its own.
FSimFrameHookRegistrant::~FSimFrameHookRegistrant()
{
	FSimHookList::Global().RemoveFrameHook(Phase, Name);
}

FSimProcessHookRegistrant::FSimProcessHookRegistrant(ESimProcessEvent InEvent, const TCHAR* InName, FSimProcessHook Hook, int32 Order)
	: Event(InEvent)
	, Name(InName)
{
	FSimHookList::Global().AddProcessHook(Event, Name, std::move(Hook), Order);
}

FSimProcessHookRegistrant::~FSimProcessHookRegistrant()
{
	FSimHookList::Global().RemoveProcessHook(Event, Name);
}
