// The game protocol's hand-shake (hello, pre-login, welcome, join), the dispatch of every
// message, and the life of a connection: keep-alives, time-outs, closes and the failures they raise.
#include "NetDriverProtocol.h"

#include "Components/ActorComponent.h"
#include "Engine/ActorChannel.h"
#include "Engine/Engine.h"
#include "Engine/EngineLogs.h"
#include "Engine/NetConnection.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/PlayerController.h"
#include "Logging/LogText.h"
#include "Engine/GameInstance.h"
#include "Engine/LocalPlayer.h"
#include "Engine/PendingNetGame.h"
#include "GameFramework/GameModeBase.h"
#include "HAL/PlatformTime.h"
#include "UObject/CoreNet.h"

using namespace UE::Net::Private;

// Sends the text and leaves the connection open; callers close it themselves afterwards. The text
// is copied first because the archive's operator takes a non-const reference.
void FNetDriverProtocol::SendFailure(UNetConnection* Connection, const FString& Error)
{
	TArray<uint8> Bytes = BeginMessage(ENetMessage::Failure);
	FMemoryWriter Writer(Bytes, true, true);
	FString Text = Error;
	Writer << Text;
	Connection->SendMessage(MoveTemp(Bytes));
}

// Reads a client's first message on the host, in two steps. The magic and version come first, and
// the rest is read only if they match, because another version may lay it out differently.
void FNetDriverProtocol::HandleHello(UNetDriver* Driver, UNetConnection* Connection, FArchive& Reader)
{
	uint32 Magic = 0;
	uint32 Version = 0;
	FUniqueNetIdRepl UniqueId;
	FString Options;
	Reader << Magic << Version;
	if (Reader.IsError() || Magic != ProtocolMagic || Version != ProtocolVersion)
	{
		UE_LOG(LogNet, Warning, TEXT("Refused %s: not a game client of this version"), *Connection->LowLevelDescribe());
		// A peer of another version is told why it is refused, while the malformed hello below is
		// closed without a word.
		SendFailure(Connection, TEXT("Incompatible game version"));
		Connection->Close();
		return;
	}
	Reader << UniqueId;
	Reader << Options;
	// A second hello, sent after the welcome or while the first is held, counts as malformed, so a
	// connection can't change its id or options midway.
	if (Reader.IsError() || Options.Len() > MaxOptionsLength || Connection->bWelcomed || Connection->bHelloAwaitingApproval)
	{
		UE_LOG(LogNet, Warning, TEXT("Refused %s: malformed hello"), *Connection->LowLevelDescribe());
		Connection->Close();
		return;
	}
	// Kept on the connection because approval may take several ticks; ContinueHello picks the
	// hello up from these fields.
	Connection->HelloPlayerId = UniqueId;
	Connection->HelloOptions = Options;
	Connection->bHelloAwaitingApproval = true;
	ContinueHello(Driver, Connection);
}

// Asks for the approval of a held hello and acts on the answer. HandleHello calls it once and
// TickDispatch repeats it each tick, so it returns quietly when nothing is held or the answer is
// still pending.
void FNetDriverProtocol::ContinueHello(UNetDriver* Driver, UNetConnection* Connection)
{
	if (!Connection->bHelloAwaitingApproval || Connection->IsClosingOrClosed())
	{
		return;
	}
	// Players are let in in the order they came: a hello waits while an earlier one is held.
	for (UNetConnection* Earlier : Driver->ClientConnections)
	{
		// AddClientConnection appends, so list order is order of arrival and the ones before this
		// are the earlier ones. If A is held and B came after it, B waits even when its own id
		// could be approved at once.
		if (Earlier == Connection)
		{
			break;
		}
		if (Earlier != nullptr && Earlier->bHelloAwaitingApproval && !Earlier->IsClosingOrClosed())
		{
			return;
		}
	}
	FString Refusal;
	FString RefusalText;
	const EPeerPlayerIdApproval Approval = Driver->ApprovePeerPlayerId(Connection, Connection->HelloPlayerId, Refusal, RefusalText);
	if (Approval == EPeerPlayerIdApproval::Pending)
	{
		// The flag stays set, so the next TickDispatch asks again.
		return;
	}
	// Cleared once the answer is in, before acting on it, so the hello can't be decided twice. The
	// id and options move to locals since the fields are emptied.
	Connection->bHelloAwaitingApproval = false;
	const FUniqueNetIdRepl UniqueId = Connection->HelloPlayerId;
	const FString Options = Connection->HelloOptions;
	Connection->HelloPlayerId = FUniqueNetIdRepl();
	Connection->HelloOptions.Empty();
	if (Approval == EPeerPlayerIdApproval::Refused)
	{
		UE_LOG(LogNet, Warning, TEXT("Refused %s: %s"), *Connection->LowLevelDescribe(), *Refusal);
		SendFailure(Connection, RefusalText);
		Connection->Close();
		return;
	}
	FinishHello(Driver, Connection, UniqueId, Options);
}

