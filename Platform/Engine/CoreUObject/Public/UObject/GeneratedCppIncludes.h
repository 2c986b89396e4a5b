// What the header tool's generated sources (X.gen.cpp) build registration from: property
// handlers made from member pointers, class and struct builders, enum tables, parameter-block
// operations. Nothing here is meant for hand-written code.
#pragma once

#include "UObject/Class.h"
#include "UObject/FunctionParms.h"
#include "UObject/PropertyTraits.h"
#include "UObject/Interface.h"
#include <initializer_list>
#include <new>

namespace UE::CoreUObject::Private
{
	/** Runs a registration at load time, so classes can be found by path before first use. */
	struct FCompiledInDefer
	{
		// Register runs inside the constructor, so a static instance registers during static
		// initialization. The order between translation units is unspecified there, so Register
		// has to reach other types through calls such as StaticClass(), as TClassBuilder::Register
		// does for its base.
		explicit FCompiledInDefer(void (*Register)()) { Register(); }
	};

	// -- registration services (Class.cpp) -----------------------------------------------------------

	COREUOBJECT_API UClass* CreateClass(const TCHAR* PackageName, const TCHAR* ClassName, UClass* SuperClass, int32 Size, int32 Alignment, const std::type_info& PointerType);
	COREUOBJECT_API UFunction* CreateFunction(UClass* Owner, const TCHAR* FunctionName);
	/** A delegate signature: a function owned by the script package, found again by the delegate's type. */
	COREUOBJECT_API UFunction* CreateSignatureFunction(const TCHAR* PackageName, const TCHAR* FunctionName, const std::type_info& DelegateType);
	// Takes the same type_info that CreateSignatureFunction was given, so both sides must use
	// typeid of the delegate type itself.
	COREUOBJECT_API UFunction* FindSignatureByDelegateType(const std::type_info& DelegateType);
	COREUOBJECT_API UScriptStruct* CreateScriptStruct(const TCHAR* PackageName, const TCHAR* StructName, UScriptStruct* SuperStruct, int32 Size, int32 Alignment);
	COREUOBJECT_API UEnum* CreateEnum(const TCHAR* PackageName, const TCHAR* EnumName, const std::type_info& Type);

	// -- properties ----------------------------------------------------------------------------------

	/** The handlers of a value of type T; where the value lives is the subclass's business. */
	template <typename T>
	class TReflectedValueProperty : public FProperty
	{
		using FTraits = TPropertyTraits<T>;
		// Checked when the handler is instantiated, so an unsupported type stops the build at its
		// registration. Delegate parameters are held to this too, because TParmProperty derives
		// from this class; MakeParmsOps by itself accepts such types.
		static_assert(FTraits::bSupported, "this UPROPERTY type has no handler (no archive operator, not a USTRUCT)");

	public:
		TReflectedValueProperty(FName InName, EPropertyFlags InFlags, FName InRepNotify)
			: FProperty(InName, InFlags, InRepNotify, FTraits::Kind, (int32)sizeof(T), (int32)alignof(T))
		{
		}

