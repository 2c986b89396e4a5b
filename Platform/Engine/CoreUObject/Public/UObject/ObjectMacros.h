// The reflection markup (no-ops for the compiler; the header tool reads it), the flags of
// objects, classes, properties and functions, and GENERATED_BODY, which expands through the
// CURRENT_FILE_ID that each X.generated.h sets to the declarations the tool wrote for that line.
#pragma once

#include "CoreTypes.h"
#include "UObject/NameTypes.h"

// ---------------------------------------------------------------------------------------------
// Markup
// ---------------------------------------------------------------------------------------------

#define UCLASS(...)
#define USTRUCT(...)
#define UENUM(...)
#define UINTERFACE(...)
#define UPROPERTY(...)
#define UFUNCTION(...)
#define UPARAM(...)
#define UMETA(...)
#define UDELEGATE(...)

// The pasting needs two levels because the operands of ## are not macro-expanded. The outer macro
// expands CURRENT_FILE_ID and __LINE__ first and hands the results to the inner one; pasting
// directly would join the literal words instead.
#define BODY_MACRO_COMBINE_INNER(A, B, C, D) A##B##C##D
#define BODY_MACRO_COMBINE(A, B, C, D) BODY_MACRO_COMBINE_INNER(A, B, C, D)

#define GENERATED_BODY(...) BODY_MACRO_COMBINE(CURRENT_FILE_ID, _, __LINE__, _GENERATED_BODY)
// The four older spellings expand to the same _GENERATED_BODY_LEGACY suffix, so only the file id
// and the line number tell their expansions apart.
#define GENERATED_UCLASS_BODY(...) BODY_MACRO_COMBINE(CURRENT_FILE_ID, _, __LINE__, _GENERATED_BODY_LEGACY)
#define GENERATED_USTRUCT_BODY(...) BODY_MACRO_COMBINE(CURRENT_FILE_ID, _, __LINE__, _GENERATED_BODY_LEGACY)
#define GENERATED_UINTERFACE_BODY(...) BODY_MACRO_COMBINE(CURRENT_FILE_ID, _, __LINE__, _GENERATED_BODY_LEGACY)
#define GENERATED_IINTERFACE_BODY(...) BODY_MACRO_COMBINE(CURRENT_FILE_ID, _, __LINE__, _GENERATED_BODY_LEGACY)

