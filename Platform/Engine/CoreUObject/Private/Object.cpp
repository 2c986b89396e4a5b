/*
 * Gives objects their identity, lookup tables and lifetime. A creator pushes an initializer and
 * constructs; the UObject constructor takes a slot in the process-wide array, copies name, outer,
 * class and flags, and enters the object in the tables of the current process or of script types.
 * Destruction has two stages: objects are marked and queued with what they contain, then
 * FreePending finishes, unlists and deletes them. The rest walks the outer or class chain to
 * answer questions, and routes function calls to a remote side, a Blueprint override or native
 * code.
 */
#include "ObjectTables.h"
#include "UObject/Package.h"
#include "UObject/CoreNet.h"
#include "Misc/ProcessContext.h"
#include "Serialization/Archive.h"
#include <algorithm>

DEFINE_LOG_CATEGORY(LogUObjectGlobals);
DEFINE_LOG_CATEGORY(LogClass);
DEFINE_LOG_CATEGORY(LogObj);

namespace UE::CoreUObject::Private
{
	// -- object array --------------------------------------------------------------------------------

	FObjectArray& FObjectArray::Get()
	{
		// Never destroyed: objects of the default process may outlive static destruction order.
		static FObjectArray* Array = new FObjectArray();
		return *Array;
	}

	int32 FObjectArray::Allocate(UObject* Object)
	{
		int32 Index;
		// Freed slots are reused last in, first out: after freeing 3 and then 7, the next object
		// gets 7. The index alone therefore doesn't identify an object; the serial number from the
		// running counter tells the occupants apart.
		if (!FreeSlots.empty())
		{
			Index = FreeSlots.back();
			FreeSlots.pop_back();
		}
		else
		{
			Index = (int32)Items.size();
			Items.emplace_back();
		}
		Items[Index].Object = Object;
		Items[Index].SerialNumber = NextSerialNumber++;
		return Index;
	}

	void FObjectArray::Free(int32 Index)
	{
		if (Index < 0 || Index >= (int32)Items.size()) { return; }
		Items[Index].Object = nullptr;
		Items[Index].SerialNumber = 0;
		FreeSlots.push_back(Index);
	}

	// -- tables --------------------------------------------------------------------------------------

	FObjectTables& FObjectTables::Current()
	{
		return FProcessContext::Current().GetState<FObjectTables>();
	}

	FObjectTables& FObjectTables::Script()
	{
		static FObjectTables* Tables = new FObjectTables();
		return *Tables;
	}

	FScriptRegistry& FScriptRegistry::Get()
	{
		static FScriptRegistry* Registry = new FScriptRegistry();
		return *Registry;
	}

	namespace
	{
		using FLink = UObject* FObjectTableEntry::*;

		template <typename FKey, typename FHash>
		void LinkLast(std::unordered_map<FKey, FObjectChain, FHash>& Index, const FKey& Key, UObject* Object, FObjectTableEntry& Entry, FLink Prev, FLink Next)
		{
			// Operator[] creates an empty chain for a new key. The links sit in the objects' own
			// entries, so appending needs no walk of the chain.
			FObjectChain& Chain = Index[Key];
			Entry.*Prev = Chain.Tail;
			Entry.*Next = nullptr;
			if (Chain.Tail != nullptr) { FObjectLifetime::EntryOf(Chain.Tail).*Next = Object; }
			else { Chain.Head = Object; }
			Chain.Tail = Object;
		}

		template <typename FKey, typename FHash>
		void Unlink(std::unordered_map<FKey, FObjectChain, FHash>& Index, const FKey& Key, FObjectTableEntry& Entry, FLink Prev, FLink Next)
		{
			UObject* Before = Entry.*Prev;
			UObject* After = Entry.*Next;
			if (Before != nullptr) { FObjectLifetime::EntryOf(Before).*Next = After; }
			if (After != nullptr) { FObjectLifetime::EntryOf(After).*Prev = Before; }
			// The map knows just the ends of a chain, so the key is looked up when the head or
			// tail changes. Taking B out of A-B-C touches the two neighbours alone; taking out the
			// last remaining object erases the key.
			if (Before == nullptr || After == nullptr)
			{
				const auto Found = Index.find(Key);
				if (Found != Index.end())
				{
					if (Before == nullptr) { Found->second.Head = After; }
					if (After == nullptr) { Found->second.Tail = Before; }
					if (Found->second.Head == nullptr) { Index.erase(Found); }
				}
			}
			Entry.*Prev = nullptr;
			Entry.*Next = nullptr;
		}
	}

