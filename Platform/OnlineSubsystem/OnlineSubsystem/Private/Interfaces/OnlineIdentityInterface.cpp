/*
 * Turns a user privilege into its enumerator's name as static text, with "Unknown" for a value
 * that matches none of the cases.
 */
#include "Interfaces/OnlineIdentityInterface.h"

const TCHAR* EUserPrivileges::ToString(EUserPrivileges::Type EnumVal)
{
	switch (EnumVal)
	{
	case CanPlay: return TEXT("CanPlay");
	case CanPlayOnline: return TEXT("CanPlayOnline");
	case CanCommunicateOnline: return TEXT("CanCommunicateOnline");
	case CanUseUserGeneratedContent: return TEXT("CanUseUserGeneratedContent");
	case CanUserCrossPlay: return TEXT("CanUserCrossPlay");
	}
	return TEXT("Unknown");
}
