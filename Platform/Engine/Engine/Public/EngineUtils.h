// TActorIterator / TActorRange: a world's actors of a class, in level order. The walk is over a
// snapshot taken when it starts, so spawning or destroying while walking is safe; actors that
// are being destroyed are passed over.
#pragma once

#include "CoreMinimal.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"

template <typename T>
class TActorIterator
{
public:
	explicit TActorIterator(const UWorld* InWorld, UClass* InClass = T::StaticClass())
	{
		if (InWorld != nullptr && InWorld->PersistentLevel != nullptr)
		{
			for (AActor* Actor : InWorld->PersistentLevel->Actors)
			{
				if (Actor != nullptr && (InClass == nullptr || Actor->IsA(InClass)))
				{
					Actors.Add(Actor);
				}
			}
		}
		Settle();
	}
	explicit operator bool() const { return Index < Actors.Num(); }
	T* operator*() const { return static_cast<T*>(Actors[Index].Get()); }
	T* operator->() const { return **this; }
	TActorIterator& operator++() { ++Index; Settle(); return *this; }
	bool operator!=(const TActorIterator& Other) const { return (bool)*this != (bool)Other; }

	/** An iterator that is at its end (for range loops). */
	static TActorIterator EndIterator() { return TActorIterator(); }

private:
	TActorIterator() = default;
	void Settle()
	{
		while (Index < Actors.Num() && (!Actors[Index].IsValid() || Actors[Index]->IsActorBeingDestroyed()))
		{
			++Index;
		}
	}
	TArray<TWeakObjectPtr<AActor>> Actors;
	int32 Index = 0;
};

template <typename T>
class TActorRange
{
public:
	explicit TActorRange(const UWorld* InWorld, UClass* InClass = T::StaticClass()) : World(InWorld), Class(InClass) {}
	TActorIterator<T> begin() const { return TActorIterator<T>(World, Class); }
	TActorIterator<T> end() const { return TActorIterator<T>::EndIterator(); }

private:
	const UWorld* World;
	UClass* Class;
};

using FActorIterator = TActorIterator<AActor>;