	void FObjectTables::Add(UObject* Object)
	{
		FObjectTableEntry& Entry = Object->TableEntry;
		// A set CreationSlot means the object is already listed, so a second Add does nothing;
		// Remove resets it so that Rename can add the object again.
		if (Entry.CreationSlot != INDEX_NONE) { return; }
		// The keys are copied because Remove needs the values used for indexing, even if
		// NamePrivate or OuterPrivate has changed since.
		Entry.Name = Object->NamePrivate;
		Entry.Outer = Object->OuterPrivate;
		LinkLast(ByName, Entry.Name.GetComparisonIndex(), Object, Entry, &FObjectTableEntry::PrevSameName, &FObjectTableEntry::NextSameName);
		LinkLast(ByOuterName, FOuterAndName{ Entry.Outer, Entry.Name.GetComparisonIndex() }, Object, Entry, &FObjectTableEntry::PrevInOuter, &FObjectTableEntry::NextInOuter);
		Entry.CreationSlot = (int32)Objects.size();
		Objects.push_back(Object);
		++LiveCount;
	}

	void FObjectTables::Remove(UObject* Object)
	{
		FObjectTableEntry& Entry = Object->TableEntry;
		if (Entry.CreationSlot == INDEX_NONE) { return; }
		Unlink(ByName, Entry.Name.GetComparisonIndex(), Entry, &FObjectTableEntry::PrevSameName, &FObjectTableEntry::NextSameName);
		Unlink(ByOuterName, FOuterAndName{ Entry.Outer, Entry.Name.GetComparisonIndex() }, Entry, &FObjectTableEntry::PrevInOuter, &FObjectTableEntry::NextInOuter);
		Entry.Outer = nullptr;
		if (Entry.CreationSlot < (int32)Objects.size() && Objects[Entry.CreationSlot] == Object) { Objects[Entry.CreationSlot] = nullptr; }
		Entry.CreationSlot = INDEX_NONE;
		--LiveCount;
		// Keep the creation-order list compact once it is mostly holes (in order: iterators and teardown rely on it).
		if (Objects.size() > 64 && (size_t)LiveCount * 2 < Objects.size())
		{
			// With 100 slots this runs at 49 live objects but not at 50. Each object's slot is
			// updated as it moves, or a later Remove would fail its check and leave a dangling
			// pointer in the list.
			size_t Kept = 0;
			for (UObject* Listed : Objects)
			{
				if (Listed == nullptr) { continue; }
				Listed->TableEntry.CreationSlot = (int32)Kept;
				Objects[Kept++] = Listed;
			}
			Objects.resize(Kept);
		}
		// Only a class default object is listed there, under its class.
		if (const auto Found = Defaults.find(Object->ClassPrivate); Found != Defaults.end() && Found->second == Object)
		{
			Defaults.erase(Found);
		}
		else if (Object->HasAnyFlags(RF_ClassDefaultObject))
		{
			// The class key didn't lead to this object, which can happen once its class pointer
			// was changed, so the entry is looked for by value.
			for (auto It = Defaults.begin(); It != Defaults.end(); ++It)
			{
				if (It->second == Object)
				{
					Defaults.erase(It);
					break;
				}
			}
		}
	}

	void FObjectTables::FindByName(FName Name, TArray<UObject*>& Out) const
	{
		const auto Found = ByName.find(Name.GetComparisonIndex());
		if (Found == ByName.end()) { return; }
		for (UObject* Object = Found->second.Head; Object != nullptr; Object = Object->TableEntry.NextSameName)
		{
			if (Object->NamePrivate == Name) { Out.Add(Object); }
		}
	}

