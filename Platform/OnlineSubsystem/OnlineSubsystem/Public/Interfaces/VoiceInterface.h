// IOnlineVoice: an online service's voice chat over the game connection.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "Online/CoreOnline.h"
#include "Templates/SharedPointer.h"

/** (talker, whether they talk now) */
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnPlayerTalkingStateChanged, FUniqueNetIdRef, bool);
using FOnPlayerTalkingStateChangedDelegate = FOnPlayerTalkingStateChanged::FDelegate;

class ONLINESUBSYSTEM_API IOnlineVoice
{
public:
	virtual ~IOnlineVoice() = default;

	/** Starts sending the local user's voice to the other players. */
	virtual void StartNetworkedVoice(uint8 LocalUserNum) = 0;
	/** Stops sending the local user's voice. */
	virtual void StopNetworkedVoice(uint8 LocalUserNum) = 0;

	/** Raised when a player starts or stops talking. */
	FDelegateHandle AddOnPlayerTalkingStateChangedDelegate_Handle(const FOnPlayerTalkingStateChangedDelegate& Delegate)
	{
		return OnPlayerTalkingStateChangedDelegates.Add(Delegate);
	}
	void ClearOnPlayerTalkingStateChangedDelegate_Handle(FDelegateHandle& Handle)
	{
		OnPlayerTalkingStateChangedDelegates.Remove(Handle);
		Handle.Reset();
	}
	void TriggerOnPlayerTalkingStateChangedDelegates(FUniqueNetIdRef TalkerId, bool bIsTalking)
	{
		OnPlayerTalkingStateChangedDelegates.Broadcast(TalkerId, bIsTalking);
	}

protected:
	FOnPlayerTalkingStateChanged OnPlayerTalkingStateChangedDelegates;
};

using IOnlineVoicePtr = TSharedPtr<IOnlineVoice, ESPMode::ThreadSafe>;
