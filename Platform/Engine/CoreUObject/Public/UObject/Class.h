// The reflected types: UStruct (a type with properties), UClass (a class of objects, with its
// functions, interfaces, flags and per-process default object), UScriptStruct (a USTRUCT),
// UFunction (a reflected function and its parameter block) and UEnum. Script types are
// process-wide: every simulated process sees the same classes, but each has its own default
// objects.
#pragma once

#include "UObject/Object.h"
#include "Containers/Map.h"
#include "Internationalization/Text.h"
#include "Templates/Function.h"
#include <typeinfo>

class FProperty;
class UClass;
class UEnum;
class UFunction;

namespace UE::CoreUObject::Private
{
	COREUOBJECT_API UEnum* FindEnumByType(const std::type_info& Type);
}

/** The UEnum of a reflected enum; null for an enum without UENUM. */
template <typename E>
UEnum* StaticEnum()
{
	return UE::CoreUObject::Private::FindEnumByType(typeid(E));
}

// ---------------------------------------------------------------------------------------------
// UField, UStruct
// ---------------------------------------------------------------------------------------------

class COREUOBJECT_API UField : public UObject
{
public:
	using Super = UObject;
	using ThisClass = UField;
	static UClass* StaticClass();
	UField() = default;
};

class COREUOBJECT_API UStruct : public UField
{
public:
	using Super = UField;
	using ThisClass = UStruct;
	static UClass* StaticClass();
	UStruct() = default;
	virtual ~UStruct() override;

	UStruct* GetSuperStruct() const { return SuperStruct; }
	bool IsChildOf(const UStruct* SomeBase) const;
	template <typename T>
	bool IsChildOf() const { return IsChildOf(T::StaticClass()); }

	/** The property of that name, here or in a base. */
	FProperty* FindPropertyByName(FName InName) const;
	/** Properties declared by this type itself, in declaration order. */
	const TArray<FProperty*>& GetOwnProperties() const { return OwnProperties; }
	/** Every property, the bases' first, in declaration order. */
	const TArray<FProperty*>& GetPropertiesBaseFirst() const;
	int32 GetPropertiesSize() const { return PropertiesSize; }
	int32 GetMinAlignment() const { return MinAlignment; }
	int32 GetStructureSize() const { return PropertiesSize; }

	/**
	 * Tagged serialization of the properties of one instance (Container is the object, or the
	 * struct's memory). See UObject::SerializeScriptProperties.
	 */
	void SerializeTaggedProperties(FArchive& Ar, void* Container, EPropertySerializeFilter Filter) const;

	// Registration (used by the generated code).
	void SetSuperStruct(UStruct* InSuper) { SuperStruct = InSuper; }
	void AddOwnedProperty(FProperty* Property);
	void SetPropertiesSize(int32 Size, int32 Alignment) { PropertiesSize = Size; MinAlignment = Alignment; }

private:
	UStruct* SuperStruct = nullptr;
	TArray<FProperty*> OwnProperties;
	mutable TArray<FProperty*> AllPropertiesCache;
	mutable bool bAllPropertiesCached = false;
	int32 PropertiesSize = 0;
	int32 MinAlignment = 1;
};

// ---------------------------------------------------------------------------------------------
// UFunction
// ---------------------------------------------------------------------------------------------

/** How a function's parameter block is made, copied, serialized and called (filled by the generated code). */
struct FFunctionParmsOps
{
	const std::type_info* ParmsType = nullptr;
	int32 Size = 0;
	int32 Alignment = 1;
	int32 NumParms = 0;
	bool bHasReturnValue = false;
	void (*Construct)(void* Parms) = nullptr;
	void (*Destruct)(void* Parms) = nullptr;
	/** Null when some parameter has no archive operator (only remote functions need one). */
	void (*Serialize)(FArchive& Ar, void* Parms) = nullptr;
};

class COREUOBJECT_API UFunction : public UStruct
{
public:
	using Super = UStruct;
	using ThisClass = UFunction;
	static UClass* StaticClass();
	using FNativeFunc = void (*)(UObject* Context, void* Parms);

	UFunction() = default;

	EFunctionFlags FunctionFlags = FUNC_None;
	bool HasAnyFunctionFlags(EFunctionFlags Flags) const { return (FunctionFlags & Flags) != 0; }
	bool HasAllFunctionFlags(EFunctionFlags Flags) const { return (FunctionFlags & Flags) == Flags; }
	UClass* GetOwnerClass() const;
	/** True when C++ code implements it (not a BlueprintImplementableEvent). */
	bool IsNative() const { return NativeFunc != nullptr; }
	int32 GetNumParms() const { return ParmsOps.NumParms; }
	int32 GetParmsSize() const { return ParmsOps.Size; }
	const FFunctionParmsOps& GetParmsOps() const { return ParmsOps; }
	/** True when Parms were made for a function with the same parameter types. */
	bool HasParmsType(const std::type_info& Type) const { return ParmsOps.ParmsType != nullptr && *ParmsOps.ParmsType == Type; }