	FObjectTables::~FObjectTables()
	{
		// The process is gone: free what it made, newest first (inner objects before their outers),
		// without running the game's destruction hooks.
		bTearingDown = true;
		// bTearingDown makes ~UObject leave the tables alone, so no removal compacts Objects while
		// this loop walks it.
		for (auto It = Objects.rbegin(); It != Objects.rend(); ++It)
		{
			if (UObject* Object = *It)
			{
				*It = nullptr;
				delete Object;
			}
		}
	}

	// -- destruction ---------------------------------------------------------------------------------

	void FObjectLifetime::BeginDestroyTree(UObject* Object)
	{
		// The flag is set before the hook and the recursion, so reaching the same object again
		// ends here and it is queued once.
		if (Object->HasAnyFlags(RF_BeginDestroyed)) { return; }
		Object->SetFlags(RF_BeginDestroyed);
		Object->bGarbage = true;
		Object->BeginDestroy();
		// Outers are queued before their contents: for A holding B and C, with D inside B, the
		// queue is A, B, D, C, and FreePending deletes it backwards as C, D, B, A.
		if (Object->Tables != nullptr) { Object->Tables->PendingDestroy.push_back(Object); }
		// Taken after BeginDestroy, so objects that hook added are included, and copied because
		// hooks further down may change the list.
		TArray<UObject*> InnersCopy = Object->InnerObjects;
		for (UObject* Inner : InnersCopy) { BeginDestroyTree(Inner); }
	}

	void FObjectLifetime::DetachFromOuter(UObject* Object)
	{
		UObject* Outer = Object->OuterPrivate;
		if (Outer == nullptr) { return; }
		// Objects go newest first, so the one to drop is usually at the end.
		const int32 At = Outer->InnerObjects.FindLast(Object);
		// Not being listed is normal for a per-process object inside a process-wide outer, which
		// was never entered there.
		if (At != INDEX_NONE) { Outer->InnerObjects.RemoveAt(At, 1, EAllowShrinking::No); }
	}

	void FObjectLifetime::FreePending(FObjectTables& Tables)
	{
		// Garbage marked without ConditionalBeginDestroy goes too, with everything inside it.
		for (size_t I = 0; I < Tables.Objects.size(); ++I)
		{
			// Read by index, with the size checked again on each pass, because BeginDestroy hooks
			// may create objects and make the vector reallocate.
			UObject* Object = Tables.Objects[I];
			if (Object != nullptr && Object->bGarbage && !Object->HasAnyFlags(RF_BeginDestroyed)) { BeginDestroyTree(Object); }
		}
		std::vector<UObject*> Pending;
		// Swapping first means that objects whose destruction begins inside a FinishDestroy hook
		// wait in the tables for the next call and don't disturb the loops below.
		Pending.swap(Tables.PendingDestroy);
		// This loop ends before the first delete, so the hooks can still reach other objects of
		// the same batch.
		for (UObject* Object : Pending) { Object->ConditionalFinishDestroy(); }
		// Inner objects first: they were queued after their outers.
		for (auto It = Pending.rbegin(); It != Pending.rend(); ++It)
		{
			UObject* Object = *It;
			DetachFromOuter(Object);
			// Inner objects left at this point survive without an outer. They stay indexed under
			// the old one, but FindInOuter compares OuterPrivate too and so doesn't return them
			// for a later object at the same address.
			for (UObject* Inner : Object->InnerObjects) { Inner->OuterPrivate = nullptr; }
			Tables.Remove(Object);
			// With Tables cleared, ~UObject skips its own unlisting and just releases the slot.
			Object->Tables = nullptr;
			delete Object;
		}
	}

	// -- paths ---------------------------------------------------------------------------------------

	FString NormalizeObjectPath(const FString& Path)
	{
		FString Result = Path.TrimStartAndEnd();
		if (Result.Len() >= 2 && Result[0] == TEXT('"') && Result[Result.Len() - 1] == TEXT('"'))
		{
			Result = Result.Mid(1, Result.Len() - 2);
		}
		int32 Quote = INDEX_NONE;
		// For Texture'/Game/T.T' the first quote is at 7 and the length is 18, so Mid(8, 9) leaves
		// /Game/T.T. A quote at position 0 has no class name before it and is kept.
		if (Result.FindChar(TEXT('\''), Quote) && Quote > 0 && Result.EndsWith(TEXT("'")))
		{
			Result = Result.Mid(Quote + 1, Result.Len() - Quote - 2);
		}
		return Result;
	}
}

