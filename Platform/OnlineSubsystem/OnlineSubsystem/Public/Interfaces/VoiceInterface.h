// IOnlineVoice: an online service's voice chat over the game connection: who talks (the local
// talkers by local user number, remote talkers by id) and whether the local voice is sent.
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

	/** Makes a local user a talker; false when the number is not a local user or voice is off. */
	virtual bool RegisterLocalTalker(uint32 LocalUserNum)
	{
		(void)LocalUserNum;
		return false;
	}
	virtual bool UnregisterLocalTalker(uint32 LocalUserNum)
	{
		(void)LocalUserNum;
		return false;
	}
	/** Makes another player a talker whose voice this machine plays. */
	virtual bool RegisterRemoteTalker(const FUniqueNetId& UniqueId)
	{
		(void)UniqueId;
		return false;
	}
	virtual bool UnregisterRemoteTalker(const FUniqueNetId& UniqueId)
	{
		(void)UniqueId;
		return false;
	}
	virtual void RemoveAllRemoteTalkers() {}
	virtual bool IsLocalPlayerTalking(uint32 LocalUserNum)
	{
		(void)LocalUserNum;
		return false;
	}
	virtual bool IsRemotePlayerTalking(const FUniqueNetId& UniqueId)
	{
		(void)UniqueId;
		return false;
	}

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
