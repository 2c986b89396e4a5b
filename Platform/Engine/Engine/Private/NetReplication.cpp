// Replication, the least the game needs: the host opens a channel per replicated actor on each
// connection it is relevant to (class, owner, transform, replicated properties and components),
// then sends changed properties; the client makes or finds the actor, applies the properties and
// runs their RepNotify functions.
#include "NetDriverProtocol.h"

#include "Components/ActorComponent.h"
#include "Engine/ActorChannel.h"
#include "Engine/Engine.h"
#include "Engine/EngineLogs.h"
#include "Engine/NetConnection.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/PlayerController.h"
#include "Engine/GameInstance.h"
#include "Engine/Level.h"
#include "Engine/LocalPlayer.h"
#include "GameFramework/Controller.h"
#include "GameFramework/PlayerState.h"
#include "Logging/LogText.h"
#include "UObject/CoreNet.h"
#include "UObject/UnrealType.h"

using namespace UE::Net::Private;

namespace
{
	/** Whether a property goes to this connection now. */
	bool ShouldSendProperty(ELifetimeCondition Condition, bool bInitial, bool bIsOwner)
	{
		// With bInitial false and bIsOwner true, for example, COND_InitialOrOwner goes and
		// COND_InitialOnly does not. A condition not listed here falls to the default and is sent.
		switch (Condition)
		{
		case COND_InitialOnly: return bInitial;
		case COND_OwnerOnly: return bIsOwner;
		case COND_SkipOwner: return !bIsOwner;
		case COND_InitialOrOwner: return bInitial || bIsOwner;
		case COND_Never: return false;
		default: return true;
		}
	}

	// RepIndex is a position in the class's list of replicated properties. An index outside the
	// list gives null, and WriteProperties skips that entry.
	FProperty* FindReplicatedProperty(const UClass* Class, int32 RepIndex)
	{
		const TArray<FRepRecord>& Reps = Class->GetClassReps();
		return Reps.IsValidIndex(RepIndex) ? Reps[RepIndex].Property : nullptr;
	}
}

// Writes a count, then each property's name and its bytes. Sent holds the bytes last written for
// this object on this channel, one slot per RepIndex, and is updated here. The caller must
// therefore send what was written when the count is above zero, or the client misses those
// changes.
int32 FNetDriverProtocol::WriteProperties(UNetDriver* Driver, FArchive& Ar, UObject* Object, TArray<TArray<uint8>>& Sent, bool bInitial, bool bIsOwner)
{
	const UClass* Class = Object->GetClass();
	// Must come first: it sets up the list and the indices that the lines below rely on.
	Class->SetUpRuntimeReplicationData();
	TArray<FLifetimeProperty> Lifetime;
	Object->GetLifetimeReplicatedProps(Lifetime);
	const int32 NumReps = Class->GetClassReps().Num();
	if (Sent.Num() < NumReps)
	{
		Sent.SetNum(NumReps);
	}
	// The count goes ahead of the items, so the changes are gathered before anything is written to
	// Ar.
	TArray<TPair<int32, TArray<uint8>>> Changed;
	for (const FLifetimeProperty& Entry : Lifetime)
	{
		FProperty* Property = FindReplicatedProperty(Class, Entry.RepIndex);
		if (Property == nullptr || !ShouldSendProperty(Entry.Condition, bInitial, bIsOwner))
		{
			continue;
		}
		TArray<uint8> Value;
		FNetObjectWriter Writer(Value, Driver);
		Property->SerializeItem(Writer, Property->ContainerPtrToValuePtr<void>(Object));
		// Change is judged on serialized bytes, so one comparison serves every property type. If
		// one of five properties differs from its slot, Count is 1 and only that one goes. A
		// property held back so far by its condition has an empty slot, so it normally goes out
		// once the condition allows it.
		if (!bInitial && Sent[Entry.RepIndex] == Value)
		{
			continue;
		}
		// Sent takes a copy, since the next line moves Value away.
		Sent[Entry.RepIndex] = Value;
		Changed.Add(TPair<int32, TArray<uint8>>(Entry.RepIndex, MoveTemp(Value)));
	}
	int32 Count = Changed.Num();
	Ar << Count;
	for (TPair<int32, TArray<uint8>>& Item : Changed)
	{
		// The name is sent and not the index, so the two sides need not number their properties
		// alike.
		FName Name = FindReplicatedProperty(Class, Item.Key)->GetFName();
		Ar << Name << Item.Value;
	}
	return Count;
}