void FNetDriverProtocol::FinishHello(UNetDriver* Driver, UNetConnection* Connection, const FUniqueNetIdRepl& UniqueId, const FString& Options)
{
	// The id is set only after its approval; from the welcome on, ApprovePeerPlayerId holds it
	// against later connections.
	Connection->PlayerId = UniqueId;
	UWorld* World = Driver->GetWorld();
	Connection->URL = World != nullptr ? World->URL : FURL();
	// The connection's URL is the host's own map URL with the client's options in place of the
	// host's.
	Connection->URL.Op.Reset();
	TArray<FString> Parts;
	Options.ParseIntoArray(Parts, TEXT("?"), true);
	for (int32 Index = 0; Index < Parts.Num() && Index < FURL::MaxOptions; ++Index)
	{
		Connection->URL.AddOption(*Parts[Index]);
	}
	FString Error;
	AGameModeBase* GameMode = World != nullptr ? World->GetAuthGameMode() : nullptr;
	if (GameMode == nullptr)
	{
		Error = TEXT("The host is not running a game");
	}
	else
	{
		Connection->ClientLoginState = EClientLoginState::LoggingIn;
		GameMode->PreLogin(Options, Connection->LowLevelGetRemoteAddress(true), UniqueId, Error);
	}
	// Any text in Error is a refusal. It is also set when there is no game mode, so past this
	// point both World and GameMode are non-null.
	if (!Error.IsEmpty())
	{
		UE_LOG(LogNet, Log, TEXT("PreLogin failure: %s (%s)"), *EscapeForLog(Error), *Connection->LowLevelDescribe());
		SendFailure(Connection, Error);
		Connection->Close();
		return;
	}
	TArray<uint8> Bytes = BeginMessage(ENetMessage::Welcome);
	FMemoryWriter Writer(Bytes, true, true);
	FString Map = World->URL.Map;
	FString GameModeClass = GameMode->GetClass()->GetPathName();
	// HandleWelcome reads these two strings in the same order.
	Writer << Map << GameModeClass;
	// From here a join is accepted from this client, a second hello is not, and its player id
	// counts as taken.
	Connection->bWelcomed = true;
	Connection->ClientLoginState = EClientLoginState::Welcomed;
	Connection->SendMessage(MoveTemp(Bytes));
	UE_LOG(LogNet, Log, TEXT("Welcomed %s (%s) to %s"), *Connection->LowLevelDescribe(), *EscapeForLog(UniqueId.ToString()), *Map);
}

