// USceneComponent: a component with a transform, relative to the component it is attached to
// (at a socket, whose transform is the component's own here), world-space without a parent.
#pragma once

#include "CoreMinimal.h"
#include "Components/ActorComponent.h"
#include "SceneComponent.generated.h"

UCLASS()
class ENGINE_API USceneComponent : public UActorComponent
{
	GENERATED_BODY()

public:
	USceneComponent() = default;

	// -- transform --------------------------------------------------------------------------------

	const FTransform& GetRelativeTransform() const { return RelativeTransform; }
	void SetRelativeTransform(const FTransform& NewTransform, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	FVector GetRelativeLocation() const { return RelativeTransform.GetLocation(); }
	FRotator GetRelativeRotation() const { return RelativeTransform.Rotator(); }
	void SetRelativeLocation(const FVector& NewLocation);
	void SetRelativeRotation(const FRotator& NewRotation);

	/** The world transform: the relative transform under the parent's world transform. */
	FTransform GetComponentTransform() const;
	FVector GetComponentLocation() const { return GetComponentTransform().GetLocation(); }
	FRotator GetComponentRotation() const { return GetComponentTransform().Rotator(); }
	FQuat GetComponentQuat() const { return GetComponentTransform().GetRotation(); }
	FVector GetComponentScale() const { return GetComponentTransform().GetScale3D(); }
	void SetWorldTransform(const FTransform& NewTransform, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetWorldLocation(const FVector& NewLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetWorldRotation(const FRotator& NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetWorldLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	/** A socket's world transform (every socket sits at the component itself). */
	FTransform GetSocketTransform(FName InSocketName) const;
	bool DoesSocketExist(FName InSocketName) const { (void)InSocketName; return true; }

	// -- attachment -----------------------------------------------------------------------------

	/** Attaches to Parent at a socket; the rules say which parts of the world transform are kept. False for a cycle or self. */
	bool AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName = NAME_None);
	void DetachFromComponent(const FDetachmentTransformRules& DetachmentRules);
	USceneComponent* GetAttachParent() const { return AttachParent; }
	FName GetAttachSocketName() const { return AttachSocketName; }
	const TArray<USceneComponent*>& GetAttachChildren() const { return AttachChildren; }
	/** True when Parent is this component's parent or one of its parents. */
	bool IsAttachedTo(const USceneComponent* Parent) const;

	virtual void OnUnregister() override;

private:
	FTransform RelativeTransform;
	USceneComponent* AttachParent = nullptr;
	FName AttachSocketName;
	TArray<USceneComponent*> AttachChildren;
};
