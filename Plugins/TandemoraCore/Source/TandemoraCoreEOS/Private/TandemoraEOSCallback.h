// How every asynchronous EOS SDK call completes: its client data is a heap-held, single-use
// callable that takes the call's callback-info record; the completion function is one trampoline
// per callback-info type, which runs the callable once the SDK reports the operation complete
// and then frees it.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "TandemoraBackend_EOS.h"
#include "eos_sdk.h"
#include <utility>

#ifndef EOS_CALL
#define EOS_CALL
#endif

/** The continuation of one SDK call. */
template <typename InfoType>
using TEOSContinuation = TFunction<void(const InfoType&)>;

/**
 * The completion function of every asynchronous call with callback info InfoType. A result the
 * SDK will report again (EOS_OperationWillRetry) leaves the callable in place; otherwise it runs
 * once and is freed.
 */
template <typename InfoType>
void EOS_CALL EOSCallbackTrampoline(const InfoType* Info)
{
	if (!Info || !Info->ClientData)
	{
		return;
	}
	if (!EOS_EResult_IsOperationComplete(Info->ResultCode))
	{
		return;
	}
	TEOSContinuation<InfoType>* Callable = static_cast<TEOSContinuation<InfoType>*>(Info->ClientData);
	(*Callable)(*Info);
	delete Callable;
}

/**
 * Issues an asynchronous SDK call with Continuation as its single-use client data, e.g.
 * CallEOS(EOS_Lobby_LeaveLobby, Lobby, Options, [](const EOS_Lobby_LeaveLobbyCallbackInfo& Info) { ... });
 * The callback-info type is deduced from the SDK function.
 */
template <typename HandleType, typename OptionsType, typename InfoType, typename FunctionType>
void CallEOS(void (*SdkFunction)(HandleType, const OptionsType*, void*, void (EOS_CALL*)(const InfoType*)), HandleType Handle,
	const OptionsType& Options, FunctionType&& Continuation)
{
	SdkFunction(Handle, &Options, new TEOSContinuation<InfoType>(std::forward<FunctionType>(Continuation)), &EOSCallbackTrampoline<InfoType>);
}

/**
 * The calls that name a local and a target user and report only their result (friend invites,
 * kicks, promotions, the overlay's block page): fills the options (API version 1) and completes
 * with the mapped result of Operation.
 */
template <typename OptionsType, typename SdkFunctionType, typename HandleType, typename UserType, typename TargetType>
void CallOnTarget(SdkFunctionType SdkFunction, HandleType Handle, UserType LocalUserId, TargetType TargetUserId, const TCHAR* Operation,
	TFunction<void(const FTandemoraError&)> Completion, const char* LobbyId = nullptr)
{
	OptionsType Options = {};
	Options.ApiVersion = 1;
	Options.LocalUserId = LocalUserId;
	Options.TargetUserId = TargetUserId;
	if constexpr (requires { Options.LobbyId; })
	{
		Options.LobbyId = LobbyId;
	}
	CallEOS(SdkFunction, Handle, Options, [Operation, Completion = MoveTemp(Completion)](const auto& Info)
	{
		Completion(UTandemoraBackend_EOS::EOSResultError(Info.ResultCode, Operation));
	});
}
