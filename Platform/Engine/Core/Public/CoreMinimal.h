// The engine's everyday header: basic types, text, containers, smart pointers, delegates,
// logging and math.
#pragma once

#include "CoreTypes.h"
#include "Templates/TypeHash.h"
#include "Templates/Tuple.h"
#include "Templates/UniquePtr.h"
#include "Templates/UnrealTemplate.h"
#include "CoreGlobals.h"
#include "Misc/Optional.h"
#include "Containers/Array.h"
#include "Containers/Set.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "Containers/StringConv.h"
#include "Misc/CString.h"
#include "UObject/NameTypes.h"
#include "Internationalization/Text.h"

#if __has_include("Templates/Function.h")
#include "Templates/Function.h"
#endif
#if __has_include("Templates/SharedPointer.h")
#include "Templates/SharedPointer.h"
#endif
#if __has_include("Delegates/Delegate.h")
#include "Delegates/Delegate.h"
#endif
#if __has_include("Logging/LogMacros.h")
#include "Logging/LogMacros.h"
#endif
#if __has_include("Math/Vector.h")
#include "Math/Vector.h"
#endif
#if __has_include("Math/Rotator.h")
#include "Math/Rotator.h"
#endif
#if __has_include("Math/Quat.h")
#include "Math/Quat.h"
#endif
#if __has_include("Math/Transform.h")
#include "Math/Transform.h"
#endif
#if __has_include("Math/Color.h")
#include "Math/Color.h"
#endif
#if __has_include("Math/UnrealMathUtility.h")
#include "Math/UnrealMathUtility.h"
#endif
#if __has_include("Misc/Guid.h")
#include "Misc/Guid.h"
#endif
#if __has_include("Misc/DateTime.h")
#include "Misc/DateTime.h"
#endif
#if __has_include("Misc/Timespan.h")
#include "Misc/Timespan.h"
#endif
#if __has_include("Serialization/Archive.h")
#include "Serialization/Archive.h"
#endif
