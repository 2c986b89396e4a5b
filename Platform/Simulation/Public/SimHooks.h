// The seams later layers plug into: named phases of a process's frame, and process start, quit
// and crash hooks.
//
// A layer registers once, process-independently (at static init, or from its module), and the hook
// runs for every live process: in a frame phase with that process current, or when a process
// starts or quits. Hooks of a phase run in (Order, registration) order; quit hooks run in the
// reverse of that, so what started last is torn down first. Registering a name again in the same
// list replaces the earlier hook in its place.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Templates/Function.h"
#include "UObject/NameTypes.h"
#include <memory>
#include <vector>

class FSimProcess;

/** The phases of one frame of a process, in the order they run. */
enum class ESimFramePhase : uint8
{
	/** FCoreDelegates::OnBeginFrame, then the hooks. */
	BeginFrame,
	/** The process's game-thread task queue is drained, then the hooks. */
	GameThreadTasks,
	/** The Steam client's callbacks; IsInGameThread() is false while these hooks run. */
	SteamOnlineThread,
	/** EOS platform ticks (the SDK manager). */
	EOSPlatformTick,
	/** FTSTicker::GetCoreTicker().Tick(DeltaSeconds), then the hooks. */
	CoreTicker,
	/** Online-subsystem ticks. */
	OnlineSubsystemTick,
	/** Worlds: net drivers receive, actors tick, net drivers send. */
	World,
	/** Queued travel (pending net games, map loads). */
	Travel,
	/** The hooks, then FCoreDelegates::OnEndFrame. */
	EndFrame,
	Num,
};

const TCHAR* LexToString(ESimFramePhase Phase);

using FSimFrameHook = TFunction<void(FSimProcess& Process, float DeltaSeconds)>;
using FSimProcessHook = TFunction<void(FSimProcess& Process)>;

/** What a process lifetime hook is for. */
enum class ESimProcessEvent : uint8
{
	/** After the process's modules started up: create the engine, the game instance, load the start map. */
	Start,
	/** A clean exit, before module shut-down. Runs in reverse order. */
	Quit,
	/** The process vanished. For bookkeeping only (no code of the game runs on a crash). */
	Crash,
	Num,
};

/** One list of hooks: the process-independent one (Global) or a simulation's own. */
class FSimHookList
{
public:
	/** The hooks every simulation runs, registered by the layers. */
	static FSimHookList& Global();

	void AddFrameHook(ESimFramePhase Phase, FName Name, FSimFrameHook Hook, int32 Order = 0);
	bool RemoveFrameHook(ESimFramePhase Phase, FName Name);
	void AddProcessHook(ESimProcessEvent Event, FName Name, FSimProcessHook Hook, int32 Order = 0);
	bool RemoveProcessHook(ESimProcessEvent Event, FName Name);
	bool HasFrameHook(ESimFramePhase Phase, FName Name) const;

	/** Runs the hooks of a phase on a process, stopping if the process stops running. */
	void RunFrameHooks(ESimFramePhase Phase, FSimProcess& Process, float DeltaSeconds) const;
	void RunProcessHooks(ESimProcessEvent Event, FSimProcess& Process) const;

	/** Names in run order (for tests and diagnostics). */
	TArray<FName> GetFrameHookNames(ESimFramePhase Phase) const;

private:
	template <typename HookType>
	struct TEntry
	{
		FName Name;
		int32 Order = 0;
		uint64 Sequence = 0;
		HookType Hook;
	};
	using FFrameEntry = TEntry<FSimFrameHook>;
	using FProcessEntry = TEntry<FSimProcessHook>;

	template <typename HookType>
	void Insert(std::vector<std::shared_ptr<TEntry<HookType>>>& List, FName Name, HookType Hook, int32 Order);

	std::vector<std::shared_ptr<FFrameEntry>> FrameHooks[(int32)ESimFramePhase::Num];
	std::vector<std::shared_ptr<FProcessEntry>> ProcessHooks[(int32)ESimProcessEvent::Num];
	uint64 NextSequence = 1;
};

/** Registers a global frame hook from a static initializer: static FSimFrameHookRegistrant G(Phase, "Engine.World", ...). */
struct FSimFrameHookRegistrant
{
	FSimFrameHookRegistrant(ESimFramePhase InPhase, const TCHAR* InName, FSimFrameHook Hook, int32 Order = 0);
	~FSimFrameHookRegistrant();
	FSimFrameHookRegistrant(const FSimFrameHookRegistrant&) = delete;
	FSimFrameHookRegistrant& operator=(const FSimFrameHookRegistrant&) = delete;

private:
	ESimFramePhase Phase;
	FName Name;
};

/** Registers a global process start, quit or crash hook from a static initializer. */
struct FSimProcessHookRegistrant
{
	FSimProcessHookRegistrant(ESimProcessEvent InEvent, const TCHAR* InName, FSimProcessHook Hook, int32 Order = 0);
	~FSimProcessHookRegistrant();
	FSimProcessHookRegistrant(const FSimProcessHookRegistrant&) = delete;
	FSimProcessHookRegistrant& operator=(const FSimProcessHookRegistrant&) = delete;

private:
	ESimProcessEvent Event;
	FName Name;
};
