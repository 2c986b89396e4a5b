// How a "Blueprint" subclass (a C++ subclass standing in for a Blueprint graph) implements a
// BlueprintImplementableEvent or BlueprintNativeEvent: it registers a callable for the event's
// name on its class; ProcessEvent on its objects calls that instead of the native code.
//
//   BLUEPRINT_EVENT_OVERRIDE(UMyBlueprint::StaticClass(), &UMyBase::OnScored,
//       [](UMyBase* Self, int32 Points) { ... });
#pragma once

#include "UObject/FunctionParms.h"
#include "UObject/ScriptDelegates.h"
#include "Templates/Casts.h"

namespace UE::CoreUObject
{
	/** Registers Callable(Self, Args...) as the class's implementation of the event Event (named FunctionName). */
	template <typename TMethod, typename TCallable>
	void OverrideBlueprintEvent(UClass* BlueprintClass, FName FunctionName, TMethod Event, TCallable Callable)
	{
		(void)Event;
		using FTraits = Private::TFunctionTraits<TMethod>;
		using FOwner = typename FTraits::Owner;
		using FParms = typename FTraits::Parms;
		if (BlueprintClass == nullptr) { return; }
		BlueprintClass->SetBlueprintOverride(FunctionName, [Callable](UObject* Self, void* InParms)
		{
			FParms& P = *static_cast<FParms*>(InParms);
			FOwner* Typed = Private::CastObject<FOwner>(Self);
			if (Typed == nullptr) { return; }
			if constexpr (FParms::bHasReturnValue)
			{
				P.ReturnValue = std::apply([&](auto&... A) { return Callable(Typed, A...); }, P.Args);
			}
			else
			{
				std::apply([&](auto&... A) { Callable(Typed, A...); }, P.Args);
			}
		});
	}
}

#define BLUEPRINT_EVENT_OVERRIDE(BlueprintClass, Event, ...) \
	::UE::CoreUObject::OverrideBlueprintEvent(BlueprintClass, ::UE::CoreUObject::Private::TrimFunctionName(TEXT(#Event)), Event, __VA_ARGS__)
