// UInterface: the U side of every UINTERFACE (the class that the reflection knows), and
// IInterface, which the I side may derive from.
#pragma once

#include "UObject/Class.h"

class COREUOBJECT_API UInterface : public UObject
{
public:
	using Super = UObject;
	using ThisClass = UInterface;
	static UClass* StaticClass();
	UInterface() = default;
};

class COREUOBJECT_API IInterface
{
protected:
	virtual ~IInterface() = default;

public:
	using UClassType = UInterface;
};
