// The bound targets behind TDelegate: one class per kind of binding. Each keeps its payload
// variables and appends them after the call arguments, as the engine does.
#pragma once

#include "CoreTypes.h"
#include "Delegates/IDelegateInstance.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"
#include "UObject/WeakObjectPtrFwd.h"
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// Declared but not defined: only the specialization for a function type R(Args...) has a body.
// That specialization splits a signature such as bool(int32) into R = bool and Args = int32, and
// an argument that is not a function type fails to compile.
template <typename FuncType> class IBaseDelegateInstance;

/** A binding that can be called with the delegate's signature. Instances are immutable once made. */
template <typename R, typename... Args>
class IBaseDelegateInstance<R(Args...)> : public IDelegateInstance
{
public:
	/** Calls the target; the caller has checked IsSafeToExecute (a gone target yields a default result). */
	virtual R Execute(Args... InArgs) const = 0;

	// Final, so a kind of binding cannot replace the handle it was given. Being part of
	// IDelegateInstance, it can be read without knowing the signature.
	FDelegateHandle GetHandle() const final { return Handle; }

protected:
	// The handle is requested for each instance and not derived from the target, so binding the
	// same function twice makes this request twice.
	IBaseDelegateInstance() : Handle(FDelegateHandle::GenerateNewHandle) {}

private:
	// Set once in the constructor and exposed only through GetHandle, so it stays the same for the
	// life of the binding.
	FDelegateHandle Handle;
};

namespace UE::Delegates::Private
{
	/** Calls Callable(Args..., Payload...) and converts the result to R. */
	template <typename R, typename CallableType, typename PayloadTuple, typename... Args>
	R InvokeWithPayload(CallableType&& Callable, PayloadTuple& Payload, Args&&... InArgs)
	{
		// std::apply unpacks the tuple as extra arguments after the call's own. With a payload of
		// (5, 7), Execute(1) calls Callable(1, 5, 7). Vars are lvalue references into the stored
		// tuple and are not moved from, so the payload is still there for the next call, and a
		// target that takes one by non-const reference changes the stored value.
		return std::apply(
			[&](auto&... Vars) -> R {
				// The void branch drops the target's result, so a function that returns a value
				// can still be bound to a void delegate. Returning that value from a lambda
				// declared to return void would not compile.
				if constexpr (std::is_void_v<R>) { std::invoke(std::forward<CallableType>(Callable), std::forward<Args>(InArgs)..., Vars...); }
				else { return std::invoke(std::forward<CallableType>(Callable), std::forward<Args>(InArgs)..., Vars...); }
			},
			Payload);
	}

	/** Calls (Object->*Method)(Args..., Payload...). */
	template <typename R, typename UserClass, typename MethodType, typename PayloadTuple, typename... Args>
	R InvokeMethodWithPayload(UserClass* Object, MethodType Method, PayloadTuple& Payload, Args&&... InArgs)
	{
		// Stops a wrong binding argument, such as a plain function pointer, with a readable
		// message instead of an error from the ->* expression below.
		static_assert(std::is_member_function_pointer_v<MethodType>, "Bind a member function pointer such as &FMyClass::OnDone");
		// Object is dereferenced without a test, so each caller must have made sure that it is not
		// null. Call arguments come first and payload second here as well, so the method's
		// parameter list must follow that order.
		return std::apply(
			[&](auto&... Vars) -> R {
				if constexpr (std::is_void_v<R>) { (Object->*Method)(std::forward<Args>(InArgs)..., Vars...); }
				else { return (Object->*Method)(std::forward<Args>(InArgs)..., Vars...); }
			},
			Payload);
	}
}

// ---------------------------------------------------------------------------------------------
// Lambdas, functors and static functions: always safe to run.
// ---------------------------------------------------------------------------------------------

template <typename FuncType, typename FunctorType, typename... VarTypes> class TBaseFunctorDelegateInstance;