using namespace UE::CoreUObject::Private;

// -- construction ---------------------------------------------------------------------------------

namespace
{
	// Initializers in use on this thread, innermost last. The pointers aren't owned, so each Push
	// must be matched by a Pop before the initializer goes out of scope.
	thread_local std::vector<FObjectInitializer*> GInitializerStack;
}

FObjectInitializer& FObjectInitializer::Get()
{
	static thread_local FObjectInitializer Empty;
	return GInitializerStack.empty() ? Empty : *GInitializerStack.back();
}

void FObjectInitializer::Push(FObjectInitializer* Initializer) { GInitializerStack.push_back(Initializer); }
void FObjectInitializer::Pop()
{
	if (!GInitializerStack.empty()) { GInitializerStack.pop_back(); }
}

UObject::UObject()
{
	InitFromInitializer(GInitializerStack.empty() ? nullptr : GInitializerStack.back());
}

UObject::UObject(const FObjectInitializer& ObjectInitializer)
{
	(void)ObjectInitializer;
	// The parameter is ignored: the initializer on top of the stack decides, so passing one that
	// was not pushed has no effect here.
	InitFromInitializer(GInitializerStack.empty() ? nullptr : GInitializerStack.back());
}

void UObject::InitFromInitializer(const FObjectInitializer* Initializer)
{
	InternalIndex = FObjectArray::Get().Allocate(this);
	// Only the object NewObject was asked for takes the initializer (not members or helpers it makes).
	if (Initializer == nullptr || Initializer->Obj != nullptr) { return; }
	// Setting Obj claims the initializer, so the next UObject constructed while it is on top fails
	// the test above.
	const_cast<FObjectInitializer*>(Initializer)->Obj = this;
	NamePrivate = Initializer->Name;
	OuterPrivate = Initializer->Outer;
	ClassPrivate = Initializer->Class;
	ObjectFlags = Initializer->Flags;
	if (Initializer->bProcessWide)
	{
		Tables = &FObjectTables::Script();
	}
	else
	{
		OwningProcess = &FProcessContext::Current();
		Tables = &FObjectTables::Current();
	}
	// Add reads the name and outer, so both must be set by now. From here the object can be found,
	// although the constructors of derived classes have not run yet.
	Tables->Add(this);
	// Per-process objects are not listed inside process-wide outers (a class's package), which outlive them.
	if (OuterPrivate != nullptr && (OuterPrivate->Tables == Tables || OuterPrivate->Tables == nullptr))
	{
		OuterPrivate->InnerObjects.Add(this);
	}
}

UObject::~UObject()
{
	if (Tables != nullptr && !Tables->bTearingDown)
	{
		// Deleted outside CollectGarbage (a script object at exit): keep the tables consistent.
		Tables->Remove(this);
		FObjectLifetime::DetachFromOuter(this);
	}
	FObjectArray::Get().Free(InternalIndex);
}

// -- identity -------------------------------------------------------------------------------------

FString UObject::GetPathName(const UObject* StopOuter) const
{
	if (this == StopOuter) { return FString(TEXT("None")); }
	FString Result;
	if (OuterPrivate != nullptr && OuterPrivate != StopOuter)
	{
		Result = OuterPrivate->GetPathName(StopOuter);
		// A colon follows the object directly inside the package and a dot goes elsewhere, as in
		// /Game/Map.Map:Level.Actor. With Map as StopOuter the same actor gives Level.Actor.
		const UObject* OuterOuter = OuterPrivate->GetOuter();
		const bool bSubobject = !OuterPrivate->IsA(UPackage::StaticClass()) && OuterOuter != nullptr && OuterOuter->IsA(UPackage::StaticClass());
		Result += bSubobject ? TEXT(":") : TEXT(".");
	}
	Result += GetName();
	return Result;
}

FString UObject::GetFullName(const UObject* StopOuter) const
{
	return (ClassPrivate ? ClassPrivate->GetName() : FString(TEXT("None"))) + TEXT(" ") + GetPathName(StopOuter);
}

