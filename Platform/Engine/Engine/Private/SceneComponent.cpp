/*
 * Keeps each component's placement relative to its parent and works out the world placement on
 * demand, so nothing has to be refreshed when a parent moves. The world setters go the other way:
 * they read the current world transform, replace one part and let SetWorldTransform turn the
 * result back into a relative one. Attaching and detaching keep two links in step, the child's
 * AttachParent and the parent's AttachChildren, and rewrite the relative transform by the rules
 * passed in.
 */
#include "Components/SceneComponent.h"

void USceneComponent::SetRelativeTransform(const FTransform& NewTransform, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	(void)bSweep;
	(void)OutSweepHitResult;
	(void)Teleport;
	RelativeTransform = NewTransform;
}

void USceneComponent::SetRelativeLocation(const FVector& NewLocation)
{
	RelativeTransform.SetLocation(NewLocation);
}

void USceneComponent::SetRelativeRotation(const FRotator& NewRotation)
{
	RelativeTransform.SetRotation(NewRotation.Quaternion());
}

FTransform USceneComponent::GetComponentTransform() const
{
	// The component's own transform applies first and the parent's second, climbing the chain one
	// parent at a time. Without rotation or scale, a relative location of (10,0,0) under a parent
	// at (100,0,0) gives (110,0,0).
	return AttachParent ? RelativeTransform * AttachParent->GetSocketTransform(AttachSocketName) : RelativeTransform;
}

FTransform USceneComponent::GetSocketTransform(FName InSocketName) const
{
	(void)InSocketName;
	return GetComponentTransform();
}

void USceneComponent::SetWorldTransform(const FTransform& NewTransform, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	(void)bSweep;
	(void)OutSweepHitResult;
	(void)Teleport;
	RelativeTransform = AttachParent ? NewTransform.GetRelativeTransform(AttachParent->GetSocketTransform(AttachSocketName)) : NewTransform;
}

void USceneComponent::SetWorldLocation(const FVector& NewLocation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	FTransform World = GetComponentTransform();
	World.SetLocation(NewLocation);
	SetWorldTransform(World, bSweep, OutSweepHitResult, Teleport);
}

void USceneComponent::SetWorldRotation(const FRotator& NewRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	FTransform World = GetComponentTransform();
	World.SetRotation(NewRotation.Quaternion());
	SetWorldTransform(World, bSweep, OutSweepHitResult, Teleport);
}

void USceneComponent::SetWorldLocationAndRotation(const FVector& NewLocation, const FRotator& NewRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	FTransform World = GetComponentTransform();
	World.SetLocation(NewLocation);
	World.SetRotation(NewRotation.Quaternion());
	SetWorldTransform(World, bSweep, OutSweepHitResult, Teleport);
}

bool USceneComponent::IsAttachedTo(const USceneComponent* Parent) const
{
	// The walk starts at the parent, so a component does not count as attached to itself, and a
	// null Parent gives false.
	for (const USceneComponent* Current = AttachParent; Current != nullptr; Current = Current->AttachParent)
	{
		if (Current == Parent)
		{
			return true;
		}
	}
	return false;
}

bool USceneComponent::AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName)
{
	// Refusing a parent that already hangs below this component keeps the chain free of cycles, on
	// which the walk in IsAttachedTo would not end.
	if (Parent == nullptr || Parent == this || Parent->IsAttachedTo(this))
	{
		return false;
	}
	if (Parent == AttachParent && SocketName == AttachSocketName)
	{
		return true;
	}
	// This has to be read before the links change, because it is derived from the old parent.
	const FTransform OldWorld = GetComponentTransform();
	if (AttachParent != nullptr)
	{
		AttachParent->AttachChildren.Remove(this);
	}
	AttachParent = Parent;
	AttachSocketName = SocketName;
	Parent->AttachChildren.Add(this);

	const FTransform ParentWorld = Parent->GetSocketTransform(SocketName);
	// This is the relative transform that leaves the component where it was. With an old world
	// location of (150,0,0) and a parent at (100,0,0), KeepWorld picks (50,0,0), KeepRelative
	// leaves the old relative numbers and SnapToTarget picks zero.
	const FTransform KeptRelative = OldWorld.GetRelativeTransform(ParentWorld);
	FTransform NewRelative = RelativeTransform;
	auto Pick = [](EAttachmentRule Rule, auto Relative, auto WorldKept, auto Snapped) {
		switch (Rule)
		{
		case EAttachmentRule::KeepWorld: return WorldKept;
		case EAttachmentRule::SnapToTarget: return Snapped;
		case EAttachmentRule::KeepRelative: break;
		}
		return Relative;
	};
	NewRelative.SetLocation(Pick(AttachmentRules.LocationRule, RelativeTransform.GetLocation(), KeptRelative.GetLocation(), FVector::ZeroVector));
	NewRelative.SetRotation(Pick(AttachmentRules.RotationRule, RelativeTransform.GetRotation(), KeptRelative.GetRotation(), FQuat::Identity));
	NewRelative.SetScale3D(Pick(AttachmentRules.ScaleRule, RelativeTransform.GetScale3D(), KeptRelative.GetScale3D(), FVector::OneVector));
	RelativeTransform = NewRelative;
	return true;
}

void USceneComponent::DetachFromComponent(const FDetachmentTransformRules& DetachmentRules)
{
	if (AttachParent == nullptr)
	{
		return;
	}
	const FTransform OldWorld = GetComponentTransform();
	AttachParent->AttachChildren.Remove(this);
	AttachParent = nullptr;
	AttachSocketName = NAME_None;
	// Without a parent the relative transform is the world transform, so KeepWorld copies the old
	// world value; under another rule the old relative numbers stay and now count from the world
	// origin.
	if (DetachmentRules.LocationRule == EDetachmentRule::KeepWorld)
	{
		RelativeTransform.SetLocation(OldWorld.GetLocation());
	}
	if (DetachmentRules.RotationRule == EDetachmentRule::KeepWorld)
	{
		RelativeTransform.SetRotation(OldWorld.GetRotation());
	}
	if (DetachmentRules.ScaleRule == EDetachmentRule::KeepWorld)
	{
		RelativeTransform.SetScale3D(OldWorld.GetScale3D());
	}
}

void USceneComponent::OnUnregister()
{
	Super::OnUnregister();
}