// Holds its own copy of the callable and payload, and needs nothing else to be alive as far as it
// can tell. Whatever a lambda captures by pointer or reference is not tracked here and remains the
// binder's concern.
template <typename R, typename... Args, typename FunctorType, typename... VarTypes>
class TBaseFunctorDelegateInstance<R(Args...), FunctorType, VarTypes...> final : public IBaseDelegateInstance<R(Args...)>
{
public:
	// F and V are deduced separately from the stored types FunctorType and VarTypes, so
	// temporaries are moved in and named values are copied. Explicit matters when there is no
	// payload, as the constructor then takes a single argument.
	template <typename F, typename... V>
	explicit TBaseFunctorDelegateInstance(F&& InFunctor, V&&... Vars)
		: Functor(std::forward<F>(InFunctor)), Payload(std::forward<V>(Vars)...) {}

	// Args belong to the class and are not deduced, so std::forward moves parameters taken by
	// value into the target and passes lvalue references through unchanged.
	R Execute(Args... InArgs) const override
	{
		return UE::Delegates::Private::InvokeWithPayload<R>(Functor, Payload, std::forward<Args>(InArgs)...);
	}
	bool IsSafeToExecute() const override { return true; }
	// A search by object does not match this binding, even if the lambda captured that object. Its
	// handle is what identifies it.
	bool HasSameObject(const void*) const override { return false; }
	const void* GetObjectForTimerManager() const override { return nullptr; }

private:
	// Mutable: a bound lambda may keep state between calls, as it may in the engine.
	mutable FunctorType Functor;
	// Mutable because Execute is const while the invoke helper takes the tuple by non-const
	// reference.
	mutable std::tuple<VarTypes...> Payload;
};

// ---------------------------------------------------------------------------------------------
// Raw C++ object: no lifetime tracking; the binder keeps the object alive or unbinds it.
// ---------------------------------------------------------------------------------------------

template <typename UserClass, typename FuncType, typename MethodType, typename... VarTypes> class TBaseRawMethodDelegateInstance;

template <typename UserClass, typename R, typename... Args, typename MethodType, typename... VarTypes>
class TBaseRawMethodDelegateInstance<UserClass, R(Args...), MethodType, VarTypes...> final : public IBaseDelegateInstance<R(Args...)>
{
public:
	// A null object is accepted here and shows up later as IsSafeToExecute returning false.
	template <typename... V>
	TBaseRawMethodDelegateInstance(UserClass* InObject, MethodType InMethod, V&&... Vars)
		: Object(InObject), Method(InMethod), Payload(std::forward<V>(Vars)...) {}

	R Execute(Args... InArgs) const override
	{
		return UE::Delegates::Private::InvokeMethodWithPayload<R>(Object, Method, Payload, std::forward<Args>(InArgs)...);
	}
	// Detects only a binding made with null. After the object is deleted the pointer is still
	// non-null and this still returns true, which is why the binder must unbind first.
	bool IsSafeToExecute() const override { return Object != nullptr; }
	// A null query matches nothing, not even a binding whose own object is null. The comparison
	// uses the address of the UserClass part, which under multiple inheritance can differ from the
	// address of another base of the same object.
	bool HasSameObject(const void* Other) const override { return Other != nullptr && Other == static_cast<const void*>(Object); }
	const void* GetObjectForTimerManager() const override { return Object; }

private:
	UserClass* Object;
	MethodType Method;
	mutable std::tuple<VarTypes...> Payload;
};

// ---------------------------------------------------------------------------------------------
// Shared-pointer object (and lambdas owned by one): held weakly, skipped once the object is gone.
// ---------------------------------------------------------------------------------------------

template <typename UserClass, typename FuncType, typename MethodType, typename... VarTypes> class TBaseSPMethodDelegateInstance;

