/*
 * Keeps a map from names to subsystem pointers, plus the name that answers when a caller gives
 * none. Lookups turn an empty name into the default first and then search the map, so both kinds
 * of request share one path.
 */
#include "SocketSubsystemModule.h"

#include "Modules/ModuleManager.h"
#include "SocketSubsystem.h"

IMPLEMENT_MODULE(FSocketSubsystemModule, Sockets)

FSocketSubsystemModule* FSocketSubsystemModule::GetIfLoaded()
{
	return FModuleManager::GetModulePtr<FSocketSubsystemModule>(FName(TEXT("Sockets")));
}

void FSocketSubsystemModule::ShutdownModule()
{
	if (Subsystems.Num() > 0)
	{
		UE_LOG(LogSockets, Log, TEXT("Sockets module shutting down with %d socket subsystem(s) still registered"), Subsystems.Num());
	}
	// Drops the pointers without deleting or shutting down what they point to.
	Subsystems.Empty();
	DefaultName = NAME_None;
}

void FSocketSubsystemModule::RegisterSocketSubsystem(const FName SubsystemName, ISocketSubsystem* Subsystem, bool bMakeDefault)
{
	if (SubsystemName.IsNone() || Subsystem == nullptr)
	{
		UE_LOG(LogSockets, Warning, TEXT("Refused to register a socket subsystem without a name or an object"));
		return;
	}
	// Registering the same object again under its name is not logged as a replacement.
	if (ISocketSubsystem* const* Existing = Subsystems.Find(SubsystemName); Existing != nullptr && *Existing != Subsystem)
	{
		UE_LOG(LogSockets, Log, TEXT("Socket subsystem %s replaced by a newer one"), *SubsystemName.ToString());
	}
	Subsystems.Add(SubsystemName, Subsystem);
	if (bMakeDefault)
	{
		DefaultName = SubsystemName;
	}
}

void FSocketSubsystemModule::UnregisterSocketSubsystem(const FName SubsystemName)
{
	Subsystems.Remove(SubsystemName);
	if (DefaultName == SubsystemName)
	{
		// No other entry is promoted, so unnamed lookups give null until something registers as
		// the default.
		DefaultName = NAME_None;
	}
}

ISocketSubsystem* FSocketSubsystemModule::GetSocketSubsystem(const FName SubsystemName) const
{
	const FName Name = SubsystemName.IsNone() ? DefaultName : SubsystemName;
	if (Name.IsNone())
	{
		return nullptr;
	}
	ISocketSubsystem* const* Found = Subsystems.Find(Name);
	return Found != nullptr ? *Found : nullptr;
}
