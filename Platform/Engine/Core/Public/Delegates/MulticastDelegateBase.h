// TMulticastDelegate<void(Args...)>: any number of bindings, called in the order they were added.
//
// Broadcast works on the list as it was when the broadcast began: bindings added by a callback
// wait for the next broadcast, bindings removed by a callback before their turn are not called,
// and bindings whose object is gone are skipped. Destroying or clearing the delegate inside its
// own broadcast stops the rest of that broadcast.
#pragma once

#include "CoreTypes.h"
#include "Delegates/DelegateSignatureImpl.h"
#include "Delegates/IDelegateInstance.h"
#include <memory>
#include <utility>
#include <vector>

template <typename... Args, typename UserPolicy>
class TMulticastDelegate<void(Args...), UserPolicy>
{
public:
	using FDelegate = TDelegate<void(Args...), UserPolicy>;

	TMulticastDelegate() = default;
	~TMulticastDelegate() { MarkAllRemoved(); }

	TMulticastDelegate(const TMulticastDelegate& Other) { CopyFrom(Other); }
	TMulticastDelegate& operator=(const TMulticastDelegate& Other)
	{
		if (this != &Other)
		{
			MarkAllRemoved();
			Entries.clear();
			CopyFrom(Other);
		}
		return *this;
	}
	TMulticastDelegate(TMulticastDelegate&& Other) noexcept : Entries(std::move(Other.Entries)) { Other.Entries.clear(); }
	TMulticastDelegate& operator=(TMulticastDelegate&& Other) noexcept
	{
		if (this != &Other)
		{
			MarkAllRemoved();
			Entries = std::move(Other.Entries);
			Other.Entries.clear();
		}
		return *this;
	}

	// --- Adding -----------------------------------------------------------------------------

	/** Adds a bound delegate; an unbound one is ignored and gives an invalid handle. */
	FDelegateHandle Add(const FDelegate& InDelegate)
	{
		if (!InDelegate.IsBound()) { return FDelegateHandle(); }
		CompactStale();
		Entries.push_back(std::make_shared<FEntry>(InDelegate.Instance));
		return InDelegate.GetHandle();
	}

	template <typename... T> FDelegateHandle AddLambda(T&&... A) { return Add(FDelegate::CreateLambda(std::forward<T>(A)...)); }
	template <typename... T> FDelegateHandle AddStatic(T&&... A) { return Add(FDelegate::CreateStatic(std::forward<T>(A)...)); }
	template <typename... T> FDelegateHandle AddRaw(T&&... A) { return Add(FDelegate::CreateRaw(std::forward<T>(A)...)); }
	template <typename... T> FDelegateHandle AddSP(T&&... A) { return Add(FDelegate::CreateSP(std::forward<T>(A)...)); }
	template <typename... T> FDelegateHandle AddThreadSafeSP(T&&... A) { return Add(FDelegate::CreateThreadSafeSP(std::forward<T>(A)...)); }
	template <typename... T> FDelegateHandle AddSPLambda(T&&... A) { return Add(FDelegate::CreateSPLambda(std::forward<T>(A)...)); }
	template <typename... T> FDelegateHandle AddUObject(T&&... A) { return Add(FDelegate::CreateUObject(std::forward<T>(A)...)); }
	template <typename... T> FDelegateHandle AddWeakLambda(T&&... A) { return Add(FDelegate::CreateWeakLambda(std::forward<T>(A)...)); }

	// --- Removing ---------------------------------------------------------------------------

	/** Removes the binding with this handle; returns whether one was found. */
	bool Remove(FDelegateHandle Handle)
	{
		if (!Handle.IsValid()) { return false; }
		for (auto It = Entries.begin(); It != Entries.end(); ++It)
		{
			if ((*It)->Instance->GetHandle() == Handle)
			{
				(*It)->bRemoved = true;
				Entries.erase(It);
				return true;
			}
		}
		return false;
	}

	/** Removes every binding to the given object; returns how many were removed. */
	int32 RemoveAll(const void* InUserObject)
	{
		int32 Removed = 0;
		EraseIf([&](const FEntry& Entry) {
			const bool bMatch = Entry.Instance->HasSameObject(InUserObject);
			Removed += bMatch ? 1 : 0;
			return bMatch;
		});
		return Removed;
	}

	void Clear()
	{
		MarkAllRemoved();
		Entries.clear();
	}

	// --- State and calls --------------------------------------------------------------------

	/** True when at least one binding can still run. */
	bool IsBound() const
	{
		for (const std::shared_ptr<FEntry>& Entry : Entries)
		{
			if (Entry->Instance->IsSafeToExecute()) { return true; }
		}
		return false;
	}

	bool IsBoundToObject(const void* InUserObject) const
	{
		for (const std::shared_ptr<FEntry>& Entry : Entries)
		{
			if (Entry->Instance->HasSameObject(InUserObject)) { return true; }
		}
		return false;
	}

	void Broadcast(Args... InArgs) const
	{
		if (Entries.empty()) { return; }
		// The snapshot owns the entries, so callbacks may change this list, or destroy it.
		const std::vector<std::shared_ptr<FEntry>> Snapshot = Entries;
		for (const std::shared_ptr<FEntry>& Entry : Snapshot)
		{
			if (Entry->bRemoved || !Entry->Instance->IsSafeToExecute()) { continue; }
			Entry->Instance->Execute(InArgs...);
		}
	}

private:
	using InstanceType = typename FDelegate::InstanceType;

	struct FEntry
	{
		explicit FEntry(std::shared_ptr<InstanceType> InInstance) : Instance(std::move(InInstance)) {}
		std::shared_ptr<InstanceType> Instance;
		bool bRemoved = false;
	};

	void CopyFrom(const TMulticastDelegate& Other)
	{
		Entries.reserve(Other.Entries.size());
		for (const std::shared_ptr<FEntry>& Entry : Other.Entries)
		{
			Entries.push_back(std::make_shared<FEntry>(Entry->Instance));
		}
	}

	void MarkAllRemoved()
	{
		for (const std::shared_ptr<FEntry>& Entry : Entries) { Entry->bRemoved = true; }
	}

	/** Drops bindings whose object is gone; they can never run again. */
	void CompactStale()
	{
		EraseIf([](const FEntry& Entry) { return !Entry.Instance->IsSafeToExecute(); });
	}

	template <typename PredicateType>
	void EraseIf(PredicateType Predicate)
	{
		std::vector<std::shared_ptr<FEntry>> Kept;
		Kept.reserve(Entries.size());
		for (std::shared_ptr<FEntry>& Entry : Entries)
		{
			if (Predicate(*Entry)) { Entry->bRemoved = true; }
			else { Kept.push_back(std::move(Entry)); }
		}
		Entries = std::move(Kept);
	}

	std::vector<std::shared_ptr<FEntry>> Entries;
};