template <typename UserClass, typename R, typename... Args, typename MethodType, typename... VarTypes>
class TBaseSPMethodDelegateInstance<UserClass, R(Args...), MethodType, VarTypes...> final : public IBaseDelegateInstance<R(Args...)>
{
public:
	// The shared pointer is stored as a weak one, so the binding does not prolong the object's
	// life. An empty pointer gives a binding that counts as expired from the start.
	template <typename... V>
	TBaseSPMethodDelegateInstance(const std::shared_ptr<UserClass>& InObject, MethodType InMethod, V&&... Vars)
		: Object(InObject), Identity(InObject.get()), Method(InMethod), Payload(std::forward<V>(Vars)...) {}

	R Execute(Args... InArgs) const override
	{
		// Keep the object alive for the whole call, even if the call drops the last other owner.
		const std::shared_ptr<UserClass> Pinned = Object.lock();
		// Covers an object that went away after IsSafeToExecute was asked, or a call made without
		// asking. The lock and this test decide together, so the method never runs on a dead
		// object.
		if (!Pinned) { return UE::Core::Private::DefaultResult<R>(); }
		return UE::Delegates::Private::InvokeMethodWithPayload<R>(Pinned.get(), Method, Payload, std::forward<Args>(InArgs)...);
	}
	bool IsSafeToExecute() const override { return !Object.expired(); }
	// Compares the remembered address without dereferencing it, so a binding can still be found by
	// its object after that object has gone.
	bool HasSameObject(const void* Other) const override { return Other != nullptr && Other == static_cast<const void*>(Identity); }
	const void* GetObjectForTimerManager() const override { return Identity; }

private:
	// Weak, so an object that stores a delegate bound to itself does not keep itself alive through
	// a cycle.
	std::weak_ptr<UserClass> Object;
	UserClass* Identity;
	MethodType Method;
	mutable std::tuple<VarTypes...> Payload;
};

template <typename UserClass, typename FuncType, typename FunctorType, typename... VarTypes> class TBaseSPLambdaDelegateInstance;

// The owner only guards the lambda's lifetime and is not passed to it. A lambda that needs the
// owner must capture it, preferably not as a shared pointer, since that would keep the owner alive
// for as long as the binding exists.
template <typename UserClass, typename R, typename... Args, typename FunctorType, typename... VarTypes>
class TBaseSPLambdaDelegateInstance<UserClass, R(Args...), FunctorType, VarTypes...> final : public IBaseDelegateInstance<R(Args...)>
{
public:
	template <typename F, typename... V>
	TBaseSPLambdaDelegateInstance(const std::shared_ptr<UserClass>& InObject, F&& InFunctor, V&&... Vars)
		: Object(InObject), Identity(InObject.get()), Functor(std::forward<F>(InFunctor)), Payload(std::forward<V>(Vars)...) {}

	R Execute(Args... InArgs) const override
	{
		// Pinned is not handed to the functor, yet it must stay a named local: it holds the owner
		// until the call returns, so pointers to the owner captured by the lambda stay valid
		// throughout.
		const std::shared_ptr<UserClass> Pinned = Object.lock();
		if (!Pinned) { return UE::Core::Private::DefaultResult<R>(); }
		return UE::Delegates::Private::InvokeWithPayload<R>(Functor, Payload, std::forward<Args>(InArgs)...);
	}
	bool IsSafeToExecute() const override { return !Object.expired(); }
	bool HasSameObject(const void* Other) const override { return Other != nullptr && Other == static_cast<const void*>(Identity); }
	const void* GetObjectForTimerManager() const override { return Identity; }

private:
	std::weak_ptr<UserClass> Object;
	UserClass* Identity;
	mutable FunctorType Functor;
	mutable std::tuple<VarTypes...> Payload;
};

// ---------------------------------------------------------------------------------------------
// UObject (and weak lambdas owned by one): held through TWeakObjectPtr, skipped once destroyed.
// TWeakObjectPtr is only named in these templates, so Core compiles without CoreUObject; its
// definition is needed only where a UObject is bound, which always includes CoreUObject.
// ---------------------------------------------------------------------------------------------

