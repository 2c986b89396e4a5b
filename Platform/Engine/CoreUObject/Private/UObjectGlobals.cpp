/*
 * Creates, names, finds, loads and collects objects through the tables of the current process and
 * the shared script tables. Creation settles the outer and a free name, pushes an initializer
 * around the constructor, then copies template or configured values before the post-init hook.
 * Lookups gather script objects before the process's own and skip garbage; loading is a lookup
 * first and asks the registered loaders when that fails. Collection frees what is already marked
 * as garbage and makes no search for unreferenced objects.
 */
#include "ObjectTables.h"
#include "Modules/ModuleManager.h"
#include "Logging/LogText.h"
#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"
#include "UObject/UnrealType.h"

using namespace UE::CoreUObject::Private;

namespace
{
	bool IsLive(const UObject* Object) { return Object != nullptr && !Object->IsGarbage(); }

	bool ClassMatches(const UObject* Object, const UClass* Class, bool bExact)
	{
		// A null class is no restriction, unlike IsA, where null matches nothing.
		if (Class == nullptr) { return true; }
		return bExact ? Object->GetClass() == Class : Object->IsA(Class);
	}

	/** The last element of a path: after the last '.' or ':'. */
	FString LeafName(const FString& Path)
	{
		for (int32 I = Path.Len() - 1; I >= 0; --I)
		{
			if (Path[I] == TEXT('.') || Path[I] == TEXT(':')) { return Path.Mid(I + 1); }
		}
		return Path;
	}

	// Colons and dots count as the same separator, so /Game/Map.Map:Level matches
	// /Game/Map.Map.Level.
	FString ComparablePath(const FString& Path) { return Path.Replace(TEXT(":"), TEXT("."), ESearchCase::CaseSensitive); }

	void Candidates(FName Name, TArray<UObject*>& Out)
	{
		FObjectTables::Script().FindByName(Name, Out);
		FObjectTables::Current().FindByName(Name, Out);
	}

	uint64 CreationOrder(const UObject* Object)
	{
		// Slot indexes are reused, so the serial number gives the order. It comes from one counter
		// for script and process objects, and stays the same through Rename.
		const FObjectItem* Item = FObjectArray::Get().Find(Object->GetUniqueID());
		return Item ? (uint64)(uint32)Item->SerialNumber : 0;
	}

	UObject* FindInOuter(UClass* Class, UObject* Outer, FName Name, bool bExact)
	{
		auto Matches = [Class, bExact](const UObject* Object) { return IsLive(Object) && ClassMatches(Object, Class, bExact); };
		if (UObject* Script = FObjectTables::Script().FindInOuter(Outer, Name, Matches)) { return Script; }
		return FObjectTables::Current().FindInOuter(Outer, Name, Matches);
	}
}

// -- creation -----------------------------------------------------------------------------------------------

UPackage* GetTransientPackage()
{
	FObjectTables& Tables = FObjectTables::Current();
	if (Tables.TransientPackage == nullptr && !Tables.bTearingDown)
	{
		// Built directly rather than through StaticConstructObject, which would turn the null
		// outer into a request for this same package.
		FObjectInitializer Init(UPackage::StaticClass(), nullptr, FName(TEXT("/Engine/Transient")), (EObjectFlags)(RF_Public | RF_Transient));
		FObjectInitializer::Push(&Init);
		Tables.TransientPackage = new UPackage();
		FObjectInitializer::Pop();
	}
	return Tables.TransientPackage;
}

UPackage* FindPackage(UObject* InOuter, const TCHAR* PackageName)
{
	if (PackageName == nullptr) { return nullptr; }
	return static_cast<UPackage*>(FindInOuter(UPackage::StaticClass(), InOuter, FName(PackageName), false));
}

UPackage* CreatePackage(const TCHAR* PackageName)
{
	if (PackageName == nullptr || *PackageName == TEXT('\0')) { return nullptr; }
	// An existing package is handed back, so repeated calls with one name give the same object
	// while it lives.
	if (UPackage* Existing = FindPackage(nullptr, PackageName)) { return Existing; }
	FObjectInitializer Init(UPackage::StaticClass(), nullptr, FName(PackageName), RF_Public);
	FObjectInitializer::Push(&Init);
	UPackage* Package = new UPackage();
	FObjectInitializer::Pop();
	return Package;
}

