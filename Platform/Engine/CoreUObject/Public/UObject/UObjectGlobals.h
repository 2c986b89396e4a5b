// Creating, finding and loading objects: NewObject, FindObject, StaticFindObject,
// FindFirstObject, StaticLoadObject/StaticLoadClass, GetDefault, GetTransientPackage and
// CollectGarbage. Objects are found in the current simulated process; script objects
// (packages "/Script/...", classes, structs, enums) are process-wide.
#pragma once

#include "UObject/Class.h"
#include "Logging/LogVerbosity.h"
#include <typeinfo>

class UPackage;
class UPackageMap;

/** What the object being constructed was asked to be (read by UObject's constructor). */
class COREUOBJECT_API FObjectInitializer
{
public:
	FObjectInitializer() = default;
	FObjectInitializer(UClass* InClass, UObject* InOuter, FName InName, EObjectFlags InFlags)
		: Class(InClass), Outer(InOuter), Name(InName), Flags(InFlags) {}

	/** The initializer of the object under construction (an empty one when none is). */
	static FObjectInitializer& Get();

	UObject* GetObj() const { return Obj; }
	UClass* GetClass() const { return Class; }

	template <typename T>
	T* CreateDefaultSubobject(UObject* Outer, FName SubobjectName, bool bTransient = false) const;

	// The stack of objects under construction.
	static void Push(FObjectInitializer* Initializer);
	static void Pop();

private:
	friend class UObject;
	UClass* Class = nullptr;
	UObject* Outer = nullptr;
	FName Name;
	EObjectFlags Flags = RF_NoFlags;
	UObject* Obj = nullptr;
	bool bProcessWide = false;

public:
	/** Script objects (classes, enums, their packages) belong to no process. */
	void SetProcessWide() { bProcessWide = true; }
};

enum class EFindFirstObjectOptions : uint8
{
	None = 0,
	ExactClass = 1,
	NativeFirst = 2,
	EnsureIfAmbiguous = 4,
};

// -- creation ---------------------------------------------------------------------------------

/**
 * Creates an object of Class (a subclass of what the caller expects) in Outer, named Name or,
 * without a name, "ClassName_N" unique in the outer. Null (logged) for a missing or abstract
 * class. Config properties of a config class start from the class default object's values.
 */
COREUOBJECT_API UObject* StaticConstructObject(UClass* Class, UObject* Outer, FName Name = NAME_None, EObjectFlags Flags = RF_NoFlags, UObject* Template = nullptr);

template <typename T>
T* NewObject(UObject* Outer, const UClass* Class, FName Name = NAME_None, EObjectFlags Flags = RF_NoFlags, UObject* Template = nullptr, bool bCopyTransientsFromClassDefaults = false, void* InInstanceGraph = nullptr)
{
	(void)bCopyTransientsFromClassDefaults;
	(void)InInstanceGraph;
	if (Class == nullptr || !Class->IsChildOf(T::StaticClass()))
	{
		return static_cast<T*>(StaticConstructObject(nullptr, Outer, Name, Flags, Template));
	}
	return static_cast<T*>(StaticConstructObject(const_cast<UClass*>(Class), Outer, Name, Flags, Template));
}

COREUOBJECT_API UPackage* GetTransientPackage();

/** Whether the running process's object system is up (false once it is being torn down). */
COREUOBJECT_API bool UObjectInitialized();

template <typename T>
T* NewObject(UObject* Outer = (UObject*)GetTransientPackage())
{
	return static_cast<T*>(StaticConstructObject(T::StaticClass(), Outer, NAME_None, RF_NoFlags, nullptr));
}

template <typename T>
T* NewObject(UObject* Outer, FName Name, EObjectFlags Flags = RF_NoFlags, UObject* Template = nullptr, bool bCopyTransientsFromClassDefaults = false, void* InInstanceGraph = nullptr)
{
	(void)bCopyTransientsFromClassDefaults;
	(void)InInstanceGraph;
	return static_cast<T*>(StaticConstructObject(T::StaticClass(), Outer, Name, Flags, Template));
}

/** A name "BaseName_N" not used by any object in Outer (BaseName defaults to the class name). */
COREUOBJECT_API FName MakeUniqueObjectName(UObject* Outer, const UClass* Class, FName BaseName = NAME_None);

template <typename T>
T* UObject::CreateDefaultSubobject(FName SubobjectName, bool bTransient)
{
	const EObjectFlags Flags = bTransient ? (RF_DefaultSubObject | RF_Transient) : RF_DefaultSubObject;
	return static_cast<T*>(StaticConstructObject(T::StaticClass(), this, SubobjectName, Flags, nullptr));
}

template <typename T>
T* FObjectInitializer::CreateDefaultSubobject(UObject* Outer, FName SubobjectName, bool bTransient) const
{
	return Outer ? Outer->CreateDefaultSubobject<T>(SubobjectName, bTransient) : nullptr;
}

/** The package for that name in the current process, made when missing. */
COREUOBJECT_API UPackage* CreatePackage(const TCHAR* PackageName);
COREUOBJECT_API UPackage* FindPackage(UObject* InOuter, const TCHAR* PackageName);

// -- class defaults -----------------------------------------------------------------------------

