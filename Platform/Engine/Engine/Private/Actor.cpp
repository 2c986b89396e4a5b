/*
 * Runs an actor's life from spawn to destruction and keeps its root component, owner chain and
 * component lists. PostSpawnInitialize sets roles, owner and transform; FinishSpawning then
 * registers and initializes the components, and begins play if the world already has. The
 * transform calls forward to RootComponent, and fail or give identity when there is none. Loops
 * that run a component's lifecycle calls work on a copy of OwnedComponents, because those calls
 * can add or remove components. Questions about connection and player climb the Owner chain, and
 * remote calls go through FEngineNetHooks.
 */
#include "GameFramework/Actor.h"
#include "Components/ActorComponent.h"
#include "Components/SceneComponent.h"
#include "Engine/EngineNetHooks.h"
#include "Engine/GameInstance.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "GameFramework/Controller.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/PlayerController.h"

AActor::AActor()
{
	// Gives the actor a transform from the start; a subclass can pick another root through
	// SetRootComponent.
	RootComponent = CreateDefaultSubobject<USceneComponent>(TEXT("DefaultSceneRoot"));
}

// -- world ------------------------------------------------------------------------------------

UWorld* AActor::GetWorld() const
{
	// The world is reached through the outer level, so an actor outside any level has no world.
	ULevel* Level = GetLevel();
	return Level ? Level->OwningWorld : nullptr;
}

ULevel* AActor::GetLevel() const
{
	return GetTypedOuter<ULevel>();
}

UGameInstance* AActor::GetGameInstance() const
{
	UWorld* World = GetWorld();
	return World ? World->GetGameInstance() : nullptr;
}

ENetMode AActor::GetNetMode() const
{
	UWorld* World = GetWorld();
	// Without a world the actor counts as standalone, so callers need no null check of their own.
	return World ? World->GetNetMode() : NM_Standalone;
}

// -- transform --------------------------------------------------------------------------------

bool AActor::SetRootComponent(USceneComponent* NewRootComponent)
{
	// A root must belong to this actor. Null is accepted and leaves the actor without a transform.
	if (NewRootComponent != nullptr && NewRootComponent->GetOwner() != this)
	{
		return false;
	}
	RootComponent = NewRootComponent;
	return true;
}

FTransform AActor::GetActorTransform() const
{
	return RootComponent ? RootComponent->GetComponentTransform() : FTransform::Identity;
}

FVector AActor::GetActorLocation() const
{
	return GetActorTransform().GetLocation();
}

FRotator AActor::GetActorRotation() const
{
	return GetActorTransform().Rotator();
}

bool AActor::SetActorTransform(const FTransform& NewTransform, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	// True only means that there was a root to move. Whether a sweep was blocked has to be read
	// from OutSweepHitResult.
	if (RootComponent == nullptr)
	{
		return false;
	}
	RootComponent->SetWorldTransform(NewTransform, bSweep, OutSweepHitResult, Teleport);
	return true;
}

bool AActor::SetActorLocation(const FVector& NewLocation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (RootComponent == nullptr)
	{
		return false;
	}
	RootComponent->SetWorldLocation(NewLocation, bSweep, OutSweepHitResult, Teleport);
	return true;
}

bool AActor::SetActorRotation(const FRotator& NewRotation, ETeleportType Teleport)
{
	if (RootComponent == nullptr)
	{
		return false;
	}
	RootComponent->SetWorldRotation(NewRotation, false, nullptr, Teleport);
	return true;
}

bool AActor::SetActorLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (RootComponent == nullptr)
	{
		return false;
	}
	RootComponent->SetWorldLocationAndRotation(NewLocation, NewRotation, bSweep, OutSweepHitResult, Teleport);
	return true;
}

bool AActor::TeleportTo(const FVector& DestLocation, const FRotator& DestRotation, bool bIsATest, bool bNoCheck)
{
	(void)bNoCheck;
	if (RootComponent == nullptr || IsActorBeingDestroyed())
	{
		return false;
	}
	// A test gives the same answer as a real teleport but leaves the actor where it is.
	if (!bIsATest)
	{
		RootComponent->SetWorldLocationAndRotation(DestLocation, DestRotation, false, nullptr, ETeleportType::TeleportPhysics);
	}
	return true;
}

// -- ownership ------------------------------------------------------------------------------

