#include "Engine/EngineNetHooks.h"

FEngineNetHooks& FEngineNetHooks::Get()
{
	static FEngineNetHooks Hooks;
	return Hooks;
}
