// TArray: the engine's dynamic array, int32-indexed. Backed by std::vector; bool elements are
// stored as real bools (no bit packing), so GetData() works for every element type.
#pragma once

#include "CoreTypes.h"
#include "Containers/ContainerFwd.h"
#include "Templates/TypeHash.h"
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

// The TArray methods that take this leave the parameter unnamed, so both values behave alike:
// removing elements keeps the capacity. Empty and Shrink are the calls meant to give memory back.
enum EAllowShrinking { No = 0, Yes = 1 };

namespace UE::Core::Private
{
	// std::vector<bool> packs its bits and has no bool to point at. This wrapper gives each
	// element its own storage, and GetData's cast depends on it holding nothing but that bool.
	struct FBoolSlot { bool Value; };

	// Sort predicates over arrays of pointers see the pointees, as the engine's TArray::Sort does.
	template <typename T, typename Pred>
	struct TDereferencingPredicate
	{
		// Held by reference because the standard sorts copy their comparator; the copies then
		// share one predicate and whatever state it has.
		Pred& P;
		bool operator()(const T& A, const T& B) const
		{
			// Pointer elements must be non-null, since both sides are dereferenced.
			if constexpr (std::is_pointer_v<T>) { return P(*A, *B); }
			else { return P(A, B); }
		}
	};

	struct FLess
	{
		template <typename A, typename B>
		bool operator()(const A& L, const B& R) const { return L < R; }
	};
}

template <typename T>
class TArray
{
	using StorageType = std::conditional_t<std::is_same_v<T, bool>, UE::Core::Private::FBoolSlot, T>;
	// The element count has to fit int32, because Num and the index methods narrow to it.
	std::vector<StorageType> Items;

public:
	using ElementType = T;
	using SizeType = int32;

	TArray() = default;
	TArray(std::initializer_list<T> Init) { Append(Init); }
	TArray(const T* Ptr, int32 Count) { Append(Ptr, Count); }
	// Converts from an array of another element type. The same type is excluded so that copies go
	// to the ordinary copy constructor.
	template <typename Other, typename = std::enable_if_t<!std::is_same_v<Other, T> && std::is_constructible_v<T, const Other&>>>
	explicit TArray(const TArray<Other>& Source)
	{
		Reserve(Source.Num());
		for (const Other& E : Source) { Emplace(E); }
	}
	TArray(const TArray&) = default;
	// Clearing the source guarantees that a moved-from array is empty and can be reused.
	TArray(TArray&& Other) noexcept : Items(std::move(Other.Items)) { Other.Items.clear(); }
	TArray& operator=(const TArray&) = default;
	TArray& operator=(TArray&& Other) noexcept
	{
		// Without the self check, moving an array into itself would end with the clear and lose
		// its elements.
		if (this != &Other) { Items = std::move(Other.Items); Other.Items.clear(); }
		return *this;
	}
	TArray& operator=(std::initializer_list<T> Init) { Reset(); Append(Init); return *this; }

