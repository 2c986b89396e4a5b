/*
 * Builds the objects that describe classes, functions, structs and enums, and answers queries on
 * them. The classes of the object model itself are made first, in one batch; the Create and Finish
 * functions then add further types, each class, struct, enum and signature placed in a script
 * package that is found or made by name. Classes, enums and delegate signatures are also entered
 * in the script registry under their C++ type. Many queries walk from a type up its super chain,
 * and merged property and replication lists are cached on first use. Default objects are made on
 * demand and kept in the current object tables.
 */
#include "ObjectTables.h"
#include "UObject/GeneratedCppIncludes.h"
#include "UObject/Package.h"
#include <new>

using namespace UE::CoreUObject::Private;

// -- intrinsic classes ------------------------------------------------------------------------------

namespace
{
	struct FIntrinsicClasses
	{
		UClass* Object = nullptr;
		UClass* Field = nullptr;
		UClass* Struct = nullptr;
		UClass* Class = nullptr;
		UClass* ScriptStruct = nullptr;
		UClass* Function = nullptr;
		UClass* Enum = nullptr;
		UClass* Package = nullptr;
		UClass* Interface = nullptr;
	};

	// Serves as ClassConstructor for the intrinsic classes that have one. Those given nullptr
	// below cannot be instantiated through their UClass and have no default object.
	template <typename T>
	UObject* ConstructIntrinsic(const FObjectInitializer&) { return new T(); }

	// The classes of the object model itself, made together: each of them is an object whose
	// class is UClass, so none can be made before the others exist.
	FIntrinsicClasses& Intrinsics()
	{
		// The static runs this lambda once, on the first call from anywhere, so callers need no
		// set-up order. Nothing inside may call StaticClass on these types, because that would
		// re-enter the initialization while it is still running.
		static FIntrinsicClasses* Classes = []
		{
			FIntrinsicClasses* R = new FIntrinsicClasses();
			// The class argument is null here and in Make because the UClass objects it would name
			// do not exist yet; the SetClass calls at the end fill it in.
			UPackage* Package = NewScriptObject<UPackage>(nullptr, nullptr, FName(TEXT("/Script/CoreUObject")));
			auto Make = [Package](const TCHAR* Name, UClass* Super, int32 Size, int32 Align, const std::type_info& PointerType, UClass::FClassConstructor Ctor, EClassFlags Flags)
			{
				UClass* C = NewScriptObject<UClass>(nullptr, Package, FName(Name));
				C->SetSuperStruct(Super);
				C->SetPropertiesSize(Size, Align);
				C->ClassConstructor = Ctor;
				C->ClassFlags = (EClassFlags)(Flags | CLASS_Native | CLASS_Intrinsic | CLASS_Constructed);
				// The key is the type of the pointer, such as typeid(UObject*), not of the class;
				// FindClassByPointerType must be given the same form.
				FScriptRegistry::Get().ClassesByPointerType[std::type_index(PointerType)] = C;
				return C;
			};
			// The order of these calls matters: each super must be made before the classes that
			// name it, so Object comes first, then Field, then Struct.
			R->Object = Make(TEXT("Object"), nullptr, sizeof(UObject), alignof(UObject), typeid(UObject*), &ConstructIntrinsic<UObject>, CLASS_None);
			R->Field = Make(TEXT("Field"), R->Object, sizeof(UField), alignof(UField), typeid(UField*), nullptr, CLASS_Abstract);
			R->Struct = Make(TEXT("Struct"), R->Field, sizeof(UStruct), alignof(UStruct), typeid(UStruct*), nullptr, CLASS_None);
			R->Class = Make(TEXT("Class"), R->Struct, sizeof(UClass), alignof(UClass), typeid(UClass*), nullptr, CLASS_None);
			R->ScriptStruct = Make(TEXT("ScriptStruct"), R->Struct, sizeof(UScriptStruct), alignof(UScriptStruct), typeid(UScriptStruct*), nullptr, CLASS_None);
			R->Function = Make(TEXT("Function"), R->Struct, sizeof(UFunction), alignof(UFunction), typeid(UFunction*), nullptr, CLASS_None);
			R->Enum = Make(TEXT("Enum"), R->Field, sizeof(UEnum), alignof(UEnum), typeid(UEnum*), nullptr, CLASS_None);
			R->Package = Make(TEXT("Package"), R->Object, sizeof(UPackage), alignof(UPackage), typeid(UPackage*), &ConstructIntrinsic<UPackage>, CLASS_Transient);
			R->Interface = Make(TEXT("Interface"), R->Object, sizeof(UInterface), alignof(UInterface), typeid(UInterface*), &ConstructIntrinsic<UInterface>, (EClassFlags)(CLASS_Abstract | CLASS_Interface));
			// R->Class exists by now, so each class can be given its own class. UClass is in the
			// list too and becomes an instance of itself.
			for (UClass* C : { R->Object, R->Field, R->Struct, R->Class, R->ScriptStruct, R->Function, R->Enum, R->Package, R->Interface })
			{
				FObjectLifetime::SetClass(C, R->Class);
			}
			FObjectLifetime::SetClass(Package, R->Package);
			return R;
		}();
		return *Classes;
	}
}

