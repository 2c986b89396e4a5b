// Dynamic delegates: bound to an object and a function NAME, and called through the function
// table (ProcessEvent), as the engine's Blueprint-facing delegates are. A binding whose object is
// gone, or whose function is missing or has other parameter types, is skipped.
//
//   DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnScore, int32, Score);
//   OnScore.AddDynamic(this, &UMyHud::HandleScore);   // HandleScore must be a UFUNCTION
//   OnScore.Broadcast(10);
#pragma once

#include "UObject/FunctionParms.h"
#include "UObject/WeakObjectPtrTemplates.h"

/** One binding: an object, weakly, and the name of one of its functions. */
class COREUOBJECT_API FScriptDelegate
{
public:
	// Takes only a name and no type information, so a function with the wrong parameters is caught
	// here by nothing but the callers' static_assert; a direct call relies on ProcessDelegate
	// turning the block down at call time.
	void BindUFunction(UObject* InObject, const FName& InFunctionName);
	/** True when the object lives and has the function. */
	bool IsBound() const;
	bool IsBoundToObject(const void* InObject) const;
	// A binding may be dropped from a list once it can never be called again. Get(true) still
	// returns an object that is marked for destruction but not yet gone, so such a binding is kept
	// although GetUObject() may already give null. A live object that lacks the function is not
	// compactable either, even though IsBound() is false for it.
	bool IsCompactable() const { return FunctionName.IsNone() || !Object.Get(true); }
	UObject* GetUObject() const { return Object.Get(); }
	FName GetFunctionName() const { return FunctionName; }
	void Unbind() { Object.Reset(); FunctionName = NAME_None; }
	void Clear() { Unbind(); }
	FString ToString() const;

	/**
	 * Calls the bound function with a parameter block of type ParmsType; false when nothing
	 * was called (object gone, function missing, other parameter types).
	 */
	bool ProcessDelegate(void* Parms, const std::type_info& ParmsType) const;

	// Identity is object plus function name; parameter types are not part of it. Two bindings to
	// the same function of different instances are therefore different.
	bool operator==(const FScriptDelegate& Other) const { return Object == Other.Object && FunctionName == Other.FunctionName; }
	bool operator!=(const FScriptDelegate& Other) const { return !(*this == Other); }

private:
	// Weak, so a binding never keeps its listener alive and a listener may die without unbinding
	// first. Code that uses the object has to go through Get() and test the result.
	FWeakObjectPtr Object;
	// NAME_None marks an unbound delegate, which IsCompactable() reports without looking at the
	// object.
	FName FunctionName;
};

/** A list of bindings, called in the order they were added. */
class COREUOBJECT_API FMulticastScriptDelegate
{
public:
	bool IsBound() const;
	bool Contains(const FScriptDelegate& Delegate) const;
	bool Contains(const UObject* InObject, FName InFunctionName) const;
	void Add(const FScriptDelegate& Delegate);
	void AddUnique(const FScriptDelegate& Delegate);
	void Remove(const FScriptDelegate& Delegate);
	void Remove(const UObject* InObject, FName InFunctionName);
	/** Removes every binding to the object. */
	void RemoveAll(const void* InObject);
	// Reset empties the list but keeps its allocation for later additions.
	void Clear() { InvocationList.Reset(); }
	TArray<UObject*> GetAllObjects() const;
	// Counts the stored entries, which may include bindings whose object has died, so it can
	// exceed the number of functions a broadcast calls.
	int32 Num() const { return InvocationList.Num(); }

	/**
	 * Calls every binding with its own copy of the block made by MakeParms. Works on a copy of
	 * the list, so bindings added or removed by a callee take effect from the next broadcast
	 * (a removed binding is not called again in this one).
	 */
	void ProcessMulticastDelegate(const TFunction<void(const FScriptDelegate&)>& CallOne) const;

private:
	// Holds the untyped base form: the parameter types live only in the derived template, which is
	// why ProcessMulticastDelegate hands each entry to a callback that knows them.
	TArray<FScriptDelegate> InvocationList;
};

namespace UE::CoreUObject::Private
{
	/** "&UMyClass::OnThing" -> "OnThing" (what AddDynamic's text gives). */
	COREUOBJECT_API FName TrimFunctionName(const TCHAR* FunctionText);

	template <typename MethodClass, typename MR, typename... MA>
	constexpr bool BindableSignature(MR (MethodClass::*)(MA...)) { return true; }

	// Compares parameter block types instead of the signatures themselves, because the block type
	// is also what typeid identifies at call time. The class that owns the method plays no part,
	// as a delegate signature names none.
	template <typename Sig, typename Method>
	inline constexpr bool TIsCompatibleMethod = std::is_same_v<
		typename TFunctionTraits<Sig>::Parms,
		typename TFunctionTraits<Method>::Parms>;
}

