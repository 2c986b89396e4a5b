/*
 * Supplies machine name, user name and process id from the current FProcessContext, and passes
 * sleep requests to a replaceable handler. The names are worked out on the first query and cached
 * in the context's state; setting a machine name only clears the flag, so the next query works
 * them out again. The sleep handler is a single global shared by the simulated processes.
 */
#include "HAL/PlatformProcess.h"

#include "Containers/UnrealString.h"
#include "Misc/ProcessContext.h"

namespace
{
	// Per-process, so the returned pointers stay valid as long as the process lives.
	struct FPlatformProcessNames
	{
		/** Set for the process; empty: its context's name. */
		FString MachineName;
		FString ComputerName;
		FString UserName;
		FString AlphaNumericUserName;
		bool bInitialised = false;
	};

	FString KeepAlphaNumeric(const FString& In)
	{
		FString Out;
		for (TCHAR C : In)
		{
			if ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9')) { Out.AppendChar(C); }
		}
		return Out;
	}

	FPlatformProcessNames& GetNames()
	{
		FProcessContext& Context = FProcessContext::Current();
		FPlatformProcessNames& Names = Context.GetState<FPlatformProcessNames>();
		if (!Names.bInitialised)
		{
			const FString ProcessName = Names.MachineName.IsEmpty() ? Context.GetName() : Names.MachineName;
			Names.ComputerName = ProcessName.IsEmpty() ? FString(TEXT("localhost")) : ProcessName;
			Names.UserName = ProcessName.IsEmpty() ? FString(TEXT("Player")) : ProcessName;
			Names.AlphaNumericUserName = KeepAlphaNumeric(Names.UserName);
			// A name such as "--" loses all its characters in the filter, so this form needs its
			// own fallback to stay non-empty.
			if (Names.AlphaNumericUserName.IsEmpty()) { Names.AlphaNumericUserName = TEXT("Player"); }
			Names.bInitialised = true;
		}
		return Names;
	}
}

namespace
{
	FPlatformProcess::FSleepHandler GSleepHandler = nullptr;
}

void FPlatformProcess::SetSleepHandler(FSleepHandler Handler)
{
	GSleepHandler = Handler;
}

void FPlatformProcess::Sleep(float Seconds)
{
	// With no handler set, the call returns at once and no time passes.
	if (GSleepHandler) { GSleepHandler(Seconds); }
}

void FPlatformProcess::SleepNoStats(float Seconds)
{
	Sleep(Seconds);
}

void FPlatformProcess::SetMachineName(const TCHAR* MachineName)
{
	FPlatformProcessNames& Names = FProcessContext::Current().GetState<FPlatformProcessNames>();
	// Null or empty goes back to the context's own name.
	Names.MachineName = MachineName ? MachineName : TEXT("");
	Names.bInitialised = false;
}

const TCHAR* FPlatformProcess::ComputerName()
{
	return *GetNames().ComputerName;
}

const TCHAR* FPlatformProcess::UserName(bool bOnlyAlphaNumeric)
{
	FPlatformProcessNames& Names = GetNames();
	return bOnlyAlphaNumeric ? *Names.AlphaNumericUserName : *Names.UserName;
}

uint32 FPlatformProcess::GetCurrentProcessId()
{
	return FProcessContext::Current().GetId();
}