UClass* UObject::StaticClass() { return Intrinsics().Object; }
UClass* UField::StaticClass() { return Intrinsics().Field; }
UClass* UStruct::StaticClass() { return Intrinsics().Struct; }
UClass* UClass::StaticClass() { return Intrinsics().Class; }
UClass* UScriptStruct::StaticClass() { return Intrinsics().ScriptStruct; }
UClass* UFunction::StaticClass() { return Intrinsics().Function; }
UClass* UEnum::StaticClass() { return Intrinsics().Enum; }
UClass* UPackage::StaticClass() { return Intrinsics().Package; }
UClass* UInterface::StaticClass() { return Intrinsics().Interface; }

namespace
{
	const UE::CoreUObject::Private::FCompiledInDefer GRegisterIntrinsics([] { (void)Intrinsics(); });
}

// -- registration services --------------------------------------------------------------------------

namespace UE::CoreUObject::Private
{
	// Accepts only a package without an outer, so another object of the same name does not match.
	// Repeated calls with one name return the same package, which lets types registered separately
	// share it. Intrinsics runs first so that asking for /Script/CoreUObject finds the package
	// made there.
	UPackage* FindOrCreateScriptPackage(const TCHAR* PackageName)
	{
		(void)Intrinsics();
		TArray<UObject*> Found;
		FObjectTables::Script().FindByName(FName(PackageName), Found);
		for (UObject* Object : Found)
		{
			if (Object->GetOuter() == nullptr && Object->IsA(UPackage::StaticClass())) { return static_cast<UPackage*>(Object); }
		}
		return NewScriptObject<UPackage>(UPackage::StaticClass(), nullptr, FName(PackageName));
	}

	// Only reports; the caller goes on to create its object. It has to run before that creation,
	// or the new object would be found as its own duplicate.
	static void WarnIfTaken(UPackage* Package, const TCHAR* Name)
	{
		TArray<UObject*> Found;
		FObjectTables::Script().FindByName(FName(Name), Found);
		for (UObject* Object : Found)
		{
			if (Object->GetOuter() == Package)
			{
				UE_LOG(LogClass, Error, TEXT("%s.%s is registered twice; lookups by path find the first"), *Package->GetName(), Name);
			}
		}
	}

	// First step of registering a class: name, super and size are set, and the class can be found
	// by pointer type. Flags, config name and constructor follow in FinishClassRegistration.
	UClass* CreateClass(const TCHAR* PackageName, const TCHAR* ClassName, UClass* SuperClass, int32 Size, int32 Alignment, const std::type_info& PointerType)
	{
		UPackage* Package = FindOrCreateScriptPackage(PackageName);
		WarnIfTaken(Package, ClassName);
		UClass* Class = NewScriptObject<UClass>(UClass::StaticClass(), Package, FName(ClassName));
		Class->SetSuperStruct(SuperClass);
		Class->SetPropertiesSize(Size, Alignment);
		FScriptRegistry::Get().ClassesByPointerType[std::type_index(PointerType)] = Class;
		return Class;
	}

