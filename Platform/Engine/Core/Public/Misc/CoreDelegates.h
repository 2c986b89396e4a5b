// FCoreDelegates: engine-wide events, one set per simulated process.
//
// The engine keeps these as static members; here each static member is a thin handle that
// forwards to the delegate of the process that is current, so code reads as engine code
// (FCoreDelegates::OnBeginFrame.AddRaw(...)) while two processes never share a binding.
#pragma once

#include "CoreTypes.h"
#include "Delegates/Delegate.h"
#include "Misc/ProcessContext.h"
#include <utility>

/** A multicast delegate kept per process; Tag tells delegates of the same signature apart. */
template <typename DelegateType, typename Tag>
class TProcessLocalDelegate
{
public:
	/** The current process's delegate. */
	DelegateType& Get() const { return FProcessContext::Current().GetState<FState>().Delegate; }

	template <typename... T> FDelegateHandle Add(T&&... A) const { return Get().Add(std::forward<T>(A)...); }
	template <typename... T> FDelegateHandle AddLambda(T&&... A) const { return Get().AddLambda(std::forward<T>(A)...); }
	template <typename... T> FDelegateHandle AddStatic(T&&... A) const { return Get().AddStatic(std::forward<T>(A)...); }
	template <typename... T> FDelegateHandle AddRaw(T&&... A) const { return Get().AddRaw(std::forward<T>(A)...); }
	template <typename... T> FDelegateHandle AddSP(T&&... A) const { return Get().AddSP(std::forward<T>(A)...); }
	template <typename... T> FDelegateHandle AddThreadSafeSP(T&&... A) const { return Get().AddThreadSafeSP(std::forward<T>(A)...); }
	template <typename... T> FDelegateHandle AddSPLambda(T&&... A) const { return Get().AddSPLambda(std::forward<T>(A)...); }
	template <typename... T> FDelegateHandle AddUObject(T&&... A) const { return Get().AddUObject(std::forward<T>(A)...); }
	template <typename... T> FDelegateHandle AddWeakLambda(T&&... A) const { return Get().AddWeakLambda(std::forward<T>(A)...); }

	bool Remove(FDelegateHandle Handle) const { return Get().Remove(Handle); }
	int32 RemoveAll(const void* InUserObject) const { return Get().RemoveAll(InUserObject); }
	void Clear() const { Get().Clear(); }
	bool IsBound() const { return Get().IsBound(); }
	bool IsBoundToObject(const void* InUserObject) const { return Get().IsBoundToObject(InUserObject); }

	template <typename... T> void Broadcast(T&&... A) const { Get().Broadcast(std::forward<T>(A)...); }

private:
	struct FState
	{
		DelegateType Delegate;
	};
};

class FCoreDelegates
{
public:
	struct FOnBeginFrameTag;
	struct FOnEndFrameTag;

	/** Raised at the start of each frame of the process, before its game-thread tasks run. */
	static inline const TProcessLocalDelegate<FSimpleMulticastDelegate, FOnBeginFrameTag> OnBeginFrame{};
	/** Raised at the end of each frame of the process, after its travel. */
	static inline const TProcessLocalDelegate<FSimpleMulticastDelegate, FOnEndFrameTag> OnEndFrame{};
};