void AActor::SetOwner(AActor* NewOwner)
{
	// An owner chain never loops back to this actor.
	for (AActor* Check = NewOwner; Check != nullptr; Check = Check->Owner)
	{
		// With B owned by A, A->SetOwner(B) visits B, then A, finds itself and keeps the old
		// owner. GetNetOwner walks up until it meets null, so a loop in the chain would hang it.
		if (Check == this)
		{
			return;
		}
	}
	Owner = NewOwner;
}

bool AActor::IsOwnedBy(const AActor* TestOwner) const
{
	// The walk starts at this actor, so an actor counts as owned by itself. A null TestOwner gives
	// false, since the loop ends before null is compared.
	for (const AActor* Current = this; Current != nullptr; Current = Current->Owner)
	{
		if (Current == TestOwner)
		{
			return true;
		}
	}
	return false;
}

AController* AActor::GetInstigatorController() const
{
	return Instigator ? Instigator->GetController() : nullptr;
}

// -- attachment -----------------------------------------------------------------------------

bool AActor::AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName)
{
	return RootComponent != nullptr && Parent != nullptr && RootComponent->AttachToComponent(Parent, AttachmentRules, SocketName);
}

bool AActor::AttachToActor(AActor* ParentActor, const FAttachmentTransformRules& AttachmentRules, FName SocketName)
{
	// An actor can't hang from itself. A parent without a root is turned down later, by the null
	// check in AttachToComponent.
	if (ParentActor == nullptr || ParentActor == this)
	{
		return false;
	}
	return AttachToComponent(ParentActor->GetRootComponent(), AttachmentRules, SocketName);
}

void AActor::DetachFromActor(const FDetachmentTransformRules& DetachmentRules)
{
	if (RootComponent != nullptr)
	{
		RootComponent->DetachFromComponent(DetachmentRules);
	}
}

AActor* AActor::GetAttachParentActor() const
{
	USceneComponent* Parent = RootComponent ? RootComponent->GetAttachParent() : nullptr;
	return Parent ? Parent->GetOwner() : nullptr;
}

FName AActor::GetAttachParentSocketName() const
{
	return RootComponent ? RootComponent->GetAttachSocketName() : NAME_None;
}

void AActor::GetAttachedActors(TArray<AActor*>& OutActors, bool bResetArray) const
{
	// Without the reset, results are added to what the caller already has, which allows gathering
	// from several actors.
	if (bResetArray)
	{
		OutActors.Reset();
	}
	for (UActorComponent* Component : OwnedComponents)
	{
		if (USceneComponent* Scene = Cast<USceneComponent>(Component))
		{
			// Looks at the direct children of every owned scene component, not only the root's.
			// Actors attached to those children's actors are not followed.
			for (USceneComponent* Child : Scene->GetAttachChildren())
			{
				AActor* ChildOwner = Child ? Child->GetOwner() : nullptr;
				// A child with the same owner is part of this actor's own component tree.
				// AddUnique is needed because one actor can have several components attached here.
				if (ChildOwner != nullptr && ChildOwner != this)
				{
					OutActors.AddUnique(ChildOwner);
				}
			}
		}
	}
}

// -- components -----------------------------------------------------------------------------

void AActor::GetComponents(TArray<UActorComponent*>& OutComponents, bool bIncludeFromChildActors) const
{
	(void)bIncludeFromChildActors;
	// Replaces the caller's array rather than adding to it.
	OutComponents = OwnedComponents;
}

UActorComponent* AActor::FindComponentByClass(const TSubclassOf<UActorComponent> ComponentClass) const
{
	UClass* Class = ComponentClass.Get();
	if (Class == nullptr)
	{
		return nullptr;
	}
	for (UActorComponent* Component : OwnedComponents)
	{
		// A component being destroyed stays in the list until DestroyComponent removes it, so it
		// has to be filtered out here. The first match in list order wins.
		if (Component != nullptr && Component->IsA(Class) && !Component->IsBeingDestroyed())
		{
			return Component;
		}
	}
	return nullptr;
}

void AActor::AddInstanceComponent(UActorComponent* Component)
{
	if (Component != nullptr)
	{
		// Instance components are a subset of the owned ones, so adding one here enters it in both
		// lists.
		InstanceComponents.AddUnique(Component);
		AddOwnedComponent(Component);
	}
}

void AActor::RemoveInstanceComponent(UActorComponent* Component)
{
	// The component stays owned; RemoveOwnedComponent is the call that takes it out of both lists.
	InstanceComponents.Remove(Component);
}

void AActor::AddOwnedComponent(UActorComponent* Component)
{
	if (Component != nullptr)
	{
		OwnedComponents.AddUnique(Component);
	}
}