FName MakeUniqueObjectName(UObject* Outer, const UClass* Class, FName BaseName)
{
	const FString Base = BaseName.IsNone() ? (Class ? Class->GetName() : FString(TEXT("Object"))) : BaseName.ToString();
	FObjectTables& Tables = FObjectTables::Current();
	// The counter is kept per base name for the process, whatever the outer, and advances on
	// failed tries as well: at 4 with Foo_4 taken, the result is Foo_5 and the counter stands at
	// 6.
	int32& Counter = Tables.NameCounters.FindOrAdd(Base);
	for (;;)
	{
		const FName Candidate(*FString::Printf(TEXT("%s_%d"), *Base, Counter++));
		if (FindInOuter(nullptr, Outer, Candidate, false) == nullptr) { return Candidate; }
	}
}

UObject* StaticConstructObject(UClass* Class, UObject* Outer, FName Name, EObjectFlags Flags, UObject* Template)
{
	if (Class == nullptr)
	{
		UE_LOG(LogUObjectGlobals, Error, TEXT("NewObject needs a class (of the type asked for)"));
		return nullptr;
	}
	if (Class->HasAnyClassFlags(CLASS_Abstract) || Class->ClassConstructor == nullptr)
	{
		UE_LOG(LogUObjectGlobals, Error, TEXT("Cannot create an object of the abstract class %s"), *Class->GetPathName());
		return nullptr;
	}
	if (Outer == nullptr) { Outer = GetTransientPackage(); }
	if (Name.IsNone())
	{
		Name = MakeUniqueObjectName(Outer, Class);
	}
	else if (FindInOuter(nullptr, Outer, Name, false) != nullptr)
	{
		// A clash doesn't replace the live object: the new one gets a generated name and a
		// warning. Names held by garbage count as free, since FindInOuter skips it.
		const FName Unique = MakeUniqueObjectName(Outer, Class, Name);
		UE_LOG(LogUObjectGlobals, Warning, TEXT("An object named %s already exists in %s; the new %s is named %s"), *EscapeForLog(Name.ToString()), *EscapeForLog(Outer->GetPathName()),
			*Class->GetName(), *EscapeForLog(Unique.ToString()));
		Name = Unique;
	}
	FObjectInitializer Init(Class, Outer, Name, Flags);
	// The initializer must be on the stack during the constructor call, since UObject reads it
	// from there and not from its argument.
	FObjectInitializer::Push(&Init);
	UObject* Object = Class->CreateObjectOfThisClass(Init);
	FObjectInitializer::Pop();
	if (Object == nullptr)
	{
		UE_LOG(LogUObjectGlobals, Error, TEXT("The class %s could not construct an object"), *Class->GetPathName());
		return nullptr;
	}
	// Instances start from the archetype: a template when given, else the configured defaults.
	if (Template != nullptr && Template->IsA(Class))
	{
		// Copies over what the constructor set. A template that is not of this class is ignored,
		// and the config branch is tried instead.
		for (FProperty* Property : Class->GetPropertiesBaseFirst()) { Property->CopyCompleteValue_InContainer(Object, Template); }
	}
	else if (Class->HasAnyClassFlags(CLASS_Config))
	{
		if (UObject* Default = Class->GetDefaultObject())
		{
			for (FProperty* Property : Class->GetPropertiesBaseFirst())
			{
				// Just config values are taken from the default object; the others keep what the
				// constructor gave them.
				if (Property->HasAnyPropertyFlags(CPF_Config)) { Property->CopyCompleteValue_InContainer(Object, Default); }
			}
		}
	}
	// Comes after the copying so that the hook sees the final starting values.
	Object->PostInitProperties();
	return Object;
}

// -- finding --------------------------------------------------------------------------------------------------

namespace
{
	/** True for an object of a script package whose module this process leaves out ("/Script/<Module>..."). */
	bool IsOfExcludedModule(const UObject* Object)
	{
		const FModuleManager& Modules = FModuleManager::Get();
		// Tested first so that a process without exclusions doesn't build a path for each
		// candidate.
		if (!Modules.HasExcludedModules() || Object == nullptr) { return false; }
		const FString Path = Object->GetPathName();
		static const FString ScriptPrefix(TEXT("/Script/"));
		if (!Path.StartsWith(ScriptPrefix, ESearchCase::CaseSensitive)) { return false; }
		// For /Script/Foo.Bar the prefix is 8 characters, which leaves Foo.Bar; the dot at 3 then
		// leaves Foo, the module name.
		FString Package = Path.Mid(ScriptPrefix.Len());
		int32 Dot = INDEX_NONE;
		if (Package.FindChar('.', Dot)) { Package = Package.Left(Dot); }
		return Modules.IsModuleExcluded(FName(*Package));
	}
}