template <typename UserClass, typename FuncType, typename MethodType, typename... VarTypes> class TBaseUObjectMethodDelegateInstance;

template <typename UserClass, typename R, typename... Args, typename MethodType, typename... VarTypes>
class TBaseUObjectMethodDelegateInstance<UserClass, R(Args...), MethodType, VarTypes...> final : public IBaseDelegateInstance<R(Args...)>
{
	using MutableUserClass = std::remove_const_t<UserClass>;

public:
	// UserClass may be const, while the weak pointer is made for the non-const type. The cast only
	// fits the object into that member; Execute puts the const back.
	template <typename... V>
	TBaseUObjectMethodDelegateInstance(UserClass* InObject, MethodType InMethod, V&&... Vars)
		: Object(const_cast<MutableUserClass*>(InObject)), Identity(InObject), Method(InMethod), Payload(std::forward<V>(Vars)...) {}

	R Execute(Args... InArgs) const override
	{
		// Converting to UserClass* restores const for a const binding, so only const methods can
		// be called on it. Unlike the shared-pointer version, this holds a plain pointer for the
		// call and does not pin the object.
		UserClass* Target = Object.Get();
		if (!Target) { return UE::Core::Private::DefaultResult<R>(); }
		return UE::Delegates::Private::InvokeMethodWithPayload<R>(Target, Method, Payload, std::forward<Args>(InArgs)...);
	}
	bool IsSafeToExecute() const override { return Object.Get() != nullptr; }
	bool HasSameObject(const void* Other) const override { return Other != nullptr && Other == static_cast<const void*>(Identity); }
	const void* GetObjectForTimerManager() const override { return Identity; }

private:
	TWeakObjectPtr<MutableUserClass> Object;
	// Kept beside the weak pointer so that HasSameObject and GetObjectForTimerManager still give
	// the original address once Object.Get() returns null. A non-null Identity is therefore no
	// sign that the object is alive.
	const void* Identity;
	MethodType Method;
	mutable std::tuple<VarTypes...> Payload;
};

template <typename UserClass, typename FuncType, typename FunctorType, typename... VarTypes> class TWeakBaseFunctorDelegateInstance;

template <typename UserClass, typename R, typename... Args, typename FunctorType, typename... VarTypes>
class TWeakBaseFunctorDelegateInstance<UserClass, R(Args...), FunctorType, VarTypes...> final : public IBaseDelegateInstance<R(Args...)>
{
	using MutableUserClass = std::remove_const_t<UserClass>;

public:
	template <typename F, typename... V>
	TWeakBaseFunctorDelegateInstance(UserClass* InObject, F&& InFunctor, V&&... Vars)
		: Object(const_cast<MutableUserClass*>(InObject)), Identity(InObject), Functor(std::forward<F>(InFunctor)), Payload(std::forward<V>(Vars)...) {}

	R Execute(Args... InArgs) const override
	{
		// The object is checked once, before the functor starts, and is not passed on or held
		// during the call.
		if (Object.Get() == nullptr) { return UE::Core::Private::DefaultResult<R>(); }
		return UE::Delegates::Private::InvokeWithPayload<R>(Functor, Payload, std::forward<Args>(InArgs)...);
	}
	bool IsSafeToExecute() const override { return Object.Get() != nullptr; }
	bool HasSameObject(const void* Other) const override { return Other != nullptr && Other == Identity; }
	const void* GetObjectForTimerManager() const override { return Identity; }

private:
	TWeakObjectPtr<MutableUserClass> Object;
	const void* Identity;
	// Mutable so that a lambda that changes its own captures can run from the const Execute; such
	// changes carry over to the next call.
	mutable FunctorType Functor;
	mutable std::tuple<VarTypes...> Payload;
};
