/*
 * Creates, looks up and shuts down one subsystem per concrete class derived from BaseType, all
 * with the same Outer. SubsystemMap answers exact class lookups, while InitializationOrder records
 * the order in which initialization finished and is walked backwards on shutdown. While Initialize
 * is populating, a subsystem may call InitializeDependency to have another one set up before
 * itself.
 */
#include "Subsystems/SubsystemCollection.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "Engine/GameInstance.h"
#include "Engine/EngineLogs.h"
#include "UObject/UObjectIterator.h"

USubsystem* FSubsystemCollectionBase::GetSubsystemInternal(UClass* SubsystemClass) const
{
	if (SubsystemClass == nullptr)
	{
		return nullptr;
	}
	// The exact class is tried first; the map also knows a subsystem that is still inside its
	// Initialize, which InitializationOrder does not hold yet.
	if (USubsystem* const* Found = SubsystemMap.Find(SubsystemClass))
	{
		return *Found;
	}
	// A base class finds the one subsystem derived from it.
	for (USubsystem* Subsystem : InitializationOrder)
	{
		if (Subsystem != nullptr && Subsystem->IsA(SubsystemClass))
		{
			return Subsystem;
		}
	}
	return nullptr;
}

TArray<USubsystem*> FSubsystemCollectionBase::GetSubsystemArrayInternal(UClass* SubsystemClass) const
{
	TArray<USubsystem*> Result;
	for (USubsystem* Subsystem : InitializationOrder)
	{
		if (Subsystem != nullptr && SubsystemClass != nullptr && Subsystem->IsA(SubsystemClass))
		{
			Result.Add(Subsystem);
		}
	}
	return Result;
}

USubsystem* FSubsystemCollectionBase::AddAndInitializeSubsystem(UClass* SubsystemClass)
{
	if (USubsystem* const* Existing = SubsystemMap.Find(SubsystemClass))
	{
		return *Existing;
	}
	if (SubsystemClass == nullptr || !SubsystemClass->IsChildOf(BaseType) || SubsystemClass->HasAnyClassFlags(CLASS_Abstract))
	{
		return nullptr;
	}
	// The class default object is asked whether the subsystem is wanted, so a refusal costs no new
	// instance.
	const USubsystem* Default = Cast<USubsystem>(SubsystemClass->GetDefaultObject());
	if (Default == nullptr || !Default->ShouldCreateSubsystem(Outer))
	{
		return nullptr;
	}
	USubsystem* Subsystem = NewObject<USubsystem>(Outer, SubsystemClass);
	if (Subsystem == nullptr)
	{
		return nullptr;
	}
	// The map entry must exist before Initialize runs: if two subsystems name each other as
	// dependencies, the second request finds the first here instead of creating it again without
	// end.
	SubsystemMap.Add(SubsystemClass, Subsystem);
	Subsystem->Initialize(*this);
	// Adding after Initialize places dependencies ahead of the subsystem that asked for them.
	InitializationOrder.Add(Subsystem);
	return Subsystem;
}

USubsystem* FSubsystemCollectionBase::InitializeDependency(TSubclassOf<USubsystem> SubsystemClass)
{
	if (!bPopulating || Outer == nullptr)
	{
		UE_LOG(LogEngine, Warning, TEXT("InitializeDependency is only for subsystems that are initializing"));
		return nullptr;
	}
	return AddAndInitializeSubsystem(SubsystemClass.Get());
}

void FSubsystemCollectionBase::Initialize(UObject* NewOuter)
{
	if (Outer != nullptr || NewOuter == nullptr)
	{
		return;
	}
	Outer = NewOuter;
	bPopulating = true;
	// The classes are gathered first, so that objects created by the subsystems do not disturb the
	// object iteration.
	TArray<UClass*> Classes;
	for (TObjectIterator<UClass> It; It; ++It)
	{
		UClass* Class = *It;
		if (Class != nullptr && Class != BaseType && Class->IsChildOf(BaseType) && !Class->HasAnyClassFlags(CLASS_Abstract))
		{
			Classes.Add(Class);
		}
	}
	for (UClass* Class : Classes)
	{
		AddAndInitializeSubsystem(Class);
	}
	bPopulating = false;
}

void FSubsystemCollectionBase::Deinitialize()
{
	// Going backwards shuts a subsystem down before the dependencies it requested.
	for (int32 Index = InitializationOrder.Num() - 1; Index >= 0; --Index)
	{
		USubsystem* Subsystem = InitializationOrder[Index];
		if (IsValid(Subsystem))
		{
			Subsystem->Deinitialize();
			Subsystem->ConditionalBeginDestroy();
		}
	}
	InitializationOrder.Empty();
	SubsystemMap.Empty();
	// A null Outer lets Initialize run again.
	Outer = nullptr;
}

UGameInstance* UGameInstanceSubsystem::GetGameInstance() const
{
	return Cast<UGameInstance>(GetOuter());
}

UWorld* UGameInstanceSubsystem::GetWorld() const
{
	UGameInstance* GameInstance = GetGameInstance();
	return GameInstance ? GameInstance->GetWorld() : nullptr;
}
