// The object model's side of networking: replication conditions and the replicated-property
// list a class hands the engine, and the record of a failed remote-call validation that the
// engine's networking checks after running a received call.
#pragma once

#include "CoreTypes.h"

/** When a replicated property is sent. */
enum ELifetimeCondition : uint8
{
	COND_None = 0,
	COND_InitialOnly = 1,
	COND_OwnerOnly = 2,
	COND_SkipOwner = 3,
	COND_SimulatedOnly = 4,
	COND_AutonomousOnly = 5,
	COND_SimulatedOrPhysics = 6,
	COND_InitialOrOwner = 7,
	COND_Custom = 8,
	COND_ReplayOrOwner = 9,
	COND_ReplayOnly = 10,
	COND_SimulatedOnlyNoReplay = 11,
	COND_SimulatedOrPhysicsNoReplay = 12,
	COND_SkipReplay = 13,
	COND_Never = 15,
	COND_Max = 16,
};

enum ELifetimeRepNotifyCondition : uint8
{
	REPNOTIFY_OnChanged = 0,
	REPNOTIFY_Always = 1,
};

/** One entry of GetLifetimeReplicatedProps: the property's RepIndex and its condition. */
class FLifetimeProperty
{
public:
	FLifetimeProperty() = default;
	explicit FLifetimeProperty(int32 InRepIndex, ELifetimeCondition InCondition = COND_None, ELifetimeRepNotifyCondition InRepNotifyCondition = REPNOTIFY_OnChanged, bool bInIsPushBased = false)
		: RepIndex((uint16)InRepIndex), Condition(InCondition), RepNotifyCondition(InRepNotifyCondition), bIsPushBased(bInIsPushBased) {}

	bool operator==(const FLifetimeProperty& Other) const { return RepIndex == Other.RepIndex; }

	uint16 RepIndex = 0;
	ELifetimeCondition Condition = COND_None;
	ELifetimeRepNotifyCondition RepNotifyCondition = REPNOTIFY_OnChanged;
	bool bIsPushBased = false;
};

/** Records that a received call failed its _Validate (the connection that sent it is closed). */
COREUOBJECT_API void RPC_ValidateFailed(const TCHAR* Reason);
/** Clears the record before running a received call. */
COREUOBJECT_API void RPC_ResetLastFailedReason();
/** The reason recorded since the last reset, or null. */
COREUOBJECT_API const TCHAR* RPC_GetLastFailedReason();
