// FUserOnlineAccountNull: the account of the NULL service's signed-in user: an id and a name.
#pragma once

#include "CoreMinimal.h"
#include "OnlineSubsystemTypes.h"

class FUserOnlineAccountNull : public FUserOnlineAccount
{
public:
	FUserOnlineAccountNull(const FUniqueNetIdRef& InUserId, const FString& InDisplayName) : UserId(InUserId), DisplayName(InDisplayName) {}

	virtual FUniqueNetIdRef GetUserId() const override { return UserId; }
	// The account has no separate real name, so this gives the same text as GetDisplayName.
	virtual FString GetRealName() const override { return DisplayName; }
	// The name does not depend on the platform asked for.
	virtual FString GetDisplayName(const FString& Platform = FString()) const override
	{
		(void)Platform;
		return DisplayName;
	}
	virtual bool GetUserAttribute(const FString& AttrName, FString& OutAttrValue) const override;
	virtual FString GetAccessToken() const override { return FString(); }
	virtual bool SetUserAttribute(const FString& AttrName, const FString& AttrValue) override;

private:
	FUniqueNetIdRef UserId;
	FString DisplayName;
	// Starts empty and is filled only by SetUserAttribute. The values live as long as this object
	// and are not written anywhere else.
	TMap<FString, FString> Attributes;
};