UObject* StaticFindObjectFast(UClass* Class, UObject* InOuter, FName InName, bool ExactClass)
{
	return FindInOuter(Class, InOuter, InName, ExactClass);
}

UObject* StaticFindObject(UClass* Class, UObject* InOuter, const TCHAR* Name, bool ExactClass)
{
	if (Name == nullptr) { return nullptr; }
	const FString Path = NormalizeObjectPath(FString(Name));
	if (Path.IsEmpty() || Path.Equals(TEXT("None"), ESearchCase::IgnoreCase)) { return nullptr; }
	const bool bAnyOuter = InOuter == nullptr || InOuter == ANY_PACKAGE;
	const bool bHasSeparator = Path.Contains(TEXT(".")) || Path.Contains(TEXT(":"));
	// Every object's name is in the name table: a name that is not names no object, and a lookup
	// does not add it (paths come from files and other players).
	if (!bAnyOuter && !bHasSeparator)
	{
		const FName Name(*Path, FNAME_Find);
		return Name.IsNone() ? nullptr : FindInOuter(Class, InOuter, Name, ExactClass);
	}
	const FName Leaf(*LeafName(Path), FNAME_Find);
	if (Leaf.IsNone()) { return nullptr; }
	// Without an outer the path must be complete, so a bare name matches a top-level object alone.
	// With outer /Game/Map.Map, the path Level.Actor becomes /Game/Map.Map.Level.Actor, which
	// equals the actor's own path once its colon is a dot.
	const FString Full = ComparablePath(bAnyOuter ? Path : InOuter->GetPathName() + TEXT(".") + Path);
	TArray<UObject*> Found;
	Candidates(Leaf, Found);
	for (UObject* Object : Found)
	{
		// The cheaper tests stand first: building a path walks the whole outer chain.
		if (IsLive(Object) && ClassMatches(Object, Class, ExactClass) && ComparablePath(Object->GetPathName()).Equals(Full, ESearchCase::IgnoreCase)
			&& !IsOfExcludedModule(Object))
		{
			return Object;
		}
	}
	return nullptr;
}

UObject* StaticFindFirstObject(UClass* Class, const TCHAR* Name, EFindFirstObjectOptions Options, ELogVerbosity::Type AmbiguousMessageVerbosity, const TCHAR* InCurrentOperation)
{
	(void)AmbiguousMessageVerbosity;
	(void)InCurrentOperation;
	if (Name == nullptr) { return nullptr; }
	const bool bExact = ((uint8)Options & (uint8)EFindFirstObjectOptions::ExactClass) != 0;
	const FString Path = NormalizeObjectPath(FString(Name));
	if (Path.Contains(TEXT("/")) || Path.Contains(TEXT(".")) || Path.Contains(TEXT(":")))
	{
		return StaticFindObject(Class, nullptr, *Path, bExact);
	}
	const FName Leaf(*Path, FNAME_Find);
	if (Leaf.IsNone()) { return nullptr; }
	TArray<UObject*> Found;
	Candidates(Leaf, Found);
	UObject* Best = nullptr;
	for (UObject* Object : Found)
	{
		// Takes the earliest created match by serial number, because Found lists script objects
		// first and Rename moves an object to the end of its chain.
		if (IsLive(Object) && ClassMatches(Object, Class, bExact) && (Best == nullptr || CreationOrder(Object) < CreationOrder(Best)) && !IsOfExcludedModule(Object))
		{
			Best = Object;
		}
	}
	return Best;
}

namespace UE::CoreUObject::Private
{
	TArray<UObject*> CollectObjectsOfClass(const UClass* Class, bool bIncludeGarbage)
	{
		// Gathered into a separate array, so a caller's loop isn't disturbed when the tables grow
		// or are compacted.
		TArray<UObject*> Result;
		for (FObjectTables* Tables : { &FObjectTables::Script(), &FObjectTables::Current() })
		{
			for (UObject* Object : Tables->Objects)
			{
				if (Object != nullptr && (bIncludeGarbage || !Object->IsGarbage()) && Object->IsA(Class)) { Result.Add(Object); }
			}
		}
		return Result;
	}

	void CastCheckedFailed(const UObject* Object, const UClass* To)
	{
		// Reports and returns; what happens after the failed cast is up to the caller.
		UE_LOG(LogObj, Error, TEXT("CastChecked failed: %s is not a %s"), Object ? *Object->GetFullName() : TEXT("None"), To ? *To->GetName() : TEXT("the type asked for"));
	}
}

// -- loading ----------------------------------------------------------------------------------------------------

