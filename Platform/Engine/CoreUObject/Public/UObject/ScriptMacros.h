// What the generated headers need beyond the markup macros: the object model and the
// dynamic delegates (DECLARE_DYNAMIC_*), so a header that includes its .generated.h can use them.
#pragma once

#include "UObject/ObjectMacros.h"
#include "UObject/Class.h"
#include "UObject/ScriptDelegates.h"
#include "UObject/Interface.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/ScriptInterface.h"
#include "Templates/SubclassOf.h"
#include "UObject/BlueprintOverride.h"
