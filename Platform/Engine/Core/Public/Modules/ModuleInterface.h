// IModuleInterface: what every module object implements.
#pragma once

#include "CoreTypes.h"

class CORE_API IModuleInterface
{
public:
	virtual ~IModuleInterface() = default;

	/** Called right after the module object is created, when the module loads in a process. */
	virtual void StartupModule() {}
	/** Called before ShutdownModule when the module is unloaded. */
	virtual void PreUnloadCallback() {}
	/** Called after the module was reloaded. */
	virtual void PostLoadCallback() {}
	/** Called before the module object is destroyed, when the process shuts its modules down. */
	virtual void ShutdownModule() {}

	virtual bool SupportsDynamicReloading() { return true; }
	virtual bool SupportsAutomaticShutdown() { return true; }
	virtual bool IsGameModule() const { return false; }
};
