// TDelegate<R(Args...)>: a single-cast delegate, bound to at most one target.
//
// Member-function bindings take the method pointer as a template argument, so a const method,
// a base-class method and payload parameters taken by reference all bind; an overloaded method
// name has to be picked with a cast (static_cast<void (FMy::*)(int32)>(&FMy::F)).
// Payload variables given after the function are stored with the binding and passed after the
// call's own arguments.
#pragma once

#include "CoreTypes.h"
#include "Delegates/DelegateInstancesImpl.h"
#include "Delegates/IDelegateInstance.h"
#include "Templates/SharedPointer.h"
#include <memory>
#include <type_traits>
#include <utility>

/** The engine's extension point for delegate storage; the stand-in has one policy. */
struct FDefaultDelegateUserPolicy {};

template <typename FuncType, typename UserPolicy = FDefaultDelegateUserPolicy> class TDelegate;
template <typename FuncType, typename UserPolicy = FDefaultDelegateUserPolicy> class TMulticastDelegate;

namespace UE::Delegates::Private
{
	/** The owning shared pointer of an object that derives from TSharedFromThis. */
	template <typename UserClass>
	std::shared_ptr<UserClass> SharedFromObject(UserClass* InObject)
	{
		if (!InObject) { return nullptr; }
		return std::static_pointer_cast<UserClass>(InObject->AsShared().GetStdSharedPtr());
	}
}

template <typename R, typename... Args, typename UserPolicy>
class TDelegate<R(Args...), UserPolicy>
{
	template <typename, typename> friend class TMulticastDelegate;

public:
	using RetValType = R;
	using TFuncType = R(Args...);
	using InstanceType = IBaseDelegateInstance<R(Args...)>;

	TDelegate() = default;
	TDelegate(std::nullptr_t) {}

	// --- Creation -------------------------------------------------------------------------

	template <typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateLambda(FunctorType&& InFunctor, VarTypes&&... Vars)
	{
		using Inst = TBaseFunctorDelegateInstance<R(Args...), std::decay_t<FunctorType>, std::decay_t<VarTypes>...>;
		return TDelegate(std::make_shared<Inst>(std::forward<FunctorType>(InFunctor), std::forward<VarTypes>(Vars)...));
	}

	template <typename FunctionType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateStatic(FunctionType InFunction, VarTypes&&... Vars)
	{
		static_assert(std::is_pointer_v<FunctionType> && std::is_function_v<std::remove_pointer_t<FunctionType>>,
			"CreateStatic takes a pointer to a free or static function");
		if (InFunction == nullptr) { return TDelegate(); }
		return CreateLambda(InFunction, std::forward<VarTypes>(Vars)...);
	}

	template <typename UserClass, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateRaw(UserClass* InObject, MethodType InMethod, VarTypes&&... Vars)
	{
		using Inst = TBaseRawMethodDelegateInstance<UserClass, R(Args...), MethodType, std::decay_t<VarTypes>...>;
		return TDelegate(std::make_shared<Inst>(InObject, InMethod, std::forward<VarTypes>(Vars)...));
	}

	template <typename UserClass, ESPMode Mode, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(const TSharedRef<UserClass, Mode>& InObject, MethodType InMethod, VarTypes&&... Vars)
	{
		return MakeSP(InObject.GetStdSharedPtr(), InMethod, std::forward<VarTypes>(Vars)...);
	}
	template <typename UserClass, ESPMode Mode, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(const TSharedPtr<UserClass, Mode>& InObject, MethodType InMethod, VarTypes&&... Vars)
	{
		return MakeSP(InObject.GetStdSharedPtr(), InMethod, std::forward<VarTypes>(Vars)...);
	}
	/** For an object already owned by a shared pointer (it derives from TSharedFromThis). */
	template <typename UserClass, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(UserClass* InObject, MethodType InMethod, VarTypes&&... Vars)
	{
		return MakeSP(UE::Delegates::Private::SharedFromObject(InObject), InMethod, std::forward<VarTypes>(Vars)...);
	}
	template <typename ObjectType, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateThreadSafeSP(ObjectType&& InObject, MethodType InMethod, VarTypes&&... Vars)
	{
		return CreateSP(std::forward<ObjectType>(InObject), InMethod, std::forward<VarTypes>(Vars)...);
	}

	template <typename UserClass, ESPMode Mode, typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSPLambda(const TSharedRef<UserClass, Mode>& InObject, FunctorType&& InFunctor, VarTypes&&... Vars)
	{
		return MakeSPLambda(InObject.GetStdSharedPtr(), std::forward<FunctorType>(InFunctor), std::forward<VarTypes>(Vars)...);
	}
	template <typename UserClass, ESPMode Mode, typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSPLambda(const TSharedPtr<UserClass, Mode>& InObject, FunctorType&& InFunctor, VarTypes&&... Vars)
	{
		return MakeSPLambda(InObject.GetStdSharedPtr(), std::forward<FunctorType>(InFunctor), std::forward<VarTypes>(Vars)...);
	}
	template <typename UserClass, typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSPLambda(UserClass* InObject, FunctorType&& InFunctor, VarTypes&&... Vars)
	{
		return MakeSPLambda(UE::Delegates::Private::SharedFromObject(InObject), std::forward<FunctorType>(InFunctor), std::forward<VarTypes>(Vars)...);
	}

