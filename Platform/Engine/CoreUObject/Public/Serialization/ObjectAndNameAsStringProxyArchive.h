// FObjectAndNameAsStringProxyArchive: a proxy that writes names as text and object references
// as their path text, so references survive into another process or run. On reading, an object
// that is not found by its path is loaded when bLoadIfFindFails (see StaticLoadObject).
#pragma once

#include "Serialization/NameAsStringProxyArchive.h"

class UObject;
struct FWeakObjectPtr;
struct FSoftObjectPath;

struct COREUOBJECT_API FObjectAndNameAsStringProxyArchive : public FNameAsStringProxyArchive
{
	FObjectAndNameAsStringProxyArchive(FArchive& InInnerArchive, bool bInLoadIfFindFails)
		: FNameAsStringProxyArchive(InInnerArchive), bLoadIfFindFails(bInLoadIfFindFails)
	{
	}

	/** Load the object when it is not found by its path. */
	bool bLoadIfFindFails;
	/** Accepted for the engine's shape; there are no redirectors here. */
	bool bResolveRedirectors = false;

	using FNameAsStringProxyArchive::operator<<;
	virtual FArchive& operator<<(UObject*& Obj) override;
	virtual FArchive& operator<<(FWeakObjectPtr& Obj) override;
	virtual FArchive& operator<<(FSoftObjectPath& Value) override;
};
