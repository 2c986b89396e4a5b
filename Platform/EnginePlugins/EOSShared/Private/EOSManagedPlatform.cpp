/*
 * Wraps one EOS platform handle and owns it: the handle is released either by an explicit Release
 * or by the destructor, whichever comes first. A null handle marks a platform that is already
 * released or abandoned, and ticking or releasing it then does nothing. The description stays
 * readable after that, so the logging methods still work.
 */
#include "EOSManagedPlatform.h"

#include "EOSShared.h"
#include "Logging/LogText.h"

FEOSManagedPlatform::FEOSManagedPlatform(EOS_HPlatform InPlatformHandle, const FEOSPlatformDescription& InDescription, const FString& InCountryCode, const FString& InLocaleCode, FName InInstanceName)
	: IEOSPlatformHandle(InPlatformHandle), Description(InDescription), CountryCode(InCountryCode), LocaleCode(InLocaleCode), InstanceName(InInstanceName)
{
}

FEOSManagedPlatform::~FEOSManagedPlatform()
{
	// Does nothing if the manager released or abandoned the platform earlier.
	Release();
}

void FEOSManagedPlatform::Release()
{
	if (PlatformHandle != nullptr)
	{
		UE_LOG(LogEOSShared, Log, TEXT("Releasing the EOS platform of product %s"), *Description.ProductId);
		EOS_Platform_Release(PlatformHandle);
		// Clearing the handle keeps a later call from releasing it twice.
		PlatformHandle = nullptr;
	}
}

void FEOSManagedPlatform::Tick()
{
	if (PlatformHandle != nullptr)
	{
		// Counts only ticks that reach the SDK.
		++NumTicks;
		EOS_Platform_Tick(PlatformHandle);
	}
}

void FEOSManagedPlatform::LogInfo(int32 Indent) const
{
	const FString Pad = FString::ChrN(Indent * 2, ' ');
	UE_LOG(LogEOSShared, Log, TEXT("%sPlatform config=%s product=%s sandbox=%s deployment=%s client=%s rtc=%s"), *Pad,
		*EscapeForLog(Description.ConfigName), *EscapeForLog(Description.ProductId), *EscapeForLog(Description.SandboxId), *EscapeForLog(Description.DeploymentId), *EscapeForLog(Description.ClientId),
		Description.bHasRTC ? TEXT("yes") : TEXT("no"));
}

void FEOSManagedPlatform::LogConnectInfo(EOS_ProductUserId LocalUserId, int32 Indent) const
{
	const FString Pad = FString::ChrN(Indent * 2, ' ');
	UE_LOG(LogEOSShared, Log, TEXT("%sConnect user %s"), *Pad, *UE::EOSShared::ProductUserIdToString(LocalUserId));
}
