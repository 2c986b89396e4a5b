#include "Engine/NetDriver.h"

#include "Components/ActorComponent.h"
#include "Engine/ActorChannel.h"
#include "Engine/Engine.h"
#include "Engine/EngineLogs.h"
#include "Engine/GameInstance.h"
#include "Engine/Level.h"
#include "Engine/LocalPlayer.h"
#include "Engine/NetConnection.h"
#include "Engine/PendingNetGame.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/Controller.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/PlayerState.h"
#include "HAL/PlatformTime.h"
#include "Misc/ProcessContext.h"
#include "NetProtocol.h"
#include "UObject/CoreNet.h"
#include "UObject/UnrealType.h"

using namespace UE::Net::Private;

namespace
{
	/** Every live driver of the process (a clean exit shuts them all down). */
	struct FLiveNetDrivers
	{
		TArray<TWeakObjectPtr<UNetDriver>> Drivers;
	};

	FLiveNetDrivers& LiveDrivers() { return FProcessContext::Current().GetState<FLiveNetDrivers>(); }

	/** The connection that owns an actor: its owner chain's player controller's connection. */
	UNetConnection* FindOwningConnection(const AActor* Actor)
	{
		int32 Depth = 0;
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

	TArray<uint8> BeginMessage(ENetMessage Type)
	{
		TArray<uint8> Bytes;
		Bytes.Add((uint8)Type);
		return Bytes;
	}

	/** Whether a property goes to this connection now. */
	bool ShouldSendProperty(ELifetimeCondition Condition, bool bInitial, bool bIsOwner)
	{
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

	FProperty* FindReplicatedProperty(const UClass* Class, int32 RepIndex)
	{
		const TArray<FRepRecord>& Reps = Class->GetClassReps();
		return Reps.IsValidIndex(RepIndex) ? Reps[RepIndex].Property : nullptr;
	}
}

/** The game protocol, kept out of the header: hand-shake, replication and remote calls. */
struct FNetDriverProtocol
{
	using FDeferredNetFailure = FNetDriverDeferredFailure;

	// -- sending -------------------------------------------------------------------------------------

	static void SendFailure(UNetConnection* Connection, const FString& Error)
	{
		TArray<uint8> Bytes = BeginMessage(ENetMessage::Failure);
		FMemoryWriter Writer(Bytes, true, true);
		FString Text = Error;
		Writer << Text;
		Connection->SendMessage(MoveTemp(Bytes));
	}

	/** Serializes the properties of Object that go to Connection; updates what was sent. Returns how many were written. */
	static int32 WriteProperties(UNetDriver* Driver, FArchive& Ar, UObject* Object, TArray<TArray<uint8>>& Sent, bool bInitial, bool bIsOwner)
	{
		const UClass* Class = Object->GetClass();
		Class->SetUpRuntimeReplicationData();
		TArray<FLifetimeProperty> Lifetime;
		Object->GetLifetimeReplicatedProps(Lifetime);
		const int32 NumReps = Class->GetClassReps().Num();
		if (Sent.Num() < NumReps)
		{
			Sent.SetNum(NumReps);
		}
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
			if (!bInitial && Sent[Entry.RepIndex] == Value)
			{
				continue;
			}
			Sent[Entry.RepIndex] = Value;
			Changed.Add(TPair<int32, TArray<uint8>>(Entry.RepIndex, MoveTemp(Value)));
		}
		int32 Count = Changed.Num();
		Ar << Count;
		for (TPair<int32, TArray<uint8>>& Item : Changed)
		{
			FName Name = FindReplicatedProperty(Class, Item.Key)->GetFName();
			Ar << Name << Item.Value;
		}
		return Count;
	}

	static TArray<UActorComponent*> GetReplicatedComponents(AActor* Actor)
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

	static bool IsRelevant(AActor* Actor, UNetConnection* Connection)
	{
		if (Actor->IsA<APlayerController>() || Actor->bOnlyRelevantToOwner)
		{
			return FindOwningConnection(Actor) == Connection;
		}
		return true;
	}

	static void WriteComponentSpawn(UNetDriver* Driver, FArchive& Ar, UActorChannel* Channel, UActorComponent* Component, bool bIsOwner)
	{
		FName Name = Component->GetFName();
		FString ClassPath = Component->GetClass()->GetPathName();
		Ar << Name << ClassPath;
		WriteProperties(Driver, Ar, Component, Channel->SentState.FindOrAdd(Name), true, bIsOwner);
		Channel->SentComponents.AddUnique(Name);
	}

	/** Host: sends the actor to the connection (its owner first, when that is sent there too). */
	static UActorChannel* OpenActorChannel(UNetDriver* Driver, UNetConnection* Connection, AActor* Actor, int32 Depth = 0)
	{
		if (UActorChannel* Existing = Connection->FindActorChannelRef(Actor))
		{
			return Existing;
		}
		uint32 OwnerGUID = 0;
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
		const bool bIsOwner = FindOwningConnection(Actor) == Connection;

		TArray<uint8> Bytes = BeginMessage(ENetMessage::SpawnActor);
		FNetObjectWriter Writer(Bytes, Driver);
		uint32 GUIDValue = GUID;
		FString ClassPath = Actor->GetClass()->GetPathName();
		FName Name = Actor->GetFName();
		bool bStartup = Actor->IsNetStartupActor();
		FTransform Transform = Actor->GetActorTransform();
		bool bAutonomous = bIsOwner;
		Writer << GUIDValue << ClassPath << Name << bStartup << OwnerGUID << Transform << bAutonomous;
		WriteProperties(Driver, Writer, Actor, Channel->SentState.FindOrAdd(NAME_None), true, bIsOwner);
		TArray<UActorComponent*> Components = GetReplicatedComponents(Actor);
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

	/** Host: announces a replicated component the client has not seen yet. */
	static void EnsureComponentSent(UNetDriver* Driver, UNetConnection* Connection, UActorChannel* Channel, UActorComponent* Component)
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

	static void SendPropertyChanges(UNetDriver* Driver, UNetConnection* Connection, UActorChannel* Channel, UObject* Object, FName SubobjectName, bool bIsOwner)
	{
		TArray<uint8> Bytes = BeginMessage(ENetMessage::Properties);
		FNetObjectWriter Writer(Bytes, Driver);
		uint32 GUID = Channel->ActorNetGUID;
		Writer << GUID << SubobjectName;
		if (WriteProperties(Driver, Writer, Object, Channel->SentState.FindOrAdd(SubobjectName), false, bIsOwner) > 0)
		{
			Connection->SendMessage(MoveTemp(Bytes), Channel);
		}
	}

	static void ReplicateActors(UNetDriver* Driver, UNetConnection* Connection)
	{
		UWorld* World = Driver->GetWorld();
		if (World == nullptr || World->PersistentLevel == nullptr)
		{
			return;
		}
		const TArray<AActor*> Actors = World->PersistentLevel->Actors;
		for (AActor* Actor : Actors)
		{
			if (!IsValid(Actor) || !Actor->GetIsReplicated() || Actor->IsActorBeingDestroyed() || !Actor->HasAuthority())
			{
				continue;
			}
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

	// -- receiving -------------------------------------------------------------------------------------

	/** Reads a property block into Object; collects the RepNotify functions to call. False on malformed input. */
	static bool ReadProperties(UNetDriver* Driver, FArchive& Ar, UObject* Object, TArray<FProperty*>& OutNotifies)
	{
		int32 Count = 0;
		Ar << Count;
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
			if (Property == nullptr || !Property->HasAnyPropertyFlags(CPF_Net))
			{
				// A class that differs between the two sides: skip what this side does not know.
				continue;
			}
			void* ValuePtr = Property->ContainerPtrToValuePtr<void>(Object);
			TArray<uint8> Before;
			{
				FNetObjectWriter Writer(Before, Driver);
				Property->SerializeItem(Writer, ValuePtr);
			}
			FNetObjectReader Reader(Value, Driver);
			Property->SerializeItem(Reader, ValuePtr);
			if (Reader.IsError())
			{
				UE_LOG(LogNet, Warning, TEXT("Could not read the replicated property %s of %s"), *Name.ToString(), *Object->GetName());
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
			if (Property->HasAnyPropertyFlags(CPF_RepNotify) && Property->RepNotifyFunc != NAME_None && (bAlways || Before != Value))
			{
				OutNotifies.AddUnique(Property);
			}
		}
		return true;
	}

	static void CallRepNotifies(UObject* Object, const TArray<FProperty*>& Notifies)
	{
		for (FProperty* Property : Notifies)
		{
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

	/** Reads one component of a spawn (name, class, properties) and finds or makes it on the actor. */
	static bool ReadComponent(UNetDriver* Driver, FArchive& Ar, AActor* Actor, TArray<TPair<UObject*, TArray<FProperty*>>>& Notifies)
	{
		FName Name;
		FString ClassPath;
		Ar << Name << ClassPath;
		if (Ar.IsError())
		{
			return false;
		}
		UActorComponent* Component = FindComponentByName(Actor, Name);
		if (Component == nullptr)
		{
			UClass* Class = StaticLoadClass(UActorComponent::StaticClass(), nullptr, *ClassPath);
			if (Class != nullptr && !Class->HasAnyClassFlags(CLASS_Abstract))
			{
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
				UE_LOG(LogNet, Warning, TEXT("Replicated component class %s of %s is not known here"), *ClassPath, *Actor->GetName());
			}
		}
		TArray<FProperty*> Props;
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

	/** Client: its own player controller arrived: it plays it through the first local player. */
	static void HandleClientPlayer(UNetDriver* Driver, APlayerController* PC)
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
		UE_LOG(LogNet, Log, TEXT("Received our player controller %s from the host"), *PC->GetName());
	}

	static bool HandleSpawnActor(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader)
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
		if (Connection->FindActorChannelByGUID(GUID) != nullptr)
		{
			UE_LOG(LogNet, Warning, TEXT("The host opened actor %u twice"), GUID);
			return true;
		}
		UClass* Class = StaticLoadClass(AActor::StaticClass(), nullptr, *ClassPath);
		if (Class == nullptr || Class->HasAnyClassFlags(CLASS_Abstract))
		{
			UE_LOG(LogNet, Warning, TEXT("Replicated actor class %s is not known here; %s not spawned"), *ClassPath, *Name.ToString());
			return true;
		}
		AActor* Owner = OwnerGUID != 0 ? Driver->FindActorByNetGUID(OwnerGUID) : nullptr;
		AActor* Actor = nullptr;
		bool bDeferred = false;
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
			Params.NameMode = ESpawnActorNameMode::Requested;
			Params.Owner = Owner;
			Params.bRemoteOwned = true;
			Params.bDeferConstruction = true;
			Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
			Actor = World->SpawnActor(Class, &Transform, Params);
			bDeferred = true;
			if (Actor == nullptr)
			{
				UE_LOG(LogNet, Warning, TEXT("Could not spawn the replicated actor %s"), *Name.ToString());
				return true;
			}
		}
		else
		{
			Actor->SetOwner(Owner);
			Actor->SetActorTransform(Transform);
		}
		Actor->SetRole(bAutonomous ? ROLE_AutonomousProxy : ROLE_SimulatedProxy);
		Actor->SetRemoteRoleForBackwardsCompat(ROLE_Authority);
		Driver->GUIDToActor.Add(GUID, Actor);
		Driver->ActorToGUID.Add(Actor, GUID);
		UActorChannel* Channel = Connection->CreateActorChannel(Actor, GUID);
		Channel->bOpened = true;

		TArray<TPair<UObject*, TArray<FProperty*>>> Notifies;
		TArray<FProperty*> ActorNotifies;
		bool bOk = ReadProperties(Driver, Reader, Actor, ActorNotifies);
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
			if (AController* Controller = Cast<AController>(Owner))
			{
				Controller->PlayerState = PlayerState;
			}
		}
		CallRepNotifies(Actor, ActorNotifies);
		for (TPair<UObject*, TArray<FProperty*>>& Entry : Notifies)
		{
			CallRepNotifies(Entry.Key, Entry.Value);
		}
		return bOk;
	}

	static bool HandleSpawnComponent(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader)
	{
		uint32 GUID = 0;
		Reader << GUID;
		UActorChannel* Channel = Connection->FindActorChannelByGUID(GUID);
		AActor* Actor = Channel != nullptr ? Channel->GetActor() : nullptr;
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

	static bool HandleProperties(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader)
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
		const bool bOk = ReadProperties(Driver, Reader, Target, Notifies);
		if (Target != nullptr)
		{
			CallRepNotifies(Target, Notifies);
		}
		return bOk;
	}

	static bool HandleDestroyActor(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader)
	{
		uint32 GUID = 0;
		Reader << GUID;
		if (Reader.IsError())
		{
			return false;
		}
		UActorChannel* Channel = Connection->FindActorChannelByGUID(GUID);
		AActor* Actor = Channel != nullptr ? Channel->GetActor() : nullptr;
		if (Channel != nullptr)
		{
			Connection->CloseActorChannel(Channel);
		}
		if (Actor != nullptr)
		{
			Driver->GUIDToActor.Remove(GUID);
			Driver->ActorToGUID.Remove(Actor);
			if (IsValid(Actor) && !Actor->IsActorBeingDestroyed() && Driver->GetWorld() != nullptr)
			{
				Driver->GetWorld()->DestroyActor(Actor, true);
			}
		}
		return true;
	}

	static bool HandleRemoteCall(UNetDriver* Driver, UNetConnection* Connection, FNetObjectReader& Reader)
	{
		uint32 GUID = 0;
		FName SubobjectName;
		FName FunctionName;
		TArray<uint8> ParmBytes;
		Reader << GUID << SubobjectName << FunctionName << ParmBytes;
		if (Reader.IsError())
		{
			return false;
		}
		UActorChannel* Channel = Connection->FindActorChannelByGUID(GUID);
		AActor* Actor = Channel != nullptr ? Channel->GetActor() : nullptr;
		if (!IsValid(Actor) || Actor->IsActorBeingDestroyed())
		{
			UE_LOG(LogNet, Verbose, TEXT("Dropped the remote call %s: its actor %u is gone"), *FunctionName.ToString(), GUID);
			return true;
		}
		UObject* Target = SubobjectName == NAME_None ? (UObject*)Actor : (UObject*)FindComponentByName(Actor, SubobjectName);
		UFunction* Function = Target != nullptr ? Target->FindFunction(FunctionName) : nullptr;
		if (Function == nullptr || !Function->HasAnyFunctionFlags(FUNC_Net))
		{
			UE_LOG(LogNet, Warning, TEXT("Dropped the remote call %s on %s: no such remote function"), *FunctionName.ToString(), *Actor->GetName());
			return true;
		}
		const bool bServer = Driver->IsServer();
		if (bServer ? !Function->HasAnyFunctionFlags(FUNC_NetServer) : !Function->HasAnyFunctionFlags(FUNC_NetClient | FUNC_NetMulticast))
		{
			UE_LOG(LogNet, Warning, TEXT("Dropped the remote call %s on %s: it does not run on this side"), *FunctionName.ToString(), *Target->GetName());
			return true;
		}
		if (bServer && FindOwningConnection(Actor) != Connection)
		{
			UE_LOG(LogNet, Warning, TEXT("Rejected RPC function due to access rights. Object: %s, Function: %s"), *Target->GetPathName(), *FunctionName.ToString());
			return true;
		}
		FFunctionParmsScope Parms(Function);
		FNetObjectReader ParmReader(ParmBytes, Driver);
		if (!Function->SerializeParms(ParmReader, Parms.Get()) || ParmReader.IsError())
		{
			UE_LOG(LogNet, Error, TEXT("Could not read the parameters of the remote call %s on %s"), *FunctionName.ToString(), *Target->GetName());
			return false;
		}
		RPC_ResetLastFailedReason();
		Function->Invoke(Target, Parms.Get());
		if (const TCHAR* Failed = RPC_GetLastFailedReason())
		{
			UE_LOG(LogNet, Error, TEXT("ReceivedRPC: RPC_GetLastFailedReason: %s"), Failed);
			RPC_ResetLastFailedReason();
			if (bServer)
			{
				UE_LOG(LogNet, Warning, TEXT("Closing %s: a remote call failed its validation"), *Connection->LowLevelDescribe());
				Connection->Close();
			}
		}
		return true;
	}

	// -- the hand-shake ---------------------------------------------------------------------------------

	static void HandleHello(UNetDriver* Driver, UNetConnection* Connection, FArchive& Reader)
	{
		uint32 Magic = 0;
		uint32 Version = 0;
		FUniqueNetIdRepl UniqueId;
		FString Options;
		Reader << Magic << Version;
		if (Reader.IsError() || Magic != ProtocolMagic || Version != ProtocolVersion)
		{
			UE_LOG(LogNet, Warning, TEXT("Refused %s: not a game client of this version"), *Connection->LowLevelDescribe());
			SendFailure(Connection, TEXT("Incompatible game version"));
			Connection->Close();
			return;
		}
		Reader << UniqueId;
		Reader << Options;
		if (Reader.IsError() || Options.Len() > MaxOptionsLength || Connection->bWelcomed)
		{
			UE_LOG(LogNet, Warning, TEXT("Refused %s: malformed hello"), *Connection->LowLevelDescribe());
			Connection->Close();
			return;
		}
		Connection->PlayerId = UniqueId;
		UWorld* World = Driver->GetWorld();
		Connection->URL = World != nullptr ? World->URL : FURL();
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
			GameMode->PreLogin(Options, Connection->LowLevelGetRemoteAddress(true), UniqueId, Error);
		}
		if (!Error.IsEmpty())
		{
			UE_LOG(LogNet, Log, TEXT("PreLogin failure: %s (%s)"), *Error, *Connection->LowLevelDescribe());
			SendFailure(Connection, Error);
			Connection->Close();
			return;
		}
		TArray<uint8> Bytes = BeginMessage(ENetMessage::Welcome);
		FMemoryWriter Writer(Bytes, true, true);
		FString Map = World->URL.Map;
		FString GameModeClass = GameMode->GetClass()->GetPathName();
		Writer << Map << GameModeClass;
		Connection->bWelcomed = true;
		Connection->SendMessage(MoveTemp(Bytes));
		UE_LOG(LogNet, Log, TEXT("Welcomed %s (%s) to %s"), *Connection->LowLevelDescribe(), *UniqueId.ToString(), *Map);
	}

	static void HandleJoin(UNetDriver* Driver, UNetConnection* Connection)
	{
		UWorld* World = Driver->GetWorld();
		if (!Connection->bWelcomed || Connection->bJoined || World == nullptr)
		{
			return;
		}
		FString Error;
		APlayerController* PC = World->SpawnPlayActor(Connection, ROLE_AutonomousProxy, Connection->URL, Connection->PlayerId, Error, 0);
		if (Connection->GetConnectionState() == USOCK_Closed)
		{
			return;
		}
		if (PC == nullptr)
		{
			UE_LOG(LogNet, Log, TEXT("Join failure: %s (%s)"), *Error, *Connection->LowLevelDescribe());
			SendFailure(Connection, Error.IsEmpty() ? FString(TEXT("Login failed")) : Error);
			Connection->Close();
			return;
		}
		PC->NetConnection = Connection;
		Connection->PlayerController = PC;
		Connection->OwningActor = PC;
		Connection->bJoined = true;
		Connection->SetConnectionState(USOCK_Open);
		UE_LOG(LogNet, Log, TEXT("Join succeeded: %s"), *Connection->LowLevelDescribe());
	}

	static void HandleWelcome(UNetDriver* Driver, UNetConnection* Connection, FArchive& Reader)
	{
		FString Map;
		FString GameModeClass;
		Reader << Map << GameModeClass;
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
		UE_LOG(LogNet, Log, TEXT("The host welcomed us to %s"), *Map);
	}

	static void HandleFailure(UNetDriver* Driver, UNetConnection* Connection, FArchive& Reader)
	{
		FString Error;
		Reader << Error;
		if (Reader.IsError() || Error.Len() > MaxErrorTextLength)
		{
			Error = TEXT("The host refused the connection");
		}
		if (UPendingNetGame* Pending = Driver->PendingNetGame)
		{
			// The engine raises PendingConnectionFailure with the text in its travel phase.
			UE_LOG(LogNet, Log, TEXT("The host refused us: %s"), *Error);
			Connection->bFailureReported = true;
			Pending->ConnectionError = Error;
			Connection->Close();
			return;
		}
		// The host's last word; the connection loss follows as the connection closes (here, or as the driver is shut down).
		Connection->bReceivedHostClose = true;
		++Driver->FailureDepth;
		if (GEngine)
		{
			GEngine->BroadcastNetworkFailure(Driver->GetWorld(), Driver, ENetworkFailure::FailureReceived, Error);
		}
		--Driver->FailureDepth;
		Connection->Close();
		FlushDeferredFailures(Driver);
	}

	static void HandleMessage(UNetDriver* Driver, UNetConnection* Connection, const TArray<uint8>& Message)
	{
		if (Message.Num() == 0)
		{
			return;
		}
		const ENetMessage Type = (ENetMessage)Message[0];
		FNetObjectReader Reader(Message, Driver);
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
			bOk = (!bServer || Connection->bJoined) && HandleRemoteCall(Driver, Connection, Reader);
			break;
		default:
			bOk = false;
			break;
		}
		if (!bOk && Connection->GetConnectionState() != USOCK_Closed)
		{
			UE_LOG(LogNet, Warning, TEXT("Closing %s: malformed message of type %d"), *Connection->LowLevelDescribe(), (int32)Type);
			Connection->Close();
		}
	}

	// -- connection life --------------------------------------------------------------------------------

	static void FlushDeferredFailures(UNetDriver* Driver);

	/**
	 * Raises a failure. A failure raised while another is being handled (its handler shut the driver
	 * down, which closed the connection) waits until that one is done, so every listener sees them in order.
	 */
	static void ReportFailure(UNetDriver* Driver, ENetworkFailure::Type Type, const FString& Error, UWorld* InWorld = nullptr)
	{
		if (GEngine == nullptr)
		{
			return;
		}
		UWorld* World = InWorld != nullptr ? InWorld : Driver->GetWorld();
		if (Driver->FailureDepth > 0)
		{
			Driver->DeferredFailures.Add(FDeferredNetFailure{ (int32)Type, Error, World });
			return;
		}
		++Driver->FailureDepth;
		GEngine->BroadcastNetworkFailure(World, Driver, Type, Error);
		--Driver->FailureDepth;
		FlushDeferredFailures(Driver);
	}

	static void FlushDeferredFailuresImpl(UNetDriver* Driver)
	{
		if (Driver->FailureDepth > 0 || Driver->DeferredFailures.IsEmpty())
		{
			return;
		}
		TArray<FDeferredNetFailure> Deferred = MoveTemp(Driver->DeferredFailures);
		Driver->DeferredFailures.Reset();
		for (const FDeferredNetFailure& Failure : Deferred)
		{
			ReportFailure(Driver, (ENetworkFailure::Type)Failure.Type, Failure.Error, Failure.World);
		}
	}

	static void ReceiveConnection(UNetDriver* Driver, UNetConnection* Connection)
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
			Connection->LastReceiveTime = Now;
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
		const ENetTransportState Transport = Connection->LowLevelGetTransportState();
		if (Transport == ENetTransportState::ClosedByPeer || Transport == ENetTransportState::ClosedLocally)
		{
			UE_LOG(LogNet, Log, TEXT("%s was closed by the other side"), *Connection->LowLevelDescribe());
			Connection->Close();
			return;
		}
		const double LastHeard = FMath::Max(Connection->LastReceiveTime, Connection->LowLevelGetLastReceiveTime());
		const bool bEstablished = Transport == ENetTransportState::Open && (Connection->bWelcomed || Driver->IsServer());
		const double Threshold = bEstablished ? Driver->ConnectionTimeout : Driver->InitialConnectTimeout;
		const double Elapsed = Now - LastHeard;
		if (Threshold > 0.0 && Elapsed > Threshold)
		{
			const FString Error = FString::Printf(TEXT("UNetConnection::Tick: Connection TIMED OUT. Closing connection.. Elapsed: %.2f, Threshold: %.2f, %s"),
				Elapsed, Threshold, *Connection->LowLevelDescribe());
			UE_LOG(LogNet, Warning, TEXT("%s"), *Error);
			Connection->bFailureReported = true;
			Connection->Close();
			ReportFailure(Driver, ENetworkFailure::ConnectionTimeout, Error);
		}
	}

