// The check that text from other players passes before it becomes part of a travel URL: host
// addresses from announcements, lobbies and the host's orders, and the URL options and map path a
// new host travels with. Anything that could add an option, a fragment or a second URL is refused.
#pragma once

#include "CoreMinimal.h"

namespace HostMigration
{
	/**
	 * Whether Address has one of the forms the adapters produce, "host:port", "[ipv6]:port",
	 * "steam.<id>:<port>", "steam.<id>", "[EOS:...]" or "[EOS:...]:port", with a non-empty host and no '?', '#',
	 * whitespace or control character.
	 */
	HOSTMIGRATIONCORE_API bool IsValidTravelAddress(const FString& Address);

	/** The host and port of an address that passes IsValidTravelAddress (port 0 when it has none). */
	HOSTMIGRATIONCORE_API bool ParseTravelAddress(const FString& Address, FString& OutHost, int32& OutPort);

	/** One kept URL option: "?key" or "?key=value" with no '?', '#', whitespace or control character after the first. */
	HOSTMIGRATIONCORE_API bool IsValidHostURLOption(const FString& Option);

	/** The options of Options ("?a=1?b") that pass IsValidHostURLOption, in order; each one dropped logs a Warning. */
	HOSTMIGRATIONCORE_API FString FilterHostURLOptions(const FString& Options);

	/** A map's package path ("/Game/Maps/Arena"): a leading '/', no ':' and none of the refused characters. */
	HOSTMIGRATIONCORE_API bool IsValidTravelMapPath(const FString& MapPath);
}
