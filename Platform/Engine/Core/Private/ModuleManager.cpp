/*
 * Creates, starts, finds and shuts down the modules that FModuleRegistrant objects announce.
 * Registrants put a name and a factory into one registry shared by the whole program, while each
 * process context has its own FModuleManager that turns registrations into running modules.
 * Modules holds the objects in order of creation and StartupOrder the names in the order their
 * start-up finished; shut-down follows the latter backwards. The mutex guards the registry alone,
 * not the manager's lists.
 */
#include "Modules/ModuleManager.h"
#include "CoreServicesLog.h"
#include "Misc/ProcessContext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

DEFINE_LOG_CATEGORY(LogModuleManager);

namespace
{
	// Filled from static initialisers of every module library; created on first use and never
	// destroyed, so a library's static destructor can still remove its entry at exit.
	struct FModuleRegistry
	{
		std::mutex Mutex;
		std::vector<FModuleRegistration> Entries;
	};

	FModuleRegistry& GetModuleRegistry()
	{
		static FModuleRegistry* Registry = new FModuleRegistry();
		return *Registry;
	}

	bool FindRegistration(const FName Name, FModuleRegistration& OutRegistration)
	{
		FModuleRegistry& Registry = GetModuleRegistry();
		std::lock_guard<std::mutex> Lock(Registry.Mutex);
		for (const FModuleRegistration& Entry : Registry.Entries)
		{
			if (Entry.ModuleName == Name)
			{
				// Copied out so that the caller can run the factory after the lock is released; a
				// factory that reached the registry under this non-recursive mutex would deadlock.
				OutRegistration = Entry;
				return true;
			}
		}
		return false;
	}

	[[noreturn]] void FailChecked(const FName Name, const TCHAR* What)
	{
		UE_LOG(LogModuleManager, Fatal, TEXT("%s: module '%s'"), What, *Name.ToString());
		std::fprintf(stderr, "%s: module '%s'\n", What, *Name.ToString());
		// Keeps the noreturn promise even if the fatal log call comes back.
		std::abort();
	}
}

FModuleRegistrant::FModuleRegistrant(const TCHAR* InModuleName, std::function<IModuleInterface*()> InFactory, bool bInIsGameModule, const TCHAR* InPrimaryGameName)
	: ModuleName(InModuleName)
{
	FModuleRegistry& Registry = GetModuleRegistry();
	std::lock_guard<std::mutex> Lock(Registry.Mutex);
	for (const FModuleRegistration& Entry : Registry.Entries)
	{
		if (Entry.ModuleName == ModuleName)
		{
			// Two libraries claiming one module name: the first one stays.
			ModuleName = FName();
			return;
		}
	}
	FModuleRegistration Entry;
	Entry.ModuleName = ModuleName;
	Entry.Factory = std::move(InFactory);
	Entry.bIsGameModule = bInIsGameModule;
	// Modules without a game name store empty text, which GetPrimaryGameName skips.
	Entry.PrimaryGameName = InPrimaryGameName ? InPrimaryGameName : TEXT("");
	Registry.Entries.push_back(std::move(Entry));
}

FModuleRegistrant::~FModuleRegistrant()
{
	// None marks a registrant whose name was already taken; removing by name here would delete the
	// first library's entry.
	if (ModuleName.IsNone())
	{
		return;
	}
	FModuleRegistry& Registry = GetModuleRegistry();
	std::lock_guard<std::mutex> Lock(Registry.Mutex);
	Registry.Entries.erase(std::remove_if(Registry.Entries.begin(), Registry.Entries.end(),
		[this](const FModuleRegistration& Entry) { return Entry.ModuleName == ModuleName; }), Registry.Entries.end());
}

FModuleManager& FModuleManager::Get()
{
	return FProcessContext::Current().GetState<FModuleManager>();
}

FModuleManager::~FModuleManager()
{
	// The process ends without a clean shut-down (a crash, or a test's process going away): the
	// module objects are released without ShutdownModule, latest first.
	while (!Modules.empty())
	{
		// Taken out of the list before it is destroyed, so a module destructor that looks into the
		// manager does not find itself.
		std::unique_ptr<FLoadedModule> Last = std::move(Modules.back());
		Modules.pop_back();
		Last.reset();
	}
}