		virtual UFunction* GetSignatureFunction() const override
		{
			// Looked up on each call instead of being stored at construction, so the property may
			// be registered before its delegate's signature is.
			if constexpr (std::is_base_of_v<FScriptDelegate, T> || std::is_base_of_v<FMulticastScriptDelegate, T>) { return FindSignatureByDelegateType(typeid(T)); }
			else { return nullptr; }
		}
		virtual UClass* GetPropertyClass() const override
		{
			// Expected() is an optional part of the traits; a type whose traits lack it has no
			// property class and gives null.
			if constexpr (requires { FTraits::Expected(); }) { return FTraits::Expected(); }
			else { return nullptr; }
		}
		virtual UScriptStruct* GetStruct() const override { return FTraits::Struct(); }
		virtual UEnum* GetEnum() const override
		{
			// Looks at T itself only: a container of enums gives null here, and so does an enum
			// without UENUM.
			if constexpr (std::is_enum_v<T>) { return StaticEnum<T>(); }
			else { return nullptr; }
		}
		virtual bool ContainsObjectReference() const override { return FTraits::bHasObjectRefs; }
		virtual void SerializeItem(FArchive& Ar, void* Value, EPropertySerializeFilter Filter) const override
		{
			FTraits::Serialize(Ar, *static_cast<T*>(Value), Filter);
		}
		virtual bool Identical(const void* A, const void* B, uint32) const override
		{
			// Two null pointers count as identical, and one null against a value as different, so
			// neither case reaches the dereference below.
			if (A == nullptr || B == nullptr) { return A == B; }
			return FTraits::Identical(*static_cast<const T*>(A), *static_cast<const T*>(B));
		}
		// Plain assignment, so Dest must already hold a constructed T; raw memory has to go
		// through InitializeValue first.
		virtual void CopyCompleteValue(void* Dest, const void* Src) const override { *static_cast<T*>(Dest) = *static_cast<const T*>(Src); }
		// Builds the value in place in memory of at least sizeof(T), aligned for T. The
		// parentheses value-initialize, so an int32 or a pointer starts as zero instead of
		// garbage.
		virtual void InitializeValue(void* Dest) const override { new (Dest) T(); }
		// Ends the value's lifetime but leaves the memory to the caller, who must not destroy it
		// twice.
		virtual void DestroyValue(void* Dest) const override { static_cast<T*>(Dest)->~T(); }
		virtual void ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const override
		{
			FTraits::ExportText(ValueStr, *static_cast<const T*>(PropertyValue), (PortFlags & PPF_Delimited) != 0);
		}
		virtual const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* Data, UObject*, int32 PortFlags, FOutputDevice*) const override
		{
			if (Buffer == nullptr) { return nullptr; }
			// Parsing moves this copy and leaves the caller's pointer alone. On success the return
			// value is where parsing stopped, so text that used up 2 characters gives Buffer + 2;
			// on failure it is null.
			const TCHAR* Cursor = Buffer;
			return FTraits::ImportText(Cursor, *static_cast<T*>(Data), (PortFlags & PPF_Delimited) != 0) ? Cursor : nullptr;
		}
		virtual bool ImportTextElements(const TArray<FString>& Elements, void* Value) const override
		{
			// False has two meanings: the type has no element form at all, or its traits rejected
			// these elements.
			if constexpr (requires { FTraits::ImportElements(Elements, *static_cast<T*>(Value)); }) { return FTraits::ImportElements(Elements, *static_cast<T*>(Value)); }
			else { return false; }
		}
		virtual bool ExportTextElements(TArray<FString>& OutElements, const void* Value) const override
		{
			if constexpr (requires { FTraits::ExportElements(OutElements, *static_cast<const T*>(Value)); })
			{
				FTraits::ExportElements(OutElements, *static_cast<const T*>(Value));
				// True says that the type has an element form, even when the value added nothing
				// to OutElements.
				return true;
			}
			else { return false; }
		}

