/*
 * Tracks the live call-result objects in one mutex-guarded set, which the base constructor enters
 * and the destructor leaves, and defers an object's deletion to the core ticker.
 */
#include "TandemoraSteamCallResult.h"

#include <mutex>

namespace
{
	/** Every live call-result object. One whose result never arrives stays here, reachable. */
	struct FLiveCallResults
	{
		std::mutex Guard;
		TSet<FTandemoraSteamCallResultBase*> Objects;
	};

	FLiveCallResults& LiveCallResults()
	{
		// The set is not freed, so objects destroyed during static teardown still find it and its
		// mutex.
		static FLiveCallResults* Live = new FLiveCallResults();
		return *Live;
	}
}

FTandemoraSteamCallResultBase::FTandemoraSteamCallResultBase()
{
	FLiveCallResults& Live = LiveCallResults();
	std::lock_guard<std::mutex> Lock(Live.Guard);
	Live.Objects.Add(this);
}

FTandemoraSteamCallResultBase::~FTandemoraSteamCallResultBase()
{
	FLiveCallResults& Live = LiveCallResults();
	std::lock_guard<std::mutex> Lock(Live.Guard);
	Live.Objects.Remove(this);
}

void FTandemoraSteamCallResultBase::DestroyOnNextTick()
{
	FTSTicker::GetCoreTicker().AddTicker(TEXT("SteamCallResult"), 0.0f, [this](float)
	{
		delete this;
		return false;
	});
}
