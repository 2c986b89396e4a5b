// What the engine's EOS socket subsystem asks this backend about the local user.
#pragma once

#include "CoreMinimal.h"
#include "SocketSubsystemEOSUtils.h"

/** Holds the local product user id (null when logged out) and the instance name the sockets carry. */
class FTandemoraEOSSocketUtils : public ISocketSubsystemEOSUtils
{
public:
	explicit FTandemoraEOSSocketUtils(const FString& InInstanceName) : InstanceName(InInstanceName) {}

	virtual EOS_ProductUserId GetLocalUserId() override { return LocalUserId; }
	/** There is no game session of this backend. */
	virtual FString GetSessionId() override { return FString(); }
	virtual FName GetSubsystemInstanceName() override { return InstanceName.IsEmpty() ? NAME_None : FName(*InstanceName); }
	virtual bool IsLocalUserIdValid() override { return LocalUserId && EOS_ProductUserId_IsValid(LocalUserId) == EOS_TRUE; }

	void SetLocalUserId(EOS_ProductUserId InLocalUserId) { LocalUserId = InLocalUserId; }

private:
	EOS_ProductUserId LocalUserId = nullptr;
	FString InstanceName;
};
