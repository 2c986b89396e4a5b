/*
 * Keeps account attributes in a map: setting a name again replaces its value, and a failed lookup
 * leaves the output untouched.
 */
#include "UserOnlineAccountNull.h"

bool FUserOnlineAccountNull::GetUserAttribute(const FString& AttrName, FString& OutAttrValue) const
{
	if (const FString* Found = Attributes.Find(AttrName))
	{
		OutAttrValue = *Found;
		return true;
	}
	return false;
}

bool FUserOnlineAccountNull::SetUserAttribute(const FString& AttrName, const FString& AttrValue)
{
	Attributes.Add(AttrName, AttrValue);
	return true;
}
