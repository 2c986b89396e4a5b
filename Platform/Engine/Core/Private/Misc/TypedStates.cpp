/*
 * Keeps untyped objects by slot number and destroys them in reverse order of adding.
 */
#include "Misc/TypedStates.h"

uint32 FTypedStates::AllocateSlot()
{
	static uint32 NextSlot = 0;
	return NextSlot++;
}

void FTypedStates::Add(uint32 Slot, void* Ptr, void (*Destroy)(void*))
{
	if (Slot >= BySlot.size()) { BySlot.resize(Slot + 1, nullptr); }
	BySlot[Slot] = Ptr;
	Entries.push_back({ Slot, Ptr, Destroy });
}

void FTypedStates::DestroyAll()
{
	while (!Entries.empty())
	{
		// Copied and removed first, so the lists are already consistent when Destroy runs.
		const FEntry Entry = Entries.back();
		Entries.pop_back();
		BySlot[Entry.Slot] = nullptr;
		Entry.Destroy(Entry.Ptr);
	}
}