void AActor::RemoveOwnedComponent(UActorComponent* Component)
{
	OwnedComponents.Remove(Component);
	InstanceComponents.Remove(Component);
	// A removed root must not stay behind as a stale pointer. From here on the transform setters
	// return false and GetActorTransform gives identity.
	if (Component == RootComponent)
	{
		RootComponent = nullptr;
	}
}

// -- lifecycle --------------------------------------------------------------------------------

void AActor::PostSpawnInitialize(const FTransform& SpawnTransform, AActor* InOwner, APawn* InInstigator, bool bRemoteOwned, bool bDeferConstruction)
{
	// Both roles are set before anything that might read them. A replicating actor starts as
	// authority here and simulated proxy on the other side.
	RemoteRole = bReplicates ? ROLE_SimulatedProxy : ROLE_None;
	Role = ROLE_Authority;
	if (bRemoteOwned)
	{
		// For an actor owned by the remote side the roles swap: authority here and simulated proxy
		// there become simulated proxy here and authority there.
		ExchangeNetRoles(true);
	}
	SetOwner(InOwner);
	Instigator = InInstigator;
	// The root is placed before FinishSpawning, so components already see the spawn transform when
	// they register.
	if (RootComponent != nullptr)
	{
		RootComponent->SetWorldTransform(SpawnTransform);
	}
	// When construction is deferred, the caller must call FinishSpawning itself; until then the
	// components are neither registered nor initialized by this path.
	if (!bDeferConstruction)
	{
		FinishSpawning(SpawnTransform);
	}
}

void AActor::FinishSpawning(const FTransform& Transform, bool bIsDefaultTransform)
{
	// Spawning finishes once; later calls do nothing, even with another transform.
	if (bActorInitialized || IsActorBeingDestroyed())
	{
		return;
	}
	// With bIsDefaultTransform the root keeps the transform it already has, and the argument is
	// ignored.
	if (!bIsDefaultTransform && RootComponent != nullptr)
	{
		RootComponent->SetWorldTransform(Transform);
	}
	PreInitializeComponents();
	RegisterAllComponents();
	bActorInitialized = true;
	const TArray<UActorComponent*> Components = OwnedComponents;
	for (UActorComponent* Component : Components)
	{
		if (Component != nullptr && Component->IsRegistered() && !Component->IsBeingDestroyed())
		{
			Component->InitializeComponent();
		}
	}
	PostInitializeComponents();
	UWorld* World = GetWorld();
	// An actor spawned into a running world begins play at once; before that, play has to be
	// started from outside. The destroy check is repeated because the initialization hooks above
	// may have destroyed the actor.
	if (World != nullptr && World->HasBegunPlay() && !IsActorBeingDestroyed())
	{
		DispatchBeginPlay();
	}
}

void AActor::RegisterAllComponents()
{
	// Set before the loop, so the flag already holds while the components' own registration code
	// runs.
	bComponentsRegistered = true;
	const TArray<UActorComponent*> Components = OwnedComponents;
	for (UActorComponent* Component : Components)
	{
		if (Component != nullptr && !Component->IsRegistered())
		{
			Component->RegisterComponent();
		}
	}
}

void AActor::UnregisterAllComponents()
{
	bComponentsRegistered = false;
	const TArray<UActorComponent*> Components = OwnedComponents;
	for (UActorComponent* Component : Components)
	{
		if (Component != nullptr)
		{
			Component->UnregisterComponent();
		}
	}
}

void AActor::DispatchBeginPlay(bool bFromLevelStreaming)
{
	(void)bFromLevelStreaming;
	if (bActorHasBegunPlay || IsActorBeingDestroyed())
	{
		return;
	}
	// Set before BeginPlay so that a nested call returns early, and so that a component registered
	// during BeginPlay sees a playing owner and starts itself.
	bActorHasBegunPlay = true;
	BeginPlay();
}

void AActor::BeginPlay()
{
	const TArray<UActorComponent*> Components = OwnedComponents;
	for (UActorComponent* Component : Components)
	{
		// A component may already have been started by another one's BeginPlay, or registered late
		// and caught up by itself.
		if (Component != nullptr && Component->IsRegistered() && !Component->HasBegunPlay())
		{
			Component->DispatchBeginPlay();
		}
	}
}

