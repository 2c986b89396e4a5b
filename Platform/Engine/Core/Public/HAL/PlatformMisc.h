// Miscellaneous platform facts of the executable.
#pragma once

#include "CoreTypes.h"

struct FPlatformMisc
{
	/** The name of the build target the executable was built as ("TandemoraExample"); empty until set. */
	static CORE_API const TCHAR* GetUBTTargetName();
	/** Set once, when the executable's primary module loads. */
	static CORE_API void SetUBTTargetName(const TCHAR* InTargetName);
};

#define UE_TANDEMORA_STRINGIFY_INNER(X) #X
#define UE_TANDEMORA_STRINGIFY(X) UE_TANDEMORA_STRINGIFY_INNER(X)

/** Sets the build-target name to UE_TARGET_NAME (a compile definition of the executable's primary module) when it loads. */
#define IMPLEMENT_TARGET_NAME_REGISTRATION() \
	static struct FTargetNameRegistration \
	{ \
		FTargetNameRegistration() { FPlatformMisc::SetUBTTargetName(TEXT(UE_TANDEMORA_STRINGIFY(UE_TARGET_NAME))); } \
	} GTargetNameRegistration;
