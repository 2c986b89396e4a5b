/*
 * Keeps the registry of online services: factories registered by name make them, and live
 * instances are kept by service name plus instance name. A request is parsed as Service:Instance,
 * falls back to the configured default service, and reuses a live instance before asking a factory
 * for a new one. A factory therefore has to be registered before its service is first requested.
 * Each frame the live instances are ticked, and removal takes instances out of the registry before
 * shutting them down. Callers receive raw pointers, while the registry holds the owning ones.
 */
#include "OnlineSubsystem.h"

#include "Interfaces/OnlineIdentityInterface.h"
#include "Misc/ConfigCacheIni.h"
#include "Modules/ModuleManager.h"
#include "Net/OnlineEngineInterface.h"
#include "OnlineSubsystemImpl.h"
#include "OnlineSubsystemNames.h"
#include "SimHooks.h"

DEFINE_LOG_CATEGORY(LogOnline);

IMPLEMENT_MODULE(FOnlineSubsystemModule, OnlineSubsystem)

namespace
{
	const FName OnlineSubsystemModuleName(TEXT("OnlineSubsystem"));
	// Stands in when no instance is named, so a service "Foo" and "Foo:DefaultInstance" are the
	// same instance.
	const FName DefaultInstanceName(TEXT("DefaultInstance"));

	/** The loaded module of the running process, without loading it (for callers that may run during shut-down). */
	FOnlineSubsystemModule* FindLoadedModule()
	{
		return FModuleManager::GetModulePtr<FOnlineSubsystemModule>(OnlineSubsystemModuleName);
	}

	// Every live service of a process ticks once a frame, in the frame's online-subsystem phase.
	const FSimFrameHookRegistrant GOnlineSubsystemTickHook(ESimFramePhase::OnlineSubsystemTick, TEXT("OnlineSubsystem.Tick"),
		[](FSimProcess&, float DeltaSeconds)
		{
			// The hook is a static object and outlives the module on both sides, so a frame may
			// run with no module loaded; that frame then ticks nothing.
			if (FOnlineSubsystemModule* Module = FindLoadedModule())
			{
				Module->TickServices(DeltaSeconds);
			}
		});
}

// Loads the module if needed and may create the service. Use DoesInstanceExist to ask without
// either effect.
IOnlineSubsystem* IOnlineSubsystem::Get(const FName& SubsystemName)
{
	return FOnlineSubsystemModule::Get().GetOnlineSubsystem(SubsystemName);
}

bool IOnlineSubsystem::DoesInstanceExist(const FName& SubsystemName)
{
	const FOnlineSubsystemModule* Module = FindLoadedModule();
	// With no module loaded there can be no instances, so the answer is false and nothing gets
	// loaded.
	return Module != nullptr && Module->DoesInstanceExist(SubsystemName);
}

FOnlineSubsystemModule& FOnlineSubsystemModule::Get()
{
	return FModuleManager::LoadModuleChecked<FOnlineSubsystemModule>(OnlineSubsystemModuleName);
}

FOnlineSubsystemModule::~FOnlineSubsystemModule()
{
	// Reached without ShutdownModule only when the process vanished: release, run nothing.
	Instances.Empty();
}

void FOnlineSubsystemModule::StartupModule()
{
	// The engine asks the default service's identity for a local player's id.
	UOnlineEngineInterface::Get()->SetLocalPlayerIdProvider([](int32 LocalUserNum) -> FUniqueNetIdPtr
		{
			// Looked up on each call instead of captured, so the stored function never holds a
			// pointer to an unloaded module. A missing module, service or identity interface gives
			// a null id.
			FOnlineSubsystemModule* Module = FindLoadedModule();
			IOnlineSubsystem* Subsystem = Module != nullptr ? Module->GetOnlineSubsystem() : nullptr;
			const IOnlineIdentityPtr Identity = Subsystem != nullptr ? Subsystem->GetIdentityInterface() : nullptr;
			return Identity.IsValid() ? Identity->GetUniquePlayerId(LocalUserNum) : nullptr;
		});
}

void FOnlineSubsystemModule::ShutdownModule()
{
	// Services go first, while the factories and the id provider are still registered.
	ShutdownInstances([](const FServiceInstance&) { return true; });
	Factories.Empty();
	// Drops the engine's reference to the lambda, whose code belongs to this module.
	UOnlineEngineInterface::Get()->SetLocalPlayerIdProvider(nullptr);
}

