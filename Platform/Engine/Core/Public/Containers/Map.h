// TMap: key to value, keys compared with the key type's own operator== and GetTypeHash
// (so FString keys ignore letter case). Iteration is in slot order: insertion order, with a
// freed slot reused by the next addition.
#pragma once

#include "Containers/Array.h"
#include "Containers/Set.h"
#include "Containers/SparseHashTable.h"
#include "Templates/Tuple.h"
#include <initializer_list>

template <typename K, typename V>
class TMap
{
	using FPair = TPair<K, V>;
	// Only the key is hashed and compared, so a value may change in place without disturbing the
	// table.
	struct FKeyFuncs
	{
		using KeyType = K;
		static const K& GetKey(const FPair& P) { return P.Key; }
	};
	using FTable = UE::Core::Private::TSparseHashTable<FPair, FKeyFuncs>;
	FTable Table;

public:
	using KeyType = K;
	using ValueType = V;
	using ElementType = FPair;

	// Key() is const because each slot stores the hash of its key; a key altered in place would
	// stay chained under the old hash. Value() is writable.
	class TIterator : public UE::Core::Private::TSparseHashIterator<FTable, FPair>
	{
		using Super = UE::Core::Private::TSparseHashIterator<FTable, FPair>;
	public:
		using Super::Super;
		const K& Key() const { return (**this).Key; }
		V& Value() const { return (**this).Value; }
	};
	class TConstIterator : public UE::Core::Private::TSparseHashIterator<const FTable, const FPair>
	{
		using Super = UE::Core::Private::TSparseHashIterator<const FTable, const FPair>;
	public:
		using Super::Super;
		const K& Key() const { return (**this).Key; }
		const V& Value() const { return (**this).Value; }
	};

	TMap() = default;
	// For equal keys in the list the later pair wins, but it keeps the slot, and so the position,
	// of the first.
	TMap(std::initializer_list<FPair> Init) { for (const FPair& P : Init) { Add(P.Key, P.Value); } }

	int32 Num() const { return Table.Num(); }
	bool IsEmpty() const { return Table.Num() == 0; }
	// Empty releases the slots and buckets, while Reset keeps their storage for refilling.
	void Empty(int32 Slack = 0) { Table.Empty(Slack); }
	void Reset() { Table.Reset(); }
	void Reserve(int32 Count) { Table.Reserve(Count); }

	// Adds or replaces the value of Key.
	template <typename KArg, typename VArg>
	V& Emplace(KArg&& InKey, VArg&& InValue)
	{
		// The lookup and the hash both need a real K, and InKey may be another type. Building it
		// first also gives the key its own storage, apart from any element InKey refers to.
		K Key(std::forward<KArg>(InKey));
		const int32 Existing = Table.FindIndex(Key);
		if (Existing != INDEX_NONE)
		{
			FPair& Pair = Table.At(Existing);
			// The stored key is replaced as well: adding "ABC" over "abc" leaves "ABC" in the same
			// slot. Equal keys must hash alike, so the slot's stored hash and bucket chain still
			// hold.
			Pair.Key = std::move(Key);
			Pair.Value = V(std::forward<VArg>(InValue));
			return Pair.Value;
		}
		// The hash is taken while Key still has its contents; AddNew moves them out.
		const uint32 Hash = GetTypeHash(Key);
		// The returned reference lasts until an addition makes the slot array grow, or until the
		// entry is removed.
		return Table.At(Table.AddNew(Hash, std::move(Key), std::forward<VArg>(InValue))).Value;
	}
	V& Add(const K& Key, const V& Value) { return Emplace(Key, Value); }
	V& Add(const K& Key, V&& Value) { return Emplace(Key, std::move(Value)); }
	V& Add(K&& Key, const V& Value) { return Emplace(std::move(Key), Value); }
	V& Add(K&& Key, V&& Value) { return Emplace(std::move(Key), std::move(Value)); }
	// Resets the value to V() when the key is already present; FindOrAdd is the call that keeps
	// it.
	V& Add(const K& Key) { return Emplace(Key, V()); }
	V& Add(const FPair& Pair) { return Emplace(Pair.Key, Pair.Value); }
	// An existing entry is returned untouched, with its original key spelling. A new one starts as
	// V(), so a counter map can do ++FindOrAdd(Key) from 0.
	V& FindOrAdd(const K& Key)
	{
		const int32 Existing = Table.FindIndex(Key);
		if (Existing != INDEX_NONE) { return Table.At(Existing).Value; }
		return Table.At(Table.AddNew(GetTypeHash(Key), Key, V())).Value;
	}
	V& FindOrAdd(const K& Key, const V& Value)
	{
		const int32 Existing = Table.FindIndex(Key);
		if (Existing != INDEX_NONE) { return Table.At(Existing).Value; }
		return Table.At(Table.AddNew(GetTypeHash(Key), Key, Value)).Value;
	}
	// On equal keys the value from Other replaces the one held here.
	void Append(const TMap& Other) { for (const FPair& P : Other) { Add(P.Key, P.Value); } }