	/** Bound to a UObject through a weak object pointer; not bound once the object is destroyed. */
	template <typename UserClass, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateUObject(UserClass* InObject, MethodType InMethod, VarTypes&&... Vars)
	{
		using Inst = TBaseUObjectMethodDelegateInstance<UserClass, R(Args...), MethodType, std::decay_t<VarTypes>...>;
		return TDelegate(std::make_shared<Inst>(InObject, InMethod, std::forward<VarTypes>(Vars)...));
	}

	/** A lambda that runs only while the given UObject exists. */
	template <typename UserClass, typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateWeakLambda(UserClass* InObject, FunctorType&& InFunctor, VarTypes&&... Vars)
	{
		using Inst = TWeakBaseFunctorDelegateInstance<UserClass, R(Args...), std::decay_t<FunctorType>, std::decay_t<VarTypes>...>;
		return TDelegate(std::make_shared<Inst>(InObject, std::forward<FunctorType>(InFunctor), std::forward<VarTypes>(Vars)...));
	}

	// --- Binding (same arguments as the Create functions) ---------------------------------

	template <typename... T> void BindLambda(T&&... A) { *this = CreateLambda(std::forward<T>(A)...); }
	template <typename... T> void BindStatic(T&&... A) { *this = CreateStatic(std::forward<T>(A)...); }
	template <typename... T> void BindRaw(T&&... A) { *this = CreateRaw(std::forward<T>(A)...); }
	template <typename... T> void BindSP(T&&... A) { *this = CreateSP(std::forward<T>(A)...); }
	template <typename... T> void BindThreadSafeSP(T&&... A) { *this = CreateThreadSafeSP(std::forward<T>(A)...); }
	template <typename... T> void BindSPLambda(T&&... A) { *this = CreateSPLambda(std::forward<T>(A)...); }
	template <typename... T> void BindUObject(T&&... A) { *this = CreateUObject(std::forward<T>(A)...); }
	template <typename... T> void BindWeakLambda(T&&... A) { *this = CreateWeakLambda(std::forward<T>(A)...); }

	// --- State and calls -------------------------------------------------------------------

	/** True when bound and the bound object (if tracked) still exists. */
	bool IsBound() const { return Instance && Instance->IsSafeToExecute(); }

	/** True when bound to the given object (the raw, shared, UObject or weak-lambda owner). */
	bool IsBoundToObject(const void* InUserObject) const { return Instance && Instance->HasSameObject(InUserObject); }

	void Unbind() { Instance.reset(); }

	/** Handle of the current binding; invalid when unbound. */
	FDelegateHandle GetHandle() const { return Instance ? Instance->GetHandle() : FDelegateHandle(); }

	/** Calls the target. Unbound (or its object gone) is a caller bug; it returns a default result. */
	R Execute(Args... InArgs) const
	{
		// A local owner keeps the binding (and lambda captures) alive if the call rebinds or
		// unbinds this delegate.
		const std::shared_ptr<InstanceType> Local = Instance;
		if (!Local || !Local->IsSafeToExecute()) { return UE::Core::Private::DefaultResult<R>(); }
		return Local->Execute(std::forward<Args>(InArgs)...);
	}

	/** Calls the target when bound; returns whether it ran. */
	bool ExecuteIfBound(Args... InArgs) const requires std::is_void_v<R>
	{
		const std::shared_ptr<InstanceType> Local = Instance;
		if (!Local || !Local->IsSafeToExecute()) { return false; }
		Local->Execute(std::forward<Args>(InArgs)...);
		return true;
	}

	/** The bound target; null when unbound. */
	const InstanceType* GetDelegateInstanceProtected() const { return Instance.get(); }

private:
	explicit TDelegate(std::shared_ptr<InstanceType> InInstance) : Instance(std::move(InInstance)) {}

	template <typename UserClass, typename MethodType, typename... VarTypes>
	static TDelegate MakeSP(const std::shared_ptr<UserClass>& Object, MethodType InMethod, VarTypes&&... Vars)
	{
		using Inst = TBaseSPMethodDelegateInstance<UserClass, R(Args...), MethodType, std::decay_t<VarTypes>...>;
		return TDelegate(std::make_shared<Inst>(Object, InMethod, std::forward<VarTypes>(Vars)...));
	}

	template <typename UserClass, typename FunctorType, typename... VarTypes>
	static TDelegate MakeSPLambda(const std::shared_ptr<UserClass>& Object, FunctorType&& InFunctor, VarTypes&&... Vars)
	{
		using Inst = TBaseSPLambdaDelegateInstance<UserClass, R(Args...), std::decay_t<FunctorType>, std::decay_t<VarTypes>...>;
		return TDelegate(std::make_shared<Inst>(Object, std::forward<FunctorType>(InFunctor), std::forward<VarTypes>(Vars)...));
	}

	// Shared, immutable: copies of a delegate are the same binding with the same handle.
	std::shared_ptr<InstanceType> Instance;
};
