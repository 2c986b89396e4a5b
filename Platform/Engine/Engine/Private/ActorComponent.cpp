/*
 * Takes a component through its life and ties it to the actor it sits in. PostInitProperties adds
 * it to the owner's list, RegisterComponent brings it as far as the owner has got, and
 * DestroyComponent undoes this in reverse order. The state flags change before the hook they guard
 * is called, so a nested call returns early. Owner, world and roles are looked up through the
 * outers on each call, not stored.
 */
#include "Components/ActorComponent.h"
#include "Components/SceneComponent.h"
#include "Engine/EngineNetHooks.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"

AActor* UActorComponent::GetOwner() const
{
	// GetTypedOuter<AActor>(), with the outers' class chains walked here rather than through a
	// call per outer and per class: components are asked for their owner all the time.
	const UStruct* const ActorClass = AActor::StaticClass();
	for (UObject* Outer = GetOuter(); Outer != nullptr; Outer = Outer->GetOuter())
	{
		for (const UStruct* Struct = Outer->GetClass(); Struct != nullptr; Struct = Struct->GetSuperStruct())
		{
			if (Struct == ActorClass)
			{
				// The nearest actor wins, so a component nested inside another component still
				// finds the actor around both.
				return static_cast<AActor*>(Outer);
			}
		}
	}
	return nullptr;
}

UWorld* UActorComponent::GetWorld() const
{
	AActor* Owner = GetOwner();
	return Owner ? Owner->GetWorld() : nullptr;
}

void UActorComponent::PostInitProperties()
{
	Super::PostInitProperties();
	// Templates only supply default values and must not show up in an actor's component list.
	if (!IsTemplate())
	{
		if (AActor* Owner = GetOwner())
		{
			Owner->AddOwnedComponent(this);
		}
	}
}

void UActorComponent::RegisterComponent()
{
	if (bRegistered || bIsBeingDestroyed)
	{
		return;
	}
	AActor* Owner = GetOwner();
	// Registering too early does nothing and sets no flag, so the call can be repeated once the
	// owner is in a world.
	if (Owner == nullptr || Owner->GetWorld() == nullptr)
	{
		return;
	}
	bRegistered = true;
	OnRegister();
	// A component added to a running actor catches up here: first initialization, then play.
	if (!bInitialized && (bWantsInitializeComponent || Owner->IsActorInitialized()))
	{
		bInitialized = true;
		InitializeComponent();
	}
	if (Owner->HasActorBegunPlay() && !bHasBegunPlay)
	{
		DispatchBeginPlay();
	}
}

void UActorComponent::UnregisterComponent()
{
	if (!bRegistered)
	{
		return;
	}
	bRegistered = false;
	OnUnregister();
}

void UActorComponent::DestroyComponent(bool bPromoteChildren)
{
	(void)bPromoteChildren;
	if (bIsBeingDestroyed)
	{
		return;
	}
	// Set first, so that hooks called below can neither destroy the component again nor register
	// it.
	bIsBeingDestroyed = true;
	DispatchEndPlay(EEndPlayReason::Destroyed);
	if (bInitialized)
	{
		bInitialized = false;
		UninitializeComponent();
	}
	UnregisterComponent();
	// The owner has to let go before the object is torn down, or its lists would keep a pointer to
	// it.
	if (AActor* Owner = GetOwner())
	{
		Owner->RemoveOwnedComponent(this);
	}
	ConditionalBeginDestroy();
}

void UActorComponent::OnRegister()
{
}

void UActorComponent::OnUnregister()
{
}

void UActorComponent::BeginPlay()
{
}

void UActorComponent::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	(void)EndPlayReason;
}

void UActorComponent::DispatchBeginPlay()
{
	if (bHasBegunPlay || !bRegistered)
	{
		return;
	}
	bHasBegunPlay = true;
	BeginPlay();
}

void UActorComponent::DispatchEndPlay(EEndPlayReason::Type Reason)
{
	if (!bHasBegunPlay)
	{
		return;
	}
	bHasBegunPlay = false;
	EndPlay(Reason);
}

ENetRole UActorComponent::GetOwnerRole() const
{
	AActor* Owner = GetOwner();
	// Without an owner the component acts as authority, which makes IsNetSimulating false.
	return Owner ? Owner->GetLocalRole() : ROLE_Authority;
}

bool UActorComponent::IsNetSimulating() const
{
	return GetIsReplicated() && GetOwnerRole() != ROLE_Authority;
}

ENetMode UActorComponent::GetNetMode() const
{
	AActor* Owner = GetOwner();
	return Owner ? Owner->GetNetMode() : NM_Standalone;
}

int32 UActorComponent::GetFunctionCallspace(UFunction* Function, FFrame* Stack)
{
	return FEngineNetHooks::FunctionCallspaceOf(this, Function, Stack);
}

bool UActorComponent::CallRemoteFunction(UFunction* Function, void* Parms, FOutParmRec* OutParms, FFrame* Stack)
{
	return FEngineNetHooks::CallRemoteFunctionOf(this, Function, Parms, OutParms, Stack);
}
