/*
 * Runs the host's or client's end of a network game: it owns the connections, ticks them, and
 * gives actors the ids by which both ends name them. TickDispatch accepts and reads, TickFlush
 * replicates and sends keep-alives, and FNetDriverProtocol does the message work for both. A
 * closed client connection is only marked at first and leaves ClientConnections at the end of a
 * later TickFlush, so code walking the list can close connections. Shutdown closes what is left
 * and takes the driver off the process's live list.
 */
#include "Engine/NetDriver.h"

#include "Components/ActorComponent.h"
#include "Engine/ActorChannel.h"
#include "Engine/EngineLogs.h"
#include "Engine/NetConnection.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/OnlineReplStructs.h"
#include "GameFramework/PlayerController.h"
#include "HAL/PlatformTime.h"
#include "Logging/LogText.h"
#include "Misc/ProcessContext.h"
#include "NetDriverProtocol.h"

using namespace UE::Net::Private;

namespace
{
	/** Every live driver of the process (a clean exit shuts them all down). */
	struct FLiveNetDrivers
	{
		TArray<TWeakObjectPtr<UNetDriver>> Drivers;
	};

	FLiveNetDrivers& LiveDrivers() { return FProcessContext::Current().GetState<FLiveNetDrivers>(); }
}

namespace UE::Net::Private
{
	// Climbs from the actor through its owners to the first player controller and answers with
	// that controller's connection. A controller without one gives null, as on a host's local
	// player; the actor's own GetNetConnection is asked only when no controller is found.
	UNetConnection* FindOwningConnection(const AActor* Actor)
	{
		int32 Depth = 0;
		// The depth limit ends the walk if the owners form a loop.
		for (const AActor* Current = Actor; Current != nullptr && Depth < 32; Current = Current->GetOwner(), ++Depth)
		{
			if (const APlayerController* PC = Cast<APlayerController>(Current))
			{
				if (PC->NetConnection != nullptr)
				{
					return PC->NetConnection;
				}
				return Cast<UNetConnection>(PC->Player);
			}
		}
		return Actor != nullptr ? Actor->GetNetConnection() : nullptr;
	}

	UActorComponent* FindComponentByName(const AActor* Actor, FName Name)
	{
		if (Actor == nullptr)
		{
			return nullptr;
		}
		for (UActorComponent* Component : Actor->GetComponents())
		{
			if (Component != nullptr && Component->GetFName() == Name && IsValid(Component))
			{
				return Component;
			}
		}
		return nullptr;
	}
}

// -- UNetDriver -----------------------------------------------------------------------------------------

ENetMode UNetDriver::GetNetMode() const
{
	return IsServer() ? NM_ListenServer : NM_Client;
}

void UNetDriver::SetWorld(UWorld* InWorld)
{
	World = InWorld;
}

bool UNetDriver::InitBase(bool bInitAsClient, FNetworkNotify* InNotify, const FURL& URL, bool bReuseAddressAndPort, FString& Error)
{
	(void)bInitAsClient;
	(void)URL;
	(void)bReuseAddressAndPort;
	(void)Error;
	Notify = InNotify;
	bInitialized = true;
	// Cleared so that a driver initialized again after a shutdown can be shut down again.
	bShutDown = false;
	LiveDrivers().Drivers.AddUnique(this);
	return true;
}

bool UNetDriver::InitConnect(FNetworkNotify* InNotify, const FURL& ConnectURL, FString& Error)
{
	return InitBase(true, InNotify, ConnectURL, false, Error);
}

bool UNetDriver::InitListen(FNetworkNotify* InNotify, FURL& ListenURL, bool bReuseAddressAndPort, FString& Error)
{
	return InitBase(false, InNotify, ListenURL, bReuseAddressAndPort, Error);
}