// Makes the player for a welcomed client on the host. A join that comes too early, twice or
// without a world is ignored, and the connection stays open.
void FNetDriverProtocol::HandleJoin(UNetDriver* Driver, UNetConnection* Connection)
{
	UWorld* World = Driver->GetWorld();
	if (!Connection->bWelcomed || Connection->bJoined || World == nullptr)
	{
		return;
	}
	FString Error;
	APlayerController* PC = World->SpawnPlayActor(Connection, ROLE_AutonomousProxy, Connection->URL, Connection->PlayerId, Error, 0);
	// Game code run by the login may have closed the connection, and its clean-up is then already
	// done. Going on would tie a controller to a closed connection.
	if (Connection->GetConnectionState() == USOCK_Closed)
	{
		return;
	}
	if (PC == nullptr)
	{
		UE_LOG(LogNet, Log, TEXT("Join failure: %s (%s)"), *EscapeForLog(Error), *Connection->LowLevelDescribe());
		SendFailure(Connection, Error.IsEmpty() ? FString(TEXT("Login failed")) : Error);
		Connection->Close();
		return;
	}
	// Ties controller and connection to each other; FindOwningConnection relies on this side of
	// it, and OnConnectionClosed undoes both.
	PC->NetConnection = Connection;
	// The client joins from the host's map, loaded.
	PC->bClientLoadedCurrentWorld = true;
	Connection->PlayerController = PC;
	Connection->OwningActor = PC;
	// Lets TickFlush start replicating actors to this client, together with the open state, and
	// lets its remote calls through.
	Connection->bJoined = true;
	Connection->SetConnectionState(USOCK_Open);
	UE_LOG(LogNet, Log, TEXT("Join succeeded: %s"), *Connection->LowLevelDescribe());
}

// Takes the host's welcome on the client. It records the host's map in the pending game for the
// travel that follows; the join is sent separately, by SendJoin.
void FNetDriverProtocol::HandleWelcome(UNetDriver* Driver, UNetConnection* Connection, FArchive& Reader)
{
	FString Map;
	FString GameModeClass;
	Reader << Map << GameModeClass;
	// A malformed or repeated welcome is dropped without closing the connection.
	if (Reader.IsError() || Map.Len() > FURL::MaxURLLength || Connection->bWelcomed)
	{
		return;
	}
	Connection->bWelcomed = true;
	Connection->SetConnectionState(USOCK_Open);
	if (UPendingNetGame* Pending = Driver->PendingNetGame)
	{
		Pending->URL.Map = Map;
		Pending->bSuccessfullyConnected = true;
	}
	UE_LOG(LogNet, Log, TEXT("The host welcomed us to %s"), *EscapeForLog(Map));
}

// Handles the host's failure text on the client in one of two ways. During a pending connect the
// text is left in the pending game; in a running game it is broadcast at once, and the loss of the
// connection is reported after it.
void FNetDriverProtocol::HandleFailure(UNetDriver* Driver, UNetConnection* Connection, FArchive& Reader)
{
	FString Error;
	Reader << Error;
	if (Reader.IsError() || Error.Len() > MaxErrorTextLength)
	{
		// An unreadable or overlong text is replaced, so the player still gets a reason.
		Error = TEXT("The host refused the connection");
	}
	if (UPendingNetGame* Pending = Driver->PendingNetGame)
	{
		// The engine raises PendingConnectionFailure with the text in its travel phase.
		UE_LOG(LogNet, Log, TEXT("The host refused us: %s"), *EscapeForLog(Error));
		// Both this flag and the error are set before Close, whose callback would otherwise report
		// a plain connection loss.
		Connection->bFailureReported = true;
		Pending->ConnectionError = Error;
		Connection->Close();
		return;
	}
	// The host's last word; the connection loss follows as the connection closes (here, or as the driver is shut down).
	Connection->bReceivedHostClose = true;
	// Raising the depth makes ReportFailure queue what the listeners cause. If one of them shuts
	// the driver down, the connection loss waits until this broadcast is over.
	++Driver->FailureDepth;
	if (GEngine)
	{
		GEngine->BroadcastNetworkFailure(Driver->GetWorld(), Driver, ENetworkFailure::FailureReceived, Error);
	}
	--Driver->FailureDepth;
	// If no listener closed the connection, this does, and the loss is reported from within it. If
	// one did, this returns at once and the flush below raises the queued loss.
	Connection->Close();
	FlushDeferredFailures(Driver);
}

