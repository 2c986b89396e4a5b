// UActorComponent: a part of an actor (its outer). It registers with the world (OnRegister),
// plays (BeginPlay/EndPlay) with its actor, and can replicate with it.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Engine/EngineTypes.h"
#include "ActorComponent.generated.h"

class AActor;
class UWorld;

UCLASS(abstract)
class ENGINE_API UActorComponent : public UObject
{
	GENERATED_BODY()

public:
	UActorComponent() = default;

	/** The actor this component belongs to (its outer). */
	AActor* GetOwner() const;
	template <typename T>
	T* GetOwner() const { return Cast<T>(GetOwner()); }
	virtual UWorld* GetWorld() const override;

	// -- registration and play --------------------------------------------------------------------

	/** Registers the component with its owner's world (OnRegister), and begins its play when the owner already plays. */
	void RegisterComponent();
	void UnregisterComponent();
	/** Ends play, unregisters and destroys the component. */
	virtual void DestroyComponent(bool bPromoteChildren = false);
	bool IsRegistered() const { return bRegistered; }
	bool HasBegunPlay() const { return bHasBegunPlay; }
	bool IsBeingDestroyed() const { return bIsBeingDestroyed; }

	virtual void OnRegister();
	virtual void OnUnregister();
	virtual void InitializeComponent() {}
	virtual void UninitializeComponent() {}
	virtual void BeginPlay();
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason);
	virtual void TickComponent(float DeltaTime, enum ELevelTick TickType, struct FActorComponentTickFunction* ThisTickFunction) { (void)DeltaTime; (void)TickType; (void)ThisTickFunction; }

	FActorComponentTickFunction PrimaryComponentTick;
	bool bAutoActivate = false;
	bool bWantsInitializeComponent = false;

	// -- networking -----------------------------------------------------------------------------

	void SetIsReplicated(bool bShouldReplicate) { bReplicates = bShouldReplicate; }
	bool GetIsReplicated() const { return bReplicates; }
	/** The owner's role, authority without an owner. */
	ENetRole GetOwnerRole() const;
	bool IsNetSimulating() const;
	ENetMode GetNetMode() const;
	virtual bool IsSupportedForNetworking() const override { return true; }
	virtual int32 GetFunctionCallspace(UFunction* Function, FFrame* Stack) override;
	virtual bool CallRemoteFunction(UFunction* Function, void* Parms, FOutParmRec* OutParms, FFrame* Stack) override;

	/** Engine: called by NewObject; adds the component to its owner. */
	virtual void PostInitProperties() override;

	// Used by AActor while it runs its components.
	void DispatchBeginPlay();
	void DispatchEndPlay(EEndPlayReason::Type Reason);

protected:
	/** Whether the component is sent to clients with its actor. */
	bool bReplicates = false;

private:
	bool bRegistered = false;
	bool bHasBegunPlay = false;
	bool bIsBeingDestroyed = false;
	bool bInitialized = false;
};