// Decides whether a connection may use a player id, by comparing it with the ids of the other
// welcomed connections. A live holder at another address causes a refusal, a live one at the same
// address is let be, and a stale one is closed so the player can return.
EPeerPlayerIdApproval UNetDriver::ApprovePeerPlayerId(UNetConnection* Connection, const FUniqueNetIdRepl& PlayerId, FString& OutReason, FString& OutError)
{
	// Without a valid id there is nothing to compare, so several such players can be connected
	// together.
	if (!PlayerId.IsValid())
	{
		return EPeerPlayerIdApproval::Approved;
	}
	const double Now = FPlatformTime::Seconds();
	for (UNetConnection* Other : ClientConnections)
	{
		// A connection not yet welcomed does not hold its id, so it can't block another player.
		if (Other == nullptr || Other == Connection || !Other->bWelcomed || Other->IsClosingOrClosed() || Other->PlayerId != PlayerId)
		{
			continue;
		}
		// Live takes both an open transport and something received within StaleConnectionSeconds;
		// an open transport that has gone silent counts as stale.
		const bool bLive = Other->LowLevelGetTransportState() == ENetTransportState::Open
			&& Now - Other->LowLevelGetLastReceiveTime() <= StaleConnectionSeconds;
		if (bLive && Other->LowLevelGetRemoteAddress(false) == Connection->LowLevelGetRemoteAddress(false))
		{
			// The same peer connects again while its old connection still runs (a client travelling
			// to this host again closes its old connection once the new one is in): let it.
			continue;
		}
		if (bLive)
		{
			// A live player claimed from elsewhere: the later connection is refused, so nobody who
			// claims a connected player's id can push that player out.
			OutReason = FString::Printf(TEXT("%s is already connected at %s"), *EscapeForLog(PlayerId.ToString()), *Other->LowLevelDescribe());
			// OutReason, with the other connection's address, goes to the host's log; this plainer
			// text is what ContinueHello sends to the client.
			OutError = TEXT("This player is already connected to the server");
			return EPeerPlayerIdApproval::Refused;
		}
		UE_LOG(LogNet, Log, TEXT("%s connects again: closing its stale connection %s (silent for %.1f s)"),
			*EscapeForLog(PlayerId.ToString()), *Other->LowLevelDescribe(), Now - Other->LowLevelGetLastReceiveTime());
		// Closing marks the connection for TickFlush to remove and leaves ClientConnections as it
		// is, so this loop can go on.
		Other->Close();
	}
	return EPeerPlayerIdApproval::Approved;
}

void UNetDriver::Shutdown()
{
	if (bShutDown)
	{
		return;
	}
	// Set before the closes below: it stops a second Shutdown started by one of them, and keeps a
	// client from reporting its own shutdown as a lost connection.
	bShutDown = true;
	if (IsServer())
	{
		const TArray<UNetConnection*> Connections = ClientConnections;
		for (UNetConnection* Connection : Connections)
		{
			if (Connection != nullptr && Connection->GetConnectionState() != USOCK_Closed)
			{
				// The reason has to go out before Close, since SendMessage refuses a closed
				// connection.
				FNetDriverProtocol::SendFailure(Connection, HostClosedConnectionText());
				Connection->Close();
			}
		}
		UE_LOG(LogNet, Log, TEXT("%s shut down (%d client connections closed)"), *NetDriverName.ToString(), Connections.Num());
	}
	else if (ServerConnection != nullptr)
	{
		ServerConnection->Close();
		UE_LOG(LogNet, Log, TEXT("%s shut down"), *NetDriverName.ToString());
	}
	LowLevelDestroy();
	LiveDrivers().Drivers.Remove(this);
}

void UNetDriver::BeginDestroy()
{
	// A driver that was never initialized has no transport to destroy and is not on the live list.
	if (bInitialized)
	{
		Shutdown();
	}
	Super::BeginDestroy();
}

TArray<UNetDriver*> UNetDriver::GetLiveNetDrivers()
{
	TArray<UNetDriver*> Result;
	for (const TWeakObjectPtr<UNetDriver>& Driver : LiveDrivers().Drivers)
	{
		if (Driver.IsValid())
		{
			Result.Add(Driver.Get());
		}
	}
	return Result;
}

void UNetDriver::AddClientConnection(UNetConnection* NewConnection)
{
	if (NewConnection == nullptr)
	{
		return;
	}
	NewConnection->Driver = this;
	NewConnection->SetConnectionState(USOCK_Pending);
	// All three times start at the moment of acceptance, so time-outs and keep-alives are measured
	// from here and not from zero.
	NewConnection->ConnectTime = FPlatformTime::Seconds();
	NewConnection->LastReceiveTime = NewConnection->ConnectTime;
	NewConnection->LastSendTime = NewConnection->ConnectTime;
	ClientConnections.Add(NewConnection);
	UE_LOG(LogNet, Log, TEXT("%s accepted a connection from %s"), *NetDriverName.ToString(), *NewConnection->LowLevelGetRemoteAddress(true));
}

void UNetDriver::TickDispatch(float DeltaTime)
{
	(void)DeltaTime;
	if (!IsNetResourceValid())
	{
		return;
	}
	if (IsServer())
	{
		// Takes in all waiting connections before reading, so a new client's first messages can be
		// handled in this same tick.
		while (UNetConnection* Accepted = LowLevelAcceptConnection())
		{
			AddClientConnection(Accepted);
		}
		// Walks a copy, because handling a message can run game code that changes the list.
		const TArray<UNetConnection*> Connections = ClientConnections;
		for (UNetConnection* Connection : Connections)
		{
			// An earlier connection's message may have led to the driver's shutdown, so this is
			// checked again for each one.
			if (!IsNetResourceValid())
			{
				return;
			}
			FNetDriverProtocol::ReceiveConnection(this, Connection);
			// A hello whose approval was pending is asked about again each tick until it is
			// decided or its connection closes.
			if (Connection->bHelloAwaitingApproval && IsNetResourceValid())
			{
				FNetDriverProtocol::ContinueHello(this, Connection);
			}
		}
	}
	else if (ServerConnection != nullptr)
	{
		FNetDriverProtocol::SendHelloIfReady(this);
		FNetDriverProtocol::ReceiveConnection(this, ServerConnection);
	}
}

