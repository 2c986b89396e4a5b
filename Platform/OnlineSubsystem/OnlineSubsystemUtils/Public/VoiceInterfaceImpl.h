// FOnlineVoiceImpl: the engine's generic voice object of a service: voice over the game
// connection. It keeps the local talkers (by local user number) and the remote talkers (by id),
// whether each local user's voice is sent, and raises the talking-state event from its tick
// whenever a talker's talking state changed. No voice data moves here: a test sets who talks.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/VoiceInterface.h"
#include "Online/CoreOnline.h"

class IOnlineSubsystem;

class ONLINESUBSYSTEMUTILS_API FOnlineVoiceImpl : public IOnlineVoice
{
public:
	explicit FOnlineVoiceImpl(IOnlineSubsystem* InOnlineSubsystem);
	virtual ~FOnlineVoiceImpl() override;

	/** Starts voice; false when "bHasVoiceEnabled" of section "OnlineSubsystem" is false (on when missing). */
	virtual bool Init();
	/** Raises the talking-state event for each talker whose state changed since the last tick. */
	virtual void Tick(float DeltaTime);
	/** Drops every talker and stops sending. */
	virtual void Shutdown();

	virtual void StartNetworkedVoice(uint8 LocalUserNum) override;
	virtual void StopNetworkedVoice(uint8 LocalUserNum) override;
	virtual bool RegisterLocalTalker(uint32 LocalUserNum) override;
	virtual bool UnregisterLocalTalker(uint32 LocalUserNum) override;
	virtual bool RegisterRemoteTalker(const FUniqueNetId& UniqueId) override;
	virtual bool UnregisterRemoteTalker(const FUniqueNetId& UniqueId) override;
	virtual void RemoveAllRemoteTalkers() override;
	virtual bool IsLocalPlayerTalking(uint32 LocalUserNum) override;
	virtual bool IsRemotePlayerTalking(const FUniqueNetId& UniqueId) override;

	bool IsInitialized() const { return bInitialized; }
	bool IsLocalTalkerRegistered(uint32 LocalUserNum) const;
	bool IsRemoteTalkerRegistered(const FUniqueNetId& UniqueId) const;
	int32 GetNumRemoteTalkers() const { return RemoteTalkers.Num(); }
	/** Whether the local user's voice is sent to the other players. */
	bool IsNetworkedVoiceRunning(uint32 LocalUserNum) const;

	/** Makes a registered talker talk or stop (the event follows on the next tick); false for an unknown talker. */
	bool SetLocalTalking(uint32 LocalUserNum, bool bIsTalking);
	bool SetRemoteTalking(const FUniqueNetId& UniqueId, bool bIsTalking);

private:
	struct FTalker
	{
		bool bRegistered = false;
		bool bNetworkedVoice = false;
		bool bIsTalking = false;
		bool bWasTalking = false;
	};
	struct FRemoteTalker
	{
		FUniqueNetIdRef TalkerId;
		bool bIsTalking = false;
		bool bWasTalking = false;
	};

	FTalker* FindLocalTalker(uint32 LocalUserNum);
	const FTalker* FindLocalTalker(uint32 LocalUserNum) const;
	int32 FindRemoteTalker(const FUniqueNetId& UniqueId) const;

	IOnlineSubsystem* OnlineSubsystem;
	bool bInitialized = false;
	FTalker LocalTalkers[MAX_LOCAL_PLAYERS];
	TArray<FRemoteTalker> RemoteTalkers;
};

using FOnlineVoiceImplPtr = TSharedPtr<FOnlineVoiceImpl, ESPMode::ThreadSafe>;
