/*
 * Keeps one connection's state, its actor channels and its count of unacknowledged messages, on
 * top of LowLevel calls that do the transport work. SendMessage appends an entry to
 * UnackedChannels for each message sent, and UpdateAcks takes entries off the front as the
 * transport confirms them. Close changes the state first and then tells the driver, which cleans
 * up the channels and the player.
 */
#include "Engine/NetConnection.h"

#include "Engine/ActorChannel.h"
#include "Engine/EngineLogs.h"
#include "Engine/NetDriver.h"
#include "GameFramework/Actor.h"
#include "HAL/PlatformTime.h"
#include "Logging/LogText.h"

const TCHAR* LexToString(EConnectionState State)
{
	switch (State)
	{
	case USOCK_Invalid: return TEXT("Invalid");
	case USOCK_Closed: return TEXT("Closed");
	case USOCK_Pending: return TEXT("Pending");
	case USOCK_Open: return TEXT("Open");
	default: return TEXT("Unknown");
	}
}

FString UNetConnection::LowLevelGetRemoteAddress(bool bAppendPort)
{
	(void)bAppendPort;
	return FString();
}

FString UNetConnection::LowLevelDescribe()
{
	return FString::Printf(TEXT("[%s] RemoteAddr: %s, Name: %s, Driver: %s, State: %s, UniqueId: %s"),
		Driver != nullptr && Driver->IsServer() ? TEXT("client") : TEXT("host"),
		*LowLevelGetRemoteAddress(true), *GetName(), Driver != nullptr ? *Driver->GetNetDriverName().ToString() : TEXT("none"),
		LexToString(State), *EscapeForLog(PlayerId.ToString()));
}

void UNetConnection::Close()
{
	if (State == USOCK_Closed)
	{
		return;
	}
	UE_LOG(LogNet, Log, TEXT("UNetConnection::Close: %s"), *LowLevelDescribe());
	// The state changes before the calls below, so a Close made from inside them returns at the
	// check above and the driver is notified once.
	State = USOCK_Closed;
	LowLevelClose();
	if (Driver != nullptr)
	{
		Driver->NotifyConnectionClosed(this);
	}
}

bool UNetConnection::SendMessage(TArray<uint8> Message, UChannel* Channel)
{
	if (State == USOCK_Closed)
	{
		return false;
	}
	if (!LowLevelSendMessage(MoveTemp(Message)))
	{
		return false;
	}
	LastSendTime = FPlatformTime::Seconds();
	// A message without a channel is queued as well, as a null entry. UpdateAcks matches
	// acknowledgements by position, so leaving it out would credit them to the wrong channels.
	UnackedChannels.Add(Channel);
	++NumUnackedReliable;
	if (Channel != nullptr)
	{
		++Channel->NumOutRec;
	}
	return true;
}

void UNetConnection::UpdateAcks()
{
	// Acknowledgements come back in the order the messages went out: the oldest are the ones acknowledged.
	const int32 StillUnacked = FMath::Clamp(LowLevelGetNumUnacked(), 0, UnackedChannels.Num());
	// With 5 messages queued and 2 still unacknowledged, the first 3 entries are done. The clamp
	// above keeps the result between zero and the queue's length.
	const int32 Acked = UnackedChannels.Num() - StillUnacked;
	for (int32 Index = 0; Index < Acked; ++Index)
	{
		// The entry is null for a message sent without a channel or when the channel has since
		// been destroyed; it is still removed from the queue below.
		if (UChannel* Channel = UnackedChannels[Index].Get())
		{
			Channel->NumOutRec = FMath::Max(0, Channel->NumOutRec - 1);
		}
	}
	if (Acked > 0)
	{
		UnackedChannels.RemoveAt(0, Acked);
	}
	NumUnackedReliable = UnackedChannels.Num();
}

UActorChannel* UNetConnection::FindActorChannelRef(const TWeakObjectPtr<AActor>& Actor) const
{
	return FindActorChannelRef(Actor.Get());
}

UActorChannel* UNetConnection::FindActorChannelRef(const AActor* Actor) const
{
	if (Actor == nullptr)
	{
		return nullptr;
	}
	for (UActorChannel* Channel : ActorChannels)
	{
		if (Channel != nullptr && !Channel->Closing && Channel->Actor.Get() == Actor)
		{
			return Channel;
		}
	}
	return nullptr;
}

UActorChannel* UNetConnection::FindActorChannelByGUID(uint32 NetGUID) const
{
	for (UActorChannel* Channel : ActorChannels)
	{
		if (Channel != nullptr && !Channel->Closing && Channel->ActorNetGUID == NetGUID)
		{
			return Channel;
		}
	}
	return nullptr;
}

UActorChannel* UNetConnection::CreateActorChannel(AActor* Actor, uint32 NetGUID)
{
	// Named by its index on this connection, not by a process-wide count: every name made is kept
	// for the process's life, and the next connection uses the same few again.
	const int32 Index = ++NextChannelIndex;
	UActorChannel* Channel = NewObject<UActorChannel>(this, FName(*FString::Printf(TEXT("ActorChannel_%d"), Index)));
	Channel->Connection = this;
	Channel->Actor = Actor;
	Channel->ActorNetGUID = NetGUID;
	Channel->ChIndex = Index;
	ActorChannels.Add(Channel);
	return Channel;
}

void UNetConnection::CloseActorChannel(UActorChannel* Channel)
{
	if (Channel == nullptr)
	{
		return;
	}
	// Marked before removal, so the Find methods skip the channel even if it is still met in the
	// list.
	Channel->Closing = true;
	ActorChannels.Remove(Channel);
	// Messages of the channel still in flight keep counting on the connection, not on the closed channel.
	Channel->ConditionalBeginDestroy();
}

void UNetConnection::BeginDestroy()
{
	// Closes the transport without going through Close, so the driver is not called back while
	// this object is being destroyed.
	if (State != USOCK_Closed && State != USOCK_Invalid)
	{
		State = USOCK_Closed;
		LowLevelClose();
	}
	ActorChannels.Reset();
	Super::BeginDestroy();
}
