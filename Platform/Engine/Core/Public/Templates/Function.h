// Type-erased callables with the engine's names.
//   TFunction<R(Args...)>       copyable, wraps any copyable callable.
//   TUniqueFunction<R(Args...)> move-only, so it can own move-only captures (a TUniquePtr, a promise).
//   TFunctionRef<R(Args...)>    non-owning view of a callable for the duration of a call.
// Calling an unset function returns a value-initialised result instead of crashing, because the
// engine-style checks of this stand-in never abort. In the engine such a call is a fatal check, so
// every one is counted (UE::Core::GetUnsetFunctionCalls) for tests to show a caller's bug.
#pragma once

#include "CoreTypes.h"
#include <cstdlib>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace UE::Core
{
	/** Calls of an unset TFunction or TUniqueFunction so far, in every process of this program. */
	CORE_API int64 GetUnsetFunctionCalls();
}

namespace UE::Core::Private
{
	CORE_API void NoteUnsetFunctionCall();

	template <typename R>
	R DefaultResult()
	{
		NoteUnsetFunctionCall();
		if constexpr (std::is_void_v<R>) { return; }
		else if constexpr (std::is_reference_v<R>)
		{
			// No default exists for a reference result; calling an unset one is a caller bug.
			std::abort();
		}
		else { return R(); }
	}

	template <typename T> struct TIsTFunction : std::false_type {};
}

template <typename FuncType> class TFunction;
template <typename FuncType> class TUniqueFunction;
template <typename FuncType> class TFunctionRef;

/** Copyable callable wrapper: a std::function with the engine's accessors. */
template <typename R, typename... Args>
class TFunction<R(Args...)>
{
public:
	TFunction() = default;
	TFunction(std::nullptr_t) {}
	TFunction(const TFunction&) = default;
	TFunction(TFunction&&) noexcept = default;
	TFunction& operator=(const TFunction&) = default;
	TFunction& operator=(TFunction&&) noexcept = default;

	template <typename F,
		typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TFunction> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
	TFunction(F&& Callable)
	{
		if constexpr (std::is_pointer_v<std::decay_t<F>> || std::is_member_pointer_v<std::decay_t<F>>)
		{
			if (Callable == nullptr) { return; }
		}
		Impl = std::forward<F>(Callable);
	}

	TFunction& operator=(std::nullptr_t) { Impl = nullptr; return *this; }

	R operator()(Args... InArgs) const
	{
		if (!Impl) { return UE::Core::Private::DefaultResult<R>(); }
		return Impl(std::forward<Args>(InArgs)...);
	}

	bool IsSet() const { return static_cast<bool>(Impl); }
	explicit operator bool() const { return IsSet(); }
	void Reset() { Impl = nullptr; }
	void CheckCallable() const { check(IsSet()); }

	friend bool operator==(const TFunction& F, std::nullptr_t) { return !F.IsSet(); }

private:
	std::function<R(Args...)> Impl;
};

/** Move-only callable wrapper; accepts callables that cannot be copied. */
template <typename R, typename... Args>
class TUniqueFunction<R(Args...)>
{
	struct FHolderBase
	{
		virtual ~FHolderBase() = default;
		virtual R Call(Args&&... InArgs) = 0;
	};

	template <typename F>
	struct THolder final : FHolderBase
	{
		F Callable;
		template <typename U>
		explicit THolder(U&& In) : Callable(std::forward<U>(In)) {}
		R Call(Args&&... InArgs) override
		{
			if constexpr (std::is_void_v<R>) { std::invoke(Callable, std::forward<Args>(InArgs)...); }
			else { return std::invoke(Callable, std::forward<Args>(InArgs)...); }
		}
	};

public:
	TUniqueFunction() = default;
	TUniqueFunction(std::nullptr_t) {}
	TUniqueFunction(TUniqueFunction&&) noexcept = default;
	TUniqueFunction& operator=(TUniqueFunction&&) noexcept = default;
	TUniqueFunction(const TUniqueFunction&) = delete;
	TUniqueFunction& operator=(const TUniqueFunction&) = delete;

	template <typename F,
		typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TUniqueFunction> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
	TUniqueFunction(F&& Callable)
	{
		using DecayedF = std::decay_t<F>;
		if constexpr (std::is_pointer_v<DecayedF> || std::is_member_pointer_v<DecayedF>)
		{
			if (Callable == nullptr) { return; }
		}
		else if constexpr (std::is_same_v<DecayedF, TFunction<R(Args...)>>)
		{
			// An empty TFunction makes an empty TUniqueFunction, not a set one that does nothing.
			if (!Callable.IsSet()) { return; }
		}
		Holder = std::make_unique<THolder<DecayedF>>(std::forward<F>(Callable));
	}

	TUniqueFunction& operator=(std::nullptr_t) { Holder.reset(); return *this; }

	R operator()(Args... InArgs) const
	{
		if (!Holder) { return UE::Core::Private::DefaultResult<R>(); }
		return Holder->Call(std::forward<Args>(InArgs)...);
	}

	bool IsSet() const { return Holder != nullptr; }
	explicit operator bool() const { return IsSet(); }
	void Reset() { Holder.reset(); }
	void CheckCallable() const { check(IsSet()); }

	friend bool operator==(const TUniqueFunction& F, std::nullptr_t) { return !F.IsSet(); }

private:
	std::unique_ptr<FHolderBase> Holder;
};

/** Non-owning reference to a callable; the callable must outlive the reference. */
template <typename R, typename... Args>
class TFunctionRef<R(Args...)>
{
public:
	template <typename F,
		typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TFunctionRef> && std::is_invocable_r_v<R, F&, Args...>>>
	TFunctionRef(F&& Callable)
		: Object(const_cast<void*>(static_cast<const void*>(std::addressof(Callable))))
		, Thunk([](void* Obj, Args&&... InArgs) -> R {
			using Target = std::remove_reference_t<F>;
			if constexpr (std::is_void_v<R>) { std::invoke(*static_cast<Target*>(Obj), std::forward<Args>(InArgs)...); }
			else { return std::invoke(*static_cast<Target*>(Obj), std::forward<Args>(InArgs)...); }
		})
	{
	}
	TFunctionRef(const TFunctionRef&) = default;
	TFunctionRef& operator=(const TFunctionRef&) = delete;

	R operator()(Args... InArgs) const { return Thunk(Object, std::forward<Args>(InArgs)...); }

private:
	void* Object;
	R (*Thunk)(void*, Args&&...);
};
