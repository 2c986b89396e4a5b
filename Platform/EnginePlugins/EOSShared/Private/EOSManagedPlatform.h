// FEOSManagedPlatform: a platform the SDK manager created. Its last reference releases it, unless
// the manager released it already at shut-down (then its handle is null).
#pragma once

#include "CoreMinimal.h"
#include "EOSPlatformHandle.h"

class FEOSManagedPlatform : public IEOSPlatformHandle
{
public:
	FEOSManagedPlatform(EOS_HPlatform InPlatformHandle, const FEOSPlatformDescription& InDescription, const FString& InCountryCode, const FString& InLocaleCode, FName InInstanceName);
	virtual ~FEOSManagedPlatform() override;

	virtual void Tick() override;
	virtual FString GetConfigName() const override { return Description.ConfigName; }
	virtual FString GetOverrideCountryCode() const override { return CountryCode; }
	virtual FString GetOverrideLocaleCode() const override { return LocaleCode; }
	virtual void LogInfo(int32 Indent = 0) const override;
	virtual void LogConnectInfo(EOS_ProductUserId LocalUserId, int32 Indent = 0) const override;
	virtual FEOSPlatformDescription GetDescription() const override { return Description; }

	FName GetInstanceName() const { return InstanceName; }
	uint64 GetNumTicks() const { return NumTicks; }
	/** Releases the platform now (the manager shuts down); its object stays, with a null handle. */
	void Release();
	/** Forgets the handle without an SDK call (the process is being torn down without a shut-down). */
	void Abandon() { PlatformHandle = nullptr; }

private:
	FEOSPlatformDescription Description;
	FString CountryCode;
	FString LocaleCode;
	FName InstanceName;
	uint64 NumTicks = 0;
};
