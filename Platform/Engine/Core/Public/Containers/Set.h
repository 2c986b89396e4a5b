// TSet: unique elements, compared with the element type's own operator== and GetTypeHash.
#pragma once

#include "Containers/Array.h"
#include "Containers/SparseHashTable.h"
#include <initializer_list>

// Names a slot, not a value. It survives other additions and removals, but once its element is
// removed the slot can be refilled and the same id then names the new element. Sorting renumbers
// the slots.
struct FSetElementId
{
	int32 Index = INDEX_NONE;
	// Tests only for the INDEX_NONE marker; TSet::IsValidId also checks that the slot exists and
	// is filled.
	bool IsValidId() const { return Index != INDEX_NONE; }
	int32 AsInteger() const { return Index; }
	static FSetElementId FromInteger(int32 I) { return FSetElementId{ I }; }
	bool operator==(const FSetElementId& O) const { return Index == O.Index; }
};

template <typename T>
class TSet
{
	// The whole element is the key, so changing one through an iterator, Find or operator[] must
	// leave its hash and equality as they were.
	struct FKeyFuncs
	{
		using KeyType = T;
		static const T& GetKey(const T& E) { return E; }
	};
	using FTable = UE::Core::Private::TSparseHashTable<T, FKeyFuncs>;
	FTable Table;

public:
	using ElementType = T;
	using TIterator = UE::Core::Private::TSparseHashIterator<FTable, T>;
	using TConstIterator = UE::Core::Private::TSparseHashIterator<const FTable, const T>;

	TSet() = default;
	// Later duplicates replace earlier ones in place, so Num() can be smaller than the list.
	TSet(std::initializer_list<T> Init) { for (const T& E : Init) { Add(E); } }
	explicit TSet(const TArray<T>& Array) { Append(Array); }

	int32 Num() const { return Table.Num(); }
	bool IsEmpty() const { return Table.Num() == 0; }
	void Empty(int32 Slack = 0) { Table.Empty(Slack); }
	void Reset() { Table.Reset(); }
	void Reserve(int32 Count) { Table.Reserve(Count); }

	FSetElementId Add(const T& Element, bool* bIsAlreadyInSet = nullptr) { return Emplace(Element, bIsAlreadyInSet); }
	FSetElementId Add(T&& Element, bool* bIsAlreadyInSet = nullptr) { return Emplace(std::move(Element), bIsAlreadyInSet); }
	template <typename Arg>
	FSetElementId Emplace(Arg&& InElement, bool* bIsAlreadyInSet = nullptr)
	{
		// Built before the lookup because FindIndex and GetTypeHash need a T, whatever type
		// InElement has.
		T Element(std::forward<Arg>(InElement));
		const int32 Existing = Table.FindIndex(Element);
		// Written on both paths, so the caller need not initialise the flag.
		if (bIsAlreadyInSet) { *bIsAlreadyInSet = Existing != INDEX_NONE; }
		if (Existing != INDEX_NONE)
		{
			// The engine replaces the stored element with the new one.
			Table.At(Existing) = std::move(Element);
			// The slot is unchanged, so ids handed out earlier for this element still hold.
			return FSetElementId{ Existing };
		}
		const uint32 Hash = GetTypeHash(Element);
		return FSetElementId{ Table.AddNew(Hash, std::move(Element)) };
	}
	// Takes whatever can be iterated and yields elements Add accepts, such as a TArray or another
	// TSet.
	template <typename RangeType>
	void Append(const RangeType& Range) { for (const auto& E : Range) { Add(E); } }

	bool Contains(const T& Key) const { return Table.FindIndex(Key) != INDEX_NONE; }
	T* Find(const T& Key)
	{
		const int32 I = Table.FindIndex(Key);
		return I == INDEX_NONE ? nullptr : &Table.At(I);
	}
	const T* Find(const T& Key) const { return const_cast<TSet*>(this)->Find(Key); }
	// No match gives INDEX_NONE, for which IsValidId() is false.
	FSetElementId FindId(const T& Key) const { return FSetElementId{ Table.FindIndex(Key) }; }
	// The id must name a filled slot; nothing is checked here.
	T& operator[](FSetElementId Id) { return Table.At(Id.Index); }
	const T& operator[](FSetElementId Id) const { return Table.At(Id.Index); }
	bool IsValidId(FSetElementId Id) const { return Table.IsValidIndex(Id.Index); }

	int32 Remove(const T& Key)
	{
		const int32 I = Table.FindIndex(Key);
		if (I == INDEX_NONE) { return 0; }
		Table.RemoveAt(I);
		return 1;
	}
	// An id that is out of range or whose slot is empty is ignored, unlike in operator[].
	void Remove(FSetElementId Id) { if (Table.IsValidIndex(Id.Index)) { Table.RemoveAt(Id.Index); } }

	TArray<T> Array() const
	{
		TArray<T> Result;
		Result.Reserve(Num());
		for (const T& E : *this) { Result.Add(E); }
		return Result;
	}
	// Append replaces equal elements, so where both sets hold one, the copy from Other is kept:
	// {"a"} with {"A"} gives "A".
	TSet Union(const TSet& Other) const
	{
		TSet Result = *this;
		Result.Append(Other);
		return Result;
	}
	// Keeps this set's copies and order; Other is only asked whether it contains them.
	TSet Intersect(const TSet& Other) const
	{
		TSet Result;
		for (const T& E : *this) { if (Other.Contains(E)) { Result.Add(E); } }
		return Result;
	}
	TSet Difference(const TSet& Other) const
	{
		TSet Result;
		for (const T& E : *this) { if (!Other.Contains(E)) { Result.Add(E); } }
		return Result;
	}
	// True when each element of Other is here, so an empty Other is always included. operator==
	// adds the count test to turn this into equality.
	bool Includes(const TSet& Other) const
	{
		for (const T& E : Other) { if (!Contains(E)) { return false; } }
		return true;
	}
	// Stable, and renumbers the slots from 0: ids and pointers taken before the sort no longer
	// match their elements.
	template <typename Predicate>
	void Sort(Predicate Pred) { Table.StableSort(Pred); }
	template <typename Predicate>
	void StableSort(Predicate Pred) { Sort(Pred); }

	TIterator CreateIterator() { return TIterator(Table, 0); }
	TConstIterator CreateConstIterator() const { return TConstIterator(Table, 0); }
	TIterator begin() { return TIterator(Table, 0); }
	TIterator end() { return TIterator(Table, Table.MaxIndex()); }
	TConstIterator begin() const { return TConstIterator(Table, 0); }
	TConstIterator end() const { return TConstIterator(Table, Table.MaxIndex()); }

	// Equal when both hold the same elements, in any order.
	bool operator==(const TSet& Other) const { return Num() == Other.Num() && Includes(Other); }
	bool operator!=(const TSet& Other) const { return !(*this == Other); }
};
