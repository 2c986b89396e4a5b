/*
 * Keeps the talking state of local and remote players and reports its changes. Init must succeed
 * before talkers can be registered; local ones live in a fixed array indexed by user number,
 * remote ones in a list searched by id. SetLocalTalking and SetRemoteTalking only store the new
 * state. Tick compares it with the state last reported and raises one event per difference, so
 * changes that cancel out between ticks go unreported. Shutdown clears all of it, and a new Init
 * is needed afterwards.
 */
#include "VoiceInterfaceImpl.h"

#include "Interfaces/OnlineIdentityInterface.h"
#include "Misc/ConfigCacheIni.h"
#include "OnlineSubsystem.h"

FOnlineVoiceImpl::FOnlineVoiceImpl(IOnlineSubsystem* InOnlineSubsystem)
	: OnlineSubsystem(InOnlineSubsystem)
{
}

FOnlineVoiceImpl::~FOnlineVoiceImpl() = default;

bool FOnlineVoiceImpl::Init()
{
	// Voice stays on when there is no configuration to read.
	bool bHasVoiceEnabled = true;
	if (GConfig != nullptr)
	{
		GConfig->GetBool(TEXT("OnlineSubsystem"), TEXT("bHasVoiceEnabled"), bHasVoiceEnabled, GEngineIni);
	}
	bInitialized = bHasVoiceEnabled;
	return bInitialized;
}

void FOnlineVoiceImpl::Shutdown()
{
	for (FTalker& Talker : LocalTalkers)
	{
		// Local slots are never removed, only put back to their defaults, so user numbers remain
		// valid indices.
		Talker = FTalker();
	}
	RemoteTalkers.Empty();
	bInitialized = false;
}

FOnlineVoiceImpl::FTalker* FOnlineVoiceImpl::FindLocalTalker(uint32 LocalUserNum)
{
	// The number is unsigned, so a negative one converted by a caller becomes huge and is refused
	// by the same test.
	return LocalUserNum < (uint32)MAX_LOCAL_PLAYERS ? &LocalTalkers[LocalUserNum] : nullptr;
}

const FOnlineVoiceImpl::FTalker* FOnlineVoiceImpl::FindLocalTalker(uint32 LocalUserNum) const
{
	return const_cast<FOnlineVoiceImpl*>(this)->FindLocalTalker(LocalUserNum);
}

