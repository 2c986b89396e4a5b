/*
 * Asks Windows whether the current process has the Steam library loaded, without loading it.
 */
#include "SteamTestUtil.h"

#include "Windows/WindowsHWrapper.h"

bool FSteamTestWorld::FLoadedLibrariesProbe::IsSteamLoaded()
{
	return GetModuleHandleW(TEXT("steam_api64.dll")) != nullptr;
}
