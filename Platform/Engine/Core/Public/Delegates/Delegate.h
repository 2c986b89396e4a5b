// Delegates: TDelegate (single-cast), TMulticastDelegate, FDelegateHandle and the
// DECLARE_DELEGATE* / DECLARE_MULTICAST_DELEGATE* / DECLARE_EVENT* macros.
#pragma once

#include "CoreTypes.h"
#include "Delegates/IDelegateInstance.h"
#include "Delegates/DelegateInstancesImpl.h"
#include "Delegates/DelegateSignatureImpl.h"
#include "Delegates/MulticastDelegateBase.h"
#include "Delegates/DelegateCombinations.h"

/** The older spellings of the delegate templates, still written by engine-style code. */
template <typename RetValType, typename... ParamTypes>
using TBaseDelegate = TDelegate<RetValType(ParamTypes...)>;

template <typename RetValType, typename... ParamTypes>
using TBaseMulticastDelegate = TMulticastDelegate<RetValType(ParamTypes...)>;

DECLARE_DELEGATE(FSimpleDelegate);
DECLARE_MULTICAST_DELEGATE(FSimpleMulticastDelegate);