// Splits "Foo:Bar" into service Foo and instance Bar. "Foo" and "Foo:" get the default instance,
// and ":Bar" gives no service name, which callers replace with the default service.
void FOnlineSubsystemModule::ParseOnlineSubsystemName(const FName& FullName, FName& OutSubsystemName, FName& OutInstanceName)
{
	OutSubsystemName = FullName;
	OutInstanceName = DefaultInstanceName;
	const FString Text = FullName.ToString();
	FString Left;
	FString Right;
	if (!FullName.IsNone() && Text.Split(TEXT(":"), &Left, &Right))
	{
		OutSubsystemName = Left.IsEmpty() ? FName() : FName(*Left);
		if (!Right.IsEmpty())
		{
			OutInstanceName = FName(*Right);
		}
	}
}

FOnlineSubsystemModule::FServiceInstance* FOnlineSubsystemModule::FindInstance(FName InSubsystemName, FName InInstanceName)
{
	for (FServiceInstance& Instance : Instances)
	{
		if (Instance.SubsystemName == InSubsystemName && Instance.InstanceName == InInstanceName)
		{
			return &Instance;
		}
	}
	return nullptr;
}

const FOnlineSubsystemModule::FServiceInstance* FOnlineSubsystemModule::FindInstance(FName InSubsystemName, FName InInstanceName) const
{
	// The cast only reuses the search above; nothing is modified, and the result is const again.
	return const_cast<FOnlineSubsystemModule*>(this)->FindInstance(InSubsystemName, InInstanceName);
}

// Removes the instances the predicate picks and shuts each one down. The rest keep their relative
// order.
template <typename PredicateType>
void FOnlineSubsystemModule::ShutdownInstances(PredicateType Predicate)
{
	// Take them out first: a service's Shutdown may ask the registry for services again.
	TArray<IOnlineSubsystemPtr> Removed;
	TArray<FServiceInstance> Kept;
	for (FServiceInstance& Instance : Instances)
	{
		if (Predicate(Instance))
		{
			Removed.Add(Instance.Subsystem);
		}
		else
		{
			Kept.Add(Instance);
		}
	}
	// From here the registry no longer finds the removed services, while Removed keeps them alive
	// until their Shutdown calls are done.
	Instances = MoveTemp(Kept);
	for (const IOnlineSubsystemPtr& Subsystem : Removed)
	{
		if (Subsystem.IsValid())
		{
			Subsystem->Shutdown();
		}
	}
}

void FOnlineSubsystemModule::RegisterPlatformService(const FName FactoryName, IOnlineFactory* Factory)
{
	if (!FactoryName.IsNone() && Factory != nullptr)
	{
		// The map stores the bare pointer, so the factory must outlive its registration.
		// Registering a name again replaces the factory and leaves live instances as they are.
		Factories.Add(FactoryName, Factory);
	}
}

void FOnlineSubsystemModule::UnregisterPlatformService(const FName FactoryName)
{
	// Matches on the service name alone, so every named instance of that service is shut down, not
	// just the default one.
	ShutdownInstances([FactoryName](const FServiceInstance& Instance) { return Instance.SubsystemName == FactoryName; });
	Factories.Remove(FactoryName);
}

// An absent or empty DefaultPlatformService, or no config at all, selects the null subsystem.
FName FOnlineSubsystemModule::GetDefaultSubsystemName() const
{
	FString Name;
	if (GConfig != nullptr && GConfig->GetString(TEXT("OnlineSubsystem"), TEXT("DefaultPlatformService"), Name, GEngineIni) && !Name.IsEmpty())
	{
		return FName(*Name);
	}
	return NULL_SUBSYSTEM;
}

