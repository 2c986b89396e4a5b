// FProperty: one reflected member of a class or struct, with its name, flags and a type
// handler made from the member pointer (see UObject/PropertyTraits.h), and TFieldIterator over
// the properties (or functions) of a type and its bases.
#pragma once

#include "UObject/Class.h"

class FOutputDevice;

/** What kind of value a property holds. */
enum class EPropertyKind : uint8
{
	Bool,
	Int8,
	Int16,
	Int32,
	Int64,
	Byte,
	UInt16,
	UInt32,
	UInt64,
	Float,
	Double,
	Enum,
	Str,
	Name,
	Text,
	Struct,
	Object,
	WeakObject,
	SoftObject,
	SoftClass,
	Class,
	Array,
	Set,
	Map,
	Delegate,
	MulticastDelegate,
	Other,
};

/** Port flags of text import/export. */
enum EPropertyPortFlags : uint32
{
	PPF_None = 0,
	/** The value sits inside a list or struct text: strings are quoted, values end at ',' or ')'. */
	PPF_Delimited = 0x00000002,
};

class COREUOBJECT_API FProperty
{
public:
	FProperty(FName InName, EPropertyFlags InFlags, FName InRepNotify, EPropertyKind InKind, int32 InSize, int32 InAlignment);
	virtual ~FProperty() = default;
	FProperty(const FProperty&) = delete;
	FProperty& operator=(const FProperty&) = delete;

	FName GetFName() const { return NamePrivate; }
	FString GetName() const { return NamePrivate.ToString(); }
	FString GetAuthoredName() const { return GetName(); }

	EPropertyFlags PropertyFlags = CPF_None;
	bool HasAnyPropertyFlags(uint64 Flags) const { return (PropertyFlags & Flags) != 0; }
	bool HasAllPropertyFlags(uint64 Flags) const { return (PropertyFlags & Flags) == Flags; }
	/** The function ReplicatedUsing names; None otherwise. */
	FName RepNotifyFunc;
	/** Position among the replicated properties of the owner class (see UClass::GetClassReps). */
	int16 RepIndex = 0;
	int32 ArrayDim = 1;
	int32 ElementSize = 0;

	EPropertyKind GetKind() const { return Kind; }
	int32 GetSize() const { return ElementSize; }
	int32 GetMinAlignment() const { return Alignment; }
	UStruct* GetOwnerStruct() const { return Owner; }
	UClass* GetOwnerClass() const;
	/** A tag naming the type, nested types included ("ArrayProperty<StrProperty>"); tagged serialization compares it. */
	const FString& GetTypeTag() const;
	/** The engine's property class name of this kind ("IntProperty", "ObjectProperty", ...). */
	FName GetID() const;
	/**
	 * The name and type tag as a tagged save writes them to an archive that does not force texts
	 * to UTF-16: every object saved writes them for each of its saved properties.
	 */
	const TArray<uint8>& GetTaggedHeader() const;

	/** For object, class and soft references: the class referred to. For structs: null. */
	virtual UClass* GetPropertyClass() const { return nullptr; }
	/** For structs: the USTRUCT (null for native structs like FVector). */
	virtual UScriptStruct* GetStruct() const { return nullptr; }
	/** For enums: the UEnum, when reflected. */
	virtual UEnum* GetEnum() const { return nullptr; }
	/** For dynamic delegates: the reflected signature of the delegate type, when its header was scanned. */
	virtual UFunction* GetSignatureFunction() const { return nullptr; }
	/** True when the value can hold object references (objects, weak, classes; containers of them). */
	virtual bool ContainsObjectReference() const { return false; }

	// -- values -----------------------------------------------------------------------------------

	template <typename T = void>
	T* ContainerPtrToValuePtr(void* Container, int32 ArrayIndex = 0) const
	{
		(void)ArrayIndex;
		return static_cast<T*>(GetValuePtrInContainer(Container));
	}
	template <typename T = void>
	const T* ContainerPtrToValuePtr(const void* Container, int32 ArrayIndex = 0) const
	{
		(void)ArrayIndex;
		return static_cast<const T*>(GetValuePtrInContainer(const_cast<void*>(Container)));
	}
	/** Container: the object (as UObject*), or the struct's memory. */
	virtual void* GetValuePtrInContainer(void* Container) const = 0;

	/** Writes or reads one value with the archive operators (structs: tagged, with the filter). */
	virtual void SerializeItem(FArchive& Ar, void* Value, EPropertySerializeFilter Filter = EPropertySerializeFilter::FromArchive) const = 0;
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const = 0;
	bool Identical_InContainer(const void* A, const void* B) const
	{
		return Identical(ContainerPtrToValuePtr<void>(A), ContainerPtrToValuePtr<void>(B));
	}
	virtual void CopyCompleteValue(void* Dest, const void* Src) const = 0;
	void CopyCompleteValue_InContainer(void* Dest, const void* Src) const
	{
		CopyCompleteValue(ContainerPtrToValuePtr<void>(Dest), ContainerPtrToValuePtr<void>(Src));
	}
	/** Constructs a default value in raw memory of GetSize() bytes / destroys it. */
	virtual void InitializeValue(void* Dest) const = 0;
	virtual void DestroyValue(void* Dest) const = 0;