// Builds a new array, so callers do not walk the actor's own component list while they send.
TArray<UActorComponent*> FNetDriverProtocol::GetReplicatedComponents(AActor* Actor)
{
	TArray<UActorComponent*> Result;
	for (UActorComponent* Component : Actor->GetComponents())
	{
		if (Component != nullptr && IsValid(Component) && Component->GetIsReplicated() && !Component->IsBeingDestroyed())
		{
			Result.Add(Component);
		}
	}
	return Result;
}

// A player controller or owner-only actor goes just to the connection that owns it. If it has no
// owning connection, it goes to no client.
bool FNetDriverProtocol::IsRelevant(AActor* Actor, UNetConnection* Connection)
{
	if (Actor->IsA<APlayerController>() || Actor->bOnlyRelevantToOwner)
	{
		return FindOwningConnection(Actor) == Connection;
	}
	return true;
}

// Shared by the actor's spawn message and SpawnComponent. It writes the full initial state and
// records the name in SentComponents, which moves the component over to plain property changes in
// ReplicateActors.
void FNetDriverProtocol::WriteComponentSpawn(UNetDriver* Driver, FArchive& Ar, UActorChannel* Channel, UActorComponent* Component, bool bIsOwner)
{
	FName Name = Component->GetFName();
	FString ClassPath = Component->GetClass()->GetPathName();
	Ar << Name << ClassPath;
	WriteProperties(Driver, Ar, Component, Channel->SentState.FindOrAdd(Name), true, bIsOwner);
	Channel->SentComponents.AddUnique(Name);
}

// Returns the existing channel if there is one, so it can be called freely. Otherwise it creates
// the channel and sends the whole actor in one message.
UActorChannel* FNetDriverProtocol::OpenActorChannel(UNetDriver* Driver, UNetConnection* Connection, AActor* Actor, int32 Depth)
{
	if (UActorChannel* Existing = Connection->FindActorChannelRef(Actor))
	{
		return Existing;
	}
	uint32 OwnerGUID = 0;
	// The owner is opened first, so its spawn arrives first and the client can resolve OwnerGUID.
	// A pawn owned by a controller, for example, follows that controller. An owner that is not
	// relevant to this connection leaves the id at 0, and the client then sets no owner. Depth
	// limits how far up the owners this recurses.
	if (AActor* Owner = Actor->GetOwner(); Owner != nullptr && Depth < 16)
	{
		if (Owner->GetIsReplicated() && IsValid(Owner) && !Owner->IsActorBeingDestroyed() && IsRelevant(Owner, Connection))
		{
			if (UActorChannel* OwnerChannel = OpenActorChannel(Driver, Connection, Owner, Depth + 1))
			{
				OwnerGUID = OwnerChannel->ActorNetGUID;
			}
		}
	}
	const uint32 GUID = Driver->GetOrAssignNetGUID(Actor);
	UActorChannel* Channel = Connection->CreateActorChannel(Actor, GUID);
	// Being the owner decides which conditional properties go and, as bAutonomous, which role the
	// client gives the actor.
	const bool bIsOwner = FindOwningConnection(Actor) == Connection;

	TArray<uint8> Bytes = BeginMessage(ENetMessage::SpawnActor);
	FNetObjectWriter Writer(Bytes, Driver);
	uint32 GUIDValue = GUID;
	FString ClassPath = Actor->GetClass()->GetPathName();
	FName Name = Actor->GetFName();
	bool bStartup = Actor->IsNetStartupActor();
	FTransform Transform = Actor->GetActorTransform();
	bool bAutonomous = bIsOwner;
	// HandleSpawnActor reads these fields in exactly this order and with these types. Both must
	// change together, along with ProtocolVersion.
	Writer << GUIDValue << ClassPath << Name << bStartup << OwnerGUID << Transform << bAutonomous;
	// The actor's own state is kept under None, its components' under their names.
	WriteProperties(Driver, Writer, Actor, Channel->SentState.FindOrAdd(NAME_None), true, bIsOwner);
	TArray<UActorComponent*> Components = GetReplicatedComponents(Actor);
	// The client refuses a larger count. Components past the limit are not marked as sent, so
	// ReplicateActors sends them one by one: of 300, 256 go here and 44 follow in SpawnComponent
	// messages.
	int32 NumComponents = FMath::Min(Components.Num(), MaxComponentsPerActor);
	Writer << NumComponents;
	for (int32 Index = 0; Index < NumComponents; ++Index)
	{
		WriteComponentSpawn(Driver, Writer, Channel, Components[Index], bIsOwner);
	}
	Channel->bOpened = true;
	Connection->SendMessage(MoveTemp(Bytes), Channel);
	UE_LOG(LogNet, Verbose, TEXT("Opened a channel for %s on %s"), *Actor->GetName(), *Connection->LowLevelDescribe());
	return Channel;
}

