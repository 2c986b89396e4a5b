// The parameter block of a reflected function, deduced from its signature: a tuple of its
// parameters (decayed, so references become values) and the return value. ProcessEvent, remote
// calls, Blueprint overrides and dynamic delegates all pass this block; two functions with the
// same parameter types share one block type, which is how a dynamic delegate checks a binding.
#pragma once

#include "UObject/Class.h"
#include "UObject/CoreNet.h"
#include <tuple>
#include <type_traits>
#include <utility>

template <typename R, typename... A>
struct TFunctionParms
{
	static constexpr bool bHasReturnValue = true;
	std::tuple<A...> Args;
	R ReturnValue{};
};

template <typename... A>
struct TFunctionParms<void, A...>
{
	static constexpr bool bHasReturnValue = false;
	std::tuple<A...> Args;
};

namespace UE::CoreUObject::Private
{
	template <typename Sig>
	struct TFunctionTraits;

	template <typename C, typename R, typename... A>
	struct TFunctionTraits<R (C::*)(A...)>
	{
		using Owner = C;
		using Return = R;
		using DeclaredArgs = std::tuple<A...>;
		using Parms = TFunctionParms<std::decay_t<R>, std::decay_t<A>...>;
	};
	template <typename C, typename R, typename... A>
	struct TFunctionTraits<R (C::*)(A...) const> : TFunctionTraits<R (C::*)(A...)>
	{
	};
	template <typename R, typename... A>
	struct TFunctionTraits<R (*)(A...)>
	{
		using Owner = void;
		using Return = R;
		using DeclaredArgs = std::tuple<A...>;
		using Parms = TFunctionParms<std::decay_t<R>, std::decay_t<A>...>;
	};
	template <typename R, typename... A>
	struct TFunctionTraits<R(A...)> : TFunctionTraits<R (*)(A...)>
	{
	};

	/** Copies the block's values back into the caller's non-const reference arguments. */
	template <typename DeclaredArgs, typename TParms, typename RefTuple, size_t... I>
	void CopyOutParms(TParms& Parms, RefTuple&& Refs, std::index_sequence<I...>)
	{
		auto CopyOne = [&]<size_t Index>()
		{
			using Declared = std::tuple_element_t<Index, DeclaredArgs>;
			if constexpr (std::is_lvalue_reference_v<Declared> && !std::is_const_v<std::remove_reference_t<Declared>>)
			{
				std::get<Index>(Refs) = std::get<Index>(Parms.Args);
			}
		};
		(CopyOne.template operator()<I>(), ...);
		(void)CopyOne;
		(void)Refs;
	}

	template <typename Sig>
	struct TInvoker
	{
		using Traits = TFunctionTraits<Sig>;
		using Parms = typename Traits::Parms;
		using Return = typename Traits::Return;

		/** Calls Method (the function itself, or its _Implementation) with the block. */
		template <typename TSelf, typename TMethod>
		static void Call(TSelf* Self, void* InParms, TMethod Method)
		{
			Parms& P = *static_cast<Parms*>(InParms);
			if constexpr (Parms::bHasReturnValue)
			{
				P.ReturnValue = std::apply([&](auto&... A) { return (Self->*Method)(A...); }, P.Args);
			}
			else
			{
				std::apply([&](auto&... A) { (Self->*Method)(A...); }, P.Args);
			}
		}

		template <typename TFunc>
		static void CallStatic(void* InParms, TFunc Func)
		{
			Parms& P = *static_cast<Parms*>(InParms);
			if constexpr (Parms::bHasReturnValue)
			{
				P.ReturnValue = std::apply([&](auto&... A) { return Func(A...); }, P.Args);
			}
			else
			{
				std::apply([&](auto&... A) { Func(A...); }, P.Args);
			}
		}

		/** A remote function run here: _Validate (when it has one) decides, then _Implementation. */
		template <typename TSelf, typename TValidate, typename TMethod>
		static void CallValidated(TSelf* Self, void* InParms, const TCHAR* ValidateName, TValidate Validate, TMethod Method)
		{
			if constexpr (!std::is_same_v<TValidate, std::nullptr_t>)
			{
				Parms& P = *static_cast<Parms*>(InParms);
				const bool bValid = std::apply([&](auto&... A) { return (Self->*Validate)(A...); }, P.Args);
				if (!bValid)
				{
					RPC_ValidateFailed(ValidateName);
					return;
				}
			}
			Call(Self, InParms, Method);
		}

		/** The body of a thunk: packs the arguments, runs ProcessEvent, copies out-parameters back. */
		template <typename TObject, typename... CallArgs>
		static Return ProcessEvent(TObject* Object, UFunction* Function, CallArgs&&... InArgs)
		{
			Parms P{ typename std::remove_cvref_t<decltype(Parms::Args)>(InArgs...) };
			UObject* Target = const_cast<UObject*>(static_cast<const UObject*>(Object));
			if (Target != nullptr && Function != nullptr)
			{
				Target->ProcessEvent(Function, &P);
			}
			CopyOutParms<typename Traits::DeclaredArgs>(P, std::forward_as_tuple(InArgs...), std::index_sequence_for<CallArgs...>{});
			if constexpr (Parms::bHasReturnValue)
			{
				return static_cast<Return>(std::move(P.ReturnValue));
			}
		}
	};
}
