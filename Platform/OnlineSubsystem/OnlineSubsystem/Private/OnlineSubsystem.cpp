#include "OnlineSubsystem.h"

#include "Misc/ConfigCacheIni.h"
#include "Misc/ProcessContext.h"

IOnlineSubsystem* IOnlineSubsystem::Get(const FName& SubsystemName)
{
	return FOnlineSubsystemModule::Get().GetOnlineSubsystem(SubsystemName);
}

bool IOnlineSubsystem::DoesInstanceExist(const FName& SubsystemName)
{
	return FOnlineSubsystemModule::Get().DoesInstanceExist(SubsystemName);
}

FOnlineSubsystemModule& FOnlineSubsystemModule::Get()
{
	return FProcessContext::Current().GetState<FOnlineSubsystemModule>();
}

FOnlineSubsystemModule::~FOnlineSubsystemModule()
{
	for (auto& Pair : Subsystems)
	{
		if (Pair.Value)
		{
			Pair.Value->Shutdown();
		}
	}
}

void FOnlineSubsystemModule::RegisterPlatformService(const FName FactoryName, IOnlineFactory* Factory)
{
	if (!FactoryName.IsNone() && Factory)
	{
		Factories.Add(FactoryName, Factory);
	}
}

void FOnlineSubsystemModule::UnregisterPlatformService(const FName FactoryName)
{
	DestroyOnlineSubsystem(FactoryName);
	Factories.Remove(FactoryName);
}

FName FOnlineSubsystemModule::GetDefaultSubsystemName() const
{
	FString Name;
	if (GConfig && GConfig->GetString(TEXT("OnlineSubsystem"), TEXT("DefaultPlatformService"), Name, GEngineIni) && !Name.IsEmpty())
	{
		return FName(*Name);
	}
	return FName(TEXT("NULL"));
}

IOnlineSubsystem* FOnlineSubsystemModule::GetOnlineSubsystem(const FName InSubsystemName)
{
	const FName Name = InSubsystemName.IsNone() ? GetDefaultSubsystemName() : InSubsystemName;
	if (IOnlineSubsystemPtr* Existing = Subsystems.Find(Name))
	{
		return Existing->Get();
	}
	IOnlineFactory** Factory = Factories.Find(Name);
	if (!Factory || !*Factory)
	{
		return nullptr;
	}
	IOnlineSubsystemPtr Subsystem = (*Factory)->CreateSubsystem(Name);
	if (!Subsystem || !Subsystem->Init())
	{
		if (Subsystem)
		{
			Subsystem->Shutdown();
		}
		return nullptr;
	}
	Subsystems.Add(Name, Subsystem);
	return Subsystem.Get();
}

bool FOnlineSubsystemModule::DoesInstanceExist(const FName InSubsystemName) const
{
	const FName Name = InSubsystemName.IsNone() ? GetDefaultSubsystemName() : InSubsystemName;
	return Subsystems.Contains(Name);
}

void FOnlineSubsystemModule::DestroyOnlineSubsystem(const FName InSubsystemName)
{
	IOnlineSubsystemPtr Subsystem;
	if (IOnlineSubsystemPtr* Existing = Subsystems.Find(InSubsystemName))
	{
		Subsystem = *Existing;
		Subsystems.Remove(InSubsystemName);
	}
	if (Subsystem)
	{
		Subsystem->Shutdown();
	}
}