UPackage* UObject::GetOutermost() const
{
	const UObject* Top = this;
	while (Top->GetOuter() != nullptr) { Top = Top->GetOuter(); }
	return Top->IsA(UPackage::StaticClass()) ? const_cast<UPackage*>(static_cast<const UPackage*>(Top)) : nullptr;
}

namespace
{
	/** IsA without the calls: the class chain walked here, as UStruct::IsChildOf walks it. */
	FORCEINLINE bool IsOfClass(const UObject* Object, const UClass* SomeBase)
	{
		if (SomeBase == nullptr) { return false; }
		for (const UStruct* Struct = Object->GetClass(); Struct != nullptr; Struct = Struct->GetSuperStruct())
		{
			if (Struct == SomeBase) { return true; }
		}
		return false;
	}
}

UObject* UObject::GetTypedOuter(const UClass* Target) const
{
	for (UObject* Outer = GetOuter(); Outer != nullptr; Outer = Outer->GetOuter())
	{
		if (IsOfClass(Outer, Target)) { return Outer; }
	}
	return nullptr;
}

bool UObject::IsIn(const UObject* SomeOuter) const
{
	for (UObject* Outer = GetOuter(); Outer != nullptr; Outer = Outer->GetOuter())
	{
		if (Outer == SomeOuter) { return true; }
	}
	// The loop never returns for a null SomeOuter, so that case is true for all objects. An object
	// is not in itself.
	return SomeOuter == nullptr;
}

UWorld* UObject::GetWorld() const
{
	if (HasAnyFlags(RF_ClassDefaultObject)) { return nullptr; }
	return OuterPrivate != nullptr ? OuterPrivate->GetWorld() : nullptr;
}

bool UObject::Rename(const TCHAR* NewName, UObject* NewOuter, uint32 Flags)
{
	(void)Flags;
	UObject* TargetOuter = NewOuter ? NewOuter : OuterPrivate;
	const FName TargetName = (NewName && *NewName) ? FName(NewName) : MakeUniqueObjectName(TargetOuter, ClassPrivate);
	// Nothing has been changed yet, so a clash leaves the object as it was. Renaming it to the
	// name it already has is allowed.
	if (UObject* Existing = StaticFindObjectFast(nullptr, TargetOuter, TargetName); Existing != nullptr && Existing != this)
	{
		return false;
	}
	if (Tables != nullptr) { Tables->Remove(this); }
	// Reads the old OuterPrivate, so it has to come before the assignments below.
	FObjectLifetime::DetachFromOuter(this);
	NamePrivate = TargetName;
	OuterPrivate = TargetOuter;
	// Adding again puts the object at the end of the creation-order list, while its slot and
	// serial number stay the same.
	if (Tables != nullptr) { Tables->Add(this); }
	if (OuterPrivate != nullptr && OuterPrivate->Tables == Tables) { OuterPrivate->InnerObjects.Add(this); }
	return true;
}

bool UObject::IsTemplate(EObjectFlags TemplateTypes) const
{
	for (const UObject* Test = this; Test != nullptr; Test = Test->GetOuter())
	{
		if (Test->HasAnyFlags(TemplateTypes)) { return true; }
	}
	return false;
}

bool UObject::IsA(const UClass* SomeBase) const
{
	return IsOfClass(this, SomeBase);
}

// -- lifetime -------------------------------------------------------------------------------------

void UObject::MarkAsGarbage()
{
	// Script objects are shared by all processes, so one process may not put them up for
	// collection.
	if (Tables == &FObjectTables::Script()) { return; }
	bGarbage = true;
}

void UObject::ClearGarbage()
{
	if (!HasAnyFlags(RF_BeginDestroyed)) { bGarbage = false; }
}

bool UObject::IsValidLowLevel() const
{
	const FObjectItem* Item = FObjectArray::Get().Find(InternalIndex);
	return Item != nullptr && Item->Object == this && ClassPrivate != nullptr;
}

bool UObject::IsValidLowLevelFast(bool bRecursive) const
{
	(void)bRecursive;
	return IsValidLowLevel();
}

