// The replication list of a class: GetLifetimeReplicatedProps names each replicated property
// with DOREPLIFETIME (or a condition), and the net driver sends exactly those.
//
//   void AMyActor::GetLifetimeReplicatedProps(TArray<FLifetimeProperty>& OutLifetimeProps) const
//   {
//       Super::GetLifetimeReplicatedProps(OutLifetimeProps);
//       DOREPLIFETIME(AMyActor, Health);
//       DOREPLIFETIME_CONDITION(AMyActor, SpawnSeed, COND_InitialOnly);
//   }
#pragma once

#include "CoreMinimal.h"
#include "UObject/CoreNet.h"
#include "UObject/Class.h"

/** How one property replicates. */
struct FDoRepLifetimeParams
{
	ELifetimeCondition Condition = COND_None;
	ELifetimeRepNotifyCondition RepNotifyCondition = REPNOTIFY_OnChanged;
	bool bIsPushBased = false;
};

namespace UE::Net::Private
{
	/**
	 * Adds (or updates) the entry of a replicated property of Class. A name that is not a
	 * Replicated property of the class is logged and left out, so a typo cannot send garbage.
	 */
	ENGINE_API void RegisterReplicatedLifetimeProperty(const UClass* Class, FName PropertyName, TArray<FLifetimeProperty>& OutLifetimeProps, const FDoRepLifetimeParams& Params);
}

#define DOREPLIFETIME_WITH_PARAMS(c, v, params) \
	{ \
		static_assert(sizeof(decltype(c::v)) > 0, "DOREPLIFETIME needs a member of the class"); \
		::UE::Net::Private::RegisterReplicatedLifetimeProperty(c::StaticClass(), FName(TEXT(#v)), OutLifetimeProps, params); \
	}

#define DOREPLIFETIME_WITH_PARAMS_FAST(c, v, params) DOREPLIFETIME_WITH_PARAMS(c, v, params)

#define DOREPLIFETIME(c, v) DOREPLIFETIME_WITH_PARAMS(c, v, FDoRepLifetimeParams())

#define DOREPLIFETIME_CONDITION(c, v, cond) \
	{ \
		FDoRepLifetimeParams LocalDoRepParams; \
		LocalDoRepParams.Condition = cond; \
		DOREPLIFETIME_WITH_PARAMS(c, v, LocalDoRepParams); \
	}

#define DOREPLIFETIME_CONDITION_NOTIFY(c, v, cond, rncond) \
	{ \
		FDoRepLifetimeParams LocalDoRepParams; \
		LocalDoRepParams.Condition = cond; \
		LocalDoRepParams.RepNotifyCondition = rncond; \
		DOREPLIFETIME_WITH_PARAMS(c, v, LocalDoRepParams); \
	}
