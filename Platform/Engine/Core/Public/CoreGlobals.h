// Process-wide facts the engine keeps as globals.
#pragma once

#include "CoreTypes.h"
#include "Misc/ThreadPhase.h"
