// IOnlineSubsystem: one online service (identity, sessions, voice, ...) of a game process, and
// the registry of service factories by name. IOnlineSubsystem::Get() without a name gives the
// default service, named by "DefaultPlatformService" in the section "OnlineSubsystem" of the
// engine configuration; a service is made by its factory on first request, once per process.
#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"
#include "Interfaces/VoiceInterface.h"

class IOnlineSubsystem;
using IOnlineSubsystemPtr = TSharedPtr<IOnlineSubsystem, ESPMode::ThreadSafe>;

class ONLINESUBSYSTEM_API IOnlineSubsystem
{
public:
	virtual ~IOnlineSubsystem() = default;

	/** The named service of the running process (the default one for NAME_None), made on first use; null when none is registered or it failed to start. */
	static IOnlineSubsystem* Get(const FName& SubsystemName = NAME_None);
	/** The service exists already in the running process. */
	static bool DoesInstanceExist(const FName& SubsystemName);

	virtual bool Init() = 0;
	virtual bool Shutdown() = 0;
	virtual FName GetSubsystemName() const = 0;
	virtual FName GetInstanceName() const { return GetSubsystemName(); }

	/** The service's voice interface; none when it has no voice chat. */
	virtual IOnlineVoicePtr GetVoiceInterface() const { return nullptr; }
};

/** Makes a service's object; registered by the module that implements the service. */
class ONLINESUBSYSTEM_API IOnlineFactory
{
public:
	virtual ~IOnlineFactory() = default;
	virtual IOnlineSubsystemPtr CreateSubsystem(FName InstanceName) = 0;
};

/** The per-process registry of service factories and the services made from them. */
class ONLINESUBSYSTEM_API FOnlineSubsystemModule
{
public:
	/** The running process's registry. */
	static FOnlineSubsystemModule& Get();

	~FOnlineSubsystemModule();

	/** Registers a factory under a service name (the caller keeps owning it). */
	void RegisterPlatformService(const FName FactoryName, IOnlineFactory* Factory);
	/** Removes the factory; a service made from it is shut down. */
	void UnregisterPlatformService(const FName FactoryName);
	/** The named service (NAME_None: the default one), made on first request. */
	IOnlineSubsystem* GetOnlineSubsystem(const FName InSubsystemName = NAME_None);
	bool DoesInstanceExist(const FName InSubsystemName) const;
	/** Shuts the named service down and forgets it. */
	void DestroyOnlineSubsystem(const FName InSubsystemName);
	/** "DefaultPlatformService" of the engine configuration, else "NULL". */
	FName GetDefaultSubsystemName() const;

private:
	TMap<FName, IOnlineFactory*> Factories;
	TMap<FName, IOnlineSubsystemPtr> Subsystems;
};
