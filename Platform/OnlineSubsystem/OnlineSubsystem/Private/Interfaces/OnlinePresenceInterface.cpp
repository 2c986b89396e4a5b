/*
 * Turns a presence state into static text, with "Unknown" for values outside the enum.
 */
#include "Interfaces/OnlinePresenceInterface.h"

const TCHAR* EOnlinePresenceState::ToString(EOnlinePresenceState::Type EnumVal)
{
	switch (EnumVal)
	{
	case Online: return TEXT("Online");
	case Offline: return TEXT("Offline");
	case Away: return TEXT("Away");
	}
	return TEXT("Unknown");
}
