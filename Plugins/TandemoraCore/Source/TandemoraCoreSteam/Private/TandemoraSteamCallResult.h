// One outstanding asynchronous Steam call (create, search, join): it owns the operation's
// continuation and the call-result binding for the call's handle. Steam runs its entry function on
// the pumping thread; the entry copies the payload and hands it to the game thread, which takes the
// continuation out, schedules the object's destruction for the next core-ticker tick (never inside
// its own entry function) and runs the continuation.
//
// Steam may never deliver a result; the caller must not wait for ever. After the time-out the
// continuation runs as for an I/O failure, and the object keeps waiting: an answer that comes
// later goes to the late-result handler, which undoes what Steam did meanwhile (a lobby entered).
#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "Templates/Function.h"
#include "TandemoraBackend_Steam.h"
#include "steam/steam_api.h"

/** What every call-result object shares: the list that keeps objects whose result never came reachable. */
class FTandemoraSteamCallResultBase
{
public:
	FTandemoraSteamCallResultBase();
	virtual ~FTandemoraSteamCallResultBase();

	FTandemoraSteamCallResultBase(const FTandemoraSteamCallResultBase&) = delete;
	FTandemoraSteamCallResultBase& operator=(const FTandemoraSteamCallResultBase&) = delete;

protected:
	/** Frees the object on the next core-ticker tick. */
	void DestroyOnNextTick();
};

template <typename PayloadType>
class TTandemoraSteamCallResult final : public FTandemoraSteamCallResultBase
{
public:
	/** The continuation gets the payload (null when none came) and the I/O-failure flag. */
	using FContinuation = TUniqueFunction<void(const PayloadType*, bool)>;
	/** Gets a result that came after the time-out had already failed the continuation. */
	using FLateResult = TUniqueFunction<void(const PayloadType&)>;

	/**
	 * Waits for the result of Handle; a handle of 0 runs the continuation at once with an I/O
	 * failure. When no result has come after TimeoutSeconds, the continuation runs with an I/O
	 * failure, and a result that still comes goes to LateResult.
	 */
	static void Start(SteamAPICall_t Handle, FContinuation Continuation, float TimeoutSeconds, FLateResult LateResult = FLateResult())
	{
		if (Handle == k_uAPICallInvalid)
		{
			Continuation(nullptr, true);
			return;
		}
		auto* Object = new TTandemoraSteamCallResult(std::move(Continuation), std::move(LateResult));
		Object->Binding.Set(Handle, Object, &TTandemoraSteamCallResult::OnResult);
		Object->TimeOutHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("SteamCallResultTimeout"), TimeoutSeconds, [Object](float)
		{
			Object->TimeOutHandle.Reset();
			Object->bTimedOut = true;
			FContinuation Taken = std::move(Object->Continuation);
			Object->Continuation = nullptr;
			if (Taken)
			{
				Taken(nullptr, true);
			}
			return false;
		});
	}

private:
	TTandemoraSteamCallResult(FContinuation InContinuation, FLateResult InLateResult)
		: Continuation(std::move(InContinuation)), LateResult(std::move(InLateResult)) {}

	/** Steam's entry, on the pumping thread: copy and hand over, nothing else. */
	void OnResult(PayloadType* Payload, bool bIOFailure)
	{
		const bool bHasPayload = Payload != nullptr;
		PayloadType Copy{};
		if (bHasPayload)
		{
			Copy = *Payload;
		}
		UTandemoraBackend_Steam::RunOnGameThread([this, Copy, bHasPayload, bIOFailure]()
		{
			FTSTicker::RemoveTicker(TimeOutHandle);
			TimeOutHandle.Reset();
			FContinuation Taken = std::move(Continuation);
			Continuation = nullptr;
			FLateResult Late = std::move(LateResult);
			LateResult = nullptr;
			DestroyOnNextTick();
			if (!bTimedOut)
			{
				if (Taken)
				{
					Taken(bHasPayload ? &Copy : nullptr, bIOFailure);
				}
			}
			else if (Late && bHasPayload && !bIOFailure)
			{
				Late(Copy);
			}
		});
	}

	FContinuation Continuation;
	FLateResult LateResult;
	FTSTicker::FDelegateHandle TimeOutHandle;
	/** The time-out has failed the continuation; what Steam answers now is late. */
	bool bTimedOut = false;
	CCallResult<TTandemoraSteamCallResult, PayloadType> Binding;
};