bool UObject::ConditionalBeginDestroy()
{
	// True is returned just for the call that starts destruction; the memory stays until
	// FreePending runs.
	if (HasAnyFlags(RF_BeginDestroyed) || Tables == &FObjectTables::Script()) { return false; }
	FObjectLifetime::BeginDestroyTree(this);
	return true;
}

bool UObject::ConditionalFinishDestroy()
{
	if (HasAnyFlags(RF_FinishDestroyed) || !HasAnyFlags(RF_BeginDestroyed)) { return false; }
	SetFlags(RF_FinishDestroyed);
	FinishDestroy();
	return true;
}

void UObject::BeginDestroy() {}
void UObject::FinishDestroy() {}

// -- functions ------------------------------------------------------------------------------------

UFunction* UObject::FindFunction(FName InName) const
{
	return ClassPrivate ? ClassPrivate->FindFunctionByName(InName) : nullptr;
}

UFunction* UObject::FindFunctionChecked(FName InName) const
{
	UFunction* Function = FindFunction(InName);
	if (Function == nullptr)
	{
		// Despite the name, the caller gets null back after this log line and has to handle it.
		UE_LOG(LogObj, Error, TEXT("Failed to find function %s in %s"), *InName.ToString(), *GetFullName());
	}
	return Function;
}

void UObject::ProcessEvent(UFunction* Function, void* Parms)
{
	if (Function == nullptr || IsGarbage()) { return; }
	if (Function->HasAnyFunctionFlags(FUNC_Net))
	{
		// The result is a set of bits: a call can go to the remote side, run here, or both. With
		// Remote alone it ends after CallRemoteFunction; the base class answers Local, so it just
		// runs here.
		const int32 Callspace = GetFunctionCallspace(Function, nullptr);
		if (Callspace & FunctionCallspace::Remote)
		{
			CallRemoteFunction(Function, Parms, nullptr, nullptr);
		}
		if ((Callspace & FunctionCallspace::Local) == 0) { return; }
	}
	if (Function->HasAnyFunctionFlags(FUNC_BlueprintEvent) && ClassPrivate != nullptr)
	{
		if (const FBlueprintFunctionOverride* Override = ClassPrivate->FindBlueprintOverride(Function->GetFName()))
		{
			(*Override)(this, Parms);
			return;
		}
	}
	Function->Invoke(this, Parms);
}

int32 UObject::GetFunctionCallspace(UFunction* Function, FFrame* Stack)
{
	(void)Function;
	(void)Stack;
	return FunctionCallspace::Local;
}

bool UObject::CallRemoteFunction(UFunction* Function, void* Parms, FOutParmRec* OutParms, FFrame* Stack)
{
	(void)Function;
	(void)Parms;
	(void)OutParms;
	(void)Stack;
	return false;
}

void UObject::GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const
{
	(void)OutLifetimeProps;
}

// -- serialization --------------------------------------------------------------------------------

void UObject::Serialize(FArchive& Ar)
{
	SerializeScriptProperties(Ar);
}

void UObject::SerializeScriptProperties(FArchive& Ar, EPropertySerializeFilter Filter)
{
	if (ClassPrivate != nullptr) { ClassPrivate->SerializeTaggedProperties(Ar, this, Filter); }
}

// -- remote-call validation record ----------------------------------------------------------------

namespace
{
	// Holds the pointer, not a copy, so the text has to outlive its use; a string literal does.
	// Each thread keeps its own record.
	thread_local const TCHAR* GLastRpcFailure = nullptr;
}

void RPC_ValidateFailed(const TCHAR* Reason)
{
	GLastRpcFailure = Reason;
	UE_LOG(LogObj, Warning, TEXT("Remote call validation failed: %s"), Reason ? Reason : TEXT(""));
}

void RPC_ResetLastFailedReason() { GLastRpcFailure = nullptr; }
const TCHAR* RPC_GetLastFailedReason() { return GLastRpcFailure; }

bool UObjectInitialized()
{
	const UE::CoreUObject::Private::FObjectTables* Tables = FProcessContext::Current().FindState<UE::CoreUObject::Private::FObjectTables>();
	return Tables != nullptr && !Tables->bTearingDown;
}
