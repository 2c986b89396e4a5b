// The simulated game process that is running right now. Everything the engine keeps as a
// process global (configuration, command line, console, modules, tickers, the game-thread
// queue, objects, logs, files) lives in per-process state reached through the current context,
// so several game processes can share one test process without seeing each other.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Misc/TypedStates.h"
#include <memory>
#include <vector>

class FProcessContext
{
public:
	// RootDir empty: a fresh directory under the system's temporary folder, removed with the context.
	explicit FProcessContext(const FString& InName, const FString& InRootDir = FString());
	~FProcessContext();
	FProcessContext(const FProcessContext&) = delete;
	FProcessContext& operator=(const FProcessContext&) = delete;

	// The running process: the one a FScopedProcessContext selected, else the default process.
	static FProcessContext& Current();
	// The process that exists when no simulation runs.
	static FProcessContext& Default();
	static bool IsDefault(const FProcessContext& Context) { return &Context == &Default(); }

	const FString& GetName() const { return Name; }
	const FString& GetRootDir() const { return RootDir; }
	uint32 GetId() const { return Id; }

	// One T per process, default-constructed on first use and destroyed with the process in the
	// reverse order of creation.
	template <typename T>
	T& GetState() { return States.Get<T>(); }

	template <typename T>
	T* FindState() { return States.Find<T>(); }

	// Destroys every state now (a crash drops them without running any shutdown code of the game,
	// but the memory is still ours to release).
	void DestroyStates();

private:
	friend struct FScopedProcessContext;

	FString Name;
	FString RootDir;
	bool bOwnsRootDir = false;
	uint32 Id = 0;
	FTypedStates States;
};

// Makes a process current for the scope, restoring the previous one after.
struct FScopedProcessContext
{
	explicit FScopedProcessContext(FProcessContext& Context);
	~FScopedProcessContext();
	FScopedProcessContext(const FScopedProcessContext&) = delete;
	FScopedProcessContext& operator=(const FScopedProcessContext&) = delete;

private:
	FProcessContext* Previous;
};