// Declared but not defined, so a Sig that is not a function type, such as plain int32, fails to
// compile.
template <typename Sig>
class TDynamicDelegate;

template <typename R, typename... A>
class TDynamicDelegate<R(A...)> : public FScriptDelegate
{
public:
	using FParms = typename UE::CoreUObject::Private::TFunctionTraits<R(A...)>::Parms;

	// The method pointer is unnamed because only its type is used, for the check below; what gets
	// stored is the name.
	template <typename UserClass, typename Method>
	void __Internal_BindDynamic(UserClass* InObject, Method, FName InFunctionName)
	{
		static_assert(UE::CoreUObject::Private::TIsCompatibleMethod<R(A...), Method>, "the function's parameters differ from the delegate's");
		BindUFunction(InObject, InFunctionName);
	}

	// ProcessDelegate's result is dropped, so the return value does not tell whether a function
	// ran. Test IsBound() first where that matters.
	R Execute(A... InArgs) const
	{
		// Decay strips references and const, so a const FString& argument is copied into the block
		// as an FString.
		FParms Parms{ std::tuple<std::decay_t<A>...>(InArgs...) };
		// The block travels as void*, so its typeid must name exactly the type that was built
		// above.
		ProcessDelegate(&Parms, typeid(FParms));
		// For a void signature this branch is discarded, so the block then needs no ReturnValue
		// member.
		if constexpr (!std::is_void_v<R>) { return Parms.ReturnValue; }
	}

	// Limited to void signatures, since the bool result leaves no place for a function's own
	// return value.
	bool ExecuteIfBound(A... InArgs) const
		requires std::is_void_v<R>
	{
		if (!IsBound()) { return false; }
		Execute(InArgs...);
		return true;
	}
};

template <typename Sig>
class TDynamicMulticastDelegate;

// Only void signatures are specialised: several bindings could not yield one return value.
template <typename... A>
class TDynamicMulticastDelegate<void(A...)> : public FMulticastScriptDelegate
{
public:
	using FParms = typename UE::CoreUObject::Private::TFunctionTraits<void(A...)>::Parms;

	template <typename UserClass, typename Method>
	void __Internal_AddDynamic(UserClass* InObject, Method, FName InFunctionName)
	{
		static_assert(UE::CoreUObject::Private::TIsCompatibleMethod<void(A...), Method>, "the function's parameters differ from the delegate's");
		FScriptDelegate Delegate;
		Delegate.BindUFunction(InObject, InFunctionName);
		Add(Delegate);
	}
	template <typename UserClass, typename Method>
	void __Internal_AddUniqueDynamic(UserClass* InObject, Method, FName InFunctionName)
	{
		static_assert(UE::CoreUObject::Private::TIsCompatibleMethod<void(A...), Method>, "the function's parameters differ from the delegate's");
		FScriptDelegate Delegate;
		Delegate.BindUFunction(InObject, InFunctionName);
		AddUnique(Delegate);
	}
	// Needs no signature check, since object and name are enough to find the entry. The method
	// argument still makes the compiler reject a function that does not exist.
	template <typename UserClass, typename Method>
	void __Internal_RemoveDynamic(UserClass* InObject, Method, FName InFunctionName)
	{
		Remove(InObject, InFunctionName);
	}
	template <typename UserClass, typename Method>
	bool __Internal_IsAlreadyBound(UserClass* InObject, Method, FName InFunctionName) const
	{
		return Contains(InObject, InFunctionName);
	}

	void Broadcast(A... InArgs) const
	{
		// Captures the arguments by reference, so the callback is valid only during this call and
		// must not be stored.
		ProcessMulticastDelegate([&](const FScriptDelegate& One)
		{
			// Built anew for each binding, so a callee that changes its parameters cannot affect
			// the next one: after Broadcast(10), every listener starts from 10.
			FParms Parms{ std::tuple<std::decay_t<A>...>(InArgs...) };
			One.ProcessDelegate(&Parms, typeid(FParms));
		});
	}
};

// FuncName is used twice, as a method pointer and as text: &UMyHud::HandleScore passes the pointer
// for type checking and binds the name HandleScore. Write the function out literally, because a
// variable holding the pointer would bind the variable's own name.
#define BindDynamic(UserObject, FuncName) __Internal_BindDynamic(UserObject, FuncName, ::UE::CoreUObject::Private::TrimFunctionName(TEXT(#FuncName)))
#define AddDynamic(UserObject, FuncName) __Internal_AddDynamic(UserObject, FuncName, ::UE::CoreUObject::Private::TrimFunctionName(TEXT(#FuncName)))
#define AddUniqueDynamic(UserObject, FuncName) __Internal_AddUniqueDynamic(UserObject, FuncName, ::UE::CoreUObject::Private::TrimFunctionName(TEXT(#FuncName)))
#define RemoveDynamic(UserObject, FuncName) __Internal_RemoveDynamic(UserObject, FuncName, ::UE::CoreUObject::Private::TrimFunctionName(TEXT(#FuncName)))
#define IsAlreadyBound(UserObject, FuncName) __Internal_IsAlreadyBound(UserObject, FuncName, ::UE::CoreUObject::Private::TrimFunctionName(TEXT(#FuncName)))

