// FModuleManager: the modules of the current process.
//
// IMPLEMENT_MODULE(FMyModule, MyModule) registers a factory under the module's name when the
// library loads, in one list for all processes, in load order. Each process creates its own
// module objects from that list: StartupAllModules() loads every registered module in registration
// order (a process start), ShutdownAllModules() shuts them down in the reverse order of their
// start-up and destroys them (a clean exit). A process that crashes runs no ShutdownModule.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Modules/ModuleInterface.h"
#include "UObject/NameTypes.h"
#include <functional>
#include <memory>
#include <vector>

/** A module that does nothing at start-up or shut-down. */
class CORE_API FDefaultModuleImpl : public IModuleInterface
{
};

/** The same, for game modules. */
class CORE_API FDefaultGameModuleImpl : public FDefaultModuleImpl
{
public:
	bool IsGameModule() const override { return true; }
};

enum class EModuleLoadResult
{
	Success,
	FileNotFound,
	FileIncompatible,
	CouldNotBeLoadedByOS,
	FailedToInitialize
};

/** One module the program knows how to create. */
struct CORE_API FModuleRegistration
{
	FName ModuleName;
	std::function<IModuleInterface*()> Factory;
	bool bIsGameModule = false;
	/** Project name given by IMPLEMENT_PRIMARY_GAME_MODULE, else empty. */
	FString PrimaryGameName;
};

/** Adds a module factory to the list shared by every process (what IMPLEMENT_MODULE expands to). */
class CORE_API FModuleRegistrant
{
public:
	FModuleRegistrant(const TCHAR* InModuleName, std::function<IModuleInterface*()> InFactory, bool bInIsGameModule = false, const TCHAR* InPrimaryGameName = nullptr);
	~FModuleRegistrant();
	FModuleRegistrant(const FModuleRegistrant&) = delete;
	FModuleRegistrant& operator=(const FModuleRegistrant&) = delete;

private:
	FName ModuleName;
};

class CORE_API FModuleManager
{
public:
	/** The current process's module manager. */
	static FModuleManager& Get();

	FModuleManager() = default;
	~FModuleManager();
	FModuleManager(const FModuleManager&) = delete;
	FModuleManager& operator=(const FModuleManager&) = delete;

	bool IsModuleLoaded(const FName InModuleName) const;
	/** True when a module of that name is registered (it can be loaded). */
	bool ModuleExists(const TCHAR* ModuleName) const;

	/** Loads the module in this process if it is not loaded yet (creating it and calling StartupModule). Null when no module has that name. */
	IModuleInterface* LoadModule(const FName InModuleName);
	IModuleInterface* LoadModuleWithFailureReason(const FName InModuleName, EModuleLoadResult& OutFailureReason);
	/** The loaded module or null. */
	IModuleInterface* GetModule(const FName InModuleName);
	/** Shuts the module down and destroys it; false when it was not loaded. */
	bool UnloadModule(const FName InModuleName, bool bIsShutdown = false);

	/**
	 * Leaves a module out of this process, as a plug-in the game does not enable: it is not
	 * loaded at start-up nor on request, and the classes of its package "/Script/<Name>" are not
	 * found by path (objects of them that exist already stay usable). Set before the process starts.
	 */
	void ExcludeModule(const FName InModuleName);
	bool IsModuleExcluded(const FName InModuleName) const;
	bool HasExcludedModules() const { return !ExcludedModules.IsEmpty(); }

	/** Loads every registered module that is not loaded yet, in registration order. */
	void StartupAllModules();
	/** Shuts every loaded module down in the reverse order of start-up and destroys it. */
	void ShutdownAllModules();

	/** Names of the loaded modules in start-up order. */
	TArray<FName> GetLoadedModuleNames() const;
	/** Names of every registered module in registration order. */
	static TArray<FName> GetRegisteredModuleNames();
	/** The project name of the primary game module (IMPLEMENT_PRIMARY_GAME_MODULE), or empty. */
	static FString GetPrimaryGameName();

	template <typename TModuleInterface>
	static TModuleInterface& LoadModuleChecked(const FName InModuleName)
	{
		return static_cast<TModuleInterface&>(*Get().LoadModuleCheckedInternal(InModuleName));
	}

	template <typename TModuleInterface>
	static TModuleInterface* LoadModulePtr(const FName InModuleName)
	{
		return static_cast<TModuleInterface*>(Get().LoadModule(InModuleName));
	}

	template <typename TModuleInterface>
	static TModuleInterface& GetModuleChecked(const FName InModuleName)
	{
		return static_cast<TModuleInterface&>(*Get().GetModuleCheckedInternal(InModuleName));
	}

	template <typename TModuleInterface>
	static TModuleInterface* GetModulePtr(const FName InModuleName)
	{
		return static_cast<TModuleInterface*>(Get().GetModule(InModuleName));
	}

private:
	struct FLoadedModule
	{
		FName Name;
		std::unique_ptr<IModuleInterface> Module;
		bool bStarted = false;
	};

	IModuleInterface* LoadModuleCheckedInternal(const FName InModuleName);
	IModuleInterface* GetModuleCheckedInternal(const FName InModuleName);
	FLoadedModule* FindLoaded(const FName InModuleName);
	const FLoadedModule* FindLoaded(const FName InModuleName) const;

	// In start-up order (a module appears once its StartupModule has returned, so a module loaded
	// from another's start-up comes first and shuts down after it).
	std::vector<std::unique_ptr<FLoadedModule>> Modules;
	TArray<FName> StartupOrder;
	TArray<FName> ExcludedModules;
};

#define IMPLEMENT_MODULE(ModuleImplClass, ModuleName) \
	static FModuleRegistrant GModuleRegistrant##ModuleName(TEXT(#ModuleName), []() -> IModuleInterface* { return new ModuleImplClass(); });

#define IMPLEMENT_GAME_MODULE(ModuleImplClass, ModuleName) \
	static FModuleRegistrant GModuleRegistrant##ModuleName(TEXT(#ModuleName), []() -> IModuleInterface* { return new ModuleImplClass(); }, true);

#define IMPLEMENT_PRIMARY_GAME_MODULE(ModuleImplClass, ModuleName, GameName) \
	static FModuleRegistrant GModuleRegistrant##ModuleName(TEXT(#ModuleName), []() -> IModuleInterface* { return new ModuleImplClass(); }, true, TEXT(GameName));