	// Size and access
	int32 Num() const { return (int32)Items.size(); }
	int32 Max() const { return (int32)Items.capacity(); }
	bool IsEmpty() const { return Items.empty(); }
	// Element access does no bounds check, so this is the test to make on an index that may be out
	// of range.
	bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < Num(); }
	T* GetData() { return reinterpret_cast<T*>(Items.data()); }
	const T* GetData() const { return reinterpret_cast<const T*>(Items.data()); }
	SIZE_T GetAllocatedSize() const { return Items.capacity() * sizeof(T); }
	uint32 GetTypeSize() const { return sizeof(T); }
	T& operator[](int32 Index) { return GetData()[Index]; }
	const T& operator[](int32 Index) const { return GetData()[Index]; }
	// IndexFromEnd counts back from 0, the last element; the array must hold more than
	// IndexFromEnd elements.
	T& Last(int32 IndexFromEnd = 0) { return GetData()[Num() - 1 - IndexFromEnd]; }
	const T& Last(int32 IndexFromEnd = 0) const { return GetData()[Num() - 1 - IndexFromEnd]; }
	T& Top() { return Last(); }
	const T& Top() const { return Last(); }

	// Iterators are plain pointers into the storage, so adding elements during a range-for can
	// leave them dangling.
	T* begin() { return GetData(); }
	T* end() { return GetData() + Num(); }
	const T* begin() const { return GetData(); }
	const T* end() const { return GetData() + Num(); }

	// Adding
	template <typename... Args>
	int32 Emplace(Args&&... InArgs)
	{
		// FBoolSlot is an aggregate, so the value is converted to bool and wrapped in braces; with
		// no arguments it becomes false.
		if constexpr (std::is_same_v<T, bool>) { Items.push_back(StorageType{ bool(std::forward<Args>(InArgs)...) }); }
		else { Items.emplace_back(std::forward<Args>(InArgs)...); }
		return Num() - 1;
	}
	// The index is taken first: the addition may move the elements.
	template <typename... Args>
	T& Emplace_GetRef(Args&&... InArgs) { const int32 Index = Emplace(std::forward<Args>(InArgs)...); return GetData()[Index]; }
	int32 Add(const T& Item) { return Emplace(Item); }
	int32 Add(T&& Item) { return Emplace(std::move(Item)); }
	T& Add_GetRef(const T& Item) { return Emplace_GetRef(Item); }
	T& Add_GetRef(T&& Item) { return Emplace_GetRef(std::move(Item)); }
	void Push(const T& Item) { Add(Item); }
	void Push(T&& Item) { Add(std::move(Item)); }
	// Searches linearly with ==, so filling a large array this way takes quadratic time. Returns
	// the index of the existing element or of the new one.
	int32 AddUnique(const T& Item)
	{
		const int32 Existing = Find(Item);
		return Existing != INDEX_NONE ? Existing : Add(Item);
	}
	int32 AddDefaulted(int32 Count = 1)
	{
		const int32 First = Num();
		// resize value-initialises the new elements, so numbers and pointers start at zero.
		// AddZeroed and AddUninitialized rely on this; a class with its own default constructor
		// gets that constructor instead of zeroed bytes.
		Items.resize(Items.size() + Count);
		return First;
	}
	T& AddDefaulted_GetRef() { const int32 Index = AddDefaulted(); return GetData()[Index]; }
	int32 AddZeroed(int32 Count = 1) { return AddDefaulted(Count); }
	T& AddZeroed_GetRef() { return AddDefaulted_GetRef(); }
	int32 AddUninitialized(int32 Count = 1) { return AddDefaulted(Count); }
	void Append(const TArray& Source)
	{
		// std::vector does not allow inserting a range of its own elements, so appending an array
		// to itself goes through a copy.
		if (&Source == this) { const TArray Copy(Source); Append(Copy); return; }
		Items.insert(Items.end(), Source.Items.begin(), Source.Items.end());
	}
	void Append(TArray&& Source)
	{
		// An empty array takes over the source's buffer instead of moving element by element.
		// Either way the source ends up empty.
		if (Items.empty()) { Items = std::move(Source.Items); }
		else { for (StorageType& E : Source.Items) { Items.push_back(std::move(E)); } }
		Source.Items.clear();
	}
	void Append(const T* Ptr, int32 Count)
	{
		if (Count <= 0) { return; }
		// The source may be this array's own storage, which the reserve below would free.
		if (Owns(Ptr)) { const TArray Copy(Ptr, Count); Append(Copy); return; }
		if constexpr (std::is_same_v<T, bool>)
		{
			// The input is bool while the storage is FBoolSlot, so elements are wrapped one at a
			// time.
			Items.reserve(Items.size() + Count);
			for (int32 I = 0; I < Count; ++I) { Emplace(Ptr[I]); }
		}
		else
		{
			// One range insert: it copies in bulk and grows the storage geometrically, so appending
			// piece by piece (archives, chunk assembly) is not a reallocation per piece.
			Items.insert(Items.end(), Ptr, Ptr + Count);
		}
	}
	void Append(std::initializer_list<T> Init) { for (const T& E : Init) { Emplace(E); } }
	TArray& operator+=(const TArray& Other) { Append(Other); return *this; }
	// Index may run from 0 to Num(), where Num() appends; later elements shift up by one.
	template <typename... Args>
	void EmplaceAt(int32 Index, Args&&... InArgs)
	{
		if constexpr (std::is_same_v<T, bool>) { Items.insert(Items.begin() + Index, StorageType{ bool(std::forward<Args>(InArgs)...) }); }
		else { Items.emplace(Items.begin() + Index, std::forward<Args>(InArgs)...); }
	}
	int32 Insert(const T& Item, int32 Index) { EmplaceAt(Index, Item); return Index; }
	int32 Insert(T&& Item, int32 Index) { EmplaceAt(Index, std::move(Item)); return Index; }
	int32 Insert(const TArray& Source, int32 Index)
	{
		if (&Source == this) { const TArray Copy(Source); return Insert(Copy, Index); }
		Items.insert(Items.begin() + Index, Source.Items.begin(), Source.Items.end());
		return Index;
	}
	int32 InsertDefaulted(int32 Index, int32 Count = 1)
	{
		Items.insert(Items.begin() + Index, Count, StorageType{});
		return Index;
	}
	int32 InsertZeroed(int32 Index, int32 Count = 1) { return InsertDefaulted(Index, Count); }

	// Removing
	T Pop(EAllowShrinking = EAllowShrinking::Yes)
	{
		// The array must not be empty. The value is moved out before its slot is destroyed.
		T Result = std::move(Last());
		Items.pop_back();
		return Result;
	}
	void RemoveAt(int32 Index, int32 Count = 1, EAllowShrinking = EAllowShrinking::Yes)
	{
		if (Count <= 0) { return; }
		// Keeps the order of the remaining elements by shifting them down; the whole range must
		// lie inside the array.
		Items.erase(Items.begin() + Index, Items.begin() + Index + Count);
	}
	// A bool does not convert implicitly to the enum, so callers passing true or false need this
	// overload.
	void RemoveAt(int32 Index, int32 Count, bool) { RemoveAt(Index, Count); }
	// Removes [Index, Index + Count) and fills the hole with the last elements.
	void RemoveAtSwap(int32 Index, int32 Count = 1, EAllowShrinking = EAllowShrinking::Yes)
	{
		// Highest slot of the hole first, so each removal swaps in an element from beyond the hole.
		for (int32 I = Index + Count - 1; I >= Index; --I)
		{
			// Removing two elements at index 1 from A B C D E swaps C with E and drops C, then
			// swaps B with D and drops B, leaving A D E. The last slot needs no swap.
			if (I != Num() - 1) { std::swap(Items[I], Items.back()); }
			Items.pop_back();
		}
	}
	template <typename Predicate>
	int32 RemoveAll(Predicate Pred)
	{
		const int32 Before = Num();
		// Survivors are packed towards the front in one pass, keeping their order, and the
		// leftover tail is erased. Removing even numbers from 1 2 3 4 moves 3 into slot 1, erases
		// from slot 2 and returns 2. Pred sees each element once and must not change the array,
		// since Data and Before are taken up front.
		T* Data = GetData();
		int32 Write = 0;
		for (int32 Read = 0; Read < Before; ++Read)
		{
			if (!Pred(Data[Read]))
			{
				if (Write != Read) { Data[Write] = std::move(Data[Read]); }
				++Write;
			}
		}
		Items.erase(Items.begin() + Write, Items.end());
		return Before - Write;
	}
	// Shares RemoveAll, so the order of the survivors is kept here as well.
	template <typename Predicate>
	int32 RemoveAllSwap(Predicate Pred, EAllowShrinking = EAllowShrinking::Yes) { return RemoveAll(Pred); }
	int32 Remove(const T& Item)
	{
		// Copy first: the item may live inside this array.
		const T Copy = Item;
		return RemoveAll([&Copy](const T& E) { return E == Copy; });
	}
	template <typename KeyType>
	int32 RemoveSingle(const KeyType& Item)
	{
		// Removes the first match and keeps the order; RemoveSingleSwap fills the gap with the
		// last element instead.
		const int32 Index = Find(Item);
		if (Index == INDEX_NONE) { return 0; }
		RemoveAt(Index);
		return 1;
	}
	int32 RemoveSwap(const T& Item, EAllowShrinking = EAllowShrinking::Yes)
	{
		// The swaps below could move or destroy Item if it refers to an element of this array.
		const T Copy = Item;
		int32 Removed = 0;
		// Walking backwards means the element swapped into the gap has already been checked.
		for (int32 I = Num() - 1; I >= 0; --I)
		{
			if (GetData()[I] == Copy) { RemoveAtSwap(I); ++Removed; }
		}
		return Removed;
	}
	int32 RemoveSingleSwap(const T& Item, EAllowShrinking = EAllowShrinking::Yes)
	{
		const int32 Index = Find(Item);
		if (Index == INDEX_NONE) { return 0; }
		RemoveAtSwap(Index);
		return 1;
	}
	// Keeps the allocated storage for refilling, whereas Empty releases it.
	void Reset(int32 NewSize = 0) { Items.clear(); if (NewSize > 0) { Items.reserve(NewSize); } }
	void Empty(int32 Slack = 0)
	{
		// Swapping with a temporary frees the old buffer at once, which clear() would not do.
		std::vector<StorageType>().swap(Items);
		if (Slack > 0) { Items.reserve(Slack); }
	}
	// A negative size counts as zero. Slots gained by growing are value-initialised, which
	// SetNumZeroed and SetNumUninitialized inherit.
	void SetNum(int32 NewNum, EAllowShrinking = EAllowShrinking::Yes) { Items.resize(NewNum < 0 ? 0 : NewNum); }
	void SetNum(int32 NewNum, bool) { SetNum(NewNum); }
	void SetNumZeroed(int32 NewNum, EAllowShrinking = EAllowShrinking::Yes) { SetNum(NewNum); }
	void SetNumUninitialized(int32 NewNum, EAllowShrinking = EAllowShrinking::Yes) { SetNum(NewNum); }
	void Init(const T& Value, int32 Count)
	{
		const T Copy = Value; // the value may be one of the elements cleared here
		Items.clear();
		for (int32 I = 0; I < Count; ++I) { Emplace(Copy); }
	}
	void Reserve(int32 Count) { if (Count > 0) { Items.reserve(Count); } }
	void Shrink() { Items.shrink_to_fit(); }
	void Swap(int32 A, int32 B) { std::swap(Items[A], Items[B]); }

	// Searching
	template <typename KeyType>
	int32 Find(const KeyType& Item) const
	{
		// A linear scan that needs just an == between element and key, so a key of another type
		// works without building a T.
		const T* Data = GetData();
		for (int32 I = 0; I < Num(); ++I) { if (Data[I] == Item) { return I; } }
		return INDEX_NONE;
	}
	bool Find(const T& Item, int32& Index) const { Index = Find(Item); return Index != INDEX_NONE; }
	template <typename KeyType>
	int32 FindLast(const KeyType& Item) const
	{
		for (int32 I = Num() - 1; I >= 0; --I) { if (GetData()[I] == Item) { return I; } }
		return INDEX_NONE;
	}
	bool FindLast(const T& Item, int32& Index) const { Index = FindLast(Item); return Index != INDEX_NONE; }
	template <typename KeyType>
	int32 IndexOfByKey(const KeyType& Key) const { return Find(Key); }
	template <typename Predicate>
	int32 IndexOfByPredicate(Predicate Pred) const
	{
		for (int32 I = 0; I < Num(); ++I) { if (Pred(GetData()[I])) { return I; } }
		return INDEX_NONE;
	}
	template <typename Predicate>
	int32 FindLastByPredicate(Predicate Pred) const
	{
		for (int32 I = Num() - 1; I >= 0; --I) { if (Pred(GetData()[I])) { return I; } }
		return INDEX_NONE;
	}
	template <typename KeyType>
	T* FindByKey(const KeyType& Key)
	{
		const int32 I = Find(Key);
		// The pointer refers to the array's storage and is valid until elements are moved or the
		// storage grows.
		return I == INDEX_NONE ? nullptr : GetData() + I;
	}
	// Casting away const is sound here because the other overload changes nothing, and the result
	// becomes const again.
	template <typename KeyType>
	const T* FindByKey(const KeyType& Key) const { return const_cast<TArray*>(this)->FindByKey(Key); }
	template <typename Predicate>
	T* FindByPredicate(Predicate Pred)
	{
		const int32 I = IndexOfByPredicate(Pred);
		return I == INDEX_NONE ? nullptr : GetData() + I;
	}
	template <typename Predicate>
	const T* FindByPredicate(Predicate Pred) const { return const_cast<TArray*>(this)->FindByPredicate(Pred); }
	template <typename KeyType>
	bool Contains(const KeyType& Item) const { return Find(Item) != INDEX_NONE; }
	template <typename Predicate>
	bool ContainsByPredicate(Predicate Pred) const { return IndexOfByPredicate(Pred) != INDEX_NONE; }
	template <typename Predicate>
	TArray FilterByPredicate(Predicate Pred) const
	{
		TArray Result;
		for (const T& E : *this) { if (Pred(E)) { Result.Add(E); } }
		return Result;
	}

	// Ordering
	void Sort() { std::sort(begin(), end(), UE::Core::Private::TDereferencingPredicate<T, const UE::Core::Private::FLess>{ Less }); }
	// Pred must be a strict ordering, returning false for equal elements. For an array of pointers
	// it receives references to the pointees. Equal elements may change places; StableSort keeps
	// their order.
	template <typename Predicate>
	void Sort(Predicate Pred) { std::sort(begin(), end(), UE::Core::Private::TDereferencingPredicate<T, Predicate>{ Pred }); }
	void StableSort() { std::stable_sort(begin(), end(), UE::Core::Private::TDereferencingPredicate<T, const UE::Core::Private::FLess>{ Less }); }
	template <typename Predicate>
	void StableSort(Predicate Pred) { std::stable_sort(begin(), end(), UE::Core::Private::TDereferencingPredicate<T, Predicate>{ Pred }); }

	bool operator==(const TArray& Other) const
	{
		// Equality means the same length and equal elements in the same order; capacity plays no
		// part.
		if (Num() != Other.Num()) { return false; }
		for (int32 I = 0; I < Num(); ++I) { if (!((*this)[I] == Other[I])) { return false; } }
		return true;
	}
	bool operator!=(const TArray& Other) const { return !(*this == Other); }

