// FSocketSubsystemEOS: the engine's EOS socket subsystem, made over one EOS platform and a
// socket-utility object that names the local user. Init registers it with the "Sockets" module as
// "EOS" (never as the default), replacing whatever answered there; Shutdown unregisters it when it
// is still the one registered. Its maker deletes it, after every socket it made is destroyed;
// deleting it earlier is a misuse, recorded (GetMisuses) and survived.
//
// Test hook: the fault "FSocketSubsystemEOS::Init" (FSimFaults::FailCall) makes Init fail with
// the text "Init was made to fail".
#pragma once

#include "CoreMinimal.h"
#include "EOSPlatformHandle.h"
#include "SocketSubsystem.h"
#include "SocketSubsystemEOSUtils.h"

class FSocketEOS;

SOCKETSUBSYSTEMEOS_API DECLARE_LOG_CATEGORY_EXTERN(LogSocketSubsystemEOS, Log, All);

class SOCKETSUBSYSTEMEOS_API FSocketSubsystemEOS : public ISocketSubsystem
{
public:
	/** The name it registers under. */
	static const FName SubsystemName;

	FSocketSubsystemEOS(IEOSPlatformHandlePtr InPlatformHandle, ISocketSubsystemEOSUtilsPtr InUtils);
	virtual ~FSocketSubsystemEOS() override;

	/** The "EOS" subsystem of the running process when it is one of these, else null. */
	static FSocketSubsystemEOS* GetRegistered();

	virtual bool Init(FString& Error) override;
	virtual void Shutdown() override;
	virtual FName GetSocketAPIName() const override { return SubsystemName; }
	virtual FSocket* CreateSocket(const FName& SocketType, const FString& SocketDescription, const FName& ProtocolName = NAME_None) override;
	virtual void DestroySocket(FSocket* Socket) override;

	bool IsInitialized() const { return bInitialized; }
	const IEOSPlatformHandlePtr& GetPlatformHandle() const { return PlatformHandle; }
	const ISocketSubsystemEOSUtilsPtr& GetUtils() const { return Utils; }
	/** The local user when the utility object has a valid one, else null. */
	EOS_ProductUserId GetLocalUserId() const;
	int32 GetNumLiveSockets() const { return LiveSockets.Num(); }

	/** Misuses recorded in the running process (a subsystem deleted with live sockets, ...). */
	static TArray<FString> GetMisuses();

private:
	static void RecordMisuse(const FString& Text);

	IEOSPlatformHandlePtr PlatformHandle;
	ISocketSubsystemEOSUtilsPtr Utils;
	TArray<FSocketEOS*> LiveSockets;
	bool bInitialized = false;
};