// The returned pointer survives growth of Modules, since the list holds owning pointers to
// separate objects, but not the unloading of that module.
FModuleManager::FLoadedModule* FModuleManager::FindLoaded(const FName InModuleName)
{
	for (const std::unique_ptr<FLoadedModule>& Loaded : Modules)
	{
		if (Loaded->Name == InModuleName)
		{
			return Loaded.get();
		}
	}
	return nullptr;
}

const FModuleManager::FLoadedModule* FModuleManager::FindLoaded(const FName InModuleName) const
{
	return const_cast<FModuleManager*>(this)->FindLoaded(InModuleName);
}

bool FModuleManager::IsModuleLoaded(const FName InModuleName) const
{
	return FindLoaded(InModuleName) != nullptr;
}

bool FModuleManager::ModuleExists(const TCHAR* ModuleName) const
{
	FModuleRegistration Registration;
	// Asks the registry alone, so the answer is true for a registered module that is excluded or
	// not loaded yet.
	return ModuleName && FindRegistration(FName(ModuleName), Registration);
}

IModuleInterface* FModuleManager::LoadModule(const FName InModuleName)
{
	EModuleLoadResult Ignored;
	return LoadModuleWithFailureReason(InModuleName, Ignored);
}

IModuleInterface* FModuleManager::LoadModuleWithFailureReason(const FName InModuleName, EModuleLoadResult& OutFailureReason)
{
	// Also finds a module whose StartupModule is still running. Two modules that load each other
	// therefore get a pointer to the half-started one instead of recursing without end.
	if (FLoadedModule* Loaded = FindLoaded(InModuleName))
	{
		OutFailureReason = EModuleLoadResult::Success;
		return Loaded->Module.get();
	}
	// Checked after the lookup above, so excluding a module that is already loaded neither unloads
	// nor hides it.
	if (IsModuleExcluded(InModuleName))
	{
		UE_LOG(LogModuleManager, Verbose, TEXT("Module '%s' is not part of this process"), *InModuleName.ToString());
		OutFailureReason = EModuleLoadResult::FileNotFound;
		return nullptr;
	}
	FModuleRegistration Registration;
	if (!FindRegistration(InModuleName, Registration) || !Registration.Factory)
	{
		UE_LOG(LogModuleManager, Verbose, TEXT("No module named '%s' is registered"), *InModuleName.ToString());
		OutFailureReason = EModuleLoadResult::FileNotFound;
		return nullptr;
	}
	IModuleInterface* Created = Registration.Factory();
	if (!Created)
	{
		UE_LOG(LogModuleManager, Warning, TEXT("The factory of module '%s' created nothing"), *InModuleName.ToString());
		OutFailureReason = EModuleLoadResult::FailedToInitialize;
		return nullptr;
	}
	auto Loaded = std::make_unique<FLoadedModule>();
	Loaded->Name = InModuleName;
	// The manager owns the object from here on and destroys it on unloading.
	Loaded->Module.reset(Created);
	// StartupModule may load more modules and make Modules reallocate; this pointer to the entry
	// itself stays good where an iterator would not.
	FLoadedModule* Entry = Loaded.get();
	Modules.push_back(std::move(Loaded));

	UE_LOG(LogModuleManager, Verbose, TEXT("Starting module '%s'"), *InModuleName.ToString());
	Entry->Module->StartupModule();
	Entry->bStarted = true;
	// Added only when start-up has returned, so dependencies come first. If A loads B while
	// starting, Modules holds A, B but StartupOrder holds B, A, and A is shut down while B is
	// still there.
	StartupOrder.Add(InModuleName);
	OutFailureReason = EModuleLoadResult::Success;
	return Entry->Module.get();
}

IModuleInterface* FModuleManager::GetModule(const FName InModuleName)
{
	FLoadedModule* Loaded = FindLoaded(InModuleName);
	return Loaded ? Loaded->Module.get() : nullptr;
}