// Member names checked by the compiler (used by replication lists and property lookups).
#ifndef GET_MEMBER_NAME_CHECKED
#define GET_MEMBER_NAME_CHECKED(ClassName, MemberName) \
	((void)sizeof(&ClassName::MemberName), FName(TEXT(#MemberName)))
#endif
#ifndef GET_MEMBER_NAME_STRING_CHECKED
// The operand of sizeof is not evaluated, so a misspelled or inaccessible member stops the build
// at no run-time cost. The comma expression then yields the plain literal, without building an
// FName as the variant above does.
#define GET_MEMBER_NAME_STRING_CHECKED(ClassName, MemberName) \
	((void)sizeof(&ClassName::MemberName), TEXT(#MemberName))
#endif
#ifndef GET_FUNCTION_NAME_CHECKED
// The function must not be overloaded: sizeof gives the compiler no target type with which to
// choose among several addresses, so the expression would not compile.
#define GET_FUNCTION_NAME_CHECKED(ClassName, FunctionName) \
	((void)sizeof(&ClassName::FunctionName), FName(TEXT(#FunctionName)))
#endif

// ---------------------------------------------------------------------------------------------
// Flags
// ---------------------------------------------------------------------------------------------

/** Flags of one object. */
enum EObjectFlags : uint32
{
	// Each value after this one is a single bit, so flags combine freely. Bits 0x04000000 and
	// 0x20000000 have no name in this list.
	RF_NoFlags = 0x00000000,
	RF_Public = 0x00000001,
	RF_Standalone = 0x00000002,
	RF_MarkAsNative = 0x00000004,
	RF_Transactional = 0x00000008,
	// Together with RF_ArchetypeObject this forms the default mask of UObject::IsTemplate, 0x10 |
	// 0x20 = 0x30.
	RF_ClassDefaultObject = 0x00000010,
	RF_ArchetypeObject = 0x00000020,
	RF_Transient = 0x00000040,
	RF_MarkAsRootSet = 0x00000080,
	RF_TagGarbageTemp = 0x00000100,
	RF_NeedInitialization = 0x00000200,
	RF_NeedLoad = 0x00000400,
	RF_KeepForCooker = 0x00000800,
	RF_NeedPostLoad = 0x00001000,
	RF_NeedPostLoadSubobjects = 0x00002000,
	RF_NewerVersionExists = 0x00004000,
	RF_BeginDestroyed = 0x00008000,
	RF_FinishDestroyed = 0x00010000,
	RF_BeingRegenerated = 0x00020000,
	RF_DefaultSubObject = 0x00040000,
	RF_WasLoaded = 0x00080000,
	RF_TextExportTransient = 0x00100000,
	RF_LoadCompleted = 0x00200000,
	RF_InheritableComponentTemplate = 0x00400000,
	RF_DuplicateTransient = 0x00800000,
	RF_StrongRefOnFrame = 0x01000000,
	RF_NonPIEDuplicateTransient = 0x02000000,
	RF_WillBeLoaded = 0x08000000,
	RF_HasExternalPackage = 0x10000000,
	RF_MirroredGarbage = 0x40000000,
	RF_AllocatedInSharedPage = 0x80000000,
};
// Without these operators, combining two flags would give a plain integer, which does not convert
// back to the enum implicitly. UObject::SetFlags and ClearFlags rely on the enum type being kept.
constexpr inline EObjectFlags operator|(EObjectFlags A, EObjectFlags B) { return (EObjectFlags)((uint32)A | (uint32)B); }
constexpr inline EObjectFlags operator&(EObjectFlags A, EObjectFlags B) { return (EObjectFlags)((uint32)A & (uint32)B); }
// The complement also sets bits that have no enumerator, which the fixed uint32 base makes a valid
// enum value. It is meant for masking: ~RF_Public is 0xFFFFFFFE, so &= with it clears bit 0 and
// keeps the rest.
constexpr inline EObjectFlags operator~(EObjectFlags A) { return (EObjectFlags)(~(uint32)A); }
constexpr inline EObjectFlags& operator|=(EObjectFlags& A, EObjectFlags B) { A = A | B; return A; }
constexpr inline EObjectFlags& operator&=(EObjectFlags& A, EObjectFlags B) { A = A & B; return A; }

/** Flags of a class. */
enum EClassFlags : uint32
{
	// Bits 0x00000100, 0x00008000, 0x00020000 and 0x00400000 have no name in this list.
	CLASS_None = 0x00000000u,
	CLASS_Abstract = 0x00000001u,
	CLASS_DefaultConfig = 0x00000002u,
	CLASS_Config = 0x00000004u,
	CLASS_Transient = 0x00000008u,
	CLASS_Optional = 0x00000010u,
	CLASS_MatchedSerializers = 0x00000020u,
	CLASS_ProjectUserConfig = 0x00000040u,
	CLASS_Native = 0x00000080u,
	CLASS_NotPlaceable = 0x00000200u,
	CLASS_PerObjectConfig = 0x00000400u,
	CLASS_ReplicationDataIsSetUp = 0x00000800u,
	CLASS_EditInlineNew = 0x00001000u,
	CLASS_CollapseCategories = 0x00002000u,
	CLASS_Interface = 0x00004000u,
	CLASS_Const = 0x00010000u,
	CLASS_CompiledFromBlueprint = 0x00040000u,
	CLASS_MinimalAPI = 0x00080000u,
	CLASS_RequiredAPI = 0x00100000u,
	CLASS_DefaultToInstanced = 0x00200000u,
	CLASS_HasInstancedReference = 0x00800000u,
	CLASS_Hidden = 0x01000000u,
	CLASS_Deprecated = 0x02000000u,
	CLASS_HideDropDown = 0x04000000u,
	CLASS_GlobalUserConfig = 0x08000000u,
	CLASS_Intrinsic = 0x10000000u,
	CLASS_Constructed = 0x20000000u,
	CLASS_ConfigDoNotCheckDefaults = 0x40000000u,
	CLASS_NewerVersionExists = 0x80000000u,
};
// Class flags have only | and & here. Compound assignment does not compile for them, and an
// expression using ~ falls back to integers and needs a cast back to EClassFlags.
constexpr inline EClassFlags operator|(EClassFlags A, EClassFlags B) { return (EClassFlags)((uint32)A | (uint32)B); }
constexpr inline EClassFlags operator&(EClassFlags A, EClassFlags B) { return (EClassFlags)((uint32)A & (uint32)B); }

/** Flags of a property. */
enum EPropertyFlags : uint64
{
	CPF_None = 0,
	CPF_Edit = 0x0000000000000001ull,
	CPF_ConstParm = 0x0000000000000002ull,
	CPF_BlueprintVisible = 0x0000000000000004ull,
	CPF_ExportObject = 0x0000000000000008ull,
	CPF_BlueprintReadOnly = 0x0000000000000010ull,
	CPF_Net = 0x0000000000000020ull,
	CPF_EditFixedSize = 0x0000000000000040ull,
	CPF_Parm = 0x0000000000000080ull,
	CPF_OutParm = 0x0000000000000100ull,
	CPF_ZeroConstructor = 0x0000000000000200ull,
	CPF_ReturnParm = 0x0000000000000400ull,
	CPF_DisableEditOnTemplate = 0x0000000000000800ull,
	CPF_NonNullable = 0x0000000000001000ull,
	CPF_Transient = 0x0000000000002000ull,
	CPF_Config = 0x0000000000004000ull,
	CPF_RequiredParm = 0x0000000000008000ull,
	CPF_DisableEditOnInstance = 0x0000000000010000ull,
	CPF_EditConst = 0x0000000000020000ull,
	CPF_GlobalConfig = 0x0000000000040000ull,
	CPF_InstancedReference = 0x0000000000080000ull,
	CPF_DuplicateTransient = 0x0000000000200000ull,
	CPF_SaveGame = 0x0000000001000000ull,
	CPF_NoClear = 0x0000000002000000ull,
	CPF_ReferenceParm = 0x0000000008000000ull,
	CPF_BlueprintAssignable = 0x0000000010000000ull,
	CPF_Deprecated = 0x0000000020000000ull,
	CPF_IsPlainOldData = 0x0000000040000000ull,
	CPF_RepSkip = 0x0000000080000000ull,
	// From this bit (bit 32) on, the flags no longer fit 32 bits. A mask kept in a uint32 would
	// silently lose them, so property flags must travel as EPropertyFlags or uint64, as in
	// UObject::SaveConfig.
	CPF_RepNotify = 0x0000000100000000ull,
	CPF_Interp = 0x0000000200000000ull,
	CPF_NonTransactional = 0x0000000400000000ull,
	CPF_EditorOnly = 0x0000000800000000ull,
	CPF_NoDestructor = 0x0000001000000000ull,
	CPF_AutoWeak = 0x0000004000000000ull,
	CPF_ContainsInstancedReference = 0x0000008000000000ull,
	CPF_AssetRegistrySearchable = 0x0000010000000000ull,
	CPF_SimpleDisplay = 0x0000020000000000ull,
	CPF_AdvancedDisplay = 0x0000040000000000ull,
	CPF_Protected = 0x0000080000000000ull,
	CPF_BlueprintCallable = 0x0000100000000000ull,
	CPF_BlueprintAuthorityOnly = 0x0000200000000000ull,
	CPF_TextExportTransient = 0x0000400000000000ull,
	CPF_NonPIEDuplicateTransient = 0x0000800000000000ull,
	CPF_ExposeOnSpawn = 0x0001000000000000ull,
	CPF_PersistentInstance = 0x0002000000000000ull,
	CPF_UObjectWrapper = 0x0004000000000000ull,
	CPF_HasGetValueTypeHash = 0x0008000000000000ull,
	CPF_NativeAccessSpecifierPublic = 0x0010000000000000ull,
	CPF_NativeAccessSpecifierProtected = 0x0020000000000000ull,
	CPF_NativeAccessSpecifierPrivate = 0x0040000000000000ull,
	CPF_SkipSerialization = 0x0080000000000000ull,
};
// The casts go through uint64, unlike those of the other flag enums, because a uint32 step would
// cut off the upper half.
constexpr inline EPropertyFlags operator|(EPropertyFlags A, EPropertyFlags B) { return (EPropertyFlags)((uint64)A | (uint64)B); }
constexpr inline EPropertyFlags operator&(EPropertyFlags A, EPropertyFlags B) { return (EPropertyFlags)((uint64)A & (uint64)B); }

/** Flags of a function. */
enum EFunctionFlags : uint32
{
	FUNC_None = 0x00000000,
	FUNC_Final = 0x00000001,
	FUNC_RequiredAPI = 0x00000002,
	FUNC_BlueprintAuthorityOnly = 0x00000004,
	FUNC_BlueprintCosmetic = 0x00000008,
	FUNC_Net = 0x00000040,
	FUNC_NetReliable = 0x00000080,
	FUNC_NetRequest = 0x00000100,
	FUNC_Exec = 0x00000200,
	FUNC_Native = 0x00000400,
	FUNC_Event = 0x00000800,
	FUNC_NetResponse = 0x00001000,
	FUNC_Static = 0x00002000,
	FUNC_NetMulticast = 0x00004000,
	FUNC_UbergraphFunction = 0x00008000,
	FUNC_MulticastDelegate = 0x00010000,
	FUNC_Public = 0x00020000,
	FUNC_Private = 0x00040000,
	FUNC_Protected = 0x00080000,
	FUNC_Delegate = 0x00100000,
	FUNC_NetServer = 0x00200000,
	FUNC_HasOutParms = 0x00400000,
	FUNC_HasDefaults = 0x00800000,
	FUNC_NetClient = 0x01000000,
	FUNC_DLLImport = 0x02000000,
	FUNC_BlueprintCallable = 0x04000000,
	FUNC_BlueprintEvent = 0x08000000,
	FUNC_BlueprintPure = 0x10000000,
	FUNC_EditorOnly = 0x20000000,
	FUNC_Const = 0x40000000,
	FUNC_NetValidate = 0x80000000,
	// This is a mask of several bits, 0x012040C0, and not a flag of its own. A nonzero & with it
	// means that at least one of the five is set; FUNC_NetRequest, FUNC_NetResponse and
	// FUNC_NetValidate are outside it.
	FUNC_NetFuncFlags = FUNC_Net | FUNC_NetReliable | FUNC_NetServer | FUNC_NetClient | FUNC_NetMulticast,
};
constexpr inline EFunctionFlags operator|(EFunctionFlags A, EFunctionFlags B) { return (EFunctionFlags)((uint32)A | (uint32)B); }
constexpr inline EFunctionFlags operator&(EFunctionFlags A, EFunctionFlags B) { return (EFunctionFlags)((uint32)A & (uint32)B); }

/** Where a call of a function runs (the answer of UObject::GetFunctionCallspace). */
namespace FunctionCallspace
{
	// Remote and Local are separate bits, so one int32 answer can carry both (0x3) for a call that
	// is sent and also runs here. Test them with &, not with ==.
	enum Type
	{
		// Being zero, this value cannot be found with &. It is the answer in which neither the
		// Remote nor the Local bit is set.
		Absorbed = 0x0,
		Remote = 0x1,
		Local = 0x2,
	};
}

/** Load flags of StaticLoadObject / StaticLoadClass (accepted; loading here only finds). */
enum ELoadFlags : uint32
{
	// No operators are defined for this enum, so combining gives an integer: LOAD_Quiet |
	// LOAD_NoWarn is the uint32 0x2008.
	LOAD_None = 0x00000000,
	LOAD_Quiet = 0x00002000,
	LOAD_NoWarn = 0x00000008,
	LOAD_NoRedirects = 0x02000000,
};

// A marker with all address bits set, not an object. It passes a null check, so code that accepts
// it must compare against it before using the pointer.
#define ANY_PACKAGE ((UObject*)-1)
