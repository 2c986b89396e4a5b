// UNetDriver: the engine's network endpoint of a world: a listen side that accepts client
// connections (IsServer) or a client side with one connection to its host (ServerConnection).
//
// The base runs the game protocol over the connections its subclass makes: the join hand-shake
// (hello with the client's unique net id, the game mode's pre-login, welcome with the host's map,
// join: a player controller and a player state), keep-alives and time-outs, reliable ordered
// remote calls, and the least replication the game needs. Failures reach the game through
// GEngine->BroadcastNetworkFailure with the engine's failure types:
//   - nothing heard for ConnectionTimeout seconds (InitialConnectTimeout while connecting): ConnectionTimeout;
//   - the host refused the login: PendingConnectionFailure with the host's text;
//   - the host shut down: FailureReceived "Host closed the connection.", then ConnectionLost as the connection closes;
//   - any other close by the peer: ConnectionLost.
// A subclass provides the transport and its address format (InitListen, InitConnect,
// LowLevelAcceptConnection, LowLevelGetNetworkNumber).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Engine/EngineBaseTypes.h"
#include "Engine/EngineTypes.h"
#include "GameFramework/Actor.h"
#include "NetDriver.generated.h"

class AActor;
struct FOutParmRec;
class UActorChannel;
class UFunction;
class UNetConnection;
class UPendingNetGame;
class UWorld;
struct FFrame;
struct FUniqueNetIdRepl;

/** Who a driver reports protocol events to (a world, or a pending travel). Kept for the engine's signatures. */
class ENGINE_API FNetworkNotify
{
public:
	virtual ~FNetworkNotify() = default;
};

/** What a host's driver says of the player id a hello claims. */
enum class EPeerPlayerIdApproval : uint8
{
	Approved,
	Refused,
	/** Still being checked (a query to the platform); asked again each frame until it is decided. */
	Pending,
};

/** A failure raised while another was being handled; raised once that one is done. */
struct FNetDriverDeferredFailure
{
	int32 Type = 0;
	FString Error;
	UWorld* World = nullptr;
};

UCLASS(abstract, transient, config = Engine)
class ENGINE_API UNetDriver : public UObject
{
	GENERATED_BODY()

public:
	UNetDriver() = default;

	// -- settings -------------------------------------------------------------------------------

	/** Seconds without a word from the peer before an open connection times out. */
	UPROPERTY(Config)
	float ConnectionTimeout = 60.0f;

	/** Seconds a connection may stay unanswered while it is being made. */
	UPROPERTY(Config)
	float InitialConnectTimeout = 60.0f;

	/** Seconds of silence after which a keep-alive is sent, so the peer does not time out. */
	UPROPERTY(Config)
	float KeepAliveTime = 0.2f;

	/** Ports after the requested one that a listen side tries when it is taken. */
	UPROPERTY(Config)
	int32 MaxPortCountToTry = 512;

	/** Largest message a peer may send; bigger ones close the connection. */
	UPROPERTY(Config)
	int32 MaxMessageSize = 1024 * 1024;

	// -- identity and state -------------------------------------------------------------------------

	/** GameNetDriver, PendingNetDriver, ... */
	FName NetDriverName;
	FName GetNetDriverName() const { return NetDriverName; }
	void SetNetDriverName(FName NewName) { NetDriverName = NewName; }
	/** The definition the driver was made from. */
	FName NetDriverDefinition;

	/** The client's connection to its host; null on a listen side. */
	UNetConnection* ServerConnection = nullptr;
	/** The host's connections to its clients, in the order they arrived. */
	TArray<UNetConnection*> ClientConnections;

	/** The world the driver serves (null while a pending travel connects). */
	UWorld* GetWorld() const override { return World; }
	virtual void SetWorld(UWorld* InWorld);
	/** The pending travel this driver connects for (null once it belongs to a world). */
	UPendingNetGame* PendingNetGame = nullptr;

	/** True for a listen side. */
	virtual bool IsServer() const { return ServerConnection == nullptr; }
	/** ListenServer for a listen side in a world with a local player, DedicatedServer without, Client for a client. */
	ENetMode GetNetMode() const;
	/** Whether this kind of driver can run at all in this process (its library is there). */
	virtual bool IsAvailable() const { return true; }
	/** The address this driver listens at (host side) or connects from, in the driver's format ("10.0.0.2:7777"). */
	virtual FString LowLevelGetNetworkNumber() { return FString(); }
	/** The address clients use to reach this listen side; empty for a client. */
	FString GetNetworkAddress() { return IsServer() ? LowLevelGetNetworkNumber() : FString(); }
	/** Set up and not shut down. */
	bool IsNetResourceValid() const { return bInitialized && !bShutDown; }

