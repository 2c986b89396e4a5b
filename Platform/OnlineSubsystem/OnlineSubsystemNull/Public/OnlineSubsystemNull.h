// FOnlineSubsystemNull: the engine's "NULL" online service. It needs no online service at all:
// local user 0 is signed in from the start under an id of its own, and sessions live in this
// process only (no search). It offers identity, sessions and the generic voice object.
#pragma once

#include "CoreMinimal.h"
#include "OnlineSubsystemImpl.h"

class FOnlineIdentityNull;
class FOnlineSessionNull;
class FOnlineVoiceImpl;

class ONLINESUBSYSTEMNULL_API FOnlineSubsystemNull : public FOnlineSubsystemImpl, public TSharedFromThis<FOnlineSubsystemNull, ESPMode::ThreadSafe>
{
public:
	explicit FOnlineSubsystemNull(FName InInstanceName);
	virtual ~FOnlineSubsystemNull() override;

	virtual IOnlineSessionPtr GetSessionInterface() const override;
	virtual IOnlineVoicePtr GetVoiceInterface() const override;
	virtual IOnlineIdentityPtr GetIdentityInterface() const override;
	virtual bool Init() override;
	virtual bool Shutdown() override;
	virtual FString GetAppId() const override { return FString(); }
	virtual FText GetOnlineServiceName() const override;
	virtual bool Tick(float DeltaTime) override;

private:
	TSharedPtr<FOnlineIdentityNull, ESPMode::ThreadSafe> Identity;
	TSharedPtr<FOnlineSessionNull, ESPMode::ThreadSafe> Session;
	TSharedPtr<FOnlineVoiceImpl, ESPMode::ThreadSafe> Voice;
};