	// The super class must be finished first, since its flags and config name are copied as they
	// stand at this moment.
	void FinishClassRegistration(UClass* Class, EClassFlags Flags, const TCHAR* ConfigName, UClass::FClassConstructor Constructor)
	{
		// Flags that pass from a class to its children. Others stay where they are stated:
		// CLASS_Abstract is not listed, so the child of an abstract class is abstract only if its
		// own Flags say so.
		constexpr uint32 Inherited = CLASS_Transient | CLASS_Optional | CLASS_DefaultConfig | CLASS_Config | CLASS_PerObjectConfig
			| CLASS_ConfigDoNotCheckDefaults | CLASS_NotPlaceable | CLASS_Const | CLASS_HasInstancedReference | CLASS_Deprecated
			| CLASS_DefaultToInstanced | CLASS_GlobalUserConfig | CLASS_ProjectUserConfig;
		UClass* Super = Class->GetSuperClass();
		uint32 All = (uint32)Flags | CLASS_Native | CLASS_Constructed;
		if (Super != nullptr) { All |= ((uint32)Super->ClassFlags & Inherited); }
		Class->ClassFlags = (EClassFlags)All;
		// An explicit name wins, then the super's, then none. A child registered without a name
		// under a super using "Game" therefore uses "Game" too.
		Class->ClassConfigName = ConfigName ? FName(ConfigName) : (Super ? Super->ClassConfigName : FName());
		Class->ClassConstructor = Constructor;
	}

	// Owner is both the outer, which GetOwnerClass relies on, and the holder of the function list,
	// which FindFunctionByName searches.
	UFunction* CreateFunction(UClass* Owner, const TCHAR* FunctionName)
	{
		UFunction* Function = NewScriptObject<UFunction>(UFunction::StaticClass(), Owner, FName(FunctionName));
		Owner->AddFunction(Function);
		return Function;
	}

	// A delegate signature has a package as its outer, so GetOwnerClass returns null for it. It is
	// found again through the registry by its delegate type.
	UFunction* CreateSignatureFunction(const TCHAR* PackageName, const TCHAR* FunctionName, const std::type_info& DelegateType)
	{
		UPackage* Package = FindOrCreateScriptPackage(PackageName);
		WarnIfTaken(Package, FunctionName);
		UFunction* Function = NewScriptObject<UFunction>(UFunction::StaticClass(), Package, FName(FunctionName));
		FScriptRegistry::Get().SignaturesByDelegateType[std::type_index(DelegateType)] = Function;
		return Function;
	}

	UFunction* FindSignatureByDelegateType(const std::type_info& DelegateType)
	{
		auto& Map = FScriptRegistry::Get().SignaturesByDelegateType;
		auto It = Map.find(std::type_index(DelegateType));
		return It == Map.end() ? nullptr : It->second;
	}

	// Unlike classes and enums, a struct gets no registry entry by C++ type here.
	UScriptStruct* CreateScriptStruct(const TCHAR* PackageName, const TCHAR* StructName, UScriptStruct* SuperStruct, int32 Size, int32 Alignment)
	{
		UPackage* Package = FindOrCreateScriptPackage(PackageName);
		WarnIfTaken(Package, StructName);
		UScriptStruct* Struct = NewScriptObject<UScriptStruct>(UScriptStruct::StaticClass(), Package, FName(StructName));
		Struct->SetSuperStruct(SuperStruct);
		Struct->SetPropertiesSize(Size, Alignment);
		return Struct;
	}

	UEnum* CreateEnum(const TCHAR* PackageName, const TCHAR* EnumName, const std::type_info& Type)
	{
		UPackage* Package = FindOrCreateScriptPackage(PackageName);
		WarnIfTaken(Package, EnumName);
		UEnum* Enum = NewScriptObject<UEnum>(UEnum::StaticClass(), Package, FName(EnumName));
		FScriptRegistry::Get().EnumsByType[std::type_index(Type)] = Enum;
		return Enum;
	}

