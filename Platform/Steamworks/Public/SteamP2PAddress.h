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

	/**
	 * "steam.<local Steam id>:<port>" that a client side connects from, a new port for each
	 * connection of the process; empty when Steam is not up. Steam tells the listen side this
	 * identity, so the host knows which Steam user each connection is.
	 */
	static FString ClientAddress();
	/** The Steam id of a "steam.<id>:<port>" address (a peer's), or 0 when it is not one. */
	static uint64 SteamIdOfAddress(const FString& Address);
	/**
	 * Host: whether a player id claimed over a connection from RemoteAddress names the Steam user
	 * the connection comes from: an id of type STEAM whose text is that Steam id, or an id of
	 * another type whose text is "Steam:<that id>" (letter case ignored). A connection from no
	 * Steam address, and a claim of anyone else, are refused with the reason. No claim at all
	 * (a game whose online service gives no net ids) is no false claim, and passes.
	 */
	static bool IsClaimOfPeer(const FString& RemoteAddress, bool bHasClaim, FName ClaimType, const FString& ClaimText, FString& OutReason);
	/** What a client refused by IsClaimOfPeer is told. */
	static FString ClaimRefusedText() { return TEXT("The player id does not match the Steam user of the connection"); }
};
