// One outstanding asynchronous Steam call (create, search, join): it owns the operation's
// continuation and the call-result binding for the call's handle. Steam runs its entry function on
// the pumping thread; the entry copies the payload and hands it to the game thread, which takes the
// continuation out, schedules the object's destruction for the next core-ticker tick (never inside
// its own entry function) and runs the continuation.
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

	/** Waits for the result of Handle; a handle of 0 runs the continuation at once with an I/O failure. */
	static void Start(SteamAPICall_t Handle, FContinuation Continuation)
	{
		if (Handle == k_uAPICallInvalid)
		{
			Continuation(nullptr, true);
			return;
		}
		auto* Object = new TTandemoraSteamCallResult(std::move(Continuation));
		Object->Binding.Set(Handle, Object, &TTandemoraSteamCallResult::OnResult);
	}

private:
	explicit TTandemoraSteamCallResult(FContinuation InContinuation) : Continuation(std::move(InContinuation)) {}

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
			FContinuation Taken = std::move(Continuation);
			DestroyOnNextTick();
			if (Taken)
			{
				Taken(bHasPayload ? &Copy : nullptr, bIOFailure);
			}
		});
	}

	FContinuation Continuation;
	CCallResult<TTandemoraSteamCallResult, PayloadType> Binding;
};
