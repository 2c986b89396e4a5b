// UPackage: the outermost object of a path. "/Script/Module" packages hold the classes of a
// module (process-wide); other packages ("/Engine/Transient", "/Game/Maps/...") belong to a process.
#pragma once

#include "UObject/Class.h"

class COREUOBJECT_API UPackage : public UObject
{
public:
	using Super = UObject;
	using ThisClass = UPackage;
	static UClass* StaticClass();
	UPackage() = default;
};
