// FWeakObjectPtr: a reference to an object that does not keep it and reads as null once the
// object is marked as garbage or destroyed. It holds the object's slot in the object array and
// the serial number the slot had, so a slot reused by a later object never answers for the old one.
#pragma once

#include "CoreTypes.h"
#include "Templates/TypeHash.h"
#include "UObject/WeakObjectPtrFwd.h"

class UObject;

struct COREUOBJECT_API FWeakObjectPtr
{
	FWeakObjectPtr() = default;
	FWeakObjectPtr(const UObject* Object) { operator=(Object); }

	FWeakObjectPtr& operator=(const UObject* Object);

	/** The object, or null when it is gone (or garbage, unless bEvenIfGarbage). */
	UObject* Get(bool bEvenIfGarbage = false) const;
	bool IsValid(bool bEvenIfGarbage = false) const { return Get(bEvenIfGarbage) != nullptr; }
	/** True when it once pointed at an object that is now gone. */
	bool IsStale(bool bIncludingGarbage = true) const;
	/** True when it was never set (or was reset). */
	bool IsExplicitlyNull() const { return ObjectIndex == INDEX_NONE; }
	void Reset() { ObjectIndex = INDEX_NONE; ObjectSerialNumber = 0; }

	bool operator==(const FWeakObjectPtr& Other) const
	{
		return (ObjectIndex == Other.ObjectIndex && ObjectSerialNumber == Other.ObjectSerialNumber) || (!IsValid() && !Other.IsValid());
	}
	bool operator!=(const FWeakObjectPtr& Other) const { return !(*this == Other); }

	friend uint32 GetTypeHash(const FWeakObjectPtr& Ptr) { return GetTypeHash(Ptr.ObjectIndex) ^ GetTypeHash(Ptr.ObjectSerialNumber); }

private:
	int32 ObjectIndex = INDEX_NONE;
	int32 ObjectSerialNumber = 0;
};
