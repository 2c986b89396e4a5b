// The bookkeeping behind objects: the process-wide slot array that weak pointers index, and the
// tables of one simulated process (its objects in creation order, indexes by name and by outer
// and name, its class default objects, transient package, loaders and objects waiting to be
// freed). Script objects (classes, structs, enums, functions and their /Script packages) live in
// one process-wide table.
#pragma once

#include "UObject/UObjectGlobals.h"
#include "Logging/LogMacros.h"
#include <functional>
#include <typeindex>
#include <unordered_map>
#include <vector>

DECLARE_LOG_CATEGORY_EXTERN(LogUObjectGlobals, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogClass, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogObj, Log, All);

namespace UE::CoreUObject::Private
{
	struct FObjectItem
	{
		UObject* Object = nullptr;
		int32 SerialNumber = 0;
	};

	/** Slots for weak pointers; a slot's serial number changes whenever it is given to a new object. */
	class FObjectArray
	{
	public:
		static FObjectArray& Get();
		int32 Allocate(UObject* Object);
		void Free(int32 Index);
		const FObjectItem* Find(int32 Index) const
		{
			return (Index >= 0 && Index < (int32)Items.size()) ? &Items[Index] : nullptr;
		}

	private:
		std::vector<FObjectItem> Items;
		std::vector<int32> FreeSlots;
		int32 NextSerialNumber = 1;
	};

	/** The first and last object of one index key, chained through their table entries in the order they were indexed. */
	struct FObjectChain
	{
		UObject* Head = nullptr;
		UObject* Tail = nullptr;
	};

	struct FOuterAndName
	{
		const UObject* Outer = nullptr;
		uint32 Name = 0;
		bool operator==(const FOuterAndName& Other) const { return Outer == Other.Outer && Name == Other.Name; }
	};

	struct FOuterAndNameHash
	{
		size_t operator()(const FOuterAndName& Key) const
		{
			return std::hash<const void*>()(Key.Outer) ^ ((size_t)Key.Name * 0x9E3779B97F4A7C15ull);
		}
	};

	struct FObjectTables
	{
		FObjectTables() = default;
		~FObjectTables();
		FObjectTables(const FObjectTables&) = delete;
		FObjectTables& operator=(const FObjectTables&) = delete;

		/** The tables of the current process. */
		static FObjectTables& Current();
		/** The tables of script objects (shared by every process). */
		static FObjectTables& Script();

		/** Lists the object as the newest and indexes it under its current outer and name. */
		void Add(UObject* Object);
		/** Unlists the object; it need not still be in the outer it was indexed under. */
		void Remove(UObject* Object);
		/** Objects with that name (any outer), in the order they were indexed. */
		void FindByName(FName Name, TArray<UObject*>& Out) const;
		/** The first object in that outer with that name for which Matches is true. */
		template <typename FMatches>
		UObject* FindInOuter(const UObject* Outer, FName Name, FMatches&& Matches) const
		{
			const auto Found = ByOuterName.find(FOuterAndName{ Outer, Name.GetComparisonIndex() });
			if (Found == ByOuterName.end()) { return nullptr; }
			for (UObject* Object = Found->second.Head; Object != nullptr; Object = Object->TableEntry.NextInOuter)
			{
				if (Object->OuterPrivate == Outer && Matches(Object)) { return Object; }
			}
			return nullptr;
		}

		/** Every object in creation order; removed ones leave null slots until the list is compacted. */
		std::vector<UObject*> Objects;
		std::unordered_map<uint32, FObjectChain> ByName;
		std::unordered_map<FOuterAndName, FObjectChain, FOuterAndNameHash> ByOuterName;
		std::unordered_map<const UClass*, UObject*> Defaults;
		TMap<FString, int32> NameCounters;
		std::vector<UObject*> PendingDestroy;
		TArray<UE::CoreUObject::FObjectLoader> Loaders;
		UPackage* TransientPackage = nullptr;
		int32 LiveCount = 0;
		bool bTearingDown = false;
	};

	/** Process-wide registry of script types by C++ type and by path. */
	struct FScriptRegistry
	{
		static FScriptRegistry& Get();
		std::unordered_map<std::type_index, UClass*> ClassesByPointerType;
		std::unordered_map<std::type_index, UEnum*> EnumsByType;
		std::unordered_map<std::type_index, UFunction*> SignaturesByDelegateType;
	};

	struct FObjectLifetime
	{
		static void SetClass(UObject* Object, UClass* Class) { Object->ClassPrivate = Class; }
		static TArray<UObject*>& Inners(UObject* Object) { return Object->InnerObjects; }
		static FObjectTableEntry& EntryOf(UObject* Object) { return Object->TableEntry; }
		/** Takes the object out of its outer's list of inner objects. */
		static void DetachFromOuter(UObject* Object);
		static FObjectTables* TablesOf(const UObject* Object) { return Object->Tables; }
		/** Marks the object and every inner object as garbage and runs BeginDestroy on each. */
		static void BeginDestroyTree(UObject* Object);
		/** Frees the objects whose destruction has begun. */
		static void FreePending(FObjectTables& Tables);
	};

	/** "Class'/Path.Name'" -> "/Path.Name"; trims spaces and quotes. */
	FString NormalizeObjectPath(const FString& Path);
	/** Creates a script (process-wide) object of a class. */
	template <typename T>
	T* NewScriptObject(UClass* Class, UObject* Outer, FName Name)
	{
		FObjectInitializer Init(Class, Outer, Name, (EObjectFlags)(RF_Public | RF_MarkAsNative));
		Init.SetProcessWide();
		FObjectInitializer::Push(&Init);
		T* Object = new T();
		FObjectInitializer::Pop();
		return Object;
	}
	UPackage* FindOrCreateScriptPackage(const TCHAR* PackageName);
}
