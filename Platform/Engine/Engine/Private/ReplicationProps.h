// Builds replicated-property lists by property name (the classes of this module list theirs here).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/CoreNet.h"
#include "UObject/UnrealType.h"

namespace UE::Engine::Private
{
	inline void AddReplicatedProperty(TArray<FLifetimeProperty>& OutLifetimeProps, const UClass* Class, const TCHAR* Name, ELifetimeCondition Condition = COND_None)
	{
		if (const FProperty* Property = Class ? Class->FindPropertyByName(FName(Name)) : nullptr)
		{
			FLifetimeProperty Entry(Property->RepIndex, Condition);
			OutLifetimeProps.AddUnique(Entry);
		}
	}
}