bool FModuleManager::UnloadModule(const FName InModuleName, bool)
{
	FLoadedModule* Loaded = FindLoaded(InModuleName);
	if (!Loaded)
	{
		return false;
	}
	UE_LOG(LogModuleManager, Verbose, TEXT("Shutting down module '%s'"), *InModuleName.ToString());
	// The entry stays listed during both calls, so shut-down code can still look the module up.
	Loaded->Module->PreUnloadCallback();
	Loaded->Module->ShutdownModule();
	// Shut-down code may have loaded or unloaded other modules: find the entry again.
	for (auto It = Modules.begin(); It != Modules.end(); ++It)
	{
		if ((*It)->Name == InModuleName)
		{
			// Held here until both lists have dropped the module, so its destructor runs against
			// an up-to-date manager.
			std::unique_ptr<FLoadedModule> Removed = std::move(*It);
			Modules.erase(It);
			StartupOrder.Remove(InModuleName);
			Removed.reset();
			break;
		}
	}
	return true;
}

void FModuleManager::ExcludeModule(const FName InModuleName)
{
	if (!InModuleName.IsNone()) { ExcludedModules.AddUnique(InModuleName); }
}

bool FModuleManager::IsModuleExcluded(const FName InModuleName) const
{
	return ExcludedModules.Contains(InModuleName);
}

void FModuleManager::StartupAllModules()
{
	// Walks a copy of the names, taken under a lock that is released by now, because LoadModule
	// takes the same lock. Modules that are excluded or fail to load are passed over, and ones
	// already loaded are not started twice.
	for (const FName& Name : GetRegisteredModuleNames())
	{
		LoadModule(Name);
	}
}

void FModuleManager::ShutdownAllModules()
{
	while (!StartupOrder.IsEmpty())
	{
		// Read afresh in each round, since shutting down one module may load or unload others.
		const FName Last = StartupOrder.Last();
		if (!UnloadModule(Last, true))
		{
			// A name without a loaded entry has to be dropped here, or the loop would see it
			// forever.
			StartupOrder.Remove(Last);
		}
	}
	// Anything still here never finished starting; release it without more calls.
	Modules.clear();
}

TArray<FName> FModuleManager::GetLoadedModuleNames() const
{
	// Lists modules whose start-up has finished, while IsModuleLoaded is already true during
	// start-up.
	return StartupOrder;
}

TArray<FName> FModuleManager::GetRegisteredModuleNames()
{
	FModuleRegistry& Registry = GetModuleRegistry();
	std::lock_guard<std::mutex> Lock(Registry.Mutex);
	TArray<FName> Names;
	for (const FModuleRegistration& Entry : Registry.Entries)
	{
		Names.Add(Entry.ModuleName);
	}
	return Names;
}

FString FModuleManager::GetPrimaryGameName()
{
	FModuleRegistry& Registry = GetModuleRegistry();
	std::lock_guard<std::mutex> Lock(Registry.Mutex);
	FString Result;
	for (const FModuleRegistration& Entry : Registry.Entries)
	{
		if (!Entry.PrimaryGameName.IsEmpty())
		{
			// The search goes on after a hit, so the last registered name wins: empty, X, Y gives
			// Y.
			Result = Entry.PrimaryGameName;
		}
	}
	return Result;
}

IModuleInterface* FModuleManager::LoadModuleCheckedInternal(const FName InModuleName)
{
	IModuleInterface* Module = LoadModule(InModuleName);
	if (!Module)
	{
		// Ends the process, so callers need no null check.
		FailChecked(InModuleName, TEXT("LoadModuleChecked failed"));
	}
	return Module;
}

IModuleInterface* FModuleManager::GetModuleCheckedInternal(const FName InModuleName)
{
	// Never loads anything, unlike the method above; a module that has not been loaded is a fatal
	// error here.
	IModuleInterface* Module = GetModule(InModuleName);
	if (!Module)
	{
		FailChecked(InModuleName, TEXT("GetModuleChecked on a module that is not loaded"));
	}
	return Module;
}
