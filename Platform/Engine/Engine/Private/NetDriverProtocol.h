// FNetDriverProtocol: the game protocol that UNetDriver runs over its connections, kept out of
// the public header. It is split by concern: the hand-shake, message dispatch and connection life
// (NetHandshake.cpp), replication (NetReplication.cpp) and remote calls (NetRemoteCalls.cpp).
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/NetDriver.h"
#include "NetProtocol.h"

class AActor;
class APlayerController;
class FArchive;
class FProperty;
class UActorChannel;
class UActorComponent;
class UNetConnection;
class UObject;
class UWorld;

namespace UE::Net::Private
{
	/** The connection that owns an actor: its owner chain's player controller's connection. */
	UNetConnection* FindOwningConnection(const AActor* Actor);
	/** A live component of the actor by name, or null. */
	UActorComponent* FindComponentByName(const AActor* Actor, FName Name);

	/** A message's bytes, starting with its type. */
	inline TArray<uint8> BeginMessage(ENetMessage Type)
	{
		TArray<uint8> Bytes;
		Bytes.Add((uint8)Type);
		return Bytes;
	}
}

struct FNetDriverProtocol
{
	using FDeferredNetFailure = FNetDriverDeferredFailure;
	using FNetObjectReader = UE::Net::Private::FNetObjectReader;

	// -- hand-shake, message dispatch and connection life (NetHandshake.cpp) ----------------------

	static void SendFailure(UNetConnection* Connection, const FString& Error);
	static void HandleHello(UNetDriver* Driver, UNetConnection* Connection, FArchive& Reader);
	/** Asks the driver about a held hello's player id again; goes on with the hello once it is decided. */
	static void ContinueHello(UNetDriver* Driver, UNetConnection* Connection);
	/** The hello after its player id was approved: the game mode's pre-login, then the welcome. */
	static void FinishHello(UNetDriver* Driver, UNetConnection* Connection, const FUniqueNetIdRepl& UniqueId, const FString& Options);
	static void HandleJoin(UNetDriver* Driver, UNetConnection* Connection);
	static void HandleWelcome(UNetDriver* Driver, UNetConnection* Connection, FArchive& Reader);
	static void HandleFailure(UNetDriver* Driver, UNetConnection* Connection, FArchive& Reader);
	static void HandleMessage(UNetDriver* Driver, UNetConnection* Connection, const TArray<uint8>& Message);
	/**
	 * Raises a failure. A failure raised while another is being handled (its handler shut the driver
	 * down, which closed the connection) waits until that one is done, so every listener sees them in order.
	 */
	static void ReportFailure(UNetDriver* Driver, ENetworkFailure::Type Type, const FString& Error, UWorld* InWorld = nullptr);
	static void FlushDeferredFailures(UNetDriver* Driver);
	static void ReceiveConnection(UNetDriver* Driver, UNetConnection* Connection);
	/** A connection was closed (here or by the peer): the host logs its player out; a client reports the loss. */
	static void OnConnectionClosed(UNetDriver* Driver, UNetConnection* Connection);
	static void SendKeepAlives(UNetDriver* Driver, UNetConnection* Connection);
	static void SendHelloIfReady(UNetDriver* Driver);

	// -- replication (NetReplication.cpp) ------------------------------------------------------------

	/** Serializes the properties of Object that go to Connection; updates what was sent. Returns how many were written. */
	static int32 WriteProperties(UNetDriver* Driver, FArchive& Ar, UObject* Object, TArray<TArray<uint8>>& Sent, bool bInitial, bool bIsOwner);
	static TArray<UActorComponent*> GetReplicatedComponents(AActor* Actor);
	static bool IsRelevant(AActor* Actor, UNetConnection* Connection);
	static void WriteComponentSpawn(UNetDriver* Driver, FArchive& Ar, UActorChannel* Channel, UActorComponent* Component, bool bIsOwner);
	/** Host: sends the actor to the connection (its owner first, when that is sent there too). */
	static UActorChannel* OpenActorChannel(UNetDriver* Driver, UNetConnection* Connection, AActor* Actor, int32 Depth = 0);
	/** Host: announces a replicated component the client has not seen yet. */
	static void EnsureComponentSent(UNetDriver* Driver, UNetConnection* Connection, UActorChannel* Channel, UActorComponent* Component);
	static void SendPropertyChanges(UNetDriver* Driver, UNetConnection* Connection, UActorChannel* Channel, UObject* Object, FName SubobjectName, bool bIsOwner);
	static void ReplicateActors(UNetDriver* Driver, UNetConnection* Connection);
	/** Reads a property block into Object; collects the RepNotify functions to call. False on malformed input. */
	static bool ReadProperties(UNetDriver* Driver, FArchive& Ar, UObject* Object, TArray<FProperty*>& OutNotifies);
	static void CallRepNotifies(UObject* Object, const TArray<FProperty*>& Notifies);
	/** Reads one component of a spawn (name, class, properties) and finds or makes it on the actor. */
	static bool ReadComponent(UNetDriver* Driver, FArchive& Ar, AActor* Actor, TArray<TPair<UObject*, TArray<FProperty*>>>& Notifies);
	/** Client: its own player controller arrived: it plays it through the first local player. */
	static void HandleClientPlayer(UNetDriver* Driver, APlayerController* PC);
	static bool HandleSpawnActor(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader);
	static bool HandleSpawnComponent(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader);
	static bool HandleProperties(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader);
	static bool HandleDestroyActor(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader);

	// -- remote calls (NetRemoteCalls.cpp) ------------------------------------------------------------

	static bool HandleRemoteCall(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader);
};