private:
	bool Owns(const T* Ptr) const
	{
		// std::less orders unrelated pointers consistently, which the built-in < does not promise.
		// The end is exclusive, so an empty array owns nothing.
		const std::less<const T*> Before;
		return !Before(Ptr, GetData()) && Before(Ptr, GetData() + Num());
	}

	// The sorting adapter stores a reference to its predicate, so the default sorts need an object
	// that outlives the call.
	static inline const UE::Core::Private::FLess Less{};
};

template <typename T>
uint32 GetTypeHash(const TArray<T>& Array)
{
	// Folds element hashes in index order, starting from 0, so an empty array hashes to 0.
	uint32 Hash = 0;
	for (const T& E : Array) { Hash = HashCombineFast(Hash, GetTypeHash(E)); }
	return Hash;
}

namespace Algo
{
	template <typename RangeType, typename ValueType>
	bool Contains(const RangeType& Range, const ValueType& Value)
	{
		for (const auto& E : Range) { if (E == Value) { return true; } }
		return false;
	}
	template <typename RangeType>
	void Reverse(RangeType& Range) { std::reverse(Range.begin(), Range.end()); }
	// Unlike TArray::Sort, these sorts hand over the elements as they are: a predicate on a range
	// of pointers receives pointers, and the overload without one compares the pointer values.
	template <typename RangeType, typename Predicate>
	void Sort(RangeType& Range, Predicate Pred) { std::sort(Range.begin(), Range.end(), Pred); }
	template <typename RangeType>
	void Sort(RangeType& Range) { std::sort(Range.begin(), Range.end()); }
	template <typename RangeType, typename Predicate>
	void StableSort(RangeType& Range, Predicate Pred) { std::stable_sort(Range.begin(), Range.end(), Pred); }
	// The return type follows the range, so searching a const container gives a pointer to const.
	// Null means no match.
	template <typename RangeType, typename Predicate>
	auto FindByPredicate(RangeType& Range, Predicate Pred) -> decltype(&*Range.begin())
	{
		for (auto& E : Range) { if (Pred(E)) { return &E; } }
		return nullptr;
	}
	template <typename RangeType, typename Predicate>
	int32 CountIf(const RangeType& Range, Predicate Pred)
	{
		int32 Count = 0;
		for (const auto& E : Range) { if (Pred(E)) { ++Count; } }
		return Count;
	}
	// An empty range satisfies AllOf and NoneOf but not AnyOf; each stops at the first element
	// that settles the answer.
	template <typename RangeType, typename Predicate>
	bool AllOf(const RangeType& Range, Predicate Pred) { for (const auto& E : Range) { if (!Pred(E)) { return false; } } return true; }
	template <typename RangeType, typename Predicate>
	bool AnyOf(const RangeType& Range, Predicate Pred) { for (const auto& E : Range) { if (Pred(E)) { return true; } } return false; }
	template <typename RangeType, typename Predicate>
	bool NoneOf(const RangeType& Range, Predicate Pred) { return !AnyOf(Range, Pred); }
}
