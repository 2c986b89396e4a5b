// FDelegateHandle and the type-independent face of a bound delegate.
#pragma once

#include "CoreTypes.h"

/** Identifies one binding; returned by the multicast Add* functions and passed back to Remove. */
class FDelegateHandle
{
public:
	enum EGenerateNewHandleType { GenerateNewHandle };

	FDelegateHandle() = default;
	explicit FDelegateHandle(EGenerateNewHandleType) : ID(GenerateNewID()) {}

	bool IsValid() const { return ID != 0; }
	void Reset() { ID = 0; }

	friend bool operator==(const FDelegateHandle& A, const FDelegateHandle& B) { return A.ID == B.ID; }
	friend uint32 GetTypeHash(const FDelegateHandle& H) { return (uint32)H.ID + ((uint32)(H.ID >> 32) * 23); }

private:
	// Process-wide and never reused, so a stale handle cannot remove a later binding.
	static CORE_API uint64 GenerateNewID();

	uint64 ID = 0;
};

/** What every bound delegate can answer without knowing its signature. */
class IDelegateInstance
{
public:
	virtual ~IDelegateInstance() = default;

	/** The handle of this binding; copies of a delegate share it. */
	virtual FDelegateHandle GetHandle() const = 0;

	/** False once the object the binding depends on (weak UObject or shared pointer) is gone. */
	virtual bool IsSafeToExecute() const = 0;

	/** True if the binding is to the given object (the raw, SP, UObject or weak-lambda owner). */
	virtual bool HasSameObject(const void* InUserObject) const = 0;

	/** The object bound to, or null for lambdas and static functions; an identity only. */
	virtual const void* GetObjectForTimerManager() const = 0;

	/** True when the binding can never run again and may be dropped. */
	bool IsCompactable() const { return !IsSafeToExecute(); }
};
