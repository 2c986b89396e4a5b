/*
 * Turns travel and network failure codes into text that repeats the enumerator's own name, so a
 * renamed enumerator needs its string changed by hand. Both functions return string literals,
 * which callers may keep and must not free.
 */
#include "Engine/EngineBaseTypes.h"

const TCHAR* ETravelFailure::ToString(ETravelFailure::Type FailureType)
{
	switch (FailureType)
	{
	case NoLevel: return TEXT("NoLevel");
	case LoadMapFailure: return TEXT("LoadMapFailure");
	case InvalidURL: return TEXT("InvalidURL");
	case PackageMissing: return TEXT("PackageMissing");
	case PackageVersion: return TEXT("PackageVersion");
	case NoDownload: return TEXT("NoDownload");
	case TravelFailure: return TEXT("TravelFailure");
	case CheatCommands: return TEXT("CheatCommands");
	case PendingNetGameCreateFailure: return TEXT("PendingNetGameCreateFailure");
	case CloudSaveFailure: return TEXT("CloudSaveFailure");
	case ServerTravelFailure: return TEXT("ServerTravelFailure");
	case ClientTravelFailure: return TEXT("ClientTravelFailure");
	}
	// Reached by a value with no case above, such as a number cast to the enum, so the result is
	// never null.
	return TEXT("Unknown ETravelFailure error occurred.");
}

const TCHAR* ENetworkFailure::ToString(ENetworkFailure::Type FailureType)
{
	switch (FailureType)
	{
	case NetDriverAlreadyExists: return TEXT("NetDriverAlreadyExists");
	case NetDriverCreateFailure: return TEXT("NetDriverCreateFailure");
	case NetDriverListenFailure: return TEXT("NetDriverListenFailure");
	case ConnectionLost: return TEXT("ConnectionLost");
	case ConnectionTimeout: return TEXT("ConnectionTimeout");
	case FailureReceived: return TEXT("FailureReceived");
	case OutdatedClient: return TEXT("OutdatedClient");
	case OutdatedServer: return TEXT("OutdatedServer");
	case PendingConnectionFailure: return TEXT("PendingConnectionFailure");
	case NetGuidMismatch: return TEXT("NetGuidMismatch");
	case NetChecksumMismatch: return TEXT("NetChecksumMismatch");
	}
	// An unlisted value yields this sentence instead of a name, so text that is matched against
	// enumerator names must allow for it.
	return TEXT("Unknown ENetworkFailure error occurred.");
}