	/** A connection was closed (here or by the peer): the host logs its player out; a client reports the loss. */
	static void OnConnectionClosed(UNetDriver* Driver, UNetConnection* Connection)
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
			if (IsValid(PC) && World != nullptr && !World->IsTearingDown() && !PC->IsActorBeingDestroyed())
			{
				UE_LOG(LogNet, Log, TEXT("Player of %s left; destroying %s"), *Connection->LowLevelDescribe(), *PC->GetName());
				// Destroying the controller lets its pawn go first, then logs the player out.
				World->DestroyActor(PC);
			}
			if (IsValid(PC))
			{
				PC->NetConnection = nullptr;
				if (PC->Player == Connection)
				{
					PC->Player = nullptr;
				}
			}
			Connection->PlayerController = nullptr;
			Connection->OwningActor = nullptr;
			Connection->bPendingDestroy = true;
			return;
		}
		if (Connection == Driver->ServerConnection && !Connection->bFailureReported && (!Driver->bShutDown || Connection->bReceivedHostClose))
		{
			Connection->bFailureReported = true;
			if (Driver->PendingNetGame == nullptr || Connection->bReceivedHostClose)
			{
				ReportFailure(Driver, ENetworkFailure::ConnectionLost, ConnectionLostText());
			}
			else if (Driver->PendingNetGame->ConnectionError.IsEmpty())
			{
				Driver->PendingNetGame->ConnectionError = ConnectionLostText();
			}
		}
	}

	static void SendKeepAlives(UNetDriver* Driver, UNetConnection* Connection)
	{
		if (Connection->GetConnectionState() == USOCK_Closed || Connection->LowLevelGetTransportState() != ENetTransportState::Open)
		{
			return;
		}
		if (FPlatformTime::Seconds() - Connection->LastSendTime >= Driver->KeepAliveTime)
		{
			Connection->SendMessage(BeginMessage(ENetMessage::KeepAlive));
		}
	}

	static void SendHelloIfReady(UNetDriver* Driver)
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
		Writer << Magic << Version << UniqueId << Options;
		Connection->SendMessage(MoveTemp(Bytes));
		UE_LOG(LogNet, Log, TEXT("Connected to %s; sent our hello (%s)"), *Connection->LowLevelGetRemoteAddress(true), *UniqueId.ToString());
	}
};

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