// Does nothing for a component the client has already been sent. Both ReplicateActors and
// SendRemoteFunction rely on it to put a component's spawn ahead of anything that names it.
void FNetDriverProtocol::EnsureComponentSent(UNetDriver* Driver, UNetConnection* Connection, UActorChannel* Channel, UActorComponent* Component)
{
	if (Channel->SentComponents.Contains(Component->GetFName()))
	{
		return;
	}
	TArray<uint8> Bytes = BeginMessage(ENetMessage::SpawnComponent);
	FNetObjectWriter Writer(Bytes, Driver);
	uint32 GUID = Channel->ActorNetGUID;
	Writer << GUID;
	WriteComponentSpawn(Driver, Writer, Channel, Component, FindOwningConnection(Channel->GetActor()) == Connection);
	Connection->SendMessage(MoveTemp(Bytes), Channel);
}

void FNetDriverProtocol::SendPropertyChanges(UNetDriver* Driver, UNetConnection* Connection, UActorChannel* Channel, UObject* Object, FName SubobjectName, bool bIsOwner)
{
	TArray<uint8> Bytes = BeginMessage(ENetMessage::Properties);
	FNetObjectWriter Writer(Bytes, Driver);
	uint32 GUID = Channel->ActorNetGUID;
	Writer << GUID << SubobjectName;
	// The message is built before it is known whether anything changed. With a count of zero it is
	// thrown away, so an unchanged object costs serialization but no traffic.
	if (WriteProperties(Driver, Writer, Object, Channel->SentState.FindOrAdd(SubobjectName), false, bIsOwner) > 0)
	{
		Connection->SendMessage(MoveTemp(Bytes), Channel);
	}
}

// One pass over the level for one connection. An actor without a channel is opened if relevant,
// and one with a channel gets its changes.
void FNetDriverProtocol::ReplicateActors(UNetDriver* Driver, UNetConnection* Connection)
{
	UWorld* World = Driver->GetWorld();
	if (World == nullptr || World->PersistentLevel == nullptr)
	{
		return;
	}
	// A copy, so actors added to or removed from the level during the pass do not disturb the
	// loop.
	const TArray<AActor*> Actors = World->PersistentLevel->Actors;
	for (AActor* Actor : Actors)
	{
		if (!IsValid(Actor) || !Actor->GetIsReplicated() || Actor->IsActorBeingDestroyed() || !Actor->HasAuthority())
		{
			continue;
		}
		// Asked again for each actor, so a connection that closes part way through ends the pass.
		if (Connection->GetConnectionState() == USOCK_Closed)
		{
			return;
		}
		UActorChannel* Channel = Connection->FindActorChannelRef(Actor);
		if (Channel == nullptr)
		{
			if (IsRelevant(Actor, Connection))
			{
				OpenActorChannel(Driver, Connection, Actor);
			}
			// The spawn message has just carried the full state, so there are no changes to look
			// for until the next pass.
			continue;
		}
		const bool bIsOwner = FindOwningConnection(Actor) == Connection;
		SendPropertyChanges(Driver, Connection, Channel, Actor, NAME_None, bIsOwner);
		for (UActorComponent* Component : GetReplicatedComponents(Actor))
		{
			if (!Channel->SentComponents.Contains(Component->GetFName()))
			{
				EnsureComponentSent(Driver, Connection, Channel, Component);
			}
			else
			{
				SendPropertyChanges(Driver, Connection, Channel, Component, Component->GetFName(), bIsOwner);
			}
		}
	}
}

