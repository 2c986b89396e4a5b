// IEOSPlatformHandle: one EOS platform as the engine's plug-ins share it. The platform lives while
// something holds its object; once the last reference goes it is released, and its raw handle
// must not be used after that.
#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"
#include "eos_sdk.h"

/** What a platform was made with (secrets left out). */
struct FEOSPlatformDescription
{
	FString ConfigName;
	FString ProductId;
	FString SandboxId;
	FString DeploymentId;
	FString ClientId;
	bool bHasRTC = false;
};

class EOSSHARED_API IEOSPlatformHandle
{
public:
	explicit IEOSPlatformHandle(EOS_HPlatform InPlatformHandle) : PlatformHandle(InPlatformHandle) {}
	virtual ~IEOSPlatformHandle() = default;
	IEOSPlatformHandle(const IEOSPlatformHandle&) = delete;
	IEOSPlatformHandle& operator=(const IEOSPlatformHandle&) = delete;

	/** The raw handle (null once released). */
	operator EOS_HPlatform() const { return PlatformHandle; }
	EOS_HPlatform GetHandle() const { return PlatformHandle; }

	/** Runs the platform's due callbacks (the manager does it every frame for its own platforms). */
	virtual void Tick() = 0;
	/** The named configuration it was made from; empty when made from options alone. */
	virtual FString GetConfigName() const = 0;
	virtual FString GetOverrideCountryCode() const = 0;
	virtual FString GetOverrideLocaleCode() const = 0;

	/** Diagnostics to the log. */
	virtual void LogInfo(int32 Indent = 0) const = 0;
	virtual void LogConnectInfo(EOS_ProductUserId LocalUserId, int32 Indent = 0) const = 0;

	virtual FEOSPlatformDescription GetDescription() const = 0;

protected:
	EOS_HPlatform PlatformHandle = nullptr;
};

using IEOSPlatformHandlePtr = TSharedPtr<IEOSPlatformHandle, ESPMode::ThreadSafe>;
using IEOSPlatformHandleWeakPtr = TWeakPtr<IEOSPlatformHandle, ESPMode::ThreadSafe>;
