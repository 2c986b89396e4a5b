// FOnlineSessionInfoNull: a NULL session's id and the address of the machine that hosts it.
#pragma once

#include "CoreMinimal.h"
#include "OnlineSubsystemTypes.h"

class ONLINESUBSYSTEMNULL_API FOnlineSessionInfoNull : public FOnlineSessionInfo
{
public:
	FOnlineSessionInfoNull(const FString& InHostAddr, const FString& InSessionId);

	virtual const uint8* GetBytes() const override { return nullptr; }
	virtual int32 GetSize() const override { return 0; }
	virtual bool IsValid() const override { return !HostAddr.IsEmpty() && SessionId->IsValid(); }
	virtual FString ToString() const override { return SessionId->ToString(); }
	virtual FString ToDebugString() const override;
	virtual const FUniqueNetId& GetSessionId() const override { return *SessionId; }

	/** The host's address without a port. */
	FString HostAddr;
	FUniqueNetIdRef SessionId;
};
