// The EOS plug-ins' shared log category and names.
#pragma once

#include "CoreMinimal.h"
#include "eos_sdk.h"

EOSSHARED_API DECLARE_LOG_CATEGORY_EXTERN(LogEOSShared, Log, All);

namespace UE::EOSShared
{
	/** The SDK's library; the plug-ins never load it, they only ask whether it is there. */
	inline constexpr const TCHAR* SDKLibraryName = TEXT("EOSSDK-Win64-Shipping.dll");

	/** Whether the SDK's library is loaded in the running process (never loads it). */
	EOSSHARED_API bool IsSDKLibraryLoaded();
	/** The id's text (32 lower-case hexadecimal characters), or empty for an invalid id. */
	EOSSHARED_API FString ProductUserIdToString(EOS_ProductUserId UserId);
}
