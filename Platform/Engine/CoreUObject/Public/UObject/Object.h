// UObject: the base of every reflected class. An object has a name, an outer (the object it
// lives in), a class and flags; it belongs to the simulated process that created it. It is
// destroyed on request (ConditionalBeginDestroy / MarkAsGarbage, freed at the next
// CollectGarbage) or with its outer; no collector looks for unreferenced objects. Weak pointers
// to it empty at once when it is marked.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "UObject/NameTypes.h"
#include "UObject/ObjectMacros.h"
#include "UObject/ObjectPtr.h"
#include "UObject/WeakObjectPtr.h"

class FArchive;
class FObjectInitializer;
class FProcessContext;
class UClass;
class UFunction;
class UPackage;
class UWorld;
class FProperty;
struct FFrame;
struct FOutParmRec;
class FLifetimeProperty;

namespace UE::CoreUObject::Private
{
	struct FObjectTables;
	struct FObjectLifetime;

	/**
	 * An object's place in its process's tables, held by the object so that removing it needs no
	 * search. The key is kept as it was indexed: freeing an outer clears its inners' outer first.
	 */
	struct FObjectTableEntry
	{
		FName Name;
		UObject* Outer = nullptr;
		UObject* PrevSameName = nullptr;
		UObject* NextSameName = nullptr;
		UObject* PrevInOuter = nullptr;
		UObject* NextInOuter = nullptr;
		/** Position in the creation-order list; INDEX_NONE while not listed. */
		int32 CreationSlot = INDEX_NONE;
	};
}

/** The filter of a tagged property serialization (see UObject::SerializeScriptProperties). */
enum class EPropertySerializeFilter : uint8
{
	/** What the archive asks for: SaveGame properties on a save-game archive, else every non-transient one. */
	FromArchive,
	/** Every non-transient property. */
	All,
	/** Only properties marked SaveGame. */
	SaveGameOnly,
};

class COREUOBJECT_API UObject
{
public:
	using ThisClass = UObject;
	static UClass* StaticClass();
	static const TCHAR* StaticPackage() { return TEXT("/Script/CoreUObject"); }

	UObject();
	explicit UObject(const FObjectInitializer& ObjectInitializer);
	virtual ~UObject();
	UObject(const UObject&) = delete;
	UObject& operator=(const UObject&) = delete;

	// -- identity ---------------------------------------------------------------------------------

	FName GetFName() const { return NamePrivate; }
	FString GetName() const { return NamePrivate.ToString(); }
	UClass* GetClass() const { return ClassPrivate; }
	UObject* GetOuter() const { return OuterPrivate; }
	/** The path: outers' names from the package down, "." between them (":" after the first object below a package's direct child). */
	FString GetPathName(const UObject* StopOuter = nullptr) const;
	/** "ClassName Path", as the engine prints an object. */
	FString GetFullName(const UObject* StopOuter = nullptr) const;
	/** The outermost object (a package for every object that has one). */
	UPackage* GetOutermost() const;
	UPackage* GetPackage() const { return GetOutermost(); }
	/** The nearest outer that is of the given class. */
	UObject* GetTypedOuter(const UClass* Target) const;
	template <typename T>
	T* GetTypedOuter() const { return static_cast<T*>(GetTypedOuter(T::StaticClass())); }
	bool IsIn(const UObject* SomeOuter) const;
	/** The world this object lives in; by default its outer's. */
	virtual UWorld* GetWorld() const;
	/** Changes the name (and optionally the outer). False when the name is taken in the new outer. */
	bool Rename(const TCHAR* NewName = nullptr, UObject* NewOuter = nullptr, uint32 Flags = 0);

	// -- flags ------------------------------------------------------------------------------------

	EObjectFlags GetFlags() const { return ObjectFlags; }
	void SetFlags(EObjectFlags Flags) { ObjectFlags |= Flags; }
	void ClearFlags(EObjectFlags Flags) { ObjectFlags &= ~Flags; }
	bool HasAnyFlags(EObjectFlags Flags) const { return (ObjectFlags & Flags) != 0; }
	bool HasAllFlags(EObjectFlags Flags) const { return (ObjectFlags & Flags) == Flags; }
	/** True for class default objects and archetypes. */
	bool IsTemplate(EObjectFlags TemplateTypes = (EObjectFlags)(RF_ArchetypeObject | RF_ClassDefaultObject)) const;

	// -- type -------------------------------------------------------------------------------------

	bool IsA(const UClass* SomeBase) const;
	template <typename T>
	bool IsA() const { return IsA(T::StaticClass()); }
	/** True when the class implements the interface (U side, e.g. UHostMigratable). */
	template <typename TInterface>
	bool Implements() const;

	// -- lifetime ---------------------------------------------------------------------------------