	protected:
		virtual FString MakeTypeTag() const override { return FTraits::Tag(); }
	};

	/** A member of a class or struct. */
	template <typename TOwner, typename T>
	class TReflectedProperty final : public TReflectedValueProperty<T>
	{
	public:
		TReflectedProperty(FName InName, EPropertyFlags InFlags, FName InRepNotify, T TOwner::*InMember)
			: TReflectedValueProperty<T>(InName, InFlags, InRepNotify), Member(InMember)
		{
		}

		virtual void* GetValuePtrInContainer(void* Container) const override
		{
			if (Container == nullptr) { return nullptr; }
			// The container of an object property is a UObject pointer passed as void*. It must be
			// cast back to UObject first, so that the downcast can adjust the address if UObject
			// is not at the start of TOwner. A struct's address is used as it is, so a property
			// inherited from a base struct needs that base at offset zero.
			if constexpr (std::is_base_of_v<UObject, TOwner>) { return &(static_cast<TOwner*>(static_cast<UObject*>(Container))->*Member); }
			else { return &(static_cast<TOwner*>(Container)->*Member); }
		}

	private:
		T TOwner::*Member;
	};

	/** One parameter of a function (Index into the arguments), or its return value (Index -1); the container is the parameter block. */
	template <typename TParms, int32 Index, typename T>
	class TParmProperty final : public TReflectedValueProperty<T>
	{
	public:
		TParmProperty(FName InName, EPropertyFlags InFlags) : TReflectedValueProperty<T>(InName, InFlags, FName()) {}

		virtual void* GetValuePtrInContainer(void* Container) const override
		{
			if (Container == nullptr) { return nullptr; }
			// Decided at compile time because neither branch compiles for the other case: std::get
			// rejects -1, and the block of a void function has no ReturnValue.
			if constexpr (Index < 0) { return &static_cast<TParms*>(Container)->ReturnValue; }
			else { return &std::get<Index>(static_cast<TParms*>(Container)->Args); }
		}
	};

	// -- parameter blocks ----------------------------------------------------------------------------

	template <typename TParms>
	struct TParmsOps;
	template <typename R, typename... A>
	struct TParmsOps<TFunctionParms<R, A...>>
	{
		// R is left out because only the arguments are serialized. With no parameters the fold is
		// true; one unsupported type among several makes it false, and Serialize then stays null.
		static constexpr bool bArchivable = (TPropertyTraits<A>::bSupported && ...);
	};

	// Describes one block type through plain function pointers, which the captureless lambdas
	// convert to, so UFunction can handle blocks without knowing their type.
	template <typename TParms>
	FFunctionParmsOps MakeParmsOps()
	{
		FFunctionParmsOps Ops;
		Ops.ParmsType = &typeid(TParms);
		Ops.Size = (int32)sizeof(TParms);
		Ops.Alignment = (int32)alignof(TParms);
		// Counts the arguments only: a function taking an FString and a bool and returning int32
		// has 2 parameters, while Size above covers the return value as well.
		Ops.NumParms = (int32)std::tuple_size_v<decltype(TParms::Args)>;
		Ops.bHasReturnValue = TParms::bHasReturnValue;
		Ops.Construct = [](void* P) { new (P) TParms(); };
		Ops.Destruct = [](void* P) { static_cast<TParms*>(P)->~TParms(); };
		if constexpr (TParmsOps<TParms>::bArchivable)
		{
			Ops.Serialize = [](FArchive& Ar, void* P)
			{
				// The comma fold goes left to right, so reading meets the arguments in the order
				// they were written. ReturnValue is not archived.
				std::apply([&](auto&... Arg) { (SerializeValue(Ar, Arg), ...); }, static_cast<TParms*>(P)->Args);
			};
		}
		return Ops;
	}

	// -- classes -------------------------------------------------------------------------------------

	COREUOBJECT_API void FinishClassRegistration(UClass* Class, EClassFlags Flags, const TCHAR* ConfigName, UClass::FClassConstructor Constructor);

	template <typename TClass>
	class TClassBuilder
	{
	public:
		explicit TClassBuilder(UClass* InClass) : Class(InClass) {}

		// TOwner is deduced from the member pointer, so it is the class that declares the member,
		// which can be a base of TClass. The order of these calls becomes the declaration order of
		// the properties.
		template <typename TOwner, typename T>
		void Property(const TCHAR* Name, T TOwner::*Member, EPropertyFlags Flags, const TCHAR* RepNotify)
		{
			Class->AddOwnedProperty(new TReflectedProperty<TOwner, T>(FName(Name), Flags, RepNotify ? FName(RepNotify) : FName(), Member));
		}

		template <typename Sig>
		void Function(const TCHAR* Name, EFunctionFlags Flags, UFunction::FNativeFunc Invoker)
		{
			UFunction* Function = CreateFunction(Class, Name);
			Function->FunctionFlags = Flags;
			// Invoker receives the block as void*, so it must cast to the block type deduced from
			// this same Sig; with another signature it would read the memory as the wrong type.
			Function->SetNative(Invoker, MakeParmsOps<typename TFunctionTraits<Sig>::Parms>());
		}

		/** Bases after the first: the native sides of interfaces are recorded, others ignored. */
		template <typename TBase>
		void NativeBase()
		{
			if constexpr (requires { typename TBase::UClassType; }) { Class->AddInterface(TBase::UClassType::StaticClass()); }
		}

		static UClass* Register(const TCHAR* PackageName, const TCHAR* ClassName, EClassFlags Flags, const TCHAR* ConfigName,
			UClass::FClassConstructor Constructor, void (*Fill)(TClassBuilder&))
		{
			// The base class is fetched first because CreateClass needs it as the parent.
			UClass* SuperClass = TClass::Super::StaticClass();
			UClass* NewClass = CreateClass(PackageName, ClassName, SuperClass, (int32)sizeof(TClass), (int32)alignof(TClass), typeid(TClass*));
			TClassBuilder Builder(NewClass);
			Fill(Builder);
			// Runs after Fill, so the properties, functions and interfaces are already on the
			// class when registration is finished.
			FinishClassRegistration(NewClass, Flags, ConfigName, Constructor);
			return NewClass;
		}

	private:
		UClass* Class;
	};

	// -- structs -------------------------------------------------------------------------------------

	template <typename TStruct>
	class TStructBuilder
	{
	public:
		explicit TStructBuilder(UScriptStruct* InStruct) : Struct(InStruct) {}

		template <typename TOwner, typename T>
		void Property(const TCHAR* Name, T TOwner::*Member, EPropertyFlags Flags, const TCHAR* RepNotify)
		{
			Struct->AddOwnedProperty(new TReflectedProperty<TOwner, T>(FName(Name), Flags, RepNotify ? FName(RepNotify) : FName(), Member));
		}

		static UScriptStruct* Register(const TCHAR* PackageName, const TCHAR* StructName, void (*Fill)(TStructBuilder&))
		{
			UScriptStruct* SuperStruct = nullptr;
			if constexpr (requires { typename TStruct::Super; })
			{
				// Nested inside the test for Super because naming a missing TStruct::Super in this
				// condition would be a compile error. A Super without StaticStruct leaves
				// SuperStruct null.
				if constexpr (CHasStaticStruct<typename TStruct::Super>) { SuperStruct = TStruct::Super::StaticStruct(); }
			}
			UScriptStruct* NewStruct = CreateScriptStruct(PackageName, StructName, SuperStruct, (int32)sizeof(TStruct), (int32)alignof(TStruct));
			FScriptStructOps Ops;
			Ops.Construct = [](void* Dest) { new (Dest) TStruct(); };
			Ops.Destruct = [](void* Dest) { static_cast<TStruct*>(Dest)->~TStruct(); };
			Ops.Copy = [](void* Dest, const void* Src) { *static_cast<TStruct*>(Dest) = *static_cast<const TStruct*>(Src); };
			// The lambda would not compile for a struct without operator==, so the pointer is set
			// only when the comparison exists.
			if constexpr (CEquality<TStruct>)
			{
				Ops.Identical = [](const void* A, const void* B) { return *static_cast<const TStruct*>(A) == *static_cast<const TStruct*>(B); };
			}
			NewStruct->SetOps(Ops);
			TStructBuilder Builder(NewStruct);
			Fill(Builder);
			return NewStruct;
		}

	private:
		UScriptStruct* Struct;
	};

	// -- delegate signatures -------------------------------------------------------------------------

	/** Name and flags of one declared parameter, in order; a return value comes last. */
	struct FParmDesc
	{
		const TCHAR* Name;
		EPropertyFlags Flags;
	};

	template <typename TParms, size_t... I>
	void AddParmProperties(UFunction* Function, std::initializer_list<FParmDesc> Parms, std::index_sequence<I...>)
	{
		// Indexed without a bounds check; RegisterDelegateSignature checks the count first. With
		// two arguments, entries 0 and 1 describe them and entry 2 describes the return value.
		const FParmDesc* Desc = Parms.begin();
		(Function->AddOwnedProperty(new TParmProperty<TParms, (int32)I, std::tuple_element_t<I, decltype(TParms::Args)>>(FName(Desc[I].Name), Desc[I].Flags)), ...);
		if constexpr (TParms::bHasReturnValue)
		{
			const FParmDesc& Ret = Desc[sizeof...(I)];
			Function->AddOwnedProperty(new TParmProperty<TParms, -1, decltype(TParms::ReturnValue)>(FName(Ret.Name), Ret.Flags));
		}
		(void)Desc;
		(void)Function;
	}

	/** Registers the signature of a dynamic delegate type; its parameter block is the one the delegate calls with. */
	template <typename TDelegate>
	UFunction* RegisterDelegateSignature(const TCHAR* PackageName, const TCHAR* FunctionName, EFunctionFlags Flags, std::initializer_list<FParmDesc> Parms)
	{
		using FParms = typename TDelegate::FParms;
		constexpr size_t NumArgs = std::tuple_size_v<decltype(FParms::Args)>;
		// A delegate with two parameters needs 2 descriptions when it returns void and 3 when it
		// returns a value.
		check(Parms.size() == NumArgs + (FParms::bHasReturnValue ? 1 : 0));
		UFunction* Function = CreateSignatureFunction(PackageName, FunctionName, typeid(TDelegate));
		Function->FunctionFlags = Flags;
		// A signature has no code to run, so IsNative() is false for it. The block operations are
		// still needed to construct blocks and to compare parameter types through HasParmsType.
		Function->SetNative(nullptr, MakeParmsOps<FParms>());
		AddParmProperties<FParms>(Function, Parms, std::make_index_sequence<NumArgs>{});
		return Function;
	}

	// -- enums ---------------------------------------------------------------------------------------

	struct FEnumEntryDesc
	{
		const TCHAR* Name;
		int64 Value;
		const TCHAR* DisplayName;
		bool bHidden;
	};

	COREUOBJECT_API UEnum* FinishEnum(UEnum* Enum, bool bScoped, std::initializer_list<FEnumEntryDesc> Entries);

	template <typename E>
	UEnum* RegisterEnum(const TCHAR* PackageName, const TCHAR* EnumName, bool bScoped, std::initializer_list<FEnumEntryDesc> Entries)
	{
		// The typeid given here must be that of E itself, since StaticEnum<E>() searches by it.
		return FinishEnum(CreateEnum(PackageName, EnumName, typeid(E)), bScoped, Entries);
	}
}
