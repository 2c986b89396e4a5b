// The simulated game process that is running right now. Everything the engine keeps as a
// process global (configuration, command line, console, modules, tickers, the game-thread
// queue, objects, logs, files) lives in per-process state reached through the current context,
// so several game processes can share one test process without seeing each other.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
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
	T& GetState()
	{
		if (T* Found = FindState<T>()) { return *Found; }
		T* Created = new T();
		AddState(StateSlot<T>(), Created, [](void* P) { delete static_cast<T*>(P); });
		return *Created;
	}

	template <typename T>
	T* FindState()
	{
		const uint32 Slot = StateSlot<T>();
		return Slot < StatesBySlot.size() ? static_cast<T*>(StatesBySlot[Slot]) : nullptr;
	}

	// Destroys every state now (a crash drops them without running any shutdown code of the game,
	// but the memory is still ours to release).
	void DestroyStates();

private:
	friend struct FScopedProcessContext;

	struct FStateSlot
	{
		uint32 Slot;
		void* Ptr;
		void (*Destroy)(void*);
	};

	// Each state type gets one small number for the whole program, so a lookup is an index, not
	// a hash of the type's name (the engine's globals are read on hot paths).
	template <typename T>
	static uint32 StateSlot()
	{
		static const uint32 Slot = AllocateStateSlot();
		return Slot;
	}
	static uint32 AllocateStateSlot();
	void AddState(uint32 Slot, void* Ptr, void (*Destroy)(void*));

	FString Name;
	FString RootDir;
	bool bOwnsRootDir = false;
	uint32 Id = 0;
	std::vector<FStateSlot> States; // in creation order
	std::vector<void*> StatesBySlot;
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
