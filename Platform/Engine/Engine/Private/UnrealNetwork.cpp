/*
 * Adds a class property to the list of replicated properties, together with its send condition,
 * notify condition and push setting.
 */
#include "Net/UnrealNetwork.h"

#include "Engine/EngineLogs.h"
#include "UObject/UnrealType.h"

namespace UE::Net::Private
{
	void RegisterReplicatedLifetimeProperty(const UClass* Class, FName PropertyName, TArray<FLifetimeProperty>& OutLifetimeProps, const FDoRepLifetimeParams& Params)
	{
		if (Class == nullptr)
		{
			return;
		}
		// Numbers the replicated properties of the class (and its bases) when not done yet.
		Class->SetUpRuntimeReplicationData();
		// The lookup comes after the numbering above because the entry is built from RepIndex.
		FProperty* Property = Class->FindPropertyByName(PropertyName);
		if (Property == nullptr || !Property->HasAnyPropertyFlags(CPF_Net))
		{
			UE_LOG(LogNet, Warning, TEXT("%s.%s is not a replicated property; it is not sent"), *Class->GetName(), *PropertyName.ToString());
			return;
		}
		const FLifetimeProperty Entry(Property->RepIndex, Params.Condition, Params.RepNotifyCondition, Params.bIsPushBased);
		// Registering a property again overwrites its entry, so the last parameters win and the
		// list gets no duplicate.
		if (FLifetimeProperty* Existing = OutLifetimeProps.FindByKey(Entry))
		{
			*Existing = Entry;
			return;
		}
		OutLifetimeProps.Add(Entry);
	}
}
