// The one include of the Steamworks SDK stand-in: start-up, shut-down, the callback pump and the
// inline accessors of the interfaces.
//
// Accessors answer for the current simulated process: null while steam_api64.dll is not loaded
// there, while Steam does not run for it, or before SteamAPI_Init; a client that restarted is
// noticed through the context record's stamp.
#pragma once

#include "steam/steam_api_common.h"
#include "steam/isteamfriends.h"
#include "steam/isteammatchmaking.h"
#include "steam/isteamuser.h"
#include "steam/isteamuserstats.h"
#include "steam/isteamutils.h"

/** Starts the current process's client with the app id the network set up for it; false when Steam does not run for it. */
S_API bool S_CALLTYPE SteamAPI_Init();
/**
 * Stand-in for writing steam_appid.txt and calling SteamAPI_Init: starts the client as that app
 * (the engine's Steam online subsystem passes its SteamDevAppId).
 */
S_API bool S_CALLTYPE SteamAPI_InitWithAppId(AppId_t unAppId);
/** Stops the client: its interfaces go, its registrations and queued callbacks are dropped. */
S_API void S_CALLTYPE SteamAPI_Shutdown();
/** Delivers what is due for the current process's client, in queue order. */
S_API void S_CALLTYPE SteamAPI_RunCallbacks();
/** False: the stand-in never restarts the game through the Steam client. */
S_API bool S_CALLTYPE SteamAPI_RestartAppIfNecessary(AppId_t unOwnAppID);
/** True when Steam runs for the current process (a client can start). */
S_API bool S_CALLTYPE SteamAPI_IsSteamRunning();

STEAM_DEFINE_USER_INTERFACE_ACCESSOR(ISteamUser*, SteamUser, SteamInternal_FindOrCreateUserInterface(SteamAPI_GetHSteamUser(), STEAMUSER_INTERFACE_VERSION))
STEAM_DEFINE_USER_INTERFACE_ACCESSOR(ISteamFriends*, SteamFriends, SteamInternal_FindOrCreateUserInterface(SteamAPI_GetHSteamUser(), STEAMFRIENDS_INTERFACE_VERSION))
STEAM_DEFINE_USER_INTERFACE_ACCESSOR(ISteamMatchmaking*, SteamMatchmaking, SteamInternal_FindOrCreateUserInterface(SteamAPI_GetHSteamUser(), STEAMMATCHMAKING_INTERFACE_VERSION))
STEAM_DEFINE_USER_INTERFACE_ACCESSOR(ISteamUserStats*, SteamUserStats, SteamInternal_FindOrCreateUserInterface(SteamAPI_GetHSteamUser(), STEAMUSERSTATS_INTERFACE_VERSION))
STEAM_DEFINE_USER_INTERFACE_ACCESSOR(ISteamUtils*, SteamUtils, SteamInternal_FindOrCreateUserInterface(0, STEAMUTILS_INTERFACE_VERSION))