// Dispatches one message by its first byte. A message meant for the other side is mostly ignored,
// while an unknown type or a handler returning false closes the connection.
void FNetDriverProtocol::HandleMessage(UNetDriver* Driver, UNetConnection* Connection, const TArray<uint8>& Message)
{
	if (Message.Num() == 0)
	{
		return;
	}
	const ENetMessage Type = (ENetMessage)Message[0];
	FNetObjectReader Reader(Message, Driver);
	// Skips the type byte, so handlers start at the message's own data.
	Reader.Seek(1);
	bool bOk = true;
	const bool bServer = Driver->IsServer();
	switch (Type)
	{
	case ENetMessage::KeepAlive: break;
	case ENetMessage::Hello:
		if (bServer) { HandleHello(Driver, Connection, Reader); }
		break;
	case ENetMessage::Join:
		if (bServer) { HandleJoin(Driver, Connection); }
		break;
	case ENetMessage::Welcome:
		if (!bServer) { HandleWelcome(Driver, Connection, Reader); }
		break;
	case ENetMessage::Failure:
		if (!bServer) { HandleFailure(Driver, Connection, Reader); }
		break;
	case ENetMessage::SpawnActor:
		// On the host the short circuit ignores the message and counts it as fine; replication
		// runs from host to client only. The next three cases do the same.
		bOk = bServer || HandleSpawnActor(Driver, Connection, Reader);
		break;
	case ENetMessage::SpawnComponent:
		bOk = bServer || HandleSpawnComponent(Driver, Connection, Reader);
		break;
	case ENetMessage::Properties:
		bOk = bServer || HandleProperties(Driver, Connection, Reader);
		break;
	case ENetMessage::DestroyActor:
		bOk = bServer || HandleDestroyActor(Driver, Connection, Reader);
		break;
	case ENetMessage::RemoteCall:
		// Stricter than the other cases: on the host, a remote call from a client that has not
		// joined closes its connection.
		bOk = (!bServer || Connection->bJoined) && HandleRemoteCall(Driver, Connection, Reader);
		break;
	default:
		bOk = false;
		break;
	}
	// A handler may already have closed the connection, in which case there is nothing to log or
	// close.
	if (!bOk && Connection->GetConnectionState() != USOCK_Closed)
	{
		UE_LOG(LogNet, Warning, TEXT("Closing %s: malformed message of type %d"), *Connection->LowLevelDescribe(), (int32)Type);
		Connection->Close();
	}
}

void FNetDriverProtocol::ReportFailure(UNetDriver* Driver, ENetworkFailure::Type Type, const FString& Error, UWorld* InWorld)
{
	if (GEngine == nullptr)
	{
		return;
	}
	UWorld* World = InWorld != nullptr ? InWorld : Driver->GetWorld();
	if (Driver->FailureDepth > 0)
	{
		// The world is stored along with the failure, because the driver's own world may have
		// changed by the time it is raised.
		Driver->DeferredFailures.Add(FDeferredNetFailure{ (int32)Type, Error, World });
		return;
	}
	// Suppose a time-out is raised here at depth 0. Its listeners run at depth 1, so a failure
	// they cause is queued; back at depth 0, the flush below raises it.
	++Driver->FailureDepth;
	GEngine->BroadcastNetworkFailure(World, Driver, Type, Error);
	--Driver->FailureDepth;
	FlushDeferredFailures(Driver);
}

void FNetDriverProtocol::FlushDeferredFailures(UNetDriver* Driver)
{
	if (Driver->FailureDepth > 0 || Driver->DeferredFailures.IsEmpty())
	{
		return;
	}
	// Moved out first, because each ReportFailure below flushes again at its end. Entries left in
	// the driver's list would be raised twice.
	TArray<FDeferredNetFailure> Deferred = MoveTemp(Driver->DeferredFailures);
	Driver->DeferredFailures.Reset();
	for (const FDeferredNetFailure& Failure : Deferred)
	{
		ReportFailure(Driver, (ENetworkFailure::Type)Failure.Type, Failure.Error, Failure.World);
	}
}