void AActor::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	// Listeners are told first, while the components are still in play.
	OnEndPlay.Broadcast(this, EndPlayReason);
	const TArray<UActorComponent*> Components = OwnedComponents;
	for (UActorComponent* Component : Components)
	{
		if (Component != nullptr)
		{
			Component->DispatchEndPlay(EndPlayReason);
		}
	}
}

void AActor::RouteEndPlay(const EEndPlayReason::Type EndPlayReason)
{
	if (bHasEndedPlay)
	{
		return;
	}
	// Set before EndPlay, so a listener that ends or destroys the actor again does not run the
	// sequence twice.
	bHasEndedPlay = true;
	// An actor that never began play gets no EndPlay, so the two calls stay paired.
	if (bActorHasBegunPlay)
	{
		EndPlay(EndPlayReason);
	}
	// Cleared last, so code inside EndPlay still sees the actor as having begun play.
	bActorHasBegunPlay = false;
}

void AActor::Destroyed()
{
	OnDestroyed.Broadcast(this);
}

bool AActor::Destroy(bool bNetForce, bool bShouldModifyLevel)
{
	// Destroying twice is not an error; the second call reports success and does nothing.
	if (IsActorBeingDestroyed())
	{
		return true;
	}
	UWorld* World = GetWorld();
	// Without a world there is nobody to hand the work to, so the actor is marked and torn down
	// directly. EndPlay and Destroyed are not called on this path.
	if (World == nullptr)
	{
		bActorIsBeingDestroyed = true;
		ConditionalBeginDestroy();
		return true;
	}
	return World->DestroyActor(this, bNetForce, bShouldModifyLevel);
}

void AActor::Tick(float DeltaSeconds)
{
	(void)DeltaSeconds;
}

void AActor::TickActor(float DeltaTime, ELevelTick TickType, FActorTickFunction& ThisTickFunction)
{
	(void)ThisTickFunction;
	// The actor ticks before its components, so they work with what its Tick has just set.
	Tick(DeltaTime);
	const TArray<UActorComponent*> Components = OwnedComponents;
	for (UActorComponent* Component : Components)
	{
		// Components that have not begun play, or have ended it during this loop, are skipped, as
		// are those with ticking turned off.
		if (Component != nullptr && Component->HasBegunPlay() && Component->PrimaryComponentTick.IsTickFunctionEnabled())
		{
			Component->TickComponent(DeltaTime, TickType, &Component->PrimaryComponentTick);
		}
	}
}

// -- networking -----------------------------------------------------------------------------

void AActor::SetReplicates(bool bInReplicates)
{
	bReplicates = bInReplicates;
	// Only the authority decides the remote role; other copies just store the flag.
	if (Role == ROLE_Authority)
	{
		// Turning replication on fills in a missing role but keeps one already chosen: none
		// becomes simulated proxy, while autonomous proxy stays. Turning it off resets the role to
		// none, so the earlier choice is lost.
		RemoteRole = bInReplicates ? (RemoteRole == ROLE_None ? ROLE_SimulatedProxy : RemoteRole) : ROLE_None;
	}
}

void AActor::ExchangeNetRoles(bool bRemoteOwner)
{
	if (bRemoteOwner)
	{
		const ENetRole Temp = Role;
		// The local role must not end up as none. An actor that does not replicate goes from
		// authority and none to simulated proxy and authority.
		Role = RemoteRole == ROLE_None ? ROLE_SimulatedProxy : RemoteRole;
		RemoteRole = Temp;
	}
}

const AActor* AActor::GetNetOwner() const
{
	const AActor* Top = this;
	// Ends because SetOwner keeps the chain free of loops. An actor without an owner is its own
	// net owner.
	while (Top->Owner != nullptr)
	{
		Top = Top->Owner;
	}
	return Top;
}

UNetConnection* AActor::GetNetConnection() const
{
	// The base class has no connection of its own, so the question climbs the owner chain and
	// comes back null unless a class on the way overrides it.
	return Owner ? Owner->GetNetConnection() : nullptr;
}

UPlayer* AActor::GetNetOwningPlayer()
{
	return Owner ? Owner->GetNetOwningPlayer() : nullptr;
}

int32 AActor::GetFunctionCallspace(UFunction* Function, FFrame* Stack)
{
	return FEngineNetHooks::FunctionCallspaceOf(this, Function, Stack);
}

bool AActor::CallRemoteFunction(UFunction* Function, void* Parms, FOutParmRec* OutParms, FFrame* Stack)
{
	return FEngineNetHooks::CallRemoteFunctionOf(this, Function, Parms, OutParms, Stack);
}