	/** Constructs a default parameter block in memory of GetParmsSize() bytes. */
	void InitializeParms(void* Parms) const;
	void DestroyParms(void* Parms) const;
	/** Writes or reads the parameters with the archive operators. False when they cannot go through an archive. */
	bool SerializeParms(FArchive& Ar, void* Parms) const;
	/** Runs the native code with the parameter block (remote functions: _Validate, then _Implementation). */
	void Invoke(UObject* Object, void* Parms) const;

	// Registration.
	void SetNative(FNativeFunc InFunc, const FFunctionParmsOps& InOps) { NativeFunc = InFunc; ParmsOps = InOps; }

private:
	FNativeFunc NativeFunc = nullptr;
	FFunctionParmsOps ParmsOps;
};

/** A parameter block of a function, made and destroyed with the scope. */
class COREUOBJECT_API FFunctionParmsScope
{
public:
	explicit FFunctionParmsScope(const UFunction* InFunction);
	~FFunctionParmsScope();
	FFunctionParmsScope(const FFunctionParmsScope&) = delete;
	FFunctionParmsScope& operator=(const FFunctionParmsScope&) = delete;
	void* Get() const { return Memory; }

private:
	const UFunction* Function;
	void* Memory = nullptr;
};

// ---------------------------------------------------------------------------------------------
// UClass
// ---------------------------------------------------------------------------------------------

namespace EIncludeSuperFlag
{
	enum Type
	{
		ExcludeSuper,
		IncludeSuper
	};
}

/** What a "Blueprint" does for an event: called with the object and the event's parameter block. */
using FBlueprintFunctionOverride = TFunction<void(UObject* Self, void* Parms)>;

/** One replicated property of a class, in the class's replication order. */
struct FRepRecord
{
	FProperty* Property = nullptr;
	int32 Index = 0;
};

class COREUOBJECT_API UClass : public UStruct
{
public:
	using Super = UStruct;
	using ThisClass = UClass;
	static UClass* StaticClass();
	using FClassConstructor = UObject* (*)(const FObjectInitializer& ObjectInitializer);

	UClass() = default;

	UClass* GetSuperClass() const { return static_cast<UClass*>(GetSuperStruct()); }

	EClassFlags ClassFlags = CLASS_None;
	EClassFlags GetClassFlags() const { return ClassFlags; }
	bool HasAnyClassFlags(EClassFlags Flags) const { return (ClassFlags & Flags) != 0; }
	bool HasAllClassFlags(EClassFlags Flags) const { return (ClassFlags & Flags) == Flags; }
	bool IsNative() const { return true; }
	/** The configuration name of config classes ("Game", "Engine", ...); None otherwise. */
	FName ClassConfigName;
	FName GetConfigName() const { return ClassConfigName; }

	/**
	 * The class default object of the current process: made on first use, with the Config
	 * properties loaded from the process's configuration for config classes.
	 */
	UObject* GetDefaultObject(bool bCreateIfNeeded = true) const;
	template <typename T>
	T* GetDefaultObject() const { return static_cast<T*>(GetDefaultObject()); }
	FName GetDefaultObjectName() const;

	/** The function of that name on this class, its bases and the interfaces it implements. */
	UFunction* FindFunctionByName(FName InName, EIncludeSuperFlag::Type IncludeSuper = EIncludeSuperFlag::IncludeSuper) const;
	const TArray<UFunction*>& GetOwnFunctions() const { return OwnFunctions; }

	bool ImplementsInterface(const UClass* SomeInterface) const;
	const TArray<UClass*>& GetOwnInterfaces() const { return Interfaces; }

	/** The replicated properties, the bases' first (the engine's ClassReps). Set up on first use. */
	const TArray<FRepRecord>& GetClassReps() const;
	void SetUpRuntimeReplicationData() const { (void)GetClassReps(); }

	/**
	 * Registers what a Blueprint subclass does for a BlueprintImplementableEvent or
	 * BlueprintNativeEvent: ProcessEvent on an object of this class (or a subclass without its own
	 * override) calls it instead of the native code.
	 */
	void SetBlueprintOverride(FName FunctionName, FBlueprintFunctionOverride Override);
	void ClearBlueprintOverride(FName FunctionName);
	/** The override for that function on this class or its nearest base that has one. */
	const FBlueprintFunctionOverride* FindBlueprintOverride(FName FunctionName) const;

	// Registration and creation (used by the generated code and NewObject).
	FClassConstructor ClassConstructor = nullptr;
	void AddFunction(UFunction* Function);
	void AddInterface(UClass* Interface);
	/** Creates one object of this class (no checks: NewObject checks). */
	UObject* CreateObjectOfThisClass(const FObjectInitializer& ObjectInitializer) const;

private:
	TArray<UFunction*> OwnFunctions;
	TArray<UClass*> Interfaces;
	TMap<FName, FBlueprintFunctionOverride> BlueprintOverrides;
	mutable TArray<FRepRecord> ClassReps;
	mutable bool bClassRepsReady = false;
};

template <typename TInterface>
bool UObject::Implements() const
{
	return GetClass() != nullptr && GetClass()->ImplementsInterface(TInterface::StaticClass());
}

