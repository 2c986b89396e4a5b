// Engine enumerations and small records shared by worlds, actors and components.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"

/** Why an actor or component stops playing. */
namespace EEndPlayReason
{
	enum Type
	{
		/** Destroyed explicitly. */
		Destroyed,
		/** The world is being left for another map. */
		LevelTransition,
		/** Play in editor ended. */
		EndPlayInEditor,
		/** Its level was removed from the world. */
		RemovedFromWorld,
		/** The program is shutting down. */
		Quit,
	};
}

/** What a world is for. */
namespace EWorldType
{
	enum Type
	{
		None,
		Game,
		Editor,
		PIE,
		EditorPreview,
		GamePreview,
		GameRPC,
		Inactive,
	};
}

/** What an actor is on this machine's side of the network. */
enum ENetRole
{
	ROLE_None,
	ROLE_SimulatedProxy,
	ROLE_AutonomousProxy,
	ROLE_Authority,
	ROLE_MAX,
};

/** How a spawn treats an actor that would overlap others (there is no collision here: every method spawns). */
enum class ESpawnActorCollisionHandlingMethod : uint8
{
	Undefined,
	AlwaysSpawn,
	AdjustIfPossibleButAlwaysSpawn,
	AdjustIfPossibleButDontSpawnIfColliding,
	DontSpawnIfColliding,
};

/** What GetWorldFromContextObject does when it finds no world. */
enum class EGetWorldErrorMode
{
	ReturnNull,
	LogAndReturnNull,
	Assert,
};

enum class ETeleportType : uint8
{
	None,
	TeleportPhysics,
	ResetPhysics,
};

/** How one part of the transform is chosen when attaching or detaching. */
enum class EAttachmentRule : uint8
{
	KeepRelative,
	KeepWorld,
	SnapToTarget,
};

enum class EDetachmentRule : uint8
{
	KeepRelative,
	KeepWorld,
};

struct ENGINE_API FAttachmentTransformRules
{
	static const FAttachmentTransformRules KeepRelativeTransform;
	static const FAttachmentTransformRules KeepWorldTransform;
	static const FAttachmentTransformRules SnapToTargetNotIncludingScale;
	static const FAttachmentTransformRules SnapToTargetIncludingScale;

	FAttachmentTransformRules(EAttachmentRule InRule, bool bInWeldSimulatedBodies)
		: LocationRule(InRule), RotationRule(InRule), ScaleRule(InRule), bWeldSimulatedBodies(bInWeldSimulatedBodies) {}
	FAttachmentTransformRules(EAttachmentRule InLocationRule, EAttachmentRule InRotationRule, EAttachmentRule InScaleRule, bool bInWeldSimulatedBodies)
		: LocationRule(InLocationRule), RotationRule(InRotationRule), ScaleRule(InScaleRule), bWeldSimulatedBodies(bInWeldSimulatedBodies) {}

	EAttachmentRule LocationRule;
	EAttachmentRule RotationRule;
	EAttachmentRule ScaleRule;
	bool bWeldSimulatedBodies;
};

struct ENGINE_API FDetachmentTransformRules
{
	static const FDetachmentTransformRules KeepRelativeTransform;
	static const FDetachmentTransformRules KeepWorldTransform;

	FDetachmentTransformRules(EDetachmentRule InRule, bool bInCallModify)
		: LocationRule(InRule), RotationRule(InRule), ScaleRule(InRule), bCallModify(bInCallModify) {}

	EDetachmentRule LocationRule;
	EDetachmentRule RotationRule;
	EDetachmentRule ScaleRule;
	bool bCallModify;
};

/** A hit of a sweep; no sweeps run here, so it stays empty. */
struct FHitResult
{
	bool bBlockingHit = false;
};

/** One frame's tick of a level. */
enum ELevelTick
{
	LEVELTICK_TimeOnly = 0,
	LEVELTICK_ViewportsOnly = 1,
	LEVELTICK_All = 2,
	LEVELTICK_PauseTick = 3,
};

/** Tick settings of an actor or component. */
struct FTickFunction
{
	bool bCanEverTick = false;
	bool bStartWithTickEnabled = true;
	bool bTickEvenWhenPaused = false;
	float TickInterval = 0.0f;
	void SetTickFunctionEnable(bool bInEnabled) { bStartWithTickEnabled = bInEnabled; }
	bool IsTickFunctionEnabled() const { return bCanEverTick && bStartWithTickEnabled; }
};
struct FActorTickFunction : public FTickFunction {};
struct FActorComponentTickFunction : public FTickFunction {};
