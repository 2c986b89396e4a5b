/*
 * Answers queries by attribute name for a player's ids and platform. The account's method copies
 * its three id fields into a temporary user id and hands that to the free function, so the
 * accepted names are kept in one place.
 */
#include "UserOnlineAccountTandemora.h"

#include "UObject/Class.h"

FString GetTandemoraPlatformText(ETandemoraPlatform Platform)
{
	const UEnum* Enum = GetPlatformEnum();
	return Enum != nullptr ? Enum->GetDisplayNameTextByValue((int64)Platform).ToString() : FString::FromInt((int32)Platform);
}

bool GetTandemoraUserAttribute(const FTandemoraUserId& User, const FString& AttrName, FString& OutAttrValue)
{
	if (AttrName.Equals(TEXT("ProductUserId"), ESearchCase::IgnoreCase))
	{
		OutAttrValue = User.ProductUserId;
		// An empty id counts as not reported, yet OutAttrValue has been overwritten with the empty
		// text by then; an unknown name leaves it untouched.
		return !OutAttrValue.IsEmpty();
	}
	if (AttrName.Equals(TEXT("PlatformUserId"), ESearchCase::IgnoreCase))
	{
		OutAttrValue = User.PlatformUserId;
		return !OutAttrValue.IsEmpty();
	}
	if (AttrName.Equals(TEXT("Platform"), ESearchCase::IgnoreCase))
	{
		OutAttrValue = GetTandemoraPlatformText(User.Platform);
		return true;
	}
	return false;
}

bool FUserOnlineAccountTandemora::GetUserAttribute(const FString& AttrName, FString& OutAttrValue) const
{
	FTandemoraUserId User;
	User.ProductUserId = ProductUserId;
	User.Platform = Platform;
	User.PlatformUserId = PlatformUserId;
	return GetTandemoraUserAttribute(User, AttrName, OutAttrValue);
}