	// Builds the entries and appends a hidden _MAX one above the largest value. A scoped EColor
	// with Red = 0 and Blue = 4 gets EColor::Red, EColor::Blue and EColor::EColor_MAX = 5;
	// unscoped, the names are Red, Blue and EColor_MAX. An empty list yields just _MAX with value
	// 0.
	UEnum* FinishEnum(UEnum* Enum, bool bScoped, std::initializer_list<FEnumEntryDesc> Entries)
	{
		TArray<UEnum::FEntry> Built;
		const FString EnumName = Enum->GetName();
		int64 MaxValue = 0;
		bool bAny = false;
		for (const FEnumEntryDesc& Desc : Entries)
		{
			UEnum::FEntry Entry;
			Entry.ShortName = Desc.Name;
			Entry.Name = bScoped ? FName(*(EnumName + TEXT("::") + Desc.Name)) : FName(Desc.Name);
			Entry.Value = Desc.Value;
			Entry.DisplayName = Desc.DisplayName ? FString(Desc.DisplayName) : FString();
			Entry.bHidden = Desc.bHidden;
			// The first entry sets the maximum outright instead of competing with the initial 0.
			// Values -5 and -3 thus give -3, and _MAX becomes -2.
			MaxValue = bAny ? (Desc.Value > MaxValue ? Desc.Value : MaxValue) : Desc.Value;
			bAny = true;
			Built.Add(Entry);
		}
		UEnum::FEntry Max;
		Max.ShortName = EnumName + TEXT("_MAX");
		Max.Name = bScoped ? FName(*(EnumName + TEXT("::") + Max.ShortName)) : FName(*Max.ShortName);
		Max.Value = bAny ? MaxValue + 1 : 0;
		Max.bHidden = true;
		Built.Add(Max);
		Enum->SetEntries(bScoped ? UEnum::ECppForm::EnumClass : UEnum::ECppForm::Regular, std::move(Built));
		return Enum;
	}

	UEnum* FindEnumByType(const std::type_info& Type)
	{
		auto& Map = FScriptRegistry::Get().EnumsByType;
		auto It = Map.find(std::type_index(Type));
		return It == Map.end() ? nullptr : It->second;
	}

	UClass* FindClassByPointerType(const std::type_info& PointerType)
	{
		(void)Intrinsics();
		auto& Map = FScriptRegistry::Get().ClassesByPointerType;
		auto It = Map.find(std::type_index(PointerType));
		return It == Map.end() ? nullptr : It->second;
	}
}

// -- UStruct ----------------------------------------------------------------------------------------

UStruct::~UStruct()
{
	// Only OwnProperties is deleted. AllPropertiesCache also points at properties owned by the
	// supers.
	for (FProperty* Property : OwnProperties) { delete Property; }
}

// A struct counts as a child of itself, and a null base gives false.
bool UStruct::IsChildOf(const UStruct* SomeBase) const
{
	for (const UStruct* Struct = this; Struct != nullptr; Struct = Struct->SuperStruct)
	{
		if (Struct == SomeBase) { return true; }
	}
	return false;
}

// The search starts at this struct, so a property here hides one of the same name in a base.
FProperty* UStruct::FindPropertyByName(FName InName) const
{
	for (const UStruct* Struct = this; Struct != nullptr; Struct = Struct->SuperStruct)
	{
		for (FProperty* Property : Struct->OwnProperties)
		{
			if (Property->GetFName() == InName) { return Property; }
		}
	}
	return nullptr;
}

// Lists inherited properties first, then this struct's own in the order they were added.
// AddOwnedProperty clears the flag on its own struct alone, so a super must have all its
// properties before a child's list is first requested.
const TArray<FProperty*>& UStruct::GetPropertiesBaseFirst() const
{
	if (!bAllPropertiesCached)
	{
		AllPropertiesCache.Reset();
		if (SuperStruct != nullptr) { AllPropertiesCache = SuperStruct->GetPropertiesBaseFirst(); }
		AllPropertiesCache.Append(OwnProperties);
		bAllPropertiesCached = true;
	}
	return AllPropertiesCache;
}