// Finds or creates a service. The returned pointer isn't an owning one: it's good only while the
// registry keeps the instance, so fetch it again rather than store it across a destroy or an
// unregister.
IOnlineSubsystem* FOnlineSubsystemModule::GetOnlineSubsystem(const FName InSubsystemName)
{
	FName ServiceName;
	FName InstanceName;
	ParseOnlineSubsystemName(InSubsystemName, ServiceName, InstanceName);
	if (ServiceName.IsNone())
	{
		// Resolved before the search, so asking for the default and asking for it by name reach
		// the same instance.
		ServiceName = GetDefaultSubsystemName();
	}
	if (FServiceInstance* Existing = FindInstance(ServiceName, InstanceName))
	{
		return Existing->Subsystem.Get();
	}
	IOnlineFactory** Factory = Factories.Find(ServiceName);
	if (Factory == nullptr || *Factory == nullptr)
	{
		// No factory under that name is an ordinary outcome, reported as null without a log line.
		return nullptr;
	}
	// The factory hands back a started service (or null); the registry only keeps it.
	IOnlineSubsystemPtr Subsystem = (*Factory)->CreateSubsystem(InstanceName);
	if (!Subsystem.IsValid())
	{
		UE_LOG(LogOnline, Verbose, TEXT("The online service %s (instance %s) could not be made"), *ServiceName.ToString(), *InstanceName.ToString());
		// Failures aren't remembered, so the next request runs the factory again.
		return nullptr;
	}
	// Searched again, because CreateSubsystem can re-enter this method and add to Instances;
	// without this check the registry could hold two entries with the same names.
	if (FServiceInstance* MadeMeanwhile = FindInstance(ServiceName, InstanceName))
	{
		// The factory itself asked for the same service; keep the one that came first.
		return MadeMeanwhile->Subsystem.Get();
	}
	Instances.Add(FServiceInstance{ServiceName, InstanceName, Subsystem});
	return Subsystem.Get();
}

// Gives null when no native service is configured. Without bAutoLoad it returns a live service
// only, and creates none.
IOnlineSubsystem* FOnlineSubsystemModule::GetNativeSubsystem(bool bAutoLoad)
{
	FString Native;
	if (GConfig == nullptr || !GConfig->GetString(TEXT("OnlineSubsystem"), TEXT("NativePlatformService"), Native, GEngineIni) || Native.IsEmpty())
	{
		return nullptr;
	}
	const FName NativeName(*Native);
	if (!bAutoLoad)
	{
		// The existence check comes first because GetOnlineSubsystem would otherwise create the
		// service.
		return DoesInstanceExist(NativeName) ? GetOnlineSubsystem(NativeName) : nullptr;
	}
	// A registered factory makes loading needless. A configured "Foo" loads the module
	// "OnlineSubsystemFoo"; if no factory of that name appears, the final lookup returns null.
	if (!Factories.Contains(NativeName))
	{
		// A service's module registers its factory when it starts.
		FModuleManager::Get().LoadModule(FName(*(FString(TEXT("OnlineSubsystem")) + Native)));
	}
	return GetOnlineSubsystem(NativeName);
}

// Resolves names just as GetOnlineSubsystem does, default service included, but never creates
// anything.
bool FOnlineSubsystemModule::DoesInstanceExist(const FName InSubsystemName) const
{
	FName ServiceName;
	FName InstanceName;
	ParseOnlineSubsystemName(InSubsystemName, ServiceName, InstanceName);
	if (ServiceName.IsNone())
	{
		ServiceName = GetDefaultSubsystemName();
	}
	return FindInstance(ServiceName, InstanceName) != nullptr;
}

void FOnlineSubsystemModule::DestroyOnlineSubsystem(const FName InSubsystemName)
{
	FName ServiceName;
	FName InstanceName;
	ParseOnlineSubsystemName(InSubsystemName, ServiceName, InstanceName);
	if (ServiceName.IsNone())
	{
		ServiceName = GetDefaultSubsystemName();
	}
	// At most one instance matches; if none does, nothing happens. The factory stays registered,
	// so a later request makes a new one.
	ShutdownInstances([&](const FServiceInstance& Instance) { return Instance.SubsystemName == ServiceName && Instance.InstanceName == InstanceName; });
}

void FOnlineSubsystemModule::TickServices(float DeltaTime)
{
	// A tick may make or destroy services: walk a copy, and skip those gone meanwhile.
	const TArray<FServiceInstance> Ticking = Instances;
	for (const FServiceInstance& Instance : Ticking)
	{
		const FServiceInstance* Live = FindInstance(Instance.SubsystemName, Instance.InstanceName);
		// Comparing pointers catches a service destroyed and made again under the same names
		// during this walk; the new one waits for the next frame.
		if (Live == nullptr || Live->Subsystem != Instance.Subsystem)
		{
			continue;
		}
		// Only services built on FOnlineSubsystemImpl have this Tick; others are passed over.
		if (FOnlineSubsystemImpl* Impl = dynamic_cast<FOnlineSubsystemImpl*>(Instance.Subsystem.Get()))
		{
			Impl->Tick(DeltaTime);
		}
	}
}