	/** Text form, as in configuration files. */
	virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope = nullptr) const = 0;
	/** Reads the text form; returns the position after the value, or null when it is malformed. */
	virtual const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText = nullptr) const = 0;
	void ExportText_InContainer(int32 Index, FString& ValueStr, const void* Container, const void* DefaultContainer, UObject* Parent, int32 PortFlags) const
	{
		(void)Index;
		(void)DefaultContainer;
		ExportTextItem_Direct(ValueStr, ContainerPtrToValuePtr<void>(Container), nullptr, Parent, PortFlags);
	}
	const TCHAR* ImportText_InContainer(const TCHAR* Buffer, void* Container, UObject* OwnerObject, int32 PortFlags) const
	{
		return ImportText_Direct(Buffer, ContainerPtrToValuePtr<void>(Container), OwnerObject, PortFlags);
	}

	/** Arrays and sets: true, and every element read from its own text (config "+Key=" lines). */
	virtual bool ImportTextElements(const TArray<FString>& Elements, void* Value) const { (void)Elements; (void)Value; return false; }
	/** Arrays and sets: true, and each element as text. */
	virtual bool ExportTextElements(TArray<FString>& OutElements, const void* Value) const { (void)OutElements; (void)Value; return false; }
	bool IsListProperty() const { return Kind == EPropertyKind::Array || Kind == EPropertyKind::Set; }

	/** Whether tagged serialization with this filter writes the property. */
	bool ShouldSerializeValue(EPropertySerializeFilter Filter) const;

	// Registration.
	void SetOwner(UStruct* InOwner) { Owner = InOwner; }

protected:
	virtual FString MakeTypeTag() const = 0;

private:
	FName NamePrivate;
	EPropertyKind Kind;
	int32 Alignment;
	UStruct* Owner = nullptr;
	mutable FString TypeTagCache;
	mutable TArray<uint8> TaggedHeaderCache;
};

namespace EFieldIteratorFlags
{
	enum SuperClassFlags
	{
		ExcludeSuper = 0,
		IncludeSuper
	};
	enum DeprecatedPropertyFlags
	{
		ExcludeDeprecated = 0,
		IncludeDeprecated
	};
	enum InterfaceClassFlags
	{
		ExcludeInterfaces = 0,
		IncludeInterfaces
	};
}

/** Walks the properties (or functions) of a type, then of its bases unless told not to. */
template <typename T>
class TFieldIterator;

template <>
class TFieldIterator<FProperty>
{
public:
	explicit TFieldIterator(const UStruct* InStruct,
		EFieldIteratorFlags::SuperClassFlags SuperClassFlags = EFieldIteratorFlags::IncludeSuper,
		EFieldIteratorFlags::DeprecatedPropertyFlags DeprecatedFlags = EFieldIteratorFlags::IncludeDeprecated,
		EFieldIteratorFlags::InterfaceClassFlags InterfaceFlags = EFieldIteratorFlags::ExcludeInterfaces)
		: Struct(InStruct), bIncludeSuper(SuperClassFlags == EFieldIteratorFlags::IncludeSuper)
	{
		(void)DeprecatedFlags;
		(void)InterfaceFlags;
		Settle();
	}
	explicit operator bool() const { return Struct != nullptr; }
	FProperty* operator*() const { return Struct->GetOwnProperties()[Index]; }
	FProperty* operator->() const { return **this; }
	TFieldIterator& operator++() { ++Index; Settle(); return *this; }

private:
	void Settle()
	{
		while (Struct != nullptr && Index >= Struct->GetOwnProperties().Num())
		{
			Struct = bIncludeSuper ? Struct->GetSuperStruct() : nullptr;
			Index = 0;
		}
	}
	const UStruct* Struct;
	int32 Index = 0;
	bool bIncludeSuper;
};

template <>
class TFieldIterator<UFunction>
{
public:
	explicit TFieldIterator(const UClass* InClass,
		EFieldIteratorFlags::SuperClassFlags SuperClassFlags = EFieldIteratorFlags::IncludeSuper,
		EFieldIteratorFlags::DeprecatedPropertyFlags DeprecatedFlags = EFieldIteratorFlags::IncludeDeprecated,
		EFieldIteratorFlags::InterfaceClassFlags InterfaceFlags = EFieldIteratorFlags::ExcludeInterfaces)
		: Class(InClass), bIncludeSuper(SuperClassFlags == EFieldIteratorFlags::IncludeSuper)
	{
		(void)DeprecatedFlags;
		(void)InterfaceFlags;
		Settle();
	}
	explicit operator bool() const { return Class != nullptr; }
	UFunction* operator*() const { return Class->GetOwnFunctions()[Index]; }
	UFunction* operator->() const { return **this; }
	TFieldIterator& operator++() { ++Index; Settle(); return *this; }

private:
	void Settle()
	{
		while (Class != nullptr && Index >= Class->GetOwnFunctions().Num())
		{
			Class = bIncludeSuper ? Class->GetSuperClass() : nullptr;
			Index = 0;
		}
	}
	const UClass* Class;
	int32 Index = 0;
	bool bIncludeSuper;
};

/** The engine's spelling for "find a property by name on a struct". */
template <typename T = FProperty>
T* FindFProperty(const UStruct* Owner, FName FieldName)
{
	return Owner ? static_cast<T*>(Owner->FindPropertyByName(FieldName)) : nullptr;
}