// Reads one connection for this tick: acknowledgements, then messages, then the transport's state,
// then the time-out. Since any handler can close the connection or shut the driver down, both are
// checked again before each message and after the loop.
void FNetDriverProtocol::ReceiveConnection(UNetDriver* Driver, UNetConnection* Connection)
{
	if (Connection->GetConnectionState() == USOCK_Closed)
	{
		return;
	}
	Connection->UpdateAcks();
	TArray<TArray<uint8>> Messages;
	Connection->LowLevelReceiveMessages(Messages);
	const double Now = FPlatformTime::Seconds();
	for (const TArray<uint8>& Message : Messages)
	{
		if (Connection->GetConnectionState() == USOCK_Closed || !Driver->IsNetResourceValid())
		{
			return;
		}
		// Set for each message, before it is judged, so even a keep-alive holds off the time-out.
		Connection->LastReceiveTime = Now;
		// Checked before the message is parsed; one of exactly MaxMessageSize bytes still passes.
		if (Message.Num() > Driver->MaxMessageSize)
		{
			UE_LOG(LogNet, Warning, TEXT("Closing %s: a message of %d bytes is over the limit"), *Connection->LowLevelDescribe(), Message.Num());
			Connection->Close();
			return;
		}
		HandleMessage(Driver, Connection, Message);
	}
	if (Connection->GetConnectionState() == USOCK_Closed || !Driver->IsNetResourceValid())
	{
		return;
	}
	// Looked at after the messages are handled, so a last word such as the host's failure text is
	// still read when the peer has closed right behind it.
	const ENetTransportState Transport = Connection->LowLevelGetTransportState();
	if (Transport == ENetTransportState::ClosedByPeer || Transport == ENetTransportState::ClosedLocally)
	{
		UE_LOG(LogNet, Log, TEXT("%s was closed by the other side"), *Connection->LowLevelDescribe());
		Connection->Close();
		return;
	}
	// The later of the two times counts, so traffic that the transport sees without a whole
	// message arriving also shows that the peer is there.
	const double LastHeard = FMath::Max(Connection->LastReceiveTime, Connection->LowLevelGetLastReceiveTime());
	// The host applies ConnectionTimeout as soon as the transport is open; a client keeps to
	// InitialConnectTimeout until it is welcomed.
	const bool bEstablished = Transport == ENetTransportState::Open && (Connection->bWelcomed || Driver->IsServer());
	const double Threshold = bEstablished ? Driver->ConnectionTimeout : Driver->InitialConnectTimeout;
	const double Elapsed = Now - LastHeard;
	// A threshold of zero or less turns the time-out off. With a threshold of 60, a silence of
	// exactly 60 seconds is still allowed.
	if (Threshold > 0.0 && Elapsed > Threshold)
	{
		const FString Error = FString::Printf(TEXT("UNetConnection::Tick: Connection TIMED OUT. Closing connection.. Elapsed: %.2f, Threshold: %.2f, %s"),
			Elapsed, Threshold, *Connection->LowLevelDescribe());
		UE_LOG(LogNet, Warning, TEXT("%s"), *Error);
		// Set before Close, so that a client reports the time-out below and not a connection loss
		// as well.
		Connection->bFailureReported = true;
		Connection->Close();
		ReportFailure(Driver, ENetworkFailure::ConnectionTimeout, Error);
	}
}

