// FSocketSubsystemModule: the "Sockets" module, the per-process registry of socket subsystems by
// name. The registry does not own what is registered: the subsystem's maker shuts it down and
// deletes it, and unregisters it first. Registering a name again replaces the earlier entry (the
// newest one answers under that name). Names compare without letter case.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class ISocketSubsystem;

class SOCKETS_API FSocketSubsystemModule : public IModuleInterface
{
public:
	/** The running process's module, or null while "Sockets" is not loaded there (never loads it). */
	static FSocketSubsystemModule* GetIfLoaded();

	virtual void ShutdownModule() override;

	/** Registers under a name; bMakeDefault also makes it what NAME_None finds. */
	void RegisterSocketSubsystem(const FName SubsystemName, ISocketSubsystem* Subsystem, bool bMakeDefault = false);
	/** Forgets the name (and the default, when it was that one). */
	void UnregisterSocketSubsystem(const FName SubsystemName);
	/** The subsystem of that name (NAME_None: the default), or null. */
	ISocketSubsystem* GetSocketSubsystem(const FName SubsystemName = NAME_None) const;
	FName GetDefaultSocketSubsystemName() const { return DefaultName; }

private:
	TMap<FName, ISocketSubsystem*> Subsystems;
	FName DefaultName;
};
