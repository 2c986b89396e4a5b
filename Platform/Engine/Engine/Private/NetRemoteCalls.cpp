// Remote calls: where a Client/Server/NetMulticast function of an actor or component runs, how
// it is written onto the owning connection, and how a received call is checked (the side it runs
// on, the connection that owns its actor, its validation) before it runs.
#include "NetDriverProtocol.h"

#include "Components/ActorComponent.h"
#include "Engine/ActorChannel.h"
#include "Engine/Engine.h"
#include "Engine/EngineLogs.h"
#include "Engine/NetConnection.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Logging/LogText.h"
#include "GameFramework/PlayerController.h"
#include "UObject/CoreNet.h"
#include "UObject/UnrealType.h"

using namespace UE::Net::Private;

namespace
{
	// An actor stands for itself and a component for its owner, which may be null. Other objects
	// give null, and the callers below take that as nothing to send, or as a call that simply runs
	// here.
	AActor* ActorOf(UObject* Object)
	{
		if (AActor* Actor = Cast<AActor>(Object))
		{
			return Actor;
		}
		if (UActorComponent* Component = Cast<UActorComponent>(Object))
		{
			return Component->GetOwner();
		}
		return nullptr;
	}
}

// False means the bytes could not be read, either the message itself or its parameters. A readable
// call that is dropped returns true, because the message has been dealt with. The checks run in
// order: actor, function, side, ownership. Only then are the parameters decoded.
bool FNetDriverProtocol::HandleRemoteCall(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader)
{
	uint32 GUID = 0;
	FName SubobjectName;
	FName FunctionName;
	FString FunctionText;
	TArray<uint8> ParmBytes;
	Reader << GUID;
	ReadExistingName(Reader, SubobjectName);
	// A function name unknown here comes back as None, so the log lines use the text that was
	// sent.
	ReadExistingName(Reader, FunctionName, &FunctionText);
	// The parameters travel as one counted array inside the message. They can be left undecoded
	// until the function is known and the call is allowed.
	Reader << ParmBytes;
	if (Reader.IsError())
	{
		return false;
	}
	UActorChannel* Channel = Connection->FindActorChannelByGUID(GUID);
	AActor* Actor = Channel != nullptr ? Channel->GetActor() : nullptr;
	// The actor may have been destroyed while the call was on its way, so this is a quiet drop and
	// not an error.
	if (!IsValid(Actor) || Actor->IsActorBeingDestroyed())
	{
		UE_LOG(LogNet, Verbose, TEXT("Dropped the remote call %s: its actor %u is gone"), *EscapeForLog(FunctionText), GUID);
		return true;
	}
	UObject* Target = SubobjectName == NAME_None ? (UObject*)Actor : (UObject*)FindComponentByName(Actor, SubobjectName);
	UFunction* Function = Target != nullptr ? Target->FindFunction(FunctionName) : nullptr;
	if (Function == nullptr || !Function->HasAnyFunctionFlags(FUNC_Net))
	{
		UE_LOG(LogNet, Warning, TEXT("Dropped the remote call %s on %s: no such remote function"), *EscapeForLog(FunctionText), *EscapeForLog(Actor->GetName()));
		return true;
	}
	const bool bServer = Driver->IsServer();
	// A host accepts only Server functions. A client accepts Client and NetMulticast ones.
	if (bServer ? !Function->HasAnyFunctionFlags(FUNC_NetServer) : !Function->HasAnyFunctionFlags(FUNC_NetClient | FUNC_NetMulticast))
	{
		UE_LOG(LogNet, Warning, TEXT("Dropped the remote call %s on %s: it does not run on this side"), *Function->GetName(), *EscapeForLog(Target->GetName()));
		return true;
	}
	// A client may call only on actors its own connection owns. A Server call on another player's
	// actor is dropped here, before its parameters are decoded.
	if (bServer && FindOwningConnection(Actor) != Connection)
	{
		UE_LOG(LogNet, Warning, TEXT("Rejected RPC function due to access rights. Object: %s, Function: %s"), *Target->GetPathName(), *Function->GetName());
		return true;
	}
	FFunctionParmsScope Parms(Function);
	FNetObjectReader ParmReader(ParmBytes, Driver);
	if (!Function->SerializeParms(ParmReader, Parms.Get()) || ParmReader.IsError())
	{
		UE_LOG(LogNet, Error, TEXT("Could not read the parameters of the remote call %s on %s"), *Function->GetName(), *EscapeForLog(Target->GetName()));
		return false;
	}
	// The failure reason is shared state that outlives a call. Without this reset, a reason left
	// by an earlier call would be blamed on this one.
	RPC_ResetLastFailedReason();
	Function->Invoke(Target, Parms.Get());
	if (const TCHAR* Failed = RPC_GetLastFailedReason())
	{
		UE_LOG(LogNet, Error, TEXT("ReceivedRPC: RPC_GetLastFailedReason: %s"), Failed);
		RPC_ResetLastFailedReason();
		// On the host a failed validation costs the client its connection. On a client it is only
		// logged.
		if (bServer)
		{
			UE_LOG(LogNet, Warning, TEXT("Closing %s: a remote call failed its validation"), *Connection->LowLevelDescribe());
			Connection->Close();
		}
	}
	return true;
}

