// FPackageName: what the engine knows of content packages by their long names ("/Game/Maps/Arena").
// The simulated content's packages are its maps.
#pragma once

#include "CoreMinimal.h"

class ENGINE_API FPackageName
{
public:
	/** Whether a package of that long name exists; a short name or an object path ("/Game/Maps/Arena.Arena") is none. */
	static bool DoesPackageExist(const FString& LongPackageName, FString* OutFilename = nullptr);
};
