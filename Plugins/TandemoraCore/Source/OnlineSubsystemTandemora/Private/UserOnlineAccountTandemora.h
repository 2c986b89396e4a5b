// FUserOnlineAccountTandemora: the signed-in player's account as the bridge reports it.
#pragma once

#include "CoreMinimal.h"
#include "OnlineSubsystemTypes.h"
#include "TandemoraTypes.h"
#include "UniqueNetIdTandemora.h"

class FUserOnlineAccountTandemora : public FUserOnlineAccount
{
public:
	FUserOnlineAccountTandemora(const FUniqueNetIdTandemoraRef& InUserId, const FTandemoraUserId& InUser, const FString& InDisplayName)
		: UserId(InUserId), ProductUserId(InUser.ProductUserId), Platform(InUser.Platform), PlatformUserId(InUser.PlatformUserId), DisplayName(InDisplayName)
	{
	}
	virtual ~FUserOnlineAccountTandemora() override = default;

	virtual FUniqueNetIdRef GetUserId() const override { return UserId; }
	virtual FString GetRealName() const override { return DisplayName; }
	virtual FString GetDisplayName(const FString& InPlatform = FString()) const override
	{
		(void)InPlatform;
		return DisplayName;
	}
	/** "ProductUserId", "PlatformUserId" and "Platform", names without letter case. */
	virtual bool GetUserAttribute(const FString& AttrName, FString& OutAttrValue) const override;
	virtual bool SetUserLocalAttribute(const FString& AttrName, const FString& InAttrValue) override
	{
		(void)AttrName;
		(void)InAttrValue;
		return false;
	}
	virtual FString GetAccessToken() const override { return FString(); }
	virtual bool SetUserAttribute(const FString& AttrName, const FString& AttrValue) override
	{
		(void)AttrName;
		(void)AttrValue;
		return false;
	}

	FUniqueNetIdTandemoraRef UserId;
	FString ProductUserId;
	ETandemoraPlatform Platform = ETandemoraPlatform::Unknown;
	FString PlatformUserId;
	FString DisplayName;
};

/** The user attributes the bridge reports of an account or a friend; false for other names. */
bool GetTandemoraUserAttribute(const FTandemoraUserId& User, const FString& AttrName, FString& OutAttrValue);
/** The display text of a platform, as the "Platform" attribute reports it. */
FString GetTandemoraPlatformText(ETandemoraPlatform Platform);