void UStruct::AddOwnedProperty(FProperty* Property)
{
	Property->SetOwner(this);
	OwnProperties.Add(Property);
	bAllPropertiesCached = false;
}

// -- UFunction ----------------------------------------------------------------------------------------

UClass* UFunction::GetOwnerClass() const
{
	UObject* Outer = GetOuter();
	return (Outer && Outer->IsA(UClass::StaticClass())) ? static_cast<UClass*>(Outer) : nullptr;
}

void UFunction::InitializeParms(void* Parms) const
{
	if (ParmsOps.Construct) { ParmsOps.Construct(Parms); }
}

void UFunction::DestroyParms(void* Parms) const
{
	if (ParmsOps.Destruct) { ParmsOps.Destruct(Parms); }
}

bool UFunction::SerializeParms(FArchive& Ar, void* Parms) const
{
	// False stands for a missing serializer, null Parms or an archive in error after the call.
	if (ParmsOps.Serialize == nullptr || Parms == nullptr) { return false; }
	ParmsOps.Serialize(Ar, Parms);
	return !Ar.IsError();
}

void UFunction::Invoke(UObject* Object, void* Parms) const
{
	if (NativeFunc != nullptr) { NativeFunc(Object, Parms); }
}

// Allocates raw memory with the size and alignment of the function's parameters, then constructs
// them in place. A null function or one without parameters allocates nothing.
FFunctionParmsScope::FFunctionParmsScope(const UFunction* InFunction) : Function(InFunction)
{
	if (Function != nullptr && Function->GetParmsSize() > 0)
	{
		Memory = ::operator new((size_t)Function->GetParmsSize(), std::align_val_t((size_t)Function->GetParmsOps().Alignment));
		Function->InitializeParms(Memory);
	}
}

FFunctionParmsScope::~FFunctionParmsScope()
{
	if (Memory != nullptr)
	{
		// The function must outlive this scope: its ops destroy the parameters, and the aligned
		// delete has to be given the same alignment as the new.
		Function->DestroyParms(Memory);
		::operator delete(Memory, std::align_val_t((size_t)Function->GetParmsOps().Alignment));
	}
}

// -- UClass -------------------------------------------------------------------------------------------

FName UClass::GetDefaultObjectName() const
{
	return FName(*(FString(TEXT("Default__")) + GetName()));
}

// Returns the default object held by the current tables, making it on the first request. The
// result is null if there is none and creation was not asked for, if the class has no constructor,
// or if the tables are being torn down, which keeps teardown from creating new objects.
UObject* UClass::GetDefaultObject(bool bCreateIfNeeded) const
{
	FObjectTables& Tables = FObjectTables::Current();
	auto It = Tables.Defaults.find(this);
	if (It != Tables.Defaults.end()) { return It->second; }
	if (!bCreateIfNeeded || ClassConstructor == nullptr || Tables.bTearingDown) { return nullptr; }
	FObjectInitializer Init(const_cast<UClass*>(this), GetOuter(), GetDefaultObjectName(), (EObjectFlags)(RF_Public | RF_ClassDefaultObject | RF_ArchetypeObject));
	// Push and Pop enclose the constructor call alone, so the early return for a null result
	// leaves the initializer stack balanced.
	FObjectInitializer::Push(&Init);
	UObject* Default = ClassConstructor(Init);
	FObjectInitializer::Pop();
	if (Default == nullptr) { return nullptr; }
	// Stored before the config load and the hooks, so a GetDefaultObject call made from inside
	// them gets this object instead of building a second one.
	Tables.Defaults[this] = Default;
	// Runs after the constructor so that config values replace its defaults, and before
	// PostInitProperties so that the hook sees them.
	if (HasAnyClassFlags(CLASS_Config)) { Default->LoadConfig(); }
	Default->PostInitProperties();
	Default->PostCDOContruct();
	return Default;
}

