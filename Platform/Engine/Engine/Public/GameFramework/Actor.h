// AActor: an object placed in or spawned into a world's level. Its root scene component gives it
// a world transform; its components play with it; on the network it has a role, an owner chain
// that leads to a connection, and it can replicate.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Engine/EngineTypes.h"
#include "Components/SceneComponent.h"
#include "Actor.generated.h"

class AController;
class APawn;
class APlayerController;
class UActorComponent;
class UGameInstance;
class ULevel;
class UNetConnection;
class UPlayer;
class UWorld;

UCLASS()
class ENGINE_API AActor : public UObject
{
	GENERATED_BODY()

public:
	DECLARE_MULTICAST_DELEGATE_OneParam(FActorDestroyedSignature, AActor*);
	DECLARE_MULTICAST_DELEGATE_TwoParams(FActorEndPlaySignature, AActor*, EEndPlayReason::Type);

	AActor();

	// -- world ------------------------------------------------------------------------------------

	virtual UWorld* GetWorld() const override;
	ULevel* GetLevel() const;
	UGameInstance* GetGameInstance() const;
	template <typename T>
	T* GetGameInstance() const { return Cast<T>(GetGameInstance()); }
	ENetMode GetNetMode() const;

	// -- transform --------------------------------------------------------------------------------

	USceneComponent* GetRootComponent() const { return RootComponent; }
	bool SetRootComponent(USceneComponent* NewRootComponent);
	FTransform GetActorTransform() const;
	FVector GetActorLocation() const;
	FRotator GetActorRotation() const;
	FQuat GetActorQuat() const { return GetActorTransform().GetRotation(); }
	FVector GetActorScale3D() const { return GetActorTransform().GetScale3D(); }
	bool SetActorTransform(const FTransform& NewTransform, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	bool SetActorLocation(const FVector& NewLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	bool SetActorRotation(const FRotator& NewRotation, ETeleportType Teleport = ETeleportType::None);
	bool SetActorLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	/** Moves the actor there (no collision here, so it always arrives unless it is a test). */
	virtual bool TeleportTo(const FVector& DestLocation, const FRotator& DestRotation, bool bIsATest = false, bool bNoCheck = false);

	// -- ownership ------------------------------------------------------------------------------

	AActor* GetOwner() const { return Owner; }
	template <typename T>
	T* GetOwner() const { return Cast<T>(Owner); }
	virtual void SetOwner(AActor* NewOwner);
	/** True when TestOwner is this actor's owner or one of its owners' owners. */
	bool IsOwnedBy(const AActor* TestOwner) const;
	APawn* GetInstigator() const { return Instigator; }
	template <typename T>
	T* GetInstigator() const { return Cast<T>(Instigator); }
	void SetInstigator(APawn* InInstigator) { Instigator = InInstigator; }
	AController* GetInstigatorController() const;

	// -- attachment -----------------------------------------------------------------------------

	/** Attaches the root component to Parent at a socket. */
	bool AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName = NAME_None);
	/** Attaches the root component to ParentActor's root at a socket. */
	bool AttachToActor(AActor* ParentActor, const FAttachmentTransformRules& AttachmentRules, FName SocketName = NAME_None);
	void DetachFromActor(const FDetachmentTransformRules& DetachmentRules);
	AActor* GetAttachParentActor() const;
	FName GetAttachParentSocketName() const;
	/** The actors whose roots are attached to this actor's components. */
	void GetAttachedActors(TArray<AActor*>& OutActors, bool bResetArray = true) const;

	// -- components -----------------------------------------------------------------------------

	/** Every component of the actor (default, instance and runtime ones), in creation order. */
	void GetComponents(TArray<UActorComponent*>& OutComponents, bool bIncludeFromChildActors = false) const;
	template <typename T>
	void GetComponents(TArray<T*>& OutComponents, bool bIncludeFromChildActors = false) const
	{
		(void)bIncludeFromChildActors;
		OutComponents.Reset();
		for (UActorComponent* Component : OwnedComponents)
		{
			if (T* Typed = Cast<T>(Component))
			{
				OutComponents.Add(Typed);
			}
		}
	}
	const TArray<UActorComponent*>& GetComponents() const { return OwnedComponents; }
	UActorComponent* FindComponentByClass(const TSubclassOf<UActorComponent> ComponentClass) const;
	UActorComponent* GetComponentByClass(TSubclassOf<UActorComponent> ComponentClass) const { return FindComponentByClass(ComponentClass); }
	template <typename T>
	T* FindComponentByClass() const { return Cast<T>(FindComponentByClass(T::StaticClass())); }
	template <typename T>
	T* GetComponentByClass() const { return FindComponentByClass<T>(); }
	/** Marks a runtime-made component as one of the actor's instance components. */
	void AddInstanceComponent(UActorComponent* Component);
	void RemoveInstanceComponent(UActorComponent* Component);
	const TArray<UActorComponent*>& GetInstanceComponents() const { return InstanceComponents; }
	/** Engine: components add and remove themselves. */
	void AddOwnedComponent(UActorComponent* Component);
	void RemoveOwnedComponent(UActorComponent* Component);

	// -- lifecycle --------------------------------------------------------------------------------

	/** Finishes a deferred spawn: sets the transform, registers the components, begins play when the world plays. */
	void FinishSpawning(const FTransform& Transform, bool bIsDefaultTransform = false);
	bool IsActorInitialized() const { return bActorInitialized; }
	bool HasActorBegunPlay() const { return bActorHasBegunPlay; }
	bool IsActorBeingDestroyed() const { return bActorIsBeingDestroyed; }
	/** Destroys the actor through its world. */
	bool Destroy(bool bNetForce = false, bool bShouldModifyLevel = true);
	/** Runs BeginPlay once (and the components'). */
	void DispatchBeginPlay(bool bFromLevelStreaming = false);
	void RegisterAllComponents();
	void UnregisterAllComponents();
	virtual void PreInitializeComponents() {}
	virtual void PostInitializeComponents() {}
	virtual void BeginPlay();
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason);
	/** Engine: ends play once (from Destroy or when the world is left). */
	void RouteEndPlay(const EEndPlayReason::Type EndPlayReason);
	/** The actor is being destroyed (after EndPlay). */
	virtual void Destroyed();
	virtual void Tick(float DeltaSeconds);
	virtual void TickActor(float DeltaTime, enum ELevelTick TickType, FActorTickFunction& ThisTickFunction);