	// Null when the key is absent. The pointer goes stale once an addition moves the slots or the
	// entry is removed.
	V* Find(const K& Key)
	{
		const int32 I = Table.FindIndex(Key);
		return I == INDEX_NONE ? nullptr : &Table.At(I).Value;
	}
	const V* Find(const K& Key) const { return const_cast<TMap*>(this)->Find(Key); }
	// Returns a copy, and V() for an absent key, so the result alone cannot tell "missing" from
	// "stored default".
	V FindRef(const K& Key) const
	{
		const V* Found = Find(Key);
		return Found ? *Found : V();
	}
	// The key must be present: the result of Find is dereferenced without a test. Both operator[]
	// forms rest on this and never insert.
	V& FindChecked(const K& Key) { return *Find(Key); }
	const V& FindChecked(const K& Key) const { return *Find(Key); }
	V& operator[](const K& Key) { return FindChecked(Key); }
	const V& operator[](const K& Key) const { return FindChecked(Key); }
	bool Contains(const K& Key) const { return Table.FindIndex(Key) != INDEX_NONE; }
	// A linear walk in slot order. When several keys share the value, the first one met is
	// returned.
	const K* FindKey(const V& Value) const
	{
		for (const FPair& P : *this) { if (P.Value == Value) { return &P.Key; } }
		return nullptr;
	}

	int32 Remove(const K& Key)
	{
		const int32 I = Table.FindIndex(Key);
		if (I == INDEX_NONE) { return 0; }
		Table.RemoveAt(I);
		return 1;
	}
	bool RemoveAndCopyValue(const K& Key, V& OutValue)
	{
		const int32 I = Table.FindIndex(Key);
		if (I == INDEX_NONE) { return false; }
		// The value is moved out before RemoveAt destroys the pair. OutValue is left alone when
		// the key is absent.
		OutValue = std::move(Table.At(I).Value);
		Table.RemoveAt(I);
		return true;
	}
	V FindAndRemoveChecked(const K& Key)
	{
		V Out{};
		RemoveAndCopyValue(Key, Out);
		return Out;
	}

	int32 GetKeys(TArray<K>& OutKeys) const
	{
		OutKeys.Reset(Num());
		for (const FPair& P : *this) { OutKeys.Add(P.Key); }
		return OutKeys.Num();
	}
	int32 GetKeys(TSet<K>& OutKeys) const
	{
		OutKeys.Reset();
		for (const FPair& P : *this) { OutKeys.Add(P.Key); }
		return OutKeys.Num();
	}
	int32 GenerateKeyArray(TArray<K>& OutKeys) const { return GetKeys(OutKeys); }
	int32 GenerateValueArray(TArray<V>& OutValues) const
	{
		OutValues.Reset(Num());
		for (const FPair& P : *this) { OutValues.Add(P.Value); }
		return OutValues.Num();
	}
	TArray<FPair> Array() const
	{
		TArray<FPair> Out;
		for (const FPair& P : *this) { Out.Add(P); }
		return Out;
	}
	template <typename Predicate>
	TMap FilterByPredicate(Predicate Pred) const
	{
		TMap Out;
		for (const FPair& P : *this) { if (Pred(P)) { Out.Add(P.Key, P.Value); } }
		return Out;
	}

	// The table's sort is already stable, hence KeyStableSort just forwards here. Sorting packs
	// the pairs into slots 0..Num-1, so earlier pointers and iterators must not be reused.
	template <typename Predicate>
	void KeySort(Predicate Pred) { Table.StableSort([&Pred](const FPair& A, const FPair& B) { return Pred(A.Key, B.Key); }); }
	template <typename Predicate>
	void KeyStableSort(Predicate Pred) { KeySort(Pred); }
	template <typename Predicate>
	void ValueSort(Predicate Pred) { Table.StableSort([&Pred](const FPair& A, const FPair& B) { return Pred(A.Value, B.Value); }); }
	template <typename Predicate>
	void ValueStableSort(Predicate Pred) { ValueSort(Pred); }

	// Same keys with equal values, in any order.
	bool OrderIndependentCompareEqual(const TMap& Other) const
	{
		// With equal counts and unique keys, finding each key of this map in Other proves the key
		// sets match. {A:1, B:2} against {A:1, C:2} passes the count and fails on B.
		if (Num() != Other.Num()) { return false; }
		for (const FPair& P : *this)
		{
			const V* OtherValue = Other.Find(P.Key);
			if (!OtherValue || !(*OtherValue == P.Value)) { return false; }
		}
		return true;
	}

	TIterator CreateIterator() { return TIterator(Table, 0); }
	TConstIterator CreateConstIterator() const { return TConstIterator(Table, 0); }
	TIterator begin() { return TIterator(Table, 0); }
	// The end index is one past the last slot, freed slots included. With slots 0 to 2 and slot 1
	// freed, the walk visits 0 and 2, then stops at 3.
	TIterator end() { return TIterator(Table, Table.MaxIndex()); }
	TConstIterator begin() const { return TConstIterator(Table, 0); }
	TConstIterator end() const { return TConstIterator(Table, Table.MaxIndex()); }
};