// At each level a class's own functions come before those of its interfaces, and both before the
// super's. Without IncludeSuper the loop ends after this class.
UFunction* UClass::FindFunctionByName(FName InName, EIncludeSuperFlag::Type IncludeSuper) const
{
	for (const UClass* Class = this; Class != nullptr; Class = (IncludeSuper == EIncludeSuperFlag::IncludeSuper) ? Class->GetSuperClass() : nullptr)
	{
		for (UFunction* Function : Class->OwnFunctions)
		{
			if (Function->GetFName() == InName) { return Function; }
		}
		for (UClass* Interface : Class->Interfaces)
		{
			if (UFunction* Function = Interface->FindFunctionByName(InName)) { return Function; }
		}
	}
	return nullptr;
}

// Interfaces listed on a super count, and so does an interface derived from the one asked for.
bool UClass::ImplementsInterface(const UClass* SomeInterface) const
{
	if (SomeInterface == nullptr) { return false; }
	for (const UClass* Class = this; Class != nullptr; Class = Class->GetSuperClass())
	{
		for (UClass* Interface : Class->Interfaces)
		{
			if (Interface->IsChildOf(SomeInterface)) { return true; }
		}
	}
	return false;
}

// Starts from the super's list and appends this class's CPF_Net properties, writing each one's
// position into its RepIndex. If the super has three, the first one here gets index 3, and the
// super's 0 to 2 mean the same in the child. AddOwnedProperty does not clear this cache, so the
// properties must be complete before the first call.
const TArray<FRepRecord>& UClass::GetClassReps() const
{
	if (!bClassRepsReady)
	{
		ClassReps.Reset();
		if (UClass* Super = GetSuperClass()) { ClassReps = Super->GetClassReps(); }
		for (FProperty* Property : GetOwnProperties())
		{
			if (Property->HasAnyPropertyFlags(CPF_Net))
			{
				Property->RepIndex = (int16)ClassReps.Num();
				ClassReps.Add(FRepRecord{ Property, 0 });
			}
		}
		bClassRepsReady = true;
	}
	return ClassReps;
}

void UClass::SetBlueprintOverride(FName FunctionName, FBlueprintFunctionOverride Override)
{
	BlueprintOverrides.Add(FunctionName, std::move(Override));
}

void UClass::ClearBlueprintOverride(FName FunctionName)
{
	BlueprintOverrides.Remove(FunctionName);
}

// The nearest class wins, so a child inherits an override until it sets its own. The pointer
// refers into the map, so do not hold it across SetBlueprintOverride or ClearBlueprintOverride.
const FBlueprintFunctionOverride* UClass::FindBlueprintOverride(FName FunctionName) const
{
	for (const UClass* Class = this; Class != nullptr; Class = Class->GetSuperClass())
	{
		if (const FBlueprintFunctionOverride* Found = Class->BlueprintOverrides.Find(FunctionName)) { return Found; }
	}
	return nullptr;
}

void UClass::AddFunction(UFunction* Function) { OwnFunctions.Add(Function); }
void UClass::AddInterface(UClass* Interface) { Interfaces.AddUnique(Interface); }

UObject* UClass::CreateObjectOfThisClass(const FObjectInitializer& ObjectInitializer) const
{
	return ClassConstructor ? ClassConstructor(ObjectInitializer) : nullptr;
}

// -- UScriptStruct --------------------------------------------------------------------------------------

void UScriptStruct::InitializeStruct(void* Dest) const
{
	// Each op is optional; where one is absent, the matching call leaves the memory as it was.
	if (Ops.Construct) { Ops.Construct(Dest); }
}

void UScriptStruct::DestroyStruct(void* Dest) const
{
	if (Ops.Destruct) { Ops.Destruct(Dest); }
}

void UScriptStruct::CopyScriptStruct(void* Dest, const void* Src) const
{
	if (Ops.Copy) { Ops.Copy(Dest, Src); }
}

// A native comparison decides alone. Otherwise the properties are compared one by one, and a
// struct with no properties counts as equal.
bool UScriptStruct::CompareScriptStruct(const void* A, const void* B) const
{
	if (Ops.Identical) { return Ops.Identical(A, B); }
	for (FProperty* Property : GetPropertiesBaseFirst())
	{
		if (!Property->Identical_InContainer(A, B)) { return false; }
	}
	return true;
}