int32 FOnlineVoiceImpl::FindRemoteTalker(const FUniqueNetId& UniqueId) const
{
	for (int32 Index = 0; Index < RemoteTalkers.Num(); ++Index)
	{
		// Compares the ids themselves and not their references, so a separately made but equal id
		// finds the talker.
		if (*RemoteTalkers[Index].TalkerId == UniqueId)
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

void FOnlineVoiceImpl::StartNetworkedVoice(uint8 LocalUserNum)
{
	// Needs voice to be started but not the talker to be registered. On an unregistered slot the
	// flag has no effect, as IsNetworkedVoiceRunning also asks for bRegistered.
	if (FTalker* Talker = bInitialized ? FindLocalTalker(LocalUserNum) : nullptr)
	{
		Talker->bNetworkedVoice = true;
	}
}

void FOnlineVoiceImpl::StopNetworkedVoice(uint8 LocalUserNum)
{
	if (FTalker* Talker = FindLocalTalker(LocalUserNum))
	{
		Talker->bNetworkedVoice = false;
	}
}

bool FOnlineVoiceImpl::RegisterLocalTalker(uint32 LocalUserNum)
{
	FTalker* Talker = bInitialized ? FindLocalTalker(LocalUserNum) : nullptr;
	if (Talker == nullptr)
	{
		return false;
	}
	// Only the first registration turns sending on. Repeating it after StopNetworkedVoice doesn't
	// undo the stop.
	if (!Talker->bRegistered)
	{
		// A new talker sends its voice until told otherwise.
		Talker->bRegistered = true;
		Talker->bNetworkedVoice = true;
	}
	return true;
}

bool FOnlineVoiceImpl::UnregisterLocalTalker(uint32 LocalUserNum)
{
	FTalker* Talker = FindLocalTalker(LocalUserNum);
	// Resetting the slot below also clears both talking flags, so a user unregistered while
	// talking gets no closing event.
	if (Talker == nullptr || !Talker->bRegistered)
	{
		return false;
	}
	*Talker = FTalker();
	return true;
}

bool FOnlineVoiceImpl::RegisterRemoteTalker(const FUniqueNetId& UniqueId)
{
	if (!bInitialized || !UniqueId.IsValid())
	{
		return false;
	}
	// A duplicate id still counts as success but adds no second entry, so one unregister is enough
	// to remove it.
	if (FindRemoteTalker(UniqueId) == INDEX_NONE)
	{
		// Stores a shared reference, which keeps the id alive after the caller's own is gone.
		RemoteTalkers.Add(FRemoteTalker{UniqueId.AsShared()});
	}
	return true;
}

bool FOnlineVoiceImpl::UnregisterRemoteTalker(const FUniqueNetId& UniqueId)
{
	const int32 Index = FindRemoteTalker(UniqueId);
	if (Index == INDEX_NONE)
	{
		return false;
	}
	RemoteTalkers.RemoveAt(Index);
	return true;
}

void FOnlineVoiceImpl::RemoveAllRemoteTalkers()
{
	RemoteTalkers.Empty();
}

bool FOnlineVoiceImpl::IsLocalPlayerTalking(uint32 LocalUserNum)
{
	const FTalker* Talker = FindLocalTalker(LocalUserNum);
	return Talker != nullptr && Talker->bRegistered && Talker->bIsTalking;
}

bool FOnlineVoiceImpl::IsRemotePlayerTalking(const FUniqueNetId& UniqueId)
{
	const int32 Index = FindRemoteTalker(UniqueId);
	// Reads the current state, which may be ahead of the last event until the next tick.
	return Index != INDEX_NONE && RemoteTalkers[Index].bIsTalking;
}

bool FOnlineVoiceImpl::IsLocalTalkerRegistered(uint32 LocalUserNum) const
{
	const FTalker* Talker = FindLocalTalker(LocalUserNum);
	return Talker != nullptr && Talker->bRegistered;
}

bool FOnlineVoiceImpl::IsRemoteTalkerRegistered(const FUniqueNetId& UniqueId) const
{
	return FindRemoteTalker(UniqueId) != INDEX_NONE;
}

bool FOnlineVoiceImpl::IsNetworkedVoiceRunning(uint32 LocalUserNum) const
{
	const FTalker* Talker = FindLocalTalker(LocalUserNum);
	return Talker != nullptr && Talker->bRegistered && Talker->bNetworkedVoice;
}

bool FOnlineVoiceImpl::SetLocalTalking(uint32 LocalUserNum, bool bIsTalking)
{
	FTalker* Talker = FindLocalTalker(LocalUserNum);
	if (Talker == nullptr || !Talker->bRegistered)
	{
		return false;
	}
	// bWasTalking is left alone: its difference from bIsTalking is what tells Tick to raise an
	// event.
	Talker->bIsTalking = bIsTalking;
	return true;
}

bool FOnlineVoiceImpl::SetRemoteTalking(const FUniqueNetId& UniqueId, bool bIsTalking)
{
	const int32 Index = FindRemoteTalker(UniqueId);
	if (Index == INDEX_NONE)
	{
		return false;
	}
	RemoteTalkers[Index].bIsTalking = bIsTalking;
	return true;
}

void FOnlineVoiceImpl::Tick(float DeltaTime)
{
	(void)DeltaTime;
	if (!bInitialized)
	{
		return;
	}
	const IOnlineIdentityPtr Identity = OnlineSubsystem != nullptr ? OnlineSubsystem->GetIdentityInterface() : nullptr;
	for (uint32 LocalUserNum = 0; LocalUserNum < (uint32)MAX_LOCAL_PLAYERS; ++LocalUserNum)
	{
		FTalker& Talker = LocalTalkers[LocalUserNum];
		if (!Talker.bRegistered || Talker.bIsTalking == Talker.bWasTalking)
		{
			continue;
		}
		// A local talker is named by its identity; without one its change waits.
		const FUniqueNetIdPtr TalkerId = Identity.IsValid() ? Identity->GetUniquePlayerId((int32)LocalUserNum) : nullptr;
		if (TalkerId.IsValid())
		{
			// Recorded before the handlers run, so a handler that ticks again doesn't raise the
			// same change twice. When no id is found the flags stay different, and the next tick
			// tries again.
			Talker.bWasTalking = Talker.bIsTalking;
			TriggerOnPlayerTalkingStateChangedDelegates(TalkerId.ToSharedRef(), Talker.bIsTalking);
		}
	}
	// Handlers may change the talkers: walk a copy of the changed ones.
	TArray<FRemoteTalker> Changed;
	// Comes after the local events, so a remote change made by one of their handlers is still
	// picked up in this tick.
	for (FRemoteTalker& Talker : RemoteTalkers)
	{
		if (Talker.bIsTalking != Talker.bWasTalking)
		{
			Talker.bWasTalking = Talker.bIsTalking;
			Changed.Add(Talker);
		}
	}
	for (const FRemoteTalker& Talker : Changed)
	{
		// The copy holds its own reference to the id, so a talker that an earlier handler
		// unregistered still gets its event with a valid id. A state set by a handler here waits
		// for the next tick.
		TriggerOnPlayerTalkingStateChangedDelegates(Talker.TalkerId, Talker.bIsTalking);
	}
}