void UE::CoreUObject::AddObjectLoader(FObjectLoader Loader)
{
	FObjectTables::Current().Loaders.Add(std::move(Loader));
}

UObject* StaticLoadObject(UClass* Class, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename, uint32 LoadFlags, UPackageMap* Sandbox, bool bAllowObjectReconciliation, void* InstancingContext)
{
	(void)Filename;
	(void)Sandbox;
	(void)bAllowObjectReconciliation;
	(void)InstancingContext;
	// An object already in memory wins, so loaders run just when the lookup finds nothing.
	if (UObject* Found = StaticFindObject(Class, InOuter, Name)) { return Found; }
	if (Name == nullptr) { return nullptr; }
	const FString Path = NormalizeObjectPath(FString(Name));
	if (Path.IsEmpty() || Path.Equals(TEXT("None"), ESearchCase::IgnoreCase)) { return nullptr; }
	// Loaders may add loaders; iterate over a copy.
	const TArray<UE::CoreUObject::FObjectLoader> Loaders = FObjectTables::Current().Loaders;
	for (const UE::CoreUObject::FObjectLoader& Loader : Loaders)
	{
		UObject* Loaded = Loader(Class, Path);
		// A result of the wrong class is passed over and the next loader is asked, so the order of
		// registration decides between loaders.
		if (Loaded != nullptr && (Class == nullptr || Loaded->IsA(Class))) { return Loaded; }
	}
	// Either flag is enough to silence the warning.
	if ((LoadFlags & (LOAD_Quiet | LOAD_NoWarn)) == 0)
	{
		UE_LOG(LogUObjectGlobals, Warning, TEXT("Failed to find object '%s %s'"), Class ? *Class->GetName() : TEXT("Object"), *EscapeForLog(Path));
	}
	return nullptr;
}

UClass* StaticLoadClass(UClass* BaseClass, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename, uint32 LoadFlags, UPackageMap* Sandbox)
{
	// The cast holds because both the lookup and the loader results are checked against UClass.
	UClass* Class = static_cast<UClass*>(StaticLoadObject(UClass::StaticClass(), InOuter, Name, Filename, LoadFlags, Sandbox));
	if (Class != nullptr && BaseClass != nullptr && !Class->IsChildOf(BaseClass))
	{
		UE_LOG(LogUObjectGlobals, Warning, TEXT("LoadClass: %s is not a child class of %s"), *Class->GetPathName(), *BaseClass->GetPathName());
		return nullptr;
	}
	return Class;
}

// -- destruction --------------------------------------------------------------------------------------------------

void CollectGarbage(EObjectFlags KeepFlags, bool bPerformFullPurge)
{
	(void)KeepFlags;
	(void)bPerformFullPurge;
	FObjectTables& Tables = FObjectTables::Current();
	// During teardown the tables' destructor is walking Objects and deleting them itself, so a
	// collection started from there does nothing.
	if (Tables.bTearingDown) { return; }
	FObjectLifetime::FreePending(Tables);
}

// -- safe names and object queries ------------------------------------------------------------------

FString GetNameSafe(const UObject* Object) { return Object ? Object->GetName() : FString(TEXT("None")); }
FString GetPathNameSafe(const UObject* Object) { return Object ? Object->GetPathName() : FString(TEXT("None")); }
FString GetFullNameSafe(const UObject* Object) { return Object ? Object->GetFullName() : FString(TEXT("None")); }

void GetObjectsWithOuter(const UObject* Outer, TArray<UObject*>& Results, bool bIncludeNestedObjects)
{
	if (Outer == nullptr) { return; }
	for (UObject* Inner : FObjectLifetime::Inners(const_cast<UObject*>(Outer)))
	{
		// A garbage object is skipped together with what it contains. Per-process objects in a
		// process-wide outer are missing too, since such an outer doesn't list them.
		if (!IsLive(Inner)) { continue; }
		Results.Add(Inner);
		if (bIncludeNestedObjects) { GetObjectsWithOuter(Inner, Results, true); }
	}
}

void GetObjectsOfClass(const UClass* ClassToLookFor, TArray<UObject*>& Results, bool bIncludeDerivedClasses)
{
	for (UObject* Object : CollectObjectsOfClass(ClassToLookFor, false))
	{
		// CollectObjectsOfClass has already accepted derived classes; without the flag they are
		// dropped again here. A null class gives no results, as IsA is false for it.
		if (bIncludeDerivedClasses || Object->GetClass() == ClassToLookFor) { Results.Add(Object); }
	}
}