void UNetDriver::TickFlush(float DeltaSeconds)
{
	(void)DeltaSeconds;
	if (!IsNetResourceValid())
	{
		return;
	}
	if (IsServer())
	{
		const TArray<UNetConnection*> Connections = ClientConnections;
		for (UNetConnection* Connection : Connections)
		{
			// Actors are replicated only to players who have joined. Keep-alives below go to the
			// others too, so a client still loading the map is not taken for dead.
			if (Connection->bJoined && Connection->GetConnectionState() == USOCK_Open)
			{
				FNetDriverProtocol::ReplicateActors(this, Connection);
			}
			FNetDriverProtocol::SendKeepAlives(this, Connection);
		}
		// Goes backwards so that RemoveAt does not shift entries still to be visited. This is
		// where connections closed earlier leave the list and are destroyed, after the loops that
		// might still use them.
		for (int32 Index = ClientConnections.Num() - 1; Index >= 0; --Index)
		{
			UNetConnection* Connection = ClientConnections[Index];
			if (Connection->bPendingDestroy)
			{
				ClientConnections.RemoveAt(Index);
				Connection->ConditionalBeginDestroy();
			}
		}
	}
	else if (ServerConnection != nullptr)
	{
		FNetDriverProtocol::SendHelloIfReady(this);
		FNetDriverProtocol::SendKeepAlives(this, ServerConnection);
	}
}

void UNetDriver::NotifyConnectionClosed(UNetConnection* Connection)
{
	FNetDriverProtocol::OnConnectionClosed(this, Connection);
}

// Returns the actor's id, giving it a new one on the host at first request. Zero means no id: for
// a null actor, or on a client for an actor it doesn't know, as clients don't make up ids.
uint32 UNetDriver::GetOrAssignNetGUID(AActor* Actor)
{
	if (Actor == nullptr)
	{
		return 0;
	}
	if (const uint32* Found = ActorToGUID.Find(Actor))
	{
		return *Found;
	}
	if (!IsServer())
	{
		return 0;
	}
	const uint32 GUID = NextNetGUID++;
	ActorToGUID.Add(Actor, GUID);
	// Both maps must change together; NotifyActorDestroyed removes the pair again.
	GUIDToActor.Add(GUID, Actor);
	return GUID;
}

uint32 UNetDriver::FindNetGUID(const AActor* Actor) const
{
	const uint32* Found = ActorToGUID.Find(TWeakObjectPtr<AActor>(const_cast<AActor*>(Actor)));
	return Found != nullptr ? *Found : 0;
}

AActor* UNetDriver::FindActorByNetGUID(uint32 NetGUID) const
{
	const TWeakObjectPtr<AActor>* Found = GUIDToActor.Find(NetGUID);
	return Found != nullptr ? Found->Get() : nullptr;
}

void UNetDriver::NotifyActorDestroyed(AActor* Actor)
{
	const uint32 GUID = FindNetGUID(Actor);
	// An actor without an id was never announced under one, so there is nothing to tell the other
	// side.
	if (GUID == 0)
	{
		return;
	}
	TArray<UNetConnection*> Connections = ClientConnections;
	if (ServerConnection != nullptr)
	{
		Connections.Add(ServerConnection);
	}
	for (UNetConnection* Connection : Connections)
	{
		UActorChannel* Channel = Connection->FindActorChannelRef(Actor);
		if (Channel == nullptr)
		{
			continue;
		}
		// The host tells just those clients that were sent the actor. The message goes out before
		// the channel closes because it is counted on that channel.
		if (IsServer() && Channel->bOpened && Connection->GetConnectionState() != USOCK_Closed)
		{
			TArray<uint8> Bytes = BeginMessage(ENetMessage::DestroyActor);
			FMemoryWriter Writer(Bytes, true, true);
			uint32 Value = GUID;
			Writer << Value;
			Connection->SendMessage(MoveTemp(Bytes), Channel);
		}
		Connection->CloseActorChannel(Channel);
	}
	// Dropped last, since the loop above still sends the id. NextNetGUID only moves forward, so a
	// late message can't hit a newer actor by way of this id.
	GUIDToActor.Remove(GUID);
	ActorToGUID.Remove(Actor);
}

void UNetDriver::SendJoin()
{
	// The connection may have closed while the map was loading; then no join is sent.
	if (ServerConnection == nullptr || ServerConnection->GetConnectionState() == USOCK_Closed)
	{
		return;
	}
	ServerConnection->SendMessage(BeginMessage(ENetMessage::Join));
	UE_LOG(LogNet, Log, TEXT("The host's map %s loaded; sent our join"), World != nullptr ? *EscapeForLog(World->URL.Map) : TEXT("?"));
}