// Reads what WriteProperties wrote. Object may be null: the items are still read, which leaves Ar
// at whatever follows them. On failure false is returned, and the properties read before it stay
// applied.
bool FNetDriverProtocol::ReadProperties(UNetDriver* Driver, FArchive& Ar, UObject* Object, TArray<FProperty*>& OutNotifies)
{
	int32 Count = 0;
	Ar << Count;
	// The count comes from the peer and drives the loop, so it is bounded before use.
	if (Ar.IsError() || Count < 0 || Count > MaxPropertiesPerObject)
	{
		return false;
	}
	TArray<FLifetimeProperty> Lifetime;
	if (Object != nullptr)
	{
		Object->GetClass()->SetUpRuntimeReplicationData();
		Object->GetLifetimeReplicatedProps(Lifetime);
	}
	for (int32 Index = 0; Index < Count; ++Index)
	{
		FName Name;
		TArray<uint8> Value;
		Ar << Name << Value;
		if (Ar.IsError())
		{
			return false;
		}
		FProperty* Property = Object != nullptr ? Object->GetClass()->FindPropertyByName(Name) : nullptr;
		// Each value is a counted array that has already been read whole, so skipping it does not
		// upset the items after it. The CPF_Net test keeps a message from setting a property that
		// is not replicated.
		if (Property == nullptr || !Property->HasAnyPropertyFlags(CPF_Net))
		{
			// A class that differs between the two sides: skip what this side does not know.
			continue;
		}
		void* ValuePtr = Property->ContainerPtrToValuePtr<void>(Object);
		TArray<uint8> Before;
		{
			// The old value has to be taken before the read below overwrites it. It is written
			// with the same kind of archive the host used, so it can be compared byte for byte
			// with what arrived.
			FNetObjectWriter Writer(Before, Driver);
			Property->SerializeItem(Writer, ValuePtr);
		}
		FNetObjectReader Reader(Value, Driver);
		Property->SerializeItem(Reader, ValuePtr);
		if (Reader.IsError())
		{
			UE_LOG(LogNet, Warning, TEXT("Could not read the replicated property %s of %s"), *EscapeForLog(Name.ToString()), *EscapeForLog(Object->GetName()));
			return false;
		}
		bool bAlways = false;
		for (const FLifetimeProperty& Entry : Lifetime)
		{
			if (Entry.RepIndex == Property->RepIndex)
			{
				bAlways = Entry.RepNotifyCondition == REPNOTIFY_Always;
			}
		}
		// A health of 100 that arrives as 100 causes no notify unless the property asks for
		// REPNOTIFY_Always.
		if (Property->HasAnyPropertyFlags(CPF_RepNotify) && Property->RepNotifyFunc != NAME_None && (bAlways || Before != Value))
		{
			// Collected and not called here, so the callers can run the functions once the whole
			// message has been applied.
			OutNotifies.AddUnique(Property);
		}
	}
	return true;
}

void FNetDriverProtocol::CallRepNotifies(UObject* Object, const TArray<FProperty*>& Notifies)
{
	for (FProperty* Property : Notifies)
	{
		// A notify function may destroy the object, so it is checked before every call and the
		// rest are dropped.
		if (!IsValid(Object))
		{
			return;
		}
		if (UFunction* Function = Object->FindFunction(Property->RepNotifyFunc))
		{
			FFunctionParmsScope Parms(Function);
			Object->ProcessEvent(Function, Parms.Get());
		}
	}
}

// Makes or finds the component, then reads its properties. Notifies gains an entry only if the
// component has functions to run.
bool FNetDriverProtocol::ReadComponent(UNetDriver* Driver, FArchive& Ar, AActor* Actor, TArray<TPair<UObject*, TArray<FProperty*>>>& Notifies)
{
	FName Name;
	FString ClassPath;
	Ar << Name << ClassPath;
	if (Ar.IsError())
	{
		return false;
	}
	// A component the actor's own construction made is found by name and reused. Only one that is
	// missing is created.
	UActorComponent* Component = FindComponentByName(Actor, Name);
	if (Component == nullptr)
	{
		UClass* Class = StaticLoadClass(UActorComponent::StaticClass(), nullptr, *ClassPath);
		if (Class != nullptr && !Class->HasAnyClassFlags(CLASS_Abstract))
		{
			// The host's name is kept because later property messages, calls and object references
			// find the component by it.
			Component = NewObject<UActorComponent>(Actor, Class, Name);
			if (Component != nullptr)
			{
				Component->SetIsReplicated(true);
				if (Actor->IsActorInitialized() && !Component->IsRegistered())
				{
					Component->RegisterComponent();
				}
			}
		}
		else
		{
			UE_LOG(LogNet, Warning, TEXT("Replicated component class %s of %s is not known here"), *EscapeForLog(ClassPath), *EscapeForLog(Actor->GetName()));
		}
	}
	TArray<FProperty*> Props;
	// Runs even when Component is null. The next component in a spawn message starts right after
	// these properties, so they must be read past.
	if (!ReadProperties(Driver, Ar, Component, Props))
	{
		return false;
	}
	if (Component != nullptr && Props.Num() > 0)
	{
		Notifies.Add(TPair<UObject*, TArray<FProperty*>>(Component, Props));
	}
	return true;
}