void UNetDriver::Shutdown()
{
	if (bShutDown)
	{
		return;
	}
	bShutDown = true;
	if (IsServer())
	{
		const TArray<UNetConnection*> Connections = ClientConnections;
		for (UNetConnection* Connection : Connections)
		{
			if (Connection != nullptr && Connection->GetConnectionState() != USOCK_Closed)
			{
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
		while (UNetConnection* Accepted = LowLevelAcceptConnection())
		{
			AddClientConnection(Accepted);
		}
		const TArray<UNetConnection*> Connections = ClientConnections;
		for (UNetConnection* Connection : Connections)
		{
			if (!IsNetResourceValid())
			{
				return;
			}
			FNetDriverProtocol::ReceiveConnection(this, Connection);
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
			if (Connection->bJoined && Connection->GetConnectionState() == USOCK_Open)
			{
				FNetDriverProtocol::ReplicateActors(this, Connection);
			}
			FNetDriverProtocol::SendKeepAlives(this, Connection);
		}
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
	GUIDToActor.Remove(GUID);
	ActorToGUID.Remove(Actor);
}

// -- remote calls ---------------------------------------------------------------------------------------

bool UNetDriver::SendRemoteFunction(UNetConnection* Connection, UObject* Object, UFunction* Function, void* Parameters)
{
	AActor* Actor = ActorOf(Object);
	if (Connection == nullptr || Actor == nullptr || Function == nullptr || Connection->GetConnectionState() == USOCK_Closed)
	{
		return false;
	}
	UActorChannel* Channel = Connection->FindActorChannelRef(Actor);
	if (IsServer())
	{
		if (!Actor->GetIsReplicated())
		{
			UE_LOG(LogNet, Warning, TEXT("%s is not replicated; remote call %s not sent"), *Actor->GetName(), *Function->GetName());
			return false;
		}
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
			FNetDriverProtocol::EnsureComponentSent(this, Connection, Channel, Component);
		}
	}
	if (Channel == nullptr)
	{
		UE_LOG(LogNet, Warning, TEXT("%s has no channel on %s; remote call %s not sent"), *Actor->GetName(), *Connection->LowLevelDescribe(), *Function->GetName());
		return false;
	}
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
	FName SubobjectName = Object == Actor ? FName() : Object->GetFName();
	FName FunctionName = Function->GetFName();
	Writer << GUID << SubobjectName << FunctionName << ParmBytes;
	return Connection->SendMessage(MoveTemp(Bytes), Channel);
}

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
		if (!IsServer())
		{
			return;
		}
		for (UNetConnection* Connection : ClientConnections)
		{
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

void UNetDriver::SendJoin()
{
	if (ServerConnection == nullptr || ServerConnection->GetConnectionState() == USOCK_Closed)
	{
		return;
	}
	ServerConnection->SendMessage(BeginMessage(ENetMessage::Join));
	UE_LOG(LogNet, Log, TEXT("The host's map %s loaded; sent our join"), World != nullptr ? *World->URL.Map : TEXT("?"));
}

void FNetDriverProtocol::FlushDeferredFailures(UNetDriver* Driver)
{
	FlushDeferredFailuresImpl(Driver);
}