// ---------------------------------------------------------------------------------------------
// UScriptStruct
// ---------------------------------------------------------------------------------------------

/** How a USTRUCT's memory is made, copied and compared (filled by the generated code). */
struct FScriptStructOps
{
	void (*Construct)(void* Dest) = nullptr;
	void (*Destruct)(void* Dest) = nullptr;
	void (*Copy)(void* Dest, const void* Src) = nullptr;
	/** Null when the struct has no operator==; then the properties are compared. */
	bool (*Identical)(const void* A, const void* B) = nullptr;
};

class COREUOBJECT_API UScriptStruct : public UStruct
{
public:
	using Super = UStruct;
	using ThisClass = UScriptStruct;
	static UClass* StaticClass();
	UScriptStruct() = default;

	void InitializeStruct(void* Dest) const;
	void DestroyStruct(void* Dest) const;
	void CopyScriptStruct(void* Dest, const void* Src) const;
	bool CompareScriptStruct(const void* A, const void* B) const;
	/** Tagged serialization of one instance. */
	void SerializeItem(FArchive& Ar, void* Value, EPropertySerializeFilter Filter = EPropertySerializeFilter::FromArchive) const
	{
		SerializeTaggedProperties(Ar, Value, Filter);
	}
	/** Text form "(Name=Value,...)" of the reflected fields, as in configuration files. */
	void ExportText(FString& Out, const void* Value) const;
	/** Reads the text form; false (value partly set) when it is malformed. Buffer advances past it. */
	bool ImportText(const TCHAR*& Buffer, void* Value) const;

	void SetOps(const FScriptStructOps& InOps) { Ops = InOps; }

private:
	FScriptStructOps Ops;
};

// ---------------------------------------------------------------------------------------------
// UEnum
// ---------------------------------------------------------------------------------------------

class COREUOBJECT_API UEnum : public UField
{
public:
	using Super = UField;
	using ThisClass = UEnum;
	static UClass* StaticClass();

	enum class ECppForm : uint8
	{
		Regular,
		Namespaced,
		EnumClass
	};

	UEnum() = default;

	/** Entries including the hidden "_MAX" one the engine adds. */
	int32 NumEnums() const { return Entries.Num(); }
	/** Full name of an entry ("ETandemoraResult::Success" for an enum class). */
	FName GetNameByIndex(int32 Index) const;
	FName GetNameByValue(int64 InValue) const;
	/** Short name ("Success"). */
	FString GetNameStringByIndex(int32 Index) const;
	FString GetNameStringByValue(int64 InValue) const;
	FString GetAuthoredNameStringByValue(int64 InValue) const { return GetNameStringByValue(InValue); }
	int64 GetValueByIndex(int32 Index) const;
	int32 GetIndexByValue(int64 InValue) const;
	/** Index of a full or short name (case-insensitive); INDEX_NONE when none. */
	int32 GetIndexByName(FName InName) const;
	int32 GetIndexByNameString(const FString& InName) const;
	/** Value of a full or short name; INDEX_NONE when none. */
	int64 GetValueByName(FName InName) const;
	int64 GetValueByNameString(const FString& InName) const;
	FText GetDisplayNameTextByIndex(int32 Index) const;
	FText GetDisplayNameTextByValue(int64 InValue) const;
	bool IsValidEnumValue(int64 InValue) const;
	bool IsValidEnumName(FName InName) const { return GetIndexByName(InName) != INDEX_NONE; }
	bool HasMetaData(const TCHAR* Key, int32 Index) const;
	int64 GetMaxEnumValue() const;
	ECppForm GetCppForm() const { return CppForm; }
	/** "EFoo::Bar" for an enum class, "Bar" for a plain enum. */
	FString GenerateFullEnumName(const TCHAR* InEnumName) const;

	/** The full name of a value of a reflected enum ("ETandemoraResult::Success"). */
	template <typename E>
	static FString GetValueAsString(const E InValue);
	template <typename E>
	static FText GetDisplayValueAsText(const E InValue);

	// Registration.
	struct FEntry
	{
		FName Name;
		FString ShortName;
		int64 Value = 0;
		FString DisplayName;
		bool bHidden = false;
	};
	void SetEntries(ECppForm InForm, TArray<FEntry>&& InEntries);

private:
	ECppForm CppForm = ECppForm::EnumClass;
	TArray<FEntry> Entries;
};

#include "UObject/UObjectGlobals.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"
#include "UObject/WeakObjectPtrTemplates.h"

template <typename E>
FString UEnum::GetValueAsString(const E InValue)
{
	const UEnum* Enum = StaticEnum<E>();
	return Enum ? Enum->GetNameByValue((int64)InValue).ToString() : FString::FromInt((int64)InValue);
}

template <typename E>
FText UEnum::GetDisplayValueAsText(const E InValue)
{
	const UEnum* Enum = StaticEnum<E>();
	return Enum ? Enum->GetDisplayNameTextByValue((int64)InValue) : FText::FromString(FString::FromInt((int64)InValue));
}
