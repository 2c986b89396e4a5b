// GLog: the current process's log as an output device. Text written to it becomes log lines of
// that process (kept in its history, seen by its captures, echoed when echo is on) and is passed
// on to any output devices added to it.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Misc/OutputDevice.h"

class CORE_API FOutputDeviceRedirector : public FOutputDevice
{
public:
	/** The current process's log device. */
	static FOutputDeviceRedirector* Get();

	FOutputDeviceRedirector();

	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override;

	/** Adds a device that sees every line of this process from now on (not owned). */
	void AddOutputDevice(FOutputDevice* OutputDevice);
	void RemoveOutputDevice(FOutputDevice* OutputDevice);
	bool IsRedirectingTo(FOutputDevice* OutputDevice) const;

private:
	FString ProcessName;
	TArray<FOutputDevice*> OutputDevices;
};

#define GLog (FOutputDeviceRedirector::Get())
