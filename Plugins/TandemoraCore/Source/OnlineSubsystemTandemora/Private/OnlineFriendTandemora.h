// FOnlineFriendTandemora: one cached friend: the core's record, its net id and its presence.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/OnlineFriendsInterface.h"
#include "TandemoraTypes.h"
#include "UniqueNetIdTandemora.h"

// Treat an entry as a snapshot: NetId and EnginePresence are computed from the record at
// construction, so editing Friend alone would leave them stale. The friends cache therefore
// replaces the whole entry on an update.
class FOnlineFriendTandemora : public FOnlineFriend
{
public:
	explicit FOnlineFriendTandemora(const FTandemoraFriend& InFriend);
	virtual ~FOnlineFriendTandemora() override = default;

	virtual FUniqueNetIdRef GetUserId() const override { return NetId; }
	virtual FString GetRealName() const override { return Friend.DisplayName; }
	virtual FString GetDisplayName(const FString& Platform = FString()) const override
	{
		(void)Platform;
		return Friend.DisplayName;
	}
	virtual bool GetUserAttribute(const FString& AttrName, FString& OutAttrValue) const override;
	// Refused, as nothing here stores local attributes.
	virtual bool SetUserLocalAttribute(const FString& AttrName, const FString& InAttrValue) override
	{
		(void)AttrName;
		(void)InAttrValue;
		return false;
	}
	// Constant, because the friend record is taken as an existing friendship and pending requests
	// are not modelled.
	virtual EInviteStatus::Type GetInviteStatus() const override { return EInviteStatus::Accepted; }
	virtual const FOnlineUserPresence& GetPresence() const override { return *EnginePresence; }

	FTandemoraFriend Friend;
	FUniqueNetIdTandemoraRef NetId;
	TSharedRef<FOnlineUserPresence> EnginePresence;
};
