/*
 * Stores a weak reference as a table index plus the serial number found there on assignment, so a
 * lookup gives null once that entry's number differs.
 */
#include "ObjectTables.h"

using namespace UE::CoreUObject::Private;

FWeakObjectPtr& FWeakObjectPtr::operator=(const UObject* Object)
{
	if (Object == nullptr)
	{
		Reset();
		return *this;
	}
	const FObjectItem* Item = FObjectArray::Get().Find(Object->GetUniqueID());
	// An object the table does not hold under its own index becomes a null reference.
	if (Item == nullptr || Item->Object != Object)
	{
		Reset();
		return *this;
	}
	ObjectIndex = Object->GetUniqueID();
	ObjectSerialNumber = Item->SerialNumber;
	return *this;
}

UObject* FWeakObjectPtr::Get(bool bEvenIfGarbage) const
{
	const FObjectItem* Item = FObjectArray::Get().Find(ObjectIndex);
	if (Item == nullptr || Item->Object == nullptr || Item->SerialNumber != ObjectSerialNumber) { return nullptr; }
	if (!bEvenIfGarbage && Item->Object->IsGarbage()) { return nullptr; }
	return Item->Object;
}

bool FWeakObjectPtr::IsStale(bool bIncludingGarbage) const
{
	// A pointer never set is null, not stale.
	if (ObjectIndex == INDEX_NONE || ObjectSerialNumber == 0) { return false; }
	return Get(!bIncludingGarbage) == nullptr;
}
