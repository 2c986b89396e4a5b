// FSteamP2PAddress: what the Steam peer-to-peer net drivers share (the engine's SteamSockets and
// SteamCoreSockets): whether Steam is up for them, and the packet-network addresses
// "steam.<Steam id>:<port>" they listen and connect at.
#pragma once

#include "CoreMinimal.h"

struct FSteamP2PAddress
{
	/** steam_api64.dll is loaded, the client runs and its user is logged on (asked through the SDK, nothing is called otherwise). */
	static bool IsSteamUp();
	/** "steam.<local Steam id>:<port>"; empty when Steam is not up. */
	static FString ListenAddress(int32 Port);
	/** "steam.<id>:<port>" for a host "steam.<id>" or a bare decimal id; empty for any other host. */
	static FString ConnectAddress(const FString& Host, int32 Port);
	/** Whether a driver may open: available, and for a client (Host given) a Steam host; else the error. */
	static bool CanOpen(bool bAvailable, const FString* ConnectHost, FString& Error);
};
