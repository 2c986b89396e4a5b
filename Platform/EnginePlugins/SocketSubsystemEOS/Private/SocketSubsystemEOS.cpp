/*
 * Runs the EOS socket subsystem from start to deletion. Init checks what it depends on, registers
 * the object under "EOS" and opens CreateSocket, which refuses until then and again after
 * Shutdown. LiveSockets holds each socket from CreateSocket to DestroySocket, and the destructor
 * uses it to find sockets that were left behind. Wrong order of use is logged and stored per
 * process through RecordMisuse, so tests can read it with GetMisuses.
 */
#include "SocketSubsystemEOS.h"

#include "EOSShared.h"
#include "Misc/ProcessContext.h"
#include "SimFaults.h"
#include "SocketEOS.h"
#include "SocketSubsystemModule.h"
#include "Simulation.h"

DEFINE_LOG_CATEGORY(LogSocketSubsystemEOS);

const FName FSocketSubsystemEOS::SubsystemName(TEXT("EOS"));

namespace
{
	/** Misuses of the running process, for tests to assert none happened. */
	struct FSocketSubsystemEOSMisuses
	{
		TArray<FString> Lines;
	};

	bool TakeInjectedInitFailure()
	{
		FSimulation* Simulation = FSimulation::Get();
		return Simulation != nullptr && Simulation->GetFaults().TakeCallFailure(TEXT("FSocketSubsystemEOS::Init"));
	}
}

FSocketSubsystemEOS::FSocketSubsystemEOS(IEOSPlatformHandlePtr InPlatformHandle, ISocketSubsystemEOSUtilsPtr InUtils)
	: PlatformHandle(MoveTemp(InPlatformHandle)), Utils(MoveTemp(InUtils))
{
}

FSocketSubsystemEOS::~FSocketSubsystemEOS()
{
	if (LiveSockets.Num() > 0)
	{
		RecordMisuse(FString::Printf(TEXT("EOS socket subsystem deleted while %d of its sockets live"), LiveSockets.Num()));
		for (FSocketEOS* Socket : LiveSockets)
		{
			// The sockets are not deleted here, since their users may still hold them; clearing
			// the back pointer makes GetSubsystem return null instead of a deleted object.
			Socket->Subsystem = nullptr;
		}
		LiveSockets.Empty();
	}
	// Never leave the registry pointing at a deleted object.
	if (FSocketSubsystemModule* Module = FSocketSubsystemModule::GetIfLoaded(); Module != nullptr && Module->GetSocketSubsystem(SubsystemName) == this)
	{
		RecordMisuse(TEXT("EOS socket subsystem deleted while registered as \"EOS\" (Shutdown was not called)"));
		Module->UnregisterSocketSubsystem(SubsystemName);
	}
}

FSocketSubsystemEOS* FSocketSubsystemEOS::GetRegistered()
{
	ISocketSubsystem* Registered = ISocketSubsystem::Get(SubsystemName);
	// The object found must also report this API name before the downcast, because another kind of
	// subsystem could answer to the name and static_cast would not notice.
	return Registered != nullptr && Registered->GetSocketAPIName() == SubsystemName ? static_cast<FSocketSubsystemEOS*>(Registered) : nullptr;
}

// The checks run in order and the first that fails sets Error, so a missing platform hides a
// missing SDK library. A logged-out user does not stop it.
bool FSocketSubsystemEOS::Init(FString& Error)
{
	if (TakeInjectedInitFailure())
	{
		Error = TEXT("Init was made to fail");
	}
	else if (!PlatformHandle.IsValid() || PlatformHandle->GetHandle() == nullptr)
	{
		Error = TEXT("there is no EOS platform to run on");
	}
	else if (!Utils.IsValid())
	{
		Error = TEXT("there is no socket utility object");
	}
	else if (!UE::EOSShared::IsSDKLibraryLoaded())
	{
		Error = FString::Printf(TEXT("%s is not loaded"), UE::EOSShared::SDKLibraryName);
	}
	else if (FSocketSubsystemModule::GetIfLoaded() == nullptr)
	{
		Error = TEXT("the Sockets module is not loaded");
	}
	else
	{
		FSocketSubsystemModule::GetIfLoaded()->RegisterSocketSubsystem(SubsystemName, this, false);
		bInitialized = true;
		UE_LOG(LogSocketSubsystemEOS, Log, TEXT("EOS socket subsystem started and registered as \"EOS\""));
		return true;
	}
	UE_LOG(LogSocketSubsystemEOS, Warning, TEXT("EOS socket subsystem could not start: %s"), *Error);
	return false;
}

void FSocketSubsystemEOS::Shutdown()
{
	// If subsystem B registered after A, A's Shutdown finds B under the name and leaves it there,
	// but A still stops making sockets.
	if (FSocketSubsystemModule* Module = FSocketSubsystemModule::GetIfLoaded(); Module != nullptr && Module->GetSocketSubsystem(SubsystemName) == this)
	{
		Module->UnregisterSocketSubsystem(SubsystemName);
		UE_LOG(LogSocketSubsystemEOS, Log, TEXT("EOS socket subsystem shut down; \"EOS\" is free"));
	}
	bInitialized = false;
}

FSocket* FSocketSubsystemEOS::CreateSocket(const FName& SocketType, const FString& SocketDescription, const FName& ProtocolName)
{
	(void)ProtocolName;
	if (!bInitialized)
	{
		UE_LOG(LogSocketSubsystemEOS, Warning, TEXT("No EOS socket for %s: the subsystem is not running"), *SocketDescription);
		return nullptr;
	}
	FSocketEOS* Socket = new FSocketEOS(*this, SocketType, SocketDescription);
	LiveSockets.Add(Socket);
	return Socket;
}

void FSocketSubsystemEOS::DestroySocket(FSocket* Socket)
{
	if (Socket == nullptr)
	{
		return;
	}
	for (int32 Index = 0; Index < LiveSockets.Num(); ++Index)
	{
		// Matches by address, so a pointer from elsewhere is never downcast or deleted.
		if (static_cast<FSocket*>(LiveSockets[Index]) == Socket)
		{
			FSocketEOS* Own = LiveSockets[Index];
			LiveSockets.RemoveAt(Index);
			delete Own;
			return;
		}
	}
	RecordMisuse(FString::Printf(TEXT("DestroySocket of a socket this EOS socket subsystem did not make (%s)"), *Socket->GetDescription()));
}

EOS_ProductUserId FSocketSubsystemEOS::GetLocalUserId() const
{
	if (!Utils.IsValid() || !Utils->IsLocalUserIdValid())
	{
		return nullptr;
	}
	const EOS_ProductUserId UserId = Utils->GetLocalUserId();
	// The SDK is asked about the id as well, so an id it does not accept becomes null.
	return UserId != nullptr && EOS_ProductUserId_IsValid(UserId) == EOS_TRUE ? UserId : nullptr;
}

void FSocketSubsystemEOS::RecordMisuse(const FString& Text)
{
	UE_LOG(LogSocketSubsystemEOS, Error, TEXT("Misuse: %s"), *Text);
	FProcessContext::Current().GetState<FSocketSubsystemEOSMisuses>().Lines.Add(Text);
}

TArray<FString> FSocketSubsystemEOS::GetMisuses()
{
	// FindState gives null when the process has recorded nothing, which becomes an empty list.
	const FSocketSubsystemEOSMisuses* Misuses = FProcessContext::Current().FindState<FSocketSubsystemEOSMisuses>();
	return Misuses != nullptr ? Misuses->Lines : TArray<FString>();
}
