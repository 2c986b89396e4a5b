/*
 * Owns a list of world contexts, each giving its current world.
 */
#include "Engine/WorldContext.h"
#include "Engine/World.h"

void FWorldContext::SetCurrentWorld(UWorld* World)
{
	ThisCurrentWorld = World;
}

FWorldContext& FWorldContextList::Add()
{
	// Each context has its own allocation, so earlier references survive array growth.
	Items.Add(MakeUnique<FWorldContext>());
	return *Items.Last();
}

void FWorldContextList::Remove(const FWorldContext* Context)
{
	for (int32 Index = 0; Index < Items.Num(); ++Index)
	{
		if (Items[Index].Get() == Context)
		{
			// Destroys the context; references to it dangle.
			Items.RemoveAt(Index);
			return;
		}
	}
}

UWorld* FWorldContext::World() const
{
	return ThisCurrentWorld.Get();
}
