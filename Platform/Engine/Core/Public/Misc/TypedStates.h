// FTypedStates: one object per type, made on first use and destroyed in the reverse order of
// creation. What a simulated process (FProcessContext) and a whole simulation keep their state in.
#pragma once

#include "CoreTypes.h"
#include <vector>

class CORE_API FTypedStates
{
public:
	FTypedStates() = default;
	~FTypedStates() { DestroyAll(); }
	FTypedStates(const FTypedStates&) = delete;
	FTypedStates& operator=(const FTypedStates&) = delete;

	template <typename T>
	T& Get()
	{
		if (T* Found = Find<T>()) { return *Found; }
		T* Created = new T();
		Add(SlotOf<T>(), Created, [](void* P) { delete static_cast<T*>(P); });
		return *Created;
	}

	template <typename T>
	T* Find() const
	{
		const uint32 Slot = SlotOf<T>();
		return Slot < BySlot.size() ? static_cast<T*>(BySlot[Slot]) : nullptr;
	}

	/**
	 * Destroys every state, the newest first. Each is unlisted before its destructor runs, so the
	 * destructor still finds the older ones and never its own dying self.
	 */
	void DestroyAll();

private:
	struct FEntry
	{
		uint32 Slot;
		void* Ptr;
		void (*Destroy)(void*);
	};

	// Each state type gets one small number for the whole program, so a lookup is an index, not
	// a hash of the type's name (the engine's globals are read on hot paths).
	template <typename T>
	static uint32 SlotOf()
	{
		static const uint32 Slot = AllocateSlot();
		return Slot;
	}
	static uint32 AllocateSlot();
	void Add(uint32 Slot, void* Ptr, void (*Destroy)(void*));

	std::vector<FEntry> Entries; // in creation order
	std::vector<void*> BySlot;
};
