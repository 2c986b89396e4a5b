// UChannel / UActorChannel: one actor's stream on a connection. The host opens a channel when it
// first sends an actor to a client (spawn, then its property changes and remote calls) and closes
// it when the actor goes away; the client opens its side when the spawn arrives.
// NumOutRec is the engine's count of reliable messages sent on the channel and not acknowledged
// yet: it rises with latency and falls as acknowledgements arrive, and senders use it as back-pressure.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "GameFramework/Actor.h"
#include "ActorChannel.generated.h"

class AActor;
class UActorComponent;
class UNetConnection;

UCLASS(transient)
class ENGINE_API UChannel : public UObject
{
	GENERATED_BODY()

public:
	UChannel() = default;

	/** The connection this channel belongs to. */
	UNetConnection* Connection = nullptr;
	/** Index of the channel on its connection. */
	int32 ChIndex = 0;
	/** Reliable messages sent on this channel and not acknowledged yet. */
	int32 NumOutRec = 0;
	/** Closed; no more messages go out on it. */
	bool Closing = false;
};

UCLASS(transient)
class ENGINE_API UActorChannel : public UChannel
{
	GENERATED_BODY()

public:
	UActorChannel() = default;

	AActor* GetActor() const { return Actor.Get(); }

	/** The actor of this channel. */
	TWeakObjectPtr<AActor> Actor;
	/** The actor's network id, the same on both sides. */
	uint32 ActorNetGUID = 0;
	/** The host sent the spawn (or the client received it). */
	bool bOpened = false;

	/** What the host last sent of each replicated property (by RepIndex), per object: the actor (None) or a component (its name). */
	TMap<FName, TArray<TArray<uint8>>> SentState;
	/** Components already announced to the client. */
	TArray<FName> SentComponents;
};
