// LogArena: what happens in the example game, in the players' words (the demo's timeline reads it).
#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"

TANDEMORAEXAMPLE_API DECLARE_LOG_CATEGORY_EXTERN(LogArena, Log, All);
