// TandemoraExample: the primary game module. It registers itself and nothing else; the example
// game (maps, game mode, actors) lives under ExampleGame/, and its maps enter the engine's map
// registry when the library loads.
#pragma once

#include "CoreMinimal.h"