// Ties the controller the host sent to this machine's first local player and to the host
// connection. Without a local player the connection is still linked.
void FNetDriverProtocol::HandleClientPlayer(UNetDriver* Driver, APlayerController* PC)
{
	UNetConnection* Connection = Driver->ServerConnection;
	UWorld* World = Driver->GetWorld();
	UGameInstance* GameInstance = World != nullptr ? World->GetGameInstance() : nullptr;
	ULocalPlayer* LocalPlayer = GameInstance != nullptr ? GameInstance->GetFirstGamePlayer() : nullptr;
	if (LocalPlayer != nullptr)
	{
		PC->SetPlayer(LocalPlayer);
	}
	PC->NetConnection = Connection;
	Connection->PlayerController = PC;
	Connection->OwningActor = PC;
	UE_LOG(LogNet, Log, TEXT("Received our player controller %s from the host"), *EscapeForLog(PC->GetName()));
}

// False is kept for a message that cannot be read. An actor that cannot be made here returns true
// with the rest unread, which is harmless because each message has a reader of its own.
bool FNetDriverProtocol::HandleSpawnActor(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader)
{
	uint32 GUID = 0;
	FString ClassPath;
	FName Name;
	bool bStartup = false;
	uint32 OwnerGUID = 0;
	FTransform Transform;
	bool bAutonomous = false;
	Reader << GUID << ClassPath << Name << bStartup << OwnerGUID << Transform << bAutonomous;
	UWorld* World = Driver->GetWorld();
	if (Reader.IsError() || GUID == 0 || World == nullptr)
	{
		return !Reader.IsError();
	}
	// A second spawn would make a second actor under the same id, so it is ignored.
	if (Connection->FindActorChannelByGUID(GUID) != nullptr)
	{
		UE_LOG(LogNet, Warning, TEXT("The host opened actor %u twice"), GUID);
		return true;
	}
	UClass* Class = StaticLoadClass(AActor::StaticClass(), nullptr, *ClassPath);
	if (Class == nullptr || Class->HasAnyClassFlags(CLASS_Abstract))
	{
		UE_LOG(LogNet, Warning, TEXT("Replicated actor class %s is not known here; %s not spawned"), *EscapeForLog(ClassPath), *EscapeForLog(Name.ToString()));
		return true;
	}
	AActor* Owner = OwnerGUID != 0 ? Driver->FindActorByNetGUID(OwnerGUID) : nullptr;
	AActor* Actor = nullptr;
	bool bDeferred = false;
	// An actor placed in the map already exists on the client once the level is loaded. It is
	// matched by name and class and reused. If none matches, the actor is spawned below.
	if (bStartup && World->PersistentLevel != nullptr)
	{
		for (AActor* Placed : World->PersistentLevel->Actors)
		{
			if (IsValid(Placed) && Placed->GetFName() == Name && Placed->IsA(Class))
			{
				Actor = Placed;
				break;
			}
		}
	}
	if (Actor == nullptr)
	{
		FActorSpawnParameters Params;
		Params.Name = Name;
		// If the name is already taken, the engine picks another instead of failing the spawn.
		Params.NameMode = ESpawnActorNameMode::Requested;
		Params.Owner = Owner;
		Params.bRemoteOwned = true;
		// Construction is held back until the properties have been read, so it finishes with the
		// host's values in place.
		Params.bDeferConstruction = true;
		Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
		Actor = World->SpawnActor(Class, &Transform, Params);
		bDeferred = true;
		if (Actor == nullptr)
		{
			UE_LOG(LogNet, Warning, TEXT("Could not spawn the replicated actor %s"), *EscapeForLog(Name.ToString()));
			return true;
		}
	}
	else
	{
		Actor->SetOwner(Owner);
		Actor->SetActorTransform(Transform);
	}
	// Roles are seen from this side: the actor here is a proxy and the authority is remote. It is
	// autonomous only for the client that owns it.
	Actor->SetRole(bAutonomous ? ROLE_AutonomousProxy : ROLE_SimulatedProxy);
	Actor->SetRemoteRoleForBackwardsCompat(ROLE_Authority);
	// Both maps are filled before any property is read, so that a reference to this actor or its
	// components within its own message resolves.
	Driver->GUIDToActor.Add(GUID, Actor);
	Driver->ActorToGUID.Add(Actor, GUID);
	UActorChannel* Channel = Connection->CreateActorChannel(Actor, GUID);
	Channel->bOpened = true;

	TArray<TPair<UObject*, TArray<FProperty*>>> Notifies;
	TArray<FProperty*> ActorNotifies;
	bool bOk = ReadProperties(Driver, Reader, Actor, ActorNotifies);
	// Done even if the properties could not be read, so the actor is not left half constructed. It
	// comes ahead of the components, so those made by construction exist for ReadComponent to
	// find.
	if (bDeferred)
	{
		Actor->FinishSpawning(Transform);
	}
	int32 NumComponents = 0;
	Reader << NumComponents;
	bOk = bOk && !Reader.IsError() && NumComponents >= 0 && NumComponents <= MaxComponentsPerActor;
	for (int32 Index = 0; bOk && Index < NumComponents; ++Index)
	{
		bOk = ReadComponent(Driver, Reader, Actor, Notifies);
	}
	if (APlayerController* PC = Cast<APlayerController>(Actor); PC != nullptr && bAutonomous)
	{
		HandleClientPlayer(Driver, PC);
	}
	if (APlayerState* PlayerState = Cast<APlayerState>(Actor))
	{
		// The player state's owner is its controller, and the link back is set here from the Owner
		// resolved above.
		if (AController* Controller = Cast<AController>(Owner))
		{
			Controller->PlayerState = PlayerState;
		}
	}
	// The notify functions come last, so they see the actor with its components, player and player
	// state in place.
	CallRepNotifies(Actor, ActorNotifies);
	for (TPair<UObject*, TArray<FProperty*>>& Entry : Notifies)
	{
		CallRepNotifies(Entry.Key, Entry.Value);
	}
	return bOk;
}

