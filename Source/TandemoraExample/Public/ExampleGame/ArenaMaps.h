// The example game's maps and the names of what they place. The Arena is the match map: two
// control points and two spawn pads under stable names, so the same placed actor has the same
// name on every machine. The Entry map is the empty front end a game starts in and falls back to.
#pragma once

#include "CoreMinimal.h"

struct TANDEMORAEXAMPLE_API FArenaMaps
{
	/** The match map. */
	static const TCHAR* const ArenaPath;
	/** The front end: the game's default map. */
	static const TCHAR* const EntryPath;

	/** Placed actor names in the Arena. */
	static const TCHAR* const NorthPointName;
	static const TCHAR* const SouthPointName;
	static const TCHAR* const EastPadName;
	static const TCHAR* const WestPadName;

	/** The asset a health crate shows (a path: the asset itself is not loaded here). */
	static const TCHAR* const HealthCrateAssetPath;

	/** Engine configuration of a game of this project (what its DefaultEngine.ini holds): the default map. */
	static FString GetDefaultEngineIni();

	/**
	 * The option that carries the name a player goes by in the Arena. (The engine's own "Name"
	 * option is the local player's nickname from its online identity, which replaces any other.)
	 */
	static const TCHAR* const PlayerNameOption;

	/** The URL a host opens the Arena with: "/Game/Maps/Arena?listen?PlayerName=<name>" plus extra options ("MinPlayers=4"). */
	static FString MakeListenURL(const FString& PlayerName, const FString& ExtraOptions = FString());
	/** The URL a client joins a host with: "<address>?PlayerName=<name>". */
	static FString MakeJoinURL(const FString& HostAddress, const FString& PlayerName);

	/** Adds the maps to the engine's map registry (done when the module loads; again is harmless). */
	static void Register();
};