	/** Marks the object (and everything inside it) as garbage: weak pointers empty, IsValid fails. */
	void MarkAsGarbage();
	void ClearGarbage();
	bool IsGarbage() const { return bGarbage; }
	bool IsValidLowLevel() const;
	bool IsValidLowLevelFast(bool bRecursive = true) const;
	/**
	 * Starts destroying the object and its inner objects: marks them as garbage and calls their
	 * BeginDestroy. They are freed (FinishDestroy, then deleted) by the next CollectGarbage or when
	 * their process ends. False when destruction had already begun.
	 */
	bool ConditionalBeginDestroy();
	bool ConditionalFinishDestroy();
	virtual void BeginDestroy();
	virtual void FinishDestroy();
	virtual bool IsReadyForFinishDestroy() { return true; }

	// -- construction hooks -----------------------------------------------------------------------

	/** Called by NewObject after the constructor ran and config values were applied. */
	virtual void PostInitProperties() {}
	virtual void PostLoad() {}
	virtual void PostCDOContruct() {}

	/** Creates a subobject owned by this object while it is being constructed. */
	template <typename T>
	T* CreateDefaultSubobject(FName SubobjectName, bool bTransient = false);

	// -- functions --------------------------------------------------------------------------------

	UFunction* FindFunction(FName InName) const;
	UFunction* FindFunctionChecked(FName InName) const;
	/**
	 * Calls a reflected function with its parameter block: a registered Blueprint override when
	 * the object's class has one, else the native code. Remote functions (Client, Server,
	 * NetMulticast) first ask GetFunctionCallspace and hand the block to CallRemoteFunction when
	 * the call belongs elsewhere.
	 */
	virtual void ProcessEvent(UFunction* Function, void* Parms);
	/** Networking hook: where a call of this remote function runs. Standalone: here. */
	virtual int32 GetFunctionCallspace(UFunction* Function, FFrame* Stack);
	/**
	 * Networking hook: sends a remote call. Parms is the function's parameter block;
	 * UFunction::SerializeParms writes it with the archive operators. True when sent.
	 */
	virtual bool CallRemoteFunction(UFunction* Function, void* Parms, FOutParmRec* OutParms, FFrame* Stack);
	/** The replicated properties of the class and their conditions (the engine's networking reads it). */
	virtual void GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const;
	virtual bool IsSupportedForNetworking() const { return false; }

	// -- serialization ----------------------------------------------------------------------------

	/** The object's own serialization: its reflected properties, tagged. */
	virtual void Serialize(FArchive& Ar);
	/**
	 * Writes or reads the reflected properties in a self-describing form: per property its name,
	 * a type tag and its size, so a reader skips what it does not know or what changed type.
	 * Object references go through the archive's object operator.
	 */
	void SerializeScriptProperties(FArchive& Ar, EPropertySerializeFilter Filter = EPropertySerializeFilter::FromArchive);

	// -- configuration ----------------------------------------------------------------------------

	/** Fills the Config properties from the class's configuration section (section = class path). */
	void LoadConfig(UClass* ConfigClass = nullptr, const TCHAR* Filename = nullptr);
	void ReloadConfig(UClass* ConfigClass = nullptr, const TCHAR* Filename = nullptr);
	/** Writes the Config properties to the configuration and flushes the file. */
	void SaveConfig(uint64 RequiredPropertyFlags = CPF_Config, const TCHAR* Filename = nullptr);
	bool TryUpdateDefaultConfigFile(const FString& SpecificFileLocation = FString());
	/** The configuration file of the class (GGameIni for config=Game, ...); empty without one. */
	FString GetDefaultConfigFilename() const;
	virtual void OverrideConfigSection(FString& SectionName) { (void)SectionName; }
	virtual void PostReloadConfig(FProperty* PropertyThatWasLoaded) { (void)PropertyThatWasLoaded; }

	// -- internal ---------------------------------------------------------------------------------

	/** Index in the object array (what weak pointers hold). */
	int32 GetUniqueID() const { return InternalIndex; }
	/** The simulated process the object belongs to; null for process-wide script objects (classes, enums). */
	FProcessContext* GetOwningProcess() const { return OwningProcess; }

private:
	friend class FObjectInitializer;
	friend struct UE::CoreUObject::Private::FObjectTables;
	friend struct UE::CoreUObject::Private::FObjectLifetime;
	friend class UClass;

	void InitFromInitializer(const FObjectInitializer* Initializer);

	FName NamePrivate;
	UObject* OuterPrivate = nullptr;
	UClass* ClassPrivate = nullptr;
	EObjectFlags ObjectFlags = RF_NoFlags;
	int32 InternalIndex = INDEX_NONE;
	bool bGarbage = false;
	FProcessContext* OwningProcess = nullptr;
	UE::CoreUObject::Private::FObjectTables* Tables = nullptr;
	UE::CoreUObject::Private::FObjectTableEntry TableEntry;
	TArray<UObject*> InnerObjects;
};

/** True when the object exists and is not garbage. */
inline bool IsValid(const UObject* Test) { return Test != nullptr && !Test->IsGarbage(); }
/** For an object known to exist: not garbage. */
inline bool IsValidChecked(const UObject* Test) { return !Test->IsGarbage(); }

#include "UObject/Class.h"