// -- UEnum ------------------------------------------------------------------------------------------------

void UEnum::SetEntries(ECppForm InForm, TArray<FEntry>&& InEntries)
{
	CppForm = InForm;
	Entries = std::move(InEntries);
}

// The getters by value or name go through an index. A miss gives INDEX_NONE, which IsValidIndex
// rejects, so names come back empty.
FName UEnum::GetNameByIndex(int32 Index) const { return Entries.IsValidIndex(Index) ? Entries[Index].Name : FName(); }
FName UEnum::GetNameByValue(int64 InValue) const { return GetNameByIndex(GetIndexByValue(InValue)); }
FString UEnum::GetNameStringByIndex(int32 Index) const { return Entries.IsValidIndex(Index) ? Entries[Index].ShortName : FString(); }
FString UEnum::GetNameStringByValue(int64 InValue) const { return GetNameStringByIndex(GetIndexByValue(InValue)); }
// A miss returns -1, the same number an entry with value -1 would give; test the index where that
// matters.
int64 UEnum::GetValueByIndex(int32 Index) const { return Entries.IsValidIndex(Index) ? Entries[Index].Value : (int64)INDEX_NONE; }

// The first match wins, so entries sharing a value resolve to the one listed first.
int32 UEnum::GetIndexByValue(int64 InValue) const
{
	for (int32 I = 0; I < Entries.Num(); ++I)
	{
		if (Entries[I].Value == InValue) { return I; }
	}
	return INDEX_NONE;
}

int32 UEnum::GetIndexByName(FName InName) const { return GetIndexByNameString(InName.ToString()); }

// Matches the short or the full name, ignoring case and surrounding spaces: " red " and
// "ecolor::red" both find EColor::Red.
int32 UEnum::GetIndexByNameString(const FString& InName) const
{
	const FString Name = InName.TrimStartAndEnd();
	for (int32 I = 0; I < Entries.Num(); ++I)
	{
		if (Entries[I].ShortName.Equals(Name, ESearchCase::IgnoreCase) || Entries[I].Name.ToString().Equals(Name, ESearchCase::IgnoreCase)) { return I; }
	}
	return INDEX_NONE;
}

int64 UEnum::GetValueByName(FName InName) const { return GetValueByIndex(GetIndexByName(InName)); }
int64 UEnum::GetValueByNameString(const FString& InName) const { return GetValueByIndex(GetIndexByNameString(InName)); }

FText UEnum::GetDisplayNameTextByIndex(int32 Index) const
{
	if (!Entries.IsValidIndex(Index)) { return FText(); }
	return FText::FromString(Entries[Index].DisplayName.IsEmpty() ? Entries[Index].ShortName : Entries[Index].DisplayName);
}

FText UEnum::GetDisplayNameTextByValue(int64 InValue) const { return GetDisplayNameTextByIndex(GetIndexByValue(InValue)); }
// The _MAX entry added by FinishEnum is an entry like the others, so its value counts as valid.
bool UEnum::IsValidEnumValue(int64 InValue) const { return GetIndexByValue(InValue) != INDEX_NONE; }

bool UEnum::HasMetaData(const TCHAR* Key, int32 Index) const
{
	if (Key == nullptr || !Entries.IsValidIndex(Index)) { return false; }
	if (FString(Key).Equals(TEXT("Hidden"), ESearchCase::IgnoreCase)) { return Entries[Index].bHidden; }
	if (FString(Key).Equals(TEXT("DisplayName"), ESearchCase::IgnoreCase)) { return !Entries[Index].DisplayName.IsEmpty(); }
	return false;
}

// Relies on _MAX being last, as FinishEnum leaves it, so the result is one above the largest
// listed value.
int64 UEnum::GetMaxEnumValue() const { return Entries.Num() ? Entries.Last().Value : 0; }

FString UEnum::GenerateFullEnumName(const TCHAR* InEnumName) const
{
	return CppForm == ECppForm::Regular ? FString(InEnumName) : GetName() + TEXT("::") + InEnumName;
}
