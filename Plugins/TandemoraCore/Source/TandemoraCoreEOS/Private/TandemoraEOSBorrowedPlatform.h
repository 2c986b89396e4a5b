// A platform the SDK manager did not create, presented as a platform-handle object so that the
// engine's socket subsystem can be given one. It owns nothing: its maker keeps the platform.
#pragma once

#include "CoreMinimal.h"
#include "EOSPlatformHandle.h"

class FTandemoraEOSBorrowedPlatform : public IEOSPlatformHandle
{
public:
	explicit FTandemoraEOSBorrowedPlatform(EOS_HPlatform InPlatformHandle) : IEOSPlatformHandle(InPlatformHandle) {}

	/** Its owner ticks it. */
	virtual void Tick() override {}
	virtual FString GetConfigName() const override { return TEXT("Borrowed"); }
	virtual FString GetOverrideCountryCode() const override { return FString(); }
	virtual FString GetOverrideLocaleCode() const override { return FString(); }
	virtual void LogInfo(int32) const override {}
	virtual void LogConnectInfo(EOS_ProductUserId, int32) const override {}
	virtual FEOSPlatformDescription GetDescription() const override { return FEOSPlatformDescription(); }
};
