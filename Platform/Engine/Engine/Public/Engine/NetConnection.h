// UNetConnection: one end of a game connection: the host's side of a client (in the driver's
// ClientConnections) or a client's side of its host (the driver's ServerConnection).
//
// The base carries the game protocol: the join hand-shake, reliable ordered remote calls and
// replication, each actor on its own channel. How bytes travel is the subclass's: it implements
// the LowLevel* transport below (the IP driver over the packet network; later the Steam sockets
// and EOS drivers), so the address format is the subclass's too.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Player.h"
#include "Engine/EngineBaseTypes.h"
#include "GameFramework/OnlineReplStructs.h"
#include "NetConnection.generated.h"

class AActor;
class UActorChannel;
class UChannel;
class UNetDriver;

/** Where a connection stands. */
enum EConnectionState
{
	/** Not set up yet. */
	USOCK_Invalid = 0,
	/** Closed: by this side, by the peer, or after a time-out. */
	USOCK_Closed = 1,
	/** Connecting: the hand-shake has not finished. */
	USOCK_Pending = 2,
	/** Open: the player joined (or, on a client, the host welcomed it). */
	USOCK_Open = 3,
};

/** What the transport underneath reports. */
enum class ENetTransportState : uint8
{
	Connecting,
	Open,
	ClosedLocally,
	ClosedByPeer,
};

ENGINE_API const TCHAR* LexToString(EConnectionState State);

/** Host: how far a client has come in logging in. */
namespace EClientLoginState
{
	enum Type
	{
		/** Its login has not come yet. */
		Invalid = 0,
		/** Its login came and is being judged: the game mode's pre-login runs for it now. */
		LoggingIn = 1,
		/** Let in: the welcome was sent. */
		Welcomed = 2,
	};
}

UCLASS(transient)
class ENGINE_API UNetConnection : public UPlayer
{
	GENERATED_BODY()

public:
	UNetConnection() = default;

	// -- identity -------------------------------------------------------------------------------

	/** The driver this connection belongs to. */
	UNetDriver* Driver = nullptr;
	UNetDriver* GetDriver() const { return Driver; }
	/** Client: the URL it connected with. Host: the options the client sent in its hello. */
	FURL URL;
	/** The remote player's unique net id (the host learns it from the hello). */
	FUniqueNetIdRepl PlayerId;
	/** Host: where the client's login stands. */
	EClientLoginState::Type ClientLoginState = EClientLoginState::Invalid;
	/** The actor this connection owns (its player controller once joined). */
	AActor* OwningActor = nullptr;
	/** When the connection was made (virtual clock). */
	double GetConnectTime() const { return ConnectTime; }

	/** The peer's address: "10.0.0.3:50123", or without the port "10.0.0.3" (the format is the driver's). */
	virtual FString LowLevelGetRemoteAddress(bool bAppendPort = false);
	/** A line for logs: the remote address, state and owner. */
	virtual FString LowLevelDescribe();
	/** Describe() as the engine names it. */
	FString Describe() { return LowLevelDescribe(); }

	// -- state ------------------------------------------------------------------------------------

	EConnectionState GetConnectionState() const { return State; }
	void SetConnectionState(EConnectionState InState) { State = InState; }
	/** Engine field, kept in step with GetConnectionState. */
	EConnectionState State = USOCK_Invalid;
	bool IsClosingOrClosed() const { return State == USOCK_Closed || bPendingDestroy; }

	/** Closes the connection (a close message goes after what is queued). The owner's player logs out on the host. */
	virtual void Close();
	/** Marked to be cleaned up by its driver. */
	bool bPendingDestroy = false;

	/** Virtual time of the last thing heard from the peer (messages, keep-alives, acknowledgements). */
	double LastReceiveTime = 0.0;
	/** Virtual time of the last message sent. */
	double LastSendTime = 0.0;

	// -- reliability ------------------------------------------------------------------------------

	/** Reliable messages sent on this connection that the peer has not acknowledged yet (all channels). */
	int32 GetNumUnackedReliable() const { return NumUnackedReliable; }
	/** The channel of an actor on this connection, or null. */
	UActorChannel* FindActorChannelRef(const TWeakObjectPtr<AActor>& Actor) const;
	UActorChannel* FindActorChannelRef(const AActor* Actor) const;
	/** The actor channels, in the order they opened. */
	const TArray<UActorChannel*>& GetActorChannels() const { return ActorChannels; }

	// -- transport (the subclass's) -------------------------------------------------------------

	/** Queues one message for the peer, reliable and in order. False when it cannot go. */
	virtual bool LowLevelSendMessage(TArray<uint8> Message) { (void)Message; return false; }
	/** Appends the messages that arrived, in order. */
	virtual int32 LowLevelReceiveMessages(TArray<TArray<uint8>>& OutMessages) { (void)OutMessages; return 0; }
	/** Messages the transport sent that are not acknowledged yet. */
	virtual int32 LowLevelGetNumUnacked() const { return 0; }
	/** When the transport last heard the peer. */
	virtual double LowLevelGetLastReceiveTime() const { return LastReceiveTime; }
	virtual ENetTransportState LowLevelGetTransportState() const { return ENetTransportState::ClosedLocally; }
	/** Closes the transport (after what is queued). */
	virtual void LowLevelClose() {}

	// -- engine (used by the driver and its channels) -----------------------------------------------

	/** Sends a protocol message on a channel (0: control); counts it until it is acknowledged. */
	bool SendMessage(TArray<uint8> Message, UChannel* Channel = nullptr);
	/** Updates the acknowledgement counts from the transport. */
	void UpdateAcks();
	UActorChannel* CreateActorChannel(AActor* Actor, uint32 NetGUID);
	void CloseActorChannel(UActorChannel* Channel);
	UActorChannel* FindActorChannelByGUID(uint32 NetGUID) const;
	/** The driver's bookkeeping: the host sent its welcome / failure, the client saw them. */
	bool bWelcomed = false;
	bool bJoined = false;
	bool bHelloSent = false;
	bool bReceivedHostClose = false;
	bool bFailureReported = false;
	/** Host: a hello whose player id the driver is still checking, with what it claimed and asked for. */
	bool bHelloAwaitingApproval = false;
	FUniqueNetIdRepl HelloPlayerId;
	FString HelloOptions;
	double ConnectTime = 0.0;

	virtual void BeginDestroy() override;

private:
	TArray<UActorChannel*> ActorChannels;
	/** The channel of each message sent and not yet acknowledged, oldest first (null: control). */
	TArray<TWeakObjectPtr<UChannel>> UnackedChannels;
	int32 NumUnackedReliable = 0;
	int32 NextChannelIndex = 0;
};
