// How every asynchronous EOS SDK call completes: its client data is a heap-held, single-use
// callable that takes the call's callback-info record; the completion function is one trampoline
// per callback-info type, which runs the callable once the SDK reports the operation complete
// and then frees it.
//
// The process owns the callables of its calls in flight: the SDK answers nothing after a
// platform is released, and a process that quits or crashes ticks no platform again, so what was
// still in flight then is freed with the process instead of never.
#pragma once

#include "CoreMinimal.h"
#include "Misc/ProcessContext.h"
#include "Templates/Function.h"
#include "TandemoraBackend_EOS.h"
#include "eos_sdk.h"
#include <memory>
#include <unordered_map>
#include <utility>

#ifndef EOS_CALL
#define EOS_CALL
#endif

/** The continuation of one SDK call. */
template <typename InfoType>
using TEOSContinuation = TFunction<void(const InfoType&)>;

/** One call in flight: what its client data points at. */
struct FTandemoraEOSCallInFlight
{
	virtual ~FTandemoraEOSCallInFlight() = default;
};

template <typename InfoType>
struct TTandemoraEOSCallInFlight : FTandemoraEOSCallInFlight
{
	template <typename FunctionType>
	explicit TTandemoraEOSCallInFlight(FunctionType&& InContinuation) : Continuation(std::forward<FunctionType>(InContinuation)) {}
	TEOSContinuation<InfoType> Continuation;
};

/** The calls in flight of one process, by client data. */
struct FTandemoraEOSCallsInFlight
{
	std::unordered_map<const void*, std::unique_ptr<FTandemoraEOSCallInFlight>> Calls;

	static FTandemoraEOSCallsInFlight& Get() { return FProcessContext::Current().GetState<FTandemoraEOSCallsInFlight>(); }
	/** Hands the call to its caller once answered; null when this process has no such call (already answered). */
	static std::unique_ptr<FTandemoraEOSCallInFlight> Take(const void* ClientData)
	{
		FTandemoraEOSCallsInFlight* InFlight = FProcessContext::Current().FindState<FTandemoraEOSCallsInFlight>();
		if (InFlight == nullptr)
		{
			return nullptr;
		}
		auto Found = InFlight->Calls.find(ClientData);
		if (Found == InFlight->Calls.end())
		{
			return nullptr;
		}
		std::unique_ptr<FTandemoraEOSCallInFlight> Call = std::move(Found->second);
		InFlight->Calls.erase(Found);
		return Call;
	}
};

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
	std::unique_ptr<FTandemoraEOSCallInFlight> Call = FTandemoraEOSCallsInFlight::Take(Info->ClientData);
	if (Call)
	{
		static_cast<TTandemoraEOSCallInFlight<InfoType>*>(Call.get())->Continuation(*Info);
	}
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
	auto Call = std::make_unique<TTandemoraEOSCallInFlight<InfoType>>(std::forward<FunctionType>(Continuation));
	void* ClientData = Call.get();
	FTandemoraEOSCallsInFlight::Get().Calls.emplace(ClientData, std::move(Call));
	SdkFunction(Handle, &Options, ClientData, &EOSCallbackTrampoline<InfoType>);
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
