// IEOSPlatformHandleProvider: modular feature "EOSPlatformHandleProvider", through which a plug-in
// that runs its own EOS platform offers it to others. The provider keeps owning and ticking it.
#pragma once

#include "CoreMinimal.h"
#include "Features/IModularFeature.h"
#include "eos_sdk.h"

class EOSSHARED_API IEOSPlatformHandleProvider : public IModularFeature
{
public:
	static FName GetModularFeatureName();

	/** The platform it offers, or null when it has none now. */
	virtual EOS_HPlatform GetPlatformHandle() = 0;
};
