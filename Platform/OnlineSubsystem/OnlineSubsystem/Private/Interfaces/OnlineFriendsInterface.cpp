/*
 * Turns an invite status into its enumerator's name as static text; a value outside the enum gives
 * the same "Unknown" as Unknown itself.
 */
#include "Interfaces/OnlineFriendsInterface.h"

const TCHAR* EInviteStatus::ToString(EInviteStatus::Type EnumVal)
{
	switch (EnumVal)
	{
	case Unknown: return TEXT("Unknown");
	case Accepted: return TEXT("Accepted");
	case PendingInbound: return TEXT("PendingInbound");
	case PendingOutbound: return TEXT("PendingOutbound");
	case Blocked: return TEXT("Blocked");
	case Suggested: return TEXT("Suggested");
	}
	return TEXT("Unknown");
}