// -- remote calls ---------------------------------------------------------------------------------------

bool UNetDriver::SendRemoteFunction(UNetConnection* Connection, UObject* Object, UFunction* Function, void* Parameters)
{
	AActor* Actor = ActorOf(Object);
	if (Connection == nullptr || Actor == nullptr || Function == nullptr || Connection->GetConnectionState() == USOCK_Closed)
	{
		return false;
	}
	// The host can open a missing channel below. A client cannot, so its call fails if the host
	// has not opened the actor to it.
	UActorChannel* Channel = Connection->FindActorChannelRef(Actor);
	if (IsServer())
	{
		if (!Actor->GetIsReplicated())
		{
			UE_LOG(LogNet, Warning, TEXT("%s is not replicated; remote call %s not sent"), *Actor->GetName(), *Function->GetName());
			return false;
		}
		// Opening the channel sends the actor's spawn first. Messages are ordered, so the actor's
		// spawn reaches the client ahead of the call.
		if (Channel == nullptr)
		{
			Channel = FNetDriverProtocol::OpenActorChannel(this, Connection, Actor);
		}
		if (UActorComponent* Component = Cast<UActorComponent>(Object))
		{
			if (!Component->GetIsReplicated())
			{
				UE_LOG(LogNet, Warning, TEXT("%s is not replicated; remote call %s not sent"), *Component->GetName(), *Function->GetName());
				return false;
			}
			// The same holds for a component added after its actor's spawn: its own spawn message
			// must go ahead of a call that names it.
			FNetDriverProtocol::EnsureComponentSent(this, Connection, Channel, Component);
		}
	}
	if (Channel == nullptr)
	{
		UE_LOG(LogNet, Warning, TEXT("%s has no channel on %s; remote call %s not sent"), *Actor->GetName(), *Connection->LowLevelDescribe(), *Function->GetName());
		return false;
	}
	// The parameters need the object writer, which turns object references into network ids. The
	// outer message holds just an id, names and bytes, so a plain writer is enough for it.
	TArray<uint8> ParmBytes;
	FNetObjectWriter ParmWriter(ParmBytes, this);
	if (!Function->SerializeParms(ParmWriter, Parameters))
	{
		UE_LOG(LogNet, Warning, TEXT("The parameters of %s cannot be sent"), *Function->GetName());
		return false;
	}
	TArray<uint8> Bytes = BeginMessage(ENetMessage::RemoteCall);
	FMemoryWriter Writer(Bytes, true, true);
	uint32 GUID = Channel->ActorNetGUID;
	// None stands for the actor itself, as HandleRemoteCall reads it.
	FName SubobjectName = Object == Actor ? FName() : Object->GetFName();
	FName FunctionName = Function->GetFName();
	Writer << GUID << SubobjectName << FunctionName << ParmBytes;
	return Connection->SendMessage(MoveTemp(Bytes), Channel);
}