// Cleans up after a connection whose state is already closed, as called from UNetConnection::Close
// through the driver. The host removes the player and marks the connection for removal; a client
// decides whether and how to report the loss.
void FNetDriverProtocol::OnConnectionClosed(UNetDriver* Driver, UNetConnection* Connection)
{
	TArray<UActorChannel*> Channels = Connection->GetActorChannels();
	for (UActorChannel* Channel : Channels)
	{
		Connection->CloseActorChannel(Channel);
	}
	if (Driver->IsServer())
	{
		APlayerController* PC = Connection->PlayerController;
		UWorld* World = Driver->GetWorld();
		// The controller loses its player first, as the engine's net clean-up does: a controller
		// whose player left takes its pawn along, and the logout sees a player who is gone.
		if (IsValid(PC))
		{
			PC->NetConnection = nullptr;
			if (PC->Player == Connection)
			{
				PC->Player = nullptr;
			}
		}
		// No destroy is started when the world is being torn down or the controller is already on
		// its way out, which may be what closed the connection.
		if (IsValid(PC) && World != nullptr && !World->IsTearingDown() && !PC->IsActorBeingDestroyed())
		{
			UE_LOG(LogNet, Log, TEXT("Player of %s left; destroying %s"), *Connection->LowLevelDescribe(), *PC->GetName());
			// Destroying the controller lets its pawn go first, then logs the player out.
			World->DestroyActor(PC);
		}
		Connection->PlayerController = nullptr;
		Connection->OwningActor = nullptr;
		// The connection isn't destroyed here, because the caller up the stack may still be using
		// it; TickFlush does that later.
		Connection->bPendingDestroy = true;
		return;
	}
	// A loss is reported once, and not for a client's own shutdown. The exception is a shutdown
	// after the host's failure message: the listeners of that message may have caused it, and they
	// are still owed the loss.
	if (Connection == Driver->ServerConnection && !Connection->bFailureReported && (!Driver->bShutDown || Connection->bReceivedHostClose))
	{
		Connection->bFailureReported = true;
		if (Driver->PendingNetGame == nullptr || Connection->bReceivedHostClose)
		{
			ReportFailure(Driver, ENetworkFailure::ConnectionLost, ConnectionLostText());
		}
		else if (Driver->PendingNetGame->ConnectionError.IsEmpty())
		{
			// During a pending connect the loss is left as the pending game's error, not
			// broadcast. An earlier text is kept, since it says more, such as why the host
			// refused.
			Driver->PendingNetGame->ConnectionError = ConnectionLostText();
		}
	}
}

void FNetDriverProtocol::SendKeepAlives(UNetDriver* Driver, UNetConnection* Connection)
{
	if (Connection->GetConnectionState() == USOCK_Closed || Connection->LowLevelGetTransportState() != ENetTransportState::Open)
	{
		return;
	}
	// SendMessage updates LastSendTime on each successful send, so a connection busy with other
	// traffic sends no keep-alives.
	if (FPlatformTime::Seconds() - Connection->LastSendTime >= Driver->KeepAliveTime)
	{
		Connection->SendMessage(BeginMessage(ENetMessage::KeepAlive));
	}
}

// Sends the client's hello as soon as the transport is open. Both TickDispatch and TickFlush call
// it, since the transport may open at any time, and bHelloSent keeps it to one hello.
void FNetDriverProtocol::SendHelloIfReady(UNetDriver* Driver)
{
	UNetConnection* Connection = Driver->ServerConnection;
	if (Connection == nullptr || Connection->bHelloSent || Connection->LowLevelGetTransportState() != ENetTransportState::Open)
	{
		return;
	}
	Connection->bHelloSent = true;
	FUniqueNetIdRepl UniqueId;
	FString Options;
	UPendingNetGame* Pending = Driver->PendingNetGame;
	// Without a pending game, or an engine, the hello goes out with a default id and no options.
	if (Pending != nullptr && GEngine)
	{
		if (FWorldContext* Context = GEngine->GetWorldContextFromPendingNetGame(Pending))
		{
			UGameInstance* GameInstance = Context->OwningGameInstance;
			if (ULocalPlayer* LocalPlayer = GameInstance != nullptr ? GameInstance->GetFirstGamePlayer() : nullptr)
			{
				UniqueId = LocalPlayer->GetPreferredUniqueNetId();
			}
		}
		Options = Pending->URL.GetOptionsString();
	}
	TArray<uint8> Bytes = BeginMessage(ENetMessage::Hello);
	FMemoryWriter Writer(Bytes, true, true);
	Writer.SetIsNetArchive(true);
	uint32 Magic = ProtocolMagic;
	uint32 Version = ProtocolVersion;
	// HandleHello reads these four in this order. A change to the layout must keep the magic and
	// version in front, as they are checked before the rest is read.
	Writer << Magic << Version << UniqueId << Options;
	Connection->SendMessage(MoveTemp(Bytes));
	UE_LOG(LogNet, Log, TEXT("Connected to %s; sent our hello (%s)"), *Connection->LowLevelGetRemoteAddress(true), *UniqueId.ToString());
}