// Makes a new class instead of an alias, so two delegates with equal parameters remain distinct
// types. The commas in a Base such as TDynamicDelegate<void(T1, T2)> sit inside parentheses and do
// not split the macro argument.
#define UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, Base) \
	class Name : public Base \
	{ \
	};

#define DECLARE_DYNAMIC_DELEGATE(Name) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicDelegate<void()>)
// N1 is not used in the expansion; parameter names only document the declaration. A type with a
// bare comma, such as TMap<FName, int32>, would be split into two arguments and needs an alias.
#define DECLARE_DYNAMIC_DELEGATE_OneParam(Name, T1, N1) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicDelegate<void(T1)>)
#define DECLARE_DYNAMIC_DELEGATE_TwoParams(Name, T1, N1, T2, N2) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicDelegate<void(T1, T2)>)
#define DECLARE_DYNAMIC_DELEGATE_ThreeParams(Name, T1, N1, T2, N2, T3, N3) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicDelegate<void(T1, T2, T3)>)
#define DECLARE_DYNAMIC_DELEGATE_FourParams(Name, T1, N1, T2, N2, T3, N3, T4, N4) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicDelegate<void(T1, T2, T3, T4)>)
#define DECLARE_DYNAMIC_DELEGATE_FiveParams(Name, T1, N1, T2, N2, T3, N3, T4, N4, T5, N5) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicDelegate<void(T1, T2, T3, T4, T5)>)
#define DECLARE_DYNAMIC_DELEGATE_SixParams(Name, T1, N1, T2, N2, T3, N3, T4, N4, T5, N5, T6, N6) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicDelegate<void(T1, T2, T3, T4, T5, T6)>)

// In this family the return type comes before the delegate's name.
#define DECLARE_DYNAMIC_DELEGATE_RetVal(R, Name) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicDelegate<R()>)
#define DECLARE_DYNAMIC_DELEGATE_RetVal_OneParam(R, Name, T1, N1) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicDelegate<R(T1)>)
#define DECLARE_DYNAMIC_DELEGATE_RetVal_TwoParams(R, Name, T1, N1, T2, N2) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicDelegate<R(T1, T2)>)
#define DECLARE_DYNAMIC_DELEGATE_RetVal_ThreeParams(R, Name, T1, N1, T2, N2, T3, N3) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicDelegate<R(T1, T2, T3)>)
#define DECLARE_DYNAMIC_DELEGATE_RetVal_FourParams(R, Name, T1, N1, T2, N2, T3, N3, T4, N4) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicDelegate<R(T1, T2, T3, T4)>)
#define DECLARE_DYNAMIC_DELEGATE_RetVal_FiveParams(R, Name, T1, N1, T2, N2, T3, N3, T4, N4, T5, N5) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicDelegate<R(T1, T2, T3, T4, T5)>)
#define DECLARE_DYNAMIC_DELEGATE_RetVal_SixParams(R, Name, T1, N1, T2, N2, T3, N3, T4, N4, T5, N5, T6, N6) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicDelegate<R(T1, T2, T3, T4, T5, T6)>)

// There is no RetVal family for multicast, matching the void-only specialisation above.
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE(Name) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicMulticastDelegate<void()>)
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(Name, T1, N1) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicMulticastDelegate<void(T1)>)
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(Name, T1, N1, T2, N2) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicMulticastDelegate<void(T1, T2)>)
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(Name, T1, N1, T2, N2, T3, N3) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicMulticastDelegate<void(T1, T2, T3)>)
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(Name, T1, N1, T2, N2, T3, N3, T4, N4) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicMulticastDelegate<void(T1, T2, T3, T4)>)
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_FiveParams(Name, T1, N1, T2, N2, T3, N3, T4, N4, T5, N5) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicMulticastDelegate<void(T1, T2, T3, T4, T5)>)
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_SixParams(Name, T1, N1, T2, N2, T3, N3, T4, N4, T5, N5, T6, N6) UE_DECLARE_DYNAMIC_DELEGATE_CLASS(Name, TDynamicMulticastDelegate<void(T1, T2, T3, T4, T5, T6)>)