// A NetMulticast call goes to many connections, a Client or Server call to the one that owns the
// actor. Nothing is returned, so a call that could not be sent shows up only in the log.
void UNetDriver::ProcessRemoteFunction(AActor* Actor, UFunction* Function, void* Parameters, FOutParmRec* OutParms, FFrame* Stack, UObject* SubObject)
{
	(void)OutParms;
	(void)Stack;
	if (Actor == nullptr || Function == nullptr || !IsNetResourceValid())
	{
		return;
	}
	UObject* Target = SubObject != nullptr ? SubObject : Actor;
	if (Function->HasAnyFunctionFlags(FUNC_NetMulticast))
	{
		// A multicast called on a client is not sent anywhere. GetFunctionCallspace lets it run
		// locally.
		if (!IsServer())
		{
			return;
		}
		for (UNetConnection* Connection : ClientConnections)
		{
			// A client that has not joined, or for which the actor is not relevant, is passed
			// over. The call is not kept for later.
			if (Connection->bJoined && Connection->GetConnectionState() == USOCK_Open && FNetDriverProtocol::IsRelevant(Actor, Connection))
			{
				SendRemoteFunction(Connection, Target, Function, Parameters);
			}
		}
		return;
	}
	UNetConnection* Connection = FindOwningConnection(Actor);
	if (Connection == nullptr || Connection->Driver != this)
	{
		UE_LOG(LogNet, Warning, TEXT("No owning connection for actor %s. Function %s will not be processed."), *Actor->GetName(), *Function->GetName());
		return;
	}
	SendRemoteFunction(Connection, Target, Function, Parameters);
}

// -- the framework's hooks ------------------------------------------------------------------------------

namespace UE::Net::Private
{
	// Decides from the function's flags and this side's authority whether a call runs here, is
	// sent, both, or is dropped (Absorbed). Without a world, a net driver or a networked mode it
	// is an ordinary local call.
	int32 GetFunctionCallspace(UObject* Object, UFunction* Function)
	{
		AActor* Actor = ActorOf(Object);
		UWorld* World = Actor != nullptr ? Actor->GetWorld() : nullptr;
		if (Function == nullptr || World == nullptr || World->GetNetDriver() == nullptr || World->GetNetMode() == NM_Standalone)
		{
			return FunctionCallspace::Local;
		}
		const bool bAuthority = Actor->HasAuthority();
		if (Function->HasAnyFunctionFlags(FUNC_NetMulticast))
		{
			// The values are bit flags: the host both runs a multicast and sends it.
			return bAuthority ? (FunctionCallspace::Local | FunctionCallspace::Remote) : FunctionCallspace::Local;
		}
		if (Function->HasAnyFunctionFlags(FUNC_NetServer))
		{
			return bAuthority ? FunctionCallspace::Local : FunctionCallspace::Remote;
		}
		if (Function->HasAnyFunctionFlags(FUNC_NetClient))
		{
			if (!bAuthority)
			{
				return FunctionCallspace::Local;
			}
			if (FindOwningConnection(Actor) != nullptr)
			{
				return FunctionCallspace::Remote;
			}
			// The host's own player: its client is this machine.
			int32 Depth = 0;
			// Walks up the owners, such as weapon, pawn, controller, to the first player
			// controller. The depth limit stops the walk after 32 actors, so a loop of owners
			// cannot hang it.
			for (const AActor* Current = Actor; Current != nullptr && Depth < 32; Current = Current->GetOwner(), ++Depth)
			{
				if (const APlayerController* PC = Cast<APlayerController>(Current))
				{
					return PC->IsLocalController() ? FunctionCallspace::Local : FunctionCallspace::Absorbed;
				}
			}
			return FunctionCallspace::Absorbed;
		}
		return FunctionCallspace::Local;
	}

	// True means the call was handed to the driver, not that it was sent: ProcessRemoteFunction
	// may still drop it.
	bool CallRemoteFunction(UObject* Object, UFunction* Function, void* Parms, FOutParmRec* OutParms, FFrame* Stack)
	{
		AActor* Actor = ActorOf(Object);
		UWorld* World = Actor != nullptr ? Actor->GetWorld() : nullptr;
		UNetDriver* Driver = World != nullptr ? World->GetNetDriver() : nullptr;
		if (Driver == nullptr)
		{
			return false;
		}
		Driver->ProcessRemoteFunction(Actor, Function, Parms, OutParms, Stack, Object == Actor ? nullptr : Object);
		return true;
	}
}
