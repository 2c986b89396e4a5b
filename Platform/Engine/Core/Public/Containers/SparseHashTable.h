// The storage behind TSet and TMap: elements in a sparse array (a freed slot is reused by the
// next addition, most recently freed first) threaded onto hash buckets. Iteration runs in slot
// order, so without removals it is insertion order, as with the engine's containers.
#pragma once

#include "CoreTypes.h"
#include "Templates/TypeHash.h"
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace UE::Core::Private
{
	template <typename ElementType, typename KeyFuncs>
	class TSparseHashTable
	{
	public:
		using KeyType = typename KeyFuncs::KeyType;

		TSparseHashTable() = default;
		TSparseHashTable(const TSparseHashTable&) = default;
		TSparseHashTable& operator=(const TSparseHashTable&) = default;
		// A moved-from table is empty, counts included.
		TSparseHashTable(TSparseHashTable&& Other) noexcept { MoveFrom(Other); }
		TSparseHashTable& operator=(TSparseHashTable&& Other) noexcept
		{
			if (this != &Other) { MoveFrom(Other); }
			return *this;
		}

		struct FSlot
		{
			std::optional<ElementType> Element;
			uint32 Hash = 0;
			int32 NextInBucket = INDEX_NONE; // for a free slot: the next free slot
		};

		int32 Num() const { return NumElements; }
		int32 MaxIndex() const { return (int32)Slots.size(); }
		bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < MaxIndex() && Slots[Index].Element.has_value(); }
		ElementType& At(int32 Index) { return *Slots[Index].Element; }
		const ElementType& At(int32 Index) const { return *Slots[Index].Element; }

		template <typename K>
		int32 FindIndex(const K& Key) const
		{
			if (Buckets.empty()) { return INDEX_NONE; }
			const uint32 Hash = GetTypeHash(Key);
			for (int32 I = Buckets[Hash & (Buckets.size() - 1)]; I != INDEX_NONE; I = Slots[I].NextInBucket)
			{
				if (Slots[I].Hash == Hash && KeyFuncs::GetKey(*Slots[I].Element) == Key) { return I; }
			}
			return INDEX_NONE;
		}

		// Adds a new element whose key is not present; returns its slot.
		template <typename... Args>
		int32 AddNew(uint32 Hash, Args&&... InArgs)
		{
			// The arguments may be parts of elements of this table (Map.Add(K, Map[Other])): build
			// the element before the slots can move.
			ElementType Element(std::forward<Args>(InArgs)...);
			int32 Index;
			if (FreeHead != INDEX_NONE)
			{
				Index = FreeHead;
				FreeHead = Slots[Index].NextInBucket;
				--NumFree;
			}
			else
			{
				Index = (int32)Slots.size();
				Slots.emplace_back();
			}
			FSlot& Slot = Slots[Index];
			Slot.Element.emplace(std::move(Element));
			Slot.Hash = Hash;
			++NumElements;
			if ((int32)Buckets.size() < NumElements) { Rehash(); }
			else { LinkToBucket(Index); }
			return Index;
		}

		void RemoveAt(int32 Index)
		{
			FSlot& Slot = Slots[Index];
			int32* Link = &Buckets[Slot.Hash & (Buckets.size() - 1)];
			while (*Link != Index) { Link = &Slots[*Link].NextInBucket; }
			*Link = Slot.NextInBucket;
			Slot.Element.reset();
			Slot.NextInBucket = FreeHead;
			FreeHead = Index;
			++NumFree;
			--NumElements;
		}

		void Empty(int32 Slack = 0)
		{
			std::vector<FSlot>().swap(Slots);
			std::vector<int32>().swap(Buckets);
			FreeHead = INDEX_NONE;
			NumFree = 0;
			NumElements = 0;
			if (Slack > 0) { Reserve(Slack); }
		}

		void Reset()
		{
			Slots.clear();
			for (int32& B : Buckets) { B = INDEX_NONE; }
			FreeHead = INDEX_NONE;
			NumFree = 0;
			NumElements = 0;
		}

		void Reserve(int32 Count) { if (Count > 0) { Slots.reserve(Count); } }

		// Reorders the elements (stably) and packs them into slots 0..Num-1.
		template <typename Predicate>
		void StableSort(Predicate Pred)
		{
			std::vector<ElementType> Elements;
			Elements.reserve(NumElements);
			for (FSlot& Slot : Slots) { if (Slot.Element) { Elements.push_back(std::move(*Slot.Element)); } }
			Reset();
			std::stable_sort(Elements.begin(), Elements.end(), Pred);
			for (ElementType& Element : Elements)
			{
				const uint32 Hash = GetTypeHash(KeyFuncs::GetKey(Element));
				AddNew(Hash, std::move(Element));
			}
		}

		int32 NextValid(int32 Index) const
		{
			while (Index < MaxIndex() && !Slots[Index].Element.has_value()) { ++Index; }
			return Index;
		}

	private:
		void MoveFrom(TSparseHashTable& Other)
		{
			Slots = std::move(Other.Slots);
			Buckets = std::move(Other.Buckets);
			FreeHead = Other.FreeHead;
			NumFree = Other.NumFree;
			NumElements = Other.NumElements;
			Other.Slots.clear();
			Other.Buckets.clear();
			Other.FreeHead = INDEX_NONE;
			Other.NumFree = 0;
			Other.NumElements = 0;
		}

		void LinkToBucket(int32 Index)
		{
			int32& Head = Buckets[Slots[Index].Hash & (Buckets.size() - 1)];
			Slots[Index].NextInBucket = Head;
			Head = Index;
		}

		void Rehash()
		{
			size_t Count = Buckets.empty() ? 8 : Buckets.size();
			while ((int32)Count < NumElements) { Count *= 2; }
			Buckets.assign(Count * 2, INDEX_NONE);
			for (int32 I = 0; I < MaxIndex(); ++I)
			{
				if (Slots[I].Element) { LinkToBucket(I); }
			}
		}

		std::vector<FSlot> Slots;
		std::vector<int32> Buckets;
		int32 FreeHead = INDEX_NONE;
		int32 NumFree = 0;
		int32 NumElements = 0;
	};

	// Iterator over the valid slots of a table; RemoveCurrent is safe during the walk.
	template <typename TableType, typename ElementType>
	class TSparseHashIterator
	{
	public:
		TSparseHashIterator(TableType& InTable, int32 InIndex) : Table(&InTable), Index(InTable.NextValid(InIndex)) {}

		TSparseHashIterator& operator++()
		{
			Index = Table->NextValid(Index + 1);
			return *this;
		}
		explicit operator bool() const { return Index < Table->MaxIndex(); }
		bool operator!() const { return !(bool)*this; }
		bool operator==(const TSparseHashIterator& Other) const { return Index == Other.Index; }
		bool operator!=(const TSparseHashIterator& Other) const { return Index != Other.Index; }
		ElementType& operator*() const { return Table->At(Index); }
		ElementType* operator->() const { return &Table->At(Index); }
		void RemoveCurrent() { Table->RemoveAt(Index); }
		int32 GetIndex() const { return Index; }

	protected:
		TableType* Table;
		int32 Index;
	};
}