template <typename T>
const T* GetDefault() { return T::StaticClass()->template GetDefaultObject<T>(); }
template <typename T>
const T* GetDefault(UClass* Class) { return Class ? static_cast<const T*>(Class->GetDefaultObject()) : nullptr; }
template <typename T>
T* GetMutableDefault() { return T::StaticClass()->template GetDefaultObject<T>(); }
template <typename T>
T* GetMutableDefault(UClass* Class) { return Class ? static_cast<T*>(Class->GetDefaultObject()) : nullptr; }

// -- finding ------------------------------------------------------------------------------------

/**
 * The object at that path (or of that name inside Outer) whose class is Class or a subclass
 * (exactly Class with ExactClass). Accepts the engine's quoted form "Class'/Path.Name'".
 */
COREUOBJECT_API UObject* StaticFindObject(UClass* Class, UObject* InOuter, const TCHAR* Name, bool ExactClass = false);
COREUOBJECT_API UObject* StaticFindObjectFast(UClass* Class, UObject* InOuter, FName InName, bool ExactClass = false);
/** The first object of that short name (or path) of the class, in creation order. */
COREUOBJECT_API UObject* StaticFindFirstObject(UClass* Class, const TCHAR* Name, EFindFirstObjectOptions Options = EFindFirstObjectOptions::None, ELogVerbosity::Type AmbiguousMessageVerbosity = ELogVerbosity::NoLogging, const TCHAR* InCurrentOperation = nullptr);

template <typename T>
T* FindObject(UObject* Outer, const TCHAR* Name, bool ExactClass = false)
{
	return static_cast<T*>(StaticFindObject(T::StaticClass(), Outer, Name, ExactClass));
}
template <typename T>
T* FindObject(UObject* Outer, const FString& Name, bool ExactClass = false)
{
	return FindObject<T>(Outer, *Name, ExactClass);
}
template <typename T>
T* FindObjectFast(UObject* Outer, FName Name, bool ExactClass = false)
{
	return static_cast<T*>(StaticFindObjectFast(T::StaticClass(), Outer, Name, ExactClass));
}
template <typename T>
T* FindFirstObject(const TCHAR* Name, EFindFirstObjectOptions Options = EFindFirstObjectOptions::None, ELogVerbosity::Type AmbiguousMessageVerbosity = ELogVerbosity::NoLogging, const TCHAR* InCurrentOperation = nullptr)
{
	return static_cast<T*>(StaticFindFirstObject(T::StaticClass(), Name, Options, AmbiguousMessageVerbosity, InCurrentOperation));
}

// -- loading ------------------------------------------------------------------------------------

/**
 * Finds the object at the path, and when it is not there asks the process's object loaders
 * (the engine stand-in registers maps and assets that way). Null when nothing answers.
 */
COREUOBJECT_API UObject* StaticLoadObject(UClass* Class, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = LOAD_None, UPackageMap* Sandbox = nullptr, bool bAllowObjectReconciliation = true, void* InstancingContext = nullptr);
/** The class at the path when it is BaseClass or a subclass of it; null otherwise. */
COREUOBJECT_API UClass* StaticLoadClass(UClass* BaseClass, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = LOAD_None, UPackageMap* Sandbox = nullptr);

template <typename T>
T* LoadObject(UObject* Outer, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = LOAD_None, UPackageMap* Sandbox = nullptr)
{
	return static_cast<T*>(StaticLoadObject(T::StaticClass(), Outer, Name, Filename, LoadFlags, Sandbox));
}
template <typename T>
UClass* LoadClass(UObject* Outer, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = LOAD_None, UPackageMap* Sandbox = nullptr)
{
	return StaticLoadClass(T::StaticClass(), Outer, Name, Filename, LoadFlags, Sandbox);
}

namespace UE::CoreUObject
{
	/** Answers a load of a path that no existing object has (null: not mine). */
	using FObjectLoader = TFunction<UObject*(UClass* Class, const FString& Path)>;
	/** Adds a loader to the current process; loaders are asked in the order they were added. */
	COREUOBJECT_API void AddObjectLoader(FObjectLoader Loader);
}

// -- destruction --------------------------------------------------------------------------------

/**
 * Frees the current process's objects whose destruction has begun (ConditionalBeginDestroy,
 * MarkAsGarbage, or destroyed with their outer): FinishDestroy, then delete. Nothing looks for
 * unreferenced objects.
 */
COREUOBJECT_API void CollectGarbage(EObjectFlags KeepFlags = RF_NoFlags, bool bPerformFullPurge = true);


// -- safe names and object queries ----------------------------------------------------------------

/** The object's name, or "None" for no object. */
COREUOBJECT_API FString GetNameSafe(const UObject* Object);
COREUOBJECT_API FString GetPathNameSafe(const UObject* Object);
COREUOBJECT_API FString GetFullNameSafe(const UObject* Object);
/** The live objects inside Outer (and, when nested, inside those), in creation order. */
COREUOBJECT_API void GetObjectsWithOuter(const UObject* Outer, TArray<UObject*>& Results, bool bIncludeNestedObjects = true);
/** The live objects of the class (and subclasses) in the current process. */
COREUOBJECT_API void GetObjectsOfClass(const UClass* ClassToLookFor, TArray<UObject*>& Results, bool bIncludeDerivedClasses = true);
