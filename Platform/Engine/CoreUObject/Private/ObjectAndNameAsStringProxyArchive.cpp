/*
 * Writes object references as path names and turns them back into objects on loading, by lookup
 * and, if bLoadIfFindFails is set, by loading. Weak pointers go through the same route.
 */
#include "Serialization/ObjectAndNameAsStringProxyArchive.h"
#include "UObject/SoftObjectPath.h"

FArchive& FObjectAndNameAsStringProxyArchive::operator<<(UObject*& Obj)
{
	if (IsLoading())
	{
		FString Path;
		InnerArchive << Path;
		SyncError();
		Obj = nullptr;
		if (!IsError() && !Path.IsEmpty())
		{
			Obj = StaticFindObject(UObject::StaticClass(), nullptr, *Path, false);
			if (Obj == nullptr && bLoadIfFindFails)
			{
				Obj = StaticLoadObject(UObject::StaticClass(), nullptr, *Path, nullptr, LOAD_NoWarn | LOAD_Quiet);
			}
		}
	}
	else
	{
		// A null object is written as an empty path, which loading turns back into null.
		FString Path = Obj ? Obj->GetPathName() : FString();
		InnerArchive << Path;
		SyncError();
	}
	return *this;
}

FArchive& FObjectAndNameAsStringProxyArchive::operator<<(FWeakObjectPtr& Obj)
{
	UObject* Object = IsLoading() ? nullptr : Obj.Get();
	*this << Object;
	if (IsLoading()) { Obj = Object; }
	return *this;
}

FArchive& FObjectAndNameAsStringProxyArchive::operator<<(FSoftObjectPath& Value)
{
	Value.Serialize(*this);
	return *this;
}
