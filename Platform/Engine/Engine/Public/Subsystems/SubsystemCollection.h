// FSubsystemCollectionBase: the subsystems of one owner (a game instance): made together, each
// initialized once (dependencies first when a subsystem asks for them), deinitialized in reverse.
#pragma once

#include "CoreMinimal.h"
#include "Subsystems/Subsystem.h"
#include "Templates/SubclassOf.h"

class ENGINE_API FSubsystemCollectionBase
{
public:
	explicit FSubsystemCollectionBase(UClass* InBaseType) : BaseType(InBaseType) {}
	virtual ~FSubsystemCollectionBase() = default;
	FSubsystemCollectionBase(const FSubsystemCollectionBase&) = delete;
	FSubsystemCollectionBase& operator=(const FSubsystemCollectionBase&) = delete;

	/** Makes (unless made) and initializes the subsystem of that class now; null when it is not part of the collection. */
	USubsystem* InitializeDependency(TSubclassOf<USubsystem> SubsystemClass);
	template <typename T>
	T* InitializeDependency() { return Cast<T>(InitializeDependency(T::StaticClass())); }

	/** Makes every registered subclass of the base type whose default object agrees, then initializes them. */
	void Initialize(UObject* NewOuter);
	/** Deinitializes in reverse order of initialization and destroys them. */
	void Deinitialize();
	bool IsInitialized() const { return Outer != nullptr; }

	USubsystem* GetSubsystemInternal(UClass* SubsystemClass) const;
	TArray<USubsystem*> GetSubsystemArrayInternal(UClass* SubsystemClass) const;

private:
	USubsystem* AddAndInitializeSubsystem(UClass* SubsystemClass);

	UClass* BaseType;
	UObject* Outer = nullptr;
	TMap<UClass*, USubsystem*> SubsystemMap;
	TArray<USubsystem*> InitializationOrder;
	bool bPopulating = false;
};

template <typename TBaseType>
class FSubsystemCollection : public FSubsystemCollectionBase
{
public:
	FSubsystemCollection() : FSubsystemCollectionBase(TBaseType::StaticClass()) {}

	template <typename TSubsystemClass>
	TSubsystemClass* GetSubsystem(const TSubclassOf<TSubsystemClass>& SubsystemClass) const
	{
		return Cast<TSubsystemClass>(GetSubsystemInternal(SubsystemClass.Get()));
	}
	template <typename TSubsystemClass>
	TArray<TSubsystemClass*> GetSubsystemArray(const TSubclassOf<TSubsystemClass>& SubsystemClass) const
	{
		TArray<TSubsystemClass*> Result;
		for (USubsystem* Subsystem : GetSubsystemArrayInternal(SubsystemClass.Get()))
		{
			Result.Add(Cast<TSubsystemClass>(Subsystem));
		}
		return Result;
	}
};