bool FNetDriverProtocol::HandleSpawnComponent(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader)
{
	uint32 GUID = 0;
	Reader << GUID;
	UActorChannel* Channel = Connection->FindActorChannelByGUID(GUID);
	AActor* Actor = Channel != nullptr ? Channel->GetActor() : nullptr;
	// A component for an actor this side no longer has is passed over. Only unreadable bytes count
	// as an error.
	if (Reader.IsError() || !IsValid(Actor))
	{
		return !Reader.IsError();
	}
	TArray<TPair<UObject*, TArray<FProperty*>>> Notifies;
	const bool bOk = ReadComponent(Driver, Reader, Actor, Notifies);
	for (TPair<UObject*, TArray<FProperty*>>& Entry : Notifies)
	{
		CallRepNotifies(Entry.Key, Entry.Value);
	}
	return bOk;
}

bool FNetDriverProtocol::HandleProperties(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader)
{
	uint32 GUID = 0;
	FName SubobjectName;
	Reader << GUID << SubobjectName;
	UActorChannel* Channel = Connection->FindActorChannelByGUID(GUID);
	AActor* Actor = Channel != nullptr ? Channel->GetActor() : nullptr;
	if (Reader.IsError() || !IsValid(Actor))
	{
		return !Reader.IsError();
	}
	UObject* Target = SubobjectName == NAME_None ? (UObject*)Actor : (UObject*)FindComponentByName(Actor, SubobjectName);
	TArray<FProperty*> Notifies;
	// If the component is not known here, Target is null and the properties are read without
	// effect, so a malformed message is still noticed.
	const bool bOk = ReadProperties(Driver, Reader, Target, Notifies);
	if (Target != nullptr)
	{
		CallRepNotifies(Target, Notifies);
	}
	return bOk;
}

bool FNetDriverProtocol::HandleDestroyActor(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader)
{
	uint32 GUID = 0;
	Reader << GUID;
	if (Reader.IsError())
	{
		return false;
	}
	UActorChannel* Channel = Connection->FindActorChannelByGUID(GUID);
	// The actor is taken from the channel before the channel is closed, since the steps below
	// still need it.
	AActor* Actor = Channel != nullptr ? Channel->GetActor() : nullptr;
	if (Channel != nullptr)
	{
		Connection->CloseActorChannel(Channel);
	}
	if (Actor != nullptr)
	{
		// Undoes the two entries HandleSpawnActor added, so the id no longer resolves to this
		// actor.
		Driver->GUIDToActor.Remove(GUID);
		Driver->ActorToGUID.Remove(Actor);
		if (IsValid(Actor) && !Actor->IsActorBeingDestroyed() && Driver->GetWorld() != nullptr)
		{
			// True forces the destruction. Without it the world refuses to destroy an actor over
			// which this side has no authority.
			Driver->GetWorld()->DestroyActor(Actor, true);
		}
	}
	return true;
}
