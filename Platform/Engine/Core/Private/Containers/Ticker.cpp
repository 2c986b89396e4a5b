/*
 * Runs delegates on a clock that only Tick advances. AddTicker stores a shared element holding its
 * delay and next fire time, and the returned handle leads back to that element, so RemoveTicker
 * needs no ticker argument: it goes through Owner. The bRemoved flag lets a callback remove itself
 * or others while Tick walks its snapshot.
 */
#include "Containers/Ticker.h"

#include "Misc/ProcessContext.h"
#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
	double SanitizeDelay(float InDelay)
	{
		// NaN or negative delays mean "as soon as possible", not "never" or "in the past".
		return InDelay > 0.0f ? (double)InDelay : 0.0;
	}
}

FTSTicker::~FTSTicker()
{
	// A handle that still pins an element later finds no Owner, so RemoveTicker does nothing.
	for (const TSharedPtr<FElement>& Element : Elements)
	{
		Element->bRemoved = true;
		Element->Owner = nullptr;
	}
}

FTSTicker& FTSTicker::GetCoreTicker()
{
	return FProcessContext::Current().GetState<FTSTicker>();
}

FTSTicker::FDelegateHandle FTSTicker::AddTicker(const FTickerDelegate& InDelegate, float InDelay)
{
	if (!InDelegate.IsBound()) { return FDelegateHandle(); }
	TSharedRef<FElement> Element = MakeShared<FElement>();
	Element->Delegate = InDelegate;
	Element->DelayTime = SanitizeDelay(InDelay);
	// With the clock at 10, a delay of 0.5 fires in the first Tick that reaches 10.5; a delay of 0
	// fires in the next one.
	Element->FireTime = CurrentTime + Element->DelayTime;
	Element->LastFireTime = CurrentTime;
	Element->Owner = this;
	Elements.push_back(Element);
	return FDelegateHandle(Element);
}

FTSTicker::FDelegateHandle FTSTicker::AddTicker(const TCHAR* InName, float InDelay, TFunction<bool(float)> Function)
{
	if (!Function.IsSet()) { return FDelegateHandle(); }
	FDelegateHandle Handle = AddTicker(FTickerDelegate::CreateLambda(std::move(Function)), InDelay);
	if (TSharedPtr<FElement> Element = Handle.Pin())
	{
		Element->Name = InName ? InName : TEXT("");
	}
	return Handle;
}

void FTSTicker::RemoveTicker(FDelegateHandle Handle)
{
	if (TSharedPtr<FElement> Element = Handle.Pin())
	{
		if (!Element->bRemoved && Element->Owner)
		{
			Element->Owner->RemoveElement(*Element);
		}
	}
}

void FTSTicker::RemoveElement(FElement& Element)
{
	Element.bRemoved = true;
	Element.Owner = nullptr;
	auto It = std::find_if(Elements.begin(), Elements.end(), [&](const TSharedPtr<FElement>& E) { return E.Get() == &Element; });
	if (It != Elements.end()) { Elements.erase(It); }
}

void FTSTicker::Tick(float DeltaTime)
{
	if (std::isfinite(DeltaTime) && DeltaTime > 0.0f) { CurrentTime += DeltaTime; }
	const double Now = CurrentTime;

	// The snapshot keeps the entries alive and fixes which ones this tick may fire.
	const std::vector<TSharedPtr<FElement>> Snapshot = Elements;
	for (const TSharedPtr<FElement>& Element : Snapshot)
	{
		// An earlier callback in this same pass may have removed the element, which the snapshot
		// still holds.
		if (Element->bRemoved) { continue; }
		if (!Element->Delegate.IsBound())
		{
			RemoveElement(*Element);
			continue;
		}
		if (Element->FireTime > Now) { continue; }

		// Measured since the last firing, not the last Tick: delay 1 with steps of 0.4 fires at
		// 1.2 and passes 1.2. The next firing is then due at 2.2, so lateness carries over.
		const float Elapsed = (float)(Now - Element->LastFireTime);
		Element->LastFireTime = Now;
		const bool bKeepTicking = Element->Delegate.Execute(Elapsed);
		if (Element->bRemoved) { continue; }
		if (bKeepTicking) { Element->FireTime = Now + Element->DelayTime; }
		else { RemoveElement(*Element); }
	}
}

FTSTickerObjectBase::FTSTickerObjectBase(float InDelay, FTSTicker& InTicker)
{
	// The delegate holds a raw pointer, so the destructor must remove it.
	TickHandle = InTicker.AddTicker(FTickerDelegate::CreateRaw(this, &FTSTickerObjectBase::Tick), InDelay);
}

FTSTickerObjectBase::~FTSTickerObjectBase()
{
	FTSTicker::RemoveTicker(TickHandle);
}
