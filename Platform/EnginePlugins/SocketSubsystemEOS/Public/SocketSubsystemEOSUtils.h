// ISocketSubsystemEOSUtils: what the EOS socket subsystem asks its maker about the local user.
// The maker (an online backend) keeps the answers current as its user logs in and out.
#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"
#include "eos_sdk.h"

class SOCKETSUBSYSTEMEOS_API ISocketSubsystemEOSUtils
{
public:
	virtual ~ISocketSubsystemEOSUtils() = default;

	/** The logged-in Connect user whose id the sockets use; null when logged out. */
	virtual EOS_ProductUserId GetLocalUserId() = 0;
	/** The game session's id, when the maker has one. */
	virtual FString GetSessionId() = 0;
	/** The instance (play-in-editor context) the maker runs in, or none. */
	virtual FName GetSubsystemInstanceName() = 0;
	/** Whether GetLocalUserId is a valid id now. */
	virtual bool IsLocalUserIdValid() = 0;
};

using ISocketSubsystemEOSUtilsPtr = TSharedPtr<ISocketSubsystemEOSUtils, ESPMode::ThreadSafe>;
