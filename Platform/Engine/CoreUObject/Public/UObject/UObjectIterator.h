// TObjectIterator<T>: the live objects of class T (or a subclass) of the current process, in
// creation order (for UClass and other script types: every registered one). Garbage is skipped.
#pragma once

#include "UObject/Class.h"

namespace UE::CoreUObject::Private
{
	/** A snapshot of the objects to visit (taken when the iterator starts). */
	COREUOBJECT_API TArray<UObject*> CollectObjectsOfClass(const UClass* Class, bool bIncludeGarbage);
}

template <typename T>
class TObjectIterator
{
public:
	explicit TObjectIterator(EObjectFlags AdditionalExclusionFlags = RF_ClassDefaultObject, bool bIncludeDerivedClasses = true)
	{
		for (UObject* Object : UE::CoreUObject::Private::CollectObjectsOfClass(T::StaticClass(), false))
		{
			if (Object->HasAnyFlags(AdditionalExclusionFlags)) { continue; }
			if (!bIncludeDerivedClasses && Object->GetClass() != T::StaticClass()) { continue; }
			Objects.Add(Object);
		}
		Skip();
	}
	explicit operator bool() const { return Index < Objects.Num(); }
	T* operator*() const { return static_cast<T*>(Objects[Index].Get()); }
	T* operator->() const { return **this; }
	TObjectIterator& operator++() { ++Index; Skip(); return *this; }

private:
	// Objects destroyed while iterating are passed over.
	void Skip() { while (Index < Objects.Num() && !Objects[Index].IsValid()) { ++Index; } }
	TArray<TWeakObjectPtr<UObject>> Objects;
	int32 Index = 0;
};

using FThreadSafeObjectIterator = TObjectIterator<UObject>;
