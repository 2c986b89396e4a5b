// FOnlineSubsystemModule: the engine module "OnlineSubsystem" of a process: the registry of
// service factories by name and of the services made from them, one per name and instance.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class IOnlineFactory;
class IOnlineSubsystem;
using IOnlineSubsystemPtr = TSharedPtr<IOnlineSubsystem, ESPMode::ThreadSafe>;

class ONLINESUBSYSTEM_API FOnlineSubsystemModule : public IModuleInterface
{
public:
	/** The running process's module (loaded on first use). */
	static FOnlineSubsystemModule& Get();

	virtual ~FOnlineSubsystemModule() override;

	virtual void StartupModule() override;
	/** Shuts every remaining service down. */
	virtual void ShutdownModule() override;
	virtual bool SupportsDynamicReloading() override { return false; }

	/** Registers a factory under a service name (the caller keeps owning it). */
	void RegisterPlatformService(const FName FactoryName, IOnlineFactory* Factory);
	/** Removes the factory; every instance made from it is shut down. */
	void UnregisterPlatformService(const FName FactoryName);
	/** The named service (NAME_None: the default one), made by its factory on first request. */
	IOnlineSubsystem* GetOnlineSubsystem(const FName InSubsystemName = NAME_None);
	/** The service "NativePlatformService" names; loads module "OnlineSubsystem<Name>" when that name has no factory yet (with bAutoLoad). */
	IOnlineSubsystem* GetNativeSubsystem(bool bAutoLoad);
	bool DoesInstanceExist(const FName InSubsystemName) const;
	/** Shuts the named service (and instance) down and forgets it. */
	void DestroyOnlineSubsystem(const FName InSubsystemName);
	/** "DefaultPlatformService" of the engine configuration, else "NULL". */
	FName GetDefaultSubsystemName() const;

	/** Splits "Service:Instance" (the instance defaults to "DefaultInstance"). */
	static void ParseOnlineSubsystemName(const FName& FullName, FName& OutSubsystemName, FName& OutInstanceName);

	/** Ticks every live service once (the process's online-subsystem phase of a frame). */
	void TickServices(float DeltaTime);

private:
	struct FServiceInstance
	{
		FName SubsystemName;
		FName InstanceName;
		IOnlineSubsystemPtr Subsystem;
	};

	FServiceInstance* FindInstance(FName SubsystemName, FName InstanceName);
	const FServiceInstance* FindInstance(FName SubsystemName, FName InstanceName) const;
	/** Shuts down and drops the instances the predicate picks, in the order they were made. */
	template <typename PredicateType>
	void ShutdownInstances(PredicateType Predicate);

	TMap<FName, IOnlineFactory*> Factories;
	/** In the order they were made. */
	TArray<FServiceInstance> Instances;
};