	// -- start and stop ---------------------------------------------------------------------------

	/** Shared set-up of both sides. */
	virtual bool InitBase(bool bInitAsClient, FNetworkNotify* InNotify, const FURL& URL, bool bReuseAddressAndPort, FString& Error);
	/** Client: starts connecting to ConnectURL's host. */
	virtual bool InitConnect(FNetworkNotify* InNotify, const FURL& ConnectURL, FString& Error);
	/** Host: starts listening; ListenURL.Port becomes the port bound. */
	virtual bool InitListen(FNetworkNotify* InNotify, FURL& ListenURL, bool bReuseAddressAndPort, FString& Error);
	/** Host: tells every client it is going ("Host closed the connection.") and closes; client: closes its connection. */
	virtual void Shutdown();
	virtual void LowLevelDestroy() {}
	virtual void BeginDestroy() override;

	// -- frames -----------------------------------------------------------------------------------

	/** Start of a frame: accepts, receives and handles messages, notices time-outs and closes. */
	virtual void TickDispatch(float DeltaTime);
	/** End of a frame: replicates, sends keep-alives, cleans up closed connections. */
	virtual void TickFlush(float DeltaSeconds);

	// -- remote calls -----------------------------------------------------------------------------

	/** Sends a remote call of Object (an actor or a component) over the owning connection (or every client, for multicast). */
	virtual void ProcessRemoteFunction(AActor* Actor, UFunction* Function, void* Parameters, FOutParmRec* OutParms, FFrame* Stack, UObject* SubObject = nullptr);
	/**
	 * Writes a remote call of Object onto a given connection, without the owner checks (what a
	 * client sends for its own actors; tests use it to forge a call from a connection that does
	 * not own the target). True when it was queued.
	 */
	bool SendRemoteFunction(UNetConnection* Connection, UObject* Object, UFunction* Function, void* Parameters);

	/** Client: the host's map has loaded here; asks the host for a player. */
	void SendJoin();

	// -- engine (connection bookkeeping) ---------------------------------------------------------

	/** The network id of an actor this host sends (assigned on first use); 0 for none. */
	uint32 GetOrAssignNetGUID(AActor* Actor);
	/** The network id of an actor on this side; 0 when it has none. */
	uint32 FindNetGUID(const AActor* Actor) const;
	/** The actor of a network id on this side, or null. */
	AActor* FindActorByNetGUID(uint32 NetGUID) const;
	/** Closes and forgets every channel of the actor (it is being destroyed here). */
	void NotifyActorDestroyed(AActor* Actor);
	/** Adds a connection the subclass accepted. */
	void AddClientConnection(UNetConnection* NewConnection);
	/** A connection closed: the host logs its player out, a client reports the loss. */
	void NotifyConnectionClosed(UNetConnection* Connection);
	/** The drivers of the running process that are set up and not shut down. */
	static TArray<UNetDriver*> GetLiveNetDrivers();

	/**
	 * Host: whether the player id a hello claims may log in on this connection, asked before the
	 * game mode's pre-login. This base refuses a second connection of a player whose first one is
	 * still live and comes from another peer (address without its port), and closes a first one
	 * that has gone quiet (the player is reconnecting before its old connection timed out); the
	 * same peer connecting again while its old connection runs (travel to this host) is let in.
	 * A transport that knows who the peer is also refuses a claim that is not the peer. Refused
	 * comes with OutReason for the log and OutError for the client. Pending holds the hello until
	 * a later frame's answer; the connection's own time-out still runs meanwhile.
	 */
	virtual EPeerPlayerIdApproval ApprovePeerPlayerId(UNetConnection* Connection, const FUniqueNetIdRepl& PlayerId, FString& OutReason, FString& OutError);
	/** Seconds without a word after which a player's connection counts as stale when the player connects again. */
	static constexpr double StaleConnectionSeconds = 2.0;

protected:
	/** Host: the next connection the transport accepted, made and set up by the subclass; null when none. */
	virtual UNetConnection* LowLevelAcceptConnection() { return nullptr; }

	UWorld* World = nullptr;
	FNetworkNotify* Notify = nullptr;
	bool bInitialized = false;
	bool bShutDown = false;

private:
	friend struct FNetDriverProtocol;

	/** Failures raised while another is being handled, raised once it is done (type, text). */
	int32 FailureDepth = 0;
	TArray<FNetDriverDeferredFailure> DeferredFailures;
	uint32 NextNetGUID = 1;
	TMap<uint32, TWeakObjectPtr<AActor>> GUIDToActor;
	TMap<TWeakObjectPtr<AActor>, uint32> ActorToGUID;
};
