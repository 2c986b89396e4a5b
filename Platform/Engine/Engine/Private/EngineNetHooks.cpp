/*
 * Routes remote function calls through replaceable callbacks held in one shared object. With no
 * callback set, a function counts as local and a remote call reports false.
 */
#include "Engine/EngineNetHooks.h"
#include "UObject/ObjectMacros.h"

FEngineNetHooks& FEngineNetHooks::Get()
{
	// Built on first use, whatever order static objects start in.
	static FEngineNetHooks Hooks;
	return Hooks;
}

int32 FEngineNetHooks::FunctionCallspaceOf(UObject* Object, UFunction* Function, FFrame* Stack)
{
	const FEngineNetHooks& Hooks = Get();
	return Hooks.GetFunctionCallspace ? Hooks.GetFunctionCallspace(Object, Function, Stack) : (int32)FunctionCallspace::Local;
}

bool FEngineNetHooks::CallRemoteFunctionOf(UObject* Object, UFunction* Function, void* Parms, FOutParmRec* OutParms, FFrame* Stack)
{
	const FEngineNetHooks& Hooks = Get();
	return Hooks.CallRemoteFunction ? Hooks.CallRemoteFunction(Object, Function, Parms, OutParms, Stack) : false;
}