	FActorTickFunction PrimaryActorTick;
	FActorDestroyedSignature OnDestroyed;
	FActorEndPlaySignature OnEndPlay;

	// -- networking -----------------------------------------------------------------------------

	/** Sent to clients. */
	bool bReplicates = false;
	bool bAlwaysRelevant = false;
	bool bOnlyRelevantToOwner = false;
	bool bNetLoadOnClient = true;
	/** Loaded with its level rather than spawned (the same on every machine). */
	bool bNetStartup = false;

	void SetReplicates(bool bInReplicates);
	bool GetIsReplicated() const { return bReplicates; }
	virtual void SetReplicateMovement(bool bInReplicateMovement) { bReplicateMovement = bInReplicateMovement; }
	bool IsReplicatingMovement() const { return bReplicateMovement; }
	ENetRole GetLocalRole() const { return Role; }
	ENetRole GetRemoteRole() const { return RemoteRole; }
	void SetRole(ENetRole InRole) { Role = InRole; }
	void SetRemoteRoleForBackwardsCompat(ENetRole InRemoteRole) { RemoteRole = InRemoteRole; }
	/** Swaps the roles (an actor made for a remote authority). */
	void ExchangeNetRoles(bool bRemoteOwner);
	bool HasAuthority() const { return Role == ROLE_Authority; }
	/** Placed in its level (not spawned during play); true on every machine alike. */
	bool IsNetStartupActor() const { return bNetStartup; }
	/** The actor at the top of the owner chain. */
	virtual const AActor* GetNetOwner() const;
	/** The connection that owns this actor: its owner chain's player controller's connection. */
	virtual UNetConnection* GetNetConnection() const;
	virtual UPlayer* GetNetOwningPlayer();
	virtual bool IsSupportedForNetworking() const override { return true; }
	virtual int32 GetFunctionCallspace(UFunction* Function, FFrame* Stack) override;
	virtual bool CallRemoteFunction(UFunction* Function, void* Parms, FOutParmRec* OutParms, FFrame* Stack) override;

	/** Engine: spawn bookkeeping before construction finishes. */
	void PostSpawnInitialize(const FTransform& SpawnTransform, AActor* InOwner, APawn* InInstigator, bool bRemoteOwned, bool bDeferConstruction);

protected:
	/** The component that gives the actor its transform (a plain scene component unless replaced). */
	USceneComponent* RootComponent = nullptr;
	bool bReplicateMovement = false;

private:
	friend class UWorld;

	AActor* Owner = nullptr;
	APawn* Instigator = nullptr;
	TArray<UActorComponent*> OwnedComponents;
	TArray<UActorComponent*> InstanceComponents;
	ENetRole Role = ROLE_Authority;
	ENetRole RemoteRole = ROLE_None;
	bool bActorInitialized = false;
	bool bActorHasBegunPlay = false;
	bool bActorIsBeingDestroyed = false;
	bool bHasEndedPlay = false;
	bool bComponentsRegistered = false;
};
