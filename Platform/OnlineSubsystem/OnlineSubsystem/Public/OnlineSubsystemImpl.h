// FOnlineSubsystemImpl: the base of a service's object. It keeps the service and instance names,
// reads whether the service is enabled ("bEnabled" in the engine configuration section
// "OnlineSubsystem<Name>", on when missing), and is ticked once a frame by the registry while it
// is registered there.
#pragma once

#include "CoreMinimal.h"
#include "OnlineSubsystem.h"

class ONLINESUBSYSTEM_API FOnlineSubsystemImpl : public IOnlineSubsystem
{
public:
	virtual ~FOnlineSubsystemImpl() override = default;

	virtual bool Shutdown() override { return true; }
	virtual FName GetSubsystemName() const override { return SubsystemName; }
	virtual FName GetInstanceName() const override { return InstanceName; }
	virtual bool IsEnabled() const override;

	/** Once a frame while the service lives; answers whether to keep ticking (always true here). */
	virtual bool Tick(float DeltaTime);

	/** The configuration section of a service's own settings: "OnlineSubsystem<Name>". */
	static FString GetConfigSection(FName InSubsystemName);

protected:
	FOnlineSubsystemImpl(FName InSubsystemName, FName InInstanceName) : SubsystemName(InSubsystemName), InstanceName(InInstanceName) {}

	FName SubsystemName;
	FName InstanceName;
};
