/*
 * Holds the shared helpers of the EOS code: a check for the SDK library, conversion of user ids to
 * text, and lookup of the manager through the modular feature registry. The registry lets other
 * modules find the manager by name without knowing its class.
 */
#include "EOSShared.h"

#include "EOSPlatformHandleProvider.h"
#include "EOSSDKManager.h"
#include "Features/IModularFeatures.h"
#include "Windows/WindowsHWrapper.h"

DEFINE_LOG_CATEGORY(LogEOSShared);

bool UE::EOSShared::IsSDKLibraryLoaded()
{
	// Finds the library only if this process has already loaded it, and takes no reference to it.
	return GetModuleHandleW(SDKLibraryName) != nullptr;
}

FString UE::EOSShared::ProductUserIdToString(EOS_ProductUserId UserId)
{
	if (UserId == nullptr || EOS_ProductUserId_IsValid(UserId) != EOS_TRUE)
	{
		return FString();
	}
	// One extra char leaves room for the terminating zero.
	char Buffer[EOS_PRODUCTUSERID_MAX_LENGTH + 1] = {};
	int32_t Length = (int32_t)sizeof(Buffer);
	return EOS_ProductUserId_ToString(UserId, Buffer, &Length) == EOS_Success ? FString(Buffer) : FString();
}

FName IEOSSDKManager::GetModularFeatureName()
{
	static const FName Name(TEXT("EOSSDKManager"));
	return Name;
}

IEOSSDKManager* IEOSSDKManager::Get()
{
	IModularFeatures& Features = IModularFeatures::Get();
	// Checked first, so callers get null when no manager is registered.
	return Features.IsModularFeatureAvailable(GetModularFeatureName()) ? &Features.GetModularFeature<IEOSSDKManager>(GetModularFeatureName()) : nullptr;
}

FName IEOSPlatformHandleProvider::GetModularFeatureName()
{
	static const FName Name(TEXT("EOSPlatformHandleProvider"));
	return Name;
}
