// FTSTicker: the engine's core ticker, one per simulated process (FTSTicker::GetCoreTicker()).
//
// Timing: the ticker keeps its own accumulated time T, advanced by each Tick(DeltaTime). An entry
// added at T with delay D is due at T + D; a due entry fires once per tick and, when it asks to
// continue, is due again at (the T it fired at) + D. A delay of 0 therefore fires on every tick,
// starting with the next one. The delegate receives the time since the entry last fired (or was
// added). Returning false ends the entry.
//
// Adding and removing entries during a tick is safe: entries added by a callback first fire on a
// later tick, entries removed before their turn do not fire, and an entry may remove itself. An
// entry whose delegate is no longer bound (its weak object is gone) is dropped without a call.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Delegates/Delegate.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"
#include <vector>

DECLARE_DELEGATE_RetVal_OneParam(bool, FTickerDelegate, float);

class FTSTicker
{
public:
	/** One registration. Owned by the ticker; handles observe it weakly. */
	struct FElement
	{
		FString Name;
		FTickerDelegate Delegate;
		double DelayTime = 0.0;
		double FireTime = 0.0;
		double LastFireTime = 0.0;
		bool bRemoved = false;
		FTSTicker* Owner = nullptr;
	};

	/** Valid while the registration lives: it empties when the entry ends or is removed. */
	using FDelegateHandle = TWeakPtr<FElement>;

	FTSTicker() = default;
	~FTSTicker();
	FTSTicker(const FTSTicker&) = delete;
	FTSTicker& operator=(const FTSTicker&) = delete;

	/** The core ticker of the running process. */
	static FTSTicker& GetCoreTicker();

	/** Adds an entry; see the timing rules at the top of this file. An unbound delegate adds nothing. */
	FDelegateHandle AddTicker(const FTickerDelegate& InDelegate, float InDelay = 0.0f);
	FDelegateHandle AddTicker(const TCHAR* InName, float InDelay, TFunction<bool(float)> Function);

	/** Removes an entry of whichever ticker holds it; an empty or stale handle is ignored. */
	static void RemoveTicker(FDelegateHandle Handle);

	/** Advances this ticker's time and fires the entries that are due. */
	void Tick(float DeltaTime);

	/** This ticker's accumulated time in seconds. */
	double GetCurrentTime() const { return CurrentTime; }

	/** Number of live entries. */
	int32 GetNumTickers() const { return (int32)Elements.size(); }

private:
	void RemoveElement(FElement& Element);

	double CurrentTime = 0.0;
	std::vector<TSharedPtr<FElement>> Elements;
};

/** Base for objects that tick on a ticker for as long as they live. */
class FTSTickerObjectBase
{
public:
	explicit FTSTickerObjectBase(float InDelay = 0.0f, FTSTicker& InTicker = FTSTicker::GetCoreTicker());
	virtual ~FTSTickerObjectBase();
	FTSTickerObjectBase(const FTSTickerObjectBase&) = delete;
	FTSTickerObjectBase& operator=(const FTSTickerObjectBase&) = delete;

	/** Called on each due tick; return false to stop ticking. */
	virtual bool Tick(float DeltaTime) = 0;

private:
	FTSTicker::FDelegateHandle TickHandle;
};
